/*
 * Tests the global project state: the defaults a reset gives, the calls made to the main window,
 * the list of recent projects with its file, and the modified flag. The fixture points the program
 * folder at a fresh temporary folder, because the history file lives there, and clears the list
 * and the view before a test. The rest of Model is shared and not restored, so tests set the
 * project folder and name they depend on. SetModified(false) is the link between the parts, as it
 * also records the current project in the history.
 */
#include "editor/model/ProjectModel.h"

#include "editor/files/VarDefFile.h"
#include "platform/Dialogs.h"

#include "platform/TextFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A fresh folder that stands for the editor's own folder.
class ProgramFolderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // This must be a writable array, because mkdtemp replaces the X characters in place with
        // the name it chose.
        char pattern[] = "/tmp/tarvo-model-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        platform::SetProgramFolderForTesting(folder_);
        Model::History = {};
        SetMainView(nullptr);
    }
    void TearDown() override {
        platform::SetProgramFolderForTesting("");
        std::string command = "rm -rf '" + folder_ + "'";
        (void)std::system(command.c_str());
    }
    void WriteHistoryFile(const std::string& bytes) {
        std::ofstream(HistoryFilePath(), std::ios::binary) << bytes;
    }
    // The marker keeps a missing file apart from an empty one in the comparisons.
    std::string HistoryFileBytes() { return platform::ReadWholeFile(HistoryFilePath()).value_or("<missing>"); }

    std::string folder_;
};

using ResetTest = ProgramFolderFixture;

TEST_F(ResetTest, GivesTheEmptyDefaultProject) {
    // The values are moved off their defaults first, since a reset that did nothing could
    // otherwise pass on what the model already held.
    Model::StdMsgs[7] = "TEXT 0 0 \"x\"";
    Model::AltMsgs[19] = "";
    Model::RegVars[5].DefValue = "9";
    Model::CoilVars[0].Name = "x";
    Model::AIAddr = 1;
    Model::DIAddr = 2;
    Model::AltMsgAddr = 3;
    Model::StdMsgAddr = 4;
    Model::SystemIP = "10.0.0.1";
    Model::ProjectName = "Demo";
    Model::Modified = true;
    Model::History[0] = "/a/b";

    ResetProject();

    // The fields are name, default value and two parameters. For a float the parameters are width
    // and precision, for a boolean the texts for on and off.
    EXPECT_EQ(Model::RegVars[0], (VarDef{"RegVar1", "0.0", "7", "3"}));
    EXPECT_EQ(Model::RegVars[63], (VarDef{"RegVar64", "0.0", "7", "3"}));
    EXPECT_EQ(Model::CoilVars[0], (VarDef{"CoilVar1", "0", "ON", "OFF"}));
    EXPECT_EQ(Model::CoilVars[31], (VarDef{"CoilVar32", "0", "ON", "OFF"}));
    for (const auto& msg : Model::StdMsgs) EXPECT_EQ(msg, "CLEAR");
    for (const auto& msg : Model::AltMsgs) EXPECT_EQ(msg, "CLEAR");
    EXPECT_EQ(Model::AltMsgAddr, 300);
    EXPECT_EQ(Model::StdMsgAddr, 320);
    EXPECT_EQ(Model::AIAddr, 100);
    EXPECT_EQ(Model::DIAddr, 100);
    EXPECT_EQ(Model::SerialPortName, "COM1");
    EXPECT_EQ(Model::SystemIP, "192.168.0.100");
    EXPECT_EQ(Model::ProjectDir, folder_);
    EXPECT_EQ(Model::ProjectName, "");
    EXPECT_FALSE(Model::Modified);
    EXPECT_EQ(Model::History[0], "/a/b") << "the reset keeps the recent projects";
    EXPECT_FALSE(platform::FileExists(HistoryFilePath()));
}

// Records what the model asks of the main window, and plays the address box's change
// handler, which marks the project as changed while the window is refreshed.
class RecordingView : public MainView {
public:
    // The nested call makes the view see a second notification before the refresh returns, so
    // "modified" follows "refresh" in the record.
    void RefreshMainView() override {
        calls.push_back("refresh");
        ::SetModified(true);
    }
    void EnterNoProjectState() override { calls.push_back("no-project"); }
    void ShowBareCaption() override { calls.push_back("bare-caption"); }
    void ShowModifiedState(bool modified) override { calls.push_back(modified ? "modified" : "saved"); }
    void EnterProjectState(bool) override { calls.push_back("project"); }
    void ShowProjectName() override { calls.push_back("name"); }
    std::vector<std::string> calls;
};

