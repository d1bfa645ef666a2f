/*
 * Checks the file that holds the three start addresses and the playlist file that names the
 * regular messages. The address writer puts out one line per key, and the reader first resets the
 * addresses, then applies the lines in order, so the last line of a key wins. The address of the
 * regular messages is not stored: it is derived as the emergency address plus 20. A value that
 * does not fit stops the read with a message box, and what was set before it stays.
 */
#include "editor/files/ModbusAdrFile.h"

#include "FilesTestSupport.h"

namespace files_test {
namespace {

using platform::MsgIcon;
using namespace std::string_literals;

using ModbusAdrFileTest = FilesTest;

TEST_F(ModbusAdrFileTest, ResetProjectWritesTheThreeLinesAsGiven) {
    WriteModbusAdrFile(PathOf("modbus.adr"));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(FileBytes("modbus.adr"), "AnalogInput    100\r\nDigitalInput   100\r\nAlertMessage   300\r\n");
}

TEST_F(ModbusAdrFileTest, PlaylistIsTheFortyRegularMessagesForEveryProject) {
    std::string expected;
    for (int n = 1; n <= 40; ++n) expected += "DISPMSG STDMSG" + std::to_string(n) + "\r\n";
    WritePlaylistFile(PathOf("default.pls"));
    EXPECT_EQ(FileBytes("default.pls"), expected);
    // Changes to texts and addresses must leave the playlist alone; it lists the names STDMSG1 to
    // STDMSG40 and nothing from the model.
    Model::StdMsgs[0] = "TEXT 0 0 \"x\"";
    Model::AltMsgAddr = 1;
    WritePlaylistFile(PathOf("default.pls"));
    EXPECT_EQ(FileBytes("default.pls"), expected);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ModbusAdrFileTest, WritingAndReadingBackPutsTheRegularMessagesBehindTheEmergencyOnes) {
    Model::AIAddr = -7;
    // Negative values and values above 16 bits pass through both ways unchanged.
    Model::DIAddr = 70000;
    Model::AltMsgAddr = 500;
    // This value is lost on purpose: the file has no line for it, and the read below sets 500 + 20
    // = 520.
    Model::StdMsgAddr = 9;
    WriteModbusAdrFile(PathOf("modbus.adr"));
    EXPECT_EQ(FileBytes("modbus.adr"), "AnalogInput    -7\r\nDigitalInput   70000\r\nAlertMessage   500\r\n");
    // Puts the defaults back, so that the values checked below must come from the file.
    ResetModbusAddresses();
    ReadModbusAdrFile(PathOf("modbus.adr"));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Model::AIAddr, -7);
    EXPECT_EQ(Model::DIAddr, 70000);
    EXPECT_EQ(Model::AltMsgAddr, 500);
    EXPECT_EQ(Model::StdMsgAddr, 520);
}

struct AddressCase {
    const char* name;
    std::string bytes;
    // The four addresses expected after the read. A key that the file does not set keeps its
    // default: 100, 100 and 300, with 320 derived from the last.
    std::int32_t ai, di, alt, std;
};

std::vector<AddressCase> AddressCases() {
    // A key matches as the start of a line in any case, and the one character behind it is skipped
    // unread. "AnalogInput=250" therefore gives 250, but "AnalogInput250" gives 50, and
    // "ALERTMESSAGEX40" gives 40 and thus 60. Tabs inside a value are dropped, so "5", tab, "6" is
    // 56. A fraction of one half goes to the even neighbour: 100.5 to 100, 101.5 to 102. Text that
    // is no number counts as 0. The literal with "9" is split because a hex escape would otherwise
    // swallow that digit.
    return {
        {"NoAlertMessageLineKeepsTheDefaults", "AnalogInput    1\r\nDigitalInput   2\r\n", 1, 2, 300, 320},
        {"LowerCaseKeyAndABlank", "analoginput 250\r\n", 250, 100, 300, 320},
        {"EqualsSignRightAfterTheKey", "AnalogInput=250\r\n", 250, 100, 300, 320},
        {"DigitsRightAfterTheKeyLoseTheFirst", "AnalogInput250\r\n", 50, 100, 300, 320},
        {"KeyAsTheStartOfALongerWord", "DigitalInputs 7\r\nALERTMESSAGEX40\r\n", 100, 7, 40, 60},
        {"ValueThatIsNoNumberIsZero", "DigitalInput   abc\r\n", 100, 0, 300, 320},
        {"KeyWithoutValueIsZero", "AlertMessage\r\n", 100, 100, 0, 20},
        {"HalvesGoToEven", "AnalogInput    100.5\r\nDigitalInput   101.5\r\n", 100, 102, 300, 320},
        {"NegativeValue", "AlertMessage   -30\r\n", 100, 100, -30, -10},
        {"LastLineOfAKeyCounts", "AnalogInput 1\r\nAnalogInput 2\r\n", 2, 100, 300, 320},
        {"BlanksAroundTheLine", "   DigitalInput    5   \r\n", 100, 5, 300, 320},
        {"TabBeforeTheKeyHidesIt", "\tAnalogInput 5\r\n", 100, 100, 300, 320},
        {"TabsInsideTheValueAreIgnored", "AnalogInput \t5\t6\r\n", 56, 100, 300, 320},
        {"OtherLinesAreSkipped", "[MODBUS.ADR]\r\n\r\nfoo 1\r\nAnalog 5\r\n", 100, 100, 300, 320},
        {"LastLineWithoutLineEnd", "AlertMessage   400", 100, 100, 400, 420},
        {"LoneLineFeedJoinsLines", "AnalogInput 5\nDigitalInput 6\r\n", 5, 100, 300, 320},
        {"NulAndHighBytes", "AnalogInput \x00\xff" "9\r\n\xff\x00junk\r\n"s, 100 * 0, 100, 300, 320},
        {"HexValue", "DigitalInput &H10\r\n", 100, 16, 300, 320},
        {"EmptyFile", "", 100, 100, 300, 320},
    };
}

class ModbusAdrReadTest : public FilesTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(ModbusAdrReadTest, ReadsTheKeys) {
    const AddressCase& c = GetParam();
    Model::AIAddr = Model::DIAddr = Model::AltMsgAddr = Model::StdMsgAddr = 1;  // the reader resets first
    // The case of the extension differs from the path read below, so the lookup without regard to
    // case is covered here too.
    WriteFile("Modbus.ADR", c.bytes);
    ReadModbusAdrFile(PathOf("Modbus.adr"));
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(BoxTexts());
    EXPECT_EQ(Model::AIAddr, c.ai);
    EXPECT_EQ(Model::DIAddr, c.di);
    EXPECT_EQ(Model::AltMsgAddr, c.alt);
    EXPECT_EQ(Model::StdMsgAddr, c.std);
}

INSTANTIATE_TEST_SUITE_P(Cases, ModbusAdrReadTest, ::testing::ValuesIn(AddressCases()),
                         [](const ::testing::TestParamInfo<AddressCase>& info) { return info.param.name; });

TEST_F(ModbusAdrFileTest, MissingFileShowsItsPathAndLeavesTheDefaults) {
    Model::AIAddr = Model::DIAddr = Model::AltMsgAddr = Model::StdMsgAddr = 1;
    ReadModbusAdrFile(PathOf("Modbus.adr"));
    ExpectOneBox("Unable to open " + PathOf("Modbus.adr"), MsgIcon::None);
    // The reset comes before the file is opened, so a missing file still replaces the earlier
    // addresses by the defaults. The message reader, in contrast, leaves its list untouched.
    EXPECT_EQ(Model::AIAddr, 100);
    EXPECT_EQ(Model::DIAddr, 100);
    EXPECT_EQ(Model::AltMsgAddr, 300);
    EXPECT_EQ(Model::StdMsgAddr, 320);
}

TEST_F(ModbusAdrFileTest, ValueBeyond32BitsStopsTheRead) {
    // The second value is above 2147483647. The conversion fails before anything is assigned, so
    // DIAddr keeps its default, and the third line is not read.
    WriteFile("modbus.adr", "AnalogInput 5\r\nDigitalInput 99999999999\r\nAlertMessage 7\r\n");
    ReadModbusAdrFile(PathOf("modbus.adr"));
    ExpectOneBox("exception ooccured when reading data", MsgIcon::None);
    EXPECT_EQ(Model::AIAddr, 5) << "set before the failure";
    EXPECT_EQ(Model::DIAddr, 100);
    EXPECT_EQ(Model::AltMsgAddr, 300) << "never reached";
}

TEST_F(ModbusAdrFileTest, EmergencyAddressTooLargeForTheRegularOnesKeepsTheEarlierRegularAddress) {
    // The second address fits into 32 bits, but adding 20 to it does not. It is assigned before
    // the sum is formed, so AltMsgAddr has the new value while StdMsgAddr keeps 100 + 20 = 120
    // from the first line. The third line is not read.
    WriteFile("modbus.adr", "AlertMessage 100\r\nAlertMessage 2147483640\r\nAnalogInput 5\r\n");
    ReadModbusAdrFile(PathOf("modbus.adr"));
    ExpectOneBox("exception ooccured when reading data", MsgIcon::None);
    EXPECT_EQ(Model::AltMsgAddr, 2147483640);
    EXPECT_EQ(Model::StdMsgAddr, 120);
    EXPECT_EQ(Model::AIAddr, 100);
}

TEST_F(ModbusAdrFileTest, FailedWritesLeaveThePreviousFilesIntact) {
    WriteFile("modbus.adr", "AnalogInput    1\r\n");
    WriteFile("default.pls", "old\r\n");
    // Less than either writer puts out, so both fail partway. The limit stays in force across the
    // two calls, and each reports its own path.
    platform::SetWriteFailureAfterBytesForTesting(10);
    WriteModbusAdrFile(PathOf("modbus.adr"));
    WritePlaylistFile(PathOf("default.pls"));
    platform::SetWriteFailureAfterBytesForTesting(std::nullopt);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"exception occured when writing data to " + PathOf("modbus.adr"),
                                                   "exception occured when writing data to " + PathOf("default.pls")}));
    EXPECT_EQ(Boxes()[1].icon, MsgIcon::Exclamation);
    EXPECT_EQ(FileBytes("modbus.adr"), "AnalogInput    1\r\n");
    EXPECT_EQ(FileBytes("default.pls"), "old\r\n");
    // The two old names and nothing else: a failed write leaves no partial file in the folder.
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"default.pls", "modbus.adr"}));
}

