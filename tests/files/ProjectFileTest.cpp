/*
 * Saves and opens whole projects in throwaway folders and checks the bytes on disk, the global
 * Model, the message boxes and the file names left behind. The helpers first build the expected
 * text of a default project; the tests set up Model or write a project file, call SaveProjectFile
 * or LoadProjectFile, and compare with those texts or with a ModelSnapshot taken earlier. An open
 * runs in a fixed order that many checks lean on: the sections are split into device files, the
 * playlist is written, then the device files are read back into Model. Failures are provoked
 * through the write limit, the allocation hook, a child process with bounded memory, and
 * directories, links or nodes standing at file names. Model and the scripted dialogs are shared
 * state, so tests that run several cases in one body reset them between cases.
 */
#include "editor/files/ProjectFile.h"

#include "AllocationFailures.h"
#include "FilesTestSupport.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <thread>

namespace files_test {
namespace {

using platform::MsgIcon;
using namespace std::string_literals;

// The project file of a project at the model's defaults, line by line as it is laid out.
std::string DefaultProjectFile() {
    // The order of lines is part of the expectation, since the result is compared as one string.
    // Only three addresses are written; there is no line for Model::StdMsgAddr.
    std::vector<std::string> lines{"[CONFIG]",     "SerialPort   COM1",  "IP   192.168.0.100",
                                   "[MODBUS.ADR]", "AnalogInput    100", "DigitalInput   100",
                                   "AlertMessage   300", "[STDMSG.QDT]"};
    for (int n = 1; n <= 40; ++n) lines.insert(lines.end(), {"DEFMSG STDMSG" + std::to_string(n), "CLEAR", "ENDMSG"});
    lines.push_back("[ALTMSG.QDT]");
    for (int n = 1; n <= 20; ++n) lines.insert(lines.end(), {"DEFMSG ALTMSG" + std::to_string(n), "CLEAR", "ENDMSG"});
    lines.push_back("[QDTVAR.DEF]");
    // Register variables step by two addresses and coil variables by one: RegVar1 is at 98 + 2 =
    // 100 and RegVar64 at 226, while CoilVar1 is at 99 + 1 = 100 and CoilVar32 at 131.
    for (int n = 1; n <= 64; ++n)
        lines.insert(lines.end(), {"DEFVAR RegVar" + std::to_string(n), "    type      float",
                                   "    address   " + std::to_string(98 + 2 * n), "    default   0.0",
                                   "    width     7", "    precision 3", "ENDVAR"});
    // A coil block has eight lines here because of the empty one before ENDVAR. The device file
    // has no such line, so the two expected texts can't share this loop.
    for (int n = 1; n <= 32; ++n)
        lines.insert(lines.end(), {"DEFVAR CoilVar" + std::to_string(n), "    type      bit",
                                   "    address   " + std::to_string(99 + n), "    default   0",
                                   "    ON        \"ON\"", "    OFF       \"OFF\"", "", "ENDVAR"});
    return Lines(lines);
}

// Gives the messages without a section header, as they stand in a device file. Saving and
// splitting produce the same bytes here because no default message line has blanks around it.
std::string DefaultMessageFile(const std::string& prefix, int count) {
    std::string bytes;
    for (int n = 1; n <= count; ++n) bytes += Lines({"DEFMSG " + prefix + std::to_string(n), "CLEAR", "ENDMSG"});
    return bytes;
}

// Pass true for the file that a save writes and false for the one that an open splits off: the
// split trims the blanks around each line, so the indentation is gone after an open.
std::string DefaultVarDefFile(bool indented) {
    const std::string indent = indented ? "    " : "";
    std::string bytes;
    for (int n = 1; n <= 64; ++n)
        bytes += Lines({"DEFVAR RegVar" + std::to_string(n), indent + "type      float",
                        indent + "address   " + std::to_string(98 + 2 * n), indent + "default   0.0",
                        indent + "width     7", indent + "precision 3", "ENDVAR"});
    for (int n = 1; n <= 32; ++n)
        bytes += Lines({"DEFVAR CoilVar" + std::to_string(n), indent + "type      bit",
                        indent + "address   " + std::to_string(99 + n), indent + "default   0",
                        indent + "ON        \"ON\"", indent + "OFF       \"OFF\"", "ENDVAR"});
    return bytes;
}

const std::string kDefaultModbusAdr = "AnalogInput    100\r\nDigitalInput   100\r\nAlertMessage   300\r\n";

// The playlist names the 40 standard messages in order and no alert message. It does not depend on
// the content of the project, so the same text is expected after any save or open that gets as far
// as writing it.
std::string Playlist() {
    std::string bytes;
    for (int n = 1; n <= 40; ++n) bytes += "DISPMSG STDMSG" + std::to_string(n) + "\r\n";
    return bytes;
}

// A project that differs from the defaults everywhere, with nothing that a save and an open
// would change (no blanks around message lines, no empty lines in messages).
void FillProject() {
    Model::SerialPortName = "COM4";
    Model::SystemIP = "10.1.2.3";
    Model::AIAddr = 2000;
    Model::DIAddr = -5;
    Model::AltMsgAddr = 40000;
    // This is AltMsgAddr plus 20, the number of alert messages. The project file does not hold
    // this address, so a round trip gives an equal snapshot only if the value fits what the open
    // works out from AltMsgAddr.
    Model::StdMsgAddr = 40020;
    // Takes messages 0, 3, 6 and so on, and leaves those between at their defaults, so that a
    // message read back into the wrong slot shows up. The text has no line end after its last
    // line, as the reader gives none back.
    for (int k = 0; k < kStdMsgCount; k += 3)
        Model::StdMsgs[k] = "CLEAR\r\nTEXT 0 0 \"std " + std::to_string(k) + "\"\r\nACT STILL 500\r\nCLEAR\r\nIMG 0 0 \"a.bmp\"";
    for (int k = 1; k < kAltMsgCount; k += 4) Model::AltMsgs[k] = "TEXT 0 0 \"[ALARM]\"\r\nACT BLINK 4 75";
    // The names are kept and the other values vary with the index: variable 10 gets "10.5", "1"
    // and "2". Values that differ between neighbours reveal a mix-up that equal ones would hide.
    for (int i = 0; i < kRegVarCount; ++i)
        Model::RegVars[i] = {Model::RegVars[i].Name, std::to_string(i) + ".5", std::to_string(i % 9), "2"};
    // The leading blank and the empty text are deliberate edge cases. Both stand between quotes in
    // the file, so the trimming of whole lines does not touch them and they must come back
    // unchanged.
    for (int i = 0; i < kCoilVarCount; ++i)
        Model::CoilVars[i] = {Model::CoilVars[i].Name, "1", " an " + std::to_string(i), ""};
}

// A copy by value of what a project file and its device files carry. The project's folder and
// name, the Modified flag and the history are left out, so tests that care about those check them
// on Model directly.
struct ModelSnapshot {
    std::array<std::string, kStdMsgCount> std;
    std::array<std::string, kAltMsgCount> alt;
    std::array<VarDef, kRegVarCount> reg;
    std::array<VarDef, kCoilVarCount> coil;
    std::int32_t ai, di, altAddr, stdAddr;
    std::string serial, ip;
    static ModelSnapshot Take() {
        // Filled by position, so this order must follow the member declarations. The four
        // addresses have one type, as have the two strings; swapping two of them would still
        // compile and would make later comparisons misleading.
        return {Model::StdMsgs, Model::AltMsgs, Model::RegVars,  Model::CoilVars,     Model::AIAddr,
                Model::DIAddr,  Model::AltMsgAddr, Model::StdMsgAddr, Model::SerialPortName, Model::SystemIP};
    }
    // A member added to the struct has to be added here and in Take as well, or a difference in it
    // goes unnoticed by the tests that compare snapshots.
    bool operator==(const ModelSnapshot& o) const {
        return std == o.std && alt == o.alt && reg == o.reg && coil == o.coil && ai == o.ai && di == o.di &&
               altAddr == o.altAddr && stdAddr == o.stdAddr && serial == o.serial && ip == o.ip;
    }
};

using ProjectFileTest = FilesTest;

TEST_F(ProjectFileTest, DefaultProjectSavesAsTheGivenFileAndDeviceFiles) {
    Model::ProjectDir = folder_;
    Model::ProjectName = "demo";
    Model::Modified = true;
    ASSERT_TRUE(SaveCurrentProject());
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(BoxTexts());

    const std::string project = FileBytes("demo.tpj");
    // Size and line count come before the full comparison because they give a short hint when the
    // layout changes. The count is 8 lines up to the first message, 40 x 3, a header, 20 x 3, a
    // header, 64 x 7 and 32 x 8, which makes 894.
    EXPECT_EQ(project.size(), 13569u);
    EXPECT_EQ(CountLineEnds(project), 894u);
    EXPECT_EQ(project, DefaultProjectFile());
    const std::string opening = Lines({"[CONFIG]", "SerialPort   COM1", "IP   192.168.0.100", "[MODBUS.ADR]",
                                       "AnalogInput    100", "DigitalInput   100", "AlertMessage   300", "[STDMSG.QDT]",
                                       "DEFMSG STDMSG1", "CLEAR", "ENDMSG"});
    EXPECT_EQ(project.substr(0, opening.size()), opening);

    EXPECT_EQ(FileBytes("modbus.adr"), kDefaultModbusAdr);
    EXPECT_EQ(FileBytes("stdmsg.qdt"), DefaultMessageFile("STDMSG", 40));
    EXPECT_EQ(FileBytes("altmsg.qdt"), DefaultMessageFile("ALTMSG", 20));
    EXPECT_EQ(FileBytes("qdtvar.def"), DefaultVarDefFile(true));
    EXPECT_EQ(FileBytes("default.pls"), Playlist());
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"altmsg.qdt", "default.pls", "demo.tpj", "modbus.adr",
                                                         "qdtvar.def", "stdmsg.qdt"}));

    EXPECT_FALSE(Model::Modified);
    // The history entry is folder and name without the .tpj extension. The file in the program
    // folder holds the same entry followed by a line end.
    EXPECT_EQ(Model::History[0], folder_ + "/demo");
    EXPECT_EQ(platform::ReadWholeFile(programFolder_ + "/history.cache").value_or(""), folder_ + "/demo\r\n");
}

