#pragma once
// The framing of one carried file, in both directions: a header line "D$" name ";" length
// ";" crc, one data line "D" + Base64 per block of the file, and the end line "D--eof--",
// each ended by CR LF. An upload writes 60-byte blocks (80 Base64 characters a line); a
// reader takes data lines that decode to at most 255 bytes.

#include <cstddef>
#include <cstdint>
#include <string>

namespace framing {

constexpr const char* kLineEnd = "\r\n";
constexpr const char* kHeaderPrefix = "D$";
constexpr const char* kDataPrefix = "D";
constexpr const char* kEndLine = "D--eof--";
constexpr const char* kEndText = "--eof--";  // an end line's text after its "D"

// The bytes an upload puts into each data line.
constexpr std::size_t kUploadBlockSize = 60;
// A reader decodes each data line into this many bytes, so at most 255 bytes a line.
constexpr std::size_t kDecodeTargetSize = 256;

// The name the device gets for a local path: the text after its last "\" or "/", or the
// whole text when it has neither.
std::string DeviceSideName(const std::string& localPath);

// The command line and the header line that open an upload package:
// "xupload " name CR LF "D$" name ";" length ";" crc CR LF.
std::string PackageHead(const std::string& name, std::uint64_t length, std::uint16_t crc);

// The header line alone, with its CR LF.
std::string HeaderLine(const std::string& name, std::uint64_t length, std::uint16_t crc);

// The bytes of the data lines of length bytes of a file: 83 for each full 60-byte block,
// and "D", the Base64 text and CR LF of a last, shorter block.
constexpr std::size_t DataLinesSize(std::size_t length)
{
    const std::size_t rest = length % kUploadBlockSize;
    return length / kUploadBlockSize * (1 + kUploadBlockSize / 3 * 4 + 2) + (rest == 0 ? 0 : 1 + (rest + 2) / 3 * 4 + 2);
}

// Writes the data lines of length bytes of a file at out, one per 60-byte block ("D",
// Base64, CR LF), the last block holding the rest; out has room for DataLinesSize(length)
// bytes. Returns the bytes written.
std::size_t WriteDataLines(const std::uint8_t* data, std::size_t length, char* out);

// A whole framed file held in memory: header, data lines of 60-byte blocks, end line.
std::string FrameFile(const std::string& name, const std::string& bytes);

// The file name that a header line (without its CR LF) names: the text from its third
// character up to its first ";", or up to its end when it has none.
std::string HeaderName(const char* line, std::size_t length);

// Whether a name holds a control byte (0 to 31, or 127). Such a name cannot travel inside a
// protocol line (a CR or LF would cut it apart) and, created as a file, would be one that
// no later upload can announce; both directions refuse it.
bool HasControlBytes(const std::string& name);

// Whether a name can travel inside the protocol's lines as it stands: no control byte, and no
// ";", which ends the name in a header line (the reader takes the name up to its first ";",
// so "a;b.bmp" would arrive as "a" or be refused). The one rule of both directions.
bool IsTransferableName(const std::string& name);

// Whether a local file may be uploaded: the name the device gets for it travels inside the
// upload's command and header lines (IsTransferableName). The one rule of every upload, and of
// a caller that checks its files before it starts.
bool IsUploadableName(const std::string& localPath);

// The bytes of the package that uploads a file of length bytes under the name: the command and
// header lines (with the widest CRC), the data lines and the end line. No package for the file
// is larger.
std::uint64_t PackageSize(const std::string& name, std::uint64_t length);

// A name that may be written inside the target folder as it stands: not empty, not "." or
// "..", transferable, and without "/", "\" or ":".
bool IsPlainFileName(const std::string& name);

}  // namespace framing
