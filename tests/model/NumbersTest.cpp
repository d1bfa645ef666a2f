/*
 * Table-driven tests for turning text into numbers, rounding to bounded integers, writing numbers
 * as text and recognising digit-only text. The tables fix the exact text forms and the limits, and
 * a round trip ties the reader and the writer together.
 */
#include "editor/model/Numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct TextCase {
    const char* text;
    double value;
};

class TextToNumberTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextToNumberTest, ReadsTheLeadingNumber) {
    const TextCase& c = GetParam();
    EXPECT_DOUBLE_EQ(TextToNumber(c.text), c.value) << "text: \"" << c.text << "\"";
}

// Reading stops at the first character that cannot continue the number, so 1,5 gives 1 and &O19
// gives octal 1. Blanks are skipped even inside, so 1 000 is 1000 and 3E 2 is 300, but a carriage
// return ends the number. An exponent without digits is ignored.
INSTANTIATE_TEST_SUITE_P(Table, TextToNumberTest, ::testing::Values(
    TextCase{"1,5", 1}, TextCase{"abc", 0}, TextCase{" 12 ", 12}, TextCase{"1e3", 1000},
    TextCase{"1 000", 1000}, TextCase{"12abc", 12}, TextCase{"-2.50", -2.5}, TextCase{"&H1F", 31},
    TextCase{"&h1f", 31}, TextCase{"&O17", 15}, TextCase{"&O19", 1}, TextCase{"&X1", 0},
    TextCase{"0.0", 0}, TextCase{"", 0}, TextCase{"\t7\n", 7}, TextCase{"- 5", -5}, TextCase{"+5", 5},
    TextCase{".5", 0.5}, TextCase{"-.25", -0.25}, TextCase{"-", 0}, TextCase{".", 0},
    TextCase{"1.2.3", 1.2}, TextCase{"2D2", 200}, TextCase{"2d-1", 0.2}, TextCase{"1E", 1},
    TextCase{"1e+", 1}, TextCase{"3E 2", 300}, TextCase{"12-3", 12}, TextCase{"4294967296", 4294967296.0},
    TextCase{"1\r2", 1}));

TEST(RoundToInt, HalvesGoToTheEvenNeighbour) {
    EXPECT_EQ(RoundToInt32(300.5), 300);
    EXPECT_EQ(RoundToInt32(301.5), 302);
    EXPECT_EQ(RoundToInt32(-0.5), 0);
    EXPECT_EQ(RoundToInt32(-1.5), -2);
    EXPECT_EQ(RoundToInt32(2.4999), 2);
    EXPECT_EQ(RoundToInt32(2.5001), 3);
}

TEST(RoundToInt, OutsideTheRangeFails) {
    EXPECT_EQ(RoundToInt32(2147483647.0), 2147483647);
    EXPECT_EQ(RoundToInt32(2147483647.4), 2147483647);
    // The range applies after rounding: 2147483647.4 still rounds down into it, while 2147483647.5
    // is a tie whose even neighbour is 2147483648, one too many. The 16-bit limit at 32767.5 works
    // the same way.
    EXPECT_FALSE(RoundToInt32(2147483647.5).has_value());
    EXPECT_EQ(RoundToInt32(-2147483648.0), std::numeric_limits<std::int32_t>::min());
    EXPECT_FALSE(RoundToInt32(-2147483649.0).has_value());
    EXPECT_FALSE(RoundToInt32(std::numeric_limits<double>::infinity()).has_value());
    EXPECT_FALSE(RoundToInt32(std::nan("")).has_value());
    EXPECT_EQ(RoundToInt16(32767.0), 32767);
    EXPECT_FALSE(RoundToInt16(32767.5).has_value());
    EXPECT_EQ(RoundToInt16(-32768.0), -32768);
    EXPECT_FALSE(RoundToInt16(-32769.0).has_value());
}

struct NumberCase {
    double value;
    const char* text;
};

class NumberToTextTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberToTextTest, WritesTheShortForm) {
    EXPECT_EQ(NumberToText(GetParam().value), GetParam().text);
}

// A number that is not negative gets a blank where the minus would stand. Fifteen significant
// digits are kept, so 999999999999999.9 rounds up to 1E+15. At the small end 0.0001 is still
// written plainly, but 0.00001 takes an exponent.
INSTANTIATE_TEST_SUITE_P(Table, NumberToTextTest, ::testing::Values(
    NumberCase{0, " 0"}, NumberCase{100, " 100"}, NumberCase{-5, "-5"}, NumberCase{-2.5, "-2.5"},
    NumberCase{0.5, " 0.5"}, NumberCase{1.25, " 1.25"}, NumberCase{0.1, " 0.1"},
    NumberCase{1.0 / 3.0, " 0.333333333333333"}, NumberCase{2.0 / 3.0, " 0.666666666666667"},
    NumberCase{123456789012345.0, " 123456789012345"}, NumberCase{1e15, " 1E+15"},
    NumberCase{-1.5e20, "-1.5E+20"}, NumberCase{0.0001, " 0.0001"}, NumberCase{0.00001, " 1E-05"},
    NumberCase{1.5e-7, " 1.5E-07"}, NumberCase{1e100, " 1E+100"}, NumberCase{2147483647, " 2147483647"},
    NumberCase{999999999999999.9, " 1E+15"}));

TEST(NumberText, DropsOnlyTheLeadingBlank) {
    EXPECT_EQ(NumberText(320), "320");
    EXPECT_EQ(NumberText(-7), "-7");
    EXPECT_EQ(NumberText(0.25), "0.25");
}

TEST(NumberRoundTrip, WrittenTextReadsBack) {
    // These values need no more than 15 significant digits, so their text loses nothing; 1.0 / 3.0
    // would not come back exactly.
    for (double v : {0.0, 1.0, -3.75, 1234.5678, 1e-5, 6.02e23, -2147483648.0}) {
        EXPECT_DOUBLE_EQ(TextToNumber(NumberToText(v)), v) << NumberToText(v);
    }
}

TEST(IsDigitsOnly, OnlyAsciiDigits) {
    EXPECT_FALSE(IsDigitsOnly(""));
    EXPECT_TRUE(IsDigitsOnly("0"));
    EXPECT_TRUE(IsDigitsOnly("007"));
    for (const char* text : {" 12", "12 ", "+1", "-1", "1.5", "1a", "a1", "\xb2", "1\t"})
        EXPECT_FALSE(IsDigitsOnly(text)) << text;
}

}  // namespace
