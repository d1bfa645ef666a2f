// The stand-in device itself: its own Base64 and CRC, its record of what it received, and
// its stop while a peer keeps sending.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/standin/StandinDevice.h"
#include "tests/standin/StandinFiles.h"

namespace {

using namespace std::chrono_literals;
using standin::Activity;
using standin::Device;
using standin::FileService;

constexpr std::chrono::milliseconds kBound = 20s;
const char* const kPassword = "standin1";

std::string RandomBytes(std::size_t length, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(length, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

// CRC-16/XMODEM shifted bit by bit.
std::uint16_t BitwiseCrc(const std::string& bytes)
{
    std::uint16_t crc = 0;
    for (const char c : bytes) {
        crc ^= static_cast<std::uint16_t>(static_cast<unsigned char>(c) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

struct DecodeCase {
    std::string text;
    bool valid;
    std::string bytes;
};

class StandinDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

// Whole groups of four only, "=" only at the end of the last one, no white space; the
// bytes are appended to what the target holds, which a refused text leaves as it was.
TEST_P(StandinDecodeTest, TakesWholeGroupsOnly)
{
    const DecodeCase& c = GetParam();
    std::string bytes = "held";
    EXPECT_EQ(FileService::DecodeBase64(c.text, &bytes), c.valid) << c.text;
    EXPECT_EQ(bytes, "held" + (c.valid ? c.bytes : std::string())) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, StandinDecodeTest,
    ::testing::Values(DecodeCase{"", true, ""}, DecodeCase{"YQ==", true, "a"}, DecodeCase{"YWI=", true, "ab"},
                      DecodeCase{"YWJj", true, "abc"}, DecodeCase{"YWJjZGVm", true, "abcdef"},
                      DecodeCase{"YWJjYQ==", true, "abca"}, DecodeCase{"AP/+", true, std::string("\x00\xFF\xFE", 3)},
                      DecodeCase{"YQ", false, ""}, DecodeCase{"YWJjY", false, ""}, DecodeCase{"Y===", false, ""},
                      DecodeCase{"====", false, ""}, DecodeCase{"YQ=x", false, ""}, DecodeCase{"Y=Q=", false, ""},
                      DecodeCase{"YQ==YWJj", false, ""}, DecodeCase{"YW=jYWJj", false, ""},
                      DecodeCase{"YQ= ", false, ""}, DecodeCase{" YWJ", false, ""}, DecodeCase{"YW*j", false, ""},
                      DecodeCase{"-_-_", false, ""}, DecodeCase{std::string("YW\0j", 4), false, ""}));

// The device's framing read back by its own decoder, and its CRC against the bitwise
// register, for lengths that end at every place in a group of bytes and of the CRC's steps.
TEST(StandinFraming, FrameDecodesBackAndCarriesTheBitwiseCrc)
{
    std::vector<std::size_t> sizes;
    for (std::size_t size = 0; size <= 130; ++size)
        sizes.push_back(size);
    sizes.push_back(4099);
    for (const std::size_t size : sizes) {
        const std::string bytes = RandomBytes(size, static_cast<unsigned>(size) + 7);
        EXPECT_EQ(FileService::Crc(bytes), BitwiseCrc(bytes)) << size;
        const std::vector<std::string> lines = SplitLines(FileService::Frame("f", bytes));
        ASSERT_EQ(lines.size(), (size + 59) / 60 + 2) << size;
        EXPECT_EQ(lines.front(), "D$f;" + std::to_string(size) + ";" + std::to_string(BitwiseCrc(bytes)));
        EXPECT_EQ(lines.back(), "D--eof--");
        std::string decoded;
        for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
            ASSERT_EQ(lines[i][0], 'D');
            ASSERT_TRUE(FileService::DecodeBase64(lines[i].substr(1), &decoded)) << lines[i];
        }
        EXPECT_EQ(decoded, bytes) << size;
    }
    EXPECT_EQ(FileService::Crc("123456789"), 12739);
}

// A plain TCP peer of the device that logs in.
class Peer {
public:
    explicit Peer(std::uint16_t port)
    {
        socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        connected_ = socket_ >= 0 && ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Peer()
    {
        if (socket_ >= 0)
            ::close(socket_);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool Send(const std::string& bytes) const
    {
        for (std::size_t sent = 0; sent < bytes.size();) {
            const ssize_t count = ::send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (count <= 0)
                return false;
            sent += static_cast<std::size_t>(count);
        }
        return true;
    }

    std::optional<std::string> ReadLine()
    {
        for (;;) {
            const std::size_t end = received_.find("\r\n");
            if (end != std::string::npos) {
                std::string line = received_.substr(0, end);
                received_.erase(0, end + 2);
                return line;
            }
            char buffer[4096];
            const ssize_t count = ::recv(socket_, buffer, sizeof buffer, 0);
            if (count <= 0)
                return std::nullopt;
            received_.append(buffer, static_cast<std::size_t>(count));
        }
    }

    // Greeting, challenge with the salt, the answer and the version request, the version.
    bool LogIn(const Device& device)
    {
        if (!connected_ || !ReadLine())
            return false;
        const std::optional<std::string> challenge = ReadLine();
        if (!challenge || challenge->size() < 9)
            return false;
        if (!Send(device.ExpectedResponse(challenge->substr(7, 2)) + "\r\nxversion\r\n"))
            return false;
        const std::optional<std::string> version = ReadLine();
        return version && !version->empty() && (*version)[0] == 'i';
    }

private:
    int socket_ = -1;
    bool connected_ = false;
    std::string received_;
};

class StandinDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(device.Start()); }

    Device device{kPassword};
};

TEST_F(StandinDeviceTest, UploadKeepsItsFramingLinesAndCountsItsDataLines)
{
    FileService files(device);
    const std::string bytes = RandomBytes(150, 3);
    const std::vector<std::string> framed = SplitLines(FileService::Frame("f.bin", bytes));
    Peer peer(device.Port());
    ASSERT_TRUE(peer.LogIn(device));
    ASSERT_TRUE(peer.Send("xupload f.bin\r\n" + FileService::Frame("f.bin", bytes) + "xnop\r\n"));
    EXPECT_EQ(peer.ReadLine(), std::optional<std::string>("iFile received"));
    EXPECT_EQ(peer.ReadLine(), std::optional<std::string>("i"));

    EXPECT_EQ(files.Get("f.bin"), std::optional<std::string>(bytes));
    ASSERT_EQ(files.Uploads().size(), 1u);
    EXPECT_EQ(files.Uploads()[0].dataLines, 3u);
    const Activity seen = device.Snapshot();
    std::vector<std::string> lines;
    for (const standin::ReceivedLine& line : seen.lines)
        lines.push_back(line.text);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
              (std::vector<std::string>{"xupload f.bin", framed.front(), "D--eof--", "xnop"}));
    EXPECT_EQ(seen.unrecordedLines, 0u);
}

struct UploadCase {
    const char* what;
    // Changes the framed lines (header, two full data lines, a short one, end line).
    void (*change)(std::vector<std::string>& lines);
    bool accepted;
};

class StandinUploadTest : public StandinDeviceTest, public ::testing::WithParamInterface<UploadCase> {};

// The device keeps a file only when its data lines are Base64 of whole groups and their
// bytes agree with the header's length and CRC, whether a data line is a full one or not.
TEST_P(StandinUploadTest, KeepsOnlyAFileThatAgreesWithItsHeader)
{
    const UploadCase& c = GetParam();
    FileService files(device);
    const std::string bytes = RandomBytes(150, 5);
    std::vector<std::string> lines = SplitLines(FileService::Frame("f.bin", bytes));
    ASSERT_EQ(lines.size(), 5u);
    c.change(lines);
    std::string package = "xupload f.bin\r\n";
    for (const std::string& line : lines)
        package += line + "\r\n";
    Peer peer(device.Port());
    ASSERT_TRUE(peer.LogIn(device));
    ASSERT_TRUE(peer.Send(package));
    EXPECT_EQ(peer.ReadLine(), std::optional<std::string>(c.accepted ? "iFile received" : "eFile rejected")) << c.what;
    EXPECT_EQ(files.Get("f.bin"), c.accepted ? std::optional<std::string>(bytes) : std::nullopt) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Packages, StandinUploadTest,
    ::testing::Values(
        UploadCase{"as framed", [](std::vector<std::string>&) {}, true},
        UploadCase{"length one more",
                   [](std::vector<std::string>& lines) { lines[0].replace(lines[0].find(";150;"), 5, ";151;"); }, false},
        UploadCase{"another CRC",
                   [](std::vector<std::string>& lines) {
                       const std::size_t crc = lines[0].rfind(';') + 1;
                       lines[0] = lines[0].substr(0, crc) + std::to_string((std::stoi(lines[0].substr(crc)) + 1) % 65536);
                   },
                   false},
        UploadCase{"full line with a character outside the alphabet",
                   [](std::vector<std::string>& lines) { lines[1][40] = '*'; }, false},
        UploadCase{"full line with a blank", [](std::vector<std::string>& lines) { lines[2][1] = ' '; }, false},
        UploadCase{"full line ending in a pad", [](std::vector<std::string>& lines) { lines[1].back() = '='; }, false},
        UploadCase{"full line a character short", [](std::vector<std::string>& lines) { lines[1].pop_back(); }, false},
        UploadCase{"full line not a data line", [](std::vector<std::string>& lines) { lines[2][0] = 'E'; }, false},
        UploadCase{"header without its fields", [](std::vector<std::string>& lines) { lines[0] = "D$f.bin"; }, false}));

TEST_F(StandinDeviceTest, RecordKeepsTheFirstLinesAndCountsTheRest)
{
    standin::Behaviour behaviour;
    behaviour.neverAnswer = true;
    device.SetBehaviour(behaviour);
    Peer peer(device.Port());
    ASSERT_TRUE(peer.LogIn(device));
    // The answer and the version request come first; these go past the bound by two.
    std::string commands;
    for (std::size_t i = 0; i < Activity::kRecordedLines; ++i)
        commands += "xtime " + std::to_string(i) + "\r\n";
    ASSERT_TRUE(peer.Send(commands));
    ASSERT_TRUE(device.WaitUntil(
        [](const Activity& seen) { return seen.lines.size() + seen.unrecordedLines == Activity::kRecordedLines + 2; },
        kBound));

    const Activity seen = device.Snapshot();
    ASSERT_EQ(seen.lines.size(), Activity::kRecordedLines);
    EXPECT_EQ(seen.unrecordedLines, 2u);
    EXPECT_EQ(seen.lines[1].text, "xversion");
    EXPECT_EQ(seen.lines[2].text, "xtime 0");
    EXPECT_EQ(seen.lines.back().text, "xtime " + std::to_string(Activity::kRecordedLines - 3));
}

// The device takes what has arrived before it waits, so its stop must also reach a
// connection that always has more to read: here each command takes the device a while and
// the peer sends far more of them than it can take.
TEST_F(StandinDeviceTest, StopEndsAConnectionThatAlwaysHasMoreToRead)
{
    device.SetHandler("xslow", [](standin::Connection&, const std::string&) { std::this_thread::sleep_for(1ms); });
    Peer peer(device.Port());
    ASSERT_TRUE(peer.LogIn(device));
    std::atomic<bool> sending{true};
    std::thread flood([&] {
        std::string commands;
        for (int i = 0; i < 10000; ++i)
            commands += "xslow\r\n";
        while (sending && peer.Send(commands)) {
        }
    });
    ASSERT_TRUE(device.WaitUntil([](const Activity& seen) { return seen.lines.size() > 10; }, kBound));
    device.Stop();
    sending = false;
    flood.join();
    EXPECT_EQ(device.Snapshot().closed, 1);
}

}  // namespace
