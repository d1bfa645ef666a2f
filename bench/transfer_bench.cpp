// Uploads and downloads a set of files (about 3 MB in all) through the control against the
// stand-in device on 127.0.0.1 and, in the same run, sends the same framed bytes through a
// plain TCP socket pair on 127.0.0.1; prints both times and their ratio.
//
// usage: transfer_bench [rounds]   (default 5; the best round of each is printed)

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/standin/StandinDevice.h"
#include "tests/standin/StandinFiles.h"
#include "transfer_control/engine/LodrixCtrl.h"
#include "transfer_control/protocol/Framing.h"

namespace {

using Clock = std::chrono::steady_clock;

// The stand-in's own login; not a secret of any installation.
const char* const kStandinPassword = "bench-pw";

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

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A connected pair of TCP sockets on 127.0.0.1; false when it cannot be made.
bool TcpPair(int* writer, int* reader)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return false;
    *writer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (*writer < 0 || ::connect(*writer, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return false;
    *reader = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    return *reader >= 0;
}

// Sends the bytes from one end in pieces of 4096 and reads them all at the other.
double SendThroughPair(const std::string& bytes)
{
    int writer = -1;
    int reader = -1;
    if (!TcpPair(&writer, &reader)) {
        std::fprintf(stderr, "transfer_bench: cannot make a socket pair\n");
        std::exit(1);
    }
    const auto start = Clock::now();
    std::thread sending([&] {
        for (std::size_t offset = 0; offset < bytes.size();) {
            const std::size_t piece = std::min<std::size_t>(4096, bytes.size() - offset);
            const ssize_t sent = ::send(writer, bytes.data() + offset, piece, MSG_NOSIGNAL);
            if (sent <= 0)
                break;
            offset += static_cast<std::size_t>(sent);
        }
        ::shutdown(writer, SHUT_WR);
    });
    std::size_t received = 0;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::recv(reader, buffer, sizeof buffer, 0);
        if (count <= 0)
            break;
        received += static_cast<std::size_t>(count);
    }
    sending.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(writer);
    ::close(reader);
    if (received != bytes.size()) {
        std::fprintf(stderr, "transfer_bench: the socket pair lost bytes\n");
        std::exit(1);
    }
    return seconds;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("transfer-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(work / "local");
    std::filesystem::create_directories(work / "back");
    std::filesystem::current_path(work);  // the upload package goes here

    const std::vector<std::pair<std::string, std::size_t>> set{
        {"stdmsg.qdt", 1u << 20}, {"altmsg.qdt", 512u << 10}, {"qdtvar.def", 300000},
        {"logo.bmp", 1u << 20},   {"small.bmp", 4096},        {"modbus.adr", 30}};
    std::size_t total = 0;
    std::string framedUp;    // what the uploads send
    std::string framedDown;  // what the downloads receive
    for (std::size_t i = 0; i < set.size(); ++i) {
        const std::string bytes = Content(set[i].second, static_cast<unsigned>(i + 1));
        std::ofstream((work / "local" / set[i].first).string(), std::ios::binary) << bytes;
        total += bytes.size();
        const std::string framed = framing::FrameFile(set[i].first, bytes);
        framedUp += "xupload " + set[i].first + "\r\n" + framed + "iFile received\r\n";
        framedDown += "xdownload " + set[i].first + "\r\n" + framed;
    }

    standin::Device device{kStandinPassword};
    standin::FileService files{device};
    standin::FileBehaviour behaviour;
    behaviour.burst = true;
    files.SetBehaviour(behaviour);
    if (!device.Start()) {
        std::fprintf(stderr, "transfer_bench: the stand-in device does not start\n");
        return 1;
    }
    CLodrixCtrl control;
    control.SetIP("127.0.0.1");
    control.SetPort(static_cast<std::int16_t>(device.Port()));
    control.SetPassword(kStandinPassword);
    control.SetTransactionTimeout(120000);
    if (control.Connect() != 1) {
        std::fprintf(stderr, "transfer_bench: cannot log in to the stand-in device\n");
        return 1;
    }

    double bestControl = 1e9;
    double bestPair = 1e9;
    for (int round = 0; round < rounds; ++round) {
        files.Clear();
        const auto start = Clock::now();
        for (const auto& file : set) {
            if (control.UploadFile((work / "local" / file.first).string()) != 1) {
                std::fprintf(stderr, "transfer_bench: upload of %s failed\n", file.first.c_str());
                return 1;
            }
        }
        if (control.DownloadFile("", (work / "back").string()) != 1) {
            std::fprintf(stderr, "transfer_bench: download failed\n");
            return 1;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        for (const auto& file : set) {
            if (ReadFile((work / "back" / file.first).string()) != ReadFile((work / "local" / file.first).string())) {
                std::fprintf(stderr, "transfer_bench: %s came back changed\n", file.first.c_str());
                return 1;
            }
        }
        bestControl = std::min(bestControl, seconds);
        bestPair = std::min(bestPair, SendThroughPair(framedUp) + SendThroughPair(framedDown));
    }
    control.Disconnect();
    device.Stop();
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(work);

    std::printf("files: %zu, %zu bytes; framed: %zu bytes up, %zu bytes down; best of %d rounds\n", set.size(), total,
                framedUp.size(), framedDown.size(), rounds);
    std::printf("control against the stand-in device: %.3f s (upload and download)\n", bestControl);
    std::printf("the same framed bytes through a plain socket pair: %.3f s\n", bestPair);
    std::printf("ratio control / socket pair: %.1f\n", bestControl / bestPair);
    return 0;
}
