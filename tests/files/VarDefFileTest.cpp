/*
 * Tests the writer and the reader of a variable definition file made of DEFVAR ... ENDVAR blocks,
 * which exchange their data through the global Model. The expected default text is built here and
 * compared byte for byte, while small block builders feed the reader single cases. The reader
 * resets the variables, then places a block by its address relative to Model::AIAddr for floats or
 * Model::DIAddr for booleans, so a test sets these before it reads or writes. Failures are
 * observed as message boxes, together with what stays in the model and on disk.
 */
#include "editor/files/VarDefFile.h"

#include "FilesTestSupport.h"

#include <limits>

namespace files_test {
namespace {

using platform::MsgIcon;
using namespace std::string_literals;

// Builds the text expected for the default variables. Floats lie two addresses apart, so RegVar1
// is at 100 and RegVar64 at 226; booleans lie one apart, so CoilVar32 is at 131. The indentation
// is part of what the writer must reproduce.
std::string DefaultVarDefFile() {
    std::string bytes;
    for (int n = 1; n <= 64; ++n)
        bytes += Lines({"DEFVAR RegVar" + std::to_string(n), "    type      float",
                        "    address   " + std::to_string(100 + 2 * (n - 1)), "    default   0.0", "    width     7",
                        "    precision 3", "ENDVAR"});
    for (int n = 1; n <= 32; ++n)
        bytes += Lines({"DEFVAR CoilVar" + std::to_string(n), "    type      bit",
                        "    address   " + std::to_string(100 + n - 1), "    default   0", "    ON        \"ON\"",
                        "    OFF       \"OFF\"", "ENDVAR"});
    return bytes;
}

// Unlike the writer's output, these lines are not indented, so the reader has to accept both
// forms. The values 1.5, 5 and 1 tell a filled entry from a reset one, which holds 0.0, 7 and 3.
std::string FloatBlock(const std::string& name, const std::string& address, const std::string& defaultValue = "1.5",
                       const std::string& width = "5", const std::string& precision = "1") {
    return Lines({"DEFVAR " + name, "type float", "address " + address, "default " + defaultValue, "width " + width,
                  "precision " + precision, "ENDVAR"});
}

std::string BitBlock(const std::string& name, const std::string& address, const std::string& defaultValue = "1",
                     const std::string& on = "\"An\"", const std::string& off = "\"Aus\"") {
    return Lines({"DEFVAR " + name, "type bit", "address " + address, "default " + defaultValue, "ON " + on,
                  "OFF " + off, "ENDVAR"});
}

using VarDefFileTest = FilesTest;

TEST_F(VarDefFileTest, ResetProjectWritesTheFileAsGiven) {
    WriteVarDefFile(PathOf("qdtvar.def"));
    EXPECT_TRUE(Boxes().empty());
    const std::string bytes = FileBytes("qdtvar.def");
    EXPECT_EQ(bytes, DefaultVarDefFile());
    // 96 blocks of 7 lines: 64 * 7 + 32 * 7 = 672.
    EXPECT_EQ(CountLineEnds(bytes), 672u);
}

TEST_F(VarDefFileTest, NegativeStartAddressIsWrittenWithItsSign) {
    Model::AIAddr = -10;
    Model::DIAddr = -1;
    platform::MemoryLineSink sink;
    WriteVarDefLines(sink);
    auto lines = platform::SplitLines(sink.Bytes());
    EXPECT_EQ(lines[2], "    address   -10");
    // A block has 7 lines with the address in the third, so this is float entry 5: -10 + 2 * 5 =
    // 0. The booleans follow after 64 such blocks.
    EXPECT_EQ(lines[7 * 5 + 2], "    address   0");
    EXPECT_EQ(lines[64 * 7 + 2], "    address   -1");
    EXPECT_EQ(lines[64 * 7 + 7 + 2], "    address   0");
}

TEST_F(VarDefFileTest, WritingAndReadingBackRestoresEveryVariable) {
    // Default values differ from float to float, and texts from boolean to boolean, so a block
    // read into the wrong slot shows up.
    for (int i = 0; i < kRegVarCount; ++i)
        Model::RegVars[i] = {Model::RegVars[i].Name, std::to_string(i) + ".25", std::to_string(i % 9 + 1),
                             std::to_string(i % 4)};
    for (int i = 0; i < kCoilVarCount; ++i)
        Model::CoilVars[i] = {Model::CoilVars[i].Name, std::to_string(i % 2), "on " + std::to_string(i),
                              "off " + std::to_string(i)};
    Model::CoilVars[3].Param1 = "  padded  ";       // quotes keep the blanks
    Model::CoilVars[4].Param1 = "say \"yes\"";      // inner quotes come back whole
    Model::CoilVars[5].Param2 = "";                 // empty text comes back empty
    Model::RegVars[6].DefValue = "  7.5  ";         // loses its blanks
    Model::RegVars[7].DefValue = "";                // comes back as "0.0"
    Model::CoilVars[8].DefValue = "";               // comes back as "0"
    Model::RegVars[9].Param1 = "";                  // comes back as "7"
    Model::RegVars[9].Param2 = "";                  // comes back as "3"
    // Copied before the read overwrites the model. Only entries whose text changes on the way are
    // corrected below; booleans 3, 4 and 5 must come back exactly as written.
    const auto regWritten = Model::RegVars;
    const auto coilWritten = Model::CoilVars;
    WriteVarDefFile(PathOf("qdtvar.def"));
    ReadVarDefFile(PathOf("qdtvar.def"));
    EXPECT_TRUE(Boxes().empty());

    auto regExpected = regWritten;
    auto coilExpected = coilWritten;
    regExpected[6].DefValue = "7.5";
    regExpected[7].DefValue = "0.0";
    coilExpected[8].DefValue = "0";
    regExpected[9].Param1 = "7";
    regExpected[9].Param2 = "3";
    for (int i = 0; i < kRegVarCount; ++i) EXPECT_EQ(Model::RegVars[i], regExpected[i]) << "float " << i;
    for (int i = 0; i < kCoilVarCount; ++i) EXPECT_EQ(Model::CoilVars[i], coilExpected[i]) << "boolean " << i;
}

TEST_F(VarDefFileTest, TheAddressDecidesNotTheName) {
    for (auto& var : Model::RegVars) var.DefValue = "written";
    WriteVarDefFile(PathOf("qdtvar.def"));
    // Moving the start after the write shifts the slots: the block at 226 goes to (226 - 200) / 2
    // = 13, while the one at 198 gives -1 and is dropped. Entries 14 to 63 get no block and show
    // the reset default.
    Model::AIAddr = 200;
    ReadVarDefFile(PathOf("qdtvar.def"));
    // Addresses 200 to 226 (blocks 51 to 64) land in entries 0 to 13.
    for (int i = 0; i < kRegVarCount; ++i)
        EXPECT_EQ(Model::RegVars[i].DefValue, i <= 13 ? "written" : "0.0") << "float " << i;
    EXPECT_EQ(Model::RegVars[0].Name, "RegVar1") << "names are never read";
}

// Reading a file into reset variables, with the start addresses 100 and 100.
struct PlaceCase {
    const char* name;
    std::string bytes;
    std::vector<std::pair<int, VarDef>> floats;    // entries that change
    std::vector<std::pair<int, VarDef>> booleans;  // entries that change
};

// The slot n counts from 0 but the names count from 1, so Float(0, ...) expects RegVar1. That is
// the name the reset gives; the one in the block has no effect.
VarDef Float(int n, const std::string& def, const std::string& width, const std::string& precision) {
    return {"RegVar" + std::to_string(n + 1), def, width, precision};
}
VarDef Bit(int n, const std::string& def, const std::string& on, const std::string& off) {
    return {"CoilVar" + std::to_string(n + 1), def, on, off};
}

// A float slot is (address - 100) / 2, with halves going to the even neighbour: 99 gives -0.5 and
// 101 gives 0.5, both slot 0, while 103 gives 1.5 and 105 gives 2.5, both slot 2. At the top, 225
// gives 62.5 and goes to 62, but 227 gives 63.5, rounds to 64 and falls beyond the last slot. A
// boolean slot is address - 100, so 131 is slot 31 and 132 is dropped.
std::vector<PlaceCase> PlaceCases() {
    const VarDef f0 = Float(0, "1.5", "5", "1");
    // A block counts only if a bare ENDVAR closes it and it gives a known type and an address.
    // Absent keys take block defaults rather than reset values: a boolean without ON and OFF gets
    // empty texts, although the reset gives ON and OFF. An address that is no number reads as 0
    // and so lies below the start, and &H65 is 101, hence slot 1. The s suffix keeps the NUL byte
    // in the string.
    return {
        {"HalfBelowStartGoesToEntry0", FloatBlock("x", "99"), {{0, f0}}, {}},
        {"HalfAboveStartGoesToEntry0", FloatBlock("x", "101"), {{0, f0}}, {}},
        {"OneAndAHalfGoesToEntry2", FloatBlock("x", "103"), {{2, Float(2, "1.5", "5", "1")}}, {}},
        {"TwoAndAHalfGoesToEntry2", FloatBlock("x", "105"), {{2, Float(2, "1.5", "5", "1")}}, {}},
        {"Address225GoesToEntry62", FloatBlock("x", "225"), {{62, Float(62, "1.5", "5", "1")}}, {}},
        {"Address227IsDropped", FloatBlock("x", "227"), {}, {}},
        {"FractionalAddressRoundsFirst", FloatBlock("x", "102.5"), {{1, Float(1, "1.5", "5", "1")}}, {}},
        {"LastBooleanSlot", BitBlock("x", "131"), {}, {{31, Bit(31, "1", "An", "Aus")}}},
        {"BooleanBeyondTheLastIsDropped", BitBlock("x", "132"), {}, {}},
        {"BooleanBelowTheStartIsDropped", BitBlock("x", "99"), {}, {}},
        {"BooleanWithoutOnAndOffHasEmptyTexts", Lines({"DEFVAR b", "type BIT", "address 100", "ENDVAR"}), {},
         {{0, Bit(0, "0", "", "")}}},
        {"FloatWithoutWidthAndPrecisionGetsTheBlockDefaults", Lines({"DEFVAR f", "type float", "address 100", "ENDVAR"}),
         {{0, Float(0, "0.0", "7", "3")}}, {}},
        {"NameOfABooleanWithFloatTypeFillsAFloat", FloatBlock("CoilVar3", "104"), {{2, Float(2, "1.5", "5", "1")}}, {}},
        {"TypeInAnyCase", Lines({"DEFVAR a", "TyPe FlOaT", "address 100", "ENDVAR"}), {{0, Float(0, "0.0", "7", "3")}},
         {}},
        {"OtherTypeIsDropped", Lines({"DEFVAR a", "type string", "address 100", "ENDVAR"}), {}, {}},
        {"MissingAddressIsDropped", Lines({"DEFVAR a", "type float", "ENDVAR"}), {}, {}},
        {"KeysInAnyCase",
         Lines({"defvar a", "TYPE float", "Address 100", "DEFAULT 2", "Width 9", "PRECISION 4", "endvar"}),
         {{0, Float(0, "2", "9", "4")}}, {}},
        {"EndvarWithTextBehindDoesNotEndTheBlock",
         Lines({"DEFVAR a", "type float", "address 100", "ENDVAR now"}) + Lines({"default 5", "ENDVAR"}),
         {{0, Float(0, "5", "7", "3")}}, {}},
        {"BlockMeetingTheNextDefvarIsDropped",
         Lines({"DEFVAR a", "type float", "address 100"}) + FloatBlock("b", "102"), {{1, Float(1, "1.5", "5", "1")}},
         {}},
        {"SeveralBlanksBetweenKeyAndValue", Lines({"DEFVAR a", "type      float", "address     100", "ENDVAR"}),
         {{0, Float(0, "0.0", "7", "3")}}, {}},
        {"KeyWithoutValueKeepsTheBlockDefault",
         Lines({"DEFVAR a", "type float", "address 100", "width   ", "precision", "ENDVAR"}),
         {{0, Float(0, "0.0", "7", "3")}}, {}},
        {"DefvarWithoutNameAfterAClosedBlockOpensNone",
         FloatBlock("a", "100") + Lines({"DEFVAR", "type float", "address 102", "ENDVAR"}), {{0, f0}}, {}},
        {"LaterBlockInTheSameSlotWins", FloatBlock("a", "100") + FloatBlock("b", "101", "9"),
         {{0, Float(0, "9", "5", "1")}}, {}},
        {"ShortOnTextIsSkipped",
         Lines({"DEFVAR b", "type bit", "address 100", "ON \"\"", "OFF \"x\"", "ENDVAR"}), {},
         {{0, Bit(0, "0", "", "x")}}},
        {"TabInsteadOfABlankHidesTheLine", Lines({"DEFVAR a", "type\tfloat", "address 100", "ENDVAR"}), {}, {}},
        {"LastLineWithoutLineEnd", "DEFVAR a\r\ntype float\r\naddress 100\r\nENDVAR", {{0, Float(0, "0.0", "7", "3")}},
         {}},
        {"TruncatedBlockIsDropped", "DEFVAR a\r\ntype float\r\naddress 100\r\nEND", {}, {}},
        {"LoneLineFeedsJoinLines", "DEFVAR a\r\ntype float\naddress 100\r\nENDVAR\r\n", {}, {}},
        {"NulAndHighBytesInTexts",
         "DEFVAR b\r\ntype bit\r\naddress 101\r\ndefault \xff\r\nON \"\0\xe4\"\r\nENDVAR\r\n"s, {},
         {{1, Bit(1, "\xff", "\0\xe4"s, "")}}},
        {"AddressThatIsNoNumberIsZero", Lines({"DEFVAR b", "type bit", "address none", "ENDVAR"}), {}, {}},
        {"HexAddress", BitBlock("b", "&H65"), {}, {{1, Bit(1, "1", "An", "Aus")}}},
        {"EmptyFile", "", {}, {}},
    };
}

class VarDefPlaceTest : public FilesTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(VarDefPlaceTest, PlacesBlocksByAddress) {
    const PlaceCase& c = GetParam();
    // The expectation is the untouched model with the listed slots replaced, so these copies must
    // be made before the stale values go in.
    auto floats = Model::RegVars;
    auto booleans = Model::CoilVars;
    for (const auto& [slot, var] : c.floats) floats[slot] = var;
    for (const auto& [slot, var] : c.booleans) booleans[slot] = var;
    for (auto& var : Model::RegVars) var.DefValue = "stale";  // the reader resets first
    // Written in upper case and read in lower case, so the reader must find the file whatever the
    // case of its name.
    WriteFile("QDTVAR.DEF", c.bytes);
    ReadVarDefFile(PathOf("qdtvar.def"));
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(BoxTexts());
    for (int i = 0; i < kRegVarCount; ++i) EXPECT_EQ(Model::RegVars[i], floats[i]) << "float " << i;
    for (int i = 0; i < kCoilVarCount; ++i) EXPECT_EQ(Model::CoilVars[i], booleans[i]) << "boolean " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, VarDefPlaceTest, ::testing::ValuesIn(PlaceCases()),
                         [](const ::testing::TestParamInfo<PlaceCase>& info) { return info.param.name; });

TEST_F(VarDefFileTest, MissingFileShowsItsPathAndLeavesTheDefaults) {
    // The stale value proves that the reset comes before the attempt to open, since the default is
    // back although nothing was read.
    Model::RegVars[0].DefValue = "stale";
    ReadVarDefFile(PathOf("qdtvar.def"));
    ExpectOneBox("Unable to open " + PathOf("qdtvar.def"), MsgIcon::None);
    EXPECT_EQ(Model::RegVars[0].DefValue, "0.0");
}

TEST_F(VarDefFileTest, AddressBeyond32BitsStopsTheReadAndKeepsTheBlocksBefore) {
    struct Case {
        std::string address;
        std::int32_t startAddress;
    };
    // The first three addresses do not fit 32 bits. The last one does, but its distance from the
    // start does not: 2147483647 - (-100) = 2147483747.
    for (const Case& c : {Case{"4294967296", 100}, Case{"-2147483649", 100}, Case{"1E300", 100},
                          Case{"2147483647", -100}}) {
        SCOPED_TRACE(c.address);
        dialogs_->messageBoxes.clear();
        Model::AIAddr = c.startAddress;
        // Block a lands in entry 0 and block c would land in entry 1. Entry 1 keeping its default
        // proves that the read stopped at b instead of skipping it.
        WriteFile("qdtvar.def", FloatBlock("a", std::to_string(c.startAddress)) + FloatBlock("b", c.address) +
                                    FloatBlock("c", std::to_string(c.startAddress + 2)));
        ReadVarDefFile(PathOf("qdtvar.def"));
        ExpectOneBox("exception ooccured when reading data", MsgIcon::None);
        EXPECT_EQ(Model::RegVars[0].DefValue, "1.5") << "placed before the failure";
        EXPECT_EQ(Model::RegVars[1].DefValue, "0.0") << "never reached";
    }
}

TEST_F(VarDefFileTest, WriterOverflowLeavesThePreviousFileIntact) {
    WriteFile("qdtvar.def", "previous\r\n");
    // Entry 5 still fits, exactly at the largest 32-bit value, but entry 6 would need 2 more.
    Model::AIAddr = std::numeric_limits<std::int32_t>::max() - 10;
    WriteVarDefFile(PathOf("qdtvar.def"));
    ExpectOneBox("exception occured when writing data to " + PathOf("qdtvar.def"), MsgIcon::Exclamation);
    EXPECT_EQ(FileBytes("qdtvar.def"), "previous\r\n");
    // No temporary file may stay beside the old one.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"qdtvar.def"});
}

TEST_F(VarDefFileTest, FailedWriteMidwayLeavesThePreviousFileIntact) {
    WriteFile("qdtvar.def", DefaultVarDefFile());
    Model::RegVars[0].DefValue = "changed";
    // The whole text is far longer than 2000 bytes, so the failure strikes before it is complete.
    // The limit is lifted right after the write so that it cannot reach later ones.
    platform::SetWriteFailureAfterBytesForTesting(2000);
    WriteVarDefFile(PathOf("qdtvar.def"));
    platform::SetWriteFailureAfterBytesForTesting(std::nullopt);
    ExpectOneBox("exception occured when writing data to " + PathOf("qdtvar.def"), MsgIcon::Exclamation);
    EXPECT_EQ(FileBytes("qdtvar.def"), DefaultVarDefFile());
}

TEST_F(VarDefFileTest, WriterThatCannotCreateTheFileShowsItsPath) {
    std::filesystem::create_directory(PathOf("qdtvar.def"));  // a folder stands in the way
    WriteVarDefFile(PathOf("qdtvar.def"));
    ExpectOneBox("unable to open " + PathOf("qdtvar.def"), MsgIcon::Exclamation);
}

TEST_F(VarDefFileTest, AFileOfManyMegabytesIsReadInBoundedTime) {
    std::string bytes;
    // Slots repeat every 64 blocks and the later block wins. The last one, n = 99999, goes to slot
    // 31 since 99999 % 64 = 31; slot 63 was last filled 32 blocks earlier, by n = 99967.
    for (int n = 0; n < 100000; ++n) bytes += FloatBlock("v", std::to_string(100 + 2 * (n % 64)), std::to_string(n));
    // The 4 MiB name makes one very long line. The block has no ON text, so an empty Param1 in
    // place of the reset's ON proves that the reader got past that line.
    bytes += "DEFVAR " + std::string(4 << 20, 'N') + "\r\ntype bit\r\naddress 100\r\nENDVAR\r\n";
    WriteFile("qdtvar.def", bytes);
    ReadVarDefFile(PathOf("qdtvar.def"));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Model::RegVars[31].DefValue, "99999");
    EXPECT_EQ(Model::RegVars[63].DefValue, "99967");
    EXPECT_EQ(Model::CoilVars[0].Param1, "");
}

}  // namespace
}  // namespace files_test
