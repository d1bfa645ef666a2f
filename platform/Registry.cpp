/*
 * Keeps a small registry in one text file: keys and their named values live in a map keyed by the
 * lower-cased path, which Parse fills from the file's text and Serialize turns back into text. A
 * read goes from RegistryLocation through ReadFileBytes and Parse into the caller's store, without
 * taking the lock. A change runs in EditRegistry, which holds the writer lock across reading, the
 * caller's edit and the replacement of the file, so edits made through it cannot overwrite one
 * another. Lookups ignore ASCII case, while listings and the file show the spelling first used.
 */
#include "platform/Registry.h"

#include "platform/ComponentText.h"
#include "platform/RegularFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using namespace component_io;

const char* const kClassesRoot = "HKEY_CLASSES_ROOT";

namespace {

// Parse compares this text exactly with the first line that is neither empty nor a ";" line, so
// changing it makes every existing store unreadable.
const char kHeader[] = "TARVO REGISTRY 1";

// Folds only A to Z, whatever the locale, and leaves other bytes alone. The length never changes,
// which SubKeys needs when it applies an offset from the folded path to the original spelling.
std::string Lower(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool SameName(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

// Holds an exclusive lock on the store's lock file while it lives. The lock file is opened
// without following a link and without blocking, and must be a regular file: a link there
// would have the lock create or lock a file elsewhere, and a FIFO or device would be opened
// instead of a file.
class WriterLock {
public:
    explicit WriterLock(const std::string& storePath) : path_(storePath + ".lock") {
        fd_ = regularfile::Open(AT_FDCWD, path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY, nullptr, 0600);
        if (fd_ < 0) {
            // errno is passed by value, so the lstat in DescribeRefusal cannot disturb the error
            // being reported.
            error_ = DescribeRefusal(errno);
            return;
        }
        // Waits as long as another writer holds the lock; a signal only restarts the wait. The
        // lock belongs to this opening of the file, so a second WriterLock on the same store waits
        // even within one process.
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                error_ = "cannot lock " + path_ + ": " + std::strerror(errno);
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~WriterLock() {
        // The lock file itself stays on disk. Removing it could let one writer lock the old file
        // while another locks a new one of the same name.
        if (fd_ >= 0) ::close(fd_);  // closing ends the lock
    }
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;
    bool Held() const { return fd_ >= 0; }
    const std::string& Error() const { return error_; }

private:
    // Why the lock file could not be opened; what stands at the name tells more than errno.
    std::string DescribeRefusal(int openError) const {
        struct stat info {};
        // lstat looks at the name itself, so a link is reported as a link and not as whatever it
        // points to.
        if (::lstat(path_.c_str(), &info) == 0) {
            if (S_ISLNK(info.st_mode)) return path_ + " is a symbolic link, not a regular file";
            if (!S_ISREG(info.st_mode)) return path_ + " is not a regular file";
        }
        return "cannot open " + path_ + ": " + std::strerror(openError);
    }

    std::string path_;
    int fd_ = -1;
    std::string error_;
};

}  // namespace

// Accepts non-empty names separated by single backslashes: "A\B" passes, while "", "\A", "A\\B"
// and "A\" fail. Refusing control characters also keeps a path on one line of the file; bytes from
// 0x80 up are allowed.
bool RegistryStore::IsValidKeyPath(const std::string& path) {
    if (path.empty()) return false;
    std::size_t nameLength = 0;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return false;
        if (c == '\\') {
            if (nameLength == 0) return false;
            nameLength = 0;
        } else {
            ++nameLength;
        }
    }
    return nameLength > 0;
}

std::string RegistryStore::Canonical(const std::string& path) { return Lower(path); }

RegistryStore::Key* RegistryStore::Find(const std::string& path) {
    const auto it = keys_.find(Canonical(path));
    return it == keys_.end() ? nullptr : &it->second;
}

const RegistryStore::Key* RegistryStore::Find(const std::string& path) const {
    const auto it = keys_.find(Canonical(path));
    return it == keys_.end() ? nullptr : &it->second;
}

bool RegistryStore::KeyExists(const std::string& path) const { return Find(path) != nullptr; }

// Creates the missing parents as well: "A\B\C" adds "A", then "A\B", then "A\B\C". A key that
// already exists keeps its values and its first spelling.
bool RegistryStore::CreateKey(const std::string& path) {
    if (!IsValidKeyPath(path)) return false;
    std::size_t from = 0;
    for (;;) {
        const std::size_t separator = path.find('\\', from);
        const std::string prefix = separator == std::string::npos ? path : path.substr(0, separator);
        const std::string canonical = Canonical(prefix);
        if (keys_.find(canonical) == keys_.end()) keys_[canonical] = Key{prefix, {}};
        if (separator == std::string::npos) return true;
        from = separator + 1;
    }
}

bool RegistryStore::SetValue(const std::string& path, const std::string& name, const std::string& value) {
    if (!CreateKey(path)) return false;
    // Never null here, because CreateKey has just succeeded for the same path.
    Key* key = Find(path);
    for (auto& entry : key->values) {
        if (SameName(entry.first, name)) {
            // Only the text changes; the value keeps its position and the spelling its name was
            // first given.
            entry.second = value;
            return true;
        }
    }
    key->values.emplace_back(name, value);
    return true;
}

// An empty name asks for the key's default value. An absent value gives nullopt, which differs
// from a value that is present but empty.
std::optional<std::string> RegistryStore::GetValue(const std::string& path, const std::string& name) const {
    const Key* key = Find(path);
    if (key == nullptr) return std::nullopt;
    for (const auto& entry : key->values) {
        if (SameName(entry.first, name)) return entry.second;
    }
    return std::nullopt;
}

bool RegistryStore::DeleteValue(const std::string& path, const std::string& name) {
    Key* key = Find(path);
    if (key == nullptr) return false;
    for (auto it = key->values.begin(); it != key->values.end(); ++it) {
        if (SameName(it->first, name)) {
            key->values.erase(it);
            return true;
        }
    }
    return false;
}

// Removes the key and everything below it; its parents stay, even when left without children.
bool RegistryStore::DeleteTree(const std::string& path) {
    const std::string canonical = Canonical(path);
    const auto it = keys_.find(canonical);
    if (it == keys_.end()) return false;
    keys_.erase(it);
    // Children need not follow their parent directly: "a\b c" sorts between "a\b" and "a\b\c".
    const std::string childPrefix = canonical + "\\";
    for (auto child = keys_.lower_bound(childPrefix);
         child != keys_.end() && child->first.compare(0, childPrefix.size(), childPrefix) == 0;) {
        child = keys_.erase(child);
    }
    return true;
}

std::vector<std::string> RegistryStore::SubKeys(const std::string& path) const {
    std::vector<std::string> names;
    const std::string childPrefix = Canonical(path) + "\\";
    for (auto it = keys_.lower_bound(childPrefix);
         it != keys_.end() && it->first.compare(0, childPrefix.size(), childPrefix) == 0; ++it) {
        // A further backslash after the prefix marks a deeper descendant. For "A", the key "A\B"
        // is listed as "B" and "A\B\C" is skipped.
        if (it->first.find('\\', childPrefix.size()) == std::string::npos) {
            names.push_back(it->second.path.substr(childPrefix.size()));
        }
    }
    return names;
}

std::vector<std::pair<std::string, std::string>> RegistryStore::Values(const std::string& path) const {
    const Key* key = Find(path);
    if (key == nullptr) return {};
    return key->values;
}

std::vector<std::string> RegistryStore::KeyPaths() const {
    std::vector<std::string> paths;
    for (const auto& entry : keys_) paths.push_back(entry.second.path);
    return paths;
}

// Builds a separate store and returns it only if every line is accepted. Empty text gives an empty
// store, since the header is checked only once there is a line to compare.
std::optional<RegistryStore> RegistryStore::Parse(const std::string& text, std::string* error) {
    RegistryStore store;
    const std::vector<std::string> lines = SplitTextLines(text);
    std::string currentKey;
    bool headerSeen = false;
    auto fail = [&](std::size_t lineIndex, const char* what) -> std::optional<RegistryStore> {
        if (error != nullptr) *error = "line " + std::to_string(lineIndex + 1) + ": " + what;
        return std::nullopt;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // Lines starting with ";" are skipped even before the header. They are not kept in the
        // store, so the next edit that is written drops them.
        if (line.empty() || line[0] == ';') continue;
        if (!headerSeen) {
            if (line != kHeader) return fail(i, "not a registry store");
            headerSeen = true;
            continue;
        }
        if (line[0] == '[') {
            // Only the last bracket closes the line, so a key name may itself contain "]".
            if (line.size() < 2 || line.back() != ']') return fail(i, "key line without its closing bracket");
            currentKey = line.substr(1, line.size() - 2);
            if (!store.CreateKey(currentKey)) return fail(i, "not a valid key path");
            continue;
        }
        if (currentKey.empty()) return fail(i, "value before the first key");
        std::string name;
        std::size_t pos = 0;
        // "@" leaves name empty, which is how the default value is stored; Serialize writes it
        // back as "@".
        if (line[0] == '@') {
            pos = 1;
        } else if (!UnquoteText(line, &pos, &name)) {
            return fail(i, "value name is not a quoted text");
        }
        if (pos >= line.size() || line[pos] != '=') return fail(i, "value without \"=\"");
        ++pos;
        std::string value;
        // The closing quote must end the line; even a trailing space is refused.
        if (!UnquoteText(line, &pos, &value) || pos != line.size()) return fail(i, "value is not a quoted text");
        store.SetValue(currentKey, name, value);
    }
    return store;
}

// Map order puts a parent before its children, and values keep their insertion order, so an
// unchanged store serializes to the same text each time.
std::string RegistryStore::Serialize() const {
    std::string out = std::string(kHeader) + "\n";
    for (const auto& entry : keys_) {
        const Key& key = entry.second;
        out += "\n[" + key.path + "]\n";
        for (const auto& value : key.values) {
            out += value.first.empty() ? std::string("@") : QuoteText(value.first);
            out += "=" + QuoteText(value.second) + "\n";
        }
    }
    return out;
}

std::string RegistryLocation() {
    // Taken as given, even when relative, whereas XDG_CONFIG_HOME counts only when it is absolute.
    // A variable set to nothing is treated as unset.
    if (const char* setting = std::getenv("TARVO_REGISTRY"); setting != nullptr && *setting != '\0') {
        return setting;
    }
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
        return std::string(config) + "/tarvo/registry";
    }
    std::string home;
    if (const char* env = std::getenv("HOME"); env != nullptr && *env != '\0') {
        home = env;
    } else if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr) {
        home = user->pw_dir;
    }
    return home + "/.config/tarvo/registry";
}

