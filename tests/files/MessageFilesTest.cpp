/*
 * Checks how the lists of regular and emergency messages are written to text files and read back,
 * with each message as a block between a DEFMSG and an ENDMSG line. The tests fill the model's
 * lists, call a writer or reader on a path in the fixture's folder, and compare the bytes, the
 * entries and the recorded message boxes. Blocks fill entries by their order in the file, whatever
 * their labels say. Failures inside the line routines are thrown, and the file procedures turn
 * them into a message box.
 */
#include "editor/files/MessageFiles.h"

#include "FilesTestSupport.h"

#include <map>

namespace files_test {
namespace {

using platform::MsgIcon;
using namespace std::string_literals;

// Builds what a reset list should look like on disk. A block has three lines, so 40 messages give
// 120 line ends and 20 give 60.
std::string DefaultMessageFile(const std::string& prefix, int count) {
    std::string bytes;
    for (int n = 1; n <= count; ++n) bytes += Lines({"DEFMSG " + prefix + std::to_string(n), "CLEAR", "ENDMSG"});
    return bytes;
}

using MessageFilesTest = FilesTest;

TEST_F(MessageFilesTest, ResetProjectWritesBothFilesAsGiven) {
    WriteStdMsgFile(PathOf("stdmsg.qdt"));
    WriteAltMsgFile(PathOf("altmsg.qdt"));
    EXPECT_TRUE(Boxes().empty());
    const std::string stdBytes = FileBytes("stdmsg.qdt");
    const std::string alt = FileBytes("altmsg.qdt");
    EXPECT_EQ(stdBytes, DefaultMessageFile("STDMSG", 40));
    EXPECT_EQ(alt, DefaultMessageFile("ALTMSG", 20));
    EXPECT_EQ(CountLineEnds(stdBytes), 120u);
    EXPECT_EQ(CountLineEnds(alt), 60u);
    // The first block without its last line end: 14 + 2 + 5 + 2 + 6 = 29 bytes.
    EXPECT_EQ(stdBytes.substr(0, 29), "DEFMSG STDMSG1\r\nCLEAR\r\nENDMSG");
}

TEST_F(MessageFilesTest, WriterKeepsTheTextsLineBreaksAndOnlyTheEmptyTextBecomesClear) {
    Model::StdMsgs[0] = "";
    // A break inside a text simply becomes a line end in the file, so this entry fills three lines
    // between its header and its end.
    Model::StdMsgs[1] = "CLEAR\r\nTEXT 0 0 \"a\"\r\nACT STILL 500";
    Model::StdMsgs[2] = "TEXT 0 0 \"b\"\r\n";  // ends with a line break: an empty line follows
    WriteStdMsgFile(PathOf("stdmsg.qdt"));
    const std::string bytes = FileBytes("stdmsg.qdt");
    const std::string expected =
        Lines({"DEFMSG STDMSG1", "CLEAR", "ENDMSG", "DEFMSG STDMSG2", "CLEAR", "TEXT 0 0 \"a\"", "ACT STILL 500",
               "ENDMSG", "DEFMSG STDMSG3", "TEXT 0 0 \"b\"", "", "ENDMSG", "DEFMSG STDMSG4"});
    // Only the start is compared, since default blocks follow. The expected part runs into the
    // fourth header, which proves that the third block closes after exactly one empty line.
    EXPECT_EQ(bytes.substr(0, expected.size()), expected);
}

TEST_F(MessageFilesTest, MessagesSurviveWritingAndReadingBack) {
    const std::string twoPages =
        "CLEAR\r\nTEXT 0 0 \"Hello\"\r\nACT STILL 2000\r\nCLEAR\r\nIMG 0 0 \"logo.bmp\"\r\nACT BLINK 4 75\r\nACT STILL 500";
    Model::StdMsgs[0] = twoPages;
    Model::StdMsgs[39] = "TEXT 0 0 \"last\"";
    Model::AltMsgs[19] = "TEXT 0 0 \"\xE9t\xE9\"";  // Latin-1 bytes stay as they are
    WriteStdMsgFile(PathOf("stdmsg.qdt"));
    WriteAltMsgFile(PathOf("altmsg.qdt"));
    // Clears the lists between writing and reading, so that the texts checked below can only have
    // come from the files. The filled entries include the last of each list, 39 and 19.
    ResetMessages();
    ReadStdMsgFile(PathOf("stdmsg.qdt"));
    ReadAltMsgFile(PathOf("altmsg.qdt"));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(Model::StdMsgs[0], twoPages);
    EXPECT_EQ(Model::StdMsgs[1], "CLEAR");
    EXPECT_EQ(Model::StdMsgs[39], "TEXT 0 0 \"last\"");
    EXPECT_EQ(Model::AltMsgs[19], "TEXT 0 0 \"\xE9t\xE9\"");
}

TEST_F(MessageFilesTest, TrailingBlanksAreLostOnceThenTheFileIsStable) {
    Model::StdMsgs[0] = "CLEAR\r\nTEXT 0 0 \"x\"\r\nTIME 0 8 \r\n   DATE 0 16 \r\n\r\nACT STILL 500";
    WriteStdMsgFile(PathOf("stdmsg.qdt"));
    ReadStdMsgFile(PathOf("stdmsg.qdt"));
    // The reader strips blanks at both ends of a line, so the indent before DATE goes as well. The
    // empty line is part of the text and stays.
    EXPECT_EQ(Model::StdMsgs[0], "CLEAR\r\nTEXT 0 0 \"x\"\r\nTIME 0 8\r\nDATE 0 16\r\n\r\nACT STILL 500");
    WriteStdMsgFile(PathOf("stdmsg.qdt"));
    const std::string once = FileBytes("stdmsg.qdt");
    ReadStdMsgFile(PathOf("stdmsg.qdt"));
    WriteStdMsgFile(PathOf("stdmsg.qdt"));
    // The stripped text has nothing more to lose, so writing, reading and writing again gives the
    // same bytes.
    EXPECT_EQ(FileBytes("stdmsg.qdt"), once);
}

// A file's bytes and what the regular-message list holds after reading it into a reset list.
struct ReadCase {
    const char* name;
    std::string bytes;
    std::map<int, std::string> expected;  // entries not named stay "CLEAR"
};

// An empty list of lines gives a header directly followed by its end, while a list with one empty
// string gives a block with one empty line. The reader treats the two differently.
std::string Block(const std::string& label, const std::vector<std::string>& lines) {
    std::vector<std::string> all{"DEFMSG " + label};
    all.insert(all.end(), lines.begin(), lines.end());
    all.push_back("ENDMSG");
    return Lines(all);
}

std::vector<ReadCase> ReadCases() {
    std::string fortyOne;
    // One block more than the list has entries, so a reader that ignored its limit would write
    // past the end of the array.
    for (int n = 1; n <= 41; ++n) fortyOne += Block("STDMSG" + std::to_string(n), {"TEXT " + std::to_string(n)});
    std::map<int, std::string> fortyExpected;
    for (int n = 0; n < 40; ++n) fortyExpected[n] = "TEXT " + std::to_string(n + 1);
    // Keywords match as the start of a line in any case, once blanks are stripped; tabs are not,
    // so a tab hides the keyword. An end stores the collected lines and moves on one entry, but
    // keeps the lines: after "one", a second ENDMSG puts "one" into entry 1 as well, and "two"
    // lands in entry 2. A header starts the collection afresh. With no line collected an end
    // stores nothing and uses up no entry. The s suffix keeps the bytes behind a NUL in the
    // literal.
    return {
        {"LabelsPlayNoPart", Block("STDMSG5", {"five"}) + Block("STDMSG2", {"two"}), {{0, "five"}, {1, "two"}}},
        {"KeywordsInAnyCaseAndWithTextBehind",
         Lines({"defmsg STDMSG1", "one", "EndMsg", "DefMsg x", "two", "ENDMSGANDMORE"}), {{0, "one"}, {1, "two"}}},
        {"BlanksAroundLinesAreRemoved", Lines({"   DEFMSG   STDMSG1  ", "   TEXT 1   ", "  ENDMSG  "}), {{0, "TEXT 1"}}},
        {"HeaderWithoutIdentifierOpensNoBlock", Lines({"DEFMSG", "lost", "ENDMSG"}) + Block("STDMSG2", {"kept"}),
         {{0, "kept"}}},
        {"HeaderDirectlyFollowedByEndFillsNoEntry", Lines({"DEFMSG STDMSG1", "ENDMSG"}) + Block("STDMSG2", {"two"}),
         {{0, "two"}}},
        {"OneEmptyLineIsTheEmptyText", Block("STDMSG1", {""}), {{0, ""}}},
        {"EmptyLineInsideStays", Block("STDMSG1", {"a", "", "b"}), {{0, "a\r\n\r\nb"}}},
        {"LinesBetweenBlocksSkippedASecondEndStoresAgain",
         Block("STDMSG1", {"one"}) + Lines({"stray", "ENDMSG"}) + Block("STDMSG2", {"two"}),
         {{0, "one"}, {1, "one"}, {2, "two"}}},
        {"LinesBeforeTheFirstHeaderAreSkipped", Lines({"junk", "ENDMSG"}) + Block("STDMSG1", {"one"}), {{0, "one"}}},
        // The block's own "ENDMSG" then stores the same lines once more.
        {"EndmsgInsideAMessageEndsTheBlock", Block("STDMSG1", {"a", "ENDMSG here", "b"}), {{0, "a"}, {1, "a"}}},
        {"DefmsgInsideAMessageDiscardsWhatWasCollected", Block("STDMSG1", {"a", "DEFMSG again", "b"}), {{0, "b"}}},
        {"TheFortyFirstBlockIsNotRead", fortyOne, fortyExpected},
        {"LastLineWithoutLineEnd", std::string("DEFMSG STDMSG1\r\none\r\nENDMSG"), {{0, "one"}}},
        {"TruncatedBlockStoresNothing", std::string("DEFMSG STDMSG1\r\none\r\nEND"), {}},
        {"LoneLineFeedsAreNoLineEnds", std::string("DEFMSG STDMSG1\r\na\nb\r\nENDMSG\r\n"), {{0, "a\nb"}}},
        {"TabsNulAndHighBytesStay", "DEFMSG STDMSG1\r\n\ta\0\xff\t\r\nENDMSG\r\n"s, {{0, "\ta\0\xff\t"s}}},
        {"TabBeforeTheKeywordHidesIt", Lines({"\tDEFMSG STDMSG1", "one", "ENDMSG"}), {}},
        {"EmptyFile", std::string(), {}},
    };
}

// FilesTest is already a gtest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class MessageReadTest : public FilesTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(MessageReadTest, FillsEntriesInFileOrder) {
    const ReadCase& c = GetParam();
    // Written and read under different cases, so each case also passes through the case-blind
    // lookup.
    WriteFile("StdMsg.qdt", c.bytes);
    ReadStdMsgFile(PathOf("stdmsg.qdt"));
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(BoxTexts());
    // Goes through the whole list, not just the named entries, so a block stored in the wrong
    // place fails too.
    for (int k = 0; k < kStdMsgCount; ++k) {
        auto it = c.expected.find(k);
        EXPECT_EQ(Model::StdMsgs[k], it == c.expected.end() ? std::string("CLEAR") : it->second) << "entry " << k;
    }
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, MessageReadTest, ::testing::ValuesIn(ReadCases()),
                         [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST_F(MessageFilesTest, TheTwentyFirstEmergencyBlockIsNotRead) {
    std::string bytes;
    for (int n = 1; n <= 21; ++n) bytes += Block("ALTMSG" + std::to_string(n), {"alt " + std::to_string(n)});
    WriteFile("altmsg.qdt", bytes);
    // Marks the other list, to show that the emergency reader fills only its own.
    Model::StdMsgs[0] = "untouched";
    ReadAltMsgFile(PathOf("altmsg.qdt"));
    EXPECT_EQ(Model::AltMsgs[0], "alt 1");
    EXPECT_EQ(Model::AltMsgs[19], "alt 20");
    EXPECT_EQ(Model::StdMsgs[0], "untouched");
}

// Reading lays the file's blocks over the present list. A caller that wants just the file's
// content has to reset the messages first.
TEST_F(MessageFilesTest, ReaderDoesNotResetEntriesThatNoBlockFills) {
    Model::StdMsgs[3] = "kept";
    WriteFile("stdmsg.qdt", Block("STDMSG1", {"one"}));
    ReadStdMsgFile(PathOf("stdmsg.qdt"));
    EXPECT_EQ(Model::StdMsgs[0], "one");
    EXPECT_EQ(Model::StdMsgs[3], "kept");
}

TEST_F(MessageFilesTest, MissingFileShowsItsPathAndChangesNothing) {
    Model::StdMsgs[0] = "before";
    ReadStdMsgFile(PathOf("stdmsg.qdt"));
    // The reader's boxes carry no icon, while the writers' failures show an exclamation mark.
    ExpectOneBox("Unable to open " + PathOf("stdmsg.qdt"), MsgIcon::None);
    EXPECT_EQ(Model::StdMsgs[0], "before");
}

TEST_F(MessageFilesTest, ReadFailureKeepsTheEntriesFilledBefore) {
    // The source fails after five lines, inside the second block. An entry is stored only at its
    // end line, so "one" is already in place and "two" is dropped with the unfinished block.
    FailingLineSource source({"DEFMSG STDMSG1", "one", "ENDMSG", "DEFMSG STDMSG2", "two"});
    EXPECT_THROW(ReadMessageLines(source, Model::StdMsgs.data(), kStdMsgCount), std::exception);
    EXPECT_EQ(Model::StdMsgs[0], "one");
    EXPECT_EQ(Model::StdMsgs[1], "CLEAR");
}

TEST_F(MessageFilesTest, ReadFailureOfARealFileShowsTheReadersMessage) {
    // Reading the process's own memory at offset 0 fails with an I/O error.
    if (!platform::FileLineSource::Open("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem";
    // Opening succeeds and the first read fails, which takes the procedure down its read-error
    // path and not the one for a file that cannot be opened.
    ReadStdMsgFile("/proc/self/mem");
    ExpectOneBox("exception ooccured when reading data", MsgIcon::None);
}

TEST_F(MessageFilesTest, WriterThatCannotCreateTheFileShowsItsPath) {
    const std::string path = PathOf("no-such-folder/stdmsg.qdt");
    WriteStdMsgFile(path);
    ExpectOneBox("unable to open " + path, MsgIcon::Exclamation);
    // The writer does not create the folder that is absent.
    EXPECT_FALSE(platform::FileExists(path));
}

TEST_F(MessageFilesTest, FailedWriteLeavesThePreviousFileIntact) {
    const std::string previous = Block("ALTMSG1", {"previous"});
    WriteFile("altmsg.qdt", previous);
    // Far longer than the 100 bytes allowed below, so the failure strikes during the write and not
    // after it.
    Model::AltMsgs[0] = std::string(5000, 'x');
    platform::SetWriteFailureAfterBytesForTesting(100);
    WriteAltMsgFile(PathOf("altmsg.qdt"));
    // The limit is global, so it is lifted as soon as the writer returns. The fixture's TearDown
    // lifts it again in case a test ends early.
    platform::SetWriteFailureAfterBytesForTesting(std::nullopt);
    ExpectOneBox("exception occured when writing data to " + PathOf("altmsg.qdt"), MsgIcon::Exclamation);
    // The old file may give way only once the new content is complete, so a failed save costs the
    // user nothing that was on disk.
    EXPECT_EQ(FileBytes("altmsg.qdt"), previous);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"altmsg.qdt"}) << "no temporary file is left behind";
}

TEST_F(MessageFilesTest, SinkThatFailsMidwayRaisesToTheProcedure) {
    platform::MemoryLineSink sink(7);
    EXPECT_THROW(WriteMessageLines(sink, "STDMSG", Model::StdMsgs.data(), kStdMsgCount), std::exception);
    // The commit has to wait for the last line. Committing after a failure would put a cut-off
    // file in place of a whole one.
    EXPECT_FALSE(sink.Committed());
}

TEST_F(MessageFilesTest, AFileOfManyMegabytesIsReadInFull) {
    // One block of many lines, one very long line, then blocks up to the limit.
    std::string bytes = "DEFMSG STDMSG1\r\n";
    for (int i = 0; i < 200000; ++i) bytes += "TEXT 0 0 \"line\"\r\n";
    bytes += "ENDMSG\r\nDEFMSG STDMSG2\r\n" + std::string(8 << 20, 'L') + "\r\nENDMSG\r\n";
    // Blocks 41 to 60 lie beyond the list and must be left unread.
    for (int n = 3; n <= 60; ++n) bytes += Block("STDMSG" + std::to_string(n), {"m"});
    WriteFile("stdmsg.qdt", bytes);
    ReadStdMsgFile(PathOf("stdmsg.qdt"));
    EXPECT_TRUE(Boxes().empty());
    // Each line has 15 characters, and the breaks stand only between lines, one fewer than the
    // lines: 3000000 + 399998 = 3399998.
    EXPECT_EQ(Model::StdMsgs[0].size(), 200000u * 15 + 199999u * 2);
    EXPECT_EQ(Model::StdMsgs[1].size(), std::size_t(8 << 20));
    EXPECT_EQ(Model::StdMsgs[39], "m");
}

}  // namespace
}  // namespace files_test
