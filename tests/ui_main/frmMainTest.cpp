// The main window as created: controls and captions, menus, toolbar, status bar, trees, the
// load step, navigation and the System tab.
#include "tests/ui_main/MainWindowTest.h"

#include "editor/model/ProjectModel.h"
#include "platform/TextFile.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTime>
#include <QToolBar>
#include <QTreeWidget>
#include <QWindow>

#include <functional>

namespace {

// The casts are tried in turn and the first type that fits supplies the text. For a line edit that
// is its current content, so the caption table also pins starting values such as "502" in txtPort.
// A control of another type yields the marker text, which no table row expects, so such a row
// fails instead of passing unnoticed.
QString CaptionOf(QObject* control) {
    if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
    if (auto* frame = qobject_cast<QGroupBox*>(control)) return frame->title();
    if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text();
    if (auto* box = qobject_cast<QLineEdit*>(control)) return box->text();
    return QStringLiteral("<no caption>");
}

using WindowStructureTest = MainWindowTest;

TEST_F(WindowStructureTest, EveryNamedControlCarriesItsCaption) {
    const std::vector<std::pair<const char*, const char*>> captions = {
        {"fraSystemInfo", "System information"},
        {"fraDetails", "Details"},
        // System tab
        {"lblSystemCfgName", "Project Name"},
        {"txtSystemName", ""},
        {"frameCommunication", "Communication Type"},
        {"optEthernet", "TCP/IP"},
        {"Label2", "Use TCP/IP"},
        {"Label3", "Port"},
        {"txtPort", "502"},
        {"frameDeviceConfig", "Device Setting"},
        {"Label36", "Device Name"},
        {"Text1", "Halden LX-310T"},
        // Modbus Setting tab
        {"Frame1", "Regular Message Start Address ( 40 Continuous 0xxxx Coil Address)"},
        {"Frame2", "Emergency Message Start Address (20 Continuous 0xxxx Coil Address)"},
        {"Frame3", "Float Variable Start Address (64 Continuous 4xxxx Register Address)"},
        {"Frame4", "Boolean Variable Start Address (32 Continuous 0xxxx Boolean Address)"},
        {"lblStdAddrTitle", "Regular Message Start Address"},
        {"lblAltAddrTitle", "Emergency Message Start Address"},
        {"lblAIAddrTitle", "Float Variable Start Address"},
        {"lblDIAddrTitle", "Boolean Variable Start Address"},
        {"lblCurrentAddr1", "Current Address:"},
        {"lblNewAddr1", "New Address"},
        {"lblNewAddr2", "New Address:"},
        {"btnModBusApply", "Apply"},
        {"btnRestoreDefault", "Restore Default"},
        // Variable List tab
        {"lblVarName", "Variable Name:"},
        {"lblVarAddr", "Variable address:"},
        {"lblVarType", "Variable Type:"},
        {"lblVarDefValue", "Default value:"},
        {"lblVarWidth", "Width:"},
        {"lblVarPrec", "Precision:"},
        {"lblVarOnStr", "\"ON\" message:"},
        {"lblVarOffStr", "\"OFF\" message"},
        {"btnEditVariable", "Edit Variable"},
        {"btnVarApply", "Apply"},
        // Message List tab
        {"lblMsgName", "Message Name:"},
        {"lblMsgSno", "Message Serial:"},
        {"btnEditMessage", "Message Wizard"},
        {"btnMsgApply", "Apply"},
        // TCP Tester tab
        {"Label1", "IP :"},
        {"frameEmergency", "Emergency Message"},
        {"Label48", "Start Address"},
        {"txtEMsgAddr", "300"},
        {"btnEmgMsgUpdate", "Update"},
        {"frameFunction", "Regular Message"},
        {"Label43", "Start Address"},
        {"txtRMsgAddr", "320"},
        {"btnRegMsgUpdate", "Update"},
        {"frameUpdateCoil", "Update Coil"},
        {"Label42", "Address"},
        {"Label41", "Coil Value"},
        {"chkUpdateCoil", "Enable"},
        {"cmdUpdateCoil", "Update"},
        {"frameUpdateReg", "Update Register"},
        {"Label40", "Address"},
        {"Label39", "Register Value"},
        {"txtFloat", "0"},
        {"cmdUpdateReg", "Update"},
        {"chkEmergMsg_0", "1"},
        {"chkEmergMsg_19", "20"},
        {"chkRegMsg_0", "1"},
        {"chkRegMsg_39", "40"},
    };
    // A missing name ends the test at once, while a wrong caption is only recorded and the loop
    // goes on, so one run lists all differing captions up to the first missing control.
    for (const auto& [name, caption] : captions) {
        QObject* control = window->findChild<QObject*>(QString::fromLatin1(name));
        ASSERT_NE(control, nullptr) << name;
        EXPECT_EQ(CaptionOf(control).toStdString(), caption) << name;
    }
    for (const char* name : {"txtSystemIP", "txtStdAddr", "txtNewStdAddr", "txtAltAddr", "txtNewAltAddr", "txtAIAddr",
                             "txtNewAIAddr", "txtDIAddr", "txtNewDIAddr", "txtVarName", "txtVarAddr", "txtVarType",
                             "txtVarDefValue", "txtVarWidth", "txtVarPrec", "txtVarOnStr", "txtVarOffStr",
                             "txtMsgName", "txtMsgSno", "txtIP"})
        EXPECT_NE(Find<QLineEdit>(name), nullptr);
    EXPECT_NE(Find<QPlainTextEdit>("txtMsg"), nullptr);
    EXPECT_NE(Find<QComboBox>("cbAIAddr"), nullptr);
    EXPECT_NE(Find<QComboBox>("cbDIAddr"), nullptr);
    // The checkboxes carry a zero-based index in their names but a one-based caption:
    // chkEmergMsg_0 shows "1" and chkEmergMsg_19 shows "20". The table checks only both ends of
    // each row of boxes, so the counts here make sure that none is missing or surplus in between.
    EXPECT_EQ(window->findChildren<QCheckBox*>(QRegularExpression("^chkEmergMsg_")).size(), 20);
    EXPECT_EQ(window->findChildren<QCheckBox*>(QRegularExpression("^chkRegMsg_")).size(), 40);
    // Members and names agree.
    EXPECT_EQ(static_cast<QPlainTextEdit*>(window->txtMsg), Find<QPlainTextEdit>("txtMsg"));
    // Comparing pointers shows that the member array and the object names use the same index:
    // element 39 is the box named chkRegMsg_39, the one with caption "40".
    EXPECT_EQ(window->chkRegMsg[39], Find<QCheckBox>("chkRegMsg_39"));
    EXPECT_EQ(window->tabDetails, Find<QTabWidget>("tabDetails"));
}

TEST_F(WindowStructureTest, ControlsStartInTheirCreatedStates) {
    // Qt reports a widget as disabled while any of its ancestors is disabled, and the load step
    // leaves the tabs switched off. Without the project state every control inside them would read
    // as disabled, and the table could not tell their own flags apart.
    OpenProjectState();
    struct State {
        const char* name;
        bool enabled;
    } states[] = {
        {"txtSystemName", false}, {"txtSystemIP", true},     {"txtPort", false},        {"Text1", false},
        {"txtStdAddr", false},    {"txtAltAddr", false},     {"txtAIAddr", false},      {"txtDIAddr", false},
        {"txtNewStdAddr", false}, {"txtNewAltAddr", true},   {"txtNewAIAddr", true},    {"txtNewDIAddr", true},
        {"btnModBusApply", false}, {"btnRestoreDefault", true}, {"txtVarName", true},   {"txtVarOffStr", true},
        {"btnEditVariable", false}, {"btnVarApply", false},  {"txtMsgName", false},     {"txtMsgSno", false},
        {"txtMsg", true},         {"btnEditMessage", false}, {"btnMsgApply", false},    {"txtIP", false},
        {"txtEMsgAddr", true},    {"txtRMsgAddr", false},    {"btnEmgMsgUpdate", true}, {"btnRegMsgUpdate", true},
        {"cmdUpdateCoil", true},  {"cmdUpdateReg", true},    {"txtFloat", true},
    };
    for (const State& s : states) {
        // Looking the control up as a plain QWidget lets one table hold line edits, buttons and
        // the script box alike. The assertion after it keeps a missing name from being
        // dereferenced.
        QWidget* control = Find<QWidget>(s.name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->isEnabled(), s.enabled) << s.name;
    }
    EXPECT_TRUE(window->optEthernet->isChecked());
    EXPECT_FALSE(window->chkUpdateCoil->isChecked());
    for (QCheckBox* box : window->chkEmergMsg) EXPECT_FALSE(box->isChecked());
    for (QLineEdit* box : {window->txtNewAltAddr, window->txtNewAIAddr, window->txtNewDIAddr})
        EXPECT_EQ(box->maxLength(), 5);
    // QPlainTextEdit has no length limit of its own, unlike the QLineEdit boxes above, so the
    // limit is read through the script box's own MaxLength.
    EXPECT_EQ(window->txtMsg->MaxLength(), 32767);
    EXPECT_FALSE(window->cbAIAddr->isEditable());
    EXPECT_FALSE(window->cbDIAddr->isEditable());
}

TEST_F(WindowStructureTest, FixedWindowWithMinimizeAndNoMaximizeShowingTheMessageList) {
    // Equal minimum and maximum sizes are what keeps a Qt window from being resized, so no
    // particular size needs to be named here.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    ASSERT_EQ(window->tabDetails->count(), 5);
    const char* tabs[] = {"System", "Modbus Setting", "Variable List", "Message List", "TCP Tester"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(window->tabDetails->tabText(i).toStdString(), tabs[i]);
    // Tab indexes count from zero, so 3 is "Message List" in the array above.
    EXPECT_EQ(window->tabDetails->currentIndex(), 3);
}

TEST_F(WindowStructureTest, MenusInDisplayOrderWithAccessKeys) {
    struct Item {
        const char* name;
        const char* caption;
    };
    struct Menu {
        const char* name;
        const char* caption;
        std::vector<Item> items;
    } menus[] = {
        {"mnuFile",
         "&File",
         {{"miFileNew", "&New"}, {"miFileOpen", "&Open"}, {"miFileSave", "Save"}, {"miFileSaveAs", "Save as"},
          {"mmn", ""}, {"miFileExit", "Exit"}}},
        {"mnuLink",
         "&Link",
         {{"miLinkUpload", "Upload Project to Halden"}, {"miLinkDownload", "Download Project from Halden"}}},
        {"mnuOption",
         "&Option",
         {{"miOptionSystemCfg", "System"}, {"miOptionModbusSetting", "Modbus Setting"}, {"miVarLst", "Variable List"},
          {"miOptionMsgLst", "Message List"}}},
        {"mnuHelp", "&Help", {{"miHelpContext", "Context"}, {"miHelpAbout", "About Corvane"}}},
    };
    const QList<QAction*> bar = window->menuBar()->actions();
    // The count guards the indexing below: both the menu bar's actions and the expected table are
    // read up to index 3.
    ASSERT_EQ(bar.size(), 4);
    for (int m = 0; m < 4; ++m) {
        // An action without a submenu returns null here, so the pointer is asserted before its
        // name and title are read.
        QMenu* menu = bar[m]->menu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->objectName().toStdString(), menus[m].name);
        EXPECT_EQ(menu->title().toStdString(), menus[m].caption);
        const QList<QAction*> items = menu->actions();
        // A separator is an action too, so it takes a row of its own with an empty caption: the
        // File menu must have six entries, not five. Equal sizes also keep the inner loop within
        // the expected list.
        ASSERT_EQ(items.size(), static_cast<int>(menus[m].items.size())) << menus[m].name;
        for (int i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i]->objectName().toStdString(), menus[m].items[i].name);
            EXPECT_EQ(items[i]->text().toStdString(), menus[m].items[i].caption);
            // Keyboard access comes only from the ampersands in the captions, as in "&New"; an
            // added shortcut key would fail here even if all captions still matched.
            EXPECT_TRUE(items[i]->shortcut().isEmpty()) << menus[m].items[i].name;
            EXPECT_FALSE(items[i]->isCheckable()) << menus[m].items[i].name;
            EXPECT_TRUE(items[i]->isVisible());
        }
    }
    EXPECT_TRUE(window->mmn->isSeparator());
}

