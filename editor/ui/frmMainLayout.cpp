// frmMain: the window's structure as it is created: menus, toolbar, status bar, the two
// frames and the five tabs with every named control.
#include "editor/ui/frmMain.h"

#include "editor/ui/DialogConventions.h"
#include "editor/ui/ToolbarImages.h"
#include "editor/ui/frmMainScriptBox.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Builds the main window out of Qt widgets in code and ties their signals to frmMain's handlers.
// The small helpers create one control apiece, and Named gives it an object name and hands it back
// with its own type, so a control can be built, named and stored in one expression. The Create
// methods put the pointers into frmMain's members, which the handlers then use, and CreateFrames
// calls the five tab builders in the order that fixes the tab numbers. ConnectHandlers reads those
// members, so it has to run after the Create methods. FixSizeAndCentre measures the finished
// contents and therefore belongs last.
template <typename Widget>
Widget* Named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel* NewLabel(const char* name, const char* caption, QWidget* parent) {
    return Named(new QLabel(QString::fromLatin1(caption), parent), name);
}

// A width of 0, the default, leaves the box to its layout. A positive width is fixed, so the box
// neither grows nor shrinks with the column it stands in.
QLineEdit* NewTextBox(const char* name, QWidget* parent, int width = 0) {
    auto* box = Named(new QLineEdit(parent), name);
    if (width > 0) box->setFixedWidth(width);
    return box;
}

// The minimum of 96 pixels keeps short captions such as "Apply" as wide as their neighbours, while
// a longer caption may still widen its button.
QPushButton* NewButton(const char* name, const char* caption, QWidget* parent) {
    auto* button = Named(new QPushButton(QString::fromLatin1(caption), parent), name);
    button->setMinimumWidth(96);
    return button;
}

QGroupBox* NewFrame(const char* name, const char* caption, QWidget* parent) {
    return Named(new QGroupBox(QString::fromLatin1(caption), parent), name);
}

// Makes a plain one-column tree without a header. Uniform row heights let Qt measure one row and
// use the result for the rest, so a node with a taller font or icon would be cut unless that
// setting goes.
QTreeWidget* NewTree(const char* name, QWidget* parent) {
    auto* tree = Named(new QTreeWidget(parent), name);
    tree->setColumnCount(1);
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(true);
    tree->setIndentation(18);
    tree->setUniformRowHeights(true);
    return tree;
}

// An enabled box that still sits on the grey of inactive borders, like the display-only
// ones, while it takes typing.
void SetGreyBackground(QLineEdit* box) {
    // The palette is a copy, so nothing shows until setPalette hands it back. darker(108) divides
    // the colour's brightness by 1.08, which turns a grey of 240 into about 222. Only the Active
    // and Inactive groups change; a disabled box keeps the colour its style gives it.
    QPalette palette = box->palette();
    const QColor inactiveBorder = palette.color(QPalette::Inactive, QPalette::Window).darker(108);
    palette.setColor(QPalette::Active, QPalette::Base, inactiveBorder);
    palette.setColor(QPalette::Inactive, QPalette::Base, inactiveBorder);
    box->setPalette(palette);
}

// Created without a parent on purpose of ownership: QTabWidget::addTab takes the page over. A page
// that is never added to a tab widget would have to be deleted by its caller.
QWidget* NewTab(const char* name) { return Named(new QWidget, name); }

constexpr int kAddressBoxWidth = 90;
constexpr int kTreeWidth = 210;

}  // namespace

