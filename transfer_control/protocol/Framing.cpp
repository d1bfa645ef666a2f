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

bool AppendDataLine(const std::uint8_t* block, std::size_t length, std::string* line)
{
    if (block == nullptr || line == nullptr || length == 0 || length > kUploadBlockSize)
        return false;
    char text[kEncodeTargetSize];
    const std::int32_t written = Base64Encode(block, length, text, sizeof text);
    if (written <= 0)
        return false;
    line->append(kDataPrefix);
    line->append(text, static_cast<std::size_t>(written - 1));
    line->append(kLineEnd);
    return true;
}

std::string FrameFile(const std::string& name, const std::string& bytes)
{
    Crc16Accumulator crc;
    Crc16Start(crc);
    Crc16Update(crc, bytes.data(), bytes.size());
    std::string framed = HeaderLine(name, bytes.size(), Crc16Value(crc));
    framed.reserve(framed.size() + bytes.size() / 3 * 4 + bytes.size() / kUploadBlockSize * 3 + 100);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    for (std::size_t offset = 0; offset < bytes.size(); offset += kUploadBlockSize)
        AppendDataLine(data + offset, std::min(kUploadBlockSize, bytes.size() - offset), &framed);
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

bool IsPlainFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

}  // namespace framing