TEST_F(ProjectFileTest, SaveOpenSaveGivesTheSameBytesAndTheSameModel) {
    FillProject();
    ASSERT_TRUE(SaveProjectFile(folder_, "first"));
    const ModelSnapshot saved = ModelSnapshot::Take();
    const std::string firstBytes = FileBytes("first.tpj");

    // Back to the defaults before the open: otherwise values left from FillProject would make the
    // comparison pass even if the open read nothing.
    ResetProject();
    ASSERT_TRUE(LoadProjectFile(PathOf("first.tpj")));
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(BoxTexts());
    EXPECT_TRUE(ModelSnapshot::Take() == saved);

    // Saving what was just read also shows that the open adds nothing that a later save would
    // write differently, such as extra line ends inside messages.
    ASSERT_TRUE(SaveProjectFile(folder_, "second"));
    EXPECT_EQ(FileBytes("second.tpj"), firstBytes);
}

// The target comes from the two arguments alone, while the history entry is made from
// Model::ProjectDir and Model::ProjectName. A caller that saves under a new name must therefore
// set those two itself for the list to show it.
TEST_F(ProjectFileTest, SaveNeitherReadsNorSetsTheProjectsFolderAndName) {
    std::filesystem::create_directory(PathOf("other"));
    Model::ProjectDir = folder_;
    Model::ProjectName = "current";
    ASSERT_TRUE(SaveProjectFile(PathOf("other"), "copy"));
    EXPECT_EQ(Model::ProjectDir, folder_);
    EXPECT_EQ(Model::ProjectName, "current");
    EXPECT_EQ(Model::History[0], folder_ + "/current") << "the list takes the folder and name that hold";
    for (const char* name : {"copy.tpj", "modbus.adr", "stdmsg.qdt", "altmsg.qdt", "qdtvar.def", "default.pls"})
        EXPECT_TRUE(platform::FileExists(PathOf("other/") + name)) << name;
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"other"});
}

TEST_F(ProjectFileTest, LoaderSplitsTheSectionsIntoTheDeviceFilesUnderItsNames) {
    ASSERT_TRUE(SaveProjectFile(folder_, "demo"));
    // A folder that holds nothing but the project file.
    std::filesystem::create_directory(PathOf("fresh"));
    // The save above left device files with lower-case names in folder_. Opening there would reuse
    // them, so the project file goes into a folder of its own, where the split has to choose the
    // names.
    std::filesystem::copy_file(PathOf("demo.tpj"), PathOf("fresh/demo.tpj"));
    ResetProject();
    ASSERT_TRUE(LoadProjectFile(PathOf("fresh/demo.tpj")));
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(BoxTexts());

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(PathOf("fresh")))
        names.push_back(entry.path().filename().string());
    // Sorting is by byte value, so names with a capital come before the lower-case ones. The
    // expected lists here and below are written in that order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"AltMsg.qdt", "Modbus.adr", "StdMsg.qdt", "default.pls", "demo.tpj",
                                               "qdtVar.def"}));
    EXPECT_EQ(FileBytes("fresh/Modbus.adr"), kDefaultModbusAdr);
    EXPECT_EQ(FileBytes("fresh/StdMsg.qdt"), DefaultMessageFile("STDMSG", 40));
    EXPECT_EQ(FileBytes("fresh/AltMsg.qdt"), DefaultMessageFile("ALTMSG", 20));
    EXPECT_EQ(FileBytes("fresh/qdtVar.def"), DefaultVarDefFile(false)) << "trimmed, without the empty lines";
    EXPECT_EQ(FileBytes("fresh/default.pls"), Playlist());
}

TEST_F(ProjectFileTest, LoaderReplacesTheDeviceFilesThatAreThereInAnyCase) {
    ASSERT_TRUE(SaveProjectFile(folder_, "demo"));
    WriteFile("DEFAULT.PLS", "stale\r\n");
    // Leaves the playlist only under its upper-case name, with stale content, so that the open has
    // to find it by a search that ignores case and replace it there.
    std::filesystem::remove(PathOf("default.pls"));
    ASSERT_TRUE(LoadProjectFile(PathOf("demo.tpj")));
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"DEFAULT.PLS", "altmsg.qdt", "demo.tpj", "modbus.adr",
                                                         "qdtvar.def", "stdmsg.qdt"}))
        << "no second file beside the one that was there";
    EXPECT_EQ(FileBytes("DEFAULT.PLS"), Playlist());
    // The save wrote this file indented. Finding it without indentation proves that the open
    // rewrote it and did not just leave the old one.
    EXPECT_EQ(FileBytes("qdtvar.def"), DefaultVarDefFile(false));
}

TEST_F(ProjectFileTest, ProjectFileNamedInAnotherCaseIsFoundAndReplaced) {
    ASSERT_TRUE(SaveProjectFile(folder_, "Demo"));
    ASSERT_TRUE(LoadProjectFile(PathOf("DEMO.TPJ")));
    EXPECT_TRUE(Boxes().empty());
    Model::SerialPortName = "COM2";
    ASSERT_TRUE(SaveProjectFile(folder_, "demo"));
    // This check goes by the exact name: the save asked for "demo", found "Demo.tpj" and replaced
    // that file, so no second project file may appear.
    EXPECT_FALSE(platform::FileExists(PathOf("demo.tpj")));
    // Offset 10 skips "[CONFIG]" and its line end, 8 + 2 bytes. The next 17 are the key with 10,
    // three blanks and the port name with 4.
    EXPECT_EQ(FileBytes("Demo.tpj").substr(10, 17), "SerialPort   COM2");
}

// What a project file's [CONFIG] lines give.
struct ConfigCase {
    // Becomes part of the test's name in GoogleTest, so it may hold only letters, digits and
    // underscores and must be unique in the list.
    const char* name;
    std::vector<std::string> lines;
    std::string serialPort;
    std::string ip;
};

