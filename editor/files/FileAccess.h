#pragma once
// What the editor's file procedures share: opening files by name without regard to case,
// the common message boxes of the device-file readers and writers, and keyword matching.

#include "platform/Dialogs.h"
#include "platform/TextFile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace editor_files {

// Opens a file for reading, finding it whatever the case of its name; nullptr when it
// cannot be opened.
std::unique_ptr<platform::LineSource> OpenForReading(const std::string& path);

// Creates the sink that replaces a file, the existing one in whatever case of its name;
// nullptr when it cannot be created (missing folder, no access, a folder of that name, an
// existing file that may not be written). The file is replaced only on Commit.
std::unique_ptr<platform::LineSink> CreateForWriting(const std::string& path);

// Lines held in a few large buffers rather than in a string each: many short lines take
// little more memory than their bytes, and a long line keeps the buffer it came in, uncopied.
class LineBuffer {
public:
    void Append(std::string&& line);
    void Clear();
    bool Empty() const { return lines_ == 0; }  // no line at all (an empty line is a line)
    // Calls write with each line in order.
    void ForEachLine(const std::function<void(std::string_view)>& write) const;
    // The lines joined by CR LF, with no line end after the last, in a string of that length
    // (or the one line as it came); the buffer is left empty.
    std::string TakeJoined();

private:
    static constexpr std::size_t kPieceSize = 65536;
    struct Piece {
        std::string bytes;  // lines each followed by a CR (which no line holds), or one line
        bool oneLine = false;
    };
    std::vector<Piece> pieces_;
    std::size_t lines_ = 0;
    std::size_t lineBytes_ = 0;  // the lines' lengths added up
};

// A failure while reading or writing a format: a number outside its range.
class FormatFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A rounded number that does not fit 32 bits.
[[noreturn]] void ThrowOverflow();

// The 32-bit number of a file value: TextToNumber, rounded half to even; throws when it
// does not fit.
std::int32_t ValueToInt32(const std::string& text);
// a + b as a 32-bit number; throws when it does not fit.
std::int32_t AddInt32(std::int64_t a, std::int64_t b);

// True when the first keyword.size() characters of line, upper-cased, are keyword
// (an upper-case ASCII text).
bool StartsWithKeyword(std::string_view line, std::string_view keyword);
// Upper-case of ASCII letters only.
std::string AsciiUpper(const std::string& text);
// The text from its 1-based character position on; empty when the text is shorter. Both
// work in the text's own buffer, so a long value is not copied.
std::string TextFrom(std::string text, std::size_t position);
// Removes leading blanks only.
std::string TrimLeadingBlanks(std::string text);

// Shows a failure's message box, text then detail, with an OK button. When memory has run out
// even for the text, the box is left out: a failure's report throws nothing of its own.
void ShowFailureMessage(std::string_view text, std::string_view detail = {},
                        platform::MsgIcon icon = platform::MsgIcon::None);

// A device-file writer: creates the file, writes it with write, and shows the writers'
// messages ("unable to open ", "exception occured when writing data to ") on failure. Throws
// nothing: running out of memory, in the creation too, is a failure to write the file.
void WriteDeviceFile(const std::string& path, const std::function<void(platform::LineSink&)>& write);

// When a device-file reader closes its file on a failure: after its message (the usual
// way) or before it.
enum class CloseOnFailure { AfterMessage, BeforeMessage };

// A device-file reader: opens the file, reads it with read, and shows the readers'
// messages ("Unable to open ", "exception ooccured when reading data") on failure. Throws
// nothing: running out of memory, in the opening too, is a failure to read the file.
void ReadDeviceFile(const std::string& path, const std::function<void(platform::LineSource&)>& read,
                    CloseOnFailure close = CloseOnFailure::AfterMessage);

}  // namespace editor_files
