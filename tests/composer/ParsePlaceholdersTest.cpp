// The wizard's reading of the variable placeholders in its text box.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "editor/model/Numbers.h"
#include "editor/ui/MessageScript.h"

namespace {

// varPos holds 0-based positions in plainText, not in text, with -1 for an unused slot. rows is
// the number of fields that got a slot, at most 4.
struct ParseCase {
    const char* name;
    std::string text;
    std::string plainText;
    VariablePositions varPos;
    int rows;
};

std::string Blanks(std::size_t count) { return std::string(count, ' '); }

constexpr VariablePositions kNone{{-1, -1, -1, -1}};

// A field is %, optional digits and v, and turns into as many blanks as its width: "Temp %3v C"
// gets position 5 and three blanks beside the two already there. No width or a zero width counts
// as 1. Fields after the fourth vanish without leaving blanks. At the limits, 4095 * 8 = 32760
// still fits 32767, while 4096 * 8 = 32768 does not, and that field stays as plain text.
std::vector<ParseCase> ParseCases() {
    return {
        {"Empty", "", "", kNone, 0},
        {"OneBlank", " ", " ", kNone, 0},
        {"NoPercent", "Hello", "Hello", kNone, 0},
        {"TempField", "Temp %3v C", "Temp" + Blanks(5) + "C", {{5, -1, -1, -1}}, 1},
        {"BareField", "%v", " ", {{0, -1, -1, -1}}, 1},
        {"WidthZero", "%0v", " ", {{0, -1, -1, -1}}, 1},
        {"WidthDoubleZero", "%00v", " ", {{0, -1, -1, -1}}, 1},
        {"WidthManyZeros", "%0000000000000000000000000v", " ", {{0, -1, -1, -1}}, 1},
        {"WidthTwelve", "%12v", Blanks(12), {{0, -1, -1, -1}}, 1},
        {"LeadingZeroWidth", "x%007vy", "x" + Blanks(7) + "y", {{1, -1, -1, -1}}, 1},
        {"CapitalV", "%V", "%V", kNone, 0},
        {"CapitalVAfterDigits", "%3V", "%3V", kNone, 0},
        {"BlankBeforeDigits", "% 3v", "% 3v", kNone, 0},
        {"BlankAfterDigits", "%3 v", "%3 v", kNone, 0},
        {"LetterBeforeV", "%x v", "%x v", kNone, 0},
        {"LonePercent", "%", "%", kNone, 0},
        {"PercentAtEnd", "100%", "100%", kNone, 0},
        {"DigitsWithoutV", "%5", "%5", kNone, 0},
        {"SignedWidth", "%-3v%+3v", "%-3v%+3v", kNone, 0},
        {"DecimalWidth", "%3.0v", "%3.0v", kNone, 0},
        {"NonAsciiDigit", "%\xB2v", "%\xB2v", kNone, 0},
        {"DoublePercent", "%%v", "% ", {{1, -1, -1, -1}}, 1},
        {"PlainPercentThenField", "%a%3v", "%a   ", {{2, -1, -1, -1}}, 1},
        {"VFarAwayStillEndsThePlainPercent", "%a v%v", "%a v ", {{4, -1, -1, -1}}, 1},
        {"VBeforePercent", "v%v", "v ", {{1, -1, -1, -1}}, 1},
        {"TwoFields", "A%3vB%vC", "A   B C", {{1, 5, -1, -1}}, 2},
        {"FieldThenPercent", "%3vabc%", "   abc%", {{0, -1, -1, -1}}, 1},
        {"FiveFields", "A%vB%vC%vD%vE%vF", "A B C D EF", {{1, 3, 5, 7}}, 4},
        {"FiveBareFields", "%v%v%v%v%v", Blanks(4), {{0, 1, 2, 3}}, 4},
        {"LaterFieldsAllRemoved", "%v%v%v%v%v%v x%3v", Blanks(5) + "x", {{0, 1, 2, 3}}, 4},
        {"FieldsAfterPlainPercents", "50% of %2v and %%v", "50% of    and % ", {{7, 15, -1, -1}}, 2},
        // A field must end by character 32767 and its x (up to 8 per character) must fit.
        {"WidestField", "%32767v", Blanks(32767), {{0, -1, -1, -1}}, 1},
        {"FieldTooWide", "%32768v", "%32768v", kNone, 0},
        {"HugeWidth", "%99999999999999999999v", "%99999999999999999999v", kNone, 0},
        {"FieldEndingAtTheLimit", "A%32766v", "A" + Blanks(32766), {{1, -1, -1, -1}}, 1},
        {"FieldEndingPastTheLimit", "A%32767v", "A%32767v", kNone, 0},
        {"RefusedFieldStaysThenNextOneCounts", "%40000v%v", "%40000v ", {{7, -1, -1, -1}}, 1},
        {"LastPositionWithAFittingX", std::string(4095, 'a') + "%v", std::string(4095, 'a') + " ",
         {{4095, -1, -1, -1}}, 1},
        {"PositionWhoseXWouldPass", std::string(4096, 'a') + "%v", std::string(4096, 'a') + "%v", kNone, 0},
        {"SecondFieldAtTheLastFittingX", "%4095v%v", Blanks(4096), {{0, 4095, -1, -1}}, 2},
        {"SecondFieldPastTheX", "%4096v%v", Blanks(4096) + "%v", {{0, -1, -1, -1}}, 1},
        {"FifthWithHugeWidthIsRemoved", "%v%v%v%v%99999v.", Blanks(4) + ".", {{0, 1, 2, 3}}, 4},
    };
}

class ParsePlaceholderCases : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParsePlaceholderCases, GivesPlainTextPositionsAndRows) {
    const ParseCase& c = GetParam();
    const PlaceholderResult result = ParsePlaceholders(c.text);
    EXPECT_EQ(result.plainText, c.plainText);
    EXPECT_EQ(result.varPos, c.varPos);
    EXPECT_EQ(result.rows, c.rows);
}

