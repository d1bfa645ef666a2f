// Opens project files of one size but different shapes and prints the open time per MB of
// each and its ratio to the reference shape, measured side by side in the same run:
//   default:  the project file at the model's defaults, repeated (the reference);
//   headers:  a section header on every line, the four device sections in turn;
//   one line: the default project whose first message is one line that fills the file.
//
// usage: project_open_bench [megabytes] [rounds]   (default 16 MB, 3 rounds; the best
// round of each shape is printed)

#include "editor/files/ProjectFile.h"
#include "editor/model/ProjectModel.h"
#include "platform/Dialogs.h"
#include "platform/TextFile.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Shape {
    const char* name;
    std::string path;
    double best = 1e300;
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

}  // namespace

int main(int argc, char** argv) {
    const double megabytes = argc > 1 ? std::max(0.1, std::atof(argv[1])) : 16.0;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::size_t size = static_cast<std::size_t>(megabytes * 1024 * 1024);

    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("project-open-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(work);
    platform::SetProgramFolderForTesting(work.string());
    std::size_t boxes = 0;
    platform::SetMessageBoxHandler([&boxes](const platform::MessageBoxRequest&) {
        ++boxes;
        return platform::MsgResult::OK;
    });

    ResetProject();
    if (!SaveProjectFile(work.string(), "default")) {
        std::fprintf(stderr, "project_open_bench: the default project cannot be saved in %s\n", work.c_str());
        return 1;
    }
    const std::string defaultProject = platform::ReadWholeFile((work / "default.tpj").string()).value_or("");

    std::vector<Shape> shapes{{"default", (work / "default-shape" / "p.tpj").string()},
                              {"headers", (work / "headers" / "p.tpj").string()},
                              {"one line", (work / "one-line" / "p.tpj").string()}};
    for (const Shape& shape : shapes) std::filesystem::create_directories(std::filesystem::path(shape.path).parent_path());
    WriteBytes(shapes[0].path, RepeatTo(size, {defaultProject}));
    WriteBytes(shapes[1].path,
               RepeatTo(size, {"[MODBUS.ADR]\r\n", "[STDMSG.QDT]\r\n", "[ALTMSG.QDT]\r\n", "[QDTVAR.DEF]\r\n"}));
    std::string oneLine = defaultProject;
    const std::string firstMessage = "DEFMSG STDMSG1\r\nCLEAR\r\n";
    oneLine.replace(oneLine.find(firstMessage), firstMessage.size(),
                    "DEFMSG STDMSG1\r\n" + std::string(size - defaultProject.size(), 'x') + "\r\n");
    WriteBytes(shapes[2].path, oneLine);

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

    std::printf("project open, %.1f MB per file, best of %d rounds\n", megabytes, rounds);
    const double reference = shapes[0].best / megabytes;
    for (const Shape& shape : shapes) {
        const double perMegabyte = shape.best / megabytes;
        std::printf("  %-9s %8.2f ms per MB   ratio %.2f\n", shape.name, perMegabyte * 1000.0, perMegabyte / reference);
    }
    if (boxes != 0) std::printf("  note: %zu message boxes were shown\n", boxes);

    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
    return 0;
}
