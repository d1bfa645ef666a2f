// The transfer framing and the two file commands, driven with byte strings alone.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/standin/StandinFiles.h"
#include "tests/transfer/TransferTestSupport.h"
#include "transfer_control/protocol/DownloadCommand.h"
#include "transfer_control/protocol/Framing.h"
#include "transfer_control/protocol/UploadCommand.h"

namespace {

using transfertest::Content;
using transfertest::ReadBytes;
using transfertest::TempFolder;
using transfertest::WriteBytes;

// Both slash kinds count as separators on the host side, whichever comes last: in "a/b\c" the
// backslash wins and "c" is left. A path that ends in a separator has an empty device-side name,
// not the name of its folder.
TEST(Framing, DeviceSideNameIsTheTextAfterTheLastSeparator)
{
    EXPECT_EQ(framing::DeviceSideName("C:\\dir\\sub\\file.txt"), "file.txt");
    EXPECT_EQ(framing::DeviceSideName("file.txt"), "file.txt");
    EXPECT_EQ(framing::DeviceSideName("/home/user/project/stdmsg.qdt"), "stdmsg.qdt");
    EXPECT_EQ(framing::DeviceSideName("a/b\\c"), "c");
    EXPECT_EQ(framing::DeviceSideName("folder/"), "");
}

// The nine digits are the usual check input of CRC-16/XMODEM, whose result 0x31C3 is 12739 in
// decimal, the form the header carries. PackageHead joins the command line and the header, while
// FrameFile starts at the header, so a whole package is the command line followed by the FrameFile
// text. Nine bytes are three whole Base64 groups, so the data line has no pad.
TEST(Framing, PackageHeadOfTheNineDigitsCarriesCrc12739)
{
    EXPECT_EQ(framing::PackageHead("digits.txt", 9, 12739), "xupload digits.txt\r\nD$digits.txt;9;12739\r\n");
    EXPECT_EQ(framing::FrameFile("digits.txt", "123456789"),
              "D$digits.txt;9;12739\r\nDMTIzNDU2Nzg5\r\nD--eof--\r\n");
}

TEST(Framing, SixtyOneBytesGiveAFullLineAndAShortOne)
{
    const std::string framed = framing::FrameFile("a.bin", std::string(61, 'x'));
    std::vector<std::string> lines;
    // The split relies on the last line ending in CR LF too: start then lands exactly on the size
    // and the loop ends.
    for (std::size_t start = 0; start < framed.size();) {
        const std::size_t end = framed.find("\r\n", start);
        lines.push_back(framed.substr(start, end - start));
        start = end + 2;
    }
    ASSERT_EQ(lines.size(), 4u);
    // The 2 puts back the CR LF that the split took off: 1 for "D", 80 characters for 60 bytes and
    // 2 for the line end make 83. The 61st byte is left for a line of its own, "eA==" after its
    // "D".
    EXPECT_EQ(lines[1].size() + 2, 83u);
    EXPECT_EQ(lines[2], "DeA==");
    EXPECT_EQ(lines[3], "D--eof--");
}

// The size a caller reserves for a package is that of the package itself, with room for the
// widest CRC.
TEST(Framing, PackageSizeBoundsThePackageOfEveryLength)
{
    // The lengths stand on both sides of a Base64 group (0 to 3) and of a 60-byte line (59 to 61),
    // where a size formula that rounds wrongly would differ from the text really built.
    for (const std::size_t length : {0u, 1u, 2u, 3u, 59u, 60u, 61u, 120u, 4096u, 100000u}) {
        std::string bytes;
        for (std::size_t i = 0; i < length; ++i)
            bytes += static_cast<char>(i * 31 + length);
        const std::string framed = framing::FrameFile("logo.bmp", bytes);
        const std::string header = framed.substr(0, framed.find("\r\n") + 2);
        // The 3 stands for the semicolon and the CR LF. For length 0 the header is
        // "D$logo.bmp;0;0" and CR LF, 16 characters with the last semicolon at index 12, so 16 -
        // 12 - 3 = 1 digit is cut out.
        const std::string crc = header.substr(header.rfind(';') + 1, header.size() - header.rfind(';') - 3);
        const std::uint64_t package = std::string("xupload logo.bmp\r\n").size() + framed.size();
        // PackageSize is given a length but no bytes, so it cannot know the CRC and counts five
        // digits, enough for 65535. The difference to the real package must be just the digits
        // this CRC does not use: 4 for the empty file, whose CRC is "0".
        EXPECT_EQ(framing::PackageSize("logo.bmp", length), package + (5 - crc.size())) << length;
    }
    // The name stands twice in a package, in the command line and in the header, so two characters
    // more in the name cost four bytes.
    EXPECT_EQ(framing::PackageSize("a", 60), framing::PackageSize("abc", 60) - 4);
}

// The upload's name rule looks at the name the device would get, not at the folders above it.
TEST(Framing, UploadableNamesHoldNoControlByteAndNoSemicolon)
{
    EXPECT_TRUE(framing::IsUploadableName("/home/ann/project/logo one.bmp"));
    EXPECT_TRUE(framing::IsUploadableName("/home/a\tb/logo.bmp"));
    EXPECT_TRUE(framing::IsUploadableName("/home/a;b/logo.bmp"));
    // A semicolon would end the name early in the header, and a CR LF pair would end the command
    // line, so either changes what the device reads. The last two paths show that a name made of
    // the semicolon alone and a path without a folder are held to the same rule.
    for (const char* path : {"/p/logo\tone.bmp", "/p/logo\x1b.bmp", "/p/a\rb.bmp", "/p/a\nb.bmp", "/p/a\x7f.bmp",
                             "/p/sun;set.bmp", "/p/;", "sun;set.bmp"})
        EXPECT_FALSE(framing::IsUploadableName(path)) << path;
}

TEST(Framing, FramingAgreesWithTheStandInDevice)
{
    // The sizes cover each Base64 remainder and both sides of one and of two full lines. Whole
    // texts are compared, so a difference in the header, the line split, the padding or the end
    // line shows up here.
    for (const std::size_t size : {0u, 1u, 2u, 3u, 59u, 60u, 61u, 119u, 120u, 121u, 4096u}) {
        const std::string bytes = Content(size, static_cast<unsigned>(size));
        EXPECT_EQ(framing::FrameFile("f", bytes), standin::FileService::Frame("f", bytes)) << size;
    }
}

// The line is given without its CR LF, as HeaderName expects it.
struct HeaderCase {
    std::string line;
    std::string name;
};

class HeaderNameTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderNameTest, NameRunsToTheFirstSemicolonOrTheEnd)
{
    const HeaderCase& c = GetParam();
    // The text goes in as pointer and length, so in a line without a semicolon the length alone
    // marks where the name ends. An empty name is a valid result here, from "D$" as well as from
    // "D$;1;2"; refusing it is left to IsPlainFileName.
    EXPECT_EQ(framing::HeaderName(c.line.data(), c.line.size()), c.name);
}

