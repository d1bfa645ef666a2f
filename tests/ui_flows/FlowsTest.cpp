// The project flows end to end: start-up choice, New, Open and Save as, with real project
// files in a temporary folder, the dialogs driven as a user drives them, and message boxes
// and the save dialog answered through the dialog seam.

#include "editor/files/ProjectFile.h"
#include "editor/ui/DocMgrModule.h"
#include "editor/ui/frmLoadProject.h"
#include "editor/ui/frmSelFile.h"
#include "tests/ui_flows/UiFlowTest.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <optional>

namespace {

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;
using Calls = std::vector<std::string>;

// Runs the project flows and the About box through their entry functions and checks what they
// leave in Model, on disk and in view.calls. A test queues its answers first: steps in a
// ModalScript for the Qt dialogs, replies in dialogs for message boxes and the save dialog. It
// then calls the flow, which returns only when its dialogs are closed; meanwhile the script's
// timer runs the steps from inside the dialogs' event loops. Model is global, so the fixture
// resets it before each test and the helpers write it directly.
class FlowsTest : public UiFlowTest {
protected:
    // Leaves the model as an edited project with unsaved changes.
    void EditProject(const std::string& folder, const std::string& name) {
        Model::ProjectDir = folder;
        Model::ProjectName = name;
        Model::StdMsgs[0] = "CLEAR\r\nTEXT 1 1 \"edited\"";
        // The address and the script differ from what ExpectEmptyDefaultProject wants, 200 against
        // 100 here, so a reset that was skipped cannot pass for one that ran.
        Model::AIAddr = 200;
        Model::Modified = true;
    }

    // An empty project still has a folder: the editor's own, not the current one. The fixture
    // makes the two differ (program and work), so mixing them up fails here.
    static void ExpectEmptyDefaultProject(const std::string& programFolder) {
        EXPECT_TRUE(Model::ProjectName.empty());
        EXPECT_EQ(Model::ProjectDir, programFolder);
        EXPECT_EQ(Model::StdMsgs[0], "CLEAR");
        EXPECT_EQ(Model::AIAddr, 100);
        EXPECT_FALSE(Model::Modified);
    }

    // The step runs later, when the dialog opens, and holds only the pointer to name. Pass a
    // string literal or other text that outlives the script.
    static ModalScript::Step TypeNameAndAccept(const char* name) {
        return [name](QDialog* dialog) {
            Control<QLineEdit>(dialog, "txtProjName")->setText(name);
            Click(dialog, "btnOK");
        };
    }

    static ModalScript::Step Cancel() {
        return [](QDialog* dialog) { Click(dialog, "btnCancel"); };
    }

