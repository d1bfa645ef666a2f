// The message list panel: the node click, typing, Apply, the wizard's page and the script
// box's length limit.
#include "tests/ui_main/MainWindowTest.h"

#include "editor/files/ProjectFile.h"
#include "editor/model/ProjectModel.h"
#include "editor/ui/frmMainScriptBox.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "platform/TextFile.h"

#include <deque>

namespace {

// A complete page with CR LF between its lines but none after the last. Whoever appends another
// page has to supply the separating CR LF.
const std::string kPage = "CLEAR\r\nTEXT 0 0 1 \"Hello\"\r\nACT STILL 1000";

class MessagePanelTest : public MainWindowTest {
protected:
    // The base set-up must run first because it creates the window. Its plain wizard recorder is
    // then replaced by one that hands out the queued pages in order.
    void SetUp() override {
        MainWindowTest::SetUp();
        OpenProjectState();
        window->procedures.runMessageWizard = [this](QWidget* owner) {
            EXPECT_EQ(owner, window.get());
            ran.push_back("RunMessageWizard");
            // An empty string is the wizard's answer for a cancelled run, so a test that queues no
            // page tests cancelling.
            if (pages.empty()) return std::string();
            std::string page = pages.front();
            pages.pop_front();
            return page;
        };
    }

    // Calls the click handler directly, without the tree's signal. A key that names no node fails
    // the test in Node and passes null on.
    void Click(const std::string& key) { window->trvMsg_NodeClick(Node(window->trvMsg, key)); }

    // The panel's state: shown name, serial, text and what is available.
    struct Panel {
        std::string name, serial, script;
        bool box, wizard, apply;
    };
    Panel State() const {
        // The values are given by position, so their order must match the fields of Panel; the
        // three flags could be swapped without a compile error.
        return Panel{window->txtMsgName->text().toStdString(), window->txtMsgSno->text().toStdString(),
                     window->txtMsg->Script(), window->txtMsg->isEnabled(), window->btnEditMessage->isEnabled(),
                     window->btnMsgApply->isEnabled()};
    }