void frmMain::CreateMenus() {
    // The member comes in as a reference to a pointer, so the lambda itself fills frmMain's field.
    // The action belongs to the window, because QMenu::addAction only lists an existing action and
    // does not take ownership of it.
    auto item = [this](QMenu* menu, QAction*& member, const char* name, const char* caption) {
        member = Named(new QAction(QString::fromLatin1(caption), this), name);
        menu->addAction(member);
    };
    QMenuBar* bar = menuBar();
    bar->setObjectName("mnuBar");

    mnuFile = Named(bar->addMenu("&File"), "mnuFile");
    item(mnuFile, miFileNew, "miFileNew", "&New");
    item(mnuFile, miFileOpen, "miFileOpen", "&Open");
    item(mnuFile, miFileSave, "miFileSave", "Save");
    item(mnuFile, miFileSaveAs, "miFileSaveAs", "Save as");
    // The separator is an ordinary action switched to separator mode, which gives it a member and
    // an object name like the items around it. The order of the calls here is the order in the
    // menu, so it stands between "Save as" and "Exit".
    mmn = Named(new QAction(this), "mmn");
    mmn->setSeparator(true);
    mnuFile->addAction(mmn);
    item(mnuFile, miFileExit, "miFileExit", "Exit");

    mnuLink = Named(bar->addMenu("&Link"), "mnuLink");
    item(mnuLink, miLinkUpload, "miLinkUpload", "Upload Project to Halden");
    item(mnuLink, miLinkDownload, "miLinkDownload", "Download Project from Halden");

    mnuOption = Named(bar->addMenu("&Option"), "mnuOption");
    item(mnuOption, miOptionSystemCfg, "miOptionSystemCfg", "System");
    item(mnuOption, miOptionModbusSetting, "miOptionModbusSetting", "Modbus Setting");
    item(mnuOption, miVarLst, "miVarLst", "Variable List");
    item(mnuOption, miOptionMsgLst, "miOptionMsgLst", "Message List");

    mnuHelp = Named(bar->addMenu("&Help"), "mnuHelp");
    item(mnuHelp, miHelpContext, "miHelpContext", "Context");
    item(mnuHelp, miHelpAbout, "miHelpAbout", "About Corvane");
}

// Builds the toolbar from a table. The image list must exist before the loop, which takes its
// icons from it, and the minimum button widths are set after the loop, once the buttons are there
// to be found.
void frmMain::CreateToolbar() {
    ImageListMain = BuildToolbarImageList();
    ToolbarMain = Named(new QToolBar(this), "ToolbarMain");
    ToolbarMain->setMovable(false);
    ToolbarMain->setFloatable(false);
    // Without this policy a right click would reach the main window, whose standard popup menu
    // lets the user hide the toolbar.
    ToolbarMain->setContextMenuPolicy(Qt::PreventContextMenu);
    ToolbarMain->setIconSize(QSize(kToolbarImageSize, kToolbarImageSize));
    ToolbarMain->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    addToolBar(Qt::TopToolBarArea, ToolbarMain);

    // One row for each button or gap. A null caption marks a separator, whose other fields are not
    // read; image counts from 1.
    struct Button {
        const char* caption;
        const char* key;
        const char* description;
        const char* tooltip;
        int image;
    };
    const Button buttons[] = {
        {"New", "NEW", "New Project Files", "Create New Tarvo Project", 1},
        {"Open", "OPEN", "Open Project Files", "Open Existing Tarvo Project", 2},
        {"Save", "SAVE", "Save Project Files", "Save Current Tarvo Project", 3},
        {nullptr, nullptr, nullptr, nullptr, 0},
        {"Upload", "UPLOAD", "Upload Setting to Halden LX310T", "Upload Project Files", 7},
        {"Download", "DOWNLOAD", "Download Setting from Halden LX310T", "Download Project Files", 8},
    };
    for (const Button& b : buttons) {
        if (!b.caption) {
            ToolbarMain->addSeparator();
            continue;
        }
        // The table counts pictures from 1 and the list from 0, so "Upload" with image 7 takes
        // entry 6. The highest number is 8, so the list needs at least eight entries. The
        // separator's 0 would give -1, but the loop has already moved on by then.
        QAction* action = ToolbarMain->addAction(QIcon(ImageListMain.at(b.image - 1)), QString::fromLatin1(b.caption));
        // The key travels in the action's data, and ToolbarMain_ButtonClick reads it back to
        // choose the command. A caption may change freely, but a changed key must also be known to
        // ToolbarCommandForKey, or the button does nothing.
        action->setData(QString::fromLatin1(b.key));
        action->setWhatsThis(QString::fromLatin1(b.description));
        action->setToolTip(QString::fromLatin1(b.tooltip));
    }
    // Room under each picture for the longest caption, as in a classic toolbar.
    for (QAction* action : ToolbarMain->actions())
        if (QWidget* button = ToolbarMain->widgetForAction(action); button && !action->isSeparator())
            button->setMinimumWidth(64);
}

