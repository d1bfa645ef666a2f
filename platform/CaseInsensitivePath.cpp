/*
 * Finds names by listing the folder and comparing each entry. ResolvePathNoCase lists it anew on
 * every call, while FolderNamesNoCase fills a map once, which Add extends and Resolve only looks
 * up. Both keep the smallest match in byte order, since readdir promises no order.
 */
#include "platform/CaseInsensitivePath.h"

#include "platform/TextFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace platform {

std::string ResolvePathNoCase(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return path;
    std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    // For "/x" the slash is at 0, so the folder part comes out empty and means the root.
    if (folder.empty()) folder = "/";

    // Closed however the listing ends, running out of memory for a name included.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return path;
    std::string chosen;
    bool found = false;
    while (struct dirent* entry = ::readdir(dir.get())) {
        std::string candidate = entry->d_name;
        if (!EqualsNoCase(candidate, name)) continue;
        // Without the found test no name would be taken, as none sorts below an empty string. Of
        // "Modbus.adr" and "MODBUS.ADR" the latter wins, 'O' being below 'o'.
        if (!found || candidate < chosen) chosen = std::move(candidate);
        found = true;
    }
    if (!found) return path;
    return slash == std::string::npos ? chosen : path.substr(0, slash + 1) + chosen;
}

FolderNamesNoCase::FolderNamesNoCase(int folderFd) {
    // A descriptor of its own for the listing, which closedir closes.
    const int listing = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    DIR* dir = ::fdopendir(listing);
    // A failed fdopendir does not take over the descriptor, so it is closed here.
    if (!dir) {
        ::close(listing);
        return;
    }
    while (struct dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") Add(name);
    }
    ::closedir(dir);
}

std::string FolderNamesNoCase::Resolve(const std::string& name) const {
    const auto found = first_.find(AsciiLower(name));
    return found == first_.end() ? name : found->second;
}

void FolderNamesNoCase::Add(const std::string& name) {
    auto [entry, added] = first_.emplace(AsciiLower(name), name);
    // emplace leaves an existing entry untouched, so a smaller name has to replace it here.
    if (!added && name < entry->second) entry->second = name;
}

}  // namespace platform
