#include "transfer_control/protocol/Base64.h"

#include <array>
#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// What a character is to the decoder: its 6-bit value (0 to 63), or one of these.
constexpr std::uint8_t kWhiteSpace = 0x40;
constexpr std::uint8_t kPad = 0x41;
constexpr std::uint8_t kInvalid = 0x80;
constexpr std::uint8_t kNotASextet = 0xC0;  // set in every class but a 6-bit value

using ClassTable = std::array<std::uint8_t, 256>;

constexpr ClassTable BuildClasses() {
    ClassTable classes{};
    for (std::uint8_t& entry : classes) entry = kInvalid;
    for (unsigned i = 0; i < 64; ++i) classes[static_cast<std::uint8_t>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
    for (const char c : {' ', '\t', '\n', '\v', '\f', '\r'}) classes[static_cast<std::uint8_t>(c)] = kWhiteSpace;
    classes[static_cast<std::uint8_t>('=')] = kPad;
    return classes;
}

constexpr ClassTable kClasses = BuildClasses();

// A character's bits in each place of a group, or a flag that it is not a 6-bit value, so
// a whole group is four look-ups and one test.
constexpr std::uint32_t kNotInGroup = 0x80000000u;
using PlaceTable = std::array<std::uint32_t, 256>;

constexpr PlaceTable BuildPlace(unsigned shift) {
    PlaceTable place{};
    for (unsigned c = 0; c < 256; ++c) {
        const std::uint8_t sextet = kClasses[c];
        place[c] = (sextet & kNotASextet) != 0 ? kNotInGroup : std::uint32_t{sextet} << shift;
    }
    return place;
}

constexpr PlaceTable kPlace0 = BuildPlace(18);
constexpr PlaceTable kPlace1 = BuildPlace(12);
constexpr PlaceTable kPlace2 = BuildPlace(6);
constexpr PlaceTable kPlace3 = BuildPlace(0);

// The two characters of every 12-bit value, so a group of three bytes takes two look-ups.
using PairTable = std::array<std::array<char, 2>, 4096>;

constexpr PairTable BuildPairs() {
    PairTable pairs{};
    for (unsigned i = 0; i < 4096; ++i) pairs[i] = {kAlphabet[i >> 6], kAlphabet[i & 0x3F]};
    return pairs;
}

constexpr PairTable kPairs = BuildPairs();

std::uint8_t ClassOf(char c) { return kClasses[static_cast<std::uint8_t>(c)]; }

}  // namespace

std::int32_t Base64Encode(const void* data, std::size_t length, char* target, std::size_t targetSize) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Before each group of four characters six bytes of room; the last group asks the most.
    const std::size_t groups = length / 3 + (length % 3 != 0 ? 1 : 0);
    const std::size_t needed = groups == 0 ? 1 : 4 * groups + 2;
    if (targetSize < needed) return -1;

    char* out = target;
    std::size_t i = 0;
    for (; length - i >= 3; i += 3) {
        const std::uint32_t bits = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        std::memcpy(out, kPairs[bits >> 12].data(), 2);
        std::memcpy(out + 2, kPairs[bits & 0xFFF].data(), 2);
        out += 4;
    }
    if (i < length) {
        const bool two = length - i == 2;
        const std::uint32_t bits = (std::uint32_t{bytes[i]} << 16) | (two ? std::uint32_t{bytes[i + 1]} << 8 : 0);
        out[0] = kAlphabet[bits >> 18];
        out[1] = kAlphabet[(bits >> 12) & 0x3F];
        out[2] = two ? kAlphabet[(bits >> 6) & 0x3F] : '=';
        out[3] = '=';
        out += 4;
    }
    *out = '\0';
    return static_cast<std::int32_t>(out - target + 1);
}

std::int32_t Base64Decode(const char* text, std::size_t length, std::uint8_t* target, std::size_t targetSize) {
    std::size_t out = 0;       // bytes completed so far
    int inGroup = 0;           // characters of the current group taken so far
    std::uint32_t pending = 0; // their bits
    std::size_t pos = 0;
    for (;;) {
        // Whole groups of four alphabet characters with room for their three bytes (the room
        // rule below asks exactly that of a whole group) go at once.
        while (inGroup == 0 && length - pos >= 4 && targetSize - out >= 3) {
            const auto* group = reinterpret_cast<const std::uint8_t*>(text + pos);
            const std::uint32_t bits = kPlace0[group[0]] | kPlace1[group[1]] | kPlace2[group[2]] | kPlace3[group[3]];
            if ((bits & kNotInGroup) != 0) break;
            target[out] = static_cast<std::uint8_t>(bits >> 16);
            target[out + 1] = static_cast<std::uint8_t>(bits >> 8);
            target[out + 2] = static_cast<std::uint8_t>(bits);
            out += 3;
            pos += 4;
        }
        if (pos == length) break;

        // One character at a time: white space, the padding, the end of a line, a full target.
        const std::uint8_t sextet = ClassOf(text[pos]);
        if (sextet == kWhiteSpace) {
            ++pos;
            continue;
        }
        if (sextet == kPad) break;
        if (sextet == kInvalid) return -1;
        ++pos;
        pending = (pending << 6) | sextet;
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
        while (pos < length && ClassOf(text[pos]) == kWhiteSpace) ++pos;
        if (pos == length || text[pos] != '=') return -1;
    } else if ((pending & 0x03) != 0) {
        return -1;
    }
    for (++pos; pos < length; ++pos) {
        if (ClassOf(text[pos]) != kWhiteSpace) return -1;
    }
    return static_cast<std::int32_t>(out);
}

std::int32_t Base64Decode(const char* text, std::uint8_t* target, std::size_t targetSize) {
    return Base64Decode(text, std::strlen(text), target, targetSize);
}
