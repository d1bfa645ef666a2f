// Upload and download through the control against the stand-in device on 127.0.0.1.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/EngineTestSupport.h"
#include "tests/standin/StandinFiles.h"
#include "tests/transfer/TransferTestSupport.h"
#include "transfer_control/protocol/DownloadCommand.h"
#include "transfer_control/protocol/Framing.h"

namespace {

using namespace std::chrono_literals;
using transfertest::Content;
using transfertest::CurrentDirectory;
using transfertest::ReadBytes;
using transfertest::TempFolder;
using transfertest::WriteBytes;

// Ample for a few megabytes on a loaded machine under ThreadSanitizer.
constexpr int kTransferTimeoutMs = 60000;

// A request counts when the prefix stands at position 0: rfind with start 0 looks nowhere further
// along the line. The figure covers the whole activity passed in, so a test that makes several
// connections has to compare it with an earlier count.
int CountRequests(const standin::Activity& seen, const std::string& prefix)
{
    return static_cast<int>(std::count_if(seen.lines.begin(), seen.lines.end(), [&](const standin::ReceivedLine& line) {
        return line.text.rfind(prefix, 0) == 0;
    }));
}

// Fixture for the transfers, with a current directory and a source folder of its own for each
// test. ctrl and device are set up by the base class. Return values run through all the tests: 1
// is success, 0 a local refusal that keeps the connection, -1 a failure after which the control is
// disconnected.
class TransferTest : public enginetest::EngineTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first and the long time limit after it. Tests that expect a call
        // to end by time-out set a shorter limit themselves, before the call.
        enginetest::EngineTest::SetUp();
        ctrl.SetTransactionTimeout(kTransferTimeoutMs);
    }
    // ASSERT_EQ in a helper leaves the helper alone: after a failed connect the test is marked as
    // failed, but its body goes on with the next statement.
    void ConnectNow() { ASSERT_EQ(ctrl.Connect(), 1); }
    // exists() follows links, so a dangling link at the name counts as no package. The tests that
    // plant links there use lstat instead.
    bool PackageLeft() const { return std::filesystem::exists(work.File("package.dat")); }
    // Gives paths relative to the folder, subfolders included as entries of their own, such as
    // "target" and "target/good.txt". Links are listed but links to folders are not entered, which
    // is the iterator's default.
    std::vector<std::string> FilesIn(const std::string& folder) const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            names.push_back(std::filesystem::relative(entry.path(), folder).string());
        // The iterator's order is unspecified; sorting lets callers compare with a fixed list,
        // which must be sorted as well.
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder work;  // the current directory: the package goes here
    // Must stay declared after work: members are built in order of declaration and destroyed in
    // reverse, so work.Path() is valid here and the folder outlives this object.
    CurrentDirectory current{work.Path()};
    TempFolder local;
    standin::FileService files{device};
};

enum class Sending { Lines, Burst, FullReceives };

struct RoundTripCase {
    std::size_t size;
    Sending sending;
};

// Takes WithParamInterface rather than TestWithParam, because TransferTest already brings the
// ::testing::Test base and a second one would be ambiguous.
class RoundTripTest : public TransferTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(RoundTripTest, FileComesBackByteForByte)
{
    const RoundTripCase& c = GetParam();
    standin::FileBehaviour behaviour;
    // At most one of the two switches is true for a case, since both are derived from the same
    // enumerator.
    behaviour.burst = c.sending == Sending::Burst;
    behaviour.fillReceives = c.sending == Sending::FullReceives;
    files.SetBehaviour(behaviour);
    // The size also serves as the second argument of Content, so files of different sizes are not
    // made from the same arguments.
    const std::string bytes = Content(c.size, static_cast<unsigned>(c.size));
    ASSERT_TRUE(WriteBytes(local.File("file.bin"), bytes));
    ConnectNow();

    ASSERT_EQ(ctrl.UploadFile(local.File("file.bin")), 1);
    EXPECT_FALSE(PackageLeft());
    ASSERT_EQ(files.Uploads().size(), 1u);
    EXPECT_TRUE(files.Uploads()[0].accepted);
    EXPECT_EQ(files.Uploads()[0].announced, "file.bin");
    // One data line carries up to 60 bytes, rounded up: 0 bytes give 0 lines, 1 and 60 give 1, 61
    // gives 2 and 100000 gives 1667.
    EXPECT_EQ(files.Uploads()[0].dataLines, (c.size + 59) / 60);
    EXPECT_EQ(files.Get("file.bin"), std::optional<std::string>(bytes));

    TempFolder target;
    // The download goes to a fresh folder, so what is found there can only have come from the
    // device and not from the uploaded original.
    ASSERT_EQ(ctrl.DownloadFile("", target.Path()), 1);
    EXPECT_EQ(FilesIn(target.Path()), std::vector<std::string>{"file.bin"});
    EXPECT_EQ(ReadBytes(target.File("file.bin")), std::optional<std::string>(bytes));
    EXPECT_TRUE(ctrl.IsConnected());
}

// Seven sizes in three ways of sending make 21 cases, and the two large ones below bring them to
// 23.
std::vector<RoundTripCase> RoundTripCases()
{
    std::vector<RoundTripCase> cases;
    // 59, 60 and 61 lie around the 60 bytes of one data line: a short line, a full line, and a
    // full line followed by one of a single byte.
    for (const std::size_t size : {0u, 1u, 59u, 60u, 61u, 4096u, 100000u})
        for (const Sending sending : {Sending::Lines, Sending::Burst, Sending::FullReceives})
            cases.push_back({size, sending});
    // 3 MiB are 3145728 bytes, or 52429 data lines. This size runs in two of the three ways of
    // sending; Lines is left out.
    cases.push_back({3u << 20, Sending::Burst});
    cases.push_back({3u << 20, Sending::FullReceives});
    return cases;
}

// GoogleTest wants names that are unique within the suite and made of letters, digits and
// underscores. Size and way of sending together are unique, for example "61BytesBurst".
std::string RoundTripName(const ::testing::TestParamInfo<RoundTripCase>& info)
{
    static const char* const sending[] = {"Lines", "Burst", "FullReceives"};
    return std::to_string(info.param.size) + "Bytes" + sending[static_cast<int>(info.param.sending)];
}

INSTANTIATE_TEST_SUITE_P(Sizes, RoundTripTest, ::testing::ValuesIn(RoundTripCases()), RoundTripName);

TEST_F(TransferTest, SeveralFilesGoUpAndComeBackTogether)
{
    const std::vector<std::string> names{"altmsg.qdt", "default.pls", "modbus.adr", "qdtvar.def", "stdmsg.qdt",
                                         "logo.bmp"};
    ConnectNow();
    // The device has to be empty first, because the download fetches everything it lists and the
    // folder is then compared with exactly these six names.
    ASSERT_EQ(ctrl.DeleteFile(""), 1);
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The sizes run 17, 1017, 2017 and so on up to 5017, so two files whose contents were
        // exchanged would not compare equal.
        ASSERT_TRUE(WriteBytes(local.File(names[i]), Content(1000 * i + 17, static_cast<unsigned>(i))));
        ASSERT_EQ(ctrl.UploadFile(local.File(names[i])), 1) << names[i];
    }
    TempFolder target;
    // The first argument does not select a file: with "ignored" all six still arrive. The "/" at
    // the end shows that a folder path is accepted with it, too.
    ASSERT_EQ(ctrl.DownloadFile("ignored", target.Path() + "/"), 1);
    // names is deliberately compared through a sorted copy: it is not in order itself
    // ("stdmsg.qdt" precedes "logo.bmp"), while FilesIn returns sorted names.
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(FilesIn(target.Path()), sorted);
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(ReadBytes(target.File(names[i])), ReadBytes(local.File(names[i]))) << names[i];
}

