#include "transfer_control/protocol/Base64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::string Encode(const std::string& bytes, std::size_t targetSize, std::int32_t* result) {
    std::vector<char> target(targetSize + 16, '#');
    *result = Base64Encode(bytes.data(), bytes.size(), target.data(), targetSize);
    for (std::size_t i = targetSize; i < target.size(); ++i) {
        EXPECT_EQ(target[i], '#') << "wrote past the target at " << i;
    }
    return *result > 0 ? std::string(target.data(), static_cast<std::size_t>(*result - 1)) : std::string();
}

// Decodes into a target of targetSize bytes with guard bytes behind it; the guard bytes must
// stay untouched whatever the result.
std::int32_t Decode(const std::string& text, std::size_t targetSize, std::string* bytes) {
    std::vector<std::uint8_t> target(targetSize + 16, 0xA5);
    const std::int32_t result = Base64Decode(text.data(), text.size(), target.data(), targetSize);
    for (std::size_t i = targetSize; i < target.size(); ++i) {
        EXPECT_EQ(target[i], 0xA5) << "wrote past the target at " << i << " for \"" << text << "\"";
    }
    if (result >= 0) bytes->assign(reinterpret_cast<const char*>(target.data()), static_cast<std::size_t>(result));
    return result;
}

std::string RandomBytes(std::size_t length, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(length, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

struct Rfc4648Vector {
    std::string bytes;
    std::string text;
};

class Base64Rfc4648 : public ::testing::TestWithParam<Rfc4648Vector> {};

TEST_P(Base64Rfc4648, EncodesAndDecodes) {
    const Rfc4648Vector& v = GetParam();
    std::int32_t written = 0;
    EXPECT_EQ(Encode(v.bytes, 99, &written), v.text);
    EXPECT_EQ(written, static_cast<std::int32_t>(v.text.size() + 1));  // the characters and the NUL
    std::string decoded;
    EXPECT_EQ(Decode(v.text, 256, &decoded), static_cast<std::int32_t>(v.bytes.size()));
    EXPECT_EQ(decoded, v.bytes);
}

INSTANTIATE_TEST_SUITE_P(Vectors, Base64Rfc4648,
                         ::testing::Values(Rfc4648Vector{"", ""}, Rfc4648Vector{"f", "Zg=="},
                                           Rfc4648Vector{"fo", "Zm8="}, Rfc4648Vector{"foo", "Zm9v"},
                                           Rfc4648Vector{"foob", "Zm9vYg=="}, Rfc4648Vector{"fooba", "Zm9vYmE="},
                                           Rfc4648Vector{"foobar", "Zm9vYmFy"},
                                           Rfc4648Vector{std::string("\x00\xFF\xFE", 3), "AP/+"},
                                           Rfc4648Vector{std::string("\xFB\xEF\xBE", 3), "++++"},
                                           Rfc4648Vector{std::string("\xFF\xFF\xFF", 3), "////"}));

TEST(Base64Encode, SixtyByteBlockFillsEightyCharactersOfANinetyNineByteTarget) {
    std::int32_t written = 0;
    const std::string text = Encode(RandomBytes(60, 1), 99, &written);
    EXPECT_EQ(written, 81);
    EXPECT_EQ(text.size(), 80u);
    EXPECT_EQ(text.find('='), std::string::npos);
}

TEST(Base64Encode, LastBlockOfSixtyOneBytesIsTwoCharactersAndTwoPads) {
    const std::string file = RandomBytes(61, 2);
    std::int32_t written = 0;
    const std::string last = Encode(file.substr(60), 99, &written);
    EXPECT_EQ(written, 5);
    ASSERT_EQ(last.size(), 4u);
    EXPECT_EQ(last.substr(2), "==");
}

// Before each group of four characters the encoder wants six bytes of room: the four, the NUL
// and one more. n groups thus need 4n + 2 bytes; the empty input needs room for its NUL.
TEST(Base64Encode, RoomRule) {
    struct Case {
        std::size_t length;
        std::size_t smallestTarget;
    };
    const Case cases[] = {{0, 1}, {1, 6}, {2, 6}, {3, 6}, {4, 10}, {6, 10}, {59, 82}, {60, 82}, {61, 86}};
    for (const Case& c : cases) {
        const std::string bytes = RandomBytes(c.length, static_cast<unsigned>(c.length));
        std::int32_t written = 0;
        Encode(bytes, c.smallestTarget, &written);
        EXPECT_GT(written, 0) << c.length << " bytes into " << c.smallestTarget;
        Encode(bytes, c.smallestTarget - 1, &written);
        EXPECT_EQ(written, -1) << c.length << " bytes into " << c.smallestTarget - 1;
    }
}

struct DecodeCase {
    std::string text;
    std::int32_t result;  // -1 or the byte count
    std::string bytes;
};

class Base64DecodeCases : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Base64DecodeCases, FollowsTheRules) {
    const DecodeCase& c = GetParam();
    std::string bytes;
    EXPECT_EQ(Decode(c.text, 256, &bytes), c.result);
    if (c.result >= 0) {
        EXPECT_EQ(bytes, c.bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Base64DecodeCases,
    ::testing::Values(
        // "YQ==" is the one byte "a"; "YR==" carries bits that form no whole byte.
        DecodeCase{"YQ==", 1, "a"}, DecodeCase{"YR==", -1, ""}, DecodeCase{"YWI=", 2, "ab"},
        DecodeCase{"YWJ=", -1, ""}, DecodeCase{"YWJj", 3, "abc"},
        // white space anywhere, also between the two pads and after them
        DecodeCase{" Y W\tJ\nj\r", 3, "abc"}, DecodeCase{"YQ= =", 1, "a"}, DecodeCase{"YQ==\r\n", 1, "a"},
        DecodeCase{"\v\fYQ==\v\f ", 1, "a"}, DecodeCase{"", 0, ""}, DecodeCase{" \t\r\n", 0, ""},
        // an incomplete group at the end
        DecodeCase{"Y", -1, ""}, DecodeCase{"YW", -1, ""}, DecodeCase{"YWJ", -1, ""}, DecodeCase{"YWJjZ", -1, ""},
        // the second pad missing, or "=" too early
        DecodeCase{"YQ=", -1, ""}, DecodeCase{"YQ= ", -1, ""}, DecodeCase{"=", -1, ""}, DecodeCase{"====", -1, ""},
        DecodeCase{"Y===", -1, ""}, DecodeCase{"YWJj=", -1, ""}, DecodeCase{"YWJjY===", -1, ""},
        // only white space after the padding
        DecodeCase{"YQ==YQ==", -1, ""}, DecodeCase{"YQ===", -1, ""}, DecodeCase{"YWI==", -1, ""},
        DecodeCase{"YQ== x", -1, ""},
        // characters outside the alphabet (the URL-safe pair and a NUL among them)
        DecodeCase{"YW*j", -1, ""}, DecodeCase{"-_-_", -1, ""}, DecodeCase{std::string("YQ\0=", 4), -1, ""},
        DecodeCase{std::string("YWJj\0", 5), -1, ""}, DecodeCase{"\xC3\xA9\xC3\xA9", -1, ""}));

// The second and the third character of a group each need room for the byte after the one
// they complete: L bytes need L bytes of target when L is a multiple of three, else L + 1.
TEST(Base64Decode, TargetBound) {
    for (std::size_t length = 0; length <= 20; ++length) {
        const std::string bytes = RandomBytes(length, static_cast<unsigned>(length) + 50);
        std::int32_t written = 0;
        const std::string text = Encode(bytes, 64, &written);
        ASSERT_GT(written, 0);
        const std::size_t needed = length % 3 == 0 ? length : length + 1;
        for (std::size_t target = 0; target <= length + 3; ++target) {
            std::string decoded;
            const std::int32_t result = Decode(text, target, &decoded);
            if (target >= needed) {
                EXPECT_EQ(result, static_cast<std::int32_t>(length)) << length << " bytes into " << target;
                EXPECT_EQ(decoded, bytes);
            } else {
                EXPECT_EQ(result, -1) << length << " bytes into " << target;
            }
        }
    }
}

TEST(Base64Decode, AtMost255BytesFromOneTextIntoTheDownloadBuffer) {
    for (const std::size_t length : {252u, 253u, 254u, 255u, 256u, 257u, 258u, 300u}) {
        const std::string bytes = RandomBytes(length, static_cast<unsigned>(length));
        std::int32_t written = 0;
        const std::string text = Encode(bytes, 512, &written);
        ASSERT_GT(written, 0);
        std::string decoded;
        const std::int32_t result = Decode(text, 256, &decoded);
        if (length <= 255) {
            EXPECT_EQ(result, static_cast<std::int32_t>(length));
            EXPECT_EQ(decoded, bytes);
        } else {
            EXPECT_EQ(result, -1) << length;
        }
    }
}

TEST(Base64, RoundTripOfEveryLengthUpTo255) {
    for (std::size_t length = 0; length <= 255; ++length) {
        const std::string bytes = RandomBytes(length, static_cast<unsigned>(length) + 1000);
        std::int32_t written = 0;
        const std::string text = Encode(bytes, 400, &written);
        ASSERT_EQ(written, static_cast<std::int32_t>((length + 2) / 3 * 4 + 1));
        std::string decoded;
        ASSERT_EQ(Decode(text, 256, &decoded), static_cast<std::int32_t>(length));
        ASSERT_EQ(decoded, bytes);
    }
}

// The decoding rules taken one character at a time, without tables or whole groups: an
// independent check of the decoder. Returns -1 or the byte count and fills bytes.
std::int32_t ReferenceDecode(const std::string& text, std::size_t targetSize, std::string* bytes) {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto isWhite = [](char c) { return std::string(" \t\n\v\f\r").find(c) != std::string::npos; };
    bytes->clear();
    std::vector<int> group;
    std::size_t pos = 0;
    for (; pos < text.size() && text[pos] != '='; ++pos) {
        if (isWhite(text[pos])) continue;
        const std::size_t sextet = alphabet.find(text[pos]);
        if (text[pos] == '\0' || sextet == std::string::npos) return -1;
        group.push_back(static_cast<int>(sextet));
        const std::size_t n = group.size();
        // The second and the third character need room for two bytes, the fourth for one.
        if (n >= 2 && bytes->size() + (n < 4 ? 1 : 0) >= targetSize) return -1;
        if (n == 2) bytes->push_back(static_cast<char>((group[0] << 2) | (group[1] >> 4)));
        if (n == 3) bytes->push_back(static_cast<char>(((group[1] & 0x0F) << 4) | (group[2] >> 2)));
        if (n == 4) {
            bytes->push_back(static_cast<char>(((group[2] & 0x03) << 6) | group[3]));
            group.clear();
        }
    }
    if (pos == text.size()) return group.empty() ? static_cast<std::int32_t>(bytes->size()) : -1;
    if (group.size() < 2) return -1;
    if (group.size() == 2) {
        if ((group[1] & 0x0F) != 0) return -1;
        for (++pos; pos < text.size() && isWhite(text[pos]); ++pos) {
        }
        if (pos == text.size() || text[pos] != '=') return -1;
    } else if ((group[2] & 0x03) != 0) {
        return -1;
    }
    for (++pos; pos < text.size(); ++pos) {
        if (!isWhite(text[pos])) return -1;
    }
    return static_cast<std::int32_t>(bytes->size());
}

// Random texts of alphabet characters, pads, white space and strangers, and valid encodings
// with white space strewn in, into targets of every small size: the same result as the
// rules, byte for byte.
TEST(Base64Decode, AgreesWithTheRulesTakenOneCharacterAtATime) {
    const std::string white = " \t\r\n\v\f";
    const std::string pieces = "AQYZagwz09+/===" + white + "*-" + std::string(1, '\0') + "\xC3";
    std::mt19937 random(4648);
    for (int round = 0; round < 200000; ++round) {
        std::string text;
        if (round % 2 == 0) {
            const std::size_t length = random() % 25;
            for (std::size_t i = 0; i < length; ++i) text += pieces[random() % pieces.size()];
        } else {
            std::int32_t written = 0;
            const std::string encoded = Encode(RandomBytes(random() % 16, static_cast<unsigned>(round)), 64, &written);
            for (const char c : encoded) {
                if (random() % 5 == 0) text += white[random() % white.size()];
                text += c;
            }
        }
        const std::size_t targetSize = round % 7 == 0 ? 256 : random() % 20;
        std::string expected;
        const std::int32_t expectedResult = ReferenceDecode(text, targetSize, &expected);
        std::string bytes;
        ASSERT_EQ(Decode(text, targetSize, &bytes), expectedResult) << "\"" << text << "\" into " << targetSize;
        if (expectedResult >= 0) {
            ASSERT_EQ(bytes, expected) << "\"" << text << "\"";
        }
    }
}

TEST(Base64Decode, NulTerminatedFormStopsAtTheNul) {
    std::uint8_t target[256];
    EXPECT_EQ(Base64Decode("Zm9v", target, sizeof target), 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(target), 3), "foo");
    EXPECT_EQ(Base64Decode("Zm9", target, sizeof target), -1);
}

}  // namespace
