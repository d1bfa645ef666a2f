#include "transfer_control/protocol/Framing.h"

#include <algorithm>
#include <cstring>

#include "transfer_control/protocol/Base64.h"
#include "transfer_control/protocol/Crc16.h"

namespace framing {

std::string DeviceSideName(const std::string& localPath)
{
    const std::size_t separator = localPath.find_last_of("\\/");
    return separator == std::string::npos ? localPath : localPath.substr(separator + 1);
}

std::string HeaderLine(const std::string& name, std::uint64_t length, std::uint16_t crc)
{
    return kHeaderPrefix + name + ";" + std::to_string(length) + ";" + std::to_string(crc) + kLineEnd;
}

std::string PackageHead(const std::string& name, std::uint64_t length, std::uint16_t crc)
{
    return "xupload " + name + kLineEnd + HeaderLine(name, length, crc);
}

std::size_t WriteDataLines(const std::uint8_t* data, std::size_t length, char* out)
{
    char* const start = out;
    // 61 bytes give a line of 83 bytes and one of 7 ("D", four characters, CR LF), 90 in all; zero
    // bytes give no line.
    for (std::size_t offset = 0; offset < length; offset += kUploadBlockSize) {
        const std::size_t block = std::min(kUploadBlockSize, length - offset);
        // The encoder asks for room for its text, its NUL and one byte more: the CR LF
        // that takes their place.
        const std::size_t textRoom = (block + 2) / 3 * 4 + 2;
        *out++ = kDataPrefix[0];
        const std::int32_t written = Base64Encode(data + offset, block, out, textRoom);
        // The count includes the NUL, so stepping back one lets the CR overwrite it.
        out += written - 1;
        *out++ = kLineEnd[0];
        *out++ = kLineEnd[1];
    }
    return static_cast<std::size_t>(out - start);
}

std::string FrameFile(const std::string& name, const std::string& bytes)
{
    Crc16Accumulator crc;
    Crc16Start(crc);
    Crc16Update(crc, bytes.data(), bytes.size());
    std::string framed = HeaderLine(name, bytes.size(), Crc16Value(crc));
    const std::size_t head = framed.size();
    // Sized before the write, as WriteDataLines checks no bounds and its result must fill this
    // space exactly.
    framed.resize(head + DataLinesSize(bytes.size()));
    WriteDataLines(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &framed[head]);
    framed += kEndLine;
    framed += kLineEnd;
    return framed;
}

std::string HeaderName(const char* line, std::size_t length)
{
    if (line == nullptr || length <= 2)
        return std::string();
    const char* start = line + 2;
    const std::size_t rest = length - 2;
    const void* semicolon = std::memchr(start, ';', rest);
    const std::size_t nameLength =
        semicolon != nullptr ? static_cast<std::size_t>(static_cast<const char*>(semicolon) - start) : rest;
    return std::string(start, nameLength);
}

bool HasControlBytes(const std::string& name)
{
    return std::any_of(name.begin(), name.end(), [](char c) {
        const unsigned char byte = static_cast<unsigned char>(c);
        return byte < 32 || byte == 127;
    });
}

bool IsTransferableName(const std::string& name)
{
    return !HasControlBytes(name) && name.find(';') == std::string::npos;
}

bool IsUploadableName(const std::string& localPath)
{
    return IsTransferableName(DeviceSideName(localPath));
}

std::uint64_t PackageSize(const std::string& name, std::uint64_t length)
{
    return PackageHead(name, length, 0xFFFF).size() + DataLinesSize(static_cast<std::size_t>(length)) +
           std::strlen(kEndLine) + std::strlen(kLineEnd);
}

bool IsPlainFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || !IsTransferableName(name))
        return false;
    return name.find_first_of("/\\:") == std::string::npos;
}

}  // namespace framing
