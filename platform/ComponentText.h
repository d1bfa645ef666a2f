#pragma once
// Text and file helpers shared by the registry store and the property-bag file.

#include <cstddef>
#include <string>
#include <vector>

#include <sys/types.h>

namespace platform {
// Kept in a namespace of their own: these are the layer's internals, not the platform's file API.
namespace component_io {

// text in double quotes; "\" and "\"" are escaped with "\", every byte below 0x20, 0x7F and
// every byte above it as "\xHH", so the result is one line of printable ASCII.
std::string QuoteText(const std::string& text);

// Reads a quoted text that starts at line[*pos] (the opening quote) and sets *pos after the
// closing quote. False when it is not one.
bool UnquoteText(const std::string& line, std::size_t* pos, std::string* text);

// The lines of a text file: ended by LF, CR LF or a lone CR.
std::vector<std::string> SplitTextLines(const std::string& text);

// Reads a whole regular file, never blocking on what the name holds; anything else under the
// name (a FIFO, a folder, a device) is an error. *missing (when given) tells a file that does
// not exist from one that cannot be read.
bool ReadFileBytes(const std::string& path, std::string* bytes, bool* missing, std::string* error);

// Reads what is left of an open file.
bool ReadAll(int fd, std::string* bytes);

// Creates the folder and every missing folder above it (new folders are owner-only).
bool MakeFolders(const std::string& folder, std::string* error);

// The folder part of a path ("." when it has none).
std::string FolderOf(const std::string& path);

// Replaces path with bytes at once: writes a new file beside it, flushes it to disk and
// renames it over the old one, so a failed write leaves the old file as it was. The new file
// gets mode (e.g. 0600), or the old file's mode when keepExistingMode is set and one exists
// (else the usual mode of a new file).
bool ReplaceFile(const std::string& path, const std::string& bytes, bool keepExistingMode, mode_t mode,
                 std::string* error);

}  // namespace component_io
}  // namespace platform