TEST_F(TransferTest, ListedNameWithASemicolonLandsOnNoOtherFile)
{
    // The header of "stdmsg.qdt;x" names "stdmsg.qdt" up to its first ";": written, it would
    // replace the file listed before it.
    files.Put("stdmsg.qdt", "the messages");
    files.Put("stdmsg.qdt;x", "another file");
    ConnectNow();
    TempFolder target;
    // Dropping one file's data does not make the download fail. The second file is requested by
    // its full listed name, its content is read and thrown away, and the result is still 1.
    EXPECT_EQ(ctrl.DownloadFile("", target.Path()), 1);
    EXPECT_TRUE(device.Snapshot().HasLine("xdownload stdmsg.qdt;x")) << "the device's listing is followed";
    EXPECT_EQ(FilesIn(target.Path()), std::vector<std::string>{"stdmsg.qdt"});
    EXPECT_EQ(ReadBytes(target.File("stdmsg.qdt")), std::optional<std::string>("the messages"));
    EXPECT_TRUE(ctrl.IsConnected());
}

TEST_F(TransferTest, DownloadReplacesAFileThatIsThereInAnotherCase)
{
    // An opened project leaves its device files under the loader's names; the downloaded
    // file must replace that file rather than lie beside it.
    ConnectNow();
    // Leaves "modbus.adr" as the one file on the device, so that the folder comparison below sees
    // a single name.
    ASSERT_EQ(ctrl.DeleteFile(""), 1);
    ASSERT_TRUE(WriteBytes(local.File("modbus.adr"), "new\r\n"));
    ASSERT_EQ(ctrl.UploadFile(local.File("modbus.adr")), 1);
    TempFolder target;
    ASSERT_TRUE(WriteBytes(target.File("Modbus.adr"), "old\r\n"));
    ASSERT_EQ(ctrl.DownloadFile("", target.Path()), 1);
    // The entry keeps the spelling it had in the folder and takes the new content. On a file
    // system that tells case apart, a plain create would have left two entries here.
    EXPECT_EQ(FilesIn(target.Path()), std::vector<std::string>{"Modbus.adr"});
    EXPECT_EQ(ReadBytes(target.File("Modbus.adr")), std::string("new\r\n"));
}

TEST_F(TransferTest, EmptyFileIsAThreeLinePackage)
{
    ASSERT_TRUE(WriteBytes(local.File("a.bin"), ""));
    ConnectNow();
    ASSERT_EQ(ctrl.UploadFile(local.File("a.bin")), 1);
    const standin::Activity activity = device.Snapshot();
    std::vector<std::string> lines;
    for (const standin::ReceivedLine& line : activity.lines)
        lines.push_back(line.text);
    // Guards the iterator arithmetic below: with fewer than three lines, end() - 3 would point
    // before the start of the vector.
    ASSERT_GE(lines.size(), 3u);
    // The header is "D$", the name, the size and the CRC, joined by ";". For no bytes, size and
    // CRC are both 0, and the end mark follows the header directly because no data line is due.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"xupload a.bin", "D$a.bin;0;0", "D--eof--"}));
    EXPECT_EQ(files.Get("a.bin"), std::optional<std::string>(""));
}

TEST_F(TransferTest, NineDigitsCarryCrc12739)
{
    ASSERT_TRUE(WriteBytes(local.File("digits.txt"), "123456789"));
    ConnectNow();
    ASSERT_EQ(ctrl.UploadFile(local.File("digits.txt")), 1);
    ASSERT_EQ(files.Uploads().size(), 1u);
    // 12739 is 0x31C3, the usual check value of these nine digits for the CRC-16 with polynomial
    // 0x1021 and start value 0. That start value also fits the CRC of 0 for an empty file.
    EXPECT_EQ(files.Uploads()[0].header, "D$digits.txt;9;12739");
}

// The package is written from the local file in runs of 1024 blocks of 60 bytes: files that
// end just before, on and just after the end of a run go up as the same bytes that the
// framing gives for the whole file at once.
TEST_F(TransferTest, PackageIsTheFramedFileWhereverTheFileEnds)
{
    std::mutex mutex;  // the device's thread writes, the test reads
    std::string received;
    device.SetHandler("xupload", [&mutex, &received](standin::Connection& connection, const std::string& line) {
        // ReadLine gives lines without their ending, so the CR LF is put back to rebuild the byte
        // stream that the control sent.
        std::string package = line + "\r\n";
        // The condition tests whether the optional holds a line, not whether the line has text: an
        // empty line goes on, a connection without a further line ends the loop.
        for (std::optional<std::string> next; (next = connection.ReadLine());) {
            package += *next + "\r\n";
            if (*next == "D--eof--")
                break;
        }
        {
            // The package must be stored before the reply goes out. UploadFile returns once it has
            // the reply, and the test then reads received; the other way round it could still find
            // the previous package.
            std::lock_guard<std::mutex> lock(mutex);
            received = package;
        }
        connection.SendLine("iFile received");
    });
    ConnectNow();
    // 1024 blocks of 60 bytes are 61440 bytes.
    constexpr std::size_t kRun = 1024 * 60;
    // The sizes are 61439, 61440, 61441, 122880 and 122939. The last one ends with a block of 59
    // bytes after two full runs, so its final data line is a short one.
    for (const std::size_t size : {kRun - 1, kRun, kRun + 1, 2 * kRun, 2 * kRun + 59}) {
        const std::string bytes = Content(size, static_cast<unsigned>(size));
        ASSERT_TRUE(WriteBytes(local.File("run.bin"), bytes));
        ASSERT_EQ(ctrl.UploadFile(local.File("run.bin")), 1) << size;
        // The lock lasts to the end of this pass of the loop. Held across the next UploadFile, it
        // would block the device's handler and with it the reply that the upload waits for.
        std::lock_guard<std::mutex> lock(mutex);
        // The command line stands before the framed file, as the handler starts its package with
        // the line it was called for.
        EXPECT_EQ(received, "xupload run.bin\r\n" + framing::FrameFile("run.bin", bytes)) << size;
    }
}

TEST_F(TransferTest, BackslashPathIsAnnouncedByItsLastPart)
{
    // On this platform a backslash is an ordinary character of a file name.
    ASSERT_TRUE(WriteBytes(work.File("dir\\sub\\file.txt"), "x"));
    ConnectNow();
    // The relative name is found because the current directory is work. The device gets
    // "file.txt", so both "\" and "/" end the folder part of a path.
    ASSERT_EQ(ctrl.UploadFile("dir\\sub\\file.txt"), 1);
    EXPECT_TRUE(files.Get("file.txt").has_value());
}