// Creates the five panels first and their texts afterwards. The clock comes last, because
// UpdateDateAndTime writes to panels 3 and 4 through StatusBarPanels and needs them to exist.
void frmMain::CreateStatusBar() {
    StatusBarMain = Named(new QStatusBar(this), "StatusBarMain");
    // FixSizeAndCentre gives the window a fixed size, so a grip for resizing would have nothing to
    // do.
    StatusBarMain->setSizeGripEnabled(false);
    setStatusBar(StatusBarMain);
    const char* const names[] = {"StatusBarMain_Panel1", "StatusBarMain_Panel2", "StatusBarMain_Panel3",
                                 "StatusBarMain_Panel4", "StatusBarMain_Panel5"};
    for (int i = 0; i < 5; ++i) {
        auto* panel = Named(new QLabel(StatusBarMain), names[i]);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setContentsMargins(4, 0, 4, 0);
        // Panel index 2, the middle one, has no minimum width and the only stretch factor, so it
        // takes up the spare width and pushes the date and time to the right edge. The others stay
        // at 90 pixels or more.
        panel->setMinimumWidth(i == 2 ? 0 : 90);
        StatusBarPanels[i] = panel;
        StatusBarMain->addWidget(panel, i == 2 ? 1 : 0);
    }
    StatusBarPanels[0]->setText("LX-310T");
    StatusBarPanels[0]->setToolTip("LX-310T");
    StatusBarPanels[1]->setText("TCP");
    StatusBarPanels[1]->setToolTip("TCP");
    StatusBarPanels[4]->setToolTip("Current Date/Time");
    StatusBarPanels[3]->setAlignment(Qt::AlignCenter);
    StatusBarPanels[4]->setAlignment(Qt::AlignCenter);

    // The date and time panels keep themselves current.
    clock_ = new QTimer(this);
    clock_->setInterval(1000);
    connect(clock_, &QTimer::timeout, this, &frmMain::UpdateDateAndTime);
    clock_->start();
    // The timer first fires after a full second; this direct call fills the two panels before
    // that.
    UpdateDateAndTime();
}

// Both texts come from a single reading of the clock. With two readings, a tick at midnight could
// pair the old date with the new time. The format is the short one of the program's default
// locale.
void frmMain::UpdateDateAndTime() {
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale;
    StatusBarPanels[3]->setText(locale.toString(now.date(), QLocale::ShortFormat));
    StatusBarPanels[4]->setText(locale.toString(now.time(), QLocale::ShortFormat));
}

// Puts the system tree at a fixed width on the left and gives the details frame the stretch, so
// extra width goes to the tabs.
void frmMain::CreateFrames() {
    auto* central = Named(new QWidget(this), "frmMainClient");
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(8);

    fraSystemInfo = NewFrame("fraSystemInfo", "System information", central);
    auto* systemLayout = new QVBoxLayout(fraSystemInfo);
    trvSystem = NewTree("trvSystem", fraSystemInfo);
    systemLayout->addWidget(trvSystem);
    fraSystemInfo->setFixedWidth(200);
    layout->addWidget(fraSystemInfo);

    fraDetails = NewFrame("fraDetails", "Details", central);
    auto* detailsLayout = new QVBoxLayout(fraDetails);
    tabDetails = Named(new QTabWidget(fraDetails), "tabDetails");
    // The order of these calls sets the tab indexes: System 0, Modbus Setting 1, Variable List 2,
    // Message List 3, TCP Tester 4. The Option menu's handlers pass 0 to 3 to SelectTab as bare
    // numbers, so a tab inserted or moved here means changing them too.
    tabDetails->addTab(CreateSystemTab(), "System");
    tabDetails->addTab(CreateModbusTab(), "Modbus Setting");
    tabDetails->addTab(CreateVariableTab(), "Variable List");
    tabDetails->addTab(CreateMessageTab(), "Message List");
    tabDetails->addTab(CreateTesterTab(), "TCP Tester");
    // Message List is the tab shown at the start. The call has to follow the addTab calls, since
    // an index with no tab behind it is ignored and the first tab added would stay current.
    tabDetails->setCurrentIndex(3);
    detailsLayout->addWidget(tabDetails);
    layout->addWidget(fraDetails, 1);

    setCentralWidget(central);
}

