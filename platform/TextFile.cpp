#include "platform/TextFile.h"
#include "platform/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Finds the end of the line that starts at pos: returns the index of the CR, or npos when
// the line runs to the end of the data.
std::size_t FindLineEnd(const std::string& bytes, std::size_t pos) {
    return bytes.find('\r', pos);
}

std::string SystemError(int err) { return std::strerror(err); }

std::mutex g_failMutex;
std::optional<std::size_t> g_failAfterBytes;
std::size_t g_bytesWritten = 0;

// Returns how many of `want` bytes may still be written before the test hook fails writes.
std::size_t AllowedByTestHook(std::size_t want) {
    std::lock_guard<std::mutex> lock(g_failMutex);
    if (!g_failAfterBytes) return want;
    std::size_t left = *g_failAfterBytes > g_bytesWritten ? *g_failAfterBytes - g_bytesWritten : 0;
    std::size_t allowed = want < left ? want : left;
    g_bytesWritten += allowed;
    return allowed;
}

std::mutex g_folderMutex;
std::string g_programFolderOverride;

}  // namespace

std::vector<std::string> SplitLines(const std::string& bytes) {
    std::vector<std::string> lines;
    MemoryLineSource source(bytes);
    while (auto line = source.ReadLine()) lines.push_back(std::move(*line));
    return lines;
}

std::string TrimBlanks(const std::string& line) {
    std::size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    std::size_t last = line.find_last_not_of(' ');
    return line.substr(first, last - first + 1);
}

std::string TrimBlanks(std::string&& line) {
    const std::size_t last = line.find_last_not_of(' ');
    if (last == std::string::npos) return std::string();
    line.erase(last + 1);
    line.erase(0, line.find_first_not_of(' '));
    return std::move(line);
}

std::string AsciiLower(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && AsciiLower(a) == AsciiLower(b);
}

// ---- MemoryLineSource

MemoryLineSource::MemoryLineSource(std::string bytes) : bytes_(std::move(bytes)) {}