INSTANTIATE_TEST_SUITE_P(Headers, HeaderNameTest,
                         ::testing::Values(HeaderCase{"D$a.txt;3;77", "a.txt"}, HeaderCase{"D$a.txt;3", "a.txt"},
                                           HeaderCase{"D$a.txt", "a.txt"}, HeaderCase{"D$", ""},
                                           HeaderCase{"D$;1;2", ""}, HeaderCase{"D$a b;c;d;e", "a b"}));

TEST(Framing, PlainFileNames)
{
    // Only the exact names "." and ".." are special, so "..." and "a..b" pass. The byte 0xE9 is
    // negative where char is signed; a signed comparison with 32 would wrongly take it for a
    // control byte.
    for (const char* name : {"a.txt", "stdmsg.qdt", "...", ".hidden", "a..b", "name with blanks", "caf\xE9.txt"})
        EXPECT_TRUE(framing::IsPlainFileName(name)) << name;
    // These are std::string and not plain literals because of "a\0b": with its length given as 3
    // the zero byte is kept, whereas a C string would end after "a" and be accepted.
    for (const std::string& name : {std::string(""), std::string("."), std::string(".."), std::string("a/b"),
                                   std::string("../x"), std::string("a\\b"), std::string("c:x"),
                                   std::string("/etc/passwd"), std::string("a\0b", 3), std::string("a\rb"),
                                   std::string("a\nb"), std::string("a\x1b[2Jb"), std::string("\x01"),
                                   std::string("a\x7f"), std::string("a\tb"), std::string("stdmsg.qdt;x")})
        EXPECT_FALSE(framing::IsPlainFileName(name)) << name;
}

// One rule for the names of both directions: the control bytes 0 to 31 and 127 and the ";",
// wherever they stand, and no other byte.
TEST(Framing, ControlBytesAreZeroTo31And127)
{
    for (int byte = 0; byte < 256; ++byte) {
        const bool control = byte < 32 || byte == 127;
        const bool transferable = !control && byte != ';';
        // Adding the byte as a char keeps a zero byte inside the string. The byte is tried here
        // between two letters and below on its own, so a check that looks only at the first or
        // last character fails.
        const std::string middle = std::string("a") + static_cast<char>(byte) + "b";
        EXPECT_EQ(framing::HasControlBytes(middle), control) << byte;
        EXPECT_EQ(framing::HasControlBytes(std::string(1, static_cast<char>(byte))), control) << byte;
        EXPECT_EQ(framing::IsTransferableName(middle), transferable) << byte;
        // The separators and the colon are transferable but not plain: an upload's name may hold
        // them as far as IsTransferableName goes, while a name to be written locally may not. They
        // are left out because the two rules part there.
        if (byte != '/' && byte != '\\' && byte != ':') {
            EXPECT_EQ(framing::IsPlainFileName(middle), transferable) << byte;
        }
    }
    // An empty name has no control byte, although IsPlainFileName refuses it; the two checks
    // answer different questions.
    EXPECT_FALSE(framing::HasControlBytes(""));
}

// ---- CUploadCommand ----

