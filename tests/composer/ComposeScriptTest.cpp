// The page that the message wizard composes from its choices.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "editor/ui/MessageScript.h"

namespace {

// Puts CR LF between the lines and none after the last, which is how a complete page ends: "A" and
// "B" give A, CR LF, B.
std::string Lines(const std::vector<std::string>& lines) {
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) joined += "\r\n";
        joined += lines[i];
    }
    return joined;
}

// Sets textPresent from the text, as a filled or empty text box would. All other choices keep the
// defaults of WizardChoices, so a case states only what it changes.
WizardChoices TextChoices(const std::string& text) {
    WizardChoices choices;
    choices.textPresent = !text.empty();
    choices.plainText = text;
    return choices;
}

// Takes the choices by value and returns the changed copy, so calls can be nested and one base
// text can serve several cases. The slot indexes both arrays unchecked and must be 0 to 3. The
// position is a 0-based character position in the plain text, which the page turns into an x
// coordinate.
WizardChoices WithSlot(WizardChoices choices, int slot, int position, const std::string& name,
                       const std::string& foreground = "GREEN", const std::string& background = "BLACK") {
    // The cast narrows silently, so a position must not exceed 32767.
    choices.varPos[slot] = static_cast<std::int16_t>(position);
    choices.variables[slot] = VariableSlotChoice{name, foreground, background};
    return choices;
}

// Position 0 selects the small font: the commands gain an S (TEXTS, DISPVARS, TIMES, DATES), y is
// 5 and a character is 6 wide. The default is the large font, with y 0 and 8 per character.
WizardChoices Font(WizardChoices choices, int position) {
    choices.fontPosition = position;
    return choices;
}

// Effect positions run 0 none, 1 GO-LEFT, 2 GO-RIGHT, 3 GO-UP, 4 GO-DOWN, 5 FADE; speed positions
// 0, 1, 2 are written as 100, 50, 25. The directions carry a 1 before the speed and FADE does not:
// 4, 0, 5, 2 gives "IN GO-DOWN 1 100" and "OUT FADE 25". With effect 0 the whole line is left out,
// whatever the speed.
WizardChoices Effects(WizardChoices choices, int in, int inSpeed, int out, int outSpeed) {
    choices.inEffectPosition = in;
    choices.inSpeedPosition = inSpeed;
    choices.outEffectPosition = out;
    choices.outSpeedPosition = outSpeed;
    return choices;
}

// Effect 0 holds the page still for (delay + 1) * 1000, so delay 4 gives 5000 and delay 9 gives
// 10000. Effect 1 ignores the delay and writes two fixed lines, "ACT BLINK 4 75" and "ACT STILL
// 500".
WizardChoices Showing(WizardChoices choices, int effect, int delay) {
    choices.showEffectPosition = effect;
    choices.delayPosition = delay;
    return choices;
}

// Turning textMode off makes the path the content; the text, the font and the variable slots then
// have no influence on the page.
WizardChoices Bitmap(const std::string& path) {
    WizardChoices choices;
    choices.textMode = false;
    choices.path = path;
    return choices;
}

// The page is spelled out here instead of being built with Lines, so a mistake in that helper
// cannot hide one in the line endings.
TEST(ComposeScript, DefaultsWithHelloGiveTheExamplePageByteForByte) {
    const std::string expected =
        "CLEAR\r\n"
        "TEXT 0 0 RED BLACK \"Hello\"\r\n"
        "IN GO-LEFT 1 50\r\n"
        "ACT STILL 1000\r\n"
        "OUT GO-LEFT 1 50";
    EXPECT_EQ(ComposeScript(TextChoices("Hello")), expected);
}

// The lines are written without line endings, which Lines adds for the comparison.
struct ComposeCase {
    const char* name;
    WizardChoices choices;
    std::vector<std::string> lines;
};

class ComposeScriptCases : public ::testing::TestWithParam<ComposeCase> {};

TEST_P(ComposeScriptCases, WritesTheLines) {
    EXPECT_EQ(ComposeScript(GetParam().choices), Lines(GetParam().lines));
}

// What the untouched effect choices produce, the same text as effect position 1 with speed
// position 1. The rows reuse these three strings, so the line a case changes stands out.
const std::string kDefaultIn = "IN GO-LEFT 1 50";
const std::string kDefaultAct = "ACT STILL 1000";
const std::string kDefaultOut = "OUT GO-LEFT 1 50";