INSTANTIATE_TEST_SUITE_P(Texts, ParsePlaceholderCases, ::testing::ValuesIn(ParseCases()),
                         [](const ::testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

// The parser read literally: search the text while it is being rewritten, with 1-based
// positions, one step after the other.
PlaceholderResult SearchWhileRewriting(const std::string& text) {
    // Serves as the reference for the random test below. Only fields that get a slot are written
    // to varPos; the others keep their initial value.
    PlaceholderResult result;
    std::string plain = text;
    // A start beyond the end gives 0 and not an error, so the loop may ask for the place after the
    // last character. The lambda refers to plain, so it sees each rewrite.
    auto find = [&plain](char c, std::size_t from) -> std::size_t {  // 1-based, 0 for none
        if (from < 1 || from > plain.size()) return 0;
        const std::size_t at = plain.find(c, from - 1);
        return at == std::string::npos ? 0 : at + 1;
    };
    std::size_t p = find('%', 1);
    int count = 0;
    while (p != 0) {
        // The nearest v closes the candidate, however far away it is. In "%a v%v" the first %
        // pairs with the v at 4; "a " between them is not a number, so that % stays as text and
        // the search moves to the next one.
        const std::size_t v = find('v', p + 1);
        if (v == 0) {
            p = find('%', p + 1);
            continue;
        }
        // From here on, 0 means that this is not a field. A double can hold a width of many digits
        // until it is compared with the limit, before any cast to an integer.
        double width = 1;
        if (v != p + 1) {
            // As p is 1-based, it is also the 0-based index just after the %: in "%12v" p is 1 and
            // v is 4, so two characters from index 1 give "12".
            const std::string between = plain.substr(p, v - p - 1);
            width = IsDigitsOnly(between) ? TextToNumber(between) : 0;
            // Must come before the test for 0 below, or "%0v" would be taken for plain text.
            if (IsDigitsOnly(between) && width == 0) width = 1;
        }
        if (width == 0) {
            p = find('%', p + 1);
            continue;
        }
        if (count < 4) {
            // The last character the field would cover, 1-based: "A%32766v" has p 2 and ends at
            // 32767, which is accepted; one more is refused. A refused field stays in the text and
            // uses no slot. The second condition limits p - 1 to 4095, which also keeps the cast
            // to int16 below in range.
            const double end = static_cast<double>(p) + width - 1;
            if (end > 32767 || static_cast<double>(p - 1) * 8 > 32767) {
                p = find('%', p + 1);
                continue;
            }
            // The text may shrink or grow here, so the search goes on at p + width, just after the
            // new blanks.
            plain.replace(p - 1, v - p + 1, static_cast<std::size_t>(width), ' ');
            result.varPos[count++] = static_cast<std::int16_t>(p - 1);
            p = find('%', p + static_cast<std::size_t>(width));
        } else {
            // The width limits are not applied to a surplus field, so even "%99999v" is removed.
            // The text closes up, and the next character now stands at p, where the search
            // resumes.
            plain.erase(p - 1, v - p + 1);
            p = find('%', p);
        }
    }
    result.plainText = plain;
    result.rows = count;
    return result;
}

TEST(ParsePlaceholders, AgreesWithSearchingTheRewrittenText) {
    // Texts built from the characters that matter, including widths that pass the limits.
    const std::string alphabet = "%%%vvV0123456789 a";
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 random(20240611);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 24);
        for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
        const PlaceholderResult expected = SearchWhileRewriting(text);
        const PlaceholderResult actual = ParsePlaceholders(text);
        // ASSERT stops at the first text on which the two readings differ, instead of reporting up
        // to 20000 rounds.
        ASSERT_EQ(actual.plainText, expected.plainText) << "text: " << text;
        ASSERT_EQ(actual.varPos, expected.varPos) << "text: " << text;
        ASSERT_EQ(actual.rows, expected.rows) << "text: " << text;
    }
}

// Slots fill from the front without gaps: a slot has a position exactly when its index is below
// rows, so the first negative entry ends the list.
TEST(ParsePlaceholders, LaterSlotsAreEmptyOnceOneIs) {
    for (const ParseCase& c : ParseCases()) {
        const PlaceholderResult result = ParsePlaceholders(c.text);
        for (int slot = 0; slot < kVariableSlots; ++slot)
            EXPECT_EQ(result.varPos[slot] >= 0, slot < result.rows) << c.name << " slot " << slot;
    }
}

}  // namespace
