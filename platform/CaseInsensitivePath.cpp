#include "platform/CaseInsensitivePath.h"

#include "platform/TextFile.h"

#include <dirent.h>

namespace platform {

std::string ResolvePathNoCase(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return path;
    std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    if (folder.empty()) folder = "/";

    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return path;
    std::string chosen;
    bool found = false;
    while (struct dirent* entry = ::readdir(dir)) {
        std::string candidate = entry->d_name;
        if (!EqualsNoCase(candidate, name)) continue;
        if (!found || candidate < chosen) chosen = std::move(candidate);
        found = true;
    }
    ::closedir(dir);
    if (!found) return path;
    return slash == std::string::npos ? chosen : path.substr(0, slash + 1) + chosen;
}

}  // namespace platform