// The rows fix the order of a page: CLEAR, the content, the filled slots in slot order, then IN,
// ACT and OUT. An unfilled slot adds no line, even between filled ones. TIME and DATE lines end
// with a blank after the colours, where DISPVAR has its variable name; that blank is part of the
// expected text and must not be trimmed.
std::vector<ComposeCase> ComposeCases() {
    // Shared by the variable cases. Position 10 gives x 80 in the large font and 60 in the small
    // one, position 3 gives 24 and 18; the text itself is written with its blanks unchanged.
    const WizardChoices tenBlanks = TextChoices("Now          end");
    return {
        {"SmallFontText", Font(TextChoices("Hello"), 0),
         {"CLEAR", "TEXTS 0 5 RED BLACK \"Hello\"", kDefaultIn, kDefaultAct, kDefaultOut}},
        {"ContentColours",
         [] {
             // No helper sets the content colours, so a lambda called on the spot builds the
             // choices within the list.
             WizardChoices c = TextChoices("Hi");
             c.foreground = "ORANGE";
             c.background = "GREEN";
             return c;
         }(),
         {"CLEAR", "TEXT 0 0 ORANGE GREEN \"Hi\"", kDefaultIn, kDefaultAct, kDefaultOut}},
        {"VariableLargeFont", WithSlot(tenBlanks, 0, 10, "RegVar2"),
         {"CLEAR", "TEXT 0 0 RED BLACK \"Now          end\"", "DISPVAR 80 0 GREEN BLACK RegVar2", kDefaultIn,
          kDefaultAct, kDefaultOut}},
        {"VariableSmallFont", Font(WithSlot(tenBlanks, 0, 10, "RegVar64", "RED", "ORANGE"), 0),
         {"CLEAR", "TEXTS 0 5 RED BLACK \"Now          end\"", "DISPVARS 60 5 RED ORANGE RegVar64", kDefaultIn,
          kDefaultAct, kDefaultOut}},
        {"CoilVariable", WithSlot(TextChoices(" "), 0, 0, "CoilVar32", "BLACK", "RED"),
         {"CLEAR", "TEXT 0 0 RED BLACK \" \"", "DISPVAR 0 0 BLACK RED CoilVar32", kDefaultIn, kDefaultAct,
          kDefaultOut}},
        {"TimeSmallFont", Font(WithSlot(tenBlanks, 0, 10, "TIME"), 0),
         {"CLEAR", "TEXTS 0 5 RED BLACK \"Now          end\"", "TIMES 60 5 GREEN BLACK ", kDefaultIn, kDefaultAct,
          kDefaultOut}},
        {"TimeLargeFont", WithSlot(tenBlanks, 0, 10, "TIME"),
         {"CLEAR", "TEXT 0 0 RED BLACK \"Now          end\"", "TIME 80 0 GREEN BLACK ", kDefaultIn, kDefaultAct,
          kDefaultOut}},
        {"DateSmallFont", Font(WithSlot(tenBlanks, 0, 3, "DATE", "ORANGE", "GREEN"), 0),
         {"CLEAR", "TEXTS 0 5 RED BLACK \"Now          end\"", "DATES 18 5 ORANGE GREEN ", kDefaultIn, kDefaultAct,
          kDefaultOut}},
        {"DateLargeFont", WithSlot(tenBlanks, 0, 3, "DATE", "ORANGE", "GREEN"),
         {"CLEAR", "TEXT 0 0 RED BLACK \"Now          end\"", "DATE 24 0 ORANGE GREEN ", kDefaultIn, kDefaultAct,
          kDefaultOut}},
        // Only the exact capital words select the clock and the date.
        {"LowerCaseTimeIsAVariableName", WithSlot(tenBlanks, 0, 3, "time"),
         {"CLEAR", "TEXT 0 0 RED BLACK \"Now          end\"", "DISPVAR 24 0 GREEN BLACK time", kDefaultIn,
          kDefaultAct, kDefaultOut}},
        {"SlotsWithAGapKeepSlotOrder",
         WithSlot(WithSlot(TextChoices("A B C D"), 0, 1, "CoilVar3", "RED", "GREEN"), 2, 5, "TIME", "ORANGE", "RED"),
         {"CLEAR", "TEXT 0 0 RED BLACK \"A B C D\"", "DISPVAR 8 0 RED GREEN CoilVar3", "TIME 40 0 ORANGE RED ",
          kDefaultIn, kDefaultAct, kDefaultOut}},
        {"OnlyALaterSlot", WithSlot(TextChoices("ab "), 3, 2, "RegVar7"),
         {"CLEAR", "TEXT 0 0 RED BLACK \"ab \"", "DISPVAR 16 0 GREEN BLACK RegVar7", kDefaultIn, kDefaultAct,
          kDefaultOut}},
        {"FourSlots",
         Font(WithSlot(WithSlot(WithSlot(WithSlot(TextChoices("    "), 0, 0, "DATE"), 1, 1, "TIME"), 2, 2, "RegVar1"),
                       3, 3, "CoilVar1"),
              0),
         {"CLEAR", "TEXTS 0 5 RED BLACK \"    \"", "DATES 0 5 GREEN BLACK ", "TIMES 6 5 GREEN BLACK ",
          "DISPVARS 12 5 GREEN BLACK RegVar1", "DISPVARS 18 5 GREEN BLACK CoilVar1", kDefaultIn, kDefaultAct,
          kDefaultOut}},
        {"NoEnteringNoLeaving", Effects(TextChoices("Hi"), 0, 2, 0, 0),
         {"CLEAR", "TEXT 0 0 RED BLACK \"Hi\"", kDefaultAct}},
        {"GoLeftLowGoRightHigh", Effects(TextChoices("Hi"), 1, 0, 2, 2),
         {"CLEAR", "TEXT 0 0 RED BLACK \"Hi\"", "IN GO-LEFT 1 100", kDefaultAct, "OUT GO-RIGHT 1 25"}},
        {"GoRightMediumGoUpLow", Effects(TextChoices("Hi"), 2, 1, 3, 0),
         {"CLEAR", "TEXT 0 0 RED BLACK \"Hi\"", "IN GO-RIGHT 1 50", kDefaultAct, "OUT GO-UP 1 100"}},
        {"GoUpHighGoDownMedium", Effects(TextChoices("Hi"), 3, 2, 4, 1),
         {"CLEAR", "TEXT 0 0 RED BLACK \"Hi\"", "IN GO-UP 1 25", kDefaultAct, "OUT GO-DOWN 1 50"}},
        {"GoDownLowFadeHigh", Effects(TextChoices("Hi"), 4, 0, 5, 2),
         {"CLEAR", "TEXT 0 0 RED BLACK \"Hi\"", "IN GO-DOWN 1 100", kDefaultAct, "OUT FADE 25"}},
        {"FadeHighLeavingNone", Effects(TextChoices("Hi"), 5, 2, 0, 2),
         {"CLEAR", "TEXT 0 0 RED BLACK \"Hi\"", "IN FADE 25", kDefaultAct}},
        {"EnteringNoneLeavingFadeLow", Effects(TextChoices("Hi"), 0, 0, 5, 0),
         {"CLEAR", "TEXT 0 0 RED BLACK \"Hi\"", kDefaultAct, "OUT FADE 100"}},
        {"StillTenSeconds", Showing(TextChoices("Hi"), 0, 9),
         {"CLEAR", "TEXT 0 0 RED BLACK \"Hi\"", kDefaultIn, "ACT STILL 10000", kDefaultOut}},
        {"StillFiveSeconds", Showing(TextChoices("Hi"), 0, 4),
         {"CLEAR", "TEXT 0 0 RED BLACK \"Hi\"", kDefaultIn, "ACT STILL 5000", kDefaultOut}},
        {"BlinkIgnoresTheDelay", Showing(TextChoices("Hi"), 1, 7),
         {"CLEAR", "TEXT 0 0 RED BLACK \"Hi\"", kDefaultIn, "ACT BLINK 4 75", "ACT STILL 500", kDefaultOut}},
        {"BlinkWithoutEffects", Showing(Effects(TextChoices("Hi"), 0, 0, 0, 0), 1, 0),
         {"CLEAR", "TEXT 0 0 RED BLACK \"Hi\"", "ACT BLINK 4 75", "ACT STILL 500"}},
        {"QuotesInsideTheText", TextChoices("say \"hi\" now"),
         {"CLEAR", "TEXT 0 0 RED BLACK \"say \"hi\" now\"", kDefaultIn, kDefaultAct, kDefaultOut}},
        {"TextEndingWithAQuote", TextChoices("5\""),
         {"CLEAR", "TEXT 0 0 RED BLACK \"5\"\"", kDefaultIn, kDefaultAct, kDefaultOut}},
        {"Latin1BytesUnchanged", TextChoices("Gr\xFC\xDF \xB0" "C"),
         {"CLEAR", "TEXT 0 0 RED BLACK \"Gr\xFC\xDF \xB0" "C\"", kDefaultIn, kDefaultAct, kDefaultOut}},
        {"BitmapBackslashPath", Bitmap("C:\\pics\\logo.bmp"),
         {"CLEAR", "IMG 0 0 RED BLACK logo.bmp", kDefaultIn, kDefaultAct, kDefaultOut}},
        {"BitmapSlashPath", Bitmap("/home/ann/pics/logo.bmp"),
         {"CLEAR", "IMG 0 0 RED BLACK logo.bmp", kDefaultIn, kDefaultAct, kDefaultOut}},
        {"BitmapMixedSeparators", Bitmap("C:\\pics/2024\\sub/sun set.bmp"),
         {"CLEAR", "IMG 0 0 RED BLACK sun set.bmp", kDefaultIn, kDefaultAct, kDefaultOut}},
        {"BitmapWithoutFolder", Bitmap("logo.bmp"),
         {"CLEAR", "IMG 0 0 RED BLACK logo.bmp", kDefaultIn, kDefaultAct, kDefaultOut}},
        {"BitmapIgnoresFontAndSlots",
         [] {
             // Sets everything a bitmap page must ignore (small font, a TIME slot, text) together
             // with what it must use. The colours, both effects and the blinking reach the page; y
             // stays 0 and no TIME line appears. Delay position 3 leaves no trace, because
             // blinking has its own fixed lines.
             WizardChoices c = Font(WithSlot(Bitmap("/p/a.bmp"), 0, 2, "TIME"), 0);
             c.textPresent = true;
             c.plainText = "ab  ";
             c.foreground = "GREEN";
             c.background = "ORANGE";
             return Showing(Effects(c, 5, 0, 3, 2), 1, 3);
         }(),
         {"CLEAR", "IMG 0 0 GREEN ORANGE a.bmp", "IN FADE 100", "ACT BLINK 4 75", "ACT STILL 500",
          "OUT GO-UP 1 25"}},
    };
}