TEST_F(TransferTest, UploadArgumentsAndLocalFailures)
{
    // The connection is checked before the local file: a missing file gives -1 here and 0 once
    // connected, as the list below shows.
    EXPECT_EQ(ctrl.UploadFile(local.File("missing")), -1) << "not connected";
    EXPECT_FALSE(PackageLeft());
    ConnectNow();
    ASSERT_EQ(::mkfifo(local.File("fifo").c_str(), 0600), 0);
    // The link looks like an ordinary entry, so the decision has to rest on what it leads to and
    // not on the link itself.
    ASSERT_EQ(::symlink(local.File("fifo").c_str(), local.File("to-fifo").c_str()), 0);
    // Only a regular file is read: a FIFO without a writer would block the open for good,
    // a device such as /dev/zero would be read for ever.
    std::vector<std::pair<std::string, const char*>> refused{
        {"", "an empty name"},           {local.File("missing"), "a missing file"},
        {local.Path(), "a folder"},      {local.File("fifo"), "a FIFO"},
        {local.File("to-fifo"), "a link to a FIFO"}, {"/dev/zero", "a device"}};
    // A name with a control byte or a ";" cannot travel in the protocol's lines as it stands,
    // however real the file is; a control byte in the folder part is no part of the name sent.
    for (const auto& [name, what] : std::vector<std::pair<std::string, const char*>>{
             {"cr\rname", "a CR"}, {"lf\nname", "an LF"}, {"esc\x1bname", "an ESC"},
             {"one\x01name", "a 0x01"}, {"del\x7fname", "a DEL"}, {"tab\tname", "a tab"},
             {"sun;set.bmp", "a ';'"}}) {
        // The file really is created with its odd name, so a refusal below is due to the name and
        // not to a missing file.
        ASSERT_TRUE(WriteBytes(local.File(name), "abc")) << what;
        refused.emplace_back(local.File(name), what);
    }
    // Each refusal happens locally: the result is 0 and not -1, the package is gone or was not
    // made, and the same connection serves the next entry.
    for (const auto& [path, what] : refused) {
        EXPECT_EQ(ctrl.UploadFile(path), 0) << what;
        EXPECT_FALSE(PackageLeft()) << what;
    }
    EXPECT_TRUE(ctrl.IsConnected()) << "a local failure leaves the connection as it was";
    EXPECT_TRUE(files.Uploads().empty());
    EXPECT_EQ(device.Snapshot().CountLines("xupload fifo"), 0);

    TempFolder folderWithTab;
    const std::string inside = folderWithTab.File("tab\tfolder");
    ASSERT_TRUE(std::filesystem::create_directory(inside));
    ASSERT_TRUE(WriteBytes(inside + "/plain.txt", "abc"));
    // The check applies to the last part of the path. "plain.txt" is clean although the folder
    // before it has a tab, and only "plain.txt" is sent to the device.
    EXPECT_EQ(ctrl.UploadFile(inside + "/plain.txt"), 1);
    EXPECT_EQ(files.Get("plain.txt"), std::optional<std::string>("abc"));
}

// A local file changed between the CRC pass and the data pass: the package would carry a
// header that its data contradict, so it is removed unsent and the upload gives 0.
struct ChangedFileCase {
    const char* name;
    // A plain function pointer, so the lambdas given for it cannot capture: what they need comes
    // in through path or from constants at namespace scope.
    void (*change)(const std::string& path);
    bool sent;  // the bytes read the second time are still those of the header
};

// GoogleTest uses this to print the parameter when a test fails; without it the raw bytes of the
// struct would be shown. It has to be in the namespace of the type to be found.
std::ostream& operator<<(std::ostream& out, const ChangedFileCase& c)
{
    return out << c.name;
}

// 150000 bytes are two runs of 61440 and a third of 27120, so a change can fall in the first run,
// in the last one or at the border between them.
constexpr std::size_t kChangedFileSize = 150000;  // more than two of the runs the passes read

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before the function returns and the second pass sees them.
void Append(const std::string& path, std::size_t count)
{
    std::ofstream(path, std::ios::binary | std::ios::app) << std::string(count, 'x');
}

void Overwrite(const std::string& path, std::size_t offset, const std::string& bytes)
{
    // in and out together open the file without emptying it. With out alone it would be truncated,
    // and the case would test a changed size instead of changed bytes.
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class ChangedFileTest : public TransferTest, public ::testing::WithParamInterface<ChangedFileCase> {};

// The control calls the hook between its two passes over the file, and each case changes the file
// there. Where the bytes still fit the header the upload goes through; otherwise it ends with 0
// before the device hears of it.
TEST_P(ChangedFileTest, IsNotSentWithAHeaderThatItsDataContradict)
{
    const ChangedFileCase& c = GetParam();
    const std::string path = local.File("changing.bin");
    // The arguments are repeated by the "RewrittenWithTheSameBytes" case, which relies on Content
    // giving the same bytes for them again.
    ASSERT_TRUE(WriteBytes(path, Content(kChangedFileSize, 5)));
    int calls = 0;
    ctrl.SetBetweenUploadPassesForTesting([&] {
        ++calls;
        c.change(path);
    });
    ConnectNow();

    EXPECT_EQ(ctrl.UploadFile(path), c.sent ? 1 : 0);
    // Shows that the hook did run. Otherwise the cases that expect a normal upload would pass
    // without having tested anything.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(PackageLeft());
    EXPECT_TRUE(ctrl.IsConnected()) << "a local failure leaves the connection as it was";
    // Looks for the command line as well as for a finished upload: a package that was begun and
    // then broken off would show up here.
    EXPECT_EQ(device.Snapshot().CountLines("xupload changing.bin"), c.sent ? 1 : 0);
    EXPECT_EQ(files.Uploads().size(), c.sent ? 1u : 0u);

    // Unchanged from now on, the file goes up as it now is.
    ctrl.SetBetweenUploadPassesForTesting(nullptr);
    // Reads the file as the hook left it, which differs from the first content in most cases. This
    // is what the second upload must deliver, including an empty file for "Emptied".
    const std::optional<std::string> now = ReadBytes(path);
    ASSERT_TRUE(now.has_value());
    EXPECT_EQ(ctrl.UploadFile(path), 1);
    EXPECT_EQ(files.Get("changing.bin"), now);
}

// Some cases change the size; "FirstByteChanged" and "LastBytesChanged" keep it, so there the
// content alone gives the change away. "RewrittenWithTheSameBytes" is expected to be sent: what
// counts is the bytes, not that the file was written to.
INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedFileTest,
    ::testing::Values(
        ChangedFileCase{"GrowsByOneByte", [](const std::string& path) { Append(path, 1); }, false},
        ChangedFileCase{"GrowsByMuch", [](const std::string& path) { Append(path, 3 * kChangedFileSize); }, false},
        ChangedFileCase{"ShrinksByOneByte",
                        [](const std::string& path) { std::filesystem::resize_file(path, kChangedFileSize - 1); },
                        false},
        ChangedFileCase{"ShrinksToARunBoundary",
                        [](const std::string& path) { std::filesystem::resize_file(path, 1024 * 60); }, false},
        ChangedFileCase{"Emptied", [](const std::string& path) { std::filesystem::resize_file(path, 0); }, false},
        ChangedFileCase{"FirstByteChanged",
                        [](const std::string& path) {
                            // Falls back to a single zero byte when the file cannot be read, so
                            // that first[0] below refers to a character of the string.
                            const std::string first = ReadBytes(path).value_or(std::string(1, '\0')).substr(0, 1);
                            // XOR with 1 flips the lowest bit, so the new byte differs from the
                            // old one whatever that was. A fixed byte could happen to be the one
                            // already there.
                            Overwrite(path, 0, std::string(1, static_cast<char>(first[0] ^ 1)));
                        },
                        false},
        ChangedFileCase{"LastBytesChanged",
                        [](const std::string& path) { Overwrite(path, kChangedFileSize - 3, "\x01\x02\x03"); }, false},
        ChangedFileCase{"RewrittenWithTheSameBytes",
                        [](const std::string& path) { WriteBytes(path, Content(kChangedFileSize, 5)); }, true},
        ChangedFileCase{"Unchanged", [](const std::string&) {}, true}),
    [](const ::testing::TestParamInfo<ChangedFileCase>& info) { return std::string(info.param.name); });

