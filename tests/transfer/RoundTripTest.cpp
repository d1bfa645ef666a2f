// Upload and download through the control against the stand-in device on 127.0.0.1.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine/EngineTestSupport.h"
#include "tests/standin/StandinFiles.h"
#include "tests/transfer/TransferTestSupport.h"

namespace {

using namespace std::chrono_literals;
using transfertest::Content;
using transfertest::CurrentDirectory;
using transfertest::ReadBytes;
using transfertest::TempFolder;
using transfertest::WriteBytes;

// Ample for a few megabytes on a loaded machine under ThreadSanitizer.
constexpr int kTransferTimeoutMs = 60000;

class TransferTest : public enginetest::EngineTest {
protected:
    void SetUp() override
    {
        enginetest::EngineTest::SetUp();
        ctrl.SetTransactionTimeout(kTransferTimeoutMs);
    }
    void ConnectNow() { ASSERT_EQ(ctrl.Connect(), 1); }
    bool PackageLeft() const { return std::filesystem::exists(work.File("package.dat")); }
    std::vector<std::string> FilesIn(const std::string& folder) const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            names.push_back(std::filesystem::relative(entry.path(), folder).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder work;  // the current directory: the package goes here
    CurrentDirectory current{work.Path()};
    TempFolder local;
    standin::FileService files{device};
};

enum class Sending { Lines, Burst, FullReceives };

struct RoundTripCase {
    std::size_t size;
    Sending sending;
};

class RoundTripTest : public TransferTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(RoundTripTest, FileComesBackByteForByte)
{
    const RoundTripCase& c = GetParam();
    standin::FileBehaviour behaviour;
    behaviour.burst = c.sending == Sending::Burst;
    behaviour.fillReceives = c.sending == Sending::FullReceives;
    files.SetBehaviour(behaviour);
    const std::string bytes = Content(c.size, static_cast<unsigned>(c.size));
    ASSERT_TRUE(WriteBytes(local.File("file.bin"), bytes));
    ConnectNow();

    ASSERT_EQ(ctrl.UploadFile(local.File("file.bin")), 1);
    EXPECT_FALSE(PackageLeft());
    ASSERT_EQ(files.Uploads().size(), 1u);
    EXPECT_TRUE(files.Uploads()[0].accepted);
    EXPECT_EQ(files.Uploads()[0].announced, "file.bin");
    EXPECT_EQ(files.Uploads()[0].dataLines, (c.size + 59) / 60);
    EXPECT_EQ(files.Get("file.bin"), std::optional<std::string>(bytes));

