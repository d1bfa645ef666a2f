// Link, Download: the device's files into a new project.
#include "tests/ui_roads/RoadsTest.h"

#include "editor/files/MessageFiles.h"
#include "editor/files/ProjectFile.h"
#include "editor/files/ModbusAdrFile.h"
#include "editor/files/VarDefFile.h"
#include "editor/model/ProjectModel.h"

#include <QAction>
#include <QDir>
#include <QTabWidget>
#include <QTreeWidget>

#include <array>

namespace roadstest {
namespace {

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

const char* const kSaveQuestion = "Do you want to save current project before download?";

// The model's values that a download restores.
struct ModelPicture {
    std::array<std::string, kStdMsgCount> stdMsgs;
    std::array<std::string, kAltMsgCount> altMsgs;
    std::array<VarDef, kRegVarCount> regVars;
    std::array<VarDef, kCoilVarCount> coilVars;
    std::int32_t di, ai, alt, std;

    // Copies the values, so later changes to the model leave a picture alone. The order must
    // follow the field order: the last four fields share one type, so a swapped pair of addresses
    // would still compile.
    static ModelPicture Take() {
        return {Model::StdMsgs, Model::AltMsgs, Model::RegVars, Model::CoilVars,
                Model::DIAddr,  Model::AIAddr,  Model::AltMsgAddr, Model::StdMsgAddr};
    }
    bool operator==(const ModelPicture& o) const {
        return stdMsgs == o.stdMsgs && altMsgs == o.altMsgs && regVars == o.regVars && coilVars == o.coilVars &&
               di == o.di && ai == o.ai && alt == o.alt && std == o.std;
    }
};

// Names what differs, for a readable failure.
void ExpectSamePicture(const ModelPicture& actual, const ModelPicture& expected, const char* what) {
    // Adds the caller's text to each failure below, since the same checks serve both the device's
    // and the editor's picture.
    SCOPED_TRACE(what);
    for (int i = 0; i < kStdMsgCount; ++i) EXPECT_EQ(actual.stdMsgs[i], expected.stdMsgs[i]) << "StdMsgs " << i;
    for (int i = 0; i < kAltMsgCount; ++i) EXPECT_EQ(actual.altMsgs[i], expected.altMsgs[i]) << "AltMsgs " << i;
    // Variables are compared as a whole with EXPECT_TRUE, which cannot show the values, so the
    // name and default are added by hand.
    for (int i = 0; i < kRegVarCount; ++i)
        EXPECT_TRUE(actual.regVars[i] == expected.regVars[i]) << "RegVars " << i << ": " << actual.regVars[i].Name
                                                              << "/" << actual.regVars[i].DefValue;
    for (int i = 0; i < kCoilVarCount; ++i)
        EXPECT_TRUE(actual.coilVars[i] == expected.coilVars[i]) << "CoilVars " << i << ": "
                                                                << actual.coilVars[i].Name;
    EXPECT_EQ(actual.di, expected.di);
    EXPECT_EQ(actual.ai, expected.ai);
    EXPECT_EQ(actual.alt, expected.alt);
    EXPECT_EQ(actual.std, expected.std);
}

class DownloadRoadTest : public RoadsTest {
protected:
    // Uses the one static model twice: first to produce the device's files, then to hold the
    // editor's own project. The device picture therefore has to be taken before ResetProject.
    void SetUp() override {
        RoadsTest::SetUp();
        // The device holds a project's five files (written by the editor's own writers from
        // distinct values) and a bitmap.
        FillModelWithDistinctValues();
        devicePicture = ModelPicture::Take();
        const std::string source = Root() + "/device-source";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(source)));
        WriteModbusAdrFile(source + "/modbus.adr");
        WriteVarDefFile(source + "/qdtvar.def");
        WriteStdMsgFile(source + "/stdmsg.qdt");
        WriteAltMsgFile(source + "/altmsg.qdt");
        WritePlaylistFile(source + "/default.pls");
        // Takes the names from the folder, so the device serves exactly what the writers left
        // there.
        for (const std::string& name : FolderEntries(source)) {
            const std::optional<std::string> bytes = ReadBytes(source + "/" + name);
            ASSERT_TRUE(bytes) << name;
            files->Put(name, *bytes);
        }
        // This file comes from no project writer, so it shows that a download also carries binary
        // content unchanged.
        files->Put("logo.bmp", BitmapBytes(7));