TEST_F(ResetTest, SettlesTheFlagAfterTheRefreshAndShowsTheBareTitle) {
    RecordingView view;
    SetMainView(&view);
    ResetProject();
    SetMainView(nullptr);
    EXPECT_FALSE(Model::Modified);
    // "modified" comes from the handler inside the refresh, so the reset has to clear the flag
    // after that. No "saved" appears: the flag is cleared without another ShowModifiedState call.
    EXPECT_EQ(view.calls, (std::vector<std::string>{"refresh", "modified", "no-project", "bare-caption"}));
}

// The addresses of the variables, as the writers of the variable file give them.
std::vector<long> WrittenVariableAddresses() {
    platform::MemoryLineSink sink;
    WriteVarDefLines(sink);
    std::vector<long> addresses;
    for (const std::string& read : platform::SplitLines(sink.Bytes())) {
        const std::string line = platform::TrimBlanks(read);
        if (line.rfind("address", 0) == 0) addresses.push_back(std::stol(line.substr(7)));
    }
    return addresses;
}

TEST_F(ResetTest, VariableAddressesFollowTheStartAddresses) {
    // The addresses are not stored: float variable n sits at AIAddr + 2n, boolean variable n
    // at DIAddr + n, at the reset's start addresses and at any others.
    struct Case {
        std::int32_t ai, di;
    };
    // A negative ai means that the reset's own start addresses stay, here 100 and 100. The other
    // cases cover a zero start, a start above 32767 and a negative one for the booleans.
    for (const Case& c : {Case{-1, -1}, Case{0, 7}, Case{40000, -300}}) {
        ResetProject();
        if (c.ai >= 0) {
            Model::AIAddr = c.ai;
            Model::DIAddr = c.di;
        }
        const long ai = c.ai >= 0 ? c.ai : 100;
        const long di = c.ai >= 0 ? c.di : 100;
        SCOPED_TRACE("AIAddr " + std::to_string(ai) + ", DIAddr " + std::to_string(di));
        EXPECT_EQ(Model::AIAddr, ai);
        EXPECT_EQ(Model::DIAddr, di);
        const std::vector<long> addresses = WrittenVariableAddresses();
        // The size has to be right before the loops below index into the list.
        ASSERT_EQ(addresses.size(), static_cast<std::size_t>(kRegVarCount + kCoilVarCount));
        for (int n = 0; n < kRegVarCount; ++n) EXPECT_EQ(addresses[n], ai + 2 * n) << "RegVar" << n + 1;
        for (int n = 0; n < kCoilVarCount; ++n) EXPECT_EQ(addresses[kRegVarCount + n], di + n) << "CoilVar" << n + 1;
        if (c.ai < 0) {
            // The last float is at 100 + 2 * 63 and the last boolean at 100 + 31.
            EXPECT_EQ(addresses[kRegVarCount - 1], 226);
            EXPECT_EQ(addresses.back(), 131);
        }
    }
}

using HistoryTest = ProgramFolderFixture;

TEST_F(HistoryTest, MissingFileLeavesTheListEmpty) {
    ReadHistory();
    for (const auto& entry : Model::History) EXPECT_EQ(entry, "");
}

TEST_F(HistoryTest, ReadsAtMostFiveTrimmedLinesKeepingEmptyOnes) {
    // Six lines, of which the sixth is dropped. The empty line keeps its place in the list, and
    // the tab stays because only spaces are trimmed.
    WriteHistoryFile("  /p/a  \r\n\r\n/p/c\t\r\n/p/d\r\n/p/e\r\n/p/f\r\n");
    ReadHistory();
    EXPECT_EQ(Model::History, (std::array<std::string, 5>{"/p/a", "", "/p/c\t", "/p/d", "/p/e"}));
}

TEST_F(HistoryTest, LoneLineFeedEndsNoLine) {
    // The line feed without a carriage return stays inside the first entry, and the last line
    // counts although nothing ends it.
    WriteHistoryFile("/p/a\n/p/b\r\n/p/c");
    ReadHistory();
    EXPECT_EQ(Model::History, (std::array<std::string, 5>{"/p/a\n/p/b", "/p/c", "", "", ""}));
}

TEST_F(HistoryTest, UpdateMovesTheProjectToTheTopInItsNewCase) {
    // The entry in third place equals /p/demo except for case, so it is taken out and the new
    // spelling goes on top; the others keep their order. The empty entry stays in memory but is
    // left out of the file.
    Model::History = {"/p/a", "", "/P/Demo", "/p/c", "/p/d"};
    Model::ProjectDir = "/p";
    Model::ProjectName = "demo";
    UpdateHistory();
    EXPECT_EQ(Model::History, (std::array<std::string, 5>{"/p/demo", "/p/a", "", "/p/c", "/p/d"}));
    EXPECT_EQ(HistoryFileBytes(), "/p/demo\r\n/p/a\r\n/p/c\r\n/p/d\r\n");
}

