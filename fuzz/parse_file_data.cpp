// ParseFileData takes the framed files of a download (header "D$", data "D", end
// "D--eof--"), bytes from the device, through OnReply in receives of any size, and writes
// the files into the target folder.
// Checks: no read or write outside the buffers; only plain file names are written, and only
// inside the target folder.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "transfer_control/protocol/DownloadCommand.h"
#include "transfer_control/protocol/Framing.h"

namespace {

// A folder of its own with the target folder inside it: <base>/target. The paths are kept
// in plain arrays, which outlive every exit handler, so the handler can remove both folders
// (left empty by every run) when the fuzzer ends.
char g_base[4096];
char g_target[4200];

const std::string& BaseFolder()
{
    static const std::string base = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fuzz-file-data-XXXXXX";
        if (pattern.size() >= sizeof g_base || ::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        std::snprintf(g_base, sizeof g_base, "%s", pattern.c_str());
        std::snprintf(g_target, sizeof g_target, "%s/target", g_base);
        if (::mkdir(g_target, 0700) != 0)
            std::abort();
        std::atexit([] {
            ::rmdir(g_target);
            ::rmdir(g_base);
        });
        return pattern;
    }();
    return base;
}

std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.push_back(entry->d_name);
        }
        ::closedir(dir);
    }
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t receive = data[0] == 0 ? size : static_cast<std::size_t>(data[0]) * 16 + 1;
    const std::uint8_t* reply = data + 1;
    const std::size_t length = size - 1;
    const std::string target = BaseFolder() + "/target";

    {
        CDownloadCommand command(target);
        std::vector<char> buffer(4096);
        command.BuildRequest(buffer.data(), static_cast<std::int32_t>(buffer.size()));
        static const char listing[] = "iFn2\r\niF1)a 1\r\niF2)b 1\r\n";
        command.OnReply(listing, sizeof listing - 1);
        if (command.State() != CDownloadCommand::kFetchingFiles)
            std::abort();
        command.BuildRequest(buffer.data(), static_cast<std::int32_t>(buffer.size()));
        for (std::size_t offset = 0; offset < length && command.IsActive(); offset += receive) {
            const std::size_t piece = length - offset < receive ? length - offset : receive;
            std::vector<char> bytes(reply + offset, reply + offset + piece);
            command.OnReply(bytes.data(), static_cast<std::int32_t>(bytes.size()));
            if (command.IsActive() && !command.IsRequestSent())
                command.BuildRequest(buffer.data(), static_cast<std::int32_t>(buffer.size()));
        }
    }

    // Nothing beside the target folder, and only plain names inside it.
    const std::vector<std::string> outside = Entries(BaseFolder());
    if (outside.size() != 1 || outside[0] != "target")
        std::abort();
    for (const std::string& name : Entries(target)) {
        if (!framing::IsPlainFileName(name))
            std::abort();
        std::remove((target + "/" + name).c_str());
    }
    return 0;
}
