#include "transfer_control/protocol/Base64.h"

#include <cstring>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of an alphabet character, or -1.
int SextetOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool IsWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::int32_t Base64Encode(const void* data, std::size_t length, char* target, std::size_t targetSize) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t written = 0;
    for (std::size_t i = 0; i < length; i += 3) {
        if (targetSize < written || targetSize - written < 6) return -1;
        const std::size_t inGroup = length - i < 3 ? length - i : 3;
        const std::uint32_t b0 = bytes[i];
        const std::uint32_t b1 = inGroup > 1 ? bytes[i + 1] : 0;
        const std::uint32_t b2 = inGroup > 2 ? bytes[i + 2] : 0;
        const std::uint32_t bits = (b0 << 16) | (b1 << 8) | b2;
        target[written++] = kAlphabet[(bits >> 18) & 0x3F];
        target[written++] = kAlphabet[(bits >> 12) & 0x3F];
        target[written++] = inGroup > 1 ? kAlphabet[(bits >> 6) & 0x3F] : '=';
        target[written++] = inGroup > 2 ? kAlphabet[bits & 0x3F] : '=';
    }
    if (targetSize <= written) return -1;
    target[written] = '\0';
    return static_cast<std::int32_t>(written + 1);
}

std::int32_t Base64Decode(const char* text, std::size_t length, std::uint8_t* target, std::size_t targetSize) {
    std::size_t out = 0;       // bytes completed so far
    int inGroup = 0;           // characters of the current group taken so far
    std::uint32_t pending = 0; // their bits
    std::size_t pos = 0;
    for (; pos < length; ++pos) {
        const char c = text[pos];
        if (IsWhiteSpace(c)) continue;
        if (c == '=') break;
        const int sextet = SextetOf(c);
        if (sextet < 0) return -1;
        pending = (pending << 6) | static_cast<std::uint32_t>(sextet);
        ++inGroup;
        // The second and the third character each complete a byte and need room for the one after it.
        if ((inGroup == 2 || inGroup == 3) && out + 1 >= targetSize) return -1;
        if (inGroup == 2) {
            target[out++] = static_cast<std::uint8_t>(pending >> 4);
        } else if (inGroup == 3) {
            target[out++] = static_cast<std::uint8_t>(pending >> 2);
        } else if (inGroup == 4) {
            if (out >= targetSize) return -1;
            target[out++] = static_cast<std::uint8_t>(pending);
            inGroup = 0;
            pending = 0;
        }
    }
    if (pos == length) return inGroup == 0 ? static_cast<std::int32_t>(out) : -1;

    // At the first "=".
    if (inGroup < 2) return -1;
    if (inGroup == 2) {
        if ((pending & 0x0F) != 0) return -1;
        ++pos;
        while (pos < length && IsWhiteSpace(text[pos])) ++pos;
        if (pos == length || text[pos] != '=') return -1;
    } else if ((pending & 0x03) != 0) {
        return -1;
    }
    for (++pos; pos < length; ++pos) {
        if (!IsWhiteSpace(text[pos])) return -1;
    }
    return static_cast<std::int32_t>(out);
}

std::int32_t Base64Decode(const char* text, std::uint8_t* target, std::size_t targetSize) {
    return Base64Decode(text, std::strlen(text), target, targetSize);
}