// FilesTest already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class ProjectConfigTest : public FilesTest, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(ProjectConfigTest, TakesTheValues) {
    const ConfigCase& c = GetParam();
    WriteFile("p.tpj", Lines(c.lines));
    // The open succeeds although the folder has no device files. The readers show a message for
    // each missing one, which this test leaves unchecked, as only the [CONFIG] values matter here.
    ASSERT_TRUE(LoadProjectFile(PathOf("p.tpj")));
    EXPECT_EQ(Model::SerialPortName, c.serialPort);
    EXPECT_EQ(Model::SystemIP, c.ip);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectConfigTest,
    ::testing::ValuesIn(std::vector<ConfigCase>{
        {"AsWritten", {"[CONFIG]", "SerialPort   COM7", "IP   1.2.3.4"}, "COM7", "1.2.3.4"},
        {"KeysAndHeaderInAnyCase", {"  [config]  ", "serialport COM7", "ip 1.2.3.4"}, "COM7", "1.2.3.4"},
        {"OneSeparatingCharacterOfAnyKind", {"[CONFIG]", "SerialPort=COM7", "IP=1.2.3.4"}, "COM7", "1.2.3.4"},
        {"IpFollowedByMoreLetters", {"[CONFIG]", "IPADDRESS 9.9.9.9"}, "COM1", "DDRESS 9.9.9.9"},
        {"SerialPortWithoutValueIsEmpty", {"[CONFIG]", "SerialPort"}, "", "192.168.0.100"},
        {"LaterLineReplaces", {"[CONFIG]", "IP 1.1.1.1", "IP 2.2.2.2"}, "COM1", "2.2.2.2"},
        {"OtherLinesIgnored", {"[CONFIG]", "Baud 9600", "", "SERIAL COM9"}, "COM1", "192.168.0.100"},
        {"TabsStay", {"[CONFIG]", "IP \t1.2.3.4\t"}, "COM1", "\t1.2.3.4\t"},
        {"OutsideConfigNothingIsTaken", {"IP 1.1.1.1", "[MODBUS.ADR]", "IP 2.2.2.2"}, "COM1", "192.168.0.100"},
        {"HeaderWithTextBehindIsNoHeader", {"[CONFIG] now", "IP 1.1.1.1"}, "COM1", "192.168.0.100"},
        {"ConfigAgainAfterASection", {"[STDMSG.QDT]", "[CONFIG]", "SerialPort COM3"}, "COM3", "192.168.0.100"},
    }),
    [](const ::testing::TestParamInfo<ConfigCase>& info) { return info.param.name; });

TEST_F(ProjectFileTest, MissingSectionLeavesItsDeviceFileAsItWasAndTheOpenReadsIt) {
    // This file is in the folder but has no section in the project file. The open reads back
    // whatever device files the folder holds after the split, so its message reaches the model all
    // the same.
    WriteFile("stdmsg.qdt", Lines({"DEFMSG STDMSG1", "from the folder", "ENDMSG"}));
    WriteFile("p.tpj", Lines({"[CONFIG]", "IP 1.1.1.1", "[MODBUS.ADR]", "AnalogInput 7"}));
    ASSERT_TRUE(LoadProjectFile(PathOf("p.tpj")));
    EXPECT_EQ(Model::StdMsgs[0], "from the folder");
    EXPECT_EQ(Model::AIAddr, 7);
    EXPECT_EQ(FileBytes("stdmsg.qdt"), Lines({"DEFMSG STDMSG1", "from the folder", "ENDMSG"}));
    // The two files whose sections are missing and that are not in the folder either.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Unable to open " + PathOf("qdtvar.def"),
                                                   "Unable to open " + PathOf("altmsg.qdt")}));
}

TEST_F(ProjectFileTest, SectionTwiceKeepsOnlyTheLastOccurrence) {
    // The second header is written in another case and still counts as the same section. Its file
    // is started anew, so "first" is gone and not followed by "second".
    WriteFile("p.tpj", Lines({"[ALTMSG.QDT]", "DEFMSG ALTMSG1", "first", "ENDMSG", "[MODBUS.ADR]", "AnalogInput 1",
                              "[altmsg.qdt]", "DEFMSG ALTMSG1", "second", "ENDMSG"}));
    ASSERT_TRUE(LoadProjectFile(PathOf("p.tpj")));
    EXPECT_EQ(FileBytes("AltMsg.qdt"), Lines({"DEFMSG ALTMSG1", "second", "ENDMSG"}));
    EXPECT_EQ(Model::AltMsgs[0], "second");
    EXPECT_EQ(Model::AltMsgs[1], "CLEAR");
}

TEST_F(ProjectFileTest, HeaderFollowedByHeaderLeavesAnEmptyDeviceFile) {
    WriteFile("modbus.adr", "AnalogInput 5\r\n");
    WriteFile("p.tpj", Lines({"[MODBUS.ADR]", "[STDMSG.QDT]"}));
    // Set to the value in the old file on purpose: the 100 found afterwards can come neither from
    // the model before the open nor from the old file, only from reading an empty address file.
    Model::AIAddr = 5;
    ASSERT_TRUE(LoadProjectFile(PathOf("p.tpj")));
    EXPECT_EQ(FileBytes("modbus.adr"), "");
    EXPECT_EQ(FileBytes("StdMsg.qdt"), "");
    EXPECT_EQ(Model::AIAddr, 100);
    // The file that was there keeps its lower-case name, while the new one gets the split's own
    // spelling. The two sections that are absent create no file.
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"StdMsg.qdt", "default.pls", "modbus.adr", "p.tpj"}));
}

// A line is a header only if, after trimming blanks, all of it is a known section name in any
// case. Text behind the bracket, blanks inside it or an unknown name make it content. A message
// line that is exactly a header can't be told apart and ends its section.
TEST_F(ProjectFileTest, ContentLinesThatLookLikeHeaders) {
    WriteFile("p.tpj", Lines({"before any header", "[STDMSG.QDT]", "DEFMSG STDMSG1", "[STDMSG.QDT] text", "[ALARM]",
                              "[ STDMSG.QDT ]", "   indented   ", "", "ENDMSG", "DEFMSG STDMSG2", " [altmsg.qdt] ",
                              "ENDMSG"}));
    ASSERT_TRUE(LoadProjectFile(PathOf("p.tpj")));
    EXPECT_EQ(FileBytes("StdMsg.qdt"), Lines({"DEFMSG STDMSG1", "[STDMSG.QDT] text", "[ALARM]", "[ STDMSG.QDT ]",
                                              "indented", "ENDMSG", "DEFMSG STDMSG2"}));
    EXPECT_EQ(FileBytes("AltMsg.qdt"), Lines({"ENDMSG"})) << "the message line ended the section";
    EXPECT_EQ(Model::StdMsgs[0], "[STDMSG.QDT] text\r\n[ALARM]\r\n[ STDMSG.QDT ]\r\nindented");
    // The section ended before the second message's ENDMSG, and a message without its end is not
    // taken, so the default stays.
    EXPECT_EQ(Model::StdMsgs[1], "CLEAR");
}

// A [CONFIG] header closes the section before it. The ENDMSG below it is thus neither a
// configuration line nor part of StdMsg.qdt, which leaves message 1 without its end and the model
// with the default.
TEST_F(ProjectFileTest, ConfigBetweenSectionsSendsNoLineToTheOpenDeviceFile) {
    WriteFile("p.tpj", Lines({"[STDMSG.QDT]", "DEFMSG STDMSG1", "one", "[CONFIG]", "ENDMSG", "SerialPort COM8",
                              "[ALTMSG.QDT]", "DEFMSG ALTMSG1", "alt", "ENDMSG"}));
    Model::Modified = true;
    Model::ProjectDir = "/elsewhere";
    Model::ProjectName = "before";
    ASSERT_TRUE(LoadProjectFile(PathOf("p.tpj")));
    EXPECT_EQ(FileBytes("StdMsg.qdt"), Lines({"DEFMSG STDMSG1", "one"}));
    EXPECT_EQ(Model::SerialPortName, "COM8");
    EXPECT_EQ(Model::StdMsgs[0], "CLEAR");
    EXPECT_EQ(Model::AltMsgs[0], "alt");
    // The caller sets these after a load.
    EXPECT_TRUE(Model::Modified);
    EXPECT_EQ(Model::ProjectDir, "/elsewhere");
    EXPECT_EQ(Model::ProjectName, "before");
}

TEST_F(ProjectFileTest, EmptyMessageLinesDoNotSurviveTheSplit) {
    Model::StdMsgs[0] = "a\r\n\r\nb";
    ASSERT_TRUE(SaveProjectFile(folder_, "p"));
    ASSERT_TRUE(LoadProjectFile(PathOf("p.tpj")));
    // The split drops empty lines, so three lines become two. Anything that relies on an empty
    // line in a message loses it on the first open.
    EXPECT_EQ(Model::StdMsgs[0], "a\r\nb");
}

TEST_F(ProjectFileTest, BlanksAroundMessageLinesAreLostThroughSaveAndOpen) {
    // The wizard's variable lines end in a blank.
    Model::StdMsgs[2] = "CLEAR\r\nTEXT 0 0 \"t\"\r\nTIME 0 8 \r\nDATES 0 16 \r\n  ACT STILL 500";
    Model::AltMsgs[0] = "  lead\r\ntrail  ";
    ASSERT_TRUE(SaveProjectFile(folder_, "p"));
    // Without this reset a reader that did nothing would leave the untrimmed texts, and the two
    // checks below could not tell why.
    ResetProject();
    ASSERT_TRUE(LoadProjectFile(PathOf("p.tpj")));
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(BoxTexts());
    EXPECT_EQ(Model::StdMsgs[2], "CLEAR\r\nTEXT 0 0 \"t\"\r\nTIME 0 8\r\nDATES 0 16\r\nACT STILL 500");
    EXPECT_EQ(Model::AltMsgs[0], "lead\r\ntrail");
}

