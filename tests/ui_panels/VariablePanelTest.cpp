// The variable list panel: the variable tree's node click, Edit Variable with its two
// editors, Apply and the state of the two buttons.
#include "tests/ui_main/MainWindowTest.h"

#include "editor/model/ProjectModel.h"
#include "editor/ui/frmBoolVarEdit.h"
#include "editor/ui/frmFloatVarEdit.h"
#include "tests/ui_panels/ModalStep.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <limits>
#include <string>

namespace {

// Follows a variable through the panel of the main window: a node click copies its Model record
// into eight boxes, Edit Variable opens the matching editor, and its OK results go back into the
// boxes. Apply then writes the boxes to the model. The boxes are thus a working copy, and the type
// and name texts in them, not the tree selection, decide which editor opens and which record is
// written. Apply becomes enabled by an editor's OK, so tests of Apply run an editor first. Editors
// are modal, so each is answered by a step armed before the button is clicked.
std::string Text(const QLineEdit* box) { return box->text().toLatin1().toStdString(); }

// Often runs inside an editor's step. A failed ASSERT returns from this helper alone, so the step
// still goes on to end the dialog.
void Select(QComboBox* list, const char* item) {
    const int index = list->findText(QString::fromLatin1(item));
    ASSERT_GE(index, 0) << "no item " << item;
    list->setCurrentIndex(index);
}

class VariablePanelTest : public MainWindowTest {
protected:
    // Clearing the modified flag comes last, so that opening the project cannot be mistaken for a
    // change made by Apply.
    void SetUp() override {
        MainWindowTest::SetUp();
        OpenProjectState();
        SetModified(false);
    }

    // Calls the handler directly, so clicking the node that is already current loads its record
    // again. The signal connections have a test of their own.
    void Click(const std::string& key) { window->trvVar_NodeClick(Node(window->trvVar, key)); }

    // The eight boxes, top to bottom, as one line.
    std::string Boxes() const {
        // Every box is followed by a bar, empty or not, so a value in the wrong box shows up. A
        // float ends in "|||": the bar after its precision, then one each for the empty ON and OFF
        // boxes.
        std::string line;
        for (QLineEdit* box : {window->txtVarName, window->txtVarAddr, window->txtVarType, window->txtVarDefValue,
                               window->txtVarWidth, window->txtVarPrec, window->txtVarOnStr, window->txtVarOffStr})
            line += Text(box) + "|";
        return line;
    }
    bool EditEnabled() const { return window->btnEditVariable->isEnabled(); }
    bool ApplyEnabled() const { return window->btnVarApply->isEnabled(); }