std::optional<std::string> MemoryLineSource::ReadLine() {
    if (pos_ >= bytes_.size()) return std::nullopt;
    std::size_t end = FindLineEnd(bytes_, pos_);
    std::string line;
    if (end == std::string::npos) {
        line = bytes_.substr(pos_);
        pos_ = bytes_.size();
    } else {
        line = bytes_.substr(pos_, end - pos_);
        pos_ = end + 1;
        if (pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
    }
    return line;
}

bool MemoryLineSource::AtEnd() { return pos_ >= bytes_.size(); }

// ---- FileLineSource

namespace {

// Opens a regular file for reading; -1 for anything else. A pipe or a device under a file's
// name would block the open or never end, so it is refused before anything is read.
int OpenRegularFile(const std::string& path) {
    const int fd = regularfile::Open(AT_FDCWD, path.c_str(), O_RDONLY | O_NOCTTY);
    if (fd < 0) return -1;
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

}  // namespace

std::unique_ptr<FileLineSource> FileLineSource::Open(const std::string& path) {
    int fd = OpenRegularFile(path);
    if (fd < 0) return nullptr;
    try {
        return std::unique_ptr<FileLineSource>(new FileLineSource(fd));
    } catch (...) {
        // Out of memory: the file is closed again.
        ::close(fd);
        throw;
    }
}

FileLineSource::FileLineSource(int fd) : fd_(fd) {}

FileLineSource::~FileLineSource() {
    if (fd_ >= 0) ::close(fd_);
}

bool FileLineSource::Fill() {
    if (eof_) return false;
    if (pos_ > 0) {
        buffer_.erase(0, pos_);
        scanned_ = scanned_ > pos_ ? scanned_ - pos_ : 0;
        pos_ = 0;
    }
    // The block is read straight into the buffer's end.
    const std::size_t kept = buffer_.size();
    buffer_.resize(kept + kBlockSize);
    for (;;) {
        ssize_t n = ::read(fd_, &buffer_[kept], kBlockSize);
        if (n < 0 && errno == EINTR) continue;
        buffer_.resize(kept + static_cast<std::size_t>(n > 0 ? n : 0));
        if (n < 0) throw std::runtime_error(SystemError(errno));
        if (n == 0) {
            eof_ = true;
            return false;
        }
        return true;
    }
}

std::optional<std::string> FileLineSource::ReadLine() {
    for (;;) {
        // The search goes on where the previous block's search ended, so a long line is
        // searched once however many blocks it spans.
        std::size_t end = FindLineEnd(buffer_, std::max(pos_, scanned_));
        if (end != std::string::npos) {
            // The LF after a CR may still be in the next block.
            if (end + 1 >= buffer_.size() && !eof_) {
                scanned_ = end;
                if (Fill()) continue;
                end = scanned_;  // the buffer has moved under the CR
            }
            std::size_t next = end + 1;
            if (next < buffer_.size() && buffer_[next] == '\n') ++next;
            return TakeLine(end, next);
        }
        scanned_ = buffer_.size();
        // A line longer than a block is read on its own, into a string of its length.
        if (buffer_.size() - pos_ >= kBlockSize && !eof_) return ReadLongLine();
        if (!Fill()) break;
    }
    if (pos_ >= buffer_.size()) return std::nullopt;
    return TakeLine(buffer_.size(), buffer_.size());
}

std::string FileLineSource::ReadLongLine() {
    // The rest of the line, from the end of the buffer up to its CR or the end of the file, is
    // measured block by block first and then read once more straight into the line: however
    // long the line, it is held once, in a string of its own length.
    const off_t after = ::lseek(fd_, 0, SEEK_CUR);
    if (after < 0) throw std::runtime_error(SystemError(errno));
    std::string block(kBlockSize, '\0');
    std::size_t beyond = 0;  // the line's bytes after the buffer
    std::size_t blockSize = 0;
    std::size_t lineEnd = std::string::npos;  // where the CR stands in the last block
    while (lineEnd == std::string::npos) {
        const ssize_t n = ::read(fd_, &block[0], kBlockSize);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error(SystemError(errno));
        if (n == 0) {
            eof_ = true;
            break;
        }
        blockSize = static_cast<std::size_t>(n);
        const void* cr = std::memchr(block.data(), '\r', blockSize);
        lineEnd = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - block.data()) : std::string::npos;
        beyond += cr ? lineEnd : blockSize;
    }

    const std::size_t have = buffer_.size() - pos_;
    std::string line;
    line.reserve(have + beyond);
    line.append(buffer_, pos_, have);
    line.resize(have + beyond);
    for (std::size_t done = 0; done < beyond;) {
        const ssize_t n = ::pread(fd_, &line[have + done], beyond - done, after + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error(SystemError(errno));
        if (n == 0) {
            // The file has become shorter since it was measured: the line ends where it ends.
            line.resize(have + done);
            lineEnd = std::string::npos;
            eof_ = true;
            break;
        }
        done += static_cast<std::size_t>(n);
    }

    // The buffer goes on with what follows the line, its CR first.
    buffer_.clear();
    pos_ = 0;
    if (lineEnd != std::string::npos) {
        buffer_.assign(block, lineEnd, blockSize - lineEnd);
        if (buffer_.size() == 1) Fill();  // the LF after the CR may be in the next block
        pos_ = buffer_.size() > 1 && buffer_[1] == '\n' ? 2 : 1;
    }
    scanned_ = pos_;
    return line;
}

std::string FileLineSource::TakeLine(std::size_t end, std::size_t next) {
    std::string line;
    if (pos_ == 0 && end > kBlockSize) {
        // A long line takes the buffer itself instead of a copy of it.
        std::string rest = buffer_.substr(next);
        buffer_.resize(end);
        line.swap(buffer_);
        buffer_ = std::move(rest);
    } else {
        line = buffer_.substr(pos_, end - pos_);
        pos_ = next;
    }
    scanned_ = pos_;
    return line;
}

bool FileLineSource::AtEnd() {
    if (pos_ < buffer_.size()) return false;
    return !Fill();
}

// ---- MemoryLineSink

MemoryLineSink::MemoryLineSink(std::size_t failAfterLines) : failAfter_(failAfterLines) {}

void MemoryLineSink::WriteLine(std::string_view text) {
    if (lines_ >= failAfter_) throw std::runtime_error("Disk full");
    bytes_ += text;
    bytes_ += "\r\n";
    ++lines_;
}

void MemoryLineSink::Commit() { committed_ = true; }

// ---- AtomicFileSink

namespace {

// The file that a name stands for: where the name is a symbolic link, the file at the end of
// its chain of links (which need not exist yet); otherwise the name itself. *status gets that
// file's status and *exists whether it is there. Sets err and gives nothing for a chain that
// does not end.
std::optional<std::string> FinalLinkTarget(const std::string& path, struct stat* status, bool* exists, int* err) {
    std::string current = path;
    for (int hops = 0; hops <= 40; ++hops) {
        *exists = ::lstat(current.c_str(), status) == 0;
        if (!*exists || !S_ISLNK(status->st_mode)) return current;
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(current.c_str(), buf, sizeof buf);
        if (n < 0 || static_cast<std::size_t>(n) >= sizeof buf) {
            *err = n < 0 ? errno : ENAMETOOLONG;
            return std::nullopt;
        }
        std::string to(buf, static_cast<std::size_t>(n));
        // A relative link is relative to the folder that holds it.
        const std::size_t slash = current.rfind('/');
        if (!to.empty() && to.front() != '/' && slash != std::string::npos) to = current.substr(0, slash + 1) + to;
        current = std::move(to);
    }
    *err = ELOOP;
    return std::nullopt;
}

// Why a file is not replaced: a FIFO, a device, a socket or a folder at its name (or at the end
// of its links) is no file of ours, and a rename over it would take its place.
const char* const kNotARegularFile = "Not a regular file";

// False when something other than a regular file stands at path.
bool RegularOrAbsent(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

}  // namespace

std::unique_ptr<AtomicFileSink> AtomicFileSink::Create(const std::string& path, std::string* error) {
    // The new content replaces the file that a link points to, so the link stays a link.
    int err = 0;
    struct stat old {};
    bool exists = false;
    const std::optional<std::string> target = FinalLinkTarget(path, &old, &exists, &err);
    if (!target) {
        if (error) *error = SystemError(err);
        return nullptr;
    }
    // Refused before anything is created beside it.
    if (exists && !S_ISREG(old.st_mode)) {
        if (error) *error = kNotARegularFile;
        return nullptr;
    }
    std::string temp = *target + ".tmp-XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        if (error) *error = SystemError(errno);
        return nullptr;
    }
    if (exists) {
        // The replacement keeps the old file's group, where the process may give it, and
        // its permission bits (set after the group, which may clear set-id bits).
        if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
            // Not a member of that group: the file takes the process's group.
        }
        ::fchmod(fd, old.st_mode & 07777);
    } else {
        // A new file gets the usual permissions of a file the user creates.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    try {
        return std::unique_ptr<AtomicFileSink>(new AtomicFileSink(*target, std::string(name.data()), fd));
    } catch (...) {
        // Out of memory: the temporary file goes again.
        ::close(fd);
        ::unlink(name.data());
        throw;
    }
}

AtomicFileSink::AtomicFileSink(std::string path, std::string tempPath, int fd)
    : path_(std::move(path)), tempPath_(std::move(tempPath)), fd_(fd) {}

AtomicFileSink::~AtomicFileSink() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(tempPath_.c_str());
}