// Drives an upload command the way the worker does, with the given buffer size.
std::string StreamPackage(CUploadCommand& command, std::int32_t size, int* pieces)
{
    std::string sent;
    std::vector<char> buffer(static_cast<std::size_t>(size));
    *pieces = 0;
    // Each BuildRequest call fills at most one buffer, and the command itself says when the last
    // piece has been given out. A piece of length 0 is counted as well, which the test of the
    // piece count needs.
    while (!command.IsRequestSent()) {
        const std::int32_t length = command.BuildRequest(buffer.data(), size);
        ++*pieces;
        sent.append(buffer.data(), static_cast<std::size_t>(length));
    }
    return sent;
}

TEST(UploadCommand, StreamsThePackageInFullPiecesAndEndsWithAShortOne)
{
    TempFolder folder;
    for (const std::size_t size : {0u, 1u, 4095u, 4096u, 8192u, 10000u}) {
        // Traced for a buffer of 4096: 10000 bytes go as 4096, 4096 and 1808, and 8192 bytes as
        // 4096, 4096 and 0, three pieces each time. A piece that does not fill the buffer is what
        // ends the request, so an empty package still takes one call.
        const std::string package = Content(size, 7);
        ASSERT_TRUE(WriteBytes(folder.File("package.dat"), package));
        CUploadCommand command(folder.File("package.dat"));
        int pieces = 0;
        EXPECT_EQ(StreamPackage(command, 4096, &pieces), package) << size;
        // A multiple of 4096 ends with a read of 0 bytes, which sends nothing.
        EXPECT_EQ(pieces, static_cast<int>(size / 4096 + 1)) << size;
        // Sending the package does not finish the command: it stays active until the device's
        // reply line has been judged by OnReply.
        EXPECT_TRUE(command.IsActive());
        EXPECT_FALSE(command.IsReplyComplete());
    }
}

TEST(UploadCommand, PackageThatIsMissingOrNotAPlainFileEndsWithoutSuccess)
{
    // What has taken the package's name since it was written is not sent, and a FIFO
    // without a writer does not block.
    TempFolder folder;
    // The link below points to this ordinary, readable file, so it can only be refused for being a
    // link, not because its target fails to open.
    ASSERT_TRUE(WriteBytes(folder.File("secret"), "not for the device"));
    ASSERT_EQ(::symlink(folder.File("secret").c_str(), folder.File("link.dat").c_str()), 0);
    ASSERT_EQ(::mkfifo(folder.File("fifo.dat").c_str(), 0600), 0);
    // The name "package.dat" is never created in this folder and stands for the missing package.
    for (const char* name : {"package.dat", "link.dat", "fifo.dat"}) {
        CUploadCommand command(folder.File(name));
        char buffer[4096];
        EXPECT_EQ(command.BuildRequest(buffer, sizeof buffer), 0) << name;
        EXPECT_TRUE(command.IsRequestSent()) << name;
        // A failed open has to set both flags. Without IsRequestSent a loop like StreamPackage
        // would go on asking for pieces, and without IsReplyComplete the driver would wait for an
        // answer to a request that was never sent.
        EXPECT_TRUE(command.IsReplyComplete()) << name;
        EXPECT_FALSE(command.IsActive()) << name;
        EXPECT_FALSE(command.IsSucceeded()) << name;
    }
}

// The pieces are successive receives of one reply, which may be cut anywhere, even between CR and
// LF.
struct ReplyCase {
    std::vector<std::string> pieces;
    bool complete;
    bool succeeded;
};

class UploadReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(UploadReplyTest, JudgesTheFirstLine)
{
    const ReplyCase& c = GetParam();
    // No request is built first, so the outcome depends only on the bytes handed to OnReply.
    CUploadCommand command("package.dat");
    for (const std::string& piece : c.pieces)
        command.OnReply(piece.data(), static_cast<std::int32_t>(piece.size()));
    EXPECT_EQ(command.IsReplyComplete(), c.complete);
    EXPECT_EQ(command.IsActive(), !c.complete);
    EXPECT_EQ(command.IsSucceeded(), c.succeeded);
}

// A first line that begins with "i" succeeds; any other, the empty one included, completes the
// reply without success. The line with its CR LF may take 255 bytes: 253 + 2 is accepted, 254 + 2
// is not. 255 bytes without a line end still leave the command waiting, and the next byte ends it
// as failed, even if that byte is the CR. Bytes after the first line are ignored.
INSTANTIATE_TEST_SUITE_P(
    Replies, UploadReplyTest,
    ::testing::Values(ReplyCase{{"iOK\r\n"}, true, true}, ReplyCase{{"eBad crc\r\n"}, true, false},
                      ReplyCase{{"i", "OK\r", "\n"}, true, true}, ReplyCase{{"\r\n"}, true, false},
                      ReplyCase{{"iOK"}, false, false}, ReplyCase{{"iOK\r\nrest"}, true, true},
                      ReplyCase{{std::string(255, 'i')}, false, false},
                      ReplyCase{{std::string(255, 'i'), "\r"}, true, false},
                      ReplyCase{{std::string(254, 'i'), "\r\n"}, true, false},
                      ReplyCase{{std::string(253, 'i'), "\r\n"}, true, true}));