    std::deque<std::string> pages;  // what the wizard answers, one per run; empty: cancelled
};

// A macro rather than a function, so that a failure is reported at the line of the test using it.
// The state is read once, so all six checks describe the same moment.
#define EXPECT_PANEL(name_, serial_, script_, box_, wizard_, apply_)       \
    do {                                                                   \
        const auto panel = State();                                        \
        EXPECT_EQ(panel.name, name_);                                      \
        EXPECT_EQ(panel.serial, serial_);                                  \
        EXPECT_EQ(panel.script, script_);                                  \
        EXPECT_EQ(panel.box, box_) << "message box available";             \
        EXPECT_EQ(panel.wizard, wizard_) << "Message Wizard available";    \
        EXPECT_EQ(panel.apply, apply_) << "Apply available";               \
    } while (false)

TEST_F(MessagePanelTest, MessageNodesShowTheirStoredText) {
    Model::StdMsgs[4] = "CLEAR\r\nTEXT 0 0 1 \"five\"\r\nACT STILL 1000";
    Model::AltMsgs[19] = "CLEAR\r\nIMG 0 0 logo.bmp\r\nACT STILL 500";
    // This click goes through the tree's signal and so also proves that the handler is connected.
    // R5 is index 4 of StdMsgs, and E20 below is index 19 of AltMsgs.
    emit window->trvMsg->itemClicked(Node(window->trvMsg, "R5"), 0);
    EXPECT_PANEL("STDMSG5", "5", Model::StdMsgs[4], true, true, false);
    Click("E20");
    EXPECT_PANEL("ALTMSG20", "20", Model::AltMsgs[19], true, true, false);
    Click("R40");
    EXPECT_PANEL("STDMSG40", "40", "CLEAR", true, true, false);
}

TEST_F(MessagePanelTest, RootNodesClearThePanel) {
    for (const char* root : {"REGULAR", "EMERGENCY"}) {
        // A message is shown first in each round, so that the root node has a name, a serial and
        // enabled controls to clear.
        Click("R5");
        Click(root);
        EXPECT_PANEL("", "", "", false, false, false);
    }
}

TEST_F(MessagePanelTest, TypingEnablesApplyAndSwitchingAwayDropsIt) {
    Model::StdMsgs[1] = "CLEAR";
    Click("R2");
    window->txtMsg->moveCursor(QTextCursor::End);
    QTest::keyClicks(window->txtMsg, "X");
    EXPECT_PANEL("STDMSG2", "2", "CLEARX", true, true, true);
    QTest::keyClick(window->txtMsg, Qt::Key_Return);
    QTest::keyClicks(window->txtMsg, "Y");
    EXPECT_EQ(window->txtMsg->Script(), "CLEARX\r\nY");
    // Going to another message and back loads the stored text again. The typed "X", line break and
    // "Y" are lost without a question, and the model still holds "CLEAR".
    Click("R3");
    Click("R2");
    EXPECT_PANEL("STDMSG2", "2", "CLEAR", true, true, false);
    EXPECT_EQ(Model::StdMsgs[1], "CLEAR");
}

// The box accepts typing before a node is clicked, but there is no message to store the text in,
// so the change must not enable Apply.
TEST_F(MessagePanelTest, TypingBeforeAnyMessageIsShownLeavesApplyUnavailable) {
    QTest::keyClicks(window->txtMsg, "abc");
    EXPECT_PANEL("", "", "abc", true, false, false);
}

TEST_F(MessagePanelTest, ApplyStoresTheTextWithItsLineEndsAndMarksTheProject) {
    Model::ProjectName = "Demo";
    // Starts from an unmodified project, so that the flag and the star in the caption can be
    // traced to Apply.
    SetModified(false);
    Click("E7");
    // Text set by the program counts as a change just as typing does. Code that merely shows a
    // message must therefore disable Apply afterwards.
    window->txtMsg->SetScript("CLEAR\r\nTEXTS 0 0 1 \"x\"");
    EXPECT_TRUE(window->btnMsgApply->isEnabled());
    QTest::mouseClick(window->btnMsgApply, Qt::LeftButton);
    EXPECT_EQ(Model::AltMsgs[6], "CLEAR\r\nTEXTS 0 0 1 \"x\"");
    EXPECT_FALSE(window->btnMsgApply->isEnabled());
    EXPECT_TRUE(Model::Modified);
    EXPECT_EQ(window->Caption(), "Tarvo Message Editor - [Demo*]");
    EXPECT_EQ(Model::StdMsgs[6], "CLEAR") << "the regular message of the same number is untouched";
}

TEST_F(MessagePanelTest, ApplyOfAnEmptyBoxStoresAndShowsClear) {
    Model::StdMsgs[9] = "CLEAR\r\nTEXT 0 0 1 \"ten\"";
    Click("R10");
    // An empty text is not stored as such: Apply turns it into "CLEAR" in both the model and the
    // box, so the two stay equal.
    window->txtMsg->clear();
    window->btnMsgApply_Click();
    EXPECT_EQ(Model::StdMsgs[9], "CLEAR");
    EXPECT_PANEL("STDMSG10", "10", "CLEAR", true, true, false);
}

TEST_F(MessagePanelTest, ApplyOfAnUnchangedTextStillMarksTheProject) {
    Click("R1");
    // Typing a letter and deleting it leaves the original text but an enabled Apply. Apply does
    // not compare texts, so the project is marked although the message is the same.
    QTest::keyClicks(window->txtMsg, "a");
    QTest::keyClick(window->txtMsg, Qt::Key_Backspace);
    SetModified(false);
    window->btnMsgApply_Click();
    EXPECT_EQ(Model::StdMsgs[0], "CLEAR");
    EXPECT_TRUE(Model::Modified);
}

// The box's text before the wizard runs and the text expected after it. The label becomes part of
// the test's name, so it must consist of letters and digits and be unique.
struct WizardCase {
    const char* label;
    std::string before;
    std::string after;
};

class WizardPageTest : public MessagePanelTest, public ::testing::WithParamInterface<WizardCase> {};

TEST_P(WizardPageTest, PageReplacesALoneClearOrFollowsACrLf) {
    const WizardCase& c = GetParam();
    Model::StdMsgs[2] = "CLEAR";
    Click("R3");
    // The model keeps "CLEAR" while the box gets the case's text, so the cases show that the
    // choice between replacing and appending goes by the box and not by the stored message.
    window->txtMsg->SetScript(c.before);
    // SetScript may have enabled Apply already. Switching it off here ensures that the later check
    // sees the effect of the wizard's page.
    window->btnMsgApply->setEnabled(false);
    pages = {kPage};
    QTest::mouseClick(window->btnEditMessage, Qt::LeftButton);
    EXPECT_EQ(ran, std::vector<std::string>{"RunMessageWizard"});
    EXPECT_EQ(window->txtMsg->Script(), c.after);
    EXPECT_TRUE(window->btnMsgApply->isEnabled());
    EXPECT_EQ(Model::StdMsgs[2], "CLEAR") << "nothing reaches the model before Apply";
}

// The comparison with "CLEAR" is exact. Lower case or a trailing blank makes it ordinary text that
// is kept, with the page added after a CR LF. An emptied box is not "CLEAR" either, so its result
// begins with a CR LF.
INSTANTIATE_TEST_SUITE_P(
    Pages, WizardPageTest,
    ::testing::Values(WizardCase{"Clear", "CLEAR", kPage}, WizardCase{"LowerCaseClear", "clear", "clear\r\n" + kPage},
                      WizardCase{"ClearAndBlank", "CLEAR ", "CLEAR \r\n" + kPage},
                      WizardCase{"EarlierPage", kPage, kPage + "\r\n" + kPage},
                      WizardCase{"EmptiedBox", "", "\r\n" + kPage}),
    [](const ::testing::TestParamInfo<WizardCase>& info) { return std::string(info.param.label); });

TEST_F(MessagePanelTest, CancelledWizardChangesNothing) {
    Click("R3");
    window->btnEditMessage_Click();
    EXPECT_EQ(ran, std::vector<std::string>{"RunMessageWizard"});
    EXPECT_PANEL("STDMSG3", "3", "CLEAR", true, true, false);
}

TEST_F(MessagePanelTest, TwoWizardRunsOnClearJoinTheirPages) {
    const std::string second = "CLEAR\r\nTEXT 0 8 2 \"Two\"\r\nACT BLINK 4 75\r\nACT STILL 500";
    Click("E1");
    // The first page replaces the lone "CLEAR" and the second follows after a CR LF. Both stay in
    // the box until Apply stores them together.
    pages = {kPage, second};
    window->btnEditMessage_Click();
    window->btnEditMessage_Click();
    EXPECT_EQ(window->txtMsg->Script(), kPage + "\r\n" + second);
    EXPECT_EQ(Model::AltMsgs[0], "CLEAR");
    window->btnMsgApply_Click();
    EXPECT_EQ(Model::AltMsgs[0], kPage + "\r\n" + second);
}

TEST_F(MessagePanelTest, ScriptBoxRefusesInputBeyondItsLimit) {
    Click("R1");
    ScriptTextBox* box = window->txtMsg;
    // One character short of the limit: a line break (CR LF) no longer fits, one letter does.
    box->SetScript(std::string(32766, 'a'));
    box->moveCursor(QTextCursor::End);
    // A line break counts as two characters: 32766 + 2 = 32768 is over the limit of 32767, so the
    // key is refused whole. Then "b" fills the last place and "c" is dropped.
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(box->StoredLength(), 32766);
    QTest::keyClicks(box, "bc");
    EXPECT_EQ(box->StoredLength(), 32767);
    // Comparing inside EXPECT_TRUE keeps a failure from printing two texts of more than 32000
    // characters.
    EXPECT_TRUE(box->Script() == std::string(32766, 'a') + "b");
    // Two short: the line break fits.
    box->SetScript(std::string(32765, 'a'));
    box->moveCursor(QTextCursor::End);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(box->Script() == std::string(32765, 'a') + "\r\n");

    // A paste keeps what fits.
    box->SetScript(std::string(32760, 'a'));
    box->moveCursor(QTextCursor::End);
    QApplication::clipboard()->setText("0123456789");
    // 32767 - 32760 leaves room for seven characters, so the paste is cut after "6".
    box->paste();
    EXPECT_TRUE(box->Script() == std::string(32760, 'a') + "0123456") << box->StoredLength();

    // Typing over a selection needs room only for the difference.
    box->selectAll();
    QTest::keyClicks(box, "z");
    EXPECT_EQ(box->Script(), "z");

    // The program's own texts are taken whole.
    const std::string longScript(40000, 'q');
    box->SetScript(longScript);
    EXPECT_TRUE(box->Script() == longScript) << box->StoredLength();
}

// Every byte, in a message as it comes from the message files, through the box: shown,
// applied, given a wizard page and saved, it comes back as it was.
TEST_F(MessagePanelTest, EveryByteOfAMessageSurvivesShowApplyWizardAndSave) {
    // The counter is an int because a byte-sized one would wrap around before reaching 256 and the
    // loop would not end.
    for (int value = 0; value < 256; ++value) {
        SCOPED_TRACE("byte " + std::to_string(value));
        const char byte = static_cast<char>(value);
        const std::string message = std::string("CLEAR\r\nTEXT 0 0 1 \"a") + byte + "b" + byte + "\"";

        Model::StdMsgs[0] = message;
        // Visiting R2 first makes the click on R1 a real change of message, so the box has to load
        // the text just put into the model.
        Click("R2");
        Click("R1");
        EXPECT_EQ(window->txtMsg->Script(), message);
        window->btnMsgApply_Click();
        EXPECT_EQ(Model::StdMsgs[0], message) << "show and Apply";

        pages = {kPage};
        window->btnEditMessage_Click();
        window->btnMsgApply_Click();
        EXPECT_EQ(Model::StdMsgs[0], message + "\r\n" + kPage) << "wizard page and Apply";

        ASSERT_TRUE(SaveProjectFile(Folder(), "bytes"));
        const std::string saved = platform::ReadWholeFile(FilePath("bytes.tpj")).value_or("");
        // The message is searched for together with its opening and closing lines, so that an
        // altered, shortened or extended text would not match.
        EXPECT_NE(saved.find("DEFMSG STDMSG1\r\n" + message + "\r\n" + kPage + "\r\nENDMSG\r\n"), std::string::npos)
            << "Save";
    }
    EXPECT_TRUE(dialogs->messageBoxes.empty());
}

// Once the user edits the text, the box gives what it holds: every byte, NUL included; only
// a lone CR or LF, which it holds as a line break, comes back as CR LF.
TEST_F(MessagePanelTest, EditedTextKeepsEveryByte) {
    for (int value = 0; value < 256; ++value) {
        SCOPED_TRACE("byte " + std::to_string(value));
        const std::string message = std::string("TEXT 0 0 1 \"") + static_cast<char>(value) + "\"\r\nACT STILL 500";
        // The typed "0" turns the final 500 into 5000. For the bytes CR and LF, the single byte
        // between the quotes comes back as two, because this time the text is read from the edited
        // box.
        const std::string expected = value == '\r' || value == '\n'
                                         ? std::string("TEXT 0 0 1 \"\r\n\"\r\nACT STILL 5000")
                                         : message + "0";
        Model::StdMsgs[0] = message;
        Click("R1");
        window->txtMsg->moveCursor(QTextCursor::End);
        QTest::keyClicks(window->txtMsg, "0");
        window->btnMsgApply_Click();
        EXPECT_EQ(Model::StdMsgs[0], expected);
    }
}

}  // namespace
