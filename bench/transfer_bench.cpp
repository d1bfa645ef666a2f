// Measures the control against the protocol's floor, both in the same run, against the
// stand-in device on 127.0.0.1.
//
// 1. A set of six files (about 2.9 MB): each run uploads them one by one and downloads them
//    all back through the control. The floor of that run is what the protocol cannot do
//    without: the same framed bytes copied through a plain TCP connection on 127.0.0.1 in
//    the same 4096-byte pieces, one way and then the other, plus the round trips that the
//    exchanges force (a reply per upload, the listing, a reply per downloaded file), each
//    costing one round trip measured on the same loopback in the same run. Prints
//    control / floor: the median and the range of the runs.
// 2. Many small files: downloads of 500 and of 5000 files of 2 KB each; prints the ratio of
//    the two times, which is 10 when the cost grows in step with the number of files.
//
// usage: transfer_bench [runs]   (default 5)

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/standin/StandinDevice.h"
#include "tests/standin/StandinFiles.h"
#include "transfer_control/engine/LodrixCtrl.h"
#include "transfer_control/protocol/Framing.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The stand-in's own login; not a secret of any installation.
const char* const kStandinPassword = "bench-pw";
constexpr std::size_t kPiece = 4096;  // the control's send and receive buffer

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "transfer_bench: %s\n", what.c_str());
    std::exit(1);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string Content(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    std::uint32_t state = 2463534242u ^ seed;
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state & 0xFF);
    }
    return bytes;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::error_code error;
    std::string bytes(static_cast<std::size_t>(fs::file_size(path, error)), '\0');
    if (error || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        return std::string();
    return bytes;
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A fresh empty folder.
fs::path EmptyFolder(const fs::path& path)
{
    fs::remove_all(path);
    fs::create_directories(path);
    return path;
}

// A connected pair of TCP sockets on 127.0.0.1, without delayed small sends like the
// control's and the device's.
class LoopbackPair {
public:
    LoopbackPair()
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            Fail("cannot listen on 127.0.0.1");
        near_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (near_ < 0 || ::connect(near_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            Fail("cannot connect on 127.0.0.1");
        far_ = ::accept(listener, nullptr, nullptr);
        ::close(listener);
        if (far_ < 0)
            Fail("cannot accept on 127.0.0.1");
        const int noDelay = 1;
        ::setsockopt(near_, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        ::setsockopt(far_, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    }
    ~LoopbackPair()
    {
        ::close(near_);
        ::close(far_);
    }
    LoopbackPair(const LoopbackPair&) = delete;
    LoopbackPair& operator=(const LoopbackPair&) = delete;
    int Near() const { return near_; }
    int Far() const { return far_; }

private:
    int near_ = -1;
    int far_ = -1;
};

bool SendAll(int socket, const char* data, std::size_t length)
{
    while (length > 0) {
        const ssize_t sent = ::send(socket, data, length, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        length -= static_cast<std::size_t>(sent);
    }
    return true;
}

// Receives exactly length bytes in receives of at most one piece.
bool ReceiveAll(int socket, std::size_t length)
{
    char buffer[kPiece];
    while (length > 0) {
        const ssize_t count = ::recv(socket, buffer, std::min(length, sizeof buffer), 0);
        if (count <= 0)
            return false;
        length -= static_cast<std::size_t>(count);
    }
    return true;
}

// The time to carry the bytes from one end of a fresh loopback connection to the other in
// sends of one piece each.
double CopyTime(const std::string& bytes)
{
    LoopbackPair pair;
    const auto start = Clock::now();
    std::thread sending([&] {
        for (std::size_t offset = 0; offset < bytes.size(); offset += kPiece) {
            if (!SendAll(pair.Near(), bytes.data() + offset, std::min(kPiece, bytes.size() - offset)))
                return;
        }
    });
    const bool received = ReceiveAll(pair.Far(), bytes.size());
    sending.join();
    const double seconds = SecondsSince(start);
    if (!received)
        Fail("the loopback copy lost bytes");
    return seconds;
}

// The median time of a short request line and its short reply line on the loopback, the
// answering side on a thread of its own like the device's.
double RoundTripTime()
{
    constexpr int kExchanges = 300;
    const std::string request = "xnop\r\n";
    const std::string reply = "i\r\n";
    LoopbackPair pair;
    std::thread answering([&] {
        for (int i = 0; i < kExchanges; ++i) {
            if (!ReceiveAll(pair.Far(), request.size()) || !SendAll(pair.Far(), reply.data(), reply.size()))
                return;
        }
    });
    std::vector<double> times;
    for (int i = 0; i < kExchanges; ++i) {
        const auto start = Clock::now();
        if (!SendAll(pair.Near(), request.data(), request.size()) || !ReceiveAll(pair.Near(), reply.size()))
            Fail("the loopback round trip failed");
        times.push_back(SecondsSince(start));
    }
    answering.join();
    return Median(times);
}

struct Device {
    standin::Device device{kStandinPassword};
    standin::FileService files{device};

    Device()
    {
        standin::FileBehaviour behaviour;
        behaviour.burst = true;  // the device's answers as a stream, not a send per line
        files.SetBehaviour(behaviour);
        if (!device.Start())
            Fail("the stand-in device does not start");
    }
};

void ConnectTo(CLodrixCtrl& control, const Device& device)
{
    control.SetIP("127.0.0.1");
    control.SetPort(static_cast<std::int16_t>(device.device.Port()));
    control.SetPassword(kStandinPassword);
    control.SetTransactionTimeout(300000);
    if (control.Connect() != 1)
        Fail("cannot log in to the stand-in device");
}

struct Range {
    double median;
    double least;
    double most;
};

Range RangeOf(const std::vector<double>& values)
{
    return {Median(values), *std::min_element(values.begin(), values.end()),
            *std::max_element(values.begin(), values.end())};
}

void FileSetCase(const fs::path& work, int runs)
{
    const std::vector<std::pair<std::string, std::size_t>> set{
        {"stdmsg.qdt", 1u << 20}, {"altmsg.qdt", 512u << 10}, {"qdtvar.def", 300000},
        {"logo.bmp", 1u << 20},   {"small.bmp", 4096},        {"modbus.adr", 30}};
    const fs::path local = EmptyFolder(work / "local");
    std::size_t total = 0;
    // The framed bytes: the uploads' packages go up; the listing and the framed files come
    // down. The request and reply lines between them are the round trips'.
    std::string up;
    std::string down = "iFn" + std::to_string(set.size()) + "\r\n";
    std::vector<std::pair<std::string, std::size_t>> sorted = set;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 0; i < set.size(); ++i) {
        const std::string bytes = Content(set[i].second, static_cast<unsigned>(i + 1));
        WriteFile(local / set[i].first, bytes);
        total += bytes.size();
        up += "xupload " + set[i].first + "\r\n" + framing::FrameFile(set[i].first, bytes);
    }
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const std::string& name = sorted[i].first;
        down += "iF" + std::to_string(i + 1) + ")" + name + " " + std::to_string(sorted[i].second) + "\r\n";
    }
    for (const auto& file : sorted)
        down += framing::FrameFile(file.first, ReadFile(local / file.first));
    // A reply per upload; the listing, then a reply per downloaded file.
    const int uploadRoundTrips = static_cast<int>(set.size());
    const int downloadRoundTrips = static_cast<int>(set.size() + 1);

    Device device;
    CLodrixCtrl control;
    ConnectTo(control, device);
    std::vector<double> uploadTimes, downloadTimes, uploadFloors, downloadFloors, ratios;
    for (int run = 0; run < runs; ++run) {
        device.files.Clear();
        const fs::path back = EmptyFolder(work / "back");
        const auto start = Clock::now();
        for (const auto& file : set) {
            if (control.UploadFile((local / file.first).string()) != 1)
                Fail("upload of " + file.first + " failed");
        }
        const auto uploaded = Clock::now();
        if (control.DownloadFile("", back.string()) != 1)
            Fail("download failed");
        downloadTimes.push_back(SecondsSince(uploaded));
        uploadTimes.push_back(std::chrono::duration<double>(uploaded - start).count());
        for (const auto& file : set) {
            if (ReadFile(back / file.first) != ReadFile(local / file.first))
                Fail(file.first + " came back changed");
        }
        const double roundTrip = RoundTripTime();
        uploadFloors.push_back(CopyTime(up) + uploadRoundTrips * roundTrip);
        downloadFloors.push_back(CopyTime(down) + downloadRoundTrips * roundTrip);
        ratios.push_back((uploadTimes.back() + downloadTimes.back()) / (uploadFloors.back() + downloadFloors.back()));
    }
    control.Disconnect();

    std::printf("file set: %zu files, %zu bytes; framed %zu bytes up, %zu bytes down; %d round trips; %d runs\n",
                set.size(), total, up.size(), down.size(), uploadRoundTrips + downloadRoundTrips, runs);
    const auto print = [](const char* what, const std::vector<double>& control, const std::vector<double>& floor) {
        const Range c = RangeOf(control);
        const Range f = RangeOf(floor);
        std::printf("  %-9s control median %6.1f ms (%.1f to %.1f), floor median %5.1f ms (%.1f to %.1f)\n", what,
                    c.median * 1e3, c.least * 1e3, c.most * 1e3, f.median * 1e3, f.least * 1e3, f.most * 1e3);
    };
    print("upload:", uploadTimes, uploadFloors);
    print("download:", downloadTimes, downloadFloors);
    const Range ratio = RangeOf(ratios);
    std::printf("  control / floor: median %.2f (%.2f to %.2f)\n", ratio.median, ratio.least, ratio.most);
}

// The median time of downloading count files of 2 KB each into an empty folder.
double ManyFilesTime(const fs::path& work, std::size_t count, int runs)
{
    constexpr std::size_t kFileSize = 2048;
    Device device;
    for (std::size_t i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "file%05zu.bin", i);
        device.files.Put(name, Content(kFileSize, static_cast<unsigned>(i)));
    }
    CLodrixCtrl control;
    ConnectTo(control, device);
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const fs::path back = EmptyFolder(work / "many");
        const auto start = Clock::now();
        if (control.DownloadFile("", back.string()) != 1)
            Fail("download of " + std::to_string(count) + " files failed");
        times.push_back(SecondsSince(start));
        std::size_t written = 0;
        for (const auto& entry : fs::directory_iterator(back)) {
            if (entry.file_size() == kFileSize)
                ++written;
        }
        if (written != count)
            Fail("the download of " + std::to_string(count) + " files wrote " + std::to_string(written));
    }
    control.Disconnect();
    return Median(times);
}

void ManyFilesCase(const fs::path& work)
{
    constexpr int kRuns = 3;
    const double few = ManyFilesTime(work, 500, kRuns);
    const double many = ManyFilesTime(work, 5000, kRuns);
    std::printf("many small files (2 KB each), median of %d runs each:\n", kRuns);
    std::printf("  500 files: %.1f ms; 5000 files: %.1f ms; ratio 5000 / 500: %.1f\n", few * 1e3, many * 1e3,
                many / few);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    const fs::path work = fs::temp_directory_path() / ("transfer-bench-" + std::to_string(::getpid()));
    fs::create_directories(work);
    fs::current_path(work);  // the upload package goes here

    FileSetCase(work, runs);
    ManyFilesCase(work);

    fs::current_path(fs::temp_directory_path());
    fs::remove_all(work);
    return 0;
}