// ---- CDownloadCommand ----

// Runs a download command the way the worker does, against scripted replies: for every
// request it builds, the next reply (cut into receives of the given size) is fed to it.
struct DownloadRun {
    // Only requests with a length above 0 are recorded, so a name that BuildRequest cannot fit
    // shows up as an absent entry, not as an empty string.
    std::vector<std::string> requests;
    bool succeeded = false;
};

DownloadRun RunDownload(CDownloadCommand& command, const std::vector<std::string>& replies, std::size_t receive)
{
    DownloadRun run;
    std::size_t next = 0;
    char buffer[4096];
    // One round is one request and its reply. After a completed reply the command either becomes
    // inactive or reports its request as unsent again, which leads to the next "xdownload".
    while (command.IsActive()) {
        if (!command.IsRequestSent()) {
            const std::int32_t length = command.BuildRequest(buffer, sizeof buffer);
            if (length > 0)
                run.requests.emplace_back(buffer, static_cast<std::size_t>(length));
        }
        if (!command.IsReplyComplete()) {
            if (next >= replies.size())
                break;  // the device says no more: the worker would wait for the time-out
            const std::string& reply = replies[next++];
            // Feeding stops as soon as the command calls the reply complete, so the rest of a
            // reply is dropped once a line has failed it. The next request never gets bytes left
            // over from this one.
            for (std::size_t offset = 0; offset < reply.size() && !command.IsReplyComplete(); offset += receive) {
                const std::string piece = reply.substr(offset, receive);
                command.OnReply(piece.data(), static_cast<std::int32_t>(piece.size()));
            }
            // A reply used up without completing ends the run. Going on would feed the next
            // scripted reply to the same request and hide that this one was cut short.
            if (!command.IsReplyComplete())
                break;
        }
    }
    run.succeeded = command.IsSucceeded();
    return run;
}

