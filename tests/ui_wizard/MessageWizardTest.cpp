// The message wizard dialog: its lists and initial state, the mode switch, the variable rows
// that follow the placeholders, Browse, and what OK, Cancel and the close box leave behind.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "editor/ui/MessageWizard.h"
#include "editor/ui/frmMessageEdit.h"
#include "platform/Dialogs.h"

namespace {

// This is the page the wizard composes from its untouched defaults once the text is "Hello": RED
// on BLACK, the 8x15 font, GO-LEFT at Medium speed in and out, STILL, one second of delay. Lines
// are joined by CR LF and the last one has none after it, so a trailing line break fails the
// comparison.
const std::string kExamplePage =
    "CLEAR\r\n"
    "TEXT 0 0 RED BLACK \"Hello\"\r\n"
    "IN GO-LEFT 1 50\r\n"
    "ACT STILL 1000\r\n"
    "OUT GO-LEFT 1 50";

QStringList Items(const QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
    return items;
}

// The press and release are delivered before this returns, so a check on the next line already
// sees what the click changed.
void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

// The availability table, for a dialog whose text calls for `rows` variable rows.
void ExpectAvailability(const frmMessageEdit& d, int rows) {
    // The mode is read from the dialog, so callers pass only the number of rows. In bitmap mode
    // that number has no effect, because every row must then be off.
    const bool textMode = d.OptMsgType[0]->isChecked();
    // One button and only one is checked; both on or both off fails here.
    EXPECT_NE(textMode, d.OptMsgType[1]->isChecked());
    EXPECT_EQ(d.txtText->isEnabled(), textMode);
    for (int slot = 0; slot < kVariableSlots; ++slot) {
        // Rows are handed out from the top: with `rows` at 2 in text mode, slots 0 and 1 are
        // enabled and the later ones are not.
        const bool rowAvailable = textMode && slot < rows;
        EXPECT_EQ(d.cbVar[slot]->isEnabled(), rowAvailable) << "row " << slot;
        EXPECT_EQ(d.cbVarFgClr[slot]->isEnabled(), rowAvailable) << "row " << slot;
        EXPECT_EQ(d.cbVarBgClr[slot]->isEnabled(), rowAvailable) << "row " << slot;
    }
    EXPECT_EQ(d.cmdBrowse->isEnabled(), !textMode);
    // The path box takes no typing in either mode; the tests fill it through Browse.
    EXPECT_FALSE(d.txtPath->isEnabled());
    // OK depends on the box of the current mode alone. A path left from earlier does not enable it
    // in text mode, nor does a text in bitmap mode.
    EXPECT_EQ(d.btnOK->isEnabled(), textMode ? !d.txtText->text().isEmpty() : !d.txtPath->text().isEmpty());
    // These stay enabled in both modes. The element type is spelled out because the pointers are
    // of different widget classes and need a common base.
    for (QWidget* always : std::vector<QWidget*>{d.OptMsgType[0], d.OptMsgType[1], d.btnCancel, d.cbFgClr,
                                                 d.cbBgClr, d.cbFont, d.cbInEffect, d.cbIFSpeed, d.cbOutEffect,
                                                 d.cbOFSpeed, d.cbSpEffect, d.cbDelay})
        EXPECT_TRUE(always->isEnabled()) << always->objectName().toStdString();
}

// Runs the wizard as the main window does and drives it once it is up. The dialog is closed
// on every path, so a failed check cannot leave the test waiting.
std::string RunWizard(const std::function<void(frmMessageEdit&)>& drive, QWidget* owner = nullptr) {
    bool reached = false;
    // Queued before the call below, because that call blocks until the dialog ends; the timer then
    // fires inside the dialog's own event loop. Capturing locals by reference works because this
    // function is still on the stack at that time.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* wizard = qobject_cast<frmMessageEdit*>(modal);
        // Another modal window in the wizard's place is closed, so that its event loop can end and
        // the failure is reported through `reached`.
        if (wizard == nullptr) {
            if (modal != nullptr) modal->close();
            return;
        }
        reached = true;
        // The drive function may end the dialog, and the dialog may be destroyed with it. The
        // guarded pointer turns null in that case, so the line after the drive does not touch a
        // dead object.
        QPointer<frmMessageEdit> guard(wizard);
        drive(*wizard);
        if (guard && guard->isVisible()) guard->close();
    });
    const std::string page = RunMessageWizard(owner);
    EXPECT_TRUE(reached) << "the wizard was not the active modal window";
    return page;
}

