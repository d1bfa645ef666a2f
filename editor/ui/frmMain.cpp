// frmMain: creation, the load step, the trees, navigation, the System tab and the

// document state (caption, command states, the main-view refresh).
#include "editor/ui/frmMain.h"

#include "editor/files/ProjectFile.h"
#include "editor/model/ProjectModel.h"
#include "editor/ui/DocMgrModule.h"
#include "editor/ui/Latin1Text.h"
#include "editor/ui/MessageWizard.h"
#include "editor/ui/frmMainLogic.h"
#include "editor/ui/frmMainScriptBox.h"

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>

namespace {

// The new node is owned by its parent, or by the tree when parent is null. The key stored under
// kNodeKeyRole is what the click handlers read, so the shown text can change without affecting
// them.
QTreeWidgetItem* AddNode(QTreeWidget* tree, QTreeWidgetItem* parent, const std::string& key, const std::string& text) {
    auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    node->setText(0, Latin1(text));
    node->setData(0, frmMain::kNodeKeyRole, Latin1(key));
    return node;
}

// Numbering starts at 1 for key and text alike: "R" and "Regular" give "R1" with "Regular1" first.
void AddNumberedNodes(QTreeWidget* tree, QTreeWidgetItem* parent, const char* keyLetter, const char* word, int count) {
    for (int n = 1; n <= count; ++n)
        AddNode(tree, parent, keyLetter + std::to_string(n), word + std::to_string(n));
}

}  // namespace

frmMain::frmMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName("frmMain");
    // Fixed border: minimize and close, no maximize.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    // The commands call through these members and not the functions directly, so a member replaced
    // after construction takes effect from the next call.
    procedures.newProjectWithPrompt = NewProjectWithPrompt;
    procedures.openProjectWithPrompt = OpenProjectWithPrompt;
    // File, Save and the toolbar's SAVE both save under the project's folder and name; their
    // results are not used (a failed save has shown its own message).
    procedures.saveProject = [] { SaveProjectFile(Model::ProjectDir, Model::ProjectName); };
    procedures.saveCurrentProject = [] { SaveCurrentProject(); };
    procedures.saveProjectAs = SaveProjectAs;
    procedures.showAboutBox = ShowAboutBox;
    procedures.runStartupChoice = RunStartupChoice;
    procedures.runMessageWizard = RunMessageWizard;
    procedures.openDocument = [](const QUrl& url) { QDesktopServices::openUrl(url); };

    CreateMenus();
    CreateToolbar();
    CreateStatusBar();
    CreateFrames();
    ConnectHandlers();
    SetWindowCaption(BareCaption());
    FixSizeAndCentre();

    // Comes last, because the load step fills the trees and boxes that the Create functions above
    // have made.
    Form_Load();
}

frmMain::~frmMain() {
    // Each registration is withdrawn only while it still names this window, so a window registered
    // later keeps its own. Without this the model and the dialogs would be left with a pointer to
    // a destroyed window.
    if (CurrentMainView() == this) SetMainView(nullptr);
    if (DialogOwner() == this) SetDialogOwner(nullptr);
}

// A null node gives an empty key, so click handlers can pass on a missing node without a test.
std::string frmMain::NodeKeyOf(const QTreeWidgetItem* node) {
    if (!node) return std::string();
    return node->data(0, kNodeKeyRole).toString().toLatin1().toStdString();
}

// Numbers start at 1 and the separator counts as a button; outside the range the result is null.
// The state methods below use buttons 3 and 5 without a test, so the toolbar must hold at least
// five actions and keep their order.
QAction* frmMain::ToolbarButton(int number) const {
    const QList<QAction*> buttons = ToolbarMain->actions();
    if (number < 1 || number > buttons.size()) return nullptr;
    return buttons.at(number - 1);
}

// ---------------------------------------------------------------------------------------
// Load step and first activation

void frmMain::Form_Load() {
    FirstActivation = true;
    // The old entries are emptied first, so slots that ReadHistory does not fill stay empty.
    for (auto& entry : Model::History) entry.clear();
    ReadHistory();
    BuildSystemTree();
    BuildMessageTree();
    BuildVariableTree();
    ResetModbusAddressBoxes();
    // From here on the model's procedures keep this window in step, and the flows' dialogs
    // open over it.
    SetMainView(this);
    SetDialogOwner(this);
    ResetProject();
    // Stays the last step: filling txtSystemIP can run txtSystemIP_Change, which marks the project
    // as modified.
    SetModified(false);
}