TEST(DownloadCommand, EmptyListingSucceedsAtOnce)
{
    TempFolder folder;
    CDownloadCommand command(folder.Path());
    const DownloadRun run = RunDownload(command, {"iFn0\r\n"}, 4096);
    EXPECT_TRUE(run.succeeded);
    EXPECT_EQ(run.requests, std::vector<std::string>{"xdir\r\n"});
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

TEST(DownloadCommand, FolderWithAndWithoutTrailingSeparatorGiveTheSamePaths)
{
    TempFolder folder;
    // The folder is kept with exactly one separator at its end, so a file name can be appended to
    // either form.
    EXPECT_EQ(CDownloadCommand(folder.Path()).Folder(), folder.Path() + "/");
    EXPECT_EQ(CDownloadCommand(folder.Path() + "/").Folder(), folder.Path() + "/");
    for (const std::string& given : {folder.Path(), folder.Path() + "/"}) {
        CDownloadCommand command(given);
        // The 19 bytes of the listing arrive as 7, 7 and 5, so the first receive already holds the
        // "i" of the second line, which must be kept for the next call. The CRC of 0 in the header
        // is not that of "a" and the run still succeeds: the command is not held to that field.
        const DownloadRun run = RunDownload(command, {"iFn1\r\niF1)a.txt 1\r\n", "D$a.txt;1;0\r\nDYQ==\r\nD--eof--\r\n"}, 7);
        EXPECT_TRUE(run.succeeded);
        EXPECT_EQ(ReadBytes(folder.File("a.txt")), std::optional<std::string>("a"));
        // Without the removal the second round could pass on the file that the first one wrote.
        std::filesystem::remove(folder.File("a.txt"));
    }
}

// Any receive size, including receives that fill the whole 4096-byte buffer, gives the file.
class DownloadReceiveSizeTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(DownloadReceiveSizeTest, TakesReceivesOfAnySize)
{
    TempFolder folder;
    const std::string one = Content(100000, 3);
    const std::string two = Content(4096, 4);
    CDownloadCommand command(folder.Path());
    const DownloadRun run = RunDownload(
        command,
        {"iFn2\r\niF1)one.bin 100000\r\niF2)two.bin 4096\r\n", framing::FrameFile("one.bin", one),
         framing::FrameFile("two.bin", two)},
        GetParam());
    EXPECT_TRUE(run.succeeded);
    EXPECT_EQ(run.requests,
              (std::vector<std::string>{"xdir\r\n", "xdownload one.bin\r\n", "xdownload two.bin\r\n"}));
    EXPECT_EQ(ReadBytes(folder.File("one.bin")), std::optional<std::string>(one));
    EXPECT_EQ(ReadBytes(folder.File("two.bin")), std::optional<std::string>(two));
}

// Sizes 1 and 2 cut through line ends, 83 is one full data line with its CR LF, and 4095 and 4096
// lie at the edge of the buffer. With 1 << 20 a whole framed file of more than 138000 bytes comes
// in a single call, so OnReply has to work through input far larger than its buffer.
INSTANTIATE_TEST_SUITE_P(Sizes, DownloadReceiveSizeTest, ::testing::Values(1u, 2u, 83u, 4095u, 4096u, 1u << 20));

TEST(DownloadCommand, LineLongerThanTheBufferFails)
{
    TempFolder folder;
    // 4093 characters and CR LF fit the 4095 bytes the buffer holds; one more does not.
    for (const std::size_t length : {4095u, 4096u}) {
        CDownloadCommand command(folder.Path());
        char buffer[4096];
        // The request has to be built first: it is what makes the command expect a listing.
        command.BuildRequest(buffer, sizeof buffer);
        command.OnReply("iFn1\r\n", 6);
        // The 6 is made up of "iF1)" and CR LF, so the line is exactly as long as the case says.
        const std::string line = "iF1)" + std::string(length - 6, 'a') + "\r\n";
        ASSERT_EQ(line.size(), length);
        command.OnReply(line.data(), static_cast<std::int32_t>(line.size()));
        EXPECT_EQ(command.IsActive(), length == 4095u) << length;
        EXPECT_EQ(command.State(), length == 4095u ? CDownloadCommand::kFetchingFiles : CDownloadCommand::kReadingListing);
        // Neither length succeeds yet: the shorter line only leads on to a file still to be
        // fetched, and the longer one has failed the command.
        EXPECT_FALSE(command.IsSucceeded());
    }
}

TEST(DownloadCommand, NameTooLongForItsRequestFails)
{
    TempFolder folder;
    CDownloadCommand command(folder.Path());
    // The listing line itself fits, with 4 + 4085 + 2 = 4091 bytes. The request for it would take
    // 10 + 4085 + 2 = 4097, one more than the 4096-byte buffer, so the command fails and "xdir"
    // remains the only request.
    const DownloadRun run = RunDownload(command, {"iFn1\r\niF1)" + std::string(4085, 'a') + "\r\n"}, 4096);
    EXPECT_FALSE(run.succeeded);
    EXPECT_EQ(run.requests.size(), 1u);
}

struct DownloadCase {
    std::string title;
    // The first reply answers "xdir" and each later one the next "xdownload", in listing order.
    // The name listed is only the one asked for; the file is written under the name in the reply's
    // header, and one reply may hold several headers.
    std::vector<std::string> replies;
    // Success concerns the exchange, not the files. Data under a header name that is not plain is
    // dropped and the run goes on to the next name, so a case can succeed with nothing written. A
    // data line that does not decode fails the whole run.
    bool succeeded;
    std::vector<std::string> requests;                           // after "xdir"
    // A failed run is checked as well: the header creates the file, so a bad first data line
    // leaves it empty, and a later one leaves the bytes before it.
    std::vector<std::pair<std::string, std::string>> written;  // file name, its bytes
};

class DownloadCaseTest : public ::testing::TestWithParam<DownloadCase> {};

TEST_P(DownloadCaseTest, Runs)
{
    const DownloadCase& c = GetParam();
    TempFolder folder;
    // The target lies one level below the temporary folder, so a file that escaped through "../"
    // would land where the recursive count below still finds it.
    std::filesystem::create_directory(folder.File("inside"));
    CDownloadCommand command(folder.File("inside"));
    const DownloadRun run = RunDownload(command, c.replies, 4096);
    EXPECT_EQ(run.succeeded, c.succeeded);
    std::vector<std::string> expected{"xdir\r\n"};
    for (const std::string& request : c.requests)
        expected.push_back(request);
    EXPECT_EQ(run.requests, expected);
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path())) {
        if (entry.is_regular_file())
            ++files;
    }
    // The count and the contents belong together: equal numbers with every named file present
    // leave no room for an extra file.
    EXPECT_EQ(files, c.written.size()) << "nothing is written beside the files named";
    for (const auto& [name, bytes] : c.written)
        EXPECT_EQ(ReadBytes(folder.File("inside/" + name)), std::optional<std::string>(bytes)) << name;
}

