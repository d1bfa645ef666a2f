#include "editor/transfer/FileList.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <memory>
#include <utility>

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

namespace {

std::atomic<int> g_failListingsAfter{-1};
std::atomic<int> g_failListingsError{EIO};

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

bool FileList::Refresh() {
    entries_.clear();
    const int failAfter = g_failListingsAfter.load();
    if (failAfter == 0) {
        errno = g_failListingsError.load();
        return false;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(Path.empty() ? "." : Path.c_str()), ::closedir);
    if (!folder) return false;
    const std::string prefix = Path.empty() ? std::string() : Path + "/";
    // Kept only once the folder has been read to its end.
    std::vector<std::string> found;
    for (int read = 0;; ++read) {
        // readdir gives no entry both at the end and on an error; only errno tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(folder.get());
        if (failAfter > 0 && read == failAfter) {
            entry = nullptr;
            errno = g_failListingsError.load();
        }
        if (entry == nullptr) {
            if (errno == 0) break;
            return false;
        }
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.') continue;
        if (::fnmatch(Pattern.c_str(), name.c_str(), FNM_CASEFOLD) != 0) continue;
        if (IsFolder(prefix + name)) continue;
        found.push_back(name);
    }
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
        const int order = CompareNoCase(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    entries_ = std::move(found);
    return true;
}

void FileList::FailListingsForTesting(int afterEntries, int error) {
    g_failListingsError.store(error);
    g_failListingsAfter.store(afterEntries);
}
