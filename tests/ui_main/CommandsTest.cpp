// The main window's commands: what every menu item and toolbar button runs.
#include "tests/ui_main/MainWindowTest.h"

#include "editor/model/ProjectModel.h"
#include "platform/TextFile.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextCursor>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

namespace {

// Triggers the main window's menu and toolbar actions and checks which procedures ran, what the
// window then shows and what was written. The fixture's window calls recording procedures whose
// names end up in ran, so an expected list can be compared directly. Two tests leave that path:
// one replaces openDocument with its own function, and one builds a second frmMain whose own
// procedures really save. Before each test a project is open and marked as modified.
class CommandsTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // A disabled QAction ignores trigger(), so the commands are tried in the state that has a
        // project open.
        OpenProjectState();
        SetModified(true);
    }
};

struct MenuCase {
    const char* item;
    // In the order in which they ran; empty when the item only changes the tab.
    std::vector<std::string> runs;
    int tab;  // the tab shown afterwards; -1: as before
};

TEST_F(CommandsTest, EveryMenuItemRunsWhatItsTableSays) {
    const std::vector<MenuCase> cases = {
        {"miFileNew", {"NewProjectWithPrompt"}, -1},
        {"miFileOpen", {"OpenProjectWithPrompt"}, -1},
        {"miFileSave", {"SaveProjectFile"}, -1},
        {"miFileSaveAs", {"SaveProjectAs"}, -1},
        {"miLinkUpload", {"UploadToDevice"}, -1},
        {"miLinkDownload", {"DownloadFromDevice"}, -1},
        {"miOptionSystemCfg", {}, 0},
        {"miOptionModbusSetting", {}, 1},
        {"miVarLst", {}, 2},
        {"miOptionMsgLst", {}, 3},
        {"miHelpContext", {"OpenDocument"}, -1},
        {"miHelpAbout", {"ShowAboutBox"}, -1},
    };
    for (const MenuCase& c : cases) {
        // The list grows with each run, so without this the second row would be compared with two
        // names.
        ran.clear();
        // Tab 4 is the target of no row, so each of the items for tabs 0 to 3 has to make a real
        // change, and -1 means that 4 is still shown.
        window->tabDetails->setCurrentIndex(4);
        QAction* item = Find<QAction>(c.item);
        ASSERT_NE(item, nullptr);
        item->trigger();
        EXPECT_EQ(ran, c.runs) << c.item;
        EXPECT_EQ(window->tabDetails->currentIndex(), c.tab < 0 ? 4 : c.tab) << c.item;
    }
    EXPECT_TRUE(dialogs->messageBoxes.empty());
    EXPECT_TRUE(dialogs->fileDialogs.empty());
}

TEST_F(CommandsTest, OptionMessageListOnTheShownTabChangesNothing) {
    // The item is the one that shows the tab...
    window->tabDetails->setCurrentIndex(0);
    window->miOptionMsgLst->trigger();
    ASSERT_EQ(window->tabDetails->currentIndex(), 3);

    // ... and on that tab, with a message shown and an edit not yet applied, it changes
    // nothing: neither the tab, nor the panel, nor the project.
    Model::StdMsgs[4] = "CLEAR\r\nTEXT 0 0 1 \"five\"";
    // The panel counts from 1 and the array from 0: node R5 shows StdMsgs[4], named STDMSG5 and
    // numbered 5 below.
    window->trvMsg_NodeClick(Node(window->trvMsg, "R5"));
    window->txtMsg->moveCursor(QTextCursor::End);
    window->txtMsg->insertPlainText("X");
    // Proves that an edit is pending; without one the comparisons below would show little.
    ASSERT_TRUE(window->btnMsgApply->isEnabled());
    const std::string script = window->txtMsg->Script();
    const int cursor = window->txtMsg->textCursor().position();
    const std::string states = CommandStates();
    const std::string caption = window->Caption();
    const bool modified = Model::Modified;
    // The counters catch what equal values would hide: leaving the tab and coming back, or loading
    // the same text again. They are connected after the edit, so both start at 0.
    int tabChanges = 0;
    QObject::connect(window->tabDetails, &QTabWidget::currentChanged, [&] { ++tabChanges; });
    int textChanges = 0;
    QObject::connect(window->txtMsg, &QPlainTextEdit::textChanged, [&] { ++textChanges; });

    window->miOptionMsgLst->trigger();

    EXPECT_EQ(window->tabDetails->currentIndex(), 3);
    EXPECT_EQ(tabChanges, 0);
    EXPECT_EQ(textChanges, 0);
    EXPECT_EQ(window->txtMsgName->text().toStdString(), "STDMSG5");
    EXPECT_EQ(window->txtMsgSno->text().toStdString(), "5");
    EXPECT_EQ(window->txtMsg->Script(), script);
    EXPECT_EQ(window->txtMsg->textCursor().position(), cursor);
    EXPECT_TRUE(window->btnMsgApply->isEnabled());
    EXPECT_EQ(Model::StdMsgs[4], "CLEAR\r\nTEXT 0 0 1 \"five\"");
    EXPECT_EQ(Model::Modified, modified);
    EXPECT_EQ(CommandStates(), states);
    EXPECT_EQ(window->Caption(), caption);
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(dialogs->messageBoxes.empty());
}