// With no section at all the split creates no file, yet the open still writes the playlist and
// reads the folder. The open itself does not reset the model: SystemIP keeps its value because no
// [CONFIG] line replaced it.
TEST_F(ProjectFileTest, EmptyProjectFileOpensAndReadsTheFolder) {
    WriteFile("p.tpj", "");
    WriteFile("MODBUS.ADR", "AnalogInput 9\r\n");
    Model::SystemIP = "kept";
    ASSERT_TRUE(LoadProjectFile(PathOf("p.tpj")));
    EXPECT_EQ(Model::AIAddr, 9);
    EXPECT_EQ(Model::SystemIP, "kept");
    EXPECT_EQ(FileBytes("MODBUS.ADR"), "AnalogInput 9\r\n");
    EXPECT_EQ(FileBytes("default.pls"), Playlist());
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Unable to open " + PathOf("qdtvar.def"),
                                                   "Unable to open " + PathOf("stdmsg.qdt"),
                                                   "Unable to open " + PathOf("altmsg.qdt")}));
    // Messages of the device file readers have no icon. Those for the project file itself, and for
    // a device file that can't be written, use the exclamation mark.
    EXPECT_EQ(Boxes()[0].icon, MsgIcon::None);
}

TEST_F(ProjectFileTest, ReaderFailuresDoNotStopTheOpen) {
    // The address 99999999999 is beyond the 32-bit maximum of 2147483647, so reading the variables
    // fails. That reader shows its message, without a path, and the readers of the two message
    // files still run.
    WriteFile("p.tpj", Lines({"[QDTVAR.DEF]", "DEFVAR a", "type float", "address 99999999999", "ENDVAR",
                              "[MODBUS.ADR]", "AnalogInput 100"}));
    EXPECT_TRUE(LoadProjectFile(PathOf("p.tpj")));
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"exception ooccured when reading data",
                                                   "Unable to open " + PathOf("stdmsg.qdt"),
                                                   "Unable to open " + PathOf("altmsg.qdt")}));
}

TEST_F(ProjectFileTest, MissingProjectFileOrPathWithoutFolderFails) {
    // Three ways to fail at the start: a file that does not exist, a name with no folder in front,
    // and a folder followed by an empty name. The s suffix makes the list hold std::string
    // throughout, which its type deduction needs.
    for (const std::string& path : {PathOf("none.tpj"), "demo.tpj"s, PathOf("")}) {
        SCOPED_TRACE(path);
        dialogs_->messageBoxes.clear();
        EXPECT_FALSE(LoadProjectFile(path));
        ExpectOneBox("Unable to open " + path, MsgIcon::Exclamation);
    }
    EXPECT_TRUE(FolderEntries().empty()) << "no playlist is written";
}

TEST_F(ProjectFileTest, ReadFailureOfTheProjectFileIsReported) {
    FailingLineSource source({"[CONFIG]", "IP 1.1.1.1", "[MODBUS.ADR]", "AnalogInput 5"});
    std::vector<std::string> created;
    // The split asks this function for a sink when a device section begins. [CONFIG] needs none,
    // so one name is recorded although two headers are read. The read error comes back as a value
    // and is not thrown to the caller.
    auto failure = SplitProjectLines(source, [&](const std::string& name) {
        created.push_back(name);
        return std::make_unique<platform::MemoryLineSink>();
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, ProjectSplitFailure::Kind::ReadingProjectFile);
    EXPECT_EQ(Model::SystemIP, "1.1.1.1") << "values taken before the failure stay";
    EXPECT_EQ(created, std::vector<std::string>{"Modbus.adr"});

    // A real file whose reading fails: the process's own memory at offset 0.
    if (!platform::FileLineSource::Open("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem";
    EXPECT_FALSE(LoadProjectFile("/proc/self/mem"));
    ExpectOneBox("exception ooccured when reading data from /proc/self/mem", MsgIcon::Exclamation);
}

// The order of sections decides what a failure leaves: [ALTMSG.QDT] has been replaced,
// [MODBUS.ADR] fails on the directory, [STDMSG.QDT] is not reached. Neither the playlist nor the
// reading back follows, so the new alert message is on disk but not in the model.
TEST_F(ProjectFileTest, DeviceFileThatCannotBeCreatedStopsTheOpen) {
    WriteFile("altmsg.qdt", "old\r\n");
    std::filesystem::create_directory(PathOf("modbus.ADR"));  // stands where Modbus.adr would go
    WriteFile("p.tpj", Lines({"[CONFIG]", "IP 1.1.1.1", "[ALTMSG.QDT]", "DEFMSG ALTMSG1", "new", "ENDMSG",
                              "[MODBUS.ADR]", "AnalogInput 5", "[STDMSG.QDT]", "x"}));
    EXPECT_FALSE(LoadProjectFile(PathOf("p.tpj")));
    ExpectOneBox("Unable to open " + PathOf("Modbus.adr"), MsgIcon::Exclamation);
    EXPECT_EQ(Model::SystemIP, "1.1.1.1");
    EXPECT_EQ(Model::AltMsgs[0], "CLEAR") << "nothing is read back";
    EXPECT_EQ(FileBytes("altmsg.qdt"), Lines({"DEFMSG ALTMSG1", "new", "ENDMSG"})) << "rewritten before the failure";
    EXPECT_FALSE(platform::FileExists(PathOf("default.pls")));
    EXPECT_FALSE(platform::FileExists(PathOf("StdMsg.qdt")));
}

// Runs this test program again, for the test named, with one more environment variable; the
// exit status of the run, or nothing when it did not end in time.
std::optional<int> RunThisProgram(const std::string& test, const std::string& variable) {
    const std::string filter = "--gtest_filter=" + test;
    // The extra variable goes in front, so getenv in the child finds it before any inherited one
    // of the same name.
    std::vector<std::string> environment{variable};
    for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
    // These pointers lead into the strings of environment, so they are taken only once that vector
    // is complete: growing it later could move the strings. The null pointer at the end is what
    // execve needs to find the end of the list.
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    // Writes out buffered text first, so that it appears ahead of what the child prints.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        // Between fork and exec the child only uses what was built before the fork, with no
        // allocation, as another thread could have held the heap's lock. If execve returns, it
        // failed, and _exit ends the child with 127 without running this program's exit handlers.
        char* const argv[] = {const_cast<char*>("files_tests"), const_cast<char*>(filter.c_str()), nullptr};
        ::execve("/proc/self/exe", argv, envp.data());
        ::_exit(127);
    }
    int status = 0;
    // 1200 rounds of 50 ms give the child about 60 seconds. After that it is killed and waited for
    // once more, so that no zombie process stays.
    for (int waited = 0; waited < 1200; ++waited) {
        // With WNOHANG waitpid returns 0 while the child still runs. The value returned is the raw
        // wait status, which the caller must take apart with WIFEXITED and WEXITSTATUS.
        if (::waitpid(child, &status, WNOHANG) == child) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return std::nullopt;
}

// A sanitizer's own memory does not fit an address space bounded that closely.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kUnderSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
// Clang tells of its sanitizers through __has_feature and GCC through the macros above. The test
// of the features is nested because a compiler without __has_feature could not parse it in the
// same condition.
constexpr bool kUnderSanitizer = true;
#else
constexpr bool kUnderSanitizer = false;
#endif
#else
constexpr bool kUnderSanitizer = false;
#endif

// 16 << 20 is 16777216 bytes. The messages below are twice as long, so an open that has to hold
// one in memory can't fit within the margin.
constexpr std::size_t kOpenMemoryMargin = 16 << 20;  // what the open may take beyond what the process has
const char* const kOutOfMemoryOpen = "TARVO_OUT_OF_MEMORY_OPEN";  // the project file, in the measuring run

// A project file larger than the memory that is left: the open fails with its reading message,
// the device file whose section had ended is replaced, nothing else is left behind, and the
// next open works. The open runs in a fresh process of this program (with a heap of its own
// making) whose address space is bounded.
TEST_F(ProjectFileTest, OpenThatRunsOutOfMemoryFailsWithItsMessage) {
    if (kUnderSanitizer) GTEST_SKIP() << "built with a sanitizer";
    // One test body plays two parts. The normal run finds the variable unset, writes the files and
    // starts the child; the child finds the project file's path in it, does the bounded open and
    // returns before it could start a child of its own.
    if (const char* open = std::getenv(kOutOfMemoryOpen)) {
        // The bounded run.
        const std::string path = open;
        std::ifstream status("/proc/self/status");
        std::size_t size = 0;
        // The line gives the size in kB after a label of 7 characters. stoull skips the blanks and
        // stops at the unit, so "VmSize:  5000 kB" gives 5000 x 1024 = 5120000 bytes. A size still
        // 0 after the loop means that the line was not found.
        for (std::string line; std::getline(status, line);)
            if (line.compare(0, 7, "VmSize:") == 0) size = std::stoull(line.substr(7)) * 1024;
        ASSERT_GT(size, 0u);
        struct rlimit before {};
        ASSERT_EQ(::getrlimit(RLIMIT_AS, &before), 0);
        struct rlimit bounded = before;
        // Only the soft limit is lowered. The hard limit stays as it was, which lets the process
        // raise the soft one again after the open.
        bounded.rlim_cur = size + kOpenMemoryMargin;
        ASSERT_EQ(::setrlimit(RLIMIT_AS, &bounded), 0);
        // The result is kept and judged only after the limit is lifted, since a failing check
        // needs memory for its own message.
        const bool opened = LoadProjectFile(path);
        ASSERT_EQ(::setrlimit(RLIMIT_AS, &before), 0);
        EXPECT_FALSE(opened);
        ExpectOneBox("exception ooccured when reading data from " + path, MsgIcon::Exclamation);
        // The editor goes on: the next open works.
        dialogs_->messageBoxes.clear();
        ResetProject();
        // Replaces the file name by a path beside it: "/x/big.tpj" becomes "/x/again/p.tpj", the
        // default project that the parent run put there.
        const std::string again = path.substr(0, path.rfind('/')) + "/again/p.tpj";
        EXPECT_TRUE(LoadProjectFile(again));
        EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(BoxTexts());
        return;
    }

    struct Case {
        const char* name;
        std::string message;  // the first message's text: twice the margin
    };
    // Two shapes of the same amount: one string that has to grow to 32 MiB, and millions of tiny
    // lines, where the cost lies in their number. The open must fail in the same way for both.
    const std::vector<Case> cases = {
        {"one long line", std::string(2 * kOpenMemoryMargin, 'x')},
        {"short lines", [] {
             std::string lines;
             // Each line takes 3 bytes, so 33554432 / 3 gives 11184810 lines. The last line end is
             // cut off below because Lines adds one after the message.
             for (std::size_t i = 0; i < 2 * kOpenMemoryMargin / 3; ++i) lines += "x\r\n";
             lines.resize(lines.size() - 2);
             return lines;
         }()},
    };
    std::filesystem::create_directory(PathOf("again"));
    WriteFile("again/p.tpj", DefaultProjectFile());
    // The child's filter is built from the running test's own name, so it still selects this test
    // after a renaming.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& entry : FolderEntries())
            if (entry != "again") std::filesystem::remove(PathOf(entry));
        // The address section comes first and ends before the huge message. It is therefore
        // complete on disk when memory runs out, which the last check of the loop relies on.
        WriteFile("big.tpj", Lines({"[MODBUS.ADR]", "AnalogInput 7", "[STDMSG.QDT]", "DEFMSG STDMSG1", c.message,
                                    "ENDMSG"}));
        const std::optional<int> status = RunThisProgram(std::string(test->test_suite_name()) + "." + test->name(),
                                                         std::string(kOutOfMemoryOpen) + "=" + PathOf("big.tpj"));
        ASSERT_TRUE(status) << "the bounded run did not end";
        ASSERT_TRUE(WIFEXITED(*status)) << "the bounded run ended on signal " << WTERMSIG(*status);
        // The child's checks reach this process only through its exit status: 0 means that its
        // test passed.
        EXPECT_EQ(WEXITSTATUS(*status), 0) << "the bounded run failed (its output is above)";
        EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"Modbus.adr", "again", "big.tpj"}))
            << "no temporary file, nothing rewritten after the failure";
        EXPECT_EQ(FileBytes("Modbus.adr"), "AnalogInput 7\r\n") << "the section that had ended";
    }
}