    TempFolder target;
    ASSERT_EQ(ctrl.DownloadFile("", target.Path()), 1);
    EXPECT_EQ(FilesIn(target.Path()), std::vector<std::string>{"file.bin"});
    EXPECT_EQ(ReadBytes(target.File("file.bin")), std::optional<std::string>(bytes));
    EXPECT_TRUE(ctrl.IsConnected());
}

std::vector<RoundTripCase> RoundTripCases()
{
    std::vector<RoundTripCase> cases;
    for (const std::size_t size : {0u, 1u, 59u, 60u, 61u, 4096u, 100000u})
        for (const Sending sending : {Sending::Lines, Sending::Burst, Sending::FullReceives})
            cases.push_back({size, sending});
    cases.push_back({3u << 20, Sending::Burst});
    cases.push_back({3u << 20, Sending::FullReceives});
    return cases;
}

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
    ASSERT_EQ(ctrl.DeleteFile(""), 1);
    for (std::size_t i = 0; i < names.size(); ++i) {
        ASSERT_TRUE(WriteBytes(local.File(names[i]), Content(1000 * i + 17, static_cast<unsigned>(i))));
        ASSERT_EQ(ctrl.UploadFile(local.File(names[i])), 1) << names[i];
    }
    TempFolder target;
    ASSERT_EQ(ctrl.DownloadFile("ignored", target.Path() + "/"), 1);
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(FilesIn(target.Path()), sorted);
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(ReadBytes(target.File(names[i])), ReadBytes(local.File(names[i]))) << names[i];
}

TEST_F(TransferTest, DownloadReplacesAFileThatIsThereInAnotherCase)
{
    // An opened project leaves its device files under the loader's names; the downloaded
    // file must replace that file rather than lie beside it.
    ConnectNow();
    ASSERT_EQ(ctrl.DeleteFile(""), 1);
    ASSERT_TRUE(WriteBytes(local.File("modbus.adr"), "new\r\n"));
    ASSERT_EQ(ctrl.UploadFile(local.File("modbus.adr")), 1);
    TempFolder target;
    ASSERT_TRUE(WriteBytes(target.File("Modbus.adr"), "old\r\n"));
    ASSERT_EQ(ctrl.DownloadFile("", target.Path()), 1);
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
    ASSERT_GE(lines.size(), 3u);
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
    EXPECT_EQ(files.Uploads()[0].header, "D$digits.txt;9;12739");
}

TEST_F(TransferTest, BackslashPathIsAnnouncedByItsLastPart)
{
    // On this platform a backslash is an ordinary character of a file name.
    ASSERT_TRUE(WriteBytes(work.File("dir\\sub\\file.txt"), "x"));
    ConnectNow();
    ASSERT_EQ(ctrl.UploadFile("dir\\sub\\file.txt"), 1);
    EXPECT_TRUE(files.Get("file.txt").has_value());
}

TEST_F(TransferTest, UploadArgumentsAndLocalFailures)
{
    EXPECT_EQ(ctrl.UploadFile(local.File("missing")), -1) << "not connected";
    EXPECT_FALSE(PackageLeft());
    ConnectNow();
    EXPECT_EQ(ctrl.UploadFile(""), 0);
    EXPECT_EQ(ctrl.UploadFile(local.File("missing")), 0);
    EXPECT_EQ(ctrl.UploadFile(local.Path()), 0) << "a folder is no file to read";
    EXPECT_TRUE(ctrl.IsConnected()) << "a local failure leaves the connection as it was";
    EXPECT_FALSE(PackageLeft());

    // A package that cannot be created.
    ASSERT_TRUE(WriteBytes(local.File("a.txt"), "abc"));
    std::filesystem::create_directory(work.File("package.dat"));
    EXPECT_EQ(ctrl.UploadFile(local.File("a.txt")), 0);
    EXPECT_TRUE(ctrl.IsConnected());
    std::filesystem::remove(work.File("package.dat"));
    EXPECT_EQ(ctrl.UploadFile(local.File("a.txt")), 1);
    EXPECT_TRUE(files.Uploads().size() == 1u);
}

TEST_F(TransferTest, ExistingPackageIsReplaced)
{
    ASSERT_TRUE(WriteBytes(work.File("package.dat"), std::string(10000, 'z')));
    ASSERT_TRUE(WriteBytes(local.File("a.txt"), "abc"));
    ConnectNow();
    EXPECT_EQ(ctrl.UploadFile(local.File("a.txt")), 1);
    EXPECT_EQ(files.Get("a.txt"), std::optional<std::string>("abc"));
    EXPECT_FALSE(PackageLeft());
}

TEST_F(TransferTest, NameWithALineBreakIsRefusedAndSendsNothing)
{
    // Such a name would put a line of its own choosing into the protocol.
    ConnectNow();
    for (const char* name : {"a\r\nxdelall\r\nb.bmp", "a\nxreboot.bmp", "a\rb.bmp"}) {
        ASSERT_TRUE(WriteBytes(local.File(name), "abc")) << name;
        EXPECT_EQ(ctrl.UploadFile(local.File(name)), 0);
        EXPECT_FALSE(PackageLeft());
    }
    EXPECT_TRUE(ctrl.IsConnected());
    EXPECT_TRUE(files.Uploads().empty());
    const standin::Activity activity = device.Snapshot();
    EXPECT_FALSE(activity.HasLine("xdelall"));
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
    ASSERT_EQ(::link(work.File("package.dat").c_str(), local.File("linked.dat").c_str()), 0);
    ConnectNow();
    for (const std::string& path : {std::string("package.dat"), work.File("package.dat"), local.File("linked.dat")}) {
        EXPECT_EQ(ctrl.UploadFile(path), 0) << path;
        EXPECT_EQ(ReadBytes(work.File("package.dat")), std::optional<std::string>(bytes)) << path;
    }
    EXPECT_TRUE(ctrl.IsConnected()) << "a local failure leaves the connection as it was";
    EXPECT_TRUE(files.Uploads().empty());

    // A file of another name is carried as usual.
    ASSERT_TRUE(WriteBytes(local.File("a.txt"), "abc"));
    EXPECT_EQ(ctrl.UploadFile(local.File("a.txt")), 1);
    EXPECT_EQ(files.Get("a.txt"), std::optional<std::string>("abc"));
}

TEST_F(TransferTest, RejectedUploadDisconnectsAndDeletesThePackage)
{
    standin::FileBehaviour behaviour;
    behaviour.uploadReply = "eDisk full";
    files.SetBehaviour(behaviour);
    ASSERT_TRUE(WriteBytes(local.File("a.txt"), "abc"));
    ConnectNow();
    EXPECT_EQ(ctrl.UploadFile(local.File("a.txt")), -1);
    EXPECT_FALSE(ctrl.IsConnected());
    EXPECT_FALSE(PackageLeft());
}

TEST_F(TransferTest, DeviceThatClosesInsteadOfAnsweringFailsTheUpload)
{
    standin::Behaviour behaviour;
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
    EXPECT_EQ(ctrl.DownloadFile("x", ""), 0);
    EXPECT_TRUE(ctrl.IsConnected());
    EXPECT_EQ(ctrl.DownloadFile("", target.Path()), 1) << "an empty device";
    EXPECT_TRUE(FilesIn(target.Path()).empty());
    EXPECT_EQ(device.Snapshot().CountLines("xdir"), 1);
}

TEST_F(TransferTest, HostileNamesAreNeverWrittenOutsideTheFolder)
{
    TempFolder outer;
    const std::string target = outer.File("target");
    std::filesystem::create_directory(target);
    const std::string victim = outer.File("victim");
    const std::vector<std::string> hostile{"../victim", outer.File("victim"), "..", ".", "sub\\victim", "c:victim", ""};
    std::string listing = "iFn" + std::to_string(hostile.size() + 1) + "\r\n";
    standin::FileBehaviour behaviour;
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        const std::string listed = "h" + std::to_string(i);
        listing += "iF" + std::to_string(i) + ")" + listed + " 1\r\n";
        behaviour.rawFiles[listed] = standin::FileService::Frame(hostile[i], "evil");
    }
    listing += "iF9)good.txt 4\r\n";
    behaviour.rawFiles["good.txt"] = standin::FileService::Frame("good.txt", "good");
    behaviour.rawListing = listing;
    files.SetBehaviour(behaviour);
    ConnectNow();
    EXPECT_EQ(ctrl.DownloadFile("", target), 1);
    EXPECT_EQ(FilesIn(outer.Path()), (std::vector<std::string>{"target", "target/good.txt"}));
    EXPECT_EQ(ReadBytes(target + "/good.txt"), std::optional<std::string>("good"));
}