// Of the text boxes on this tab only txtSystemIP takes typing. The project name, port and device
// name go through MakeDisplayOnly, and the last two get their text here.
QWidget* frmMain::CreateSystemTab() {
    QWidget* tab = NewTab("tabSystem");
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    lblSystemCfgName = NewLabel("lblSystemCfgName", "Project Name", tab);
    txtSystemName = NewTextBox("txtSystemName", tab, 320);
    MakeDisplayOnly(txtSystemName);
    auto* nameLayout = new QVBoxLayout;
    nameLayout->setSpacing(4);
    nameLayout->addWidget(lblSystemCfgName);
    nameLayout->addWidget(txtSystemName);
    layout->addLayout(nameLayout);

    frameCommunication = NewFrame("frameCommunication", "Communication Type", tab);
    auto* communication = new QGridLayout(frameCommunication);
    communication->setHorizontalSpacing(10);
    communication->setVerticalSpacing(8);
    optEthernet = Named(new QRadioButton("TCP/IP", frameCommunication), "optEthernet");
    optEthernet->setChecked(true);
    Label2 = NewLabel("Label2", "Use TCP/IP", frameCommunication);
    txtSystemIP = NewTextBox("txtSystemIP", frameCommunication, 180);
    Label3 = NewLabel("Label3", "Port", frameCommunication);
    txtPort = NewTextBox("txtPort", frameCommunication, 70);
    txtPort->setText("502");
    MakeDisplayOnly(txtPort);
    communication->addWidget(optEthernet, 0, 0);
    communication->addWidget(Label2, 0, 1);
    communication->addWidget(txtSystemIP, 0, 2);
    communication->addWidget(Label3, 0, 3);
    communication->addWidget(txtPort, 0, 4);
    communication->setColumnStretch(5, 1);
    layout->addWidget(frameCommunication);

    frameDeviceConfig = NewFrame("frameDeviceConfig", "Device Setting", tab);
    auto* device = new QVBoxLayout(frameDeviceConfig);
    device->setSpacing(4);
    Label36 = NewLabel("Label36", "Device Name", frameDeviceConfig);
    Text1 = NewTextBox("Text1", frameDeviceConfig, 320);
    Text1->setText("Halden LX-310T");
    MakeDisplayOnly(Text1);
    device->addWidget(Label36);
    device->addWidget(Text1);
    layout->addWidget(frameDeviceConfig);

    layout->addStretch(1);
    return tab;
}

QWidget* frmMain::CreateModbusTab() {
    QWidget* tab = NewTab("tabModbusSetting");
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);

    // References to frmMain's pointer members, so that the loop below fills the fields themselves.
    // With plain pointers the controls would be created, but the members would stay unset.
    struct Row {
        QGroupBox*& frame;
        const char* frameName;
        const char* frameCaption;
        const char* rowLabelName;
        const char* rowLabel;
        QLineEdit*& current;
        const char* currentName;
        QLineEdit*& fresh;
        const char* freshName;
        const char* freshLabel;
    };
    Row rows[] = {
        {Frame1, "Frame1", "Regular Message Start Address ( 40 Continuous 0xxxx Coil Address)", "lblStdAddrTitle",
         "Regular Message Start Address", txtStdAddr, "txtStdAddr", txtNewStdAddr, "txtNewStdAddr", "New Address"},
        {Frame2, "Frame2", "Emergency Message Start Address (20 Continuous 0xxxx Coil Address)", "lblAltAddrTitle",
         "Emergency Message Start Address", txtAltAddr, "txtAltAddr", txtNewAltAddr, "txtNewAltAddr", "New Address:"},
        {Frame3, "Frame3", "Float Variable Start Address (64 Continuous 4xxxx Register Address)", "lblAIAddrTitle",
         "Float Variable Start Address", txtAIAddr, "txtAIAddr", txtNewAIAddr, "txtNewAIAddr", "New Address:"},
        {Frame4, "Frame4", "Boolean Variable Start Address (32 Continuous 0xxxx Boolean Address)", "lblDIAddrTitle",
         "Boolean Variable Start Address", txtDIAddr, "txtDIAddr", txtNewDIAddr, "txtNewDIAddr", "New Address:"},
    };
    int rowNumber = 0;
    for (Row& row : rows) {
        // Counted up before use, so the label names run from lblCurrentAddr1 and lblNewAddr1 to
        // lblCurrentAddr4 and lblNewAddr4, in step with Frame1 to Frame4.
        ++rowNumber;
        row.frame = NewFrame(row.frameName, row.frameCaption, tab);
        auto* grid = new QGridLayout(row.frame);
        grid->setHorizontalSpacing(10);
        // These strings live only for one pass of the loop. That is enough, because Named copies
        // the characters into a QString before NewLabel returns.
        const std::string currentLabelName = "lblCurrentAddr" + std::to_string(rowNumber);
        const std::string freshLabelName = "lblNewAddr" + std::to_string(rowNumber);
        auto* title = NewLabel(row.rowLabelName, row.rowLabel, row.frame);
        title->setMinimumWidth(220);
        row.current = NewTextBox(row.currentName, row.frame, kAddressBoxWidth);
        MakeDisplayOnly(row.current);
        row.fresh = NewTextBox(row.freshName, row.frame, kAddressBoxWidth);
        grid->addWidget(title, 0, 0);
        grid->addWidget(NewLabel(currentLabelName.c_str(), "Current Address:", row.frame), 0, 1, Qt::AlignRight);
        grid->addWidget(row.current, 0, 2);
        grid->addItem(new QSpacerItem(24, 1), 0, 3);
        grid->addWidget(NewLabel(freshLabelName.c_str(), row.freshLabel, row.frame), 0, 4, Qt::AlignRight);
        grid->addWidget(row.fresh, 0, 5);
        // Column 6 holds nothing and takes the spare width, which keeps the labels and boxes
        // together on the left. The same trick with an empty last column is used on the other
        // tabs.
        grid->setColumnStretch(6, 1);
        layout->addWidget(row.frame);
    }
    // The regular messages' new address follows the emergency one; the others take typing.
    MakeDisplayOnly(txtNewStdAddr);
    // Limits the length, not the kind of character. The limit also holds for text set by code: a
    // six-character string passed to setText would lose its last character.
    for (QLineEdit* box : {txtNewAltAddr, txtNewAIAddr, txtNewDIAddr}) box->setMaxLength(5);

    btnModBusApply = NewButton("btnModBusApply", "Apply", tab);
    // Apply starts disabled, while Restore Default can be pressed from the start.
    btnModBusApply->setEnabled(false);
    btnRestoreDefault = NewButton("btnRestoreDefault", "Restore Default", tab);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnModBusApply);
    buttons->addWidget(btnRestoreDefault);
    layout->addLayout(buttons);
    layout->addStretch(1);
    return tab;
}