// On failure *store is left untouched.
HRESULT ReadRegistry(RegistryStore* store, std::string* error) {
    if (store == nullptr) return E_POINTER;
    const std::string path = RegistryLocation();
    std::string bytes;
    bool missing = false;
    std::string why;
    if (!ReadFileBytes(path, &bytes, &missing, &why)) {
        if (error != nullptr) *error = why;
        return REGDB_E_READREGDB;
    }
    std::optional<RegistryStore> parsed = RegistryStore::Parse(bytes, &why);
    if (!parsed) {
        if (error != nullptr) *error = path + ": " + why;
        return REGDB_E_READREGDB;
    }
    *store = std::move(*parsed);
    return S_OK;
}

HRESULT EditRegistry(const std::function<bool(RegistryStore&)>& edit, std::string* error) {
    const std::string path = RegistryLocation();
    std::string why;
    // The folder must exist before the lock, because the lock file is created beside the store.
    if (!MakeFolders(FolderOf(path), &why)) {
        if (error != nullptr) *error = why;
        return REGDB_E_WRITEREGDB;
    }
    // Taken before the read, so the edit starts from the last written state. The edit must not
    // call EditRegistry for the same store, since the inner call would wait forever for this lock.
    // The lock sits on its own file because ReplaceFile puts a new file at path, and a lock on the
    // old one would no longer keep writers out.
    WriterLock lock(path);
    if (!lock.Held()) {
        if (error != nullptr) *error = lock.Error();
        return REGDB_E_WRITEREGDB;
    }
    RegistryStore store;
    const HRESULT read = ReadRegistry(&store, error);
    if (Failed(read)) return read;
    // An edit that returns false discards its changes and leaves the file alone. S_FALSE is a
    // success code, so a caller testing only Failed will not notice.
    if (!edit(store)) return S_FALSE;
    if (!ReplaceFile(path, store.Serialize(), true, 0, &why)) {
        if (error != nullptr) *error = why;
        return REGDB_E_WRITEREGDB;
    }
    return S_OK;
}

}  // namespace platform