// What can be planted under the package's name in a shared current directory.
struct PlantedPackageCase {
    const char* name;
    // Plants it at package (the path of "package.dat"), with elsewhere a folder of another.
    void (*plant)(const std::string& package, const std::string& elsewhere);
};

std::ostream& operator<<(std::ostream& out, const PlantedPackageCase& c)
{
    return out << c.name;
}

class PlantedPackageTest : public TransferTest, public ::testing::WithParamInterface<PlantedPackageCase> {};

// Plants something other than a regular file at the package's name and expects the upload to give
// 0 while the planted entry and the folder it may lead to stay untouched.
TEST_P(PlantedPackageTest, IsRefusedAndLeftAsItIs)
{
    TempFolder elsewhere;
    ASSERT_TRUE(WriteBytes(elsewhere.File("victim"), "the victim's bytes"));
    // An ASSERT that fails inside the plant function returns from that function alone; the lstat
    // check below then stops the test if nothing was planted.
    GetParam().plant(work.File("package.dat"), elsewhere.Path());
    struct stat before {};
    // lstat describes the entry itself. stat would follow a link, report on the victim and fail
    // outright for the dangling one.
    ASSERT_EQ(::lstat(work.File("package.dat").c_str(), &before), 0);
    // read_symlink throws for anything that is not a link, so the question comes first. An empty
    // string marks the FIFO and the folder, and the comparison further down is skipped for them.
    const std::string linkedTo = std::filesystem::is_symlink(work.File("package.dat"))
                                     ? std::filesystem::read_symlink(work.File("package.dat")).string()
                                     : std::string();
    ASSERT_TRUE(WriteBytes(local.File("a.txt"), "abc"));
    ConnectNow();

    EXPECT_EQ(ctrl.UploadFile(local.File("a.txt")), 0);
    EXPECT_TRUE(ctrl.IsConnected()) << "a local failure leaves the connection as it was";
    EXPECT_TRUE(files.Uploads().empty());
    struct stat after {};
    ASSERT_EQ(::lstat(work.File("package.dat").c_str(), &after), 0) << "still there";
    // The same inode and mode mean that the entry was neither replaced by a new one of the same
    // kind nor given other permissions.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (!linkedTo.empty()) {
        EXPECT_EQ(std::filesystem::read_symlink(work.File("package.dat")).string(), linkedTo);
    }
    // For the dangling link this is the decisive check: an open that creates files and follows
    // links would have made "created" in this folder.
    EXPECT_EQ(FilesIn(elsewhere.Path()), std::vector<std::string>{"victim"}) << "nothing created there";
    EXPECT_EQ(ReadBytes(elsewhere.File("victim")), std::optional<std::string>("the victim's bytes"));

    // Gone again, the package is created as usual.
    std::filesystem::remove(work.File("package.dat"));
    // remove takes away the link and not what it leads to, so the name is free and the same call
    // that gave 0 now succeeds.
    EXPECT_EQ(ctrl.UploadFile(local.File("a.txt")), 1);
    EXPECT_EQ(files.Get("a.txt"), std::optional<std::string>("abc"));
}

INSTANTIATE_TEST_SUITE_P(
    Plants, PlantedPackageTest,
    ::testing::Values(
        PlantedPackageCase{"LinkToAFileElsewhere",
                           [](const std::string& package, const std::string& elsewhere) {
                               // Writing through this link would replace the victim's bytes, which
                               // the test compares at the end.
                               ASSERT_EQ(::symlink((elsewhere + "/victim").c_str(), package.c_str()), 0);
                           }},
        PlantedPackageCase{"DanglingLink",
                           [](const std::string& package, const std::string& elsewhere) {
                               ASSERT_EQ(::symlink((elsewhere + "/created").c_str(), package.c_str()), 0);
                           }},
        PlantedPackageCase{"Fifo", [](const std::string& package,
                                      const std::string&) { ASSERT_EQ(::mkfifo(package.c_str(), 0666), 0); }},
        PlantedPackageCase{"Folder",
                           [](const std::string& package, const std::string&) {
                               ASSERT_TRUE(std::filesystem::create_directory(package));
                           }}),
    [](const ::testing::TestParamInfo<PlantedPackageCase>& info) { return std::string(info.param.name); });

TEST_F(TransferTest, ExistingPackageIsReplaced)
{
    // An ordinary file left at the name does not stop an upload, unlike the planted entries. At
    // 10000 bytes it is longer than the new package, so writing over it without cutting it short
    // would leave old bytes after the end mark.
    ASSERT_TRUE(WriteBytes(work.File("package.dat"), std::string(10000, 'z')));
    ASSERT_TRUE(WriteBytes(local.File("a.txt"), "abc"));
    ConnectNow();
    EXPECT_EQ(ctrl.UploadFile(local.File("a.txt")), 1);
    EXPECT_EQ(files.Get("a.txt"), std::optional<std::string>("abc"));
    EXPECT_FALSE(PackageLeft());
}

// Sent as it stands, the first name would fall apart into the lines "xupload a", "xdelall" and
// "b.bmp", and the middle one is the command that deletes every file on the device.
TEST_F(TransferTest, NameWithALineBreakIsRefusedAndSendsNothing)
{
    // Such a name would put a line of its own choosing into the protocol.
    ConnectNow();
    for (const char* name : {"a\r\nxdelall\r\nb.bmp", "a\nxreboot.bmp", "a\rb.bmp"}) {
        // The name is legal for the local file system, so the file exists and the upload has no
        // other ground to refuse it.
        ASSERT_TRUE(WriteBytes(local.File(name), "abc")) << name;
        EXPECT_EQ(ctrl.UploadFile(local.File(name)), 0);
        EXPECT_FALSE(PackageLeft());
    }
    EXPECT_TRUE(ctrl.IsConnected());
    EXPECT_TRUE(files.Uploads().empty());
    const standin::Activity activity = device.Snapshot();
    EXPECT_FALSE(activity.HasLine("xdelall"));
    // Looks for the first piece of a broken name, which would reach the device even if the rest of
    // the line were lost.
    EXPECT_EQ(activity.CountLines("xupload a"), 0);

    // A line break in a folder name is no part of the name the device gets.
    const std::string folder = local.File("odd\nfolder");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    ASSERT_TRUE(WriteBytes(folder + "/c.txt", "xyz"));
    EXPECT_EQ(ctrl.UploadFile(folder + "/c.txt"), 1);
    EXPECT_EQ(files.Get("c.txt"), std::optional<std::string>("xyz"));
}