// "YR==" decodes to the same byte as "YQ==", but the four bits left over are 0001 instead of 0000,
// and such a text is refused. In the case on line length, 340 characters give 255 bytes and "AA=="
// one more, just past the bound.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadCaseTest,
    ::testing::Values(
        DownloadCase{"TwoFilesUnderTheirHeaderNames",
                     {"iFn2\r\niF1)a.txt 1\r\niF2)b.txt 2\r\n", "D$first.txt;1;0\r\nDYQ==\r\nD--eof--\r\n",
                      "D$b.txt;2;0\r\nDYWI=\r\nD--eof--\r\n"},
                     true,
                     {"xdownload a.txt\r\n", "xdownload b.txt\r\n"},
                     {{"first.txt", "a"}, {"b.txt", "ab"}}},
        DownloadCase{"YRIsRejectedAndWritesNothing",
                     {"iFn1\r\niF1)a.txt 1\r\n", "D$a.txt;1;0\r\nDYR==\r\nD--eof--\r\n"},
                     false,
                     {"xdownload a.txt\r\n"},
                     {{"a.txt", ""}}},
        DownloadCase{"RejectedLineAfterGoodOnesKeepsWhatCameBefore",
                     {"iFn1\r\niF1)a.txt 1\r\n", "D$a.txt;4;0\r\nDYWI=\r\nD!!!!\r\nDYWI=\r\nD--eof--\r\n"},
                     false,
                     {"xdownload a.txt\r\n"},
                     {{"a.txt", "ab"}}},
        DownloadCase{"MoreThan255BytesInOneLineIsRejected",
                     {"iFn1\r\niF1)a.txt 1\r\n",
                      "D$a.txt;256;0\r\nD" + std::string(340, 'A') + "AA==\r\nD--eof--\r\n"},
                     false,
                     {"xdownload a.txt\r\n"},
                     {{"a.txt", ""}}},
        DownloadCase{"DataBeforeAnyHeaderIsDropped",
                     {"iFn1\r\niF1)a.txt 1\r\n", "DYWI=\r\nD$a.txt;1;0\r\nDYQ==\r\nD--eof--\r\n"},
                     true,
                     {"xdownload a.txt\r\n"},
                     {{"a.txt", "a"}}},
        DownloadCase{"SecondHeaderClosesTheFirstFile",
                     {"iFn1\r\niF1)a.txt 1\r\n", "D$a.txt;1;0\r\nDYQ==\r\nD$b.txt;1;0\r\nDYg==\r\nD--eof--\r\n"},
                     true,
                     {"xdownload a.txt\r\n"},
                     {{"a.txt", "a"}, {"b.txt", "b"}}},
        DownloadCase{"EmptyNameIsAskedForButWritesNothing",
                     {"iFn1\r\niF1) 0\r\n", "D$;1;0\r\nDYQ==\r\nD--eof--\r\n"},
                     true,
                     {"xdownload \r\n"},
                     {}},
        DownloadCase{"NameLineWithoutBlankTakesTheRestOfTheLine",
                     {"iFn1\r\niF1)a.txt\r\n", "D$a.txt\r\nDYQ==\r\nD--eof--\r\n"},
                     true,
                     {"xdownload a.txt\r\n"},
                     {{"a.txt", "a"}}},
        DownloadCase{"HeaderWithOneSemicolonNamesItsFile",
                     {"iFn1\r\niF1)a.txt 1\r\n", "D$a.txt;1\r\nDYQ==\r\nD--eof--\r\n"},
                     true,
                     {"xdownload a.txt\r\n"},
                     {{"a.txt", "a"}}},
        DownloadCase{"HostileHeaderNamesWriteNothing",
                     {"iFn6\r\niF1)a 0\r\niF2)b 0\r\niF3)c 0\r\niF4)d 0\r\niF5)e 0\r\niF6)f 0\r\n",
                      "D$../evil;1;0\r\nDYQ==\r\nD--eof--\r\n", "D$..;1;0\r\nDYQ==\r\nD--eof--\r\n",
                      "D$.;1;0\r\nDYQ==\r\nD--eof--\r\n", "D$sub\\evil;1;0\r\nDYQ==\r\nD--eof--\r\n",
                      "D$c:evil;1;0\r\nDYQ==\r\nD--eof--\r\n", "D$/tmp/evil;1;0\r\nDYQ==\r\nD--eof--\r\n"},
                     true,
                     {"xdownload a\r\n", "xdownload b\r\n", "xdownload c\r\n", "xdownload d\r\n", "xdownload e\r\n",
                      "xdownload f\r\n"},
                     {}},
        DownloadCase{"ControlBytesInHeaderNamesWriteNothing",
                     {"iFn7\r\niF1)a 0\r\niF2)b 0\r\niF3)c 0\r\niF4)d 0\r\niF5)e 0\r\niF6)f 0\r\niF7)g 0\r\n",
                      "D$cr\rname;1;0\r\nDYQ==\r\nD--eof--\r\n", "D$lf\nname;1;0\r\nDYQ==\r\nD--eof--\r\n",
                      "D$esc\x1bname;1;0\r\nDYQ==\r\nD--eof--\r\n", "D$one\x01name;1;0\r\nDYQ==\r\nD--eof--\r\n",
                      "D$del\x7fname;1;0\r\nDYQ==\r\nD--eof--\r\n", "D$tab\tname;1;0\r\nDYQ==\r\nD--eof--\r\n",
                      "D$good.txt;1;0\r\nDYg==\r\nD--eof--\r\n"},
                     true,
                     {"xdownload a\r\n", "xdownload b\r\n", "xdownload c\r\n", "xdownload d\r\n", "xdownload e\r\n",
                      "xdownload f\r\n", "xdownload g\r\n"},
                     {{"good.txt", "b"}}},
        DownloadCase{"ListingLineWithoutIFFails", {"iFn1\r\nxx)a.txt 1\r\n"}, false, {}, {}},
        DownloadCase{"CountLineWithoutNFails", {"iF1\r\n"}, false, {}, {}},
        DownloadCase{"NegativeCountFails", {"iFn-3\r\n"}, false, {}, {}},
        DownloadCase{"CountAboveTheBoundOnNamesFails", {"iFn65537\r\n"}, false, {}, {}},
        DownloadCase{"HugeCountFails", {"iFn2147483647\r\n"}, false, {}, {}},
        DownloadCase{"NameLineWithoutParenthesisFails", {"iFn1\r\niF1 a.txt\r\n"}, false, {}, {}},
        DownloadCase{"FileLineNotBeginningWithDFails",
                     {"iFn1\r\niF1)a.txt 1\r\n", "eNo such file\r\n"},
                     false,
                     {"xdownload a.txt\r\n"},
                     {}},
        DownloadCase{"ExistingFileIsReplaced",
                     {"iFn1\r\niF1)a.txt 1\r\n", "D$a.txt;1;0\r\nDYQ==\r\nD--eof--\r\n"},
                     true,
                     {"xdownload a.txt\r\n"},
                     {{"a.txt", "a"}}}),
    [](const ::testing::TestParamInfo<DownloadCase>& info) { return info.param.title; });

