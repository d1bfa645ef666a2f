/*
 * Text is turned into quoted one-line ASCII and back, and files are read and replaced whole, with
 * errors reported as text. QuoteText and UnquoteText are a pair: what the first writes, the second
 * reads back byte for byte. ReadFileBytes opens and checks a file, then leaves the reading to
 * ReadAll. ReplaceFile writes a temporary file and only renames it into place once its bytes are
 * flushed, so readers of the path see either the old content or the new. It does not create
 * folders; MakeFolders has to run first where they may be missing.
 */
#include "platform/ComponentText.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace component_io {

namespace {

// The value of a hex digit in either case, or -1 for any other character: 'B' gives 1 + 10 = 11.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Describe(const std::string& what, const std::string& path, int error) {
    return what + " " + path + ": " + std::strerror(error);
}

// write may take fewer bytes than offered, so the loop goes on from where it stopped; a call
// interrupted by a signal is repeated. On failure errno is left for the caller to read.
bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string QuoteText(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, a byte such as 0xE9 would be negative and pick a wrong index into
        // kHex. As unsigned it gives 14 and 9, written as \xE9.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

// *pos and *text are set only on success, so a refused line leaves both as they were. For "a\x41"
// with its quotes, starting at 0, the text becomes aA and *pos becomes 7; what follows the closing
// quote is for the caller to check.
bool UnquoteText(const std::string& line, std::size_t* pos, std::string* text) {
    std::size_t i = *pos;
    if (i >= line.size() || line[i] != '"') return false;
    std::string out;
    for (++i; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            *pos = i + 1;
            *text = std::move(out);
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= line.size()) return false;
        const char escaped = line[i];
        if (escaped == '\\' || escaped == '"') {
            // The test for two more characters comes before they are read, so a line cut off
            // inside an escape is refused. \xE9 becomes 14 * 16 + 9 = 233.
            out += escaped;
        } else if (escaped == 'x' && i + 2 < line.size() && HexDigit(line[i + 1]) >= 0 && HexDigit(line[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(line[i + 1]) * 16 + HexDigit(line[i + 2]));
            i += 2;
        } else {
            return false;
        }
    }
    return false;
}

std::vector<std::string> SplitTextLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(current));
            // A moved-from string has no guaranteed content, so it is cleared before the next line
            // is collected.
            current.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            current += c;
        }
    }
    // Only an unfinished last line is added here. "a\r\nb\n" gives a and b with no empty third
    // line, while empty lines between others are kept.
    if (!current.empty()) lines.push_back(std::move(current));
    return lines;
}

bool ReadFileBytes(const std::string& path, std::string* bytes, bool* missing, std::string* error) {
    if (missing != nullptr) *missing = false;
    // Without blocking, and a regular file only: a FIFO, folder or device under the name would
    // hold the reader up or never end.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // A file that does not exist counts as success with empty bytes if the caller passed
        // missing, and must then be told apart by that flag. Without the flag it is an ordinary
        // open error.
        if (errno == ENOENT && missing != nullptr) {
            *missing = true;
            bytes->clear();
            return true;
        }
        if (error != nullptr) *error = Describe("cannot open", path, errno);
        return false;
    }
    struct stat info {};
    // The check is made on the open descriptor, not the name, so it applies to the very file that
    // is read next.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        if (error != nullptr) *error = path + " is not a regular file";
        return false;
    }
    const bool ok = ReadAll(fd, bytes);
    // Saved before close, which may change errno.
    const int failure = errno;
    ::close(fd);
    if (!ok && error != nullptr) *error = Describe("cannot read", path, failure);
    return ok;
}

// Reads from the current position until read returns 0. *bytes is replaced only when the whole
// read succeeds.
bool ReadAll(int fd, std::string* bytes) {
    std::string data;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    *bytes = std::move(data);
    return true;
}

// "/a/b" gives "/a", "/a" gives "/" and "a" gives "."; a trailing slash counts, so "a/b/" gives
// "a/b".
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool MakeFolders(const std::string& folder, std::string* error) {
    if (folder.empty()) return true;
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return true;
        if (error != nullptr) *error = folder + " is not a folder";
        return false;
    }
    const std::string parent = FolderOf(folder);
    // Parents come first, since mkdir makes only the last part of a path. The recursion ends at a
    // folder that exists, at "." or at the root, which is its own parent.
    if (parent != folder && parent != "." && !MakeFolders(parent, error)) return false;
    // EEXIST is accepted because another process may have made the folder since the stat above.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error != nullptr) *error = Describe("cannot create", folder, errno);
        return false;
    }
    return true;
}

bool ReplaceFile(const std::string& path, const std::string& bytes, bool keepExistingMode, mode_t mode,
                 std::string* error) {
    static std::atomic<unsigned> counter{0};
    struct stat existing {};
    const bool hasExisting = keepExistingMode && ::stat(path.c_str(), &existing) == 0;

    std::string tempPath;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // Beside the target, so the rename stays within one file system. Process id and counter
        // keep names apart: process 42 writing a.txt first tries a.txt.new.42.0. O_EXCL refuses a
        // name already taken, and the next number is tried, up to 100 times.
        tempPath = path + ".new." + std::to_string(::getpid()) + "." + std::to_string(counter++);
        fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, keepExistingMode ? 0666 : mode);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        if (error != nullptr) *error = Describe("cannot create", tempPath, errno);
        return false;
    }
    bool ok = true;
    int failure = 0;
    // open applies the umask, so an exact mode has to be set with fchmod. When keepExistingMode is
    // set but no old file is found, neither branch runs and the file keeps 0666 less the umask.
    if (hasExisting) {
        ok = ::fchmod(fd, existing.st_mode & 07777) == 0;
    } else if (!keepExistingMode) {
        ok = ::fchmod(fd, mode) == 0;
    }
    // The flush has to come before the rename; otherwise a crash could leave the path naming a
    // file whose data never reached the disk.
    if (ok) ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    if (!ok) failure = errno;
    // The descriptor is closed whatever happened before, but an earlier failure keeps its own
    // error code.
    if (::close(fd) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    if (ok && ::rename(tempPath.c_str(), path.c_str()) != 0) {
        ok = false;
        failure = errno;
    }
    if (!ok) {
        ::unlink(tempPath.c_str());
        if (error != nullptr) *error = Describe("cannot write", path, failure);
        return false;
    }
    return true;
}

}  // namespace component_io
}  // namespace platform