TEST_F(TransferTest, FileThatIsThePackageItselfIsRefusedAndKept)
{
    // The file to send is "package.dat" of the current directory, by its own name, by its
    // full path or through a second link: creating the package would empty it.
    const std::string bytes = Content(5000);
    ASSERT_TRUE(WriteBytes(work.File("package.dat"), bytes));
    // A hard link is the same file under another name in another folder. Comparing paths could not
    // find this out; it takes the identity of the file itself.
    ASSERT_EQ(::link(work.File("package.dat").c_str(), local.File("linked.dat").c_str()), 0);
    ConnectNow();
    // The first entry is relative and refers to the same file as the second, because the current
    // directory is work.
    for (const std::string& path : {std::string("package.dat"), work.File("package.dat"), local.File("linked.dat")}) {
        EXPECT_EQ(ctrl.UploadFile(path), 0) << path;
        // The bytes are checked after every attempt, since emptying the file would destroy the
        // only copy: the hard link shares its content.
        EXPECT_EQ(ReadBytes(work.File("package.dat")), std::optional<std::string>(bytes)) << path;
    }
    EXPECT_TRUE(ctrl.IsConnected()) << "a local failure leaves the connection as it was";
    EXPECT_TRUE(files.Uploads().empty());

    // A file of another name is carried as usual.
    ASSERT_TRUE(WriteBytes(local.File("a.txt"), "abc"));
    // "package.dat" still exists here, but it is not the file being sent, so it is replaced like
    // any other leftover package.
    EXPECT_EQ(ctrl.UploadFile(local.File("a.txt")), 1);
    EXPECT_EQ(files.Get("a.txt"), std::optional<std::string>("abc"));
}

TEST_F(TransferTest, RejectedUploadDisconnectsAndDeletesThePackage)
{
    standin::FileBehaviour behaviour;
    // A reply starting with "e" is taken as a refusal, where the handler for the framed file above
    // answers "iFile received".
    behaviour.uploadReply = "eDisk full";
    files.SetBehaviour(behaviour);
    ASSERT_TRUE(WriteBytes(local.File("a.txt"), "abc"));
    ConnectNow();
    // The refusal comes from the device and not from a local check, so the result is -1 and the
    // connection ends.
    EXPECT_EQ(ctrl.UploadFile(local.File("a.txt")), -1);
    EXPECT_FALSE(ctrl.IsConnected());
    EXPECT_FALSE(PackageLeft());
}

TEST_F(TransferTest, DeviceThatClosesInsteadOfAnsweringFailsTheUpload)
{
    standin::Behaviour behaviour;
    // The device closes when the command arrives. Whether the control notices while sending the
    // 334 data lines or while waiting for the reply, the result must be the same.
    behaviour.closeAt = standin::ClosePoint::OnCommand;
    UseBehaviour(behaviour);
    ASSERT_TRUE(WriteBytes(local.File("a.bin"), Content(20000)));
    ConnectNow();
    EXPECT_EQ(ctrl.UploadFile(local.File("a.bin")), -1);
    EXPECT_FALSE(ctrl.IsConnected());
    EXPECT_FALSE(PackageLeft());
}

TEST_F(TransferTest, DownloadArguments)
{
    TempFolder target;
    EXPECT_EQ(ctrl.DownloadFile("", target.Path()), -1) << "not connected";
    ConnectNow();
    // An empty folder name is a local refusal with 0, which leaves the connection usable for the
    // next call.
    EXPECT_EQ(ctrl.DownloadFile("x", ""), 0);
    EXPECT_TRUE(ctrl.IsConnected());
    EXPECT_EQ(ctrl.DownloadFile("", target.Path()), 1) << "an empty device";
    EXPECT_TRUE(FilesIn(target.Path()).empty());
    // Three downloads were called but one listing was requested: the call without a connection and
    // the one without a folder sent none.
    EXPECT_EQ(device.Snapshot().CountLines("xdir"), 1);
}

// A target that cannot be opened as a folder fails the download before anything is sent,
// and, as every -1, leaves the control disconnected; what is at the name stays as it is.
struct UnusableTargetCase {
    const char* name;
    // Makes it at path, with elsewhere a folder of its own.
    void (*make)(const std::string& path, const std::string& elsewhere);
};

std::ostream& operator<<(std::ostream& out, const UnusableTargetCase& c)
{
    return out << c.name;
}

class UnusableTargetTest : public TransferTest, public ::testing::WithParamInterface<UnusableTargetCase> {};

// The device has a file to offer, so the failure can only come from the target. The folder
// contents are compared before and after to show that DownloadFile neither creates a missing
// folder nor replaces what is there.
TEST_P(UnusableTargetTest, FailsWithoutSendingAndDisconnects)
{
    TempFolder outer;
    TempFolder elsewhere;
    ASSERT_TRUE(WriteBytes(elsewhere.File("victim"), "the victim's bytes"));
    const std::string target = outer.File("target");
    GetParam().make(target, elsewhere.Path());
    // Taken after the target was made, so that it includes whatever the case planted; for
    // "Missing" it is empty.
    const std::vector<std::string> before = FilesIn(outer.Path());
    files.Put("a.txt", "abc");
    ConnectNow();

    EXPECT_EQ(ctrl.DownloadFile("", target), -1);
    EXPECT_FALSE(ctrl.IsConnected());
    // Once the device has seen the end of the connection no further line can come from it, so the
    // counts below are final and not merely early.
    EXPECT_TRUE(device.WaitForClosed(1, enginetest::kBound));
    const standin::Activity seen = device.Snapshot();
    EXPECT_EQ(seen.CountLines("xdir"), 0);
    EXPECT_EQ(CountRequests(seen, "xdownload"), 0);
    EXPECT_EQ(FilesIn(outer.Path()), before);
    // A link to a name that does not exist must not bring that name into being, so "gone" may not
    // appear beside the victim.
    EXPECT_EQ(FilesIn(elsewhere.Path()), std::vector<std::string>{"victim"});
    EXPECT_EQ(ReadBytes(elsewhere.File("victim")), std::optional<std::string>("the victim's bytes"));

    // A new connection downloads into a folder as usual.
    ConnectNow();
    TempFolder folder;
    EXPECT_EQ(ctrl.DownloadFile("", folder.Path()), 1);
    EXPECT_EQ(ReadBytes(folder.File("a.txt")), std::optional<std::string>("abc"));
}

INSTANTIATE_TEST_SUITE_P(
    Targets, UnusableTargetTest,
    ::testing::Values(UnusableTargetCase{"Missing", [](const std::string&, const std::string&) {}},
                      UnusableTargetCase{"AFile",
                                         [](const std::string& path, const std::string&) {
                                             ASSERT_TRUE(WriteBytes(path, "a file"));
                                         }},
                      UnusableTargetCase{"AFifo",
                                         [](const std::string& path, const std::string&) {
                                             // Opened for reading like an ordinary file, a FIFO
                                             // without a writer would block the call; the target
                                             // has to be opened in a way that fails for it.
                                             ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
                                         }},
                      UnusableTargetCase{"ALinkToAFile",
                                         [](const std::string& path, const std::string& elsewhere) {
                                             ASSERT_EQ(::symlink((elsewhere + "/victim").c_str(), path.c_str()), 0);
                                         }},
                      UnusableTargetCase{"ADanglingLink",
                                         [](const std::string& path, const std::string& elsewhere) {
                                             ASSERT_EQ(::symlink((elsewhere + "/gone").c_str(), path.c_str()), 0);
                                         }}),
    [](const ::testing::TestParamInfo<UnusableTargetCase>& info) { return std::string(info.param.name); });

// The target folder is opened when DownloadFile is called: renamed, and a link to another
// folder put at its name after the call, it still gets every file, and nothing is written
// through the link.
enum class SwapPoint { InTheListing, BeforeTheSecondFile };

// Serves both the output of a failed test and, through the name generator below, the names of the
// tests.
std::ostream& operator<<(std::ostream& out, SwapPoint point)
{
    return out << (point == SwapPoint::InTheListing ? "InTheListing" : "BeforeTheSecondFile");
}

