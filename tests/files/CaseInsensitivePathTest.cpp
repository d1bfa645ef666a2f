/*
 * Checks that a path whose last component differs from the name on disk only in case leads to the
 * existing file, and that the editor's readers and writers find their files this way. Each test
 * creates files in the fixture's fresh folder and then asks for them in another case. A path
 * without a match comes back unchanged and raises no error, so a caller can go on to create the
 * file or report it missing.
 */
#include "platform/CaseInsensitivePath.h"

#include "editor/files/MessageFiles.h"
#include "editor/files/ModbusAdrFile.h"

#include "FilesTestSupport.h"

namespace files_test {
namespace {

using CaseInsensitivePathTest = FilesTest;

TEST_F(CaseInsensitivePathTest, ResolvesTheLastComponentWhateverItsCase) {
    WriteFile("Modbus.adr", "x");
    EXPECT_EQ(platform::ResolvePathNoCase(PathOf("modbus.adr")), PathOf("Modbus.adr"));
    EXPECT_EQ(platform::ResolvePathNoCase(PathOf("MODBUS.ADR")), PathOf("Modbus.adr"));
    EXPECT_EQ(platform::ResolvePathNoCase(PathOf("Modbus.adr")), PathOf("Modbus.adr"));
    EXPECT_EQ(platform::ResolvePathNoCase(PathOf("modbus.adr2")), PathOf("modbus.adr2")) << "no such file";
    EXPECT_EQ(platform::ResolvePathNoCase(PathOf("nowhere/modbus.adr")), PathOf("nowhere/modbus.adr"));
    // Here the path ends in the slash behind the folder, so there is no last component to match.
    EXPECT_EQ(platform::ResolvePathNoCase(PathOf("")), PathOf(""));
}

// The mixed-case file wins even when the lower-case name is asked for exactly. An exact match gets
// no preference, so all spellings reach one file.
TEST_F(CaseInsensitivePathTest, SeveralVariantsResolveToTheSameFileWhicheverCaseIsAsked) {
    WriteFile("stdmsg.qdt", "lower");
    WriteFile("StdMsg.qdt", "mixed");
    for (const char* asked : {"stdmsg.qdt", "StdMsg.qdt", "STDMSG.QDT"})
        EXPECT_EQ(platform::ResolvePathNoCase(PathOf(asked)), PathOf("StdMsg.qdt")) << asked;
}

TEST_F(CaseInsensitivePathTest, OnlyTheLastComponentIsMatched) {
    std::filesystem::create_directory(PathOf("Sub"));
    EXPECT_EQ(platform::ResolvePathNoCase(PathOf("sub/x")), PathOf("sub/x"));
}

TEST_F(CaseInsensitivePathTest, WritersReplaceTheFileThatIsThereInAnotherCase) {
    WriteFile("MODBUS.ADR", "old\r\n");
    WriteModbusAdrFile(PathOf("modbus.adr"));
    // One entry under the old name shows that the writer replaced the file and put no second one
    // beside it.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"MODBUS.ADR"});
    EXPECT_EQ(FileBytes("MODBUS.ADR"), "AnalogInput    100\r\nDigitalInput   100\r\nAlertMessage   300\r\n");
}

TEST_F(CaseInsensitivePathTest, ReadersFindTheFileThatIsThereInAnotherCase) {
    WriteFile("ALTMSG.QDT", "DEFMSG ALTMSG1\r\nfound\r\nENDMSG\r\n");
    ReadAltMsgFile(PathOf("altmsg.qdt"));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Model::AltMsgs[0], "found");
}

}  // namespace
}  // namespace files_test
