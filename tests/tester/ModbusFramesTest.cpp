/*
 * Pins the exact bytes of the Modbus TCP write requests and the way address and value texts are
 * turned into numbers. The frame tests build a message, turn it into hex text and compare that
 * with a literal, so a failure shows both byte rows. The text tests compare optionals, where an
 * empty one means that the text is refused. Each table row is a test of its own, and none shares
 * state with another.
 */
#include "editor/tester/ModbusFrames.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Tester::Frame;

// Gives two upper-case digits and a blank for each byte, then drops the last blank; an empty frame
// gives an empty text.
std::string Hex(const Frame& frame) {
    std::string text;
    for (std::uint8_t byte : frame) {
        // Two digits, the blank and the closing zero fill the four places.
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02X ", byte);
        text += pair;
    }
    if (!text.empty()) text.pop_back();
    return text;
}

// Ticked boxes by their 1-based numbers, as the panel's check boxes give them.
std::vector<bool> Ticked(std::size_t count, std::vector<int> numbers) {
    std::vector<bool> boxes(count, false);
    // at() throws for a number outside 1 to count; 0 does so too, as it turns into a huge index.
    for (int n : numbers) boxes.at(static_cast<std::size_t>(n - 1)) = true;
    return boxes;
}

std::vector<int> Range(int first, int last) {
    std::vector<int> numbers;
    for (int n = first; n <= last; ++n) numbers.push_back(n);
    return numbers;
}

// The frame begins with a header whose length field counts what follows it: for 20 coils that is
// unit, function, address, quantity, byte count and 3 bytes of coils, 10 in all (00 0A).
struct CoilsCase {
    const char* name;
    std::uint16_t address;
    std::size_t count;
    std::vector<int> ticked;
    const char* frame;
};

class MultipleCoilsFrame : public ::testing::TestWithParam<CoilsCase> {};

TEST_P(MultipleCoilsFrame, MatchesTheBytes) {
    const CoilsCase& c = GetParam();
    EXPECT_EQ(Hex(Tester::WriteMultipleCoilsFrame(c.address, Ticked(c.count, c.ticked))), c.frame);
}

// Coils fill each byte from its lowest bit. Boxes 1 and 3 give 05 in the first byte, and box 20 is
// bit 3 of the third byte, 08. Unused high bits stay 0, so 20 ticked boxes end in 0F. Boxes 8, 9,
// 16 and 17 lie on both sides of the byte borders. Addresses 255 and 256 show that the high byte
// goes first.
INSTANTIATE_TEST_SUITE_P(
    Messages, MultipleCoilsFrame,
    ::testing::Values(
        CoilsCase{"EmergencyExample", 300, 20, {1, 3, 20}, "01 02 00 00 00 0A FF 0F 01 2C 00 14 03 05 00 08"},
        CoilsCase{"EmergencyNone", 300, 20, {}, "01 02 00 00 00 0A FF 0F 01 2C 00 14 03 00 00 00"},
        CoilsCase{"EmergencyAll", 300, 20, Range(1, 20), "01 02 00 00 00 0A FF 0F 01 2C 00 14 03 FF FF 0F"},
        CoilsCase{"EmergencyByteEdges", 0, 20, {8, 9, 16, 17}, "01 02 00 00 00 0A FF 0F 00 00 00 14 03 80 81 01"},
        CoilsCase{"RegularExample", 320, 40, {1, 40}, "01 02 00 00 00 0C FF 0F 01 40 00 28 05 01 00 00 00 80"},
        CoilsCase{"RegularNone", 320, 40, {}, "01 02 00 00 00 0C FF 0F 01 40 00 28 05 00 00 00 00 00"},
        CoilsCase{"RegularAll", 320, 40, Range(1, 40), "01 02 00 00 00 0C FF 0F 01 40 00 28 05 FF FF FF FF FF"},
        CoilsCase{"RegularEachByte", 65535, 40, {2, 11, 20, 29, 38},
                  "01 02 00 00 00 0C FF 0F FF FF 00 28 05 02 04 08 10 20"},
        CoilsCase{"Address255", 255, 20, {}, "01 02 00 00 00 0A FF 0F 00 FF 00 14 03 00 00 00"},
        CoilsCase{"Address256", 256, 20, {}, "01 02 00 00 00 0A FF 0F 01 00 00 14 03 00 00 00"}),
    [](const ::testing::TestParamInfo<CoilsCase>& info) { return std::string(info.param.name); });

// The value field is a whole 16-bit word here, not a packed bit, so the length is 6 whatever the
// state of the coil.
TEST(SingleCoilFrame, CarriesFF00ForOnAnd0000ForOff) {
    EXPECT_EQ(Hex(Tester::WriteSingleCoilFrame(100, true)), "01 02 00 00 00 06 FF 05 00 64 FF 00");
    EXPECT_EQ(Hex(Tester::WriteSingleCoilFrame(100, false)), "01 02 00 00 00 06 FF 05 00 64 00 00");
    EXPECT_EQ(Hex(Tester::WriteSingleCoilFrame(0xABCD, true)), "01 02 00 00 00 06 FF 05 AB CD FF 00");
}

