// Opens project files of one size but different shapes and prints, for each, the open time
// per MB and its ratio to the reference shape, measured side by side in the same run, and the
// peak memory the open takes per byte of file:
//   default:     the project file at the model's defaults, repeated (the reference);
//   headers:     a section header on every line, the four device sections in turn;
//   one line:    the default project whose first message is one line that fills the file;
//   short lines: the default project whose first message is 3-byte lines that fill the file.
//
// The memory is measured in a fresh process per shape (this program run again with
// "--peak <file>"): how far its peak resident set rises above what it held before the open.
//
// usage: project_open_bench [megabytes] [rounds]   (default 16 MB, 3 rounds; the best
// round of each shape is printed)

#include "editor/files/ProjectFile.h"
#include "editor/model/ProjectModel.h"
#include "platform/Dialogs.h"
#include "platform/TextFile.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Shape {
    const char* name;
    std::string path;
    double best = 1e300;
    std::optional<long long> peakBytes = std::nullopt;
};

// Repeats pieces until the text reaches size, then cuts it there at a line end.
std::string RepeatTo(std::size_t size, const std::vector<std::string>& pieces) {
    std::string bytes;
    bytes.reserve(size + 16384);
    for (std::size_t i = 0; bytes.size() < size; ++i) bytes += pieces[i % pieces.size()];
    return bytes;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void QuietMessageBoxes(std::size_t* count) {
    platform::SetMessageBoxHandler([count](const platform::MessageBoxRequest&) {
        if (count) ++*count;
        return platform::MsgResult::OK;
    });
}

// A figure of the process's own memory from /proc/self/status ("VmRSS", "VmHWM"), in bytes.
// (getrusage's peak would include the process this one was started from.)
long long StatusBytes(const char* key) {
    long long kilobytes = 0;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const std::size_t length = std::strlen(key);
        while (std::fgets(line, sizeof line, status))
            if (std::strncmp(line, key, length) == 0 && line[length] == ':') kilobytes = std::atoll(line + length + 1);
        std::fclose(status);
    }
    return kilobytes * 1024;
}

// The measuring process: opens the file once and prints how far the peak resident set rose
// above the resident set before the open.
int MeasurePeak(const std::string& path) {
    platform::SetProgramFolderForTesting(std::filesystem::path(path).parent_path().string());
    QuietMessageBoxes(nullptr);
    ResetProject();
    const long long before = StatusBytes("VmRSS");
    if (!LoadProjectFile(path)) return 1;
    std::printf("%lld\n", StatusBytes("VmHWM") - before);
    return 0;
}

// Runs the measuring process on the file; its figure, or nothing when it failed.
std::optional<long long> PeakOfOpen(const std::string& path) {
    int out[2];
    if (::pipe(out) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(out[0]);
        ::close(out[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::execl("/proc/self/exe", "project_open_bench", "--peak", path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char block[256];
    for (ssize_t n; (n = ::read(out[0], block, sizeof block)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(block, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty()) return std::nullopt;
    return std::atoll(text.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--peak") == 0) return MeasurePeak(argv[2]);

    const double megabytes = argc > 1 ? std::max(0.1, std::atof(argv[1])) : 16.0;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::size_t size = static_cast<std::size_t>(megabytes * 1024 * 1024);

    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("project-open-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(work);
    platform::SetProgramFolderForTesting(work.string());
    std::size_t boxes = 0;
    QuietMessageBoxes(&boxes);

    ResetProject();
    if (!SaveProjectFile(work.string(), "default")) {
        std::fprintf(stderr, "project_open_bench: the default project cannot be saved in %s\n", work.c_str());
        return 1;
    }
    const std::string defaultProject = platform::ReadWholeFile((work / "default.tpj").string()).value_or("");

    std::vector<Shape> shapes{{"default", (work / "default-shape" / "p.tpj").string()},
                              {"headers", (work / "headers" / "p.tpj").string()},
                              {"one line", (work / "one-line" / "p.tpj").string()},
                              {"short lines", (work / "short-lines" / "p.tpj").string()}};
    for (const Shape& shape : shapes) std::filesystem::create_directories(std::filesystem::path(shape.path).parent_path());
    WriteBytes(shapes[0].path, RepeatTo(size, {defaultProject}));
    WriteBytes(shapes[1].path,
               RepeatTo(size, {"[MODBUS.ADR]\r\n", "[STDMSG.QDT]\r\n", "[ALTMSG.QDT]\r\n", "[QDTVAR.DEF]\r\n"}));
    // The first message of the default project in place of its "CLEAR" line.
    const std::string firstMessage = "DEFMSG STDMSG1\r\nCLEAR\r\n";
    const std::size_t fill = size - defaultProject.size();
    std::string oneLine = defaultProject;
    oneLine.replace(oneLine.find(firstMessage), firstMessage.size(), "DEFMSG STDMSG1\r\n" + std::string(fill, 'x') + "\r\n");
    WriteBytes(shapes[2].path, oneLine);
    std::string shortLines = defaultProject;
    shortLines.replace(shortLines.find(firstMessage), firstMessage.size(),
                       "DEFMSG STDMSG1\r\n" + RepeatTo(fill, {"x\r\n"}));
    WriteBytes(shapes[3].path, shortLines);

    for (int round = 0; round < rounds; ++round) {
        for (Shape& shape : shapes) {
            ResetProject();
            const auto start = Clock::now();
            const bool opened = LoadProjectFile(shape.path);
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            if (!opened) {
                std::fprintf(stderr, "project_open_bench: %s does not open\n", shape.path.c_str());
                return 1;
            }
            shape.best = std::min(shape.best, seconds);
        }
    }
    ResetProject();
    for (Shape& shape : shapes) shape.peakBytes = PeakOfOpen(shape.path);

    std::printf("project open, %.1f MB per file, best of %d rounds\n", megabytes, rounds);
    const double reference = shapes[0].best / megabytes;
    for (const Shape& shape : shapes) {
        const double perMegabyte = shape.best / megabytes;
        const long long fileBytes = platform::FileLength(shape.path).value_or(1);
        std::printf("  %-11s %8.2f ms per MB   ratio %5.2f   peak memory ", shape.name, perMegabyte * 1000.0,
                    perMegabyte / reference);
        if (shape.peakBytes)
            std::printf("%5.2f bytes per byte\n", static_cast<double>(*shape.peakBytes) / static_cast<double>(fileBytes));
        else
            std::printf("not measured\n");
    }
    if (boxes != 0) std::printf("  note: %zu message boxes were shown\n", boxes);

    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
    return 0;
}