// Gives each test its own dialog, shown without a modal loop, so that a test can alternate input
// and checks in straight-line code. Tests of the composed page's return value use RunWizard
// instead.
class WizardDialog : public ::testing::Test {
protected:
    void SetUp() override {
        dialog = std::make_unique<frmMessageEdit>();
        dialog->show();
    }
    void TearDown() override { dialog.reset(); }

    // Sends the text one key at a time, so the dialog reacts to each intermediate text as well:
    // "%", "%3" and then "%3v", where only the last is a placeholder.
    void TypeText(const QString& text) {
        dialog->txtText->setFocus();
        QTest::keyClicks(dialog->txtText, text);
    }

    std::unique_ptr<frmMessageEdit> dialog;
};

TEST_F(WizardDialog, LoadsWithItsListsAndInitialChoices) {
    frmMessageEdit& d = *dialog;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Message Wizard"));
    EXPECT_TRUE(d.PartialScript.empty());

    const QStringList colours{"RED", "GREEN", "ORANGE", "BLACK"};
    const QStringList effects{"NONE", "GO-LEFT", "GO-RIGHT", "GO-UP", "GO-DOWN", "FADE"};
    const QStringList speeds{"Low", "Medium", "High"};
    QStringList delays;
    // Each entry begins with a space, " 1" to " 10", and the comparison includes it.
    for (int seconds = 1; seconds <= 10; ++seconds) delays << QStringLiteral(" %1").arg(seconds);
    QStringList variables;
    // The order fixes the indexes other tests use: CoilVar1 to CoilVar32 take 0 to 31, RegVar1 to
    // RegVar64 take 32 to 95, DATE is 96 and TIME is 97.
    for (int n = 1; n <= 32; ++n) variables << QStringLiteral("CoilVar%1").arg(n);
    for (int n = 1; n <= 64; ++n) variables << QStringLiteral("RegVar%1").arg(n);
    variables << "DATE" << "TIME";

    struct ListCase {
        QComboBox* list;
        QStringList items;
        int initial;
    };
    // The last value is the initial index: colour 0 is RED and 3 is BLACK, font 1 is 8x15, effect
    // 1 is GO-LEFT, speed 1 is Medium.
    std::vector<ListCase> lists{
        {d.cbFgClr, colours, 0},       {d.cbBgClr, colours, 3},     {d.cbFont, {"5x7", "8x15"}, 1},
        {d.cbInEffect, effects, 1},    {d.cbOutEffect, effects, 1}, {d.cbIFSpeed, speeds, 1},
        {d.cbOFSpeed, speeds, 1},      {d.cbSpEffect, {"STILL", "BLINK"}, 0}, {d.cbDelay, delays, 0},
    };
    for (int slot = 0; slot < kVariableSlots; ++slot) {
        lists.push_back({d.cbVar[slot], variables, 0});
        lists.push_back({d.cbVarFgClr[slot], colours, 0});
        lists.push_back({d.cbVarBgClr[slot], colours, 3});
    }
    for (const ListCase& c : lists) {
        SCOPED_TRACE(c.list->objectName().toStdString());
        EXPECT_EQ(Items(c.list), c.items);
        EXPECT_EQ(c.list->currentIndex(), c.initial);
        EXPECT_FALSE(c.list->isEditable());
    }
    // 32 coils, 64 registers, DATE and TIME make 98. A wrong count stops the test before the fixed
    // index is read.
    ASSERT_EQ(d.cbVar[0]->count(), 98);
    EXPECT_EQ(d.cbVar[0]->itemText(96), QStringLiteral("DATE"));

    EXPECT_TRUE(d.OptMsgType[0]->isChecked());
    EXPECT_FALSE(d.OptMsgType[1]->isChecked());
    EXPECT_TRUE(d.txtText->text().isEmpty());
    EXPECT_TRUE(d.txtPath->text().isEmpty());
    EXPECT_EQ(d.txtText->maxLength(), 32767);
    ExpectAvailability(d, 0);
    EXPECT_FALSE(d.btnOK->isEnabled());
}