class SwappedTargetTest : public TransferTest, public ::testing::WithParamInterface<SwapPoint> {};

TEST_P(SwappedTargetTest, FilesLandInTheFolderOfTheCall)
{
    const SwapPoint point = GetParam();
    TempFolder outer;
    const std::string target = outer.File("target");
    const std::string other = outer.File("other");
    ASSERT_TRUE(std::filesystem::create_directory(target));
    ASSERT_TRUE(std::filesystem::create_directory(other));
    // Moves the real folder away and puts a link to other in its place. It runs on the device's
    // thread, so it takes its strings by copy and uses the error_code forms, which report a
    // failure instead of throwing there. The result is true only if both steps worked.
    const auto swap = [outer = outer.Path(), target, other] {
        std::error_code error;
        std::filesystem::rename(target, outer + "/moved", error);
        if (!error)
            std::filesystem::create_directory_symlink(other, target, error);
        return !error;
    };
    // Written by the device's thread and read by the test's, hence atomic.
    std::atomic<bool> swapped{false};
    const std::map<std::string, std::string> served{{"a.txt", Content(5000, 1)}, {"b.txt", Content(70, 2)}};
    // The device answers late: the swap is made after the call, while the answers are on
    // their way.
    device.SetHandler("xdir", [&](standin::Connection& connection, const std::string&) {
        // Two files are announced but one is named, so the control has to go on waiting for the
        // second line. That keeps DownloadFile running while the swap is made.
        if (!connection.SendRaw("iFn2\r\niF1)a.txt 5000\r\n"))
            return;
        if (point == SwapPoint::InTheListing)
            swapped = swap();
        connection.SendRaw("iF2)b.txt 70\r\n");
    });
    device.SetHandler("xdownload", [&](standin::Connection& connection, const std::string& line) {
        // Drops the command and its blank, which leaves the name: "xdownload b.txt" becomes
        // "b.txt".
        const std::string name = line.substr(std::strlen("xdownload "));
        // By the time "b.txt" is requested, "a.txt" has been received. The swap thus falls between
        // two files of one download, and both must still end up in the same folder.
        if (point == SwapPoint::BeforeTheSecondFile && name == "b.txt")
            swapped = swap();
        const auto found = served.find(name);
        connection.SendRaw(standin::FileService::Frame(name, found != served.end() ? found->second : ""));
    });
    ConnectNow();

    EXPECT_EQ(ctrl.DownloadFile("", target), 1);
    // Without the swap the checks below would say nothing about it, so the test stops here if it
    // did not take place.
    ASSERT_TRUE(swapped.load());
    EXPECT_TRUE(std::filesystem::is_symlink(target));
    EXPECT_TRUE(std::filesystem::is_empty(other)) << "nothing is written through the link";
    EXPECT_EQ(FilesIn(outer.File("moved")), (std::vector<std::string>{"a.txt", "b.txt"}));
    for (const auto& [name, bytes] : served)
        EXPECT_EQ(ReadBytes(outer.File("moved/" + name)), std::optional<std::string>(bytes)) << name;
    EXPECT_TRUE(ctrl.IsConnected());
}

INSTANTIATE_TEST_SUITE_P(Points, SwappedTargetTest,
                         ::testing::Values(SwapPoint::InTheListing, SwapPoint::BeforeTheSecondFile),
                         [](const ::testing::TestParamInfo<SwapPoint>& info) {
                             // The operator above takes an lvalue stream. The standard library's
                             // form for temporary streams forwards to it and returns the stream in
                             // its own type, which makes str() available.
                             return (std::ostringstream() << info.param).str();
                         });

// The names in the listing are harmless; the hostile ones are in the headers of the files that
// follow. The test therefore covers the name that decides where the data is written, not the one
// used for the request.
TEST_F(TransferTest, HostileNamesAreNeverWrittenOutsideTheFolder)
{
    TempFolder outer;
    const std::string target = outer.File("target");
    std::filesystem::create_directory(target);
    // The file is not created. It is where "../victim" and the absolute path lead, so an entry of
    // this name in outer would show a write outside the target.
    const std::string victim = outer.File("victim");
    const std::vector<std::string> hostile{"../victim", outer.File("victim"), "..",         ".",
                                           "sub\\victim", "c:victim",         "",           "cr\rname",
                                           "lf\nname",     "esc\x1bname",      "one\x01name", "del\x7fname",
                                           "tab\tname"};
    // There are 13 hostile names and one good one, so the listing starts with "iFn14". The count
    // must match the name lines, or the download would fail for that reason.
    std::string listing = "iFn" + std::to_string(hostile.size() + 1) + "\r\n";
    standin::FileBehaviour behaviour;
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        const std::string listed = "h" + std::to_string(i);
        listing += "iF" + std::to_string(i) + ")" + listed + " 1\r\n";
        behaviour.rawFiles[listed] = standin::FileService::Frame(hostile[i], "evil");
    }
    // The good file comes last, so it arrives only if the download went on after every hostile
    // one. Its number 99 breaks the sequence without harm to the result.
    listing += "iF99)good.txt 4\r\n";
    behaviour.rawFiles["good.txt"] = standin::FileService::Frame("good.txt", "good");
    behaviour.rawListing = listing;
    files.SetBehaviour(behaviour);
    ConnectNow();
    EXPECT_EQ(ctrl.DownloadFile("", target), 1);
    EXPECT_EQ(FilesIn(outer.Path()), (std::vector<std::string>{"target", "target/good.txt"}));
    EXPECT_EQ(ReadBytes(target + "/good.txt"), std::optional<std::string>("good"));
}

// What a name from the device can meet in the target folder: each counts as a file that
// cannot be created, so its data is dropped and the download goes on.
struct MetInFolderCase {
    const char* name;
    // The name the device lists, which need not be spelled like the planted entry: two cases
    // differ from it in upper and lower case.
    const char* deviceName;
    // Plants it in target, with outer the folder around target.
    void (*plant)(const std::string& target, const std::string& outer);
};

std::ostream& operator<<(std::ostream& out, const MetInFolderCase& c)
{
    return out << c.name;
}

class MetInFolderTest : public TransferTest, public ::testing::WithParamInterface<MetInFolderCase> {};

TEST_P(MetInFolderTest, DropsTheDataAndWritesNothingOutside)
{
    const MetInFolderCase& c = GetParam();
    TempFolder outer;
    const std::string target = outer.File("target");
    ASSERT_TRUE(std::filesystem::create_directory(target));
    ASSERT_TRUE(std::filesystem::create_directory(outer.File("dir")));
    ASSERT_TRUE(WriteBytes(outer.File("victim"), "the victim's bytes"));
    c.plant(target, outer.Path());
    // Taken after planting, so the planted entry is part of what must remain. The one addition is
    // the good file, put in order by the sort because FilesIn returns sorted names.
    std::vector<std::string> expected = FilesIn(outer.Path());
    expected.push_back("target/good.txt");
    std::sort(expected.begin(), expected.end());

    files.Put(c.deviceName, "the device's bytes");
    files.Put("good.txt", "good");
    // Replaces the long limit of the fixture, so that a call stuck on opening a FIFO would break
    // the time bound below instead of lasting a minute.
    ctrl.SetTransactionTimeout(enginetest::kTransactionTimeoutMs);
    ConnectNow();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(ctrl.DownloadFile("", target), 1);
    // The bound is the transaction limit plus the time allowed for the worker to end.
    EXPECT_LE(std::chrono::steady_clock::now() - started,
              std::chrono::milliseconds(enginetest::kTransactionTimeoutMs + CLodrixCtrl::kWorkerEndWaitMs));
    // Covers the folder around the target as well, so a file written through the link into "dir"
    // would appear as an extra "dir/" entry.
    EXPECT_EQ(FilesIn(outer.Path()), expected);
    EXPECT_EQ(ReadBytes(outer.File("victim")), std::optional<std::string>("the victim's bytes"));
    EXPECT_EQ(ReadBytes(target + "/good.txt"), std::optional<std::string>("good"));
    EXPECT_TRUE(ctrl.IsConnected());
}