TEST_F(WindowStructureTest, ToolbarButtonsKeysTextsAndPictures) {
    struct Button {
        const char* caption;
        const char* key;
        const char* description;
        const char* tooltip;
        int image;
    } buttons[] = {
        {"New", "NEW", "New Project Files", "Create New Tarvo Project", 1},
        {"Open", "OPEN", "Open Project Files", "Open Existing Tarvo Project", 2},
        {"Save", "SAVE", "Save Project Files", "Save Current Tarvo Project", 3},
        {"", "", "", "", 0},
        {"Upload", "UPLOAD", "Upload Setting to Halden LX310T", "Upload Project Files", 7},
        {"Download", "DOWNLOAD", "Download Setting from Halden LX310T", "Download Project Files", 8},
    };
    ASSERT_EQ(window->ToolbarMain->actions().size(), 6);
    EXPECT_EQ(window->ToolbarMain->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(window->ToolbarMain->iconSize(), QSize(32, 32));
    // Picture numbers in the table count from 1 and go up to 8, so the list needs all eight
    // entries before it is indexed with the number less one.
    ASSERT_EQ(window->ImageListMain.size(), 8u);
    for (int i = 0; i < 6; ++i) {
        // Button positions count from 1 as well: i = 0 asks for button 1, and i = 3 asks for
        // button 4, the separator.
        QAction* action = window->ToolbarButton(i + 1);
        const Button& b = buttons[i];
        // Image 0 marks the separator row of the table, so this one comparison demands a separator
        // there and real buttons in the other places.
        EXPECT_EQ(action->isSeparator(), b.image == 0) << i + 1;
        EXPECT_EQ(action->text().toStdString(), b.caption) << i + 1;
        EXPECT_EQ(action->data().toString().toStdString(), b.key) << i + 1;
        EXPECT_EQ(action->whatsThis().toStdString(), b.description) << i + 1;
        // The separator must be left out from here on: its image number 0 would index the picture
        // list at -1.
        if (b.image == 0) continue;
        EXPECT_EQ(action->toolTip().toStdString(), b.tooltip) << i + 1;
        // Both pictures are brought to the same pixel format first, because images in different
        // formats can compare unequal even when they show the same thing.
        const QImage shown = action->icon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage listed = window->ImageListMain[b.image - 1].toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(shown, listed) << "button " << i + 1 << " shows image " << b.image;
    }
}

TEST_F(WindowStructureTest, StatusBarHasFivePanelsWithTheCurrentDateAndTime) {
    EXPECT_EQ(window->StatusBarMain, Find<QStatusBar>("StatusBarMain"));
    EXPECT_EQ(window->StatusBarPanels[0]->text().toStdString(), "LX-310T");
    EXPECT_EQ(window->StatusBarPanels[0]->toolTip().toStdString(), "LX-310T");
    EXPECT_EQ(window->StatusBarPanels[1]->text().toStdString(), "TCP");
    EXPECT_EQ(window->StatusBarPanels[1]->toolTip().toStdString(), "TCP");
    EXPECT_TRUE(window->StatusBarPanels[2]->text().isEmpty());
    EXPECT_EQ(window->StatusBarPanels[4]->toolTip().toStdString(), "Current Date/Time");
    // The search is limited to direct children, so labels nested deeper inside a panel would not
    // be counted as panels.
    ASSERT_EQ(window->StatusBarMain->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(window->StatusBarPanels[i]->objectName().toStdString(), "StatusBarMain_Panel" + std::to_string(i + 1));

    // The date and the time as the user's locale writes them short; a minute or a day may
    // turn while the test looks, so the texts are taken before and after each look.
    const QLocale locale;
    auto dateNow = [&] { return locale.toString(QDate::currentDate(), QLocale::ShortFormat); };
    auto timeNow = [&] { return locale.toString(QTime::currentTime(), QLocale::ShortFormat); };
    // The panel argument is the zero-based array index, so the date is panel 3 and the time panel
    // 4, although their object names end in 4 and 5. The clock is passed as a function because it
    // has to be read twice around the label's text.
    auto showsNow = [&](int panel, const std::function<QString()>& now) {
        const QString before = now();
        const QString shown = window->StatusBarPanels[panel]->text();
        const QString after = now();
        return shown == before || shown == after;
    };
    // The clock may have moved on since the window was built (under a busy machine, by
    // more than a second): the panels must catch up while events are served.
    EXPECT_TRUE(QTest::qWaitFor([&] { return showsNow(3, dateNow); }, 5000))
        << window->StatusBarPanels[3]->text().toStdString() << " vs " << dateNow().toStdString();
    // qWaitFor serves events between its checks and returns as soon as the condition holds, so the
    // five seconds are spent in full only on a failure. A blocking sleep would keep the window's
    // timers from running.
    EXPECT_TRUE(QTest::qWaitFor([&] { return showsNow(4, timeNow); }, 5000))
        << window->StatusBarPanels[4]->text().toStdString() << " vs " << timeNow().toStdString();
    // The panels keep themselves current.
    window->StatusBarPanels[3]->setText("stale");
    window->StatusBarPanels[4]->setText("stale");
    // Both panels must be right in the same look. The wait is much shorter than a minute, so a
    // panel that rewrote its text only when the minute turns would normally stay "stale" and fail.
    EXPECT_TRUE(QTest::qWaitFor([&] { return showsNow(3, dateNow) && showsNow(4, timeNow); }, 5000))
        << window->StatusBarPanels[3]->text().toStdString() << " " << window->StatusBarPanels[4]->text().toStdString();
}

// ---------------------------------------------------------------------------------------
// The trees

struct TreeShape {
    // Object name of the tree widget. The test reads it from the first row only, so all rows of
    // one parameter must name the same tree.
    const char* tree;
    const char* rootKey;
    const char* rootText;
    // Prefix of the child keys; the one-based child number is appended, so "F" stands for F1, F2
    // and so on. The child text is built in the same way.
    const char* childKey;
    const char* childText;
    // Exact number of children under the root, and therefore also the number at the end of the
    // last child's key and text.
    int children;
};

// One parameter describes one whole tree, with a row for each root in display order. That way the
// number and order of the roots can be checked as well as their children.
class TreeTest : public MainWindowTest, public ::testing::WithParamInterface<std::vector<TreeShape>> {};

TEST_P(TreeTest, NodesKeysTextsAndOrderAsBuilt) {
    const std::vector<TreeShape>& roots = GetParam();
    QTreeWidget* tree = Find<QTreeWidget>(roots.front().tree);
    ASSERT_NE(tree, nullptr);
    // Asserted rather than expected, because the loop takes top-level items by index and Qt
    // returns null for an index beyond the last.
    ASSERT_EQ(tree->topLevelItemCount(), static_cast<int>(roots.size()));
    for (int r = 0; r < static_cast<int>(roots.size()); ++r) {
        const TreeShape& shape = roots[r];
        QTreeWidgetItem* root = tree->topLevelItem(r);
        EXPECT_EQ(frmMain::NodeKeyOf(root), shape.rootKey);
        EXPECT_EQ(root->text(0).toStdString(), shape.rootText);
        EXPECT_FALSE(root->isExpanded());
        ASSERT_EQ(root->childCount(), shape.children);
        // The number runs from 1 for the names while child positions run from 0. For the register
        // root, n = 64 looks at child 63 and expects the key "F64" and the text "RegVar64".
        for (int n = 1; n <= shape.children; ++n) {
            QTreeWidgetItem* child = root->child(n - 1);
            EXPECT_EQ(frmMain::NodeKeyOf(child), shape.childKey + std::to_string(n));
            EXPECT_EQ(child->text(0).toStdString(), shape.childText + std::to_string(n));
            EXPECT_EQ(child->childCount(), 0);
            EXPECT_TRUE(child->icon(0).isNull());
        }
    }
    EXPECT_TRUE(tree->selectedItems().isEmpty());
}

// Two vectors give two runs of the test, one per tree. The child counts agree with other parts of
// the window: 40 and 20 with the tester's checkboxes, 64 and 32 with its address lists after
// loading.
INSTANTIATE_TEST_SUITE_P(
    Trees, TreeTest,
    ::testing::Values(std::vector<TreeShape>{{"trvVar", "REGISTER", "Register (Float)", "F", "RegVar", 64},
                                             {"trvVar", "COIL", "Coil (Boolean)", "B", "CoilVar", 32}},
                      std::vector<TreeShape>{{"trvMsg", "REGULAR", "Regular Message", "R", "Regular", 40},
                                             {"trvMsg", "EMERGENCY", "Emergency Message", "E", "Emergency", 20}}));

TEST_F(WindowStructureTest, SystemTreeHasTarvoWithItsFiveSections) {
    ASSERT_EQ(window->trvSystem->topLevelItemCount(), 1);
    QTreeWidgetItem* root = window->trvSystem->topLevelItem(0);
    EXPECT_EQ(frmMain::NodeKeyOf(root), "ROOT");
    EXPECT_EQ(root->text(0).toStdString(), "Tarvo");
    EXPECT_FALSE(root->isExpanded());
    // The keys follow the order of the tabs, but the texts do not all match the tab captions: C5
    // reads "Tarvo Test" while its tab is called "TCP Tester".
    const std::vector<std::pair<std::string, std::string>> sections = {
        {"C1", "System"}, {"C2", "Modbus Setting"}, {"C3", "Variable List"}, {"C4", "Message List"}, {"C5", "Tarvo Test"}};
    ASSERT_EQ(root->childCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(frmMain::NodeKeyOf(root->child(i)), sections[i].first);
        EXPECT_EQ(root->child(i)->text(0).toStdString(), sections[i].second);
    }
    EXPECT_TRUE(window->trvSystem->selectedItems().isEmpty());
}

TEST_F(WindowStructureTest, SystemTreeClickSelectsTheSectionsTab) {
    OpenProjectState();
    // The order makes each click change the tab. The window starts on index 3, so the clicks lead
    // from 3 to 4, 0, 1, 2 and back to 3; a click without effect would leave the previous index
    // and fail.
    const std::vector<std::pair<std::string, int>> clicks = {{"C5", 4}, {"C1", 0}, {"C2", 1}, {"C3", 2}, {"C4", 3}};
    for (const auto& [key, tab] : clicks) {
        // Through the tree's own click signal, as the mouse gives it.
        emit window->trvSystem->itemClicked(Node(window->trvSystem, key), 0);
        EXPECT_EQ(window->tabDetails->currentIndex(), tab) << key;
    }
    // Tab 1 is neither the first tab nor the starting one, so a root click that jumped to either
    // of those would be noticed.
    window->tabDetails->setCurrentIndex(1);
    window->trvSystem_NodeClick(Node(window->trvSystem, "ROOT"));
    EXPECT_EQ(window->tabDetails->currentIndex(), 1);
}

TEST_F(WindowStructureTest, KeyboardMovesInTheMessageTreeShowTheMessage) {
    OpenProjectState();
    // The model's messages count from 0 and the tree's nodes from 1, so element 1 belongs to node
    // R2 and is shown under the name STDMSG2. It is set before the key press because the panel is
    // filled when the move happens.
    Model::StdMsgs[1] = "CLEAR\r\nTEXT 0 0 1 \"second\"";
    window->trvMsg->topLevelItem(0)->setExpanded(true);
    // The first current node that focus gives the tree is no click.
    window->trvMsg->setCurrentItem(Node(window->trvMsg, "R1"));
    EXPECT_TRUE(window->txtMsgName->text().isEmpty());
    // The Down key moves between visible rows, which is why the root was expanded first: from R1
    // the next row is then R2.
    QTest::keyClick(window->trvMsg, Qt::Key_Down);
    ASSERT_EQ(window->trvMsg->currentItem(), Node(window->trvMsg, "R2"));
    EXPECT_EQ(window->txtMsgName->text().toStdString(), "STDMSG2");
    // Script() has to give back the carriage returns that the model holds. QPlainTextEdit's own
    // plain text separates lines with a bare newline and would not compare equal.
    EXPECT_EQ(window->txtMsg->Script(), Model::StdMsgs[1]);
}

// ---------------------------------------------------------------------------------------
// The load step

TEST_F(WindowStructureTest, LoadStepLeavesTheEmptyDefaultProjectWithSaveAsAndUploadOn) {
    EXPECT_EQ(window->Caption(), "Tarvo Message Editor - []");
    EXPECT_EQ(CommandStates(), "save=00 saveAs=1 upload=11 options=0000 tree=0 tabs=0");
    // Switched off by greying, not hiding.
    EXPECT_TRUE(window->trvSystem->isVisibleTo(window.get()));
    // isVisibleTo asks whether the widget would show if the window did, so the answer does not
    // depend on the window being on screen.
    EXPECT_TRUE(window->tabDetails->isVisibleTo(window.get()));
    EXPECT_FALSE(Model::Modified);
    EXPECT_EQ(Model::ProjectName, "");
    EXPECT_EQ(Model::ProjectDir, Folder());
    // The Modbus panel's current boxes show the defaults, its new boxes are empty.
    EXPECT_EQ(window->txtAltAddr->text().toStdString(), "300");
    // The two message ranges follow each other without a gap: the emergency message takes 20 coils
    // from 300, that is 300 to 319, and the regular message takes 40 from 320, up to 359.
    EXPECT_EQ(window->txtStdAddr->text().toStdString(), "320");
    EXPECT_EQ(window->txtAIAddr->text().toStdString(), "100");
    // Sharing 100 with the float variables is no overlap: according to the panel's captions the
    // floats are 4xxxx registers and the Booleans 0xxxx addresses.
    EXPECT_EQ(window->txtDIAddr->text().toStdString(), "100");
    for (QLineEdit* box : {window->txtNewAltAddr, window->txtNewStdAddr, window->txtNewAIAddr, window->txtNewDIAddr})
        EXPECT_TRUE(box->text().isEmpty());
    EXPECT_EQ(window->txtSystemIP->text().toStdString(), "192.168.0.100");
    EXPECT_EQ(window->txtIP->text().toStdString(), "192.168.0.100");
    EXPECT_TRUE(window->txtSystemName->text().isEmpty());
    // The message panel's start state: empty boxes, the script box takes input, no buttons.
    EXPECT_TRUE(window->txtMsgName->text().isEmpty());
    EXPECT_TRUE(window->txtMsgSno->text().isEmpty());
    EXPECT_TRUE(window->txtMsg->toPlainText().isEmpty());
    // isEnabledTo leaves out the tab widget's own state. The tabs are off at this point, so
    // isEnabled() would be false for the script box and both buttons and would not show the
    // difference between them.
    EXPECT_TRUE(window->txtMsg->isEnabledTo(window->tabDetails));
    EXPECT_FALSE(window->btnEditMessage->isEnabledTo(window->tabDetails));
    EXPECT_FALSE(window->btnMsgApply->isEnabledTo(window->tabDetails));
    // The test panel's lists are filled from the reset model.
    EXPECT_EQ(window->cbAIAddr->count(), 64);
    EXPECT_EQ(window->cbDIAddr->count(), 32);
    EXPECT_TRUE(dialogs->messageBoxes.empty());
}

TEST_F(WindowStructureTest, LoadStepReadsTheRecentProjectsAndRecordsNoEmptyProject) {
    // The window that already exists is destroyed first, so the history and the file prepared
    // below are met only by the load step of the new one.
    window.reset();
    // All five slots get a value that must disappear. The file fills only two, so the load step
    // has to empty the other three as well as overwrite the first ones.
    Model::History = {"stale", "stale", "stale", "stale", "stale"};
    const std::string recent = "/p/one\r\n/p/two\r\n";
    WriteFileBytes(FilePath("history.cache"), recent);
    CreateWindow();
    // The parentheses around the array are needed: the preprocessor would otherwise split the
    // macro's arguments at the commas inside the angle brackets and braces.
    EXPECT_EQ(Model::History, (std::array<std::string, 5>{"/p/one", "/p/two", "", "", ""}));
    // The start-up's SetModified with False hands over the empty default project, which is
    // not recorded: the file stays as it was.
    EXPECT_EQ(platform::ReadWholeFile(FilePath("history.cache")).value_or(""), recent);
}

TEST_F(WindowStructureTest, FirstActivationRunsTheStartupChoiceOnceAfterTheWindowIsUp) {
    QEvent activate(QEvent::WindowActivate);
    // sendEvent returns only after the window has handled the event, so a choice run directly from
    // the handler would already be listed at the next check.
    QCoreApplication::sendEvent(window.get(), &activate);
    // Queued: the choice opens over the window once it is up, not inside the activation.
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ran.empty(); }, 5000));
    // The second activation comes by both routes, the event and a direct call of the handler. The
    // event queue is then served twice, so that a call queued by either has a chance to run before
    // the list is compared.
    QCoreApplication::sendEvent(window.get(), &activate);
    window->Form_Activate();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The whole list is compared, so a second run of the choice fails just as a different
    // procedure would.
    EXPECT_EQ(ran, std::vector<std::string>{"RunStartupChoice"});
}