// WindowActivate arrives each time the window becomes active; Form_Activate itself sees to it that
// only the first one counts. The event still goes on to QMainWindow.
bool frmMain::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) Form_Activate();
    return QMainWindow::event(event);
}

void frmMain::Form_Activate() {
    if (!FirstActivation) return;
    // Cleared before the call is queued, because closing the start-up dialog activates the window
    // again and would otherwise start it a second time.
    FirstActivation = false;
    // Queued, so that the start-up dialog opens over the window once it is on screen.
    QTimer::singleShot(0, this, [this] {
        // Tested when the timer fires, not when it is set, so a procedure replaced or emptied in
        // between is respected.
        if (procedures.runStartupChoice) procedures.runStartupChoice();
    });
}

// The keys, not the texts, choose the tab: trvSystem_NodeClick passes them to SystemTabForKey. A
// renamed key must be changed there too.
void frmMain::BuildSystemTree() {
    QTreeWidgetItem* root = AddNode(trvSystem, nullptr, "ROOT", "Tarvo");
    AddNode(trvSystem, root, "C1", "System");
    AddNode(trvSystem, root, "C2", "Modbus Setting");
    AddNode(trvSystem, root, "C3", "Variable List");
    AddNode(trvSystem, root, "C4", "Message List");
    AddNode(trvSystem, root, "C5", "Tarvo Test");
}

// The group keys "REGULAR" and "EMERGENCY" begin with the same letters as the entries "R1" and
// "E1", so the first letter alone does not tell a group from a message.
void frmMain::BuildMessageTree() {
    QTreeWidgetItem* regular = AddNode(trvMsg, nullptr, "REGULAR", "Regular Message");
    AddNumberedNodes(trvMsg, regular, "R", "Regular", kStdMsgCount);
    QTreeWidgetItem* emergency = AddNode(trvMsg, nullptr, "EMERGENCY", "Emergency Message");
    AddNumberedNodes(trvMsg, emergency, "E", "Emergency", kAltMsgCount);
}

void frmMain::BuildVariableTree() {
    QTreeWidgetItem* registers = AddNode(trvVar, nullptr, "REGISTER", "Register (Float)");
    AddNumberedNodes(trvVar, registers, "F", "RegVar", kRegVarCount);
    QTreeWidgetItem* coils = AddNode(trvVar, nullptr, "COIL", "Coil (Boolean)");
    AddNumberedNodes(trvVar, coils, "B", "CoilVar", kCoilVarCount);
}

// The default addresses stand here twice, as numbers for the model and as text for the boxes.
// Change both together, or the window shows other addresses than the model holds until the next
// RefreshMainView.
void frmMain::ResetModbusAddressBoxes() {
    Model::AIAddr = 100;
    Model::DIAddr = 100;
    Model::AltMsgAddr = 300;
    Model::StdMsgAddr = 320;
    txtAltAddr->setText("300");
    txtStdAddr->setText("320");
    txtAIAddr->setText("100");
    txtDIAddr->setText("100");
    txtNewAltAddr->clear();
    txtNewStdAddr->clear();
    txtNewAIAddr->clear();
    txtNewDIAddr->clear();
}

// ---------------------------------------------------------------------------------------
// Navigation and the System tab

void frmMain::SelectTab(int index) { tabDetails->setCurrentIndex(index); }

void frmMain::trvSystem_NodeClick(QTreeWidgetItem* node) {
    const int tab = SystemTabForKey(NodeKeyOf(node));
    // A negative result means that the key has no tab, and the current one stays.
    if (tab >= 0) SelectTab(tab);
}

void frmMain::optEthernet_Click() {
    optEthernet->setChecked(true);
    txtSystemIP->setEnabled(true);
}

// Carries the address to the model and to the test panel's txtIP, so the tester follows the System
// tab. It runs for text set by code as well as for typing, which is why a refresh can set
// Modified.
void frmMain::txtSystemIP_Change() {
    const QString text = txtSystemIP->text();
    Model::SystemIP = text.toLatin1().toStdString();
    txtIP->setText(text);
    SetModified(true);
}