// The lambda makes the row's name part of the test's name, so names must be unique and made of
// letters, digits or underscores, or GoogleTest refuses them.
INSTANTIATE_TEST_SUITE_P(Pages, ComposeScriptCases, ::testing::ValuesIn(ComposeCases()),
                         [](const ::testing::TestParamInfo<ComposeCase>& info) { return info.param.name; });

// Without content the page is CLEAR followed by CR LF, with no IN, ACT or OUT lines. This is the
// one result here that ends in a line break, so it is compared directly and not through Lines.
TEST(ComposeScript, EmptyContentGivesTheBarePageHead) {
    WizardChoices noText = TextChoices("");
    noText.plainText = "stale";  // only the text box decides whether there is content
    EXPECT_EQ(ComposeScript(noText), "CLEAR\r\n");

    // The reverse check for bitmap mode: the missing path decides, although text is present.
    WizardChoices noPath = Bitmap("");
    noPath.textPresent = true;
    noPath.plainText = "Hello";
    EXPECT_EQ(ComposeScript(noPath), "CLEAR\r\n");
}

// Both kinds of separator count, and whichever comes last wins: "a/b\c.bmp" and "a\b/c.bmp" both
// give "c.bmp". Without a separator the whole path is the name, and a path ending in one gives an
// empty name.
TEST(BitmapFileName, TakesThePartAfterTheLastSeparator) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"C:\\pics\\logo.bmp", "logo.bmp"}, {"/tmp/x/logo.bmp", "logo.bmp"}, {"logo.bmp", "logo.bmp"},
        {"a/b\\c.bmp", "c.bmp"},           {"a\\b/c.bmp", "c.bmp"},         {"", ""},
        {"folder/", ""},
    };
    // One test runs all rows, so the path is added to the message to show which one failed.
    for (const auto& c : cases) EXPECT_EQ(BitmapFileName(c.path), c.name) << c.path;
}

}  // namespace