// ---------------------------------------------------------------------------------------
// The System tab

TEST_F(WindowStructureTest, TypingTheDeviceAddressKeepsModelTesterAndCaptionInStep) {
    OpenProjectState();
    window->txtSystemIP->clear();
    // This has to come after the clearing, which is itself a change of the text and would leave
    // the project marked as modified.
    SetModified(false);
    QTest::keyClicks(window->txtSystemIP, "1");
    EXPECT_EQ(Model::SystemIP, "1");
    EXPECT_EQ(window->txtIP->text().toStdString(), "1");
    EXPECT_EQ(window->Caption(), "Tarvo Message Editor - [*]");
    QTest::keyClicks(window->txtSystemIP, "0.0.0.7 ");
    EXPECT_EQ(Model::SystemIP, "10.0.0.7 ");  // used as typed: not trimmed, not checked
    EXPECT_EQ(window->txtIP->text().toStdString(), "10.0.0.7 ");

    // The mark is taken back once more, so that the final check can only be met by the deletion
    // itself.
    SetModified(false);
    window->txtSystemIP->selectAll();
    QTest::keyClick(window->txtSystemIP, Qt::Key_Delete);
    EXPECT_EQ(Model::SystemIP, "");
    EXPECT_TRUE(window->txtIP->text().isEmpty());
    EXPECT_TRUE(Model::Modified);
}

