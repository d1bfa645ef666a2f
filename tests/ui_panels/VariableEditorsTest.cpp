// The two variable editors: loading, filling from the model, the width rules, the default
// value's number form, OK, Cancel and the close box, and the window's form.
#include "editor/model/ProjectModel.h"
#include "editor/ui/frmBoolVarEdit.h"
#include "editor/ui/frmFloatVarEdit.h"
#include "tests/ui_panels/ModalStep.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

// Checks the float and boolean variable editors on their own, without the main window. An editor
// is constructed, filled from a Model record by InitContent, changed through its widgets and ended
// by OK, Cancel or the close box. OK copies the widgets into the public result members and clears
// IsCancel; the model itself is not written. Tests of OK click the button on an editor that was
// never shown, while those of Cancel, keys and layout run exec() with a ModalStep armed
// beforehand. The Model statics are shared by all tests, so the fixture resets them on both sides
// of each one.
std::string Text(const QLineEdit* box) { return box->text().toLatin1().toStdString(); }
std::string Selected(const QComboBox* list) { return list->currentText().toLatin1().toStdString(); }
std::vector<std::string> Items(const QComboBox* list) {
    std::vector<std::string> items;
    for (int i = 0; i < list->count(); ++i) items.push_back(list->itemText(i).toStdString());
    return items;
}
// A failed ASSERT leaves this helper but not its caller, so the test goes on with the old
// selection. Without the check, index -1 would clear the selection.
void Select(QComboBox* list, const char* item) {
    const int index = list->findText(QString::fromLatin1(item));
    ASSERT_GE(index, 0) << "no item " << item;
    list->setCurrentIndex(index);
}

class VariableEditorsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProject(); }
    void TearDown() override { ResetProject(); }
};

// --- loading and filling ---