TEST_F(WizardDialog, NamedControlsAndCaptionsAreFoundByName) {
    const struct {
        const char* name;
        const char* caption;
    } buttons[] = {{"OptMsgType_0", "Text"}, {"OptMsgType_1", "Bitmap"}, {"cmdBrowse", "Browse"},
                   {"btnOK", "OK"},          {"btnCancel", "Cancel"}};
    for (const auto& b : buttons) {
        // Searched by the common base class, since the table mixes option buttons and push
        // buttons.
        auto* button = dialog->findChild<QAbstractButton*>(QString::fromLatin1(b.name));
        ASSERT_NE(button, nullptr) << b.name;
        EXPECT_EQ(button->text(), QString::fromLatin1(b.caption));
    }
    const struct {
        const char* name;
        const char* title;
    } frames[] = {{"Frame1", "Bitmap"},
                  {"Frame2", "Message Color Setting"},
                  {"Frame3", "Effects Setting"},
                  {"Frame4", "Text"},
                  {"Frame5", "Variable setting"}};
    for (const auto& f : frames) {
        auto* frame = dialog->findChild<QGroupBox*>(QString::fromLatin1(f.name));
        ASSERT_NE(frame, nullptr) << f.name;
        EXPECT_EQ(frame->title(), QString::fromLatin1(f.title));
    }
    for (const char* name : {"txtText", "txtPath"})
        EXPECT_NE(dialog->findChild<QLineEdit*>(QString::fromLatin1(name)), nullptr) << name;
    for (const char* name : {"cbFgClr", "cbBgClr", "cbFont", "cbInEffect", "cbIFSpeed", "cbOutEffect", "cbOFSpeed",
                             "cbSpEffect", "cbDelay", "cbVar_0", "cbVar_3", "cbVarFgClr_2", "cbVarBgClr_1"})
        EXPECT_NE(dialog->findChild<QComboBox*>(QString::fromLatin1(name)), nullptr) << name;

    // Labels are matched by their text, not by object name. A caption used more than once, such as
    // "Speed", needs to be found only once to pass.
    QStringList labels;
    for (QLabel* label : dialog->findChildren<QLabel*>()) labels << label->text();
    for (const char* caption : {"Path :", "Content :", "Entering Effects", "Leaving Effects", "Speed",
                                "Special Effects", "Delay (Sec.)", "Forground Color", "Background Color", "Font",
                                "1st variable", "2nd variable", "3rd variable", "4th variable", "Foreground Color"})
        EXPECT_TRUE(labels.contains(QString::fromLatin1(caption))) << caption;

    // In a Qt dialog a default or auto-default push button is pressed by Enter. With both
    // properties off, Enter in the text box cannot trigger OK or Browse.
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        EXPECT_FALSE(button->isDefault()) << button->objectName().toStdString();
        EXPECT_FALSE(button->autoDefault()) << button->objectName().toStdString();
    }
}