TEST_F(TransferTest, DownloadFailuresEndWithMinusOneAndDisconnect)
{
    struct Case {
        const char* title;
        standin::FileBehaviour behaviour;
    };
    std::vector<Case> cases;
    standin::FileBehaviour more;
    more.countDelta = 1;  // waits for a name line that never comes
    cases.push_back({"count above the names", more});
    standin::FileBehaviour fewer;
    fewer.countDelta = -1;  // a name line is left over where a file is expected
    cases.push_back({"count below the names", fewer});
    standin::FileBehaviour neverEnds;
    neverEnds.neverEnd = true;
    cases.push_back({"file that never ends", neverEnds});
    standin::FileBehaviour longLine;
    longLine.rawListing = "iFn1\r\niF1)" + std::string(5000, 'a') + "\r\n";
    cases.push_back({"listing line longer than the buffer", longLine});
    standin::FileBehaviour badListing;
    badListing.rawListing = "eNot now\r\n";
    cases.push_back({"listing refused", badListing});

    files.Put("a.txt", "abc");
    files.Put("b.txt", "def");
    ctrl.SetTransactionTimeout(enginetest::kTransactionTimeoutMs);
    for (const Case& c : cases) {
        files.SetBehaviour(c.behaviour);
        TempFolder target;
        ConnectNow();
        EXPECT_EQ(ctrl.DownloadFile("", target.Path()), -1) << c.title;
        EXPECT_FALSE(ctrl.IsConnected()) << c.title;
    }
}

TEST_F(TransferTest, OneLineCommandsWithoutAConnectionTimeOut)
{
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
    EXPECT_EQ(ctrl.SetTime(25, 61, 60), 1);
    EXPECT_EQ(ctrl.SetTime(-1, 5, 7), 1);
    EXPECT_EQ(ctrl.SetDate(2005, 13, 40), 1);
    EXPECT_EQ(ctrl.DeleteFile("ignored"), 1);
    EXPECT_EQ(ctrl.Reboot(), 1);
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

TEST_P(NoReplyCommandTest, SucceedsEvenWhenItsLineCannotBeSent)
{
    standin::Behaviour behaviour;
    behaviour.resetOnClose = true;
    UseBehaviour(behaviour);
    ConnectNow();
    device.DropConnections();
    ASSERT_TRUE(device.WaitForClosed(1, enginetest::kBound));

    // The reset reaches the control's socket at once on this host; until it has, a send
    // still goes out, and the call succeeds all the same.
    for (int attempt = 0; attempt < 100 && ctrl.IsConnected(); ++attempt)
        EXPECT_EQ(GetParam().call(ctrl), 1);
    EXPECT_FALSE(ctrl.IsConnected()) << "the failed send has ended the connection";

    ASSERT_TRUE(WriteBytes(local.File("a.txt"), "abc"));
    EXPECT_EQ(ctrl.UploadFile(local.File("a.txt")), -1);
    EXPECT_EQ(ctrl.DownloadFile("", local.Path()), -1);
    EXPECT_FALSE(PackageLeft());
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

class TimeArgumentTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeArgumentTest, TooLargeBecomesZero)
{
    const TimeCase& c = GetParam();
    EXPECT_EQ(CLodrixCtrl::TimeArgument(c.hour, c.min, c.sec), c.text);
}

INSTANTIATE_TEST_SUITE_P(Times, TimeArgumentTest,
                         ::testing::Values(TimeCase{9, 5, 7, "9:5:7"}, TimeCase{25, 61, 60, "0:0:0"},
                                           TimeCase{-1, 5, 7, "-1:5:7"}, TimeCase{23, 59, 59, "23:59:59"},
                                           TimeCase{24, 60, 0, "0:0:0"}, TimeCase{-32768, -1, 32767, "-32768:-1:0"}));

}  // namespace