QWidget* frmMain::CreateVariableTab() {
    QWidget* tab = NewTab("tabVariableList");
    auto* layout = new QHBoxLayout(tab);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(16);

    trvVar = NewTree("trvVar", tab);
    trvVar->setFixedWidth(kTreeWidth);
    layout->addWidget(trvVar);

    auto* right = new QVBoxLayout;
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    // As with the rows of the Modbus tab, box refers to the member, so the loop stores each new
    // control in frmMain. A further field needs only a member and a line in the table; its grid
    // row follows from its place there.
    struct Field {
        QLineEdit*& box;
        const char* name;
        const char* labelName;
        const char* label;
    };
    Field fields[] = {
        {txtVarName, "txtVarName", "lblVarName", "Variable Name:"},
        {txtVarAddr, "txtVarAddr", "lblVarAddr", "Variable address:"},
        {txtVarType, "txtVarType", "lblVarType", "Variable Type:"},
        {txtVarDefValue, "txtVarDefValue", "lblVarDefValue", "Default value:"},
        {txtVarWidth, "txtVarWidth", "lblVarWidth", "Width:"},
        {txtVarPrec, "txtVarPrec", "lblVarPrec", "Precision:"},
        {txtVarOnStr, "txtVarOnStr", "lblVarOnStr", "\"ON\" message:"},
        {txtVarOffStr, "txtVarOffStr", "lblVarOffStr", "\"OFF\" message"},
    };
    int row = 0;
    for (Field& field : fields) {
        field.box = NewTextBox(field.name, tab, 220);
        // Changes the colour alone. These boxes look like display-only ones but remain enabled and
        // editable as far as this method goes.
        SetGreyBackground(field.box);
        grid->addWidget(NewLabel(field.labelName, field.label, tab), row, 0);
        grid->addWidget(field.box, row, 1);
        ++row;
    }
    grid->setColumnStretch(2, 1);
    right->addLayout(grid);

    btnEditVariable = NewButton("btnEditVariable", "Edit Variable", tab);
    btnEditVariable->setEnabled(false);
    btnVarApply = NewButton("btnVarApply", "Apply", tab);
    btnVarApply->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnEditVariable);
    buttons->addWidget(btnVarApply);
    buttons->addStretch(1);
    right->addSpacing(12);
    right->addLayout(buttons);
    right->addStretch(1);
    layout->addLayout(right, 1);
    return tab;
}