        // The editor holds another, saved project.
        ResetProject();
        // SaveDemoProject fills in the same values the device files were made from. The next two
        // lines make the editor differ, for example DIAddr 150 against the device's 200. Without
        // them a download that changed nothing could pass for a good one.
        SaveDemoProject();
        Model::StdMsgs[0] = "CLEAR\r\nTEXT The editor's own";
        Model::DIAddr = 150;
        // Saves the two changes, so the tests start from an unmodified project and a download asks
        // no save question.
        ASSERT_TRUE(SaveCurrentProject());
        dialogs->messageBoxes.clear();
        editorPicture = ModelPicture::Take();
    }

    // The name is captured by value because the step runs later, when the dialog is open.
    static ModalScript::Step NewProjectNamed(const std::string& name) {
        return [name](QDialog* dialog) {
            EXPECT_EQ(dialog->objectName().toStdString(), "frmNewProject");
            EXPECT_EQ(dialog->windowTitle().toStdString(), "Create new project for downloaded files");
            auto* box = Control<QLineEdit>(dialog, "txtProjName");
            auto* ok = Control<QPushButton>(dialog, "btnOK");
            if (!box || !ok) {
                // Ends the dialog when a control is missing, since a modal dialog left open would
                // hold up the test.
                dialog->reject();
                return;
            }
            box->setText(QString::fromLatin1(name.c_str()));
            ok->click();
        };
    }

    // The caller's script must already hold its steps, because trigger() opens the modal dialogs
    // and returns after they are done. A step left over means that an expected dialog never
    // opened.
    void RunDownload(ModalScript& script) {
        ASSERT_TRUE(window->miLinkDownload->isEnabled());
        window->miLinkDownload->trigger();
        EXPECT_EQ(script.StepsLeft(), 0);
    }

    // The editor still holds its saved project "Demo".
    void ExpectEditorProjectUnchanged() {
        EXPECT_EQ(Model::ProjectName, "Demo");
        EXPECT_EQ(Model::ProjectDir, ProjectFolder());
        // Compares with the latest editorPicture, so a test that changes the model on purpose must
        // take that picture again first.
        ExpectSamePicture(ModelPicture::Take(), editorPicture, "the editor's project");
    }

    ModelPicture devicePicture;
    ModelPicture editorPicture;
};

TEST_F(DownloadRoadTest, DeviceFilesBecomeANewUnsavedProject) {
    ModalScript script;
    // The steps follow the order of the dialogs: the project is named before the connection is
    // made.
    script.Then(NewProjectNamed("Fetched")).Then(ConnectWith("127.0.0.1", DevicePort()));
    RunDownload(script);

    EXPECT_EQ(Boxes(), std::vector<Box>{});
    EXPECT_EQ(Model::ProjectName, "Fetched");
    // The new project lives in the program folder, not in Demo's folder, so Demo's saved files are
    // not its target.
    EXPECT_EQ(Model::ProjectDir, ProgramFolder());
    ExpectSamePicture(ModelPicture::Take(), devicePicture, "the model holds what the device's files say");
    // The fetched project counts as modified although nobody edited it, which is also why the
    // caption carries a star.
    EXPECT_TRUE(IsModified());
    EXPECT_EQ(window->Caption(), "Tarvo Message Editor - [Fetched*]");
    EXPECT_TRUE(window->miFileSave->isEnabled());
    EXPECT_TRUE(window->ToolbarButton(3)->isEnabled()) << "Save button";
    EXPECT_TRUE(window->miFileSaveAs->isEnabled());
    // Upload becomes available again with the first save of the new project.
    EXPECT_FALSE(window->miLinkUpload->isEnabled());
    EXPECT_FALSE(window->ToolbarButton(5)->isEnabled()) << "Upload button";
    EXPECT_TRUE(window->tabDetails->isEnabled());
    EXPECT_TRUE(window->trvSystem->isEnabled());
    for (QAction* item : {window->miOptionSystemCfg, window->miOptionModbusSetting, window->miOptionMsgLst,
                          window->miVarLst})
        EXPECT_TRUE(item->isEnabled()) << item->objectName().toStdString();

    // Every file as the device sent it, and no project file until the user saves.
    for (const std::string& name : files->Names()) EXPECT_EQ(ReadBytes(ProgramFolder() + "/" + name), files->Get(name)) << name;
    EXPECT_FALSE(ReadBytes(ProgramFolder() + "/Fetched.tpj"));
    // Waits up to five seconds for the device to see the close, instead of reading its count at
    // once.
    EXPECT_TRUE(device->WaitForClosed(1, 5s)) << "the road disconnects";
}