    // Rows count from 0. If the row is missing, the selection stays as it was and OK is clicked
    // all the same, so the step still tries to end the dialog.
    static ModalScript::Step ChooseRecentRow(int row) {
        return [row](QDialog* dialog) {
            auto* list = Control<QTreeWidget>(dialog, "ListView1");
            if (list && list->topLevelItem(row)) list->setCurrentItem(list->topLevelItem(row));
            Click(dialog, "btnOK");
        };
    }
};

// ---- the start-up choice ----

TEST_F(FlowsTest, StartupClosedKeepsTheEmptyDefaultProjectAndShowsNothingMore) {
    UseRecordingView();
    ModalScript script;
    script.Then([](QDialog* dialog) {
        EXPECT_EQ(dialog->objectName(), "frmStartup");
        dialog->close();
    });
    RunStartupChoice();
    EXPECT_EQ(script.DialogsSeen(), 1);
    EXPECT_EQ(view.calls, Calls{});
    ExpectEmptyDefaultProject(programFolder);
}

TEST_F(FlowsTest, StartupCreateNewThenCancelKeepsTheEmptyDefaultProject) {
    UseRecordingView();
    ModalScript script;
    // No option is chosen first, so this also checks that creating a new project is the
    // preselected choice; the next step confirms it by the dialog's name.
    script.Then([](QDialog* dialog) { Click(dialog, "btnStartupOK"); })
        .Then([](QDialog* dialog) {
            EXPECT_EQ(dialog->objectName(), "frmNewProject");
            Click(dialog, "btnCancel");
        });
    RunStartupChoice();
    EXPECT_EQ(script.StepsLeft(), 0);
    EXPECT_EQ(script.DialogsSeen(), 2);
    EXPECT_EQ(view.calls, Calls{});
    ExpectEmptyDefaultProject(programFolder);
    EXPECT_TRUE(dialogs.messageBoxes.empty());
}

TEST_F(FlowsTest, StartupCreateNewWithDefaultsGivesAnUnsavedProjectInTheEditorsFolder) {
    UseRecordingView();
    ModalScript script;
    script.Then([](QDialog* dialog) { Click(dialog, "btnStartupOK"); }).Then(TypeNameAndAccept("demo"));
    RunStartupChoice();
    EXPECT_EQ(Model::ProjectDir, programFolder);
    EXPECT_EQ(Model::ProjectName, "demo");
    EXPECT_TRUE(Model::Modified);
    // The parentheses around Calls keep the preprocessor from splitting the macro's arguments at
    // the commas inside the braces.
    EXPECT_EQ(view.calls, (Calls{"Refresh", "Modified:1", "ProjectState:upload"}));
    // Nothing is written before the first save.
    EXPECT_FALSE(platform::FileExists(programFolder + "/demo.tpj"));
    EXPECT_FALSE(platform::FileExists(programFolder + "/modbus.adr"));
}

TEST_F(FlowsTest, StartupLoadExistingRunsTheOpenDialogWithoutAQuestion) {
    Model::Modified = true;  // the start-up asks nothing, whatever the flag says
    ModalScript script;
    script
        .Then([](QDialog* dialog) {
            Control<QRadioButton>(dialog, "optLoadExist")->click();
            Click(dialog, "btnStartupOK");
        })
        .Then([](QDialog* dialog) {
            EXPECT_EQ(dialog->objectName(), "frmLoadProject");
            Click(dialog, "btnCancel");
        });
    RunStartupChoice();
    EXPECT_EQ(script.StepsLeft(), 0);
    EXPECT_TRUE(dialogs.messageBoxes.empty());
}

// ---- New ----

TEST_F(FlowsTest, NewWithUnsavedChangesAnsweredNoThenCancelDropsTheChanges) {
    UseRecordingView();
    EditProject(workFolder, "old");
    dialogs.AnswerNextMessageBox(MsgResult::No);
    bool resetBeforeDialog = false;
    ModalScript script;
    script.Then([&](QDialog* dialog) {
        // Read while the dialog is open: after the flow returns, the model could no longer tell
        // whether the reset came before or after the dialog. The flag starts as false, so a dialog
        // that never opens fails too.
        resetBeforeDialog = Model::ProjectName.empty() && Model::StdMsgs[0] == "CLEAR";
        Click(dialog, "btnCancel");
    });
    NewProjectWithPrompt();
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, "Do you want to save current project before create new one?");
    EXPECT_EQ(dialogs.messageBoxes[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(dialogs.messageBoxes[0].icon, MsgIcon::Information);
    EXPECT_EQ(dialogs.messageBoxes[0].title, "Tarvo Message Editor");
    EXPECT_TRUE(resetBeforeDialog);
    ExpectEmptyDefaultProject(programFolder);
    EXPECT_FALSE(platform::FileExists(workFolder + "/old.tpj"));
    // Accepting a name would add calls such as Modified:1 and ProjectState:upload, as in the
    // start-up test; after a cancel the list ends with the reset's calls.
    EXPECT_EQ(view.calls, (Calls{"Refresh", "NoProject", "BareCaption"}));
}

TEST_F(FlowsTest, NewWithUnsavedChangesAnsweredYesSavesBeforeTheReset) {
    EditProject(workFolder, "old");
    dialogs.AnswerNextMessageBox(MsgResult::Yes);
    ModalScript script;
    script.Then(Cancel());
    NewProjectWithPrompt();
    const std::optional<std::string> saved = platform::ReadWholeFile(workFolder + "/old.tpj");
    ASSERT_TRUE(saved.has_value());
    // The reset sets the script to CLEAR, so finding the edited line in the file shows that the
    // save came first.
    EXPECT_NE(saved->find("TEXT 1 1 \"edited\""), std::string::npos);
    ExpectEmptyDefaultProject(programFolder);
}

TEST_F(FlowsTest, NewWithAFailedSaveGoesOnAndDropsTheChanges) {
    EditProject(workFolder + "/gone", "old");
    dialogs.AnswerNextMessageBox(MsgResult::Yes);
    ModalScript script;
    script.Then(TypeNameAndAccept("fresh"));
    NewProjectWithPrompt();
    ASSERT_EQ(dialogs.messageBoxes.size(), 2u);  // the question, then the save's own message
    // A search limited to position 0 tests how the text begins; the path after it is not compared.
    EXPECT_EQ(dialogs.messageBoxes[1].text.rfind("unable to open ", 0), 0u);
    EXPECT_EQ(Model::ProjectName, "fresh");
    EXPECT_EQ(Model::StdMsgs[0], "CLEAR");
}

TEST_F(FlowsTest, NewProjectNameWithATrailingBlankIsKeptAndNamesTheProjectFile) {
    ModalScript script;
    script.Then(TypeNameAndAccept("demo "));
    NewProjectWithPrompt();
    EXPECT_TRUE(dialogs.messageBoxes.empty());  // nothing was modified
    EXPECT_EQ(Model::ProjectName, "demo ");
    EXPECT_TRUE(SaveCurrentProject());
    EXPECT_TRUE(platform::FileExists(programFolder + "/demo .tpj"));
    EXPECT_EQ(Model::History[0], programFolder + "/demo ");
}

TEST_F(FlowsTest, NewProjectRefusesAnExistingProjectFileAndTakesAnotherName) {
    WriteFile(programFolder + "/taken.tpj", "");
    ModalScript script;
    // Both attempts belong to one step, because a refused name leaves the same dialog open and
    // ModalScript gives each dialog one step. A second Then would never run.
    script.Then([](QDialog* dialog) {
        Control<QLineEdit>(dialog, "txtProjName")->setText("taken");
        Click(dialog, "btnOK");
        EXPECT_TRUE(dialog->isVisible());
        Control<QLineEdit>(dialog, "txtProjName")->setText("free");
        Click(dialog, "btnOK");
    });
    NewProjectWithPrompt();
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, "project file already exist");
    EXPECT_EQ(Model::ProjectName, "free");
    // Compares an optional with an empty string: equal only if the file still exists and is still
    // empty. A deleted file would give an empty optional, which is not equal.
    EXPECT_EQ(platform::ReadWholeFile(programFolder + "/taken.tpj"), std::string());
}

// ---- Open ----

TEST_F(FlowsTest, OpenWithoutChangesAsksNothingAndResetsBeforeTheDialog) {
    UseRecordingView();
    Model::StdMsgs[0] = "CLEAR\r\nTEXT 1 1 \"kept?\"";
    Model::ProjectName = "current";
    bool resetBeforeDialog = false;
    ModalScript script;
    script.Then([&](QDialog* dialog) {
        resetBeforeDialog = Model::ProjectName.empty() && Model::StdMsgs[0] == "CLEAR";
        Click(dialog, "btnCancel");
    });
    OpenProjectWithPrompt();
    EXPECT_TRUE(dialogs.messageBoxes.empty());
    EXPECT_TRUE(resetBeforeDialog);
    EXPECT_EQ(view.calls, (Calls{"Refresh", "NoProject", "BareCaption"}));
}

TEST_F(FlowsTest, OpenWithUnsavedChangesAsksTheOpenQuestion) {
    EditProject(workFolder, "old");
    dialogs.AnswerNextMessageBox(MsgResult::No);
    ModalScript script;
    script.Then(Cancel());
    OpenProjectWithPrompt();
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, "Do you want to save current project before open new one?");
    EXPECT_EQ(dialogs.messageBoxes[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(dialogs.messageBoxes[0].icon, MsgIcon::Information);
    ExpectEmptyDefaultProject(programFolder);
}

TEST_F(FlowsTest, OpenFromTheRecentListLoadsTheProject) {
    // A project on disk, saved by the editor itself.
    const std::string folder = workFolder + "/saved";
    MakeFolder(folder);
    EditProject(folder, "proj");
    ASSERT_TRUE(SaveCurrentProject());
    // Clears the model, so the values checked after opening can only have come from disk.
    ResetProject();
    // Written after the save, which enters its own project in History. The project goes second
    // here so that its move to the front can be seen.
    Model::History = {"/elsewhere/other", folder + "/proj", "", "", ""};

    UseRecordingView();
    ModalScript script;
    script.Then(ChooseRecentRow(1));
    OpenProjectWithPrompt();
    EXPECT_TRUE(dialogs.messageBoxes.empty());
    EXPECT_EQ(Model::ProjectDir, folder);
    EXPECT_EQ(Model::ProjectName, "proj");
    EXPECT_EQ(Model::StdMsgs[0], "CLEAR\r\nTEXT 1 1 \"edited\"");
    EXPECT_EQ(Model::AIAddr, 200);
    EXPECT_FALSE(Model::Modified);
    EXPECT_EQ(Model::History[0], folder + "/proj");
    EXPECT_EQ(Model::History[1], "/elsewhere/other");
    // The first three calls come from the reset before the dialog, the last three from the loaded
    // project.
    EXPECT_EQ(view.calls,
              (Calls{"Refresh", "NoProject", "BareCaption", "Refresh", "Modified:0", "ProjectState:upload"}));
}

TEST_F(FlowsTest, OpenThroughTheFileChooser) {
    const std::string folder = workFolder + "/browsed";
    MakeFolder(folder);
    EditProject(folder, "found");
    ASSERT_TRUE(SaveCurrentProject());
    ResetProject();

    ModalScript script;
    script.Then([](QDialog* dialog) {
              // This click returns only when the chooser it opens has closed, so the second step
              // runs inside the first. The OK after it then accepts the load dialog with the
              // chosen file.
              Click(dialog, "btnBrowse");
              Click(dialog, "btnOK");
          })
        .Then([&](QDialog* chooser) {
            // The cast is not checked and relies on the second dialog being the chooser; if the
            // order of dialogs changes, the script must change with it.
            auto* self = static_cast<frmSelFile*>(chooser);
            self->Dir1->SetPath(QString::fromStdString(folder));
            self->File1->setCurrentRow(0);
            Click(chooser, "btnOK");
        });
    OpenProjectWithPrompt();
    EXPECT_EQ(script.StepsLeft(), 0);
    EXPECT_EQ(Model::ProjectDir, folder);
    EXPECT_EQ(Model::ProjectName, "found");
    EXPECT_EQ(Model::AIAddr, 200);
}

TEST_F(FlowsTest, AListedProjectWhoseFileIsGoneFailsToOpenAndKeepsTheResetProject) {
    UseRecordingView();
    Model::History = {workFolder + "/deleted", "", "", "", ""};
    ModalScript script;
    script.Then(ChooseRecentRow(0));
    OpenProjectWithPrompt();
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, "Unable to open " + workFolder + "/deleted.tpj");
    ExpectEmptyDefaultProject(programFolder);
    EXPECT_EQ(view.calls, (Calls{"Refresh", "NoProject", "BareCaption"}));
    EXPECT_EQ(Model::History[0], workFolder + "/deleted");
}

// ---- Save as ----

struct SaveAsCase {
    const char* name;
    const char* chosenFile;  // what the save dialog returns, in the work folder
};

// FlowsTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SaveAsTest : public FlowsTest, public ::testing::WithParamInterface<SaveAsCase> {};

TEST_P(SaveAsTest, SavesUnderTheChosenNameLessItsExtension) {
    UseRecordingView();
    EditProject(programFolder, "old");
    const std::string target = workFolder + "/target";
    MakeFolder(target);
    // For proj.txt and proj.tpj alike the extension is dropped and .tpj is added, so both cases
    // end in target/proj.tpj with the project name proj.
    dialogs.AnswerNextFileDialog(target + "/" + GetParam().chosenFile);
    SaveProjectAs();

    ASSERT_EQ(dialogs.fileDialogs.size(), 1u);
    const platform::FileDialogRequest& request = dialogs.fileDialogs[0];
    EXPECT_EQ(request.kind, platform::FileDialogRequest::Kind::Save);
    EXPECT_EQ(request.defaultExtension, "tpj");
    EXPECT_EQ(request.filter, "Tarvo Project(*tpj)|*.tpj");
    EXPECT_EQ(request.initialName, "old");
    EXPECT_TRUE(request.title.empty());
    EXPECT_TRUE(request.initialFolder.empty());
    EXPECT_TRUE(request.confirmOverwrite);

    EXPECT_TRUE(dialogs.messageBoxes.empty());
    EXPECT_TRUE(platform::FileExists(target + "/proj.tpj"));
    EXPECT_TRUE(platform::FileExists(target + "/stdmsg.qdt"));
    EXPECT_FALSE(platform::FileExists(programFolder + "/old.tpj"));
    EXPECT_EQ(Model::ProjectDir, target);
    EXPECT_EQ(Model::ProjectName, "proj");
    EXPECT_FALSE(Model::Modified);
    // The save itself refreshes under the old name; the new name is shown right after.
    EXPECT_EQ(view.calls, (Calls{"Modified:0", "ShowProjectName:proj"}));
    EXPECT_EQ(Model::History[0], target + "/proj");
    EXPECT_EQ(Model::History[1], programFolder + "/old");
    // The file holds one line per entry, each ended by CR LF; the blank entries give no lines.
    EXPECT_EQ(platform::ReadWholeFile(HistoryFilePath()),
              target + "/proj\r\n" + programFolder + "/old\r\n");
}

INSTANTIATE_TEST_SUITE_P(ChosenNames, SaveAsTest,
                         ::testing::Values(SaveAsCase{"OtherExtension", "proj.txt"},
                                           SaveAsCase{"ExtensionAddedByTheDialog", "proj.tpj"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SilentSaveAsCase {
    const char* name;
    std::optional<std::string> answer;
};

class SilentSaveAsTest : public FlowsTest, public ::testing::WithParamInterface<SilentSaveAsCase> {};

TEST_P(SilentSaveAsTest, EndsWithoutAMessageAndChangesNothing) {
    UseRecordingView();
    EditProject(workFolder, "old");
    dialogs.AnswerNextFileDialog(GetParam().answer);
    SaveProjectAs();
    EXPECT_EQ(dialogs.fileDialogs.size(), 1u);
    EXPECT_TRUE(dialogs.messageBoxes.empty());
    EXPECT_TRUE(view.calls.empty());
    EXPECT_EQ(Model::ProjectDir, workFolder);
    EXPECT_EQ(Model::ProjectName, "old");
    EXPECT_TRUE(Model::Modified);
    // workFolder is also the process's current folder, so a bare proj.tpj written as a relative
    // path would be found here.
    EXPECT_EQ(QDir(QString::fromStdString(workFolder)).entryList(QDir::Files), QStringList{});
}

// "proj.tpj" has no slash, hence no folder to save in. In "/tmp/abc" the name abc has three
// characters, fewer than the four of an extension such as .tpj.
INSTANTIATE_TEST_SUITE_P(Failures, SilentSaveAsTest,
                         ::testing::Values(SilentSaveAsCase{"Cancelled", std::nullopt},
                                           SilentSaveAsCase{"NoFolderSeparator", std::string("proj.tpj")},
                                           SilentSaveAsCase{"NameShorterThanFour", std::string("/tmp/abc")}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FlowsTest, SaveAsIntoAMissingFolderShowsTheSavesMessageAndKeepsTheOldName) {
    EditProject(workFolder, "old");
    // The path has a folder and a long enough name, unlike the silent cases, so the save is tried
    // and its own message appears.
    dialogs.AnswerNextFileDialog(workFolder + "/missing/proj.tpj");
    SaveProjectAs();
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, "unable to open " + workFolder + "/missing/proj.tpj");
    EXPECT_EQ(Model::ProjectDir, workFolder);
    EXPECT_EQ(Model::ProjectName, "old");
    EXPECT_TRUE(Model::Modified);
}

// ---- About ----

TEST_F(FlowsTest, TwoAboutBoxesInARowAreEachFreshAndTheSame) {
    QWidget owner;
    owner.setGeometry(50, 50, 640, 480);
    owner.show();
    SetDialogOwner(&owner);
    // A QPointer turns null when its dialog is destroyed, so it can be tested after the box is
    // gone, when a plain pointer would dangle.
    std::vector<QPointer<QDialog>> boxes;
    std::vector<std::pair<QString, QString>> shown;
    ModalScript script;
    for (int i = 0; i < 2; ++i)
        script.Then([&](QDialog* box) {
            boxes.emplace_back(box);
            auto* notice = Control<QLabel>(box, "lblNotice");
            shown.emplace_back(box->windowTitle(), notice ? notice->text() : QString());
            EXPECT_EQ(box->parentWidget(), &owner);
            Click(box, "cmdOK");
        });
    ShowAboutBox();
    // ModalScript counts this as a new dialog even at the first one's address, because its
    // QPointer to the first is null by then.
    ShowAboutBox();
    // owner lives on the stack, and the fixture's TearDown does not reset the dialog owner. This
    // comes before the ASSERT, which could leave the test early.
    SetDialogOwner(nullptr);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(boxes[0].isNull());  // gone once it returned
    EXPECT_TRUE(boxes[1].isNull());
    EXPECT_EQ(shown[0], shown[1]);
    EXPECT_EQ(shown[0].first, "About Corvane Corp.");
    EXPECT_FALSE(shown[0].second.isEmpty());
}

}  // namespace