// The first argument is stored in the link as it is, without a check that it exists, so dangling
// and relative links can be made with it.
void Symlink(const std::string& to, const std::string& at)
{
    ASSERT_EQ(::symlink(to.c_str(), at.c_str()), 0) << at;
}

INSTANTIATE_TEST_SUITE_P(
    Plants, MetInFolderTest,
    ::testing::Values(
        MetInFolderCase{"LinkToAFileOutside", "evil.txt",
                        [](const std::string& target, const std::string& outer) {
                            Symlink(outer + "/victim", target + "/evil.txt");
                        }},
        MetInFolderCase{"LinkInAnotherCase", "evil.txt",
                        [](const std::string& target, const std::string& outer) {
                            // An existing entry is matched without regard to case, as the download
                            // over "Modbus.adr" shows. The refusal of links must hold for an entry
                            // found in this way, too.
                            Symlink(outer + "/victim", target + "/EVIL.txt");
                        }},
        MetInFolderCase{"DanglingLink", "evil.txt",
                        [](const std::string& target, const std::string& outer) {
                            Symlink(outer + "/created", target + "/evil.txt");
                        }},
        MetInFolderCase{"RelativeLinkOutOfTheFolder", "evil.txt",
                        [](const std::string& target, const std::string&) {
                            // A relative link is resolved from the folder it lies in, so from
                            // target this leads to the victim in outer.
                            Symlink("../victim", target + "/evil.txt");
                        }},
        MetInFolderCase{"LinkToAFolderOutside", "evil",
                        [](const std::string& target, const std::string& outer) {
                            Symlink(outer + "/dir", target + "/evil");
                        }},
        MetInFolderCase{"Fifo", "evil.txt",
                        [](const std::string& target, const std::string&) {
                            ASSERT_EQ(::mkfifo((target + "/evil.txt").c_str(), 0600), 0);
                        }},
        MetInFolderCase{"FifoInAnotherCase", "evil.txt",
                        [](const std::string& target, const std::string&) {
                            ASSERT_EQ(::mkfifo((target + "/Evil.TXT").c_str(), 0600), 0);
                        }},
        MetInFolderCase{"Folder", "evil.txt",
                        [](const std::string& target, const std::string&) {
                            ASSERT_TRUE(std::filesystem::create_directory(target + "/evil.txt"));
                        }}),
    [](const ::testing::TestParamInfo<MetInFolderCase>& info) { return std::string(info.param.name); });

// Every case must end with -1 and without a connection. Whether a file was requested tells at
// which stage it failed: in the listing or in the data that follows.
TEST_F(TransferTest, DownloadFailuresEndWithMinusOneAndDisconnect)
{
    struct Case {
        const char* title;
        standin::FileBehaviour behaviour;
        std::optional<bool> asksForAFile;  // the listing itself was taken; nullopt: either
    };
    std::vector<Case> cases;
    standin::FileBehaviour more;
    more.countDelta = 1;  // waits for a name line that never comes
    cases.push_back({"count above the names", more, false});
    standin::FileBehaviour fewer;
    fewer.countDelta = -1;  // a name line is left over where a file is expected
    // Depends on whether the line left over comes in the receive that completes the listing.
    cases.push_back({"count below the names", fewer, std::nullopt});
    standin::FileBehaviour neverEnds;
    neverEnds.neverEnd = true;
    cases.push_back({"file that never ends", neverEnds, true});
    standin::FileBehaviour longLine;
    // The line has no size after the name and goes on for 5000 characters, so the control has to
    // give up on its length.
    longLine.rawListing = "iFn1\r\niF1)" + std::string(5000, 'a') + "\r\n";
    cases.push_back({"listing line longer than the buffer", longLine, false});
    standin::FileBehaviour badListing;
    // A listing that starts with "e" is a refusal, as it is for the reply to an upload.
    badListing.rawListing = "eNot now\r\n";
    cases.push_back({"listing refused", badListing, false});
    // Listings past the bounds, each complete as announced.
    const std::int32_t tooMany = CDownloadCommand::kMaxListedNames + 1;
    standin::FileBehaviour manyNames;
    manyNames.rawListing = "iFn" + std::to_string(tooMany) + "\r\n";
    for (std::int32_t i = 0; i < tooMany; ++i)
        *manyNames.rawListing += "iF" + std::to_string(i) + ")n" + std::to_string(i) + " 1\r\n";
    cases.push_back({"more names than the bound", manyNames, false});
    standin::FileBehaviour longNames;
    const std::size_t nameLength = 4000;
    // The division rounds down and the added one takes the sum past the bound. With a bound of
    // 10000, for example, it would give 3 names, or 12000 bytes.
    const std::size_t longCount = CDownloadCommand::kMaxListedNameBytes / nameLength + 1;
    longNames.rawListing = "iFn" + std::to_string(longCount) + "\r\n";
    for (std::size_t i = 0; i < longCount; ++i)
        *longNames.rawListing += "iF1)" + std::string(nameLength, 'a') + " 1\r\n";
    cases.push_back({"more bytes of names than the bound", longNames, false});

    files.Put("a.txt", "abc");
    files.Put("b.txt", "def");
    // Some cases end only when the time runs out, such as the name line that does not come, and
    // with the fixture's limit each of them would take a minute.
    ctrl.SetTransactionTimeout(enginetest::kTransactionTimeoutMs);
    for (const Case& c : cases) {
        files.SetBehaviour(c.behaviour);
        TempFolder target;
        ConnectNow();
        // The device's record goes on through all the cases, so a request belongs to this case
        // only if the count has risen since this point.
        const int asked = CountRequests(device.Snapshot(), "xdownload ");
        EXPECT_EQ(ctrl.DownloadFile("", target.Path()), -1) << c.title;
        EXPECT_FALSE(ctrl.IsConnected()) << c.title;
        // Tests whether an expectation is present, not whether it is true: a stored false enters
        // the branch and demands that no file was requested.
        if (c.asksForAFile) {
            EXPECT_EQ(CountRequests(device.Snapshot(), "xdownload ") > asked, *c.asksForAFile) << c.title;
        }
    }
}

// Peak memory of this process, in bytes, since the last ResetPeakMemory; -1 when unknown.
long long PeakMemory()
{
    // The kernel gives the figure in kB after the label. substr(6) drops "VmHWM:", stoll skips the
    // blanks and stops at the unit, so "VmHWM: 2048 kB" gives 2097152. Where the file does not
    // exist, no line is read and the result is -1.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    }
    return -1;
}

bool ResetPeakMemory()
{
    std::ofstream clear("/proc/self/clear_refs");
    // On Linux, writing 5 to this file sets the peak back to the memory in use at the moment.
    clear << "5";
    // The text stays in the stream's buffer until it is flushed. Only then does the kernel accept
    // or refuse it, and the state returned below reflects that.
    clear.flush();
    return static_cast<bool>(clear);
}