// One dialog goes through a chain of mode changes, and each step relies on the state the previous
// one left. The trace names tell which step a failure inside ExpectAvailability belongs to.
TEST_F(WizardDialog, ModeSwitchKeepsTextPathAndChoicesAndFollowsTheRules) {
    platform::ScriptedDialogs dialogs;
    frmMessageEdit& d = *dialog;
    TypeText("Temp %3v C %v");
    d.cbFont->setCurrentIndex(0);
    // Index 97 is TIME, the last entry. The choice is made before the mode changes so that its
    // survival can be checked afterwards.
    d.cbVar[1]->setCurrentIndex(97);
    {
        SCOPED_TRACE("text with two placeholders");
        ExpectAvailability(d, 2);
    }

    Click(d.OptMsgType[1]);
    {
        SCOPED_TRACE("bitmap, no path yet");
        ExpectAvailability(d, 0);
        EXPECT_FALSE(d.btnOK->isEnabled());
    }

    // The answer has to be queued before the click, because Browse asks for the file during the
    // click.
    dialogs.AnswerNextFileDialog(std::string("/srv/pics/logo.bmp"));
    Click(d.cmdBrowse);
    {
        SCOPED_TRACE("bitmap with a path");
        ExpectAvailability(d, 0);
        EXPECT_TRUE(d.btnOK->isEnabled());
    }

    Click(d.OptMsgType[0]);
    {
        SCOPED_TRACE("back to text");
        // Two rows return without any typing, so the count comes from the text that was kept while
        // bitmap mode was on.
        ExpectAvailability(d, 2);
        EXPECT_EQ(d.txtText->text(), QStringLiteral("Temp %3v C %v"));
        EXPECT_EQ(d.txtPath->text(), QStringLiteral("/srv/pics/logo.bmp"));
        EXPECT_EQ(d.cbFont->currentIndex(), 0);
        EXPECT_EQ(d.cbVar[1]->currentText(), QStringLiteral("TIME"));
    }

    d.txtText->clear();
    {
        SCOPED_TRACE("text emptied");
        ExpectAvailability(d, 0);
        EXPECT_FALSE(d.btnOK->isEnabled());
    }

    Click(d.OptMsgType[1]);
    {
        SCOPED_TRACE("bitmap again: OK follows the path, not the empty text");
        ExpectAvailability(d, 0);
        EXPECT_TRUE(d.btnOK->isEnabled());
    }

    // A text written into the box while it takes no typing does not bring the rows back in
    // bitmap mode; entering text mode reads it.
    d.txtText->setText(QStringLiteral("%v%v%v"));
    {
        SCOPED_TRACE("text written in bitmap mode");
        ExpectAvailability(d, 0);
    }
    Click(d.OptMsgType[0]);
    {
        SCOPED_TRACE("text mode reads it");
        ExpectAvailability(d, 3);
    }

    // Moving between the option buttons with the arrow keys switches the mode as well.
    d.activateWindow();
    // Arrow keys work through keyboard focus, which a widget holds only in an active window.
    // Without activation within five seconds the test stops here.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d, 5000));
    d.OptMsgType[0]->setFocus();
    QTest::keyClick(d.OptMsgType[0], Qt::Key_Right);
    {
        SCOPED_TRACE("arrow to Bitmap");
        EXPECT_TRUE(d.OptMsgType[1]->isChecked());
        ExpectAvailability(d, 0);
    }
    QTest::keyClick(d.OptMsgType[1], Qt::Key_Left);
    {
        SCOPED_TRACE("arrow back to Text");
        EXPECT_TRUE(d.OptMsgType[0]->isChecked());
        ExpectAvailability(d, 3);
    }
}

TEST_F(WizardDialog, RowsFollowThePlaceholdersAndKeepTheirChoices) {
    frmMessageEdit& d = *dialog;
    TypeText("%v and %v");
    ExpectAvailability(d, 2);
    d.cbVar[0]->setCurrentText(QStringLiteral("TIME"));
    d.cbVar[1]->setCurrentText(QStringLiteral("RegVar5"));
    d.cbVarFgClr[1]->setCurrentText(QStringLiteral("ORANGE"));

    // Deleting the first placeholder hands its row to the second one.
    d.txtText->setFocus();
    d.txtText->setCursorPosition(0);
    // Two deletions are needed, one for "%" and one for "v". After the first, the text is "v and
    // %v", which already holds a single placeholder.
    QTest::keyClick(d.txtText, Qt::Key_Delete);
    QTest::keyClick(d.txtText, Qt::Key_Delete);
    EXPECT_EQ(d.txtText->text(), QStringLiteral(" and %v"));
    {
        SCOPED_TRACE("one placeholder left");
        ExpectAvailability(d, 1);
        // Choices belong to the row, not to the placeholder: the remaining placeholder now uses
        // row 0 with TIME, while row 1 is disabled but still holds RegVar5 and ORANGE for later
        // use.
        EXPECT_EQ(d.cbVar[0]->currentText(), QStringLiteral("TIME"));
        EXPECT_EQ(d.cbVar[1]->currentText(), QStringLiteral("RegVar5"));
        EXPECT_EQ(d.cbVarFgClr[1]->currentText(), QStringLiteral("ORANGE"));
    }

    // Moves the cursor to the end without selecting, so the keys append to the text, giving " and
    // %v %2v".
    d.txtText->end(false);
    QTest::keyClicks(d.txtText, " %2v");
    {
        SCOPED_TRACE("a second placeholder again");
        ExpectAvailability(d, 2);
        EXPECT_EQ(d.cbVar[1]->currentText(), QStringLiteral("RegVar5"));
    }

    // A fifth placeholder is shown in the box but takes no row.
    d.txtText->setText(QStringLiteral("%v%v%v%v%v"));
    ExpectAvailability(d, 4);
    EXPECT_EQ(d.txtText->text(), QStringLiteral("%v%v%v%v%v"));

    // A lone space calls for no row but is not an empty text, so OK stays available; the text is
    // not trimmed before that check.
    d.txtText->setText(QStringLiteral(" "));
    ExpectAvailability(d, 0);
    EXPECT_TRUE(d.btnOK->isEnabled());
}