struct RegisterCase {
    float value;
    const char* frame;
};

class FloatRegistersFrame : public ::testing::TestWithParam<RegisterCase> {};

// Each register has its high byte first, but the two registers of a float go low word first:
// 3.14159f is 40490FD0 and is sent as 0F D0 40 49.
TEST_P(FloatRegistersFrame, PutsTheLowWordFirst) {
    EXPECT_EQ(Hex(Tester::WriteFloatRegistersFrame(100, GetParam().value)), GetParam().frame);
}

INSTANTIATE_TEST_SUITE_P(Values, FloatRegistersFrame,
                         ::testing::Values(RegisterCase{3.14159f, "01 02 00 00 00 0B FF 10 00 64 00 02 04 0F D0 40 49"},
                                           RegisterCase{1.5f, "01 02 00 00 00 0B FF 10 00 64 00 02 04 00 00 3F C0"},
                                           RegisterCase{0.0f, "01 02 00 00 00 0B FF 10 00 64 00 02 04 00 00 00 00"},
                                           RegisterCase{-2.5f, "01 02 00 00 00 0B FF 10 00 64 00 02 04 00 00 C0 20"},
                                           RegisterCase{1000.0f, "01 02 00 00 00 0B FF 10 00 64 00 02 04 00 00 44 7A"},
                                           RegisterCase{0.1f, "01 02 00 00 00 0B FF 10 00 64 00 02 04 CC CD 3D CC"}));

struct AddressCase {
    const char* text;
    std::optional<std::uint16_t> address;
};

class AddressText : public ::testing::TestWithParam<AddressCase> {};

// Only the number at the start of the text counts: "12abc" is 12, "1,5" is 1, and a text without a
// number is 0. Blanks inside are skipped and "&H" begins a hexadecimal number.
TEST_P(AddressText, ReadsAsTheNearestWholeNumberInRange) {
    EXPECT_EQ(Tester::AddressFromText(GetParam().text), GetParam().address) << "text: " << GetParam().text;
}

// Rounding comes before the range check, so 65535.4 and -0.4 are taken while 65535.5 is refused.
// Halves go to the even neighbour: 300.5 gives 300, but 301.5 gives 302.
INSTANTIATE_TEST_SUITE_P(
    Texts, AddressText,
    ::testing::Values(AddressCase{"300", 300}, AddressCase{"", 0}, AddressCase{"abc", 0}, AddressCase{"-", 0},
                      AddressCase{"12abc", 12}, AddressCase{"1,5", 1}, AddressCase{"300.5", 300},
                      AddressCase{"301.5", 302}, AddressCase{" 2 55", 255}, AddressCase{"&HFF", 255},
                      AddressCase{"0", 0}, AddressCase{"65535", 65535}, AddressCase{"65535.4", 65535},
                      AddressCase{"65535.5", std::nullopt}, AddressCase{"65536", std::nullopt},
                      AddressCase{"-1", std::nullopt}, AddressCase{"-0.4", 0}, AddressCase{"1e10", std::nullopt},
                      AddressCase{"1e400", std::nullopt}));

struct ValueCase {
    const char* text;
    std::optional<float> value;
};

class RegisterValueText : public ::testing::TestWithParam<ValueCase> {};

// The optionals are compared exactly, without a tolerance, so a result one float step away fails.
TEST_P(RegisterValueText, ReadsAsTheNearestSinglePrecisionValue) {
    EXPECT_EQ(Tester::RegisterValueFromText(GetParam().text), GetParam().value) << "text: " << GetParam().text;
}

// The limit lies halfway between FLT_MAX and the next step, near 3.40282357E+38. What is below it
// rounds to FLT_MAX, and 3.4028236E+38 is refused. A value too small for a float becomes 0 and is
// not refused.
INSTANTIATE_TEST_SUITE_P(Texts, RegisterValueText,
                         ::testing::Values(ValueCase{"0", 0.0f}, ValueCase{"", 0.0f}, ValueCase{"abc", 0.0f},
                                           ValueCase{"1e3", 1000.0f}, ValueCase{"-2.5", -2.5f},
                                           ValueCase{"3.14159", 3.14159f}, ValueCase{"1,5", 1.0f},
                                           ValueCase{"3.4028234E+38", 3.4028234e38f},
                                           ValueCase{"-3.4028234E+38", -3.4028234e38f},
                                           ValueCase{"3.4028235E+38", FLT_MAX},
                                           ValueCase{"-3.40282356E+38", -FLT_MAX},
                                           ValueCase{"3.4028236E+38", std::nullopt},
                                           ValueCase{"3.5E+38", std::nullopt}, ValueCase{"-1E+39", std::nullopt},
                                           ValueCase{"1E+400", std::nullopt}, ValueCase{"1E-50", 0.0f}));

}  // namespace