// Lays out the message tree beside the script editor. The name and serial boxes are display-only,
// so the script is the only text to type on this tab, and both buttons start disabled.
QWidget* frmMain::CreateMessageTab() {
    QWidget* tab = NewTab("tabMessageList");
    auto* layout = new QHBoxLayout(tab);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(16);

    trvMsg = NewTree("trvMsg", tab);
    trvMsg->setFixedWidth(kTreeWidth);
    layout->addWidget(trvMsg);

    auto* right = new QVBoxLayout;
    right->setSpacing(8);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    txtMsgName = NewTextBox("txtMsgName", tab, 160);
    MakeDisplayOnly(txtMsgName);
    txtMsgSno = NewTextBox("txtMsgSno", tab, 60);
    MakeDisplayOnly(txtMsgSno);
    grid->addWidget(NewLabel("lblMsgName", "Message Name:", tab), 0, 0);
    grid->addWidget(txtMsgName, 0, 1);
    grid->addItem(new QSpacerItem(24, 1), 0, 2);
    grid->addWidget(NewLabel("lblMsgSno", "Message Serial:", tab), 0, 3);
    grid->addWidget(txtMsgSno, 0, 4);
    grid->setColumnStretch(5, 1);
    right->addLayout(grid);

    txtMsg = Named(new ScriptTextBox(tab), "txtMsg");
    // The limit is a method of ScriptTextBox because QPlainTextEdit, unlike QLineEdit, has no
    // maximum length of its own.
    txtMsg->SetMaxLength(32767);
    QFont scriptFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    txtMsg->setFont(scriptFont);
    right->addWidget(txtMsg, 1);

    btnEditMessage = NewButton("btnEditMessage", "Message Wizard", tab);
    btnEditMessage->setEnabled(false);
    btnMsgApply = NewButton("btnMsgApply", "Apply", tab);
    btnMsgApply->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnEditMessage);
    buttons->addWidget(btnMsgApply);
    right->addLayout(buttons);
    layout->addLayout(right, 1);
    return tab;
}