TEST_F(WizardDialog, BrowseFillsThePathOrEmptiesItWhenCancelled) {
    platform::ScriptedDialogs dialogs;
    frmMessageEdit& d = *dialog;
    // Browse is disabled in text mode, so the mode has to change before it can be clicked.
    Click(d.OptMsgType[1]);

    dialogs.AnswerNextFileDialog(std::string("/home/ann/pics/sun set.bmp"));
    Click(d.cmdBrowse);
    EXPECT_EQ(d.txtPath->text(), QStringLiteral("/home/ann/pics/sun set.bmp"));
    EXPECT_TRUE(d.btnOK->isEnabled());

    // An empty optional stands for a cancelled dialog. The path chosen before is then dropped, not
    // kept.
    dialogs.AnswerNextFileDialog(std::nullopt);
    Click(d.cmdBrowse);
    EXPECT_TRUE(d.txtPath->text().isEmpty());
    EXPECT_FALSE(d.btnOK->isEnabled());
    ExpectAvailability(d, 0);

    // Both requests, the cancelled one included, must have been recorded before the loop looks at
    // them; an empty list would let the loop pass without a check.
    ASSERT_EQ(dialogs.fileDialogs.size(), 2u);
    for (const platform::FileDialogRequest& request : dialogs.fileDialogs) {
        EXPECT_EQ(request.kind, platform::FileDialogRequest::Kind::Open);
        EXPECT_EQ(request.filter, "Bmp File(*.bmp) | *.bmp");
        EXPECT_TRUE(request.title.empty());
        EXPECT_TRUE(request.initialName.empty());
    }
    EXPECT_TRUE(dialogs.messageBoxes.empty());
}

TEST_F(WizardDialog, AFailingFileDialogEmptiesThePath) {
    platform::ScriptedDialogs dialogs;
    frmMessageEdit& d = *dialog;
    Click(d.OptMsgType[1]);
    dialogs.AnswerNextFileDialog(std::string("/srv/a.bmp"));
    Click(d.cmdBrowse);
    // A path must be present first, otherwise finding it empty after the failure would prove
    // nothing.
    ASSERT_TRUE(d.btnOK->isEnabled());

    // The handler in force is kept so that it can be put back. The exception must not leave the
    // click: the dialog has to treat it like a cancelled choice.
    platform::FileDialogHandler previous =
        platform::SetFileDialogHandler([](const platform::FileDialogRequest&) -> std::optional<std::string> {
            throw std::runtime_error("no file dialog");
        });
    Click(d.cmdBrowse);
    // Restored before the checks and before `dialogs` goes out of scope, so the throwing handler
    // does not carry over into later tests.
    platform::SetFileDialogHandler(std::move(previous));
    EXPECT_TRUE(d.txtPath->text().isEmpty());
    EXPECT_FALSE(d.btnOK->isEnabled());
}