// Memory that runs out at any one allocation of an open, each counted on an open that works:
// nothing is thrown and no temporary file is left. Up to the end of the split the open fails
// with its reading message and leaves the model as a failed open does (the [CONFIG] values
// taken so far, nothing read back). After it the project file has been read and the open
// stands: the playlist or the device file being read fails with its own writer's or reader's
// message, the rest of the open goes on. Where memory stays short, no message can be shown.
TEST_F(ProjectFileTest, OpenThatRunsOutOfMemoryAtAnyAllocationFailsCleanly) {
    FillProject();
    ASSERT_TRUE(SaveProjectFile(folder_, "p"));
    const ModelSnapshot saved = ModelSnapshot::Take();
    const std::string path = PathOf("p.tpj");
    // Puts folder, model and message boxes back to the same start before each open. Allocation n
    // is then the same step of the open in every round, and whatever files are found afterwards
    // come from that open.
    auto prepare = [&] {
        for (const std::string& entry : FolderEntries())
            if (entry != "p.tpj") std::filesystem::remove(PathOf(entry));
        ResetProject();
        dialogs_->messageBoxes.clear();
    };

    // The open that works, counted. The files it leaves are the only ones a failing open may
    // leave, each with the same bytes.
    prepare();
    const ModelSnapshot reset = ModelSnapshot::Take();
    std::size_t allocations = 0;
    {
        // Counts without failing any. Only the open belongs in this block: a further allocation
        // here would raise the count, and the last rounds below would then find no failure to
        // provoke.
        AllocationFailures counting;
        ASSERT_TRUE(LoadProjectFile(path));
        allocations = counting.Count();
    }
    ASSERT_TRUE(Boxes().empty()) << ::testing::PrintToString(BoxTexts());
    ASSERT_TRUE(ModelSnapshot::Take() == saved);
    const std::vector<std::string> splitFiles{"AltMsg.qdt", "Modbus.adr", "StdMsg.qdt", "qdtVar.def"};
    ASSERT_EQ(FolderEntries(), (std::vector<std::string>{"AltMsg.qdt", "Modbus.adr", "StdMsg.qdt", "default.pls",
                                                         "p.tpj", "qdtVar.def"}));
    // Holds p.tpj as well, so the comparison in the loop also shows that the project file was not
    // changed.
    std::map<std::string, std::string> opened;
    for (const std::string& entry : FolderEntries()) opened[entry] = FileBytes(entry);

    // Listing the folder opens a descriptor of its own, which is counted too. As that happens on
    // each call, the comparison with the earlier count still holds.
    auto openDescriptors = [] {
        std::size_t count = 0;
        for (auto entry = std::filesystem::directory_iterator("/proc/self/fd"); entry != decltype(entry)(); ++entry)
            ++count;
        return count;
    };
    const std::size_t descriptors = openDescriptors();

    // The three messages are compared byte for byte, spelling included, and the first two differ
    // in it. They have to match what the program shows.
    const std::string readingMessage = "exception ooccured when reading data from " + path;
    const std::string playlistMessage = "exception occured when writing data to " + PathOf("default.pls");
    const std::string readerMessage = "exception ooccured when reading data";
    // Whether what a failing device file leaves differs from the saved model in its own part of
    // it only; the variables are placed by the addresses, so those two go together.
    auto offInOnePart = [&](const ModelSnapshot& m) {
        const bool addresses =
            m.ai != saved.ai || m.di != saved.di || m.altAddr != saved.altAddr || m.stdAddr != saved.stdAddr;
        const bool variables = m.reg != saved.reg || m.coil != saved.coil;
        // Counts the parts that differ from the saved project. Addresses and variables together
        // make 2 and are allowed as one failure; both message lists together also make 2 but mean
        // that two files went wrong.
        const int off = int(addresses) + int(variables) + int(m.std != saved.std) + int(m.alt != saved.alt);
        return off <= 1 || (off == 2 && addresses && variables);
    };

    for (const auto mode : {AllocationFailures::Mode::OnlyThat, AllocationFailures::Mode::ThatAndLater}) {
        const bool memoryStaysShort = mode == AllocationFailures::Mode::ThatAndLater;
        SCOPED_TRACE(memoryStaysShort ? "memory stays short" : "one allocation fails");
        std::size_t failedOpens = 0;
        std::size_t firstStandingOpen = 0;  // the first failing allocation that left the open standing
        for (std::size_t n = 1; n <= allocations; ++n) {
            SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(allocations));
            prepare();
            bool result = false;
            bool threw = false;
            std::size_t failed = 0;
            {
                // Armed for the open alone. The block ends before the checks because they allocate
                // too, and with memory kept short they would fail themselves. For the same reason
                // an exception is only noted here and reported after the block.
                AllocationFailures failing(n, mode);
                try {
                    result = LoadProjectFile(path);
                } catch (...) {
                    threw = true;
                }
                failed = failing.Failed();
            }
            ASSERT_FALSE(threw);
            // An open that made fewer allocations than were counted would not reach the n-th one,
            // and the round would test nothing.
            ASSERT_GE(failed, 1u) << "the open no longer makes the allocations counted";
            EXPECT_EQ(openDescriptors(), descriptors) << "a file left open";
            // Only the open's files, each whole: no temporary file, nothing half written.
            for (const std::string& entry : FolderEntries()) {
                // A name that the working open did not leave would be a temporary file. The
                // contents are compared inside EXPECT_TRUE so that a failure does not print whole
                // files.
                const auto file = opened.find(entry);
                ASSERT_TRUE(file != opened.end()) << entry;
                EXPECT_TRUE(FileBytes(entry) == file->second) << entry;
            }
            const ModelSnapshot model = ModelSnapshot::Take();
            if (!result) {
                ++failedOpens;
                // The split comes before the playlist and the reading back, so the rounds fall
                // into two stretches: low n fail the open, high n leave it standing. A failed open
                // after a standing one would break that order.
                ASSERT_EQ(firstStandingOpen, 0u) << "a later failure failed the open again";
                EXPECT_FALSE(platform::FileExists(PathOf("default.pls")));
                if (memoryStaysShort)
                    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(BoxTexts());
                else
                    ExpectOneBox(readingMessage, MsgIcon::Exclamation);
                // Depending on whether the allocation failed before or after its [CONFIG] line was
                // taken, each value is the default or the saved one. The snapshot below accepts
                // these two as found and wants the defaults for all the rest.
                EXPECT_TRUE(model.serial == reset.serial || model.serial == saved.serial) << model.serial;
                EXPECT_TRUE(model.ip == reset.ip || model.ip == saved.ip) << model.ip;
                ModelSnapshot expected = reset;
                expected.serial = model.serial;
                expected.ip = model.ip;
                EXPECT_TRUE(model == expected) << "nothing is read back";
            } else {
                // From here on the split is complete, so all four device files must exist whatever
                // fails later.
                if (firstStandingOpen == 0) firstStandingOpen = n;
                for (const std::string& name : splitFiles) EXPECT_TRUE(platform::FileExists(PathOf(name))) << name;
                EXPECT_EQ(model.serial, saved.serial);
                EXPECT_EQ(model.ip, saved.ip);
                if (memoryStaysShort) {
                    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(BoxTexts());
                } else {
                    ASSERT_EQ(Boxes().size(), 1u) << ::testing::PrintToString(BoxTexts());
                    const std::string& text = Boxes()[0].text;
                    EXPECT_TRUE(text == playlistMessage || text == readerMessage) << text;
                    // A failed playlist does not disturb the reading that follows, so the model
                    // must be complete. Any other message comes from one reader, whose own part
                    // may then differ.
                    if (text == playlistMessage)
                        EXPECT_TRUE(model == saved);
                    else
                        EXPECT_TRUE(offInOnePart(model)) << "the failure stays within its file";
                    EXPECT_EQ(platform::FileExists(PathOf("default.pls")), text != playlistMessage);
                }
            }
        }
        // Both outcomes have to occur in each mode; otherwise one branch above would pass without
        // having been run.
        EXPECT_GT(failedOpens, 0u);
        EXPECT_GT(firstStandingOpen, 0u);
    }

    // The editor goes on: the next open works.
    prepare();
    ASSERT_TRUE(LoadProjectFile(path));
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(BoxTexts());
    EXPECT_TRUE(ModelSnapshot::Take() == saved);
}