TEST_F(HistoryTest, SixthProjectDropsTheOldest) {
    Model::History = {"/p/1", "/p/2", "/p/3", "/p/4", "/p/5"};
    Model::ProjectDir = "/p";
    Model::ProjectName = "6";
    UpdateHistory();
    EXPECT_EQ(Model::History, (std::array<std::string, 5>{"/p/6", "/p/1", "/p/2", "/p/3", "/p/4"}));
    EXPECT_EQ(HistoryFileBytes(), "/p/6\r\n/p/1\r\n/p/2\r\n/p/3\r\n/p/4\r\n");
}

TEST_F(HistoryTest, FileOfManyLinesWritesBackAtMostFive) {
    std::string bytes;
    // Only /p/0 to /p/4 enter the list. The file is then rewritten from the list, so the remaining
    // four lines are gone for good.
    for (int i = 0; i < 9; ++i) bytes += "/p/" + std::to_string(i) + "\r\n";
    WriteHistoryFile(bytes);
    ReadHistory();
    Model::ProjectDir = "/p";
    Model::ProjectName = "3";
    UpdateHistory();
    EXPECT_EQ(HistoryFileBytes(), "/p/3\r\n/p/0\r\n/p/1\r\n/p/2\r\n/p/4\r\n");
}

TEST_F(HistoryTest, EmptyDefaultProjectIsNotRecorded) {
    Model::History = {"/p/a", "", "", "", ""};
    ResetProject();
    // Clearing the flag normally records the project, but the reset left the project name empty,
    // and then neither the list nor the file may change.
    SetModified(false);
    EXPECT_EQ(Model::History[0], "/p/a");
    EXPECT_EQ(Model::History[1], "");
    EXPECT_FALSE(platform::FileExists(HistoryFilePath()));
}

TEST_F(HistoryTest, UnwritableFolderKeepsTheNewListSilently) {
    WriteHistoryFile("/p/a\r\n/p/b\r\n");
    ReadHistory();
    // The history path follows the program folder, so the write now aims at a folder that does not
    // exist. The path has to point back to the old folder before its file can be checked at the
    // end.
    platform::SetProgramFolderForTesting(folder_ + "/missing");
    platform::ScriptedDialogs dialogs;
    Model::ProjectDir = "/p";
    Model::ProjectName = "x";
    UpdateHistory();
    EXPECT_EQ(Model::History, (std::array<std::string, 5>{"/p/x", "/p/a", "/p/b", "", ""}));
    EXPECT_TRUE(dialogs.messageBoxes.empty()) << "nothing is shown";
    EXPECT_FALSE(platform::FileExists(folder_ + "/missing"));
    EXPECT_FALSE(platform::FileExists(HistoryFilePath()));
    // The next update goes on from the list in memory.
    Model::ProjectName = "y";
    UpdateHistory();
    EXPECT_EQ(Model::History, (std::array<std::string, 5>{"/p/y", "/p/x", "/p/a", "/p/b", ""}));
    EXPECT_TRUE(dialogs.messageBoxes.empty());
    platform::SetProgramFolderForTesting(folder_);
    EXPECT_EQ(HistoryFileBytes(), "/p/a\r\n/p/b\r\n") << "the old file is left as it was";
}

using SetModifiedTest = ProgramFolderFixture;

TEST_F(SetModifiedTest, FalseRewritesTheListEveryTime) {
    Model::ProjectDir = "/p";
    Model::ProjectName = "x";
    SetModified(false);
    EXPECT_EQ(HistoryFileBytes(), "/p/x\r\n");
    // Without the removal the second check would pass on the file left by the first call. Clearing
    // a flag that is already clear must still write.
    ASSERT_EQ(std::remove(HistoryFilePath().c_str()), 0);
    SetModified(false);
    EXPECT_EQ(HistoryFileBytes(), "/p/x\r\n");
}

TEST_F(SetModifiedTest, TrueTouchesNoList) {
    Model::ProjectDir = "/p";
    Model::ProjectName = "x";
    RecordingView view;
    SetMainView(&view);
    SetModified(true);
    SetModified(true);
    SetMainView(nullptr);
    EXPECT_TRUE(IsModified());
    // The view is told on both calls, even though the second one changes nothing.
    EXPECT_EQ(view.calls, (std::vector<std::string>{"modified", "modified"}));
    EXPECT_FALSE(platform::FileExists(HistoryFilePath()));
}

}  // namespace