TEST_F(WindowStructureTest, EthernetOptionStaysSelectedAndEnablesTheAddressBox) {
    OpenProjectState();
    // The address box is switched off by hand so that the handler has something to restore;
    // otherwise the check for an enabled box would pass even if the handler did nothing.
    window->txtSystemIP->setEnabled(false);
    window->optEthernet->setChecked(false);
    window->optEthernet_Click();
    EXPECT_TRUE(window->optEthernet->isChecked());
    EXPECT_TRUE(window->txtSystemIP->isEnabled());
    // A click on the option that is already selected must not switch it off.
    QTest::mouseClick(window->optEthernet, Qt::LeftButton);
    EXPECT_TRUE(window->optEthernet->isChecked());
}

TEST_F(WindowStructureTest, ResetWithAnotherAddressRestoresBothBoxesAndLeavesTheProjectUnchanged) {
    OpenProjectState();
    Model::ProjectName = "Demo";
    window->txtSystemIP->setText("10.1.2.3");
    // Makes sure that the new address really marked the project. Without this, the check for an
    // unmodified project after the reset could pass without proving anything.
    ASSERT_TRUE(Model::Modified);
    // The reset writes the default address back into a box whose changes normally mark the project
    // as modified. The unmodified state checked below therefore has to hold after that write, not
    // just before it.
    ResetProject();
    EXPECT_EQ(window->txtSystemIP->text().toStdString(), "192.168.0.100");
    EXPECT_EQ(window->txtIP->text().toStdString(), "192.168.0.100");
    EXPECT_EQ(Model::SystemIP, "192.168.0.100");
    EXPECT_FALSE(Model::Modified);
    // The expected caption has no brackets at all, unlike the "[]" that the load step leaves for
    // the empty project.
    EXPECT_EQ(window->Caption(), "Tarvo Message Editor");
    EXPECT_TRUE(window->txtSystemName->text().isEmpty());
}

}  // namespace