// ---------------------------------------------------------------------------------------
// Document state

void frmMain::SetWindowCaption(const std::string& caption) {
    // Caption returns this plain text; only the window title gets the escaped form.
    caption_ = caption;
    // "[*]" in a window title is Qt's modification placeholder; doubled, it shows as typed.
    QString title = Latin1(caption);
    title.replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
    setWindowTitle(title);
}

// Reads name and modified flag from the model, so a caller must have updated both before.
void frmMain::UpdateCaption() { SetWindowCaption(MainCaption(Model::ProjectName, Model::Modified)); }

void frmMain::ShowBareCaption() { SetWindowCaption(BareCaption()); }

// Save follows the modified flag, but Upload does not: an unmodified project turns it on, and a
// later change leaves it as it was. Save As is turned on in both cases.
void frmMain::ShowModifiedState(bool modified) {
    UpdateCaption();
    if (modified) {
        miFileSave->setEnabled(true);
        ToolbarButton(3)->setEnabled(true);
    } else {
        miFileSave->setEnabled(false);
        ToolbarButton(3)->setEnabled(false);
        miLinkUpload->setEnabled(true);
        ToolbarButton(5)->setEnabled(true);
    }
    miFileSaveAs->setEnabled(true);
}

// ShowModifiedState turns Save As on again, and Upload too for an unmodified project, so this
// state lasts only until that method next runs.
void frmMain::EnterNoProjectState() {
    trvSystem->setEnabled(false);
    tabDetails->setEnabled(false);
    for (QAction* item : {miFileSave, miFileSaveAs, miLinkUpload, miOptionSystemCfg, miOptionModbusSetting,
                          miOptionMsgLst, miVarLst})
        item->setEnabled(false);
    ToolbarButton(3)->setEnabled(false);
    ToolbarButton(5)->setEnabled(false);
}

// Save, Save As and the Upload menu item are left alone here, as ShowModifiedState looks after
// them. The parameter concerns the toolbar's UPLOAD only, and false does not disable it.
void frmMain::EnterProjectState(bool enableUploadButton) {
    tabDetails->setEnabled(true);
    trvSystem->setEnabled(true);
    for (QAction* item : {miOptionSystemCfg, miOptionModbusSetting, miOptionMsgLst, miVarLst})
        item->setEnabled(true);
    if (enableUploadButton) ToolbarButton(5)->setEnabled(true);
}

void frmMain::ShowProjectName() {
    UpdateCaption();
    txtSystemName->setText(Latin1(Model::ProjectName));
}

// Appends to what the list already holds, so the caller must clear it first when refilling. The
// first address is then selected, unless there is none.
void frmMain::FillAddressList(QComboBox* list, std::int32_t start, int step, int count) {
    for (const std::string& item : AddressListItems(start, step, count)) list->addItem(Latin1(item));
    if (list->count() > 0) list->setCurrentIndex(0);
}