TEST_F(CommandsTest, ToolbarKeysRunTheirProceduresAndOtherKeysNothing) {
    // The Save button runs SaveCurrentProject, while the menu's Save runs SaveProjectFile. Number
    // 4 is the separator.
    const std::vector<std::pair<int, std::vector<std::string>>> buttons = {
        {1, {"NewProjectWithPrompt"}}, {2, {"OpenProjectWithPrompt"}}, {3, {"SaveCurrentProject"}},
        {4, {}},                       {5, {"UploadToDevice"}},        {6, {"DownloadFromDevice"}},
    };
    for (const auto& [number, runs] : buttons) {
        ran.clear();
        QAction* button = window->ToolbarButton(number);
        ASSERT_NE(button, nullptr);
        // A separator cannot be pressed, so its action is handed to the click handler directly.
        if (button->isSeparator())
            window->ToolbarMain_ButtonClick(button);
        else
            button->trigger();  // through the toolbar's own signal
        EXPECT_EQ(ran, runs) << "button " << number;
    }
    // A button whose key matches none of the five, and keys in another letter case.
    for (const char* key : {"", "PRINT", "new", "Save"}) {
        ran.clear();
        QAction stray(QString::fromLatin1(key));
        stray.setData(QString::fromLatin1(key));
        const std::string states = CommandStates();
        const std::string caption = window->Caption();
        window->ToolbarMain_ButtonClick(&stray);
        EXPECT_TRUE(ran.empty()) << key;
        EXPECT_EQ(CommandStates(), states);
        EXPECT_EQ(window->Caption(), caption);
    }
    EXPECT_TRUE(dialogs->messageBoxes.empty());
}

TEST_F(CommandsTest, HelpContextOpensTheHelpFileInTheEditorsFolderAndShowsNothing) {
    std::vector<QUrl> opened;
    window->procedures.openDocument = [&](const QUrl& url) { opened.push_back(url); };
    window->miHelpContext->trigger();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].isLocalFile());
    EXPECT_EQ(opened[0].toLocalFile().toStdString(), FilePath("tarvo102.chm"));
    // The file is not there, and its address is still passed on without a message: the command
    // does not check for it first.
    EXPECT_FALSE(platform::FileExists(FilePath("tarvo102.chm")));
    EXPECT_TRUE(dialogs->messageBoxes.empty());
}

TEST_F(CommandsTest, SaveCommandsWriteTheProjectUnderItsFolderAndName) {
    // The window's own procedures, not the recorded ones.
    frmMain own;
    Model::ProjectDir = Folder();
    Model::ProjectName = "menu";
    SetModified(true);
    own.miFileSave->trigger();
    EXPECT_TRUE(platform::FileExists(FilePath("menu.tpj")));
    EXPECT_FALSE(Model::Modified);
    EXPECT_EQ(own.Caption(), "Tarvo Message Editor - [menu]");

    // A new name, because menu.tpj exists by now and could not show that the button saved
    // anything. The flag is set again, as the first save cleared it.
    Model::ProjectName = "button";
    SetModified(true);
    own.ToolbarButton(3)->trigger();
    EXPECT_TRUE(platform::FileExists(FilePath("button.tpj")));
    EXPECT_FALSE(Model::Modified);
    EXPECT_TRUE(dialogs->messageBoxes.empty());
}

TEST_F(CommandsTest, ExitEndsTheProgramAtOnceWithoutAQuestion) {
    Model::ProjectDir = Folder();
    Model::ProjectName = "unsaved";
    SetModified(true);
    const QStringList before = QDir(folder->path()).entryList(QDir::Files);
    // A guard ends the loop should Exit fail to; it dies with the test.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(10000);
    // The zero timer fires once exec() is running. Triggered before that, Exit would have no loop
    // to end.
    QTimer::singleShot(0, window.get(), [this] { window->miFileExit->trigger(); });
    // Exit gives 0 and the guard 99, so a command that does not end the loop fails after ten
    // seconds instead of hanging.
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(dialogs->messageBoxes.empty());
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(Model::Modified) << "unsaved changes are dropped, not saved";
    EXPECT_EQ(QDir(folder->path()).entryList(QDir::Files), before);
}

}  // namespace
