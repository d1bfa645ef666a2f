// Document state: the caption and the command states after each event, and the refresh of
// the main view from the model.
#include "tests/ui_main/MainWindowTest.h"

#include "editor/model/ProjectModel.h"
#include "editor/ui/frmMainScriptBox.h"
#include "platform/TextFile.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <limits>

namespace {

using DocumentStateTest = MainWindowTest;

// One event of the table test, with the caption and command states expected right after it. The
// steps share one window and the global Model, so an entry's expected values also depend on the
// entries before it, and reordering them changes what is true.
struct Step {
    const char* event;
    std::function<void()> run;
    const char* caption;
    // Compared as a whole with the text from CommandStates. A 1 means enabled. In save= and
    // upload= the menu item comes first and the toolbar button second, so upload=01 means that the
    // menu item is off while the button is on.
    const char* states;
};

TEST_F(DocumentStateTest, CaptionAndCommandStatesAfterEachEvent) {
    const std::vector<Step> steps = {
        {"ResetProject", [] { ResetProject(); }, "Tarvo Message Editor",
         "save=00 saveAs=0 upload=00 options=0000 tree=0 tabs=0"},
        {"SetModified True", [] { SetModified(true); }, "Tarvo Message Editor - [*]",
         "save=11 saveAs=1 upload=00 options=0000 tree=0 tabs=0"},
        {"a new project", [this] {
             // The name is set before the refresh and the caption call, since those read it from
             // the model. EnterProjectState(true) then turns on the toolbar's upload button alone.
             // The menu item stays off until SetModified(false), which is why upload goes from 01
             // here to 11 two steps later.
             Model::ProjectName = "Demo";
             window->RefreshMainView();
             SetModified(true);
             window->EnterProjectState(true);
         },
         "Tarvo Message Editor - [Demo*]", "save=11 saveAs=1 upload=01 options=1111 tree=1 tabs=1"},
        {"SetModified True again", [] { SetModified(true); }, "Tarvo Message Editor - [Demo*]",
         "save=11 saveAs=1 upload=01 options=1111 tree=1 tabs=1"},
        {"SetModified False", [] { SetModified(false); }, "Tarvo Message Editor - [Demo]",
         "save=00 saveAs=1 upload=11 options=1111 tree=1 tabs=1"},
        {"SetModified True after a save", [] { SetModified(true); }, "Tarvo Message Editor - [Demo*]",
         "save=11 saveAs=1 upload=11 options=1111 tree=1 tabs=1"},
        {"ResetProject of an open project", [] { ResetProject(); }, "Tarvo Message Editor",
         "save=00 saveAs=0 upload=00 options=0000 tree=0 tabs=0"},
        {"an opened project", [this] {
             // Here the project is entered with a cleared modified flag, so both upload commands
             // are on, unlike for the new project above.
             Model::ProjectName = "Other";
             window->RefreshMainView();
             SetModified(false);
             window->EnterProjectState(true);
         },
         "Tarvo Message Editor - [Other]", "save=00 saveAs=1 upload=11 options=1111 tree=1 tabs=1"},
        {"a downloaded project", [this] {
             // The reset empties the project name, so the caption shows just the star in brackets.
             // Passing false to EnterProjectState turns on the options, tree and tabs but leaves
             // both upload commands off, where true would give upload=01.
             ResetProject();
             window->RefreshMainView();
             SetModified(true);
             window->EnterProjectState(false);
         },
         "Tarvo Message Editor - [*]", "save=11 saveAs=1 upload=00 options=1111 tree=1 tabs=1"},
    };
    // A window that has just been created already offers Save As and both upload commands, while
    // the options, tree and tabs are off. The first ResetProject step therefore has something to
    // switch off.
    EXPECT_EQ(CommandStates(), "save=00 saveAs=1 upload=11 options=0000 tree=0 tabs=0") << "after the load step";
    for (const Step& step : steps) {
        step.run();
        // Non-fatal checks let the remaining steps run after a mismatch, and the event text tells
        // which step failed.
        EXPECT_EQ(window->Caption(), step.caption) << "after " << step.event;
        EXPECT_EQ(CommandStates(), step.states) << "after " << step.event;
    }
}

TEST_F(DocumentStateTest, EveryClearingRewritesTheRecentProjectsAndEnablesUpload) {
    // Folder and name together form the recent-projects entry, which is checked at the end as the
    // folder, a slash and "Demo".
    Model::ProjectDir = Folder();
    Model::ProjectName = "Demo";
    // Both upload commands are switched off by hand, so the 11 expected below can come only from
    // SetModified(false). The options, tree and tabs stay 0 because EnterProjectState is not
    // called.
    window->miLinkUpload->setEnabled(false);
    window->ToolbarButton(5)->setEnabled(false);
    SetModified(false);
    EXPECT_EQ(CommandStates(), "save=00 saveAs=1 upload=11 options=0000 tree=0 tabs=0");
    ASSERT_TRUE(platform::FileExists(FilePath("history.cache")));
    // Removing the file makes the second write visible: if SetModified returned early on an
    // unchanged flag, the file would not come back.
    std::remove(FilePath("history.cache").c_str());
    SetModified(false);  // already clear: still rewritten
    EXPECT_TRUE(platform::FileExists(FilePath("history.cache")));
    EXPECT_EQ(Model::History[0], Folder() + "/Demo");
}

TEST_F(DocumentStateTest, TitleShowsBracketsAndStarAsTyped) {
    // Asking for the window id makes Qt create the native window. Before that, windowHandle()
    // returns null and there is no displayed title to compare.
    window->winId();  // the platform window shows the title as the user sees it
    ASSERT_NE(window->windowHandle(), nullptr);
    SetModified(true);  // no project name: "[*]" is Qt's placeholder unless escaped
    EXPECT_EQ(window->Caption(), "Tarvo Message Editor - [*]");
    EXPECT_EQ(window->windowHandle()->title().toStdString(), "Tarvo Message Editor - [*]");
    // This name contains the placeholder itself and a Latin-1 byte. With the flag clear, Qt would
    // drop an unescaped "[*]" from the displayed title, so finding it intact proves the escaping.
    // The byte must arrive as the one character it stands for in Latin-1.
    Model::ProjectName = "a[*]b\xE9";
    SetModified(false);
    EXPECT_EQ(window->windowHandle()->title(), QString::fromLatin1("Tarvo Message Editor - [a[*]b\xE9]"));
}

TEST_F(DocumentStateTest, ShowProjectNamePutsTheCurrentNameIntoCaptionAndSystemTab) {
    Model::ProjectName = "Renamed";
    // The flag is written directly, bypassing SetModified, so that the new caption can come only
    // from ShowProjectName.
    Model::Modified = false;
    window->ShowProjectName();
    EXPECT_EQ(window->Caption(), "Tarvo Message Editor - [Renamed]");
    EXPECT_EQ(window->txtSystemName->text().toStdString(), "Renamed");
}

// Collects the entries in list order, so that a whole list can be compared at once, including its
// length. An empty list gives an empty vector.
std::vector<std::string> Items(const QComboBox* list) {
    std::vector<std::string> items;
    for (int i = 0; i < list->count(); ++i) items.push_back(list->itemText(i).toStdString());
    return items;
}

TEST_F(DocumentStateTest, RefreshFillsTheTabsFromTheModel) {
    OpenProjectState();
    Model::ProjectName = "Demo";
    Model::SystemIP = "10.0.0.9";
    Model::AltMsgAddr = 500;
    Model::StdMsgAddr = 7;
    Model::AIAddr = 200;
    Model::DIAddr = 0;
    // The four boxes for new addresses are filled and another list entry is chosen beforehand, so
    // that the refresh has to empty the boxes and go back to the first entry.
    window->txtNewAltAddr->setText("123");
    window->txtNewStdAddr->setText("143");
    window->txtNewAIAddr->setText("1");
    window->txtNewDIAddr->setText("2");
    window->cbAIAddr->setCurrentIndex(5);
    window->RefreshMainView();

    EXPECT_EQ(window->txtSystemName->text().toStdString(), "Demo");
    EXPECT_EQ(window->txtSystemIP->text().toStdString(), "10.0.0.9");
    EXPECT_EQ(window->txtIP->text().toStdString(), "10.0.0.9");
    // Putting a different address into the box fires its change handler, which marks the project
    // as modified. A caller that wants a clean project must therefore call SetModified(false)
    // after the refresh, as the "opened project" step above does.
    EXPECT_TRUE(Model::Modified) << "the address box's change handler ran";
    EXPECT_TRUE(window->optEthernet->isChecked());
    EXPECT_EQ(window->txtAltAddr->text().toStdString(), "500");
    EXPECT_EQ(window->txtStdAddr->text().toStdString(), "7");
    EXPECT_EQ(window->txtAIAddr->text().toStdString(), "200");
    EXPECT_EQ(window->txtDIAddr->text().toStdString(), "0");
    for (QLineEdit* box : {window->txtNewAltAddr, window->txtNewStdAddr, window->txtNewAIAddr, window->txtNewDIAddr})
        EXPECT_TRUE(box->text().isEmpty());
    EXPECT_EQ(window->txtEMsgAddr->text().toStdString(), "500");
    EXPECT_EQ(window->txtRMsgAddr->text().toStdString(), "7");

    std::vector<std::string> registers;
    // Register variables lie two addresses apart: the 64 entries start at 200 and end at 200 + 2 *
    // 63 = 326. The 32 coils further down are one apart, from 0 to 31.
    for (int i = 0; i < 64; ++i) registers.push_back(std::to_string(200 + 2 * i));
    EXPECT_EQ(Items(window->cbAIAddr), registers);
    EXPECT_EQ(registers.back(), "326");
    EXPECT_EQ(window->cbAIAddr->currentIndex(), 0);
    std::vector<std::string> coils;
    for (int i = 0; i < 32; ++i) coils.push_back(std::to_string(i));
    EXPECT_EQ(Items(window->cbDIAddr), coils);
    EXPECT_EQ(window->cbDIAddr->currentText().toStdString(), "0");
}

// Setting a text box to the text it already holds emits no change signal, so the handler that
// marks the project does not run. The caption has empty brackets because no name is set.
TEST_F(DocumentStateTest, RefreshWithTheSameAddressLeavesTheProjectAsItWas) {
    OpenProjectState();
    SetModified(false);
    window->RefreshMainView();
    EXPECT_FALSE(Model::Modified);
    EXPECT_EQ(window->Caption(), "Tarvo Message Editor - []");
}

TEST_F(DocumentStateTest, RefreshNearTheEndOfTheRangeListsOnlyAddressesThatFit) {
    // From 2147483644 in steps of two, the next address is 2147483646 and the one after that would
    // exceed the 32-bit maximum, so the list stops at two entries. The coil list starts at the
    // maximum itself and holds one.
    Model::AIAddr = std::numeric_limits<std::int32_t>::max() - 3;
    Model::DIAddr = std::numeric_limits<std::int32_t>::max();
    window->RefreshMainView();
    EXPECT_EQ(Items(window->cbAIAddr), (std::vector<std::string>{"2147483644", "2147483646"}));
    EXPECT_EQ(window->cbAIAddr->currentIndex(), 0);
    EXPECT_EQ(Items(window->cbDIAddr), (std::vector<std::string>{"2147483647"}));
    // A negative start is listed as it stands, and the short lists from before do not hinder the
    // refill.
    Model::AIAddr = -10;
    window->RefreshMainView();
    EXPECT_EQ(window->cbAIAddr->itemText(0).toStdString(), "-10");
    EXPECT_EQ(window->txtAIAddr->text().toStdString(), "-10");
}

TEST_F(DocumentStateTest, RefreshShowsTheSelectedEmergencyMessageAgainAndDisablesApply) {
    OpenProjectState();
    window->trvMsg_NodeClick(Node(window->trvMsg, "E3"));
    // E3 is index 2 of AltMsgs. The text changes behind the panel's back, so the box can show it
    // only if the refresh loads the selected message again.
    Model::AltMsgs[2] = "CLEAR\r\nTEXT 0 0 1 \"three\"\r\nACT STILL 1000";
    window->RefreshMainView();
    EXPECT_EQ(window->txtMsg->Script(), Model::AltMsgs[2]);
    // Loading text into the box enables Apply, so the refresh has to switch the button off after
    // the text is in place.
    EXPECT_FALSE(window->btnMsgApply->isEnabled()) << "although the script box changed";
    EXPECT_EQ(window->txtMsgName->text().toStdString(), "ALTMSG3");
    EXPECT_EQ(window->txtMsgSno->text().toStdString(), "3");
}

TEST_F(DocumentStateTest, RefreshWithNothingSelectedLeavesTheBoxesAndDisablesBothApplies) {
    OpenProjectState();
    window->txtMsg->SetScript("typed");
    window->txtVarDefValue->setText("kept");
    window->txtVarWidth->setText("9");
    // Both buttons start enabled, so that the refresh is seen to disable them even when there is
    // no selection to show again.
    window->btnMsgApply->setEnabled(true);
    window->btnVarApply->setEnabled(true);
    window->RefreshMainView();
    EXPECT_EQ(window->txtMsg->Script(), "typed");
    EXPECT_EQ(window->txtVarDefValue->text().toStdString(), "kept");
    EXPECT_EQ(window->txtVarWidth->text().toStdString(), "9");
    EXPECT_FALSE(window->btnMsgApply->isEnabled());
    EXPECT_FALSE(window->btnVarApply->isEnabled());
}

TEST_F(DocumentStateTest, RefreshShowsTheNamedVariableAgain) {
    OpenProjectState();
    Model::RegVars[63] = VarDef{"RegVar64", "1.5", "8", "2"};
    Model::CoilVars[31] = VarDef{"CoilVar32", "1", "AN", "AUS"};
    // The type text chooses the table, RegVars for FLOAT and CoilVars for BOOLEAN, and the name
    // finds the entry. Names count from one, so RegVar64 is index 63.
    window->txtVarType->setText("FLOAT");
    window->txtVarName->setText("RegVar64");
    window->txtVarAddr->setText("old");
    window->RefreshMainView();
    EXPECT_EQ(window->txtVarWidth->text().toStdString(), "8");
    EXPECT_EQ(window->txtVarPrec->text().toStdString(), "2");
    EXPECT_EQ(window->txtVarDefValue->text().toStdString(), "1.5");
    EXPECT_EQ(window->txtVarAddr->text().toStdString(), "old") << "the address is not recomputed";

    window->txtVarType->setText("BOOLEAN");
    window->txtVarName->setText("CoilVar32");
    window->RefreshMainView();
    EXPECT_EQ(window->txtVarOnStr->text().toStdString(), "AN");
    EXPECT_EQ(window->txtVarOffStr->text().toStdString(), "AUS");
    EXPECT_EQ(window->txtVarDefValue->text().toStdString(), "1");

    // A name edited by hand so that it names no variable: the boxes stay as they are.
    window->txtVarName->setText("CoilVar33");
    window->txtVarDefValue->setText("typed");
    window->RefreshMainView();
    EXPECT_EQ(window->txtVarDefValue->text().toStdString(), "typed");
    EXPECT_FALSE(window->btnVarApply->isEnabled());
}

}  // namespace