TEST_F(ProjectFileTest, FailedDeviceFileWriteDuringOpenKeepsThePreviousFile) {
    ASSERT_TRUE(SaveProjectFile(folder_, "demo"));
    const std::string previousVarDef = FileBytes("qdtvar.def");
    // One section of 200000 characters against a limit of 1000 bytes makes the write break off in
    // the middle of the device file, after the split has read a valid header.
    WriteFile("big.tpj", "[QDTVAR.DEF]\r\n" + std::string(200000, 'v') + "\r\n");
    platform::SetWriteFailureAfterBytesForTesting(1000);
    EXPECT_FALSE(LoadProjectFile(PathOf("big.tpj")));
    platform::SetWriteFailureAfterBytesForTesting(std::nullopt);
    ExpectOneBox("exception ooccured when writing data to " + PathOf("qdtVar.def"), MsgIcon::Exclamation);
    // The file found in the folder has the lower-case name, while the message uses the split's
    // spelling, qdtVar.def. The old bytes are intact because new content takes the place of a file
    // only when it has been written in full.
    EXPECT_EQ(FileBytes("qdtvar.def"), previousVarDef);
    EXPECT_EQ(FileBytes("default.pls"), Playlist()) << "the playlist of the save, not rewritten";
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"altmsg.qdt", "big.tpj", "default.pls", "demo.tpj",
                                                         "modbus.adr", "qdtvar.def", "stdmsg.qdt"}));
}

TEST_F(ProjectFileTest, ProjectFileThatCannotBeCreatedLeavesModifiedSet) {
    Model::Modified = true;
    const std::string path = PathOf("missing/demo.tpj");
    EXPECT_FALSE(SaveProjectFile(PathOf("missing"), "demo"));
    ExpectOneBox("unable to open " + path, MsgIcon::Exclamation);
    EXPECT_TRUE(Model::Modified);
    EXPECT_TRUE(FolderEntries().empty());
}

// The project file is written before any device file, so when it breaks off after 5000 bytes the
// device files still belong to the old project and fit the old project file. Modified stays set
// because the changes are not on disk.
TEST_F(ProjectFileTest, FailedProjectFileWriteKeepsThePreviousProjectAndWritesNoDeviceFile) {
    ASSERT_TRUE(SaveProjectFile(folder_, "demo"));
    const std::string previous = FileBytes("demo.tpj");
    const std::string previousMessages = FileBytes("stdmsg.qdt");
    FillProject();
    Model::Modified = true;
    platform::SetWriteFailureAfterBytesForTesting(5000);
    EXPECT_FALSE(SaveProjectFile(folder_, "demo"));
    platform::SetWriteFailureAfterBytesForTesting(std::nullopt);
    ExpectOneBox("No space left on device", MsgIcon::None);
    EXPECT_EQ(FileBytes("demo.tpj"), previous);
    EXPECT_EQ(FileBytes("stdmsg.qdt"), previousMessages);
    EXPECT_TRUE(Model::Modified);
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"altmsg.qdt", "default.pls", "demo.tpj", "modbus.adr",
                                                         "qdtvar.def", "stdmsg.qdt"}));
}

TEST_F(ProjectFileTest, AddressOverflowInTheProjectFileFailsTheSave) {
    Model::Modified = true;
    // This is 2147483644. An address three above it is still the 32-bit maximum, but one four
    // above it no longer fits, so the save stops while it works out the variables' addresses and
    // leaves no file.
    Model::DIAddr = std::numeric_limits<std::int32_t>::max() - 3;
    EXPECT_FALSE(SaveProjectFile(folder_, "demo"));
    ExpectOneBox("Overflow", MsgIcon::None);
    EXPECT_TRUE(Model::Modified);
    EXPECT_TRUE(FolderEntries().empty());
}

