/*
 * Checks the conversions between the value types of a Variant. Each Conversion row gives a source
 * value, a target type, the expected result code and the expected value; the parameterized test
 * runs it through ChangeType and compares both the result and the output. A separate test covers
 * the typed readers and the comparison of equal numbers held in different types.
 */
#include "platform/Variant.h"

#include <gtest/gtest.h>

namespace {

using platform::HRESULT;
using platform::Variant;
using platform::VarType;

// Rows that fail hold an empty Variant in expected, which the test does not read.
struct Conversion {
    Variant from;
    VarType to;
    HRESULT hr;
    Variant expected;  // when hr is S_OK
};

// GoogleTest finds this operator through the argument's namespace and uses it to describe a
// failing row, which it would otherwise print as raw bytes. Text and number readers can be called
// side by side because a reader that does not match the type gives empty text or 0.
std::ostream& operator<<(std::ostream& out, const Conversion& c) {
    return out << platform::VarTypeName(c.from.Type()) << " \"" << c.from.TextValue() << "\"/" << c.from.Int32Value()
               << "/" << c.from.Int16Value() << " to " << platform::VarTypeName(c.to);
}

class VariantChangeType : public ::testing::TestWithParam<Conversion> {};

TEST_P(VariantChangeType, Converts) {
    const Conversion& c = GetParam();
    // The sentinel differs from every expected value, so a failed conversion that cleared or
    // partly wrote the output would be noticed.
    Variant out = Variant::Text("untouched");
    EXPECT_EQ(c.from.ChangeType(c.to, &out), c.hr);
    if (c.hr == platform::S_OK) {
        EXPECT_EQ(out, c.expected);
        // Ties the row's target type to the result, so a row whose expected value has another type
        // than its target cannot pass.
        EXPECT_EQ(out.Type(), c.to);
    } else {
        EXPECT_EQ(out, Variant::Text("untouched"));
    }
}

const HRESULT kOk = platform::S_OK;
// Overflow means a well-formed number outside the target's range, such as "40000" for Int16; a
// mismatch means a text that cannot be read as the target at all, such as "12.5" for Int32.
const HRESULT kOverflow = platform::DISP_E_OVERFLOW;
const HRESULT kMismatch = platform::DISP_E_TYPEMISMATCH;

// Both edges of Int16 are tried from each side: 32767 and -32768 fit, 32768 and -32769 overflow.
// Text may have blanks or tabs around it, a sign and leading zeros, so "+0012" gives 12, but a
// lone sign, an inner blank or a 0x prefix is a mismatch. For Boolean the words count in any
// letter case and numbers by being zero or not. The lowest Int32 is written as -2147483647 - 1
// because 2147483648 does not fit an int.
INSTANTIATE_TEST_SUITE_P(
    Table, VariantChangeType,
    ::testing::Values(
        // from empty
        Conversion{Variant(), VarType::Bool, kOk, Variant::Bool(false)},
        Conversion{Variant(), VarType::Int16, kOk, Variant::Int16(0)},
        Conversion{Variant(), VarType::Int32, kOk, Variant::Int32(0)},
        Conversion{Variant(), VarType::Text, kOk, Variant::Text("")},
        Conversion{Variant::Text("x"), VarType::Empty, kOk, Variant()},
        // Boolean: true is -1 as a number
        Conversion{Variant::Bool(true), VarType::Int16, kOk, Variant::Int16(-1)},
        Conversion{Variant::Bool(false), VarType::Int32, kOk, Variant::Int32(0)},
        Conversion{Variant::Bool(true), VarType::Text, kOk, Variant::Text("True")},
        Conversion{Variant::Bool(false), VarType::Text, kOk, Variant::Text("False")},
        // between the integers
        Conversion{Variant::Int32(32767), VarType::Int16, kOk, Variant::Int16(32767)},
        Conversion{Variant::Int32(-32768), VarType::Int16, kOk, Variant::Int16(-32768)},
        Conversion{Variant::Int32(32768), VarType::Int16, kOverflow, Variant()},
        Conversion{Variant::Int32(-32769), VarType::Int16, kOverflow, Variant()},
        Conversion{Variant::Int16(-5), VarType::Int32, kOk, Variant::Int32(-5)},
        Conversion{Variant::Int16(0), VarType::Bool, kOk, Variant::Bool(false)},
        Conversion{Variant::Int32(-2), VarType::Bool, kOk, Variant::Bool(true)},
        Conversion{Variant::Int32(-2147483647 - 1), VarType::Text, kOk, Variant::Text("-2147483648")},
        // text to numbers
        Conversion{Variant::Text("7000"), VarType::Int16, kOk, Variant::Int16(7000)},
        Conversion{Variant::Text(" \t-12 "), VarType::Int16, kOk, Variant::Int16(-12)},
        Conversion{Variant::Text("+0012"), VarType::Int32, kOk, Variant::Int32(12)},
        Conversion{Variant::Text("40000"), VarType::Int16, kOverflow, Variant()},
        Conversion{Variant::Text("2147483648"), VarType::Int32, kOverflow, Variant()},
        Conversion{Variant::Text("99999999999999999999"), VarType::Int32, kOverflow, Variant()},
        Conversion{Variant::Text("-2147483648"), VarType::Int32, kOk, Variant::Int32(-2147483647 - 1)},
        Conversion{Variant::Text(""), VarType::Int16, kMismatch, Variant()},
        Conversion{Variant::Text("-"), VarType::Int16, kMismatch, Variant()},
        Conversion{Variant::Text("12.5"), VarType::Int32, kMismatch, Variant()},
        Conversion{Variant::Text("1 2"), VarType::Int32, kMismatch, Variant()},
        Conversion{Variant::Text("0x10"), VarType::Int32, kMismatch, Variant()},
        // text to Boolean
        Conversion{Variant::Text("TRUE"), VarType::Bool, kOk, Variant::Bool(true)},
        Conversion{Variant::Text(" false "), VarType::Bool, kOk, Variant::Bool(false)},
        Conversion{Variant::Text("0"), VarType::Bool, kOk, Variant::Bool(false)},
        Conversion{Variant::Text("-1"), VarType::Bool, kOk, Variant::Bool(true)},
        Conversion{Variant::Text("yes"), VarType::Bool, kMismatch, Variant()},
        // 8-bit text stays as it is
        Conversion{Variant::Text("caf\xE9"), VarType::Text, kOk, Variant::Text("caf\xE9")}));

// The typed readers do not convert: text "5" reads as 0, not 5, so a caller that wants the number
// has to go through ChangeType. Because 0 and false are also ordinary values, only the type tells
// the two situations apart.
TEST(Variant, ValuesOfAnotherTypeReadAsNothing) {
    const Variant text = Variant::Text("5");
    EXPECT_EQ(text.Int16Value(), 0);
    EXPECT_EQ(text.Int32Value(), 0);
    EXPECT_FALSE(text.BoolValue());
    EXPECT_EQ(Variant::Int16(5).TextValue(), "");
    EXPECT_TRUE(Variant().IsEmpty());
    // the same number in two types is two different values
    EXPECT_NE(Variant::Int16(5), Variant::Int32(5));
}

}  // namespace