// A listing right at its bounds is taken; one name or one byte of names more fails it.
struct ListingBoundCase {
    const char* title;
    std::size_t count;
    std::size_t nameLength;
    // The last name has a length of its own so that it alone can push the total over the bound
    // after all lines before it were accepted.
    std::size_t lastNameLength;
    bool taken;
};

// GoogleTest prints a parameter with this operator; without one it would fall back to the raw
// bytes of the struct, which include a pointer and so can change from run to run.
std::ostream& operator<<(std::ostream& out, const ListingBoundCase& c)
{
    return out << c.title;
}

class ListingBoundTest : public ::testing::TestWithParam<ListingBoundCase> {};

TEST_P(ListingBoundTest, TakesTheListingOnlyWithinItsBounds)
{
    const ListingBoundCase& c = GetParam();
    TempFolder folder;
    CDownloadCommand command(folder.Path());
    char buffer[4096];
    command.BuildRequest(buffer, sizeof buffer);
    const std::string count = "iFn" + std::to_string(c.count) + "\r\n";
    command.OnReply(count.data(), static_cast<std::int32_t>(count.size()));
    // Every line carries the number 1, and the listing is still taken: names are counted as they
    // arrive, not by the number before the parenthesis.
    const std::string line = "iF1)" + std::string(c.nameLength, 'a') + "\r\n";
    // This sends all lines but the last and stops early if the command has given up, so a wrong
    // bound does not cost tens of thousands of useless calls.
    for (std::size_t i = 0; i + 1 < c.count && command.IsActive(); ++i)
        command.OnReply(line.data(), static_cast<std::int32_t>(line.size()));
    const std::string last = "iF1)" + std::string(c.lastNameLength, 'a') + "\r\n";
    command.OnReply(last.data(), static_cast<std::int32_t>(last.size()));
    // A refused listing leaves the state where it was and only ends the activity, so both are
    // needed to tell a refusal from a listing that is still incomplete.
    EXPECT_EQ(command.State(), c.taken ? CDownloadCommand::kFetchingFiles : CDownloadCommand::kReadingListing);
    EXPECT_EQ(command.IsActive(), c.taken);
}

// The bound on bytes is 2048 * 2048 = 4194304 over all names together; with a last name of 2049
// the sum is 4194305 and fails. Empty names add nothing to that sum but still use up the bound on
// names.
INSTANTIATE_TEST_SUITE_P(
    Bounds, ListingBoundTest,
    ::testing::Values(
        ListingBoundCase{"AsManyNamesAsTheBound", CDownloadCommand::kMaxListedNames, 1, 1, true},
        ListingBoundCase{"AsManyBytesOfNamesAsTheBound", 2048, 2048, 2048, true},
        ListingBoundCase{"OneByteOfNamesMore", 2048, 2048, 2049, false},
        ListingBoundCase{"EmptyNamesCountAsNames", CDownloadCommand::kMaxListedNames, 0, 0, true}),
    [](const ::testing::TestParamInfo<ListingBoundCase>& info) { return std::string(info.param.title); });