    // Presses Edit Variable and answers the editor that it opens.
    template <typename Editor>
    bool EditWith(std::function<void(Editor&)> answer) {
        // Must exist before the click, since the click does not return until the editor has
        // closed.
        ModalStep<Editor> step(std::move(answer));
        window->btnEditVariable->click();
        // Also catches an editor of the wrong kind: ModalStep does not run the step for it,
        // rejects it and reports it as left open. If no editor opens at all, this check passes and
        // the result is false.
        EXPECT_FALSE(step.LeftOpen()) << "the step did not end the editor";
        return step.Reached();
    }
};

// --- node click ---

TEST_F(VariablePanelTest, VariableNodesShowTheirRecord) {
    // Keys count from 1 and records from 0, so F5 is index 4 at 100 + 2 * 4 = 108, and B10 is
    // index 9 at 100 + 9 = 109.
    Model::RegVars[4] = {"RegVar5", "1.25", "6", "2"};
    Model::CoilVars[9] = {"CoilVar10", "1", "Open", "Shut"};
    Click("F5");
    EXPECT_EQ(Boxes(), "RegVar5|108|FLOAT|1.25|6|2|||");
    EXPECT_TRUE(EditEnabled());
    EXPECT_FALSE(ApplyEnabled());
    Click("B10");
    // The same two record fields fill width and precision for a float but ON and OFF for a
    // boolean; the other pair of boxes stays empty.
    EXPECT_EQ(Boxes(), "CoilVar10|109|BOOLEAN|1|||Open|Shut|");
    EXPECT_TRUE(EditEnabled());
    EXPECT_FALSE(ApplyEnabled());
}

TEST_F(VariablePanelTest, AddressesAtTheEndsOfBothLists) {
    struct Case {
        std::int32_t start;
        const char* key;
        const char* address;
    };
    // F64 lies 2 * 63 = 126 above its start, so -200 gives -74. B32 lies 31 above, so 100 gives
    // 131. At the 32-bit maximum the same offsets give sums that need a wider type.
    const Case cases[] = {
        {100, "F1", "100"},  {100, "F64", "226"}, {100, "B1", "100"}, {100, "B32", "131"},
        {0, "F2", "2"},      {-5, "B1", "-5"},    {-200, "F64", "-74"},
        // Near the 32-bit limit the sum is shown as it is; nothing wraps.
        {std::numeric_limits<std::int32_t>::max(), "F64", "2147483773"},
        {std::numeric_limits<std::int32_t>::max(), "B32", "2147483678"},
    };
    for (const Case& c : cases) {
        Model::AIAddr = c.start;
        Model::DIAddr = c.start;
        Click(c.key);
        EXPECT_EQ(Text(window->txtVarAddr), c.address) << c.key << " from " << c.start;
    }
}

TEST_F(VariablePanelTest, RootNodesEmptyThePanelAndDisableBothButtons) {
    for (const char* root : {"REGISTER", "COIL"}) {
        Click("F3");
        // Enables Apply first; otherwise the root click would have nothing to disable and the
        // check below would prove little.
        ASSERT_TRUE(EditWith<frmFloatVarEdit>([](frmFloatVarEdit& d) { d.btnOK->click(); }));
        ASSERT_TRUE(ApplyEnabled());
        Click(root);
        EXPECT_EQ(Boxes(), "||||||||") << root;
        EXPECT_FALSE(EditEnabled()) << root;
        EXPECT_FALSE(ApplyEnabled()) << root;
    }
}

TEST_F(VariablePanelTest, TreeSignalsReachTheHandler) {
    emit window->trvVar->itemClicked(Node(window->trvVar, "B2"), 0);
    EXPECT_EQ(Text(window->txtVarName), "CoilVar2");
    // A move to another node with the keyboard counts as a click.
    window->trvVar->setCurrentItem(Node(window->trvVar, "B2"));
    // The tree signals a change only when the current item really changes, so the selection is put
    // on B2 first and then moved.
    window->trvVar->setCurrentItem(Node(window->trvVar, "F7"));
    EXPECT_EQ(Text(window->txtVarName), "RegVar7");
}

// --- Edit Variable ---

TEST_F(VariablePanelTest, FloatEditorResultsComeBackIntoTheBoxes) {
    Model::RegVars[0] = {"RegVar1", "3.50", "8", "0"};
    Click("F1");
    const bool reached = EditWith<frmFloatVarEdit>([](frmFloatVarEdit& d) {
        // The editor shows the stored text "3.50" unchanged; the number form "3.5" appears only in
        // the results of OK.
        EXPECT_EQ(Text(d.txtVarName), "RegVar1");
        EXPECT_EQ(Text(d.txtVarAddr), "100");
        EXPECT_EQ(Text(d.txtVarDefValue), "3.50");
        d.btnOK->click();  // width 8 with precision 0 comes back as 1
    });
    ASSERT_TRUE(reached);
    EXPECT_EQ(Boxes(), "RegVar1|100|FLOAT|3.5|8|1|||");
    EXPECT_TRUE(ApplyEnabled());
    // The model is touched only by Apply.
    EXPECT_EQ(Model::RegVars[0], (VarDef{"RegVar1", "3.50", "8", "0"}));
    EXPECT_FALSE(Model::Modified);
}

TEST_F(VariablePanelTest, BooleanEditorResultsComeBackIntoTheBoxes) {
    Click("B32");
    const bool reached = EditWith<frmBoolVarEdit>([](frmBoolVarEdit& d) {
        EXPECT_EQ(Text(d.txtVarName), "CoilVar32");
        EXPECT_EQ(Text(d.txtVarAddr), "131");
        // The blanks around the text and the empty OFF text must both come back as they are.
        d.txtVarON->setText(" Alarm ");
        d.txtVarOFF->clear();
        Select(d.cbDefVal, "1");
        d.btnOK->click();
    });
    ASSERT_TRUE(reached);
    EXPECT_EQ(Boxes(), "CoilVar32|131|BOOLEAN|1||| Alarm ||");
    EXPECT_TRUE(ApplyEnabled());
    // The new texts are in the boxes alone; the record keeps its defaults until Apply.
    EXPECT_EQ(Model::CoilVars[31], (VarDef{"CoilVar32", "0", "ON", "OFF"}));
}

TEST_F(VariablePanelTest, EditorOkWithoutChangesStillEnablesApplyAndAnotherNodeDropsTheResults) {
    Click("F2");
    ASSERT_TRUE(EditWith<frmFloatVarEdit>([](frmFloatVarEdit& d) { d.btnOK->click(); }));
    EXPECT_TRUE(ApplyEnabled());
    EXPECT_EQ(Text(window->txtVarDefValue), "0");  // "0.0" comes back as a number
    // A second click on the same node loads the record from the model, which drops the editor's
    // results and disables Apply.
    Click("F2");
    EXPECT_FALSE(ApplyEnabled());
    EXPECT_EQ(Text(window->txtVarDefValue), "0.0");
    EXPECT_EQ(Model::RegVars[1].DefValue, "0.0");
}

TEST_F(VariablePanelTest, CancelledOrClosedEditorsChangeNothing) {
    enum class End { Cancel, CloseBox };
    for (End end : {End::Cancel, End::CloseBox}) {
        Click("F9");
        // Taken after the click and before the editor, so it holds the loaded record with which
        // the cancelled edit is compared.
        const std::string before = Boxes();
        ASSERT_TRUE(EditWith<frmFloatVarEdit>([end](frmFloatVarEdit& d) {
            Select(d.cbWidth, "2");
            d.txtVarDefValue->setText("99");
            if (end == End::Cancel) d.btnCancel->click();
            else d.close();
        }));
        EXPECT_EQ(Boxes(), before);
        EXPECT_FALSE(ApplyEnabled());

        // With Apply enabled by an earlier OK, a cancel leaves it enabled.
        Click("B4");
        ASSERT_TRUE(EditWith<frmBoolVarEdit>([](frmBoolVarEdit& d) {
            d.txtVarON->setText("kept");
            d.btnOK->click();
        }));
        // This snapshot already contains "kept". The cancel that follows must not fall back to the
        // model's text.
        const std::string afterOk = Boxes();
        ASSERT_TRUE(EditWith<frmBoolVarEdit>([end](frmBoolVarEdit& d) {
            d.txtVarON->setText("dropped");
            if (end == End::Cancel) d.btnCancel->click();
            else d.close();
        }));
        EXPECT_EQ(Boxes(), afterOk);
        EXPECT_TRUE(ApplyEnabled());
    }
    EXPECT_EQ(Model::CoilVars[3].Param1, "ON");
    EXPECT_FALSE(Model::Modified);
}

TEST_F(VariablePanelTest, EditorsFollowTheTypeAndNameBoxes) {
    // The boxes take typing; the editor opens for the variable that they name.
    Click("F1");
    // The tree still has F1 selected, so this shows that the name box decides which variable the
    // editor loads.
    window->txtVarName->setText("RegVar12");
    ASSERT_TRUE(EditWith<frmFloatVarEdit>([](frmFloatVarEdit& d) {
        EXPECT_EQ(Text(d.txtVarName), "RegVar12");
        d.btnCancel->click();
    }));
    // No editor for a type text other than "FLOAT" and "BOOLEAN" (case included), nor for a
    // name that names no variable of its list.
    struct Case {
        const char* type;
        const char* name;
    };
    // The type must match exactly, so lower case and a trailing blank both fail. Register names
    // run from 1 to 64 and coil names from 1 to 32; a name without a number is refused too.
    for (const Case& c : {Case{"float", "RegVar1"}, Case{"BOOLEAN ", "CoilVar1"}, Case{"", ""},
                          Case{"FLOAT", "RegVar65"}, Case{"FLOAT", "RegVar0"}, Case{"BOOLEAN", "CoilVar33"},
                          Case{"BOOLEAN", "CoilVar"}}) {
        window->txtVarType->setText(c.type);
        window->txtVarName->setText(c.name);
        // Two FLOAT rows pass through the boolean step as well. Had a float editor opened, it
        // would be reported as left open, so the check covers both editors.
        EXPECT_FALSE(EditWith<frmBoolVarEdit>([](frmBoolVarEdit& d) { d.btnCancel->click(); }))
            << c.type << "/" << c.name;
    }
}

// --- Apply ---

TEST_F(VariablePanelTest, ApplyStoresTheFloatBoxesAsTheyStand) {
    Click("F64");
    // OK is needed here just to enable Apply.
    ASSERT_TRUE(EditWith<frmFloatVarEdit>([](frmFloatVarEdit& d) { d.btnOK->click(); }));
    // Typing after the editor bypasses its rules; ON and OFF are not a float's.
    window->txtVarDefValue->setText(" 1,5 ");
    window->txtVarWidth->setText("12");
    window->txtVarPrec->setText("");
    window->txtVarOnStr->setText("ignored");
    window->txtVarOffStr->setText("ignored");
    // Nothing is checked or converted on the way: the blanks and comma stay, and "12" is stored
    // although the editor offers no such width.
    window->btnVarApply->click();
    EXPECT_EQ(Model::RegVars[63], (VarDef{"RegVar64", " 1,5 ", "12", ""}));
    EXPECT_EQ(Model::CoilVars[31], (VarDef{"CoilVar32", "0", "ON", "OFF"}));
    EXPECT_FALSE(ApplyEnabled());
    EXPECT_TRUE(Model::Modified);
    EXPECT_EQ(window->Caption(), "Tarvo Message Editor - [*]");
    EXPECT_TRUE(window->miFileSave->isEnabled());
}

TEST_F(VariablePanelTest, ApplyStoresTheBooleanBoxesAsTheyStand) {
    Click("B1");
    ASSERT_TRUE(EditWith<frmBoolVarEdit>([](frmBoolVarEdit& d) { d.btnOK->click(); }));
    // The editor could return just "0" or "1" here, yet Apply stores the typed "7".
    window->txtVarDefValue->setText("7");
    window->txtVarOnStr->setText("\"on\" ");
    window->txtVarOffStr->setText(QString::fromLatin1("\xE9teint"));
    window->txtVarWidth->setText("ignored");
    window->btnVarApply->click();
    // The model holds Latin-1 bytes, so the accented letter is the single byte \xE9 in the stored
    // text.
    EXPECT_EQ(Model::CoilVars[0], (VarDef{"CoilVar1", "7", "\"on\" ", "\xE9teint"}));
    EXPECT_EQ(Model::RegVars[0], (VarDef{"RegVar1", "0.0", "7", "3"}));
    EXPECT_TRUE(Model::Modified);
}

TEST_F(VariablePanelTest, ApplyMarksModifiedEvenWhenNothingDiffers) {
    Click("B5");
    ASSERT_TRUE(EditWith<frmBoolVarEdit>([](frmBoolVarEdit& d) { d.btnOK->click(); }));
    // The boxes equal the record, so no field changes. Apply does not compare them and marks the
    // project all the same.
    window->btnVarApply->click();
    EXPECT_EQ(Model::CoilVars[4], (VarDef{"CoilVar5", "0", "ON", "OFF"}));
    EXPECT_TRUE(Model::Modified);
}

TEST_F(VariablePanelTest, ApplyWithATypeTextThatNamesNoVariableDoesNothing) {
    Click("F3");
    ASSERT_TRUE(EditWith<frmFloatVarEdit>([](frmFloatVarEdit& d) { d.btnOK->click(); }));
    window->txtVarDefValue->setText("5");
    // When no variable is found, Apply leaves everything alone, including its own enabled state,
    // so the user can correct the text and press it again.
    for (const char* type : {"Float", "", "BOOL"}) {
        window->txtVarType->setText(type);
        window->btnVarApply->click();
        EXPECT_TRUE(ApplyEnabled()) << type;
    }
    // A name beyond its list writes nothing either.
    window->txtVarType->setText("FLOAT");
    window->txtVarName->setText("RegVar65");
    window->btnVarApply->click();
    EXPECT_TRUE(ApplyEnabled());
    // Index 2 is F3, the node clicked at the start. The typed "5" has not reached it.
    EXPECT_EQ(Model::RegVars[2].DefValue, "0.0");
    EXPECT_FALSE(Model::Modified);
}

// --- the address and the main-view refresh ---

TEST_F(VariablePanelTest, AddressIsComputedOnlyWhenANodeIsClicked) {
    Click("F2");
    EXPECT_EQ(Text(window->txtVarAddr), "102");
    // All three boxes need digits before Apply is enabled; of the three values, 200 is the one
    // that matters to this test.
    QTest::keyClicks(window->txtNewAltAddr, "1");
    QTest::keyClicks(window->txtNewAIAddr, "200");
    QTest::keyClicks(window->txtNewDIAddr, "1");
    window->btnModBusApply->click();
    ASSERT_EQ(Model::AIAddr, 200);
    // The register start has moved to 200, but the box keeps 100 + 2 from the time of the click.
    EXPECT_EQ(Text(window->txtVarAddr), "102");
    Model::RegVars[1].Param1 = "4";
    window->RefreshMainView();
    EXPECT_EQ(Text(window->txtVarAddr), "102");
    // The refresh loads the changed width from the model and yet leaves the old address standing
    // next to it.
    EXPECT_EQ(Text(window->txtVarWidth), "4");
    ASSERT_TRUE(EditWith<frmFloatVarEdit>([](frmFloatVarEdit& d) {
        EXPECT_EQ(Text(d.txtVarAddr), "202");  // the editor computes its own
        d.btnOK->click();
    }));
    window->btnVarApply->click();
    // Neither the editor's OK nor Apply brings the new address into the box. The next click does:
    // 200 + 2 = 202.
    EXPECT_EQ(Text(window->txtVarAddr), "102");
    Click("F2");
    EXPECT_EQ(Text(window->txtVarAddr), "202");
}

TEST_F(VariablePanelTest, RefreshDisablesApplyAndKeepsTheSelection) {
    Click("B3");
    ASSERT_TRUE(EditWith<frmBoolVarEdit>([](frmBoolVarEdit& d) {
        // Puts a text into the boxes that is not in the model, so the reload below can be told
        // from boxes left as they were.
        d.txtVarON->setText("unapplied");
        d.btnOK->click();
    }));
    ASSERT_TRUE(ApplyEnabled());
    ResetProject();
    OpenProjectState();  // the reset switched the tabs off as a whole
    // Apply is checked with the tabs enabled again. While they are off, every button on them reads
    // as disabled and the result would say nothing.
    EXPECT_FALSE(ApplyEnabled());
    EXPECT_TRUE(EditEnabled());
    // The node stays selected, so its boxes are filled from the reset record and "unapplied" is
    // gone.
    EXPECT_EQ(Boxes(), "CoilVar3|102|BOOLEAN|0|||ON|OFF|");
}

}  // namespace