TEST_F(VariableEditorsTest, LoadingFillsTheListsAndStartsCancelled) {
    frmFloatVarEdit floatEditor;
    // The order of the items is part of the check: "2" stands last among the widths and "0" last
    // among the precisions.
    EXPECT_EQ(Items(floatEditor.cbWidth), (std::vector<std::string>{"3", "4", "5", "6", "7", "8", "2"}));
    EXPECT_EQ(Items(floatEditor.cbPrecision), (std::vector<std::string>{"1", "2", "3", "0"}));
    // These are the selections before InitContent runs. A record whose texts match no item gets
    // width 7 instead of this 5.
    EXPECT_EQ(Selected(floatEditor.cbWidth), "5");
    EXPECT_EQ(Selected(floatEditor.cbPrecision), "3");
    // Being cancelled is the starting state, so an editor that is dismissed in whatever way other
    // than OK needs no further action to count as cancelled.
    EXPECT_TRUE(floatEditor.IsCancel);
    EXPECT_FALSE(floatEditor.cbWidth->isEditable());
    EXPECT_FALSE(floatEditor.cbPrecision->isEditable());

    frmBoolVarEdit boolEditor;
    EXPECT_EQ(Items(boolEditor.cbDefVal), (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(Selected(boolEditor.cbDefVal), "0");
    EXPECT_TRUE(boolEditor.IsCancel);
    EXPECT_FALSE(boolEditor.cbDefVal->isEditable());
}

TEST_F(VariableEditorsTest, InitContentShowsTheRecordWithItsAddress) {
    // Indexes start at 0 and names at 1, so index 4 is RegVar5. The last two fields are width and
    // precision for a register, and the ON and OFF texts for a coil.
    Model::RegVars[4] = {"RegVar5", "12.5", "6", "2"};
    Model::CoilVars[4] = {"CoilVar5", "1", "Running", "Stopped"};
    frmFloatVarEdit floatEditor;
    floatEditor.InitContent(4);
    EXPECT_EQ(Text(floatEditor.txtVarName), "RegVar5");
    // A register takes two addresses: 100 + 2 * 4 = 108. The coil with the same index is at 100 +
    // 4 = 104.
    EXPECT_EQ(Text(floatEditor.txtVarAddr), "108");
    EXPECT_EQ(Text(floatEditor.txtVarDefValue), "12.5");
    EXPECT_EQ(Selected(floatEditor.cbWidth), "6");
    EXPECT_EQ(Selected(floatEditor.cbPrecision), "2");
    EXPECT_FALSE(floatEditor.txtVarName->isEnabled());
    EXPECT_FALSE(floatEditor.txtVarAddr->isEnabled());

    frmBoolVarEdit boolEditor;
    boolEditor.InitContent(4);
    EXPECT_EQ(Text(boolEditor.txtVarName), "CoilVar5");
    EXPECT_EQ(Text(boolEditor.txtVarAddr), "104");
    EXPECT_EQ(Selected(boolEditor.cbDefVal), "1");
    EXPECT_EQ(Text(boolEditor.txtVarON), "Running");
    EXPECT_EQ(Text(boolEditor.txtVarOFF), "Stopped");
    EXPECT_FALSE(boolEditor.txtVarName->isEnabled());
    EXPECT_FALSE(boolEditor.txtVarAddr->isEnabled());
}

TEST_F(VariableEditorsTest, AddressesFollowTheStartAddressesAtTheEndsOfTheLists) {
    struct Case {
        std::int32_t start;
        std::int16_t idx;
        const char* floatAddress;
        // Null where the index lies past the 32 coils; the boolean editor is then not opened.
        const char* boolAddress;
    };
    // Floats add twice the index and booleans the index itself: -10 with index 2 gives -6 and -8.
    // In the last row 2147483647 + 62 = 2147483709 no longer fits 32 bits, so the sum has to be
    // formed in a wider type.
    const Case cases[] = {
        {100, 0, "100", "100"},
        {0, 31, "62", "31"},
        {-10, 2, "-6", "-8"},
        {100, 63, "226", nullptr},
        // A start address near the 32-bit limit shows the sum, without wrapping.
        {std::numeric_limits<std::int32_t>::max(), 31, "2147483709", "2147483678"},
    };
    for (const Case& c : cases) {
        Model::AIAddr = c.start;
        Model::DIAddr = c.start;
        frmFloatVarEdit floatEditor;
        floatEditor.InitContent(c.idx);
        EXPECT_EQ(Text(floatEditor.txtVarAddr), c.floatAddress) << c.start << " " << c.idx;
        if (c.boolAddress == nullptr) continue;
        frmBoolVarEdit boolEditor;
        boolEditor.InitContent(c.idx);
        EXPECT_EQ(Text(boolEditor.txtVarAddr), c.boolAddress) << c.start << " " << c.idx;
    }
}

TEST_F(VariableEditorsTest, BooleanDefaultIsOneOnlyForExactlyOne) {
    struct Case {
        const char* stored;
        const char* selected;
    };
    // The stored text is compared as text, not as a number, so "01" and " 1" select "0" although
    // both would read as one.
    for (const Case& c : {Case{"1", "1"}, Case{"0", "0"}, Case{"5", "0"}, Case{"true", "0"}, Case{"", "0"},
                          Case{" 1", "0"}, Case{"01", "0"}}) {
        Model::CoilVars[7].DefValue = c.stored;
        frmBoolVarEdit editor;
        editor.InitContent(7);
        EXPECT_EQ(Selected(editor.cbDefVal), c.selected) << "stored \"" << c.stored << "\"";
        editor.btnOK->click();
        EXPECT_FALSE(editor.IsCancel);
        // OK returns the selection and not the stored text: a record holding "true" comes back as
        // "0" even if the user touches nothing.
        EXPECT_EQ(editor.VarDefValue, c.selected) << "stored \"" << c.stored << "\"";
    }
}

TEST_F(VariableEditorsTest, FloatListsFallBackForTextsThatMatchNoItem) {
    struct Case {
        const char* width;
        const char* precision;
        const char* shownWidth;
        const char* shownPrecision;
    };
    // Matching is by exact text, so "07" and " 7" do not find "7". Width falls back to 7 and
    // precision to 3, each independently of the other.
    const Case cases[] = {
        {"9", "5", "7", "3"},  {"", "", "7", "3"},   {"07", " 2", "7", "3"}, {" 7", "2 ", "7", "3"},
        {"3", "0", "3", "0"},  {"8", "1", "8", "1"}, {"4", "2", "4", "2"},
    };
    for (const Case& c : cases) {
        Model::RegVars[10].Param1 = c.width;
        Model::RegVars[10].Param2 = c.precision;
        frmFloatVarEdit editor;
        editor.InitContent(10);
        EXPECT_EQ(Selected(editor.cbWidth), c.shownWidth) << "width \"" << c.width << "\"";
        EXPECT_EQ(Selected(editor.cbPrecision), c.shownPrecision) << "precision \"" << c.precision << "\"";
        // OK without changes returns what is shown.
        editor.btnOK->click();
        // No pair shown here is one that the width rules alter, so the results equal the
        // selections.
        EXPECT_EQ(editor.VarWidth, c.shownWidth);
        EXPECT_EQ(editor.VarPrecision, c.shownPrecision);
    }
}

// --- OK ---

TEST_F(VariableEditorsTest, WidthRulesApplySilentlyOnOk) {
    struct Case {
        const char* width;
        const char* precision;
        const char* returned;
    };
    // Width 2 forces precision 0, and width 8 raises precision 0 to 1. Other pairs pass unchanged,
    // including 8 with 2 and 5 with 0.
    const Case cases[] = {
        {"2", "0", "0"}, {"2", "1", "0"}, {"2", "2", "0"}, {"2", "3", "0"}, {"8", "0", "1"},
        {"8", "2", "2"}, {"8", "3", "3"}, {"5", "0", "0"}, {"3", "1", "1"}, {"7", "0", "0"},
    };
    for (const Case& c : cases) {
        // Each pair is checked twice, first in the plain function and then through the editor,
        // which shows that OK applies the same rule.
        EXPECT_EQ(PrecisionForWidth(c.width, c.precision), c.returned) << c.width << "/" << c.precision;
        frmFloatVarEdit editor;
        editor.InitContent(0);
        Select(editor.cbWidth, c.width);
        Select(editor.cbPrecision, c.precision);
        editor.btnOK->click();
        EXPECT_EQ(editor.VarWidth, c.width);
        EXPECT_EQ(editor.VarPrecision, c.returned) << c.width << "/" << c.precision;
        // The user is not shown the change.
        EXPECT_EQ(Selected(editor.cbPrecision), c.precision);
    }
}

TEST_F(VariableEditorsTest, DefaultValueComesBackAsANumber) {
    struct Case {
        const char* typed;
        const char* returned;
    };
    // Reading stops at the first character that cannot belong to the number, so the comma in "1,5"
    // leaves 1. Blanks are skipped even between digits, "D" works as an exponent sign like "e",
    // and &H introduces hexadecimal. Text without a number and numbers too large for a double both
    // give "0". Trailing zeros are lost: "-2.50" becomes "-2.5".
    const Case cases[] = {
        {"1,5", "1"},    {"abc", "0"},      {" 12", "12"},  {"12 ", "12"},    {"1e3", "1000"},
        {"1 000", "1000"}, {"12abc", "12"}, {"-2.50", "-2.5"}, {"&H1F", "31"}, {"0.0", "0"},
        {"", "0"},       {"1e999", "0"},    {"-1e999", "0"}, {"0.5", "0.5"},  {"1D2", "100"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NormalisedDefaultValue(c.typed), c.returned) << "typed \"" << c.typed << "\"";
        frmFloatVarEdit editor;
        editor.InitContent(3);
        editor.txtVarDefValue->setText(QString::fromLatin1(c.typed));
        editor.btnOK->click();
        EXPECT_EQ(editor.VarDefValue, c.returned) << "typed \"" << c.typed << "\"";
    }
}

TEST_F(VariableEditorsTest, OkWithoutChangesReturnsEveryResult) {
    // The stored default "0.0" comes back as "0".
    frmFloatVarEdit floatEditor;
    // 63 is the last register and 31, used below, the last coil. After the reset they hold the
    // default records, whose width 7 and precision 3 are list items and come back unchanged.
    floatEditor.InitContent(63);
    floatEditor.btnOK->click();
    EXPECT_FALSE(floatEditor.IsCancel);
    EXPECT_EQ(floatEditor.VarWidth, "7");
    EXPECT_EQ(floatEditor.VarPrecision, "3");
    EXPECT_EQ(floatEditor.VarDefValue, "0");
    EXPECT_FALSE(floatEditor.isVisible());

    frmBoolVarEdit boolEditor;
    boolEditor.InitContent(31);
    boolEditor.btnOK->click();
    EXPECT_FALSE(boolEditor.IsCancel);
    EXPECT_EQ(boolEditor.VarDefValue, "0");
    EXPECT_EQ(boolEditor.VarOnStr, "ON");
    EXPECT_EQ(boolEditor.VarOFFStr, "OFF");
}

TEST_F(VariableEditorsTest, OnAndOffTextsComeBackExactlyAsTyped) {
    // The texts hold Latin-1 bytes. The last literal is split because a hex escape takes in every
    // hex digit that follows, so "\xB0C" would be read as one oversized character.
    const char* const texts[] = {"", " ", "  lead", "trail  ", "say \"hi\"", "\xE9t\xE9 \xB0" "C"};
    for (const char* on : texts) {
        frmBoolVarEdit editor;
        editor.InitContent(2);
        editor.txtVarON->setText(QString::fromLatin1(on));
        // The suffix makes the two texts differ, so an editor that swapped ON and OFF would fail
        // even where the first text is empty.
        editor.txtVarOFF->setText(QString::fromLatin1(on) + "/off");
        Select(editor.cbDefVal, "1");
        editor.btnOK->click();
        EXPECT_EQ(editor.VarOnStr, on);
        EXPECT_EQ(editor.VarOFFStr, std::string(on) + "/off");
        EXPECT_EQ(editor.VarDefValue, "1");
    }
}

TEST_F(VariableEditorsTest, EditorsNeverWriteTheModel) {
    // These are copies, taken before the editors run, so a write to the model would show up as a
    // difference below.
    const VarDef floatBefore = Model::RegVars[5];
    const VarDef boolBefore = Model::CoilVars[5];
    frmFloatVarEdit floatEditor;
    floatEditor.InitContent(5);
    floatEditor.txtVarDefValue->setText("42");
    Select(floatEditor.cbWidth, "8");
    floatEditor.btnOK->click();
    frmBoolVarEdit boolEditor;
    boolEditor.InitContent(5);
    boolEditor.txtVarON->setText("up");
    boolEditor.btnOK->click();
    EXPECT_EQ(Model::RegVars[5], floatBefore);
    EXPECT_EQ(Model::CoilVars[5], boolBefore);
    EXPECT_FALSE(Model::Modified);
}

// --- Cancel and the close box, shown modally as the panel shows them ---

TEST_F(VariableEditorsTest, CancelAndCloseBoxLeaveTheEditorsCancelledWithEmptyResults) {
    enum class End { Cancel, CloseBox };
    for (End end : {End::Cancel, End::CloseBox}) {
        frmFloatVarEdit floatEditor;
        floatEditor.InitContent(1);
        // Armed before exec(), which does not return until the dialog ends. The step waits on a
        // zero timer that fires inside the dialog's own event loop.
        ModalStep<frmFloatVarEdit> floatStep([end](frmFloatVarEdit& d) {
            // The box is changed first, so that a result copied on the way out would show up as
            // "7" instead of the empty text.
            d.txtVarDefValue->setText("7");
            if (end == End::Cancel) d.btnCancel->click();
            else d.close();
        });
        floatEditor.exec();
        EXPECT_TRUE(floatStep.Reached());
        // Shows that the button or close() ended the dialog, and not the rejection that ModalStep
        // falls back on.
        EXPECT_FALSE(floatStep.LeftOpen());
        EXPECT_TRUE(floatEditor.IsCancel);
        EXPECT_EQ(floatEditor.VarWidth, "");
        EXPECT_EQ(floatEditor.VarPrecision, "");
        EXPECT_EQ(floatEditor.VarDefValue, "");

        frmBoolVarEdit boolEditor;
        boolEditor.InitContent(1);
        ModalStep<frmBoolVarEdit> boolStep([end](frmBoolVarEdit& d) {
            d.txtVarON->setText("x");
            if (end == End::Cancel) d.btnCancel->click();
            else d.close();
        });
        boolEditor.exec();
        EXPECT_TRUE(boolStep.Reached());
        EXPECT_FALSE(boolStep.LeftOpen());
        EXPECT_TRUE(boolEditor.IsCancel);
        EXPECT_EQ(boolEditor.VarDefValue, "");
        EXPECT_EQ(boolEditor.VarOnStr, "");
        EXPECT_EQ(boolEditor.VarOFFStr, "");
    }
}

TEST_F(VariableEditorsTest, EnterAndEscapeEndNoEditor) {
    frmBoolVarEdit editor;
    editor.InitContent(0);
    ModalStep<frmBoolVarEdit> step([](frmBoolVarEdit& d) {
        // A QDialog normally rejects on Escape and presses its default button on Return or Enter,
        // so the editor has to suppress all three.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            QTest::keyClick(d.txtVarON, key);
            EXPECT_TRUE(d.isVisible()) << "key " << key;
        }
        // The keys have left the dialog open, so the step must end it. OK rather than Cancel also
        // makes IsCancel tell the two endings apart.
        d.btnOK->click();
    });
    editor.exec();
    EXPECT_TRUE(step.Reached());
    EXPECT_FALSE(step.LeftOpen());
    EXPECT_FALSE(editor.IsCancel);
}

// --- the window ---

template <typename Editor>
void ExpectEditorWindow(Editor& editor, const char* title, QWidget* firstField) {
    // Adds the title to every failure reported below, which tells the two editors apart in this
    // shared helper.
    SCOPED_TRACE(title);
    EXPECT_EQ(editor.windowTitle().toStdString(), title);
    EXPECT_EQ(editor.minimumSize(), editor.maximumSize()) << "fixed size";
    const Qt::WindowFlags flags = editor.windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(editor.btnOK->text().toStdString(), "OK");
    EXPECT_EQ(editor.btnCancel->text().toStdString(), "Cancel");
    for (QPushButton* button : {editor.btnOK, editor.btnCancel}) {
        // Qt makes push buttons in a dialog auto-default unless told otherwise, and Enter would
        // then press one of them. Both properties must be off for Enter to do nothing.
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
    }
    // Focus and geometry are checked while the dialog is up, because the layout has its final
    // positions only once the dialog has been shown.
    ModalStep<Editor> step([firstField](Editor& d) {
        EXPECT_EQ(d.focusWidget(), firstField);
        // OK stands above Cancel, at the right edge.
        EXPECT_LT(d.btnOK->geometry().bottom(), d.btnCancel->geometry().top());
        EXPECT_EQ(d.btnOK->geometry().left(), d.btnCancel->geometry().left());
        // Compares with the right edge of the first field, so the buttons form a column beside the
        // fields and not below them.
        EXPECT_GT(d.btnOK->geometry().left(), firstField->geometry().right());
        d.btnCancel->click();
    });
    editor.exec();
    EXPECT_TRUE(step.Reached());
}

TEST_F(VariableEditorsTest, EditorWindowsAreFixedWithTheirCaptionsAndFocus) {
    frmFloatVarEdit floatEditor;
    floatEditor.InitContent(0);
    ExpectEditorWindow(floatEditor, "Float Variable Editing", floatEditor.txtVarDefValue);
    ASSERT_NE(floatEditor.findChild<QLabel*>("Label1_0"), nullptr);
    EXPECT_EQ(floatEditor.Label1[0]->text().toStdString(), "Note: ");
    EXPECT_EQ(floatEditor.Label1[1]->text().toStdString(),
              "1. If set \"Width\" as 2 , \"Precision\" should be always set as 0");
    EXPECT_EQ(floatEditor.Label1[2]->text().toStdString(), "2. If set \"Width\" as 8 , \"Precision\" can not be set as 0");
    // The widgets can be found by object names that are spelled like the members.
    for (const char* name : {"txtVarName", "txtVarAddr", "txtVarDefValue", "cbWidth", "cbPrecision", "btnOK", "btnCancel"})
        EXPECT_NE(floatEditor.findChild<QWidget*>(name), nullptr) << name;

    frmBoolVarEdit boolEditor;
    boolEditor.InitContent(0);
    // Focus starts in the ON text, not in the default value list that stands for the value in this
    // editor.
    ExpectEditorWindow(boolEditor, "Boolean Variable Editing", boolEditor.txtVarON);
    for (const char* name : {"txtVarName", "txtVarAddr", "cbDefVal", "txtVarON", "txtVarOFF", "btnOK", "btnCancel"})
        EXPECT_NE(boolEditor.findChild<QWidget*>(name), nullptr) << name;
}

}  // namespace