TEST_F(ProjectFileTest, FailingDeviceWritersDoNotStopTheSave) {
    const std::string previousPlaylist = "old playlist\r\n";
    WriteFile("default.pls", previousPlaylist);
    WriteFile("modbus.adr", "old\r\n");
    Model::Modified = true;
    // Enough for the project file and nothing more.
    platform::SetWriteFailureAfterBytesForTesting(13569);
    // The limit is the exact size of the default project file and runs on across files, so each
    // device writer fails at its first byte. The save still returns true and clears Modified,
    // because the project file alone holds the whole project.
    EXPECT_TRUE(SaveProjectFile(folder_, "demo"));
    platform::SetWriteFailureAfterBytesForTesting(std::nullopt);
    std::vector<std::string> expected;
    // The writers run in this order, and each shows its own message before the next one starts.
    // Files that existed keep their old bytes; those that did not are not created.
    for (const char* name : {"modbus.adr", "stdmsg.qdt", "altmsg.qdt", "qdtvar.def", "default.pls"})
        expected.push_back("exception occured when writing data to " + PathOf(name));
    EXPECT_EQ(BoxTexts(), expected);
    EXPECT_EQ(Boxes()[4].icon, MsgIcon::Exclamation);
    EXPECT_EQ(FileBytes("demo.tpj"), DefaultProjectFile());
    EXPECT_EQ(FileBytes("default.pls"), previousPlaylist);
    EXPECT_EQ(FileBytes("modbus.adr"), "old\r\n");
    EXPECT_FALSE(Model::Modified);
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"default.pls", "demo.tpj", "modbus.adr"}));
}

TEST_F(ProjectFileTest, HostileProjectFilesOpenWithoutHarm) {
    // What a case leaves: the device files the split wrote (the project file and the
    // playlist aside), the message boxes, and the model (from the defaults) it reads back.
    struct Case {
        const char* name;
        std::string bytes;
        std::map<std::string, std::string> deviceFiles;
        std::vector<std::string> boxes;
        // Applied to a snapshot of the defaults to give the expected model, so each case states
        // only what its file changes.
        std::function<void(ModelSnapshot&)> model;
    };
    std::vector<std::string> hugeLines;
    for (int i = 0; i < 300000; ++i) hugeLines.push_back("TEXT 0 0 \"line " + std::to_string(i) + "\"");
    hugeLines.push_back(std::string(4 << 20, '\xff'));
    std::string hugeMessage;
    // Joins with line ends between the lines but none after the last, which is how the model holds
    // a message.
    for (const std::string& line : hugeLines) hugeMessage += (hugeMessage.empty() ? "" : "\r\n") + line;
    const std::string hugeIp(1 << 20, '9');
    const std::string huge = "[STDMSG.QDT]\r\nDEFMSG STDMSG1\r\n" + Lines(hugeLines) + "ENDMSG\r\n[CONFIG]\r\nIP " + hugeIp + "\r\n";

    std::string everyLineAHeader;
    const char* const headers[] = {"[STDMSG.QDT]", "[altmsg.qdt]", "[QDTVAR.DEF]", "  [Modbus.Adr]  ", "[CONFIG]"};
    // The five headers repeat 8000 times each, so the same files are started over and over. The
    // last of the 40000 is [CONFIG], since 39999 % 5 is 4; the address section that follows is the
    // only one with content.
    for (int i = 0; i < 40000; ++i) everyLineAHeader += std::string(headers[i % 5]) + "\r\n";
    everyLineAHeader += "[MODBUS.ADR]\r\nAnalogInput 9\r\n";

    const std::string varDefMissing = "Unable to open " + PathOf("qdtvar.def");
    const std::string stdMissing = "Unable to open " + PathOf("stdmsg.qdt");
    const std::string altMissing = "Unable to open " + PathOf("altmsg.qdt");
    const std::string adrMissing = "Unable to open " + PathOf("Modbus.adr");
    const std::vector<std::string> threeMissing = {varDefMissing, stdMissing, altMissing};
    // The order is the one in which the open reads the device files: addresses, variables,
    // standard messages, alert messages.
    const std::vector<std::string> fourMissing = {adrMissing, varDefMissing, stdMissing, altMissing};
    const auto unchanged = [](ModelSnapshot&) {};

    // Only CR LF ends a line, so a header followed by a lone line feed runs on into the next text
    // and is no header; neither is one with a tab beside it. A last line without an end is still
    // taken and gets one in the device file. "AnalogIn" is not the full key and changes nothing.
    // The s suffix keeps the bytes behind a NUL.
    const std::vector<Case> cases = {
        {"truncated", "[MODBUS.ADR]\r\nAnalogIn", {{"Modbus.adr", "AnalogIn\r\n"}}, threeMissing, unchanged},
        {"no final line end", "[MODBUS.ADR]\r\nAnalogInput 77", {{"Modbus.adr", "AnalogInput 77\r\n"}}, threeMissing,
         [](ModelSnapshot& m) { m.ai = 77; }},
        {"lone line feeds", "[MODBUS.ADR]\nAnalogInput 5\r\n[CONFIG]\nIP 1\r\n", {}, fourMissing, unchanged},
        {"tabs", "\t[MODBUS.ADR]\r\n[MODBUS.ADR]\t\r\n", {}, fourMissing, unchanged},
        {"NUL and high bytes", "[CONFIG]\r\nIP \0\xfe\r\n[\0]\r\n\xff\xff\r\n"s, {}, fourMissing,
         [](ModelSnapshot& m) { m.ip = "\0\xfe"s; }},
        {"numbers beyond 32 bits", "[MODBUS.ADR]\r\nAnalogInput 1E20\r\n", {{"Modbus.adr", "AnalogInput 1E20\r\n"}},
         {"exception ooccured when reading data", varDefMissing, stdMissing, altMissing}, unchanged},
        {"only line ends", std::string(1 << 20, '\r') + std::string(1 << 20, '\n'), {}, fourMissing, unchanged},
        {"every line a header",
         everyLineAHeader,
         {{"Modbus.adr", "AnalogInput 9\r\n"}, {"StdMsg.qdt", ""}, {"AltMsg.qdt", ""}, {"qdtVar.def", ""}},
         {},
         [](ModelSnapshot& m) { m.ai = 9; }},
        {"many megabytes", huge, {{"StdMsg.qdt", "DEFMSG STDMSG1\r\n" + Lines(hugeLines) + "ENDMSG\r\n"}},
         {adrMissing, varDefMissing, altMissing},
         [&](ModelSnapshot& m) {
             m.std[0] = hugeMessage;
             m.ip = hugeIp;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& entry : FolderEntries()) std::filesystem::remove(PathOf(entry));
        ResetProject();
        ModelSnapshot expected = ModelSnapshot::Take();
        c.model(expected);
        dialogs_->messageBoxes.clear();
        WriteFile("h.tpj", c.bytes);

        EXPECT_TRUE(LoadProjectFile(PathOf("h.tpj")));

        EXPECT_EQ(BoxTexts(), c.boxes);
        std::vector<std::string> entries{"default.pls", "h.tpj"};
        for (const auto& [name, bytes] : c.deviceFiles) {
            entries.push_back(name);
            // Says only how many bytes were found, as printing several megabytes on a failure
            // would bury the message. The size checks on the model below serve the same purpose.
            EXPECT_TRUE(FileBytes(name) == bytes) << name << ": " << FileBytes(name).size() << " bytes";
        }
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(FolderEntries(), entries);
        EXPECT_EQ(FileBytes("default.pls"), Playlist());
        EXPECT_EQ(FileBytes("h.tpj").size(), c.bytes.size()) << "the project file is only read";
        const ModelSnapshot loaded = ModelSnapshot::Take();
        EXPECT_TRUE(loaded == expected);
        EXPECT_EQ(loaded.std[0].size(), expected.std[0].size());
        EXPECT_EQ(loaded.ip.size(), expected.ip.size());
        EXPECT_EQ(loaded.ai, expected.ai);
    }
}

// A project kept behind links, and files of restricted access: a save and an open replace
// the files the links point to, keep the links, and keep each file's permission bits.
TEST_F(ProjectFileTest, SaveAndOpenThroughLinksKeepTheLinksAndTheModes) {
    std::filesystem::create_directory(PathOf("store"));
    WriteFile("store/real.tpj", "old\r\n");
    WriteFile("store/modbus.adr", "old\r\n");
    std::filesystem::permissions(PathOf("store/real.tpj"), std::filesystem::perms(0600));
    std::filesystem::permissions(PathOf("store/modbus.adr"), std::filesystem::perms(0640));
    // One link is relative, resolved from the folder it stands in, and the other is absolute, so
    // both ways of following a link are used.
    std::filesystem::create_symlink("store/real.tpj", PathOf("demo.tpj"));
    std::filesystem::create_symlink(PathOf("store/modbus.adr"), PathOf("modbus.adr"));
    WriteFile("stdmsg.qdt", "old\r\n");
    std::filesystem::permissions(PathOf("stdmsg.qdt"), std::filesystem::perms(0600));
    // status follows links, so for a linked name this would give the target's mode. The mask cuts
    // the result down to the permission bits, which compare with octal numbers such as 0600.
    auto modeOf = [&](const std::string& name) {
        return static_cast<int>(std::filesystem::status(PathOf(name)).permissions() & std::filesystem::perms::mask);
    };

    Model::AIAddr = 1234;
    ASSERT_TRUE(SaveProjectFile(folder_, "demo"));
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(BoxTexts());
    // Replacing the name itself and not its target would turn the link into a regular file and
    // leave the old content in the store folder.
    EXPECT_TRUE(std::filesystem::is_symlink(PathOf("demo.tpj")));
    EXPECT_TRUE(std::filesystem::is_symlink(PathOf("modbus.adr")));
    const std::string project = FileBytes("store/real.tpj");
    EXPECT_EQ(project.substr(0, 8), "[CONFIG]");
    EXPECT_EQ(FileBytes("store/modbus.adr"), "AnalogInput    1234\r\nDigitalInput   100\r\nAlertMessage   300\r\n");
    EXPECT_EQ(modeOf("store/real.tpj"), 0600);
    EXPECT_EQ(modeOf("store/modbus.adr"), 0640);
    EXPECT_EQ(modeOf("stdmsg.qdt"), 0600);

    // The open writes "Modbus.adr", which is the linked file in another case.
    Model::AIAddr = 100;
    ASSERT_TRUE(LoadProjectFile(PathOf("demo.tpj")));
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(BoxTexts());
    // The model was set to 100 before the open, so 1234 must have come from the project file by
    // way of the linked device file.
    EXPECT_EQ(Model::AIAddr, 1234);
    EXPECT_TRUE(std::filesystem::is_symlink(PathOf("modbus.adr")));
    EXPECT_EQ(FileBytes("store/modbus.adr"), "AnalogInput    1234\r\nDigitalInput   100\r\nAlertMessage   300\r\n");
    EXPECT_EQ(modeOf("store/modbus.adr"), 0640);
    EXPECT_EQ(modeOf("stdmsg.qdt"), 0600);
    EXPECT_EQ(FileBytes("store/real.tpj"), project) << "the project file is only read";
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"altmsg.qdt", "default.pls", "demo.tpj", "modbus.adr",
                                                         "qdtvar.def", "stdmsg.qdt", "store"}));
}