// Reloads the window's boxes from the model. The tree selections are not consulted: the name and
// type boxes tell which message and variable are on show, and script or variable text not yet
// applied is replaced by the model's.
void frmMain::RefreshMainView() {
    txtSystemName->setText(Latin1(Model::ProjectName));
    // Runs txtSystemIP_Change when the text differs; the caller settles Modified afterwards.
    txtSystemIP->setText(Latin1(Model::SystemIP));
    optEthernet->setChecked(true);

    txtAltAddr->setText(Latin1(std::to_string(Model::AltMsgAddr)));
    txtStdAddr->setText(Latin1(std::to_string(Model::StdMsgAddr)));
    txtAIAddr->setText(Latin1(std::to_string(Model::AIAddr)));
    txtDIAddr->setText(Latin1(std::to_string(Model::DIAddr)));
    txtNewAltAddr->clear();
    txtNewStdAddr->clear();
    txtNewAIAddr->clear();
    txtNewDIAddr->clear();

    // Copied from the boxes set above, so these two lines must stay after them.
    txtEMsgAddr->setText(txtAltAddr->text());
    txtRMsgAddr->setText(txtStdAddr->text());
    cbAIAddr->clear();
    cbDIAddr->clear();
    // The step is 2 because a float fills two 16-bit Modbus registers, while a coil takes a single
    // address and so has step 1.
    FillAddressList(cbAIAddr, Model::AIAddr, 2, kRegVarCount);
    FillAddressList(cbDIAddr, Model::DIAddr, 1, kCoilVarCount);

    // The name box is empty when no message is chosen; then neither branch applies and the script
    // box keeps its text.
    const MessageSlot message = MessageSlotForName(txtMsgName->text().toLatin1().toStdString());
    if (message.list == MessageList::Regular)
        txtMsg->SetScript(Model::StdMsgs[message.index]);
    else if (message.list == MessageList::Emergency)
        txtMsg->SetScript(Model::AltMsgs[message.index]);
    // Must follow SetScript, since a changed script that runs txtMsg_Change would enable Apply.
    btnMsgApply->setEnabled(false);

    const VariableSlot variable =
        VariableSlotForBoxes(txtVarType->text().toLatin1().toStdString(), txtVarName->text().toLatin1().toStdString());
    if (variable.list == VariableList::Float) {
        // Param1 and Param2 change meaning with the list: width and precision for a float
        // variable, the on and off texts for a boolean one below.
        const VarDef& def = Model::RegVars[variable.index];
        txtVarWidth->setText(Latin1(def.Param1));
        txtVarPrec->setText(Latin1(def.Param2));
        txtVarDefValue->setText(Latin1(def.DefValue));
    } else if (variable.list == VariableList::Boolean) {
        const VarDef& def = Model::CoilVars[variable.index];
        txtVarOnStr->setText(Latin1(def.Param1));
        txtVarOffStr->setText(Latin1(def.Param2));
        txtVarDefValue->setText(Latin1(def.DefValue));
    }
    btnVarApply->setEnabled(false);
}

// ---------------------------------------------------------------------------------------
// Message list panel

void frmMain::trvMsg_NodeClick(QTreeWidgetItem* node) {
    // A node that is no message, such as a group heading, gives MessageList::None, and the panel
    // is emptied and locked.
    const MessageSlot slot = MessageSlotForKey(NodeKeyOf(node));
    if (slot.list != MessageList::None) {
        txtMsg->SetScript(slot.list == MessageList::Regular ? Model::StdMsgs[slot.index] : Model::AltMsgs[slot.index]);
        txtMsgName->setText(Latin1(MessageName(slot)));
        txtMsgSno->setText(QString::number(slot.number()));
        txtMsg->setEnabled(true);
        btnEditMessage->setEnabled(true);
    } else {
        txtMsgName->clear();
        txtMsgSno->clear();
        txtMsg->SetScript(std::string());
        txtMsg->setEnabled(false);
        btnEditMessage->setEnabled(false);
    }
    // Needed after both branches: the first one sets the script while the number box may still
    // hold the previous message, which is enough for txtMsg_Change to enable Apply.
    btnMsgApply->setEnabled(false);
}

void frmMain::btnEditMessage_Click() {
    const std::string page = procedures.runMessageWizard ? procedures.runMessageWizard(this) : std::string();
    // An empty page means that the wizard gave nothing or that no wizard is set; script and Apply
    // button stay unchanged.
    if (page.empty()) return;
    // Only the box receives the page. The model gets it when btnMsgApply_Click runs, so choosing
    // another node first drops it.
    txtMsg->SetScript(AddWizardPage(txtMsg->Script(), page));
    btnMsgApply->setEnabled(true);
}

void frmMain::btnMsgApply_Click() {
    const MessageSlot slot = MessageSlotForName(txtMsgName->text().toLatin1().toStdString());
    // An emptied box is stored as kClearScript, not as an empty script. This must come before the
    // copy to the model, and before Apply is disabled, because it changes the box.
    if (txtMsg->Script().empty()) txtMsg->SetScript(kClearScript);
    if (slot.list == MessageList::Regular)
        Model::StdMsgs[slot.index] = txtMsg->Script();
    else if (slot.list == MessageList::Emergency)
        Model::AltMsgs[slot.index] = txtMsg->Script();
    btnMsgApply->setEnabled(false);
    SetModified(true);
}

void frmMain::txtMsg_Change() {
    // An empty number box means that no message is chosen. trvMsg_NodeClick clears it before it
    // empties the script, so that change does not enable Apply.
    if (!txtMsgSno->text().isEmpty()) btnMsgApply->setEnabled(true);
}