void AtomicFileSink::WriteLine(std::string_view text) {
    if (fd_ < 0) throw std::runtime_error("File not open");
    if (text.size() >= kFlushSize) {
        // A long line goes to the file as it stands rather than through a copy.
        Flush();
        WriteAll(text.data(), text.size());
        pending_ = "\r\n";
        return;
    }
    pending_ += text;
    pending_ += "\r\n";
    if (pending_.size() >= kFlushSize) Flush();
}

void AtomicFileSink::WriteAll(const char* bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        std::size_t allowed = AllowedByTestHook(size - done);
        if (allowed == 0) throw std::runtime_error(SystemError(ENOSPC));
        ssize_t n = ::write(fd_, bytes + done, allowed);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error(SystemError(errno));
        done += static_cast<std::size_t>(n);
    }
}

void AtomicFileSink::Flush() {
    WriteAll(pending_.data(), pending_.size());
    pending_.clear();
}

void AtomicFileSink::Commit() {
    if (committed_) return;
    Flush();
    if (::fsync(fd_) != 0) throw std::runtime_error(SystemError(errno));
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw std::runtime_error(SystemError(errno));
    // What has come to stand at the name since the sink was created is left alone too.
    if (!RegularOrAbsent(path_)) throw std::runtime_error(kNotARegularFile);
    if (::rename(tempPath_.c_str(), path_.c_str()) != 0) throw std::runtime_error(SystemError(errno));
    committed_ = true;
}

void SetWriteFailureAfterBytesForTesting(std::optional<std::size_t> bytes) {
    std::lock_guard<std::mutex> lock(g_failMutex);
    g_failAfterBytes = bytes;
    g_bytesWritten = 0;
}

// ---- file facts

std::optional<long long> FileLength(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
    return static_cast<long long>(st.st_size);
}

bool FileExists(const std::string& path) { return FileLength(path).has_value(); }

std::optional<std::string> ReadWholeFile(const std::string& path) {
    int fd = OpenRegularFile(path);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char block[65536];
    for (;;) {
        ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            if (n < 0) return std::nullopt;
            return bytes;
        }
        bytes.append(block, static_cast<std::size_t>(n));
    }
}

std::string ProgramFolder() {
    {
        std::lock_guard<std::mutex> lock(g_folderMutex);
        if (!g_programFolderOverride.empty()) return g_programFolderOverride;
    }
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string exe(buf, static_cast<std::size_t>(n));
    std::size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return exe.substr(0, slash);
}

void SetProgramFolderForTesting(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_folderMutex);
    g_programFolderOverride = folder;
}

}  // namespace platform