TEST_F(DownloadRoadTest, FailedDownloadKeepsTheProjectAndDisconnects) {
    standin::FileBehaviour broken;
    // Only the listing is spoiled, so login still works. The failure comes after connecting, which
    // is why the box says "Download Fail!" and there is a connection to close.
    broken.rawListing = std::string("eNo listing\r\n");
    files->SetBehaviour(broken);
    ModalScript script;
    script.Then(NewProjectNamed("Fetched")).Then(ConnectWith("127.0.0.1", DevicePort()));
    RunDownload(script);

    EXPECT_EQ(Boxes(), (std::vector<Box>{{"Download Fail!", MsgButtons::OK, MsgIcon::Exclamation}}));
    ExpectEditorProjectUnchanged();
    EXPECT_FALSE(IsModified());
    EXPECT_TRUE(device->WaitForClosed(1, 5s));
}

TEST_F(DownloadRoadTest, FailedConnectKeepsTheProject) {
    WritePasswordFile("not-the-device-password");
    // The window is built after the password file changes, so its new control starts with the
    // wrong password in place. SaveDemoProject then puts the new window into the project state and
    // resets the model, for example DIAddr from 150 to 200, so the picture is taken again.
    CreateWindow();
    SaveDemoProject();
    editorPicture = ModelPicture::Take();
    ModalScript script;
    script.Then(NewProjectNamed("Fetched")).Then(ConnectWith("127.0.0.1", DevicePort()));
    RunDownload(script);

    EXPECT_EQ(Boxes(), (std::vector<Box>{{"Connect Fail!", MsgButtons::OK, MsgIcon::Exclamation}}));
    ExpectEditorProjectUnchanged();
    EXPECT_EQ(device->Snapshot().loginRejected, 1);
    // The road stops at the refused login and asks the device for nothing further.
    EXPECT_FALSE(device->Snapshot().HasLine("xdir"));
}

struct CancelCase {
    const char* name;
    bool modified;
    // Empty where the project is saved, because then no question is expected.
    std::optional<MsgResult> answer;  // to the save question
    bool cancelAtConnection;          // else at the new-project dialog
    bool savedAfter;
};

// The cases share one window, model and project folder, so each must leave a saved project behind
// for the next.
TEST_F(DownloadRoadTest, CancelledDialogsChangeNothingButTheAgreedSave) {
    const std::vector<CancelCase> cases = {
        {"saved project, new-project dialog cancelled", false, std::nullopt, false, false},
        {"saved project, connection dialog cancelled", false, std::nullopt, true, false},
        {"unsaved project saved first, connection dialog cancelled", true, MsgResult::Yes, true, true},
        {"unsaved project not saved, new-project dialog cancelled", true, MsgResult::No, false, false},
    };
    int run = 0;
    for (const CancelCase& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs->messageBoxes.clear();
        // The number is new in each run, so text saved by an earlier case cannot pass for this
        // one's. The two modified cases write "edit 3" and "edit 4".
        const std::string marker = "CLEAR\r\nTEXT edit " + std::to_string(++run);
        if (c.modified) {
            Model::StdMsgs[2] = marker;
            // Writing to the model directly does not go through the editor's controls, so the flag
            // is set by hand.
            SetModified(true);
        }
        // Taken after the edit, because the edit must survive in the model whether or not it is
        // saved.
        editorPicture = ModelPicture::Take();
        if (c.answer) dialogs->AnswerNextMessageBox(*c.answer);

        ModalScript script;
        // To cancel at the connection dialog, the new-project dialog must first be completed.
        // Otherwise CancelWith meets the new-project dialog itself.
        if (c.cancelAtConnection) script.Then(NewProjectNamed("Fetched"));
        script.Then(CancelWith());
        RunDownload(script);

        std::vector<Box> boxes;
        if (c.modified) boxes.push_back({kSaveQuestion, MsgButtons::YesNo, MsgIcon::Information});
        EXPECT_EQ(Boxes(), boxes);
        ExpectEditorProjectUnchanged();
        // Case three is clean again because the user agreed to save. Case four stays modified:
        // refusing the save and then cancelling must not lose the edit's mark.
        EXPECT_EQ(IsModified(), c.modified && !c.savedAfter);
        const std::optional<std::string> saved = ReadBytes(ProjectFolder() + "/stdmsg.qdt");
        ASSERT_TRUE(saved);
        // Looks at the file on disk, not the model: "edit 3" must be there, while "edit 4" exists
        // only in the model.
        EXPECT_EQ(saved->find("edit " + std::to_string(run)) != std::string::npos, c.savedAfter);
        // The count runs over all cases, so it shows that no cancelled road opened a connection.
        EXPECT_EQ(device->Snapshot().accepted, 0);
        // Saves what case four leaves unsaved, so a case added after it would not meet an
        // unexpected save question.
        if (IsModified()) {
            ASSERT_TRUE(SaveCurrentProject());
        }
    }
}

}  // namespace
}  // namespace roadstest
