#include "editor/files/FileAccess.h"

#include "editor/model/Numbers.h"
#include "platform/CaseInsensitivePath.h"
#include "platform/Dialogs.h"

#include <limits>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace editor_files {

std::unique_ptr<platform::LineSource> OpenForReading(const std::string& path) {
    return platform::FileLineSource::Open(platform::ResolvePathNoCase(path));
}

std::unique_ptr<platform::LineSink> CreateForWriting(const std::string& path) {
    const std::string target = platform::ResolvePathNoCase(path);
    struct stat st;
    // A failed stat is not an error here: the file may simply not exist yet, and Create then
    // decides.
    if (::stat(target.c_str(), &st) == 0) {
        // A folder cannot be replaced by a file, and a file that may not be written is not
        // replaced behind its owner's back.
        if (S_ISDIR(st.st_mode) || ::access(target.c_str(), W_OK) != 0) return nullptr;
    }
    return platform::AtomicFileSink::Create(target);
}

void LineBuffer::Append(std::string&& line) {
    ++lines_;
    lineBytes_ += line.size();
    if (line.size() >= kPieceSize) {
        pieces_.push_back(Piece{std::move(line), true});
        return;
    }
    if (pieces_.empty() || pieces_.back().oneLine || pieces_.back().bytes.size() + line.size() + 1 > kPieceSize) {
        pieces_.emplace_back();
        // The first piece grows with what it takes, so a short text stays small.
        if (pieces_.size() > 1) pieces_.back().bytes.reserve(kPieceSize);
    }
    std::string& bytes = pieces_.back().bytes;
    bytes += line;
    bytes += '\r';
}

void LineBuffer::Clear() {
    pieces_.clear();
    lines_ = 0;
    lineBytes_ = 0;
}

void LineBuffer::ForEachLine(const std::function<void(std::string_view)>& write) const {
    for (const Piece& piece : pieces_) {
        const std::string_view bytes(piece.bytes);
        if (piece.oneLine) {
            write(bytes);
            continue;
        }
        for (std::size_t pos = 0; pos < bytes.size();) {
            const std::size_t end = bytes.find('\r', pos);
            write(bytes.substr(pos, end - pos));
            pos = end + 1;
        }
    }
}

std::string LineBuffer::TakeJoined() {
    std::string joined;
    if (pieces_.size() == 1 && pieces_[0].oneLine) {
        joined = std::move(pieces_[0].bytes);
    } else if (lines_ > 0) {
        joined.reserve(lineBytes_ + 2 * (lines_ - 1));
        bool first = true;
        ForEachLine([&](std::string_view line) {
            if (!first) joined += "\r\n";
            joined += line;
            first = false;
        });
    }
    Clear();
    return joined;
}

void ThrowOverflow() { throw FormatFailure("Overflow"); }

std::int32_t ValueToInt32(const std::string& text) {
    auto value = RoundToInt32(TextToNumber(text));
    if (!value) ThrowOverflow();
    return *value;
}

std::int32_t AddInt32(std::int64_t a, std::int64_t b) {
    // Added in 64 bits so that the range check sees the true sum: 2147483647 + 20 gives 2147483667
    // and throws instead of wrapping.
    const std::int64_t sum = a + b;
    if (sum < std::numeric_limits<std::int32_t>::min() || sum > std::numeric_limits<std::int32_t>::max())
        ThrowOverflow();
    return static_cast<std::int32_t>(sum);
}

std::string AsciiUpper(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool StartsWithKeyword(std::string_view line, std::string_view keyword) {
    if (line.size() < keyword.size()) return false;
    // Compared in place: every line of a file meets this test.
    for (std::size_t i = 0; i < keyword.size(); ++i) {
        char c = line[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != keyword[i]) return false;
    }
    return true;
}

std::string TextFrom(std::string text, std::size_t position) {
    if (position == 0 || position > text.size()) return std::string();
    text.erase(0, position - 1);
    return text;
}

std::string TrimLeadingBlanks(std::string text) {
    text.erase(0, text.find_first_not_of(' '));
    return text;
}

void ShowFailureMessage(std::string_view text, std::string_view detail, platform::MsgIcon icon) {
    try {
        std::string message;
        message.reserve(text.size() + detail.size());
        message.append(text).append(detail);
        platform::ShowMessageBox(message, platform::MsgButtons::OK, icon);
    } catch (const std::bad_alloc&) {
        // Nothing is left to show it with; the failure has already been handled.
    }
}

void WriteDeviceFile(const std::string& path, const std::function<void(platform::LineSink&)>& write) {
    std::unique_ptr<platform::LineSink> sink;
    try {
        sink = CreateForWriting(path);
        if (sink) {
            write(*sink);
            sink->Commit();
            return;
        }
    } catch (const std::exception&) {
        // The sink is dropped after the message: the previous file stays as it was.
        ShowFailureMessage("exception occured when writing data to ", path, platform::MsgIcon::Exclamation);
        return;
    }
    ShowFailureMessage("unable to open ", path, platform::MsgIcon::Exclamation);
}

void ReadDeviceFile(const std::string& path, const std::function<void(platform::LineSource&)>& read,
                    CloseOnFailure close) {
    std::unique_ptr<platform::LineSource> source;
    try {
        source = OpenForReading(path);
        if (source) {
            read(*source);
            return;
        }
    } catch (const std::exception&) {
        if (close == CloseOnFailure::BeforeMessage) source.reset();
        ShowFailureMessage("exception ooccured when reading data");
        return;
    }
    ShowFailureMessage("Unable to open ", path);
}

}  // namespace editor_files