TEST_F(ModbusAdrFileTest, WritersThatCannotCreateTheirFileShowThePath) {
    WriteModbusAdrFile(PathOf("gone/modbus.adr"));
    WritePlaylistFile(PathOf("gone/default.pls"));
    // One box for each call, in call order; the first failure does not keep the second writer from
    // trying.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"unable to open " + PathOf("gone/modbus.adr"),
                                                   "unable to open " + PathOf("gone/default.pls")}));
    EXPECT_EQ(Boxes()[0].icon, MsgIcon::Exclamation);
}

TEST_F(ModbusAdrFileTest, AFileOfManyMegabytesWithAHugeValueIsRead) {
    std::string bytes;
    for (int n = 0; n < 200000; ++n) bytes += "junk line " + std::to_string(n) + "\r\n";
    // 4194304 leading zeros do not count towards the size of the value, so this reads as 42.
    bytes += "AnalogInput " + std::string(4 << 20, '0') + "42\r\n";
    // The same number of zeros behind a 1 is far beyond 32 bits, so the read ends here with a box.
    // AIAddr was set on the line before and keeps its 42.
    bytes += "DigitalInput 1" + std::string(4 << 20, '0') + "\r\n";
    WriteFile("modbus.adr", bytes);
    ReadModbusAdrFile(PathOf("modbus.adr"));
    EXPECT_EQ(Model::AIAddr, 42);
    ExpectOneBox("exception ooccured when reading data", MsgIcon::None);
}

}  // namespace
}  // namespace files_test
