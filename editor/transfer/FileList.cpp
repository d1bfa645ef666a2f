#include "editor/transfer/FileList.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

namespace {

int CompareNoCase(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int x = std::tolower(static_cast<unsigned char>(a[i]));
        const int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return 0;
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

void FileList::Refresh() {
    entries_.clear();
    std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(Path.empty() ? "." : Path.c_str()), ::closedir);
    if (!folder) return;
    const std::string prefix = Path.empty() ? std::string() : Path + "/";
    while (const dirent* entry = ::readdir(folder.get())) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.') continue;
        if (::fnmatch(Pattern.c_str(), name.c_str(), FNM_CASEFOLD) != 0) continue;
        if (IsFolder(prefix + name)) continue;
        entries_.push_back(name);
    }
    std::sort(entries_.begin(), entries_.end(), [](const std::string& a, const std::string& b) {
        const int order = CompareNoCase(a, b);
        return order != 0 ? order < 0 : a < b;
    });
}