// A FIFO or a device node where a save or an open writes a file, at the name itself or at the
// end of a link to another folder: that file is refused with its writer's message (the
// recent-projects file silently), the node stays as it was made, and nothing is left beside
// the name or the node.
struct NodeKind {
    const char* name;
    mode_t type;  // the S_IFMT bits
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter; without it
// a failure would print the raw bytes of the struct.
void PrintTo(const NodeKind& kind, std::ostream* out) { *out << kind.name; }

class ProjectNodeTest : public FilesTest, public ::testing::WithParamInterface<NodeKind> {
protected:
    // Makes the node at path; skips the test where the process may not make it.
    void MakeNode(const std::string& path) {
        // A failed assertion or a skip returns from this function only. The calling test has to
        // look at IsSkipped and HasFatalFailure afterwards, or it would go on without a node.
        if (GetParam().type == S_IFIFO) {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
        } else if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 5)) != 0) {
            // The numbers of /dev/zero, on a node of the test's own.
            GTEST_SKIP() << "mknod: " << std::strerror(errno);
        }
    }
    bool IsNode(const std::string& path) const {
        struct stat st;
        // lstat does not follow a link, so a link at the path does not pass for the node. For a
        // device the number is compared as well, which shows that it was not replaced by another
        // one.
        return ::lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == GetParam().type &&
               (GetParam().type != S_IFCHR || st.st_rdev == makedev(1, 5));
    }
    static std::vector<std::string> EntriesOf(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_P(ProjectNodeTest, FileThatIsNoRegularFileIsRefusedAndLeftAsItIs) {
    if (GetParam().type == S_IFCHR && ::geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
    enum class Run { Save, Open };
    struct Case {
        const char* name;
        Run run;
        std::string node;  // the name that stands for the node, in the project folder or the editor's
        bool inProgramFolder;
        bool result;
        std::vector<std::string> boxes;
        std::vector<std::string> written;  // the other files the run leaves in the project folder
    };
    const std::vector<std::string> deviceFiles{"altmsg.qdt", "default.pls", "modbus.adr", "qdtvar.def"};
    // What survives depends on which file is refused. A refused project file stops a save before
    // the device files; a refused device file costs only itself. In an open, the address section
    // is the first one, so refusing its file leaves nothing but p.tpj.
    const std::vector<Case> cases = {
        {"project file", Run::Save, "demo.tpj", false, false, {"unable to open " + PathOf("demo.tpj")}, {}},
        {"device file", Run::Save, "stdmsg.qdt", false, true, {"unable to open " + PathOf("stdmsg.qdt")},
         {"altmsg.qdt", "default.pls", "demo.tpj", "modbus.adr", "qdtvar.def"}},
        {"recent-projects file", Run::Save, "history.cache", true, true, {},
         {"altmsg.qdt", "default.pls", "demo.tpj", "modbus.adr", "qdtvar.def", "stdmsg.qdt"}},
        {"device file of an open", Run::Open, "Modbus.adr", false, false, {"Unable to open " + PathOf("Modbus.adr")},
         {"p.tpj"}},
        {"project file of an open", Run::Open, "p.tpj", false, false, {"Unable to open " + PathOf("p.tpj")}, {}},
    };
    // Lies in the program folder, so for the project's files the link leads into another folder. A
    // temporary file made beside the target would show up there and not in the project folder.
    const std::string store = programFolder_ + "/store";
    for (const bool linked : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (linked ? ", through a link" : ""));
            // Uses remove_all because the linked rounds leave a store folder with the node inside.
            // The names are listed first and removed afterwards.
            for (const std::string& folder : {folder_, programFolder_})
                for (const std::string& entry : EntriesOf(folder)) std::filesystem::remove_all(folder + "/" + entry);
            ResetProject();
            Model::History = {};
            Model::ProjectDir = folder_;
            Model::ProjectName = "demo";
            Model::Modified = true;
            dialogs_->messageBoxes.clear();
            if (c.run == Run::Open && c.node != "p.tpj") WriteFile("p.tpj", DefaultProjectFile());

            const std::string name = (c.inProgramFolder ? programFolder_ : folder_) + "/" + c.node;
            // name is the path that the save or open uses, and node is where the FIFO or device
            // really is. Without a link the two are the same.
            const std::string node = linked ? store + "/node" : name;
            if (linked) {
                std::filesystem::create_directory(store);
                std::filesystem::create_symlink(node, name);
            }
            MakeNode(node);
            if (IsSkipped() || HasFatalFailure()) return;

            // Opening a FIFO in the usual blocking way waits for its other end, and no one opens
            // that here. A run that did so would hang at this point.
            const bool result = c.run == Run::Save ? SaveProjectFile(folder_, "demo") : LoadProjectFile(PathOf("p.tpj"));

            EXPECT_EQ(result, c.result);
            EXPECT_EQ(BoxTexts(), c.boxes);
            for (const auto& box : Boxes()) EXPECT_EQ(box.icon, MsgIcon::Exclamation);
            EXPECT_TRUE(IsNode(node)) << "the node stays";
            if (linked) {
                EXPECT_TRUE(std::filesystem::is_symlink(name)) << "the link stays";
                EXPECT_EQ(EntriesOf(store), std::vector<std::string>{"node"});
            }
            // Nothing beside the name, the node or the files written.
            std::vector<std::string> project = c.written;
            if (!c.inProgramFolder) project.push_back(c.node);
            std::sort(project.begin(), project.end());
            EXPECT_EQ(FolderEntries(), project);
            std::vector<std::string> program;
            if (c.inProgramFolder) program.push_back(c.node);
            // Only a save that succeeds writes the recent-projects file. In the case where that
            // file is itself the node, its name was already added above.
            if (!c.inProgramFolder && c.run == Run::Save && c.result) program.push_back("history.cache");
            if (linked) program.push_back("store");
            std::sort(program.begin(), program.end());
            EXPECT_EQ(EntriesOf(programFolder_), program);
            if (c.run == Run::Save) {
                // When only the recent-projects file is refused, the save still counts: Modified
                // is cleared and the list in memory has the new entry, although it could not be
                // stored.
                EXPECT_EQ(Model::Modified, !c.result);
                EXPECT_EQ(Model::History[0], c.result ? folder_ + "/demo" : "");
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Nodes, ProjectNodeTest,
                         ::testing::Values(NodeKind{"Fifo", S_IFIFO}, NodeKind{"Device", S_IFCHR}),
                         [](const ::testing::TestParamInfo<NodeKind>& info) { return info.param.name; });

}  // namespace
}  // namespace files_test
