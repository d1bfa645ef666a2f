#pragma once
// The editor's 8-bit text files.
//
// Reading: a line ends at CR; an LF right after the CR belongs to the line end, a lone LF
// is an ordinary character and ends no line. The last line may lack its CR.
// Writing: every line ends with CR LF, and a file replaces the old one only once it has
// been written completely (written beside it, flushed, renamed over it), so a failed
// write leaves the previous file intact; the replacement keeps the old file's mode and
// follows a symbolic link to the file it names, which must be a regular file or not there
// yet (a FIFO, a device, a socket or a folder is refused and left as it is).
// Text is 8-bit Latin-1 throughout; std::string holds the bytes as they are.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Splits bytes into lines by the rule above.
std::vector<std::string> SplitLines(const std::string& bytes);

// Removes leading and trailing blanks (spaces only; tabs stay).
std::string TrimBlanks(const std::string& line);
// The same in the line's own buffer, which a long line then needs only once.
std::string TrimBlanks(std::string&& line);

// Lower-case of ASCII letters only; for comparisons without regard to case.
std::string AsciiLower(const std::string& text);
bool EqualsNoCase(const std::string& a, const std::string& b);

// Reads lines one at a time from a byte source, so a reader can stop early and a test
// can hand it a source that fails part-way.
class LineSource {
public:
    virtual ~LineSource() = default;
    // Next line without its line end; std::nullopt at the end of the data.
    // Throws std::runtime_error when the source fails.
    virtual std::optional<std::string> ReadLine() = 0;
    virtual bool AtEnd() = 0;
};

// A line source over bytes held in memory.
class MemoryLineSource : public LineSource {
public:
    explicit MemoryLineSource(std::string bytes);
    std::optional<std::string> ReadLine() override;
    bool AtEnd() override;

private:
    std::string bytes_;
    std::size_t pos_ = 0;
};

// A line source over a file, read in blocks so a file of any size is read in bounded memory
// per line (a single line is held whole, once).
class FileLineSource : public LineSource {
public:
    // Opens the file; returns nullptr when it cannot be opened for reading.
    static std::unique_ptr<FileLineSource> Open(const std::string& path);
    ~FileLineSource() override;
    std::optional<std::string> ReadLine() override;
    bool AtEnd() override;

private:
    static constexpr std::size_t kBlockSize = 65536;
    explicit FileLineSource(int fd);
    bool Fill();
    // The line that starts at pos_ and runs past a block, read whole into a string of its
    // length; the buffer then goes on after its line end.
    std::string ReadLongLine();
    // The bytes from pos_ to end as a line; the next line starts at next.
    std::string TakeLine(std::size_t end, std::size_t next);
    int fd_;
    std::string buffer_;
    std::size_t pos_ = 0;
    std::size_t scanned_ = 0;  // where the search for the next CR goes on
    bool eof_ = false;
};

// Where written lines go. Every WriteLine appends the text and CR LF.
// Throws std::runtime_error (with the system's description of the failure) when writing fails.
class LineSink {
public:
    virtual ~LineSink() = default;
    virtual void WriteLine(std::string_view text) = 0;
    // Makes what was written permanent; throws on failure.
    virtual void Commit() = 0;
};

// Collects the written bytes in memory; a test can make it fail after a number of lines.
class MemoryLineSink : public LineSink {
public:
    explicit MemoryLineSink(std::size_t failAfterLines = static_cast<std::size_t>(-1));
    void WriteLine(std::string_view text) override;
    void Commit() override;
    const std::string& Bytes() const { return bytes_; }
    bool Committed() const { return committed_; }

private:
    std::string bytes_;
    std::size_t lines_ = 0;
    std::size_t failAfter_;
    bool committed_ = false;
};

// Writes a file atomically: the lines go to a temporary file beside the target, which
// replaces the target on Commit. Destroying it without Commit removes the temporary file
// and leaves the target as it was. Where the name is a symbolic link, the target is the file
// the link points to: the link stays and shows the new content. The target must be a regular
// file or not there yet. The replacement keeps the old file's permission bits and, where the
// process may give it, its group; a new file gets 0666 less the umask.
class AtomicFileSink : public LineSink {
public:
    // Creates the temporary file; returns nullptr (and sets error) when it cannot be created
    // or when something other than a regular file stands at the target, in which case nothing
    // is created.
    static std::unique_ptr<AtomicFileSink> Create(const std::string& path, std::string* error = nullptr);
    ~AtomicFileSink() override;
    void WriteLine(std::string_view text) override;
    // Also throws, leaving the target alone, when something other than a regular file has
    // come to stand at it.
    void Commit() override;

private:
    static constexpr std::size_t kFlushSize = 65536;
    AtomicFileSink(std::string path, std::string tempPath, int fd);
    void WriteAll(const char* bytes, std::size_t size);
    void Flush();
    std::string path_;
    std::string tempPath_;
    int fd_;
    std::string pending_;
    bool committed_ = false;
};

// A hook for tests: when set, every AtomicFileSink fails its write once this many bytes
// in all have been written by the process since the hook was set (simulates a full disk).
void SetWriteFailureAfterBytesForTesting(std::optional<std::size_t> bytes);

// The length of a file by name; std::nullopt when it does not exist.
std::optional<long long> FileLength(const std::string& path);
bool FileExists(const std::string& path);

// Reads a whole file; std::nullopt when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

// The folder that holds the running program, without a trailing separator.
std::string ProgramFolder();
// Tests point the program folder elsewhere (the recent-projects file lives there).
void SetProgramFolderForTesting(const std::string& folder);

}  // namespace platform