// Builds the two message frames with one shared lambda, then the coil and register frames side by
// side. The start addresses are set after the lambda has run, because it is what creates their
// boxes.
QWidget* frmMain::CreateTesterTab() {
    QWidget* tab = NewTab("tabTcpTester");
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(8);

    auto* ipRow = new QHBoxLayout;
    Label1 = NewLabel("Label1", "IP :", tab);
    txtIP = NewTextBox("txtIP", tab, 180);
    MakeDisplayOnly(txtIP);
    ipRow->addWidget(Label1);
    ipRow->addWidget(txtIP);
    ipRow->addStretch(1);
    layout->addLayout(ipRow);

    // A frame of numbered message boxes, ten to a row, with its start address and Update.
    auto messageFrame = [tab](QGroupBox*& frame, const char* frameName, const char* caption, QCheckBox** boxes,
                              int count, const char* boxName, QLabel*& label, const char* labelName, QLineEdit*& address,
                              const char* addressName, QPushButton*& update, const char* updateName) {
        // frame, label, address and update are references to members and boxes points into a
        // member array, so the lambda fills frmMain directly. count must not exceed the length of
        // that array; the calls below take both from the same array.
        frame = NewFrame(frameName, caption, tab);
        auto* frameLayout = new QHBoxLayout(frame);
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(6);
        grid->setVerticalSpacing(4);
        for (int i = 0; i < count; ++i) {
            // Names count from 0 and captions from 1. For i = 13 the name ends in "_13", the
            // caption reads 14, and the box goes to row 13 / 10 = 1, column 13 % 10 = 3.
            const std::string name = std::string(boxName) + "_" + std::to_string(i);
            boxes[i] = Named(new QCheckBox(QString::number(i + 1), frame), name.c_str());
            boxes[i]->setMinimumWidth(44);
            grid->addWidget(boxes[i], i / 10, i % 10);
        }
        auto* boxColumn = new QVBoxLayout;
        boxColumn->addLayout(grid);
        boxColumn->addStretch(1);
        frameLayout->addLayout(boxColumn);
        frameLayout->addStretch(1);
        auto* side = new QVBoxLayout;
        label = NewLabel(labelName, "Start Address", frame);
        address = NewTextBox(addressName, frame, kAddressBoxWidth);
        update = NewButton(updateName, "Update", frame);
        side->addWidget(label);
        side->addWidget(address);
        side->addStretch(1);
        side->addWidget(update);
        frameLayout->addLayout(side);
    };
    messageFrame(frameEmergency, "frameEmergency", "Emergency Message", chkEmergMsg.data(),
                 static_cast<int>(chkEmergMsg.size()), "chkEmergMsg", Label48, "Label48", txtEMsgAddr, "txtEMsgAddr",
                 btnEmgMsgUpdate, "btnEmgMsgUpdate");
    txtEMsgAddr->setText("300");
    // This start address can be typed over, while the one for regular messages below is
    // display-only.
    SetGreyBackground(txtEMsgAddr);
    layout->addWidget(frameEmergency);

    messageFrame(frameFunction, "frameFunction", "Regular Message", chkRegMsg.data(), static_cast<int>(chkRegMsg.size()),
                 "chkRegMsg", Label43, "Label43", txtRMsgAddr, "txtRMsgAddr", btnRegMsgUpdate, "btnRegMsgUpdate");
    // 320 lies 20 above the emergency start of 300, and 20 is the number of addresses the Modbus
    // tab's caption gives the emergency messages: 300 to 319. Both are separate literals, so
    // changing one here does not move the other.
    txtRMsgAddr->setText("320");
    MakeDisplayOnly(txtRMsgAddr);
    layout->addWidget(frameFunction);

    auto* lower = new QHBoxLayout;
    lower->setSpacing(10);

    frameUpdateCoil = NewFrame("frameUpdateCoil", "Update Coil", tab);
    auto* coil = new QGridLayout(frameUpdateCoil);
    coil->setHorizontalSpacing(10);
    Label42 = NewLabel("Label42", "Address", frameUpdateCoil);
    cbDIAddr = Named(new QComboBox(frameUpdateCoil), "cbDIAddr");
    // With typing off, only a listed address can be chosen. No entries are added here, so the box
    // starts empty, as does cbAIAddr in the register frame.
    cbDIAddr->setEditable(false);
    cbDIAddr->setMinimumWidth(110);
    Label41 = NewLabel("Label41", "Coil Value", frameUpdateCoil);
    chkUpdateCoil = Named(new QCheckBox("Enable", frameUpdateCoil), "chkUpdateCoil");
    cmdUpdateCoil = NewButton("cmdUpdateCoil", "Update", frameUpdateCoil);
    coil->addWidget(Label42, 0, 0);
    coil->addWidget(cbDIAddr, 0, 1);
    coil->addWidget(Label41, 1, 0);
    coil->addWidget(chkUpdateCoil, 1, 1);
    coil->addWidget(cmdUpdateCoil, 1, 3);
    // The empty column 2 stretches and so holds the Update button in column 3 at the frame's right
    // edge. The register frame is laid out the same way, and equal stretch factors share the row
    // between the two.
    coil->setColumnStretch(2, 1);
    lower->addWidget(frameUpdateCoil, 1);

    frameUpdateReg = NewFrame("frameUpdateReg", "Update Register", tab);
    auto* reg = new QGridLayout(frameUpdateReg);
    reg->setHorizontalSpacing(10);
    Label40 = NewLabel("Label40", "Address", frameUpdateReg);
    cbAIAddr = Named(new QComboBox(frameUpdateReg), "cbAIAddr");
    cbAIAddr->setEditable(false);
    cbAIAddr->setMinimumWidth(110);
    Label39 = NewLabel("Label39", "Register Value", frameUpdateReg);
    txtFloat = NewTextBox("txtFloat", frameUpdateReg, 110);
    txtFloat->setText("0");
    cmdUpdateReg = NewButton("cmdUpdateReg", "Update", frameUpdateReg);
    reg->addWidget(Label40, 0, 0);
    reg->addWidget(cbAIAddr, 0, 1);
    reg->addWidget(Label39, 1, 0);
    reg->addWidget(txtFloat, 1, 1);
    reg->addWidget(cmdUpdateReg, 1, 3);
    reg->setColumnStretch(2, 1);
    lower->addWidget(frameUpdateReg, 1);

    layout->addLayout(lower);
    layout->addStretch(1);
    return tab;
}