TEST(MessageWizard, OkOnTheDefaultsWithHelloGivesTheExamplePage) {
    QWidget owner;
    bool ownedByOwner = false;
    const std::string page = RunWizard(
        [&](frmMessageEdit& wizard) {
            // Noted while the dialog is up and checked after the run, when the dialog may no
            // longer exist.
            ownedByOwner = wizard.parentWidget() == &owner;
            wizard.txtText->setFocus();
            QTest::keyClicks(wizard.txtText, "Hello");
            Click(wizard.btnOK);
            // OK composes the page and hides the dialog within the click, so both results can be
            // read while the dialog object is still there.
            EXPECT_FALSE(wizard.isVisible());
            EXPECT_EQ(wizard.PartialScript, kExamplePage);
        },
        &owner);
    EXPECT_TRUE(ownedByOwner);
    EXPECT_EQ(page, kExamplePage);
}

TEST(MessageWizard, CancelAndTheCloseBoxComposeNothing) {
    // Both endings go through the same steps, so they are held to the same result: a hidden
    // dialog, an empty PartialScript and an empty returned page.
    const std::vector<std::pair<const char*, std::function<void(frmMessageEdit&)>>> endings{
        {"Cancel", [](frmMessageEdit& w) { Click(w.btnCancel); }},
        {"close box", [](frmMessageEdit& w) { w.close(); }},
    };
    for (const auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        bool hidden = false;
        // `end` is copied under its own name because C++17 does not let a lambda capture a
        // structured binding directly.
        const std::string page = RunWizard([&, end = end](frmMessageEdit& wizard) {
            wizard.txtText->setFocus();
            // OK is available with this text, so the empty page comes from the way the dialog ends
            // and not from missing input.
            QTest::keyClicks(wizard.txtText, "Hello %v");
            wizard.cbInEffect->setCurrentIndex(5);
            end(wizard);
            hidden = !wizard.isVisible();
            EXPECT_TRUE(wizard.PartialScript.empty());
        });
        EXPECT_TRUE(hidden);
        EXPECT_TRUE(page.empty());
    }
}