TEST(DownloadCommand, NameInAnotherCaseReplacesTheFirstInByteOrderAlsoOfAFileJustWritten)
{
    TempFolder folder;
    // Two names that differ only in case have to exist side by side, which needs a case-sensitive
    // file system.
    ASSERT_TRUE(WriteBytes(folder.File("stdmsg.qdt"), "lower"));
    ASSERT_TRUE(WriteBytes(folder.File("StdMsg.qdt"), "mixed"));
    CDownloadCommand command(folder.Path());
    const DownloadRun run =
        RunDownload(command,
                    {"iFn3\r\niF1)STDMSG.QDT 1\r\niF2)New.txt 1\r\niF3)new.TXT 1\r\n",
                     "D$STDMSG.QDT;1;0\r\nDYQ==\r\nD--eof--\r\n", "D$New.txt;1;0\r\nDYg==\r\nD--eof--\r\n",
                     "D$new.TXT;1;0\r\nDYw==\r\nD--eof--\r\n"},
                    4096);
    // "STDMSG.QDT" matches both files, and "StdMsg.qdt" is replaced because "S" (0x53) sorts
    // before "s" (0x73). "new.TXT" matches the "New.txt" written one file earlier, so the command
    // must also know its own new files. In both cases the name on disk stays and only the content
    // changes.
    EXPECT_TRUE(run.succeeded);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives its entries in no fixed order, so they are sorted before the
    // comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"New.txt", "StdMsg.qdt", "stdmsg.qdt"}));
    EXPECT_EQ(ReadBytes(folder.File("StdMsg.qdt")), std::optional<std::string>("a"));
    EXPECT_EQ(ReadBytes(folder.File("stdmsg.qdt")), std::optional<std::string>("lower"));
    EXPECT_EQ(ReadBytes(folder.File("New.txt")), std::optional<std::string>("c"));
}

TEST(DownloadCommand, ExistingLocalFileIsReplaced)
{
    TempFolder folder;
    // The old content is longer than the new one, so a file opened without being emptied would
    // keep the old tail after the "a".
    ASSERT_TRUE(WriteBytes(folder.File("a.txt"), "an older and longer content"));
    CDownloadCommand command(folder.Path());
    EXPECT_TRUE(RunDownload(command, {"iFn1\r\niF1)a.txt 1\r\n", "D$a.txt;1;0\r\nDYQ==\r\nD--eof--\r\n"}, 4096).succeeded);
    EXPECT_EQ(ReadBytes(folder.File("a.txt")), std::optional<std::string>("a"));
}

// A target that is not a folder is found by the constructor (the control then sends
// nothing); the command itself, run all the same, drops the data.
TEST(DownloadCommand, TargetThatIsNotAFolderIsReportedAndGetsNothing)
{
    TempFolder folder;
    ASSERT_TRUE(WriteBytes(folder.File("file"), "a file"));
    ASSERT_EQ(::mkfifo(folder.File("fifo").c_str(), 0600), 0);
    // Opening this link for writing with creation allowed would make the file "gone" at its
    // target, which the check after the loop would find.
    ASSERT_EQ(::symlink(folder.File("gone").c_str(), folder.File("dangling").c_str()), 0);
    for (const char* name : {"missing", "file", "fifo", "dangling"}) {
        CDownloadCommand command(folder.File(name));
        EXPECT_FALSE(command.HasFolder()) << name;
        EXPECT_TRUE(
            RunDownload(command, {"iFn1\r\niF1)a.txt 1\r\n", "D$a.txt;1;0\r\nDYQ==\r\nD--eof--\r\n"}, 4096).succeeded)
            << name;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.File("missing")));
    EXPECT_FALSE(std::filesystem::exists(folder.File("gone")));
    EXPECT_EQ(ReadBytes(folder.File("file")), std::optional<std::string>("a file"));
    // A real folder is the counterpart to the four names above; without it a HasFolder that always
    // says false would pass.
    EXPECT_TRUE(CDownloadCommand(folder.Path()).HasFolder());
}

// The folder is the one there when the command was made: renamed, and a link to another
// folder put at its name before the first file arrives, it still gets every file, the
// one in another case replaced as its entries were then.
TEST(DownloadCommand, FolderSwappedForALinkAfterConstructionKeepsGettingTheFiles)
{
    TempFolder outer;
    ASSERT_TRUE(std::filesystem::create_directory(outer.File("target")));
    ASSERT_TRUE(std::filesystem::create_directory(outer.File("other")));
    ASSERT_TRUE(WriteBytes(outer.File("target/A.TXT"), "old"));
    // The command must be made before the rename: at this point it takes hold of the directory
    // itself and of the entries in it. One that kept only the path would follow the link later and
    // write into "other".
    CDownloadCommand command(outer.File("target"));
    std::filesystem::rename(outer.File("target"), outer.File("moved"));
    ASSERT_EQ(::symlink(outer.File("other").c_str(), outer.File("target").c_str()), 0);

    // "a.txt" matches the "A.TXT" seen at construction and replaces its content under the old
    // name, while "b.txt" has no match and is created. Both end up in the renamed folder.
    const DownloadRun run = RunDownload(command,
                                        {"iFn2\r\niF1)a.txt 1\r\niF2)b.txt 1\r\n", "D$a.txt;1;0\r\nDYQ==\r\nD--eof--\r\n",
                                         "D$b.txt;1;0\r\nDYg==\r\nD--eof--\r\n"},
                                        4096);
    EXPECT_TRUE(run.succeeded);
    EXPECT_TRUE(std::filesystem::is_empty(outer.File("other")));
    EXPECT_EQ(ReadBytes(outer.File("moved/A.TXT")), std::optional<std::string>("a"));
    EXPECT_EQ(ReadBytes(outer.File("moved/b.txt")), std::optional<std::string>("b"));
    EXPECT_FALSE(std::filesystem::exists(outer.File("moved/a.txt")));
}

}  // namespace