// Needs the menus, toolbar and tabs to exist, since connecting a null sender only logs a warning
// and leaves the control dead. It must run once: a second call would add every connection again,
// and one click would then run its handler twice. Text put into a box before this call does not
// reach the change handlers connected here.
void frmMain::ConnectHandlers() {
    ConnectTransfer();
    ConnectAddressAndVariablePanels();
    ConnectTestPanel();
    connect(miFileNew, &QAction::triggered, this, &frmMain::miFileNew_Click);
    connect(miFileOpen, &QAction::triggered, this, &frmMain::miFileOpen_Click);
    connect(miFileSave, &QAction::triggered, this, &frmMain::miFileSave_Click);
    connect(miFileSaveAs, &QAction::triggered, this, &frmMain::miFileSaveAs_Click);
    connect(miFileExit, &QAction::triggered, this, &frmMain::miFileExit_Click);
    connect(miLinkUpload, &QAction::triggered, this, &frmMain::miLinkUpload_Click);
    connect(miLinkDownload, &QAction::triggered, this, &frmMain::miLinkDownload_Click);
    connect(miOptionSystemCfg, &QAction::triggered, this, &frmMain::miOptionSystemCfg_Click);
    connect(miOptionModbusSetting, &QAction::triggered, this, &frmMain::miOptionModbusSetting_Click);
    connect(miVarLst, &QAction::triggered, this, &frmMain::miVarLst_Click);
    connect(miOptionMsgLst, &QAction::triggered, this, &frmMain::miOptionMsgLst_Click);
    connect(miHelpContext, &QAction::triggered, this, &frmMain::miHelpContext_Click);
    connect(miHelpAbout, &QAction::triggered, this, &frmMain::miHelpAbout_Click);
    // One connection serves the whole toolbar, and the handler tells the buttons apart by their
    // key. Toolbar and menu are not fully alike: the Save button runs saveCurrentProject, the
    // menu's Save runs saveProject.
    connect(ToolbarMain, &QToolBar::actionTriggered, this, &frmMain::ToolbarMain_ButtonClick);

    // A node click: a click with the mouse, or a move to another node with the keyboard
    // (the first current node that focus alone gives a tree is no click).
    auto nodeClick = [this](QTreeWidget* tree, void (frmMain::*handler)(QTreeWidgetItem*)) {
        connect(tree, &QTreeWidget::itemClicked, this, [this, handler](QTreeWidgetItem* node) { (this->*handler)(node); });
        connect(tree, &QTreeWidget::currentItemChanged, this,
                [this, handler](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
                    // During a mouse click the current item changes while the button is still
                    // down, so this test leaves the work to itemClicked; otherwise the handler
                    // would run twice. previous is null for the first current node, and current is
                    // null when none is left. A setCurrentItem from code with no button held and a
                    // previous node present passes the test too, so it counts as a click.
                    if (current && previous && QApplication::mouseButtons() == Qt::NoButton) (this->*handler)(current);
                });
    };
    nodeClick(trvSystem, &frmMain::trvSystem_NodeClick);
    nodeClick(trvMsg, &frmMain::trvMsg_NodeClick);

    // clicked answers to the user, not to setChecked, so the preset in CreateSystemTab runs no
    // handler.
    connect(optEthernet, &QRadioButton::clicked, this, &frmMain::optEthernet_Click);
    // textChanged also fires when code calls setText, not just on typing, so filling the box from
    // a project reaches the handler as well. The same goes for txtMsg below.
    connect(txtSystemIP, &QLineEdit::textChanged, this, &frmMain::txtSystemIP_Change);
    connect(btnEditMessage, &QPushButton::clicked, this, &frmMain::btnEditMessage_Click);
    connect(btnMsgApply, &QPushButton::clicked, this, &frmMain::btnMsgApply_Click);
    connect(txtMsg, &QPlainTextEdit::textChanged, this, &frmMain::txtMsg_Change);
}

// The minimum for the details frame is set first so that it counts in the size hint read next.
// Controls added or enlarged after this call get no extra room, because the window's size is then
// fixed.
void frmMain::FixSizeAndCentre() {
    fraDetails->setMinimumSize(800, 560);
    // expandedTo takes the larger value in each direction: a hint of 1040 x 700 and a minimum of
    // 1024 x 720 give 1040 x 720.
    QSize size = sizeHint().expandedTo(minimumSizeHint());
    setFixedSize(size);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // The available area leaves out taskbars and the like. For 1920 x 1040 at the origin the
        // centre is (959, 519), so a window of 1040 x 720 goes to (439, 159). Without a primary
        // screen the position is left as it was.
        move(available.center() - QPoint(size.width() / 2, size.height() / 2));
    }
}