TEST(MessageWizard, EnterAndEscEndNothing) {
    bool stillOpen = false;
    const std::string page = RunWizard([&](frmMessageEdit& wizard) {
        wizard.txtText->setFocus();
        QTest::keyClicks(wizard.txtText, "Hello");
        // Each key goes to the text box and to the dialog itself, since either could act on it. A
        // plain Qt dialog would close on Escape.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            QTest::keyClick(wizard.txtText, key);
            QTest::keyClick(&wizard, key);
        }
        // Read before Cancel, which is clicked only to let the run end.
        stillOpen = wizard.isVisible() && wizard.PartialScript.empty();
        Click(wizard.btnCancel);
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(page.empty());
}

// Changes nearly all the lists and checks how each choice lands in the page. Rows 0 and 1 each
// change only some of their lists, so defaults and choices are seen side by side.
TEST(MessageWizard, OkComposesFromTheChosenPositionsAndTexts) {
    const std::string page = RunWizard([](frmMessageEdit& wizard) {
        wizard.txtText->setFocus();
        QTest::keyClicks(wizard.txtText, "Temp %3v C at %v");
        wizard.cbFont->setCurrentText(QStringLiteral("5x7"));
        wizard.cbFgClr->setCurrentText(QStringLiteral("ORANGE"));
        wizard.cbBgClr->setCurrentText(QStringLiteral("GREEN"));
        wizard.cbVar[0]->setCurrentText(QStringLiteral("RegVar12"));
        wizard.cbVarFgClr[0]->setCurrentText(QStringLiteral("GREEN"));
        wizard.cbVar[1]->setCurrentText(QStringLiteral("TIME"));
        wizard.cbVarBgClr[1]->setCurrentText(QStringLiteral("RED"));
        wizard.cbVar[2]->setCurrentText(QStringLiteral("DATE"));  // a row without a field
        wizard.cbInEffect->setCurrentText(QStringLiteral("FADE"));
        wizard.cbIFSpeed->setCurrentText(QStringLiteral("High"));
        wizard.cbOutEffect->setCurrentText(QStringLiteral("GO-DOWN"));
        wizard.cbOFSpeed->setCurrentText(QStringLiteral("Low"));
        // Index 2 is the third entry, " 3", which becomes 3000 in the ACT line.
        wizard.cbDelay->setCurrentIndex(2);
        Click(wizard.btnOK);
    });
    // Placeholders become blanks of their width, three for %3v and one for %v. The fields start at
    // their character position times 6: "Temp " is 5 characters, giving 30, and 14 characters
    // precede the second field, giving 84. The 5x7 font brings the S forms of the commands and the
    // 5 as second coordinate. DATE in row 2 yields no line, as the text has only two placeholders.
    EXPECT_EQ(page,
              "CLEAR\r\n"
              "TEXTS 0 5 ORANGE GREEN \"Temp     C at  \"\r\n"
              "DISPVARS 30 5 GREEN BLACK RegVar12\r\n"
              "TIMES 84 5 RED RED \r\n"
              "IN FADE 25\r\n"
              "ACT STILL 3000\r\n"
              "OUT GO-DOWN 1 100");
}

TEST(MessageWizard, OkInBitmapModeComposesTheImageLine) {
    platform::ScriptedDialogs dialogs;
    // Queued before the run, since Browse is clicked while RunWizard blocks.
    dialogs.AnswerNextFileDialog(std::string("/srv/pics/logo.bmp"));
    const std::string page = RunWizard([](frmMessageEdit& wizard) {
        wizard.txtText->setFocus();
        QTest::keyClicks(wizard.txtText, "ignored %v");
        Click(wizard.OptMsgType[1]);
        Click(wizard.cmdBrowse);
        wizard.cbFgClr->setCurrentText(QStringLiteral("GREEN"));
        wizard.cbSpEffect->setCurrentText(QStringLiteral("BLINK"));
        wizard.cbOutEffect->setCurrentText(QStringLiteral("NONE"));
        Click(wizard.btnOK);
    });
    // The typed text leaves no trace, and the image line carries the file name without its
    // directory. The leaving effect NONE produces no OUT line, and BLINK is followed by a closing
    // STILL line.
    EXPECT_EQ(page,
              "CLEAR\r\n"
              "IMG 0 0 GREEN BLACK logo.bmp\r\n"
              "IN GO-LEFT 1 50\r\n"
              "ACT BLINK 4 75\r\n"
              "ACT STILL 500");
}

TEST(MessageWizard, TextGoesOutAsLatin1) {
    const std::string page = RunWizard([](frmMessageEdit& wizard) {
        wizard.txtText->setText(QStringLiteral("5 \u20AC Gr\u00FC\u00DFe"));
        wizard.cbInEffect->setCurrentIndex(0);
        wizard.cbOutEffect->setCurrentIndex(0);
        Click(wizard.btnOK);
    });
    // The euro sign has no Latin-1 code and becomes "?", while the two German letters become the
    // single bytes FC and DF. The literal is split because "e" is a hexadecimal digit and would
    // otherwise be read as part of the escape. With both effects at NONE there is neither an IN
    // nor an OUT line.
    EXPECT_EQ(page, "CLEAR\r\nTEXT 0 0 RED BLACK \"5 ? Gr\xFC\xDF" "e\"\r\nACT STILL 1000");
}

TEST(MessageWizard, EveryRunStartsFromTheDefaults) {
    // The first run ends with OK after changing the text, the font and a variable, so there is
    // something a second dialog could wrongly inherit.
    RunWizard([](frmMessageEdit& wizard) {
        QTest::keyClicks(wizard.txtText, "first %v");
        wizard.cbFont->setCurrentIndex(0);
        wizard.cbVar[0]->setCurrentIndex(50);
        Click(wizard.btnOK);
    });
    bool fresh = false;
    const std::string page = RunWizard([&](frmMessageEdit& wizard) {
        fresh = wizard.txtText->text().isEmpty() && wizard.cbFont->currentIndex() == 1 &&
                wizard.cbVar[0]->currentIndex() == 0 && wizard.PartialScript.empty() && !wizard.btnOK->isEnabled();
        Click(wizard.btnCancel);
    });
    EXPECT_TRUE(fresh);
    EXPECT_TRUE(page.empty());
}

TEST_F(WizardDialog, TheTextBoxTakesAtMost32767Characters) {
    // Setting the text from code is cut to the limit as well: 40000 characters go in and the first
    // 32767 stay.
    dialog->txtText->setText(QString(40000, QLatin1Char('a')));
    EXPECT_EQ(dialog->txtText->text().size(), 32767);
    ExpectAvailability(*dialog, 0);
}

}  // namespace