TEST_F(TransferTest, FloodingListingKeepsMemoryBoundedAndFails)
{
    // A device that announces a count within the bound and then floods long name lines:
    // the control keeps a few MiB of names at most, not the 256 MiB sent, and gives up.
    std::atomic<long long> sent{0};
    device.SetHandler("xdir", [&sent](standin::Connection& connection, const std::string&) {
        // Each line has 4008 bytes: 4 before the name, 4000 of name, 2 for the size and 2 for the
        // line ending.
        const std::string line = "iF1)" + std::string(4000, 'n') + " 1\r\n";
        if (!connection.SendRaw("iFn" + std::to_string(CDownloadCommand::kMaxListedNames) + "\r\n"))
            return;
        // The announced number of lines is the upper limit; the loop ends sooner when a send fails
        // because the control has closed the connection.
        for (std::int32_t i = 0; i < CDownloadCommand::kMaxListedNames && connection.SendRaw(line); ++i)
            sent += static_cast<long long>(line.size());
    });
    ConnectNow();
    // The peak is reset after connecting, so that memory used before this point does not hide the
    // growth. Where the reset or the reading is not possible, the test is skipped rather than
    // passed.
    if (!ResetPeakMemory() || PeakMemory() < 0)
        GTEST_SKIP() << "the peak memory of the process cannot be measured here";
    const long long before = PeakMemory();
    TempFolder target;
    EXPECT_EQ(ctrl.DownloadFile("", target.Path()), -1);
    EXPECT_FALSE(ctrl.IsConnected());
    const long long grown = PeakMemory() - before;
    EXPECT_LT(grown, 128ll << 20) << "grew by " << grown << " bytes";
    EXPECT_TRUE(device.WaitForClosed(1, enginetest::kBound));
    // Shows that more than the permitted bytes of names were sent; a download that failed early
    // for another reason would not get this far.
    EXPECT_GT(sent.load(), static_cast<long long>(CDownloadCommand::kMaxListedNameBytes));
    EXPECT_FALSE(device.Snapshot().HasLine("xdownload"));
}

TEST_F(TransferTest, OneLineCommandsWithoutAConnectionTimeOut)
{
    // Takes the place of the fixture's 60 seconds, so that calls that wait for a connection give
    // up quickly.
    ctrl.SetTransactionTimeout(50);
    EXPECT_EQ(ctrl.Reboot(), -1);
    EXPECT_EQ(ctrl.DeleteFile("x"), -1);
    EXPECT_EQ(ctrl.SetTime(1, 2, 3), -1);
    EXPECT_EQ(ctrl.SetDate(2005, 6, 28), -1);
}

TEST_F(TransferTest, OneLineCommandsSendTheirLines)
{
    ConnectNow();
    EXPECT_EQ(ctrl.SetTime(9, 5, 7), 1);
    // Each part is judged by itself, and all three are too large here, which gives "xtime 0:0:0".
    EXPECT_EQ(ctrl.SetTime(25, 61, 60), 1);
    EXPECT_EQ(ctrl.SetTime(-1, 5, 7), 1);
    // The date is not limited as the time is: month 13 and day 40 go out unchanged, and the result
    // reflects the device's answer.
    EXPECT_EQ(ctrl.SetDate(2005, 13, 40), 1);
    EXPECT_EQ(ctrl.DeleteFile("ignored"), 1);
    EXPECT_EQ(ctrl.Reboot(), 1);
    // Reboot does not wait for a reply, so its line may still be on the way when the call returns.
    // Lines arrive in order: once this one is there, the earlier ones are in the snapshot, too.
    ASSERT_TRUE(device.WaitForLine("xreboot", enginetest::kBound));
    const standin::Activity activity = device.Snapshot();
    for (const char* line : {"xtime 9:5:7", "xtime 0:0:0", "xtime -1:5:7", "xdate 2005/13/40", "xdelall"})
        EXPECT_TRUE(activity.HasLine(line)) << line;
}

// Deleting all files and restarting read no reply: handing the line over is their success,
// even when the send fails because the device has reset the connection. The connection is
// gone afterwards, so the next call that needs it fails at once.
struct NoReplyCase {
    const char* name;
    std::int16_t (*call)(CLodrixCtrl&);
};

class NoReplyCommandTest : public TransferTest, public ::testing::WithParamInterface<NoReplyCase> {};

// Drops the connection from the device's side and calls the command until the control notices. The
// loop has to stop at that point, because without a connection these commands give -1.
TEST_P(NoReplyCommandTest, SucceedsEvenWhenItsLineCannotBeSent)
{
    standin::Behaviour behaviour;
    // Makes the device end the connection with a reset instead of an orderly close, so that a
    // later send by the control fails.
    behaviour.resetOnClose = true;
    UseBehaviour(behaviour);
    ConnectNow();
    device.DropConnections();
    ASSERT_TRUE(device.WaitForClosed(1, enginetest::kBound));

    // The reset reaches the control's socket at once on this host; until it has, a send
    // still goes out, and the call succeeds all the same.
    for (int attempt = 0; attempt < 100 && ctrl.IsConnected(); ++attempt)
        EXPECT_EQ(GetParam().call(ctrl), 1);
    // The loop also ends after 100 attempts, so this tells a connection that was found broken from
    // one that was still thought to be open.
    EXPECT_FALSE(ctrl.IsConnected()) << "the failed send has ended the connection";

    ASSERT_TRUE(WriteBytes(local.File("a.txt"), "abc"));
    // The file is valid, so the -1 comes from the missing connection; a local refusal would give
    // 0.
    EXPECT_EQ(ctrl.UploadFile(local.File("a.txt")), -1);
    EXPECT_EQ(ctrl.DownloadFile("", local.Path()), -1);
    EXPECT_FALSE(PackageLeft());
    // Disconnecting again after the connection has already ended counts as success.
    EXPECT_EQ(ctrl.Disconnect(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Methods, NoReplyCommandTest,
    ::testing::Values(NoReplyCase{"Reboot", [](CLodrixCtrl& c) { return c.Reboot(); }},
                      NoReplyCase{"DeleteFile", [](CLodrixCtrl& c) { return c.DeleteFile(""); }}),
    [](const ::testing::TestParamInfo<NoReplyCase>& info) { return std::string(info.param.name); });

struct TimeCase {
    std::int16_t hour, min, sec;
    const char* text;
};

// Needs neither control nor device, because TimeArgument is a static function; hence the plain
// parameter base instead of TransferTest.
class TimeArgumentTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeArgumentTest, TooLargeBecomesZero)
{
    const TimeCase& c = GetParam();
    EXPECT_EQ(CLodrixCtrl::TimeArgument(c.hour, c.min, c.sec), c.text);
}

// 23, 59 and 59 are the largest values kept, 24 and 60 the smallest that turn into 0. There is no
// lower limit, so the extremes of the type give "-32768:-1:0": both negative parts pass and 32767
// seconds become 0.
INSTANTIATE_TEST_SUITE_P(Times, TimeArgumentTest,
                         ::testing::Values(TimeCase{9, 5, 7, "9:5:7"}, TimeCase{25, 61, 60, "0:0:0"},
                                           TimeCase{-1, 5, 7, "-1:5:7"}, TimeCase{23, 59, 59, "23:59:59"},
                                           TimeCase{24, 60, 0, "0:0:0"}, TimeCase{-32768, -1, 32767, "-32768:-1:0"}));

}  // namespace
