// The main window's widget-free rules: keys, identifiers, caption, address lists, wizard pages,
// toolbar keys and the script box's line ends.
#include "editor/ui/frmMainLogic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

// Runs the main window's plain functions on tables of inputs, with no window created. Tree keys,
// identifiers and box texts go in, and a list with a zero-based index, a tab number or a command
// comes out. Input that names nothing gives None with index -1, or just -1 for a tab. The later
// tests cover text building: captions, address lists, wizard pages and the line ends of scripts.
// The tests share no state, so they can run in any order.
struct MessageKeyCase {
    const char* key;
    MessageList list;
    int index;
};

class MessageKeyTest : public ::testing::TestWithParam<MessageKeyCase> {};

TEST_P(MessageKeyTest, NamesItsSlotOrNothing) {
    const MessageKeyCase& c = GetParam();
    const MessageSlot slot = MessageSlotForKey(c.key);
    EXPECT_EQ(slot.list, c.list) << c.key;
    EXPECT_EQ(slot.index, c.index) << c.key;
}

// Numbers in keys count from 1 and indexes from 0, so R40 gives 39 and R41 falls outside. A
// fraction is dropped before the step down: R5.9 reads as 5 and gives index 4. R1e300 is read as
// one huge number, not as R1, and so names nothing. The root keys REGULAR and EMERGENCY start with
// valid letters but have no number, so a click on a root selects no message.
INSTANTIATE_TEST_SUITE_P(
    Keys, MessageKeyTest,
    ::testing::Values(MessageKeyCase{"R1", MessageList::Regular, 0}, MessageKeyCase{"R40", MessageList::Regular, 39},
                      MessageKeyCase{"E1", MessageList::Emergency, 0}, MessageKeyCase{"E20", MessageList::Emergency, 19},
                      MessageKeyCase{"E21", MessageList::None, -1}, MessageKeyCase{"R41", MessageList::None, -1},
                      MessageKeyCase{"R0", MessageList::None, -1}, MessageKeyCase{"R-3", MessageList::None, -1},
                      MessageKeyCase{"REGULAR", MessageList::None, -1},
                      MessageKeyCase{"EMERGENCY", MessageList::None, -1}, MessageKeyCase{"r5", MessageList::None, -1},
                      MessageKeyCase{"F5", MessageList::None, -1}, MessageKeyCase{"R", MessageList::None, -1},
                      MessageKeyCase{"", MessageList::None, -1}, MessageKeyCase{"R5.9", MessageList::Regular, 4},
                      MessageKeyCase{"R1e300", MessageList::None, -1}));

// Decoding does no range check: F65 keeps its 65 although the float list ends at 64, so callers
// must check the number. Text without digits reads as 0, and so does 99999999999, while the kind
// letter is still returned. ROOT and REGISTER both decode to 'R' and 0, so the kind alone does not
// tell a root from a message.
TEST(NodeKeyTest, KindIsTheFirstCharacterAndTheRestReadsAsANumber) {
    struct Case {
        const char* key;
        char kind;
        long long number;
    } cases[] = {{"F64", 'F', 64}, {"B32", 'B', 32}, {"C5", 'C', 5}, {"ROOT", 'R', 0}, {"REGISTER", 'R', 0},
                 {"COIL", 'C', 0},  {"F65", 'F', 65}, {"", '\0', 0}, {"E99999999999", 'E', 0}};
    for (const Case& c : cases) {
        const NodeKey decoded = DecodeNodeKey(c.key);
        EXPECT_EQ(decoded.kind, c.kind) << c.key;
        EXPECT_EQ(decoded.number, c.number) << c.key;
    }
}

TEST(MessageNameTest, IdentifiersRoundTripAndForeignNamesNameNothing) {
    // The identifier carries the number counted from 1: key R5 becomes index 4, which is written
    // as STDMSG5, and the table below reads that name back to index 4.
    EXPECT_EQ(MessageName(MessageSlotForKey("R5")), "STDMSG5");
    EXPECT_EQ(MessageName(MessageSlotForKey("E20")), "ALTMSG20");
    struct Case {
        const char* name;
        MessageList list;
        int index;
    } cases[] = {{"STDMSG5", MessageList::Regular, 4},   {"STDMSG40", MessageList::Regular, 39},
                 {"ALTMSG20", MessageList::Emergency, 19}, {"ALTMSG21", MessageList::None, -1},
                 {"stdmsg5", MessageList::None, -1},     {"STDMSG", MessageList::None, -1},
                 {"", MessageList::None, -1},            {"STD", MessageList::None, -1}};
    for (const Case& c : cases) {
        const MessageSlot slot = MessageSlotForName(c.name);
        EXPECT_EQ(slot.list, c.list) << c.name;
        EXPECT_EQ(slot.index, c.index) << c.name;
    }
}

// The type picks the list and the length of the word to skip, and only what follows is read. For
// BOOLEAN seven characters are skipped, the length of CoilVar, so RegVar12 loses "RegVar1" and
// leaves 2, index 1. For FLOAT six are skipped, so XXXXXX7 leaves 7, index 6.
TEST(VariableBoxesTest, TypeAndNameNameARecordOnlyInsideTheLists) {
    struct Case {
        const char* type;
        const char* name;
        VariableList list;
        int index;
    } cases[] = {
        {"FLOAT", "RegVar1", VariableList::Float, 0},        {"FLOAT", "RegVar64", VariableList::Float, 63},
        {"BOOLEAN", "CoilVar32", VariableList::Boolean, 31}, {"BOOLEAN", "CoilVar1", VariableList::Boolean, 0},
        {"FLOAT", "RegVar65", VariableList::None, -1},       {"BOOLEAN", "CoilVar33", VariableList::None, -1},
        {"FLOAT", "RegVar0", VariableList::None, -1},        {"FLOAT", "", VariableList::None, -1},
        {"float", "RegVar1", VariableList::None, -1},        {"", "RegVar1", VariableList::None, -1},
        // The number is read after the fixed word's length, whatever the word says.
        {"FLOAT", "XXXXXX7", VariableList::Float, 6},        {"BOOLEAN", "RegVar12", VariableList::Boolean, 1},
    };
    for (const Case& c : cases) {
        const VariableSlot slot = VariableSlotForBoxes(c.type, c.name);
        EXPECT_EQ(slot.list, c.list) << c.type << " " << c.name;
        EXPECT_EQ(slot.index, c.index) << c.type << " " << c.name;
    }
}

TEST(SystemTreeKeyTest, SectionsSelectTheirTabsAndOtherKeysNothing) {
    EXPECT_EQ(SystemTabForKey("C1"), 0);
    EXPECT_EQ(SystemTabForKey("C5"), 4);
    // Keys must match exactly: a small letter or a trailing space already makes the key name no
    // tab.
    for (const char* key : {"ROOT", "C6", "c1", "C0", "", "C1 "}) EXPECT_EQ(SystemTabForKey(key), -1) << key;
}

TEST(CaptionTest, TitleNameAndStar) {
    EXPECT_EQ(MainCaption("Demo", true), "Tarvo Message Editor - [Demo*]");
    EXPECT_EQ(MainCaption("Demo", false), "Tarvo Message Editor - [Demo]");
    // An empty project name keeps its brackets; only the bare caption has none.
    EXPECT_EQ(MainCaption("", false), "Tarvo Message Editor - []");
    EXPECT_EQ(MainCaption(" x ", true), "Tarvo Message Editor - [ x *]");
    EXPECT_EQ(BareCaption(), "Tarvo Message Editor");
}

TEST(AddressListTest, ItemsFollowTheStartAndStopAtTheEndOfTheRange) {
    const auto fromTwoHundred = AddressListItems(200, 2, 64);
    ASSERT_EQ(fromTwoHundred.size(), 64u);
    EXPECT_EQ(fromTwoHundred.front(), "200");
    EXPECT_EQ(fromTwoHundred[1], "202");
    // The last of 64 items is 200 + 63 * 2 = 326.
    EXPECT_EQ(fromTwoHundred.back(), "326");

    const auto fromZero = AddressListItems(0, 1, 32);
    ASSERT_EQ(fromZero.size(), 32u);
    EXPECT_EQ(fromZero.front(), "0");
    EXPECT_EQ(fromZero.back(), "31");

    const auto negative = AddressListItems(-3, 2, 3);
    EXPECT_EQ(negative, (std::vector<std::string>{"-3", "-1", "1"}));

    const std::int32_t top = std::numeric_limits<std::int32_t>::max();
    // The list ends early rather than wrapping past the 32-bit maximum: from top - 4 in steps of 2
    // only three of the 64 items fit, the third being the maximum itself. Callers therefore can't
    // count on getting the number of items they asked for.
    EXPECT_EQ(AddressListItems(top - 4, 2, 64), (std::vector<std::string>{"2147483643", "2147483645", "2147483647"}));
    EXPECT_EQ(AddressListItems(top, 1, 32), (std::vector<std::string>{"2147483647"}));
    EXPECT_EQ(AddressListItems(std::numeric_limits<std::int32_t>::min(), 1, 2),
              (std::vector<std::string>{"-2147483648", "-2147483647"}));
}

// A wizard page brings its own CLEAR, so a script that is exactly CLEAR is replaced instead of
// doubled. Other scripts get a line break and then the page, which gives an empty script a leading
// blank line.
TEST(WizardPageTest, ReplacesOnlyAnExactLoneClear) {
    const std::string page = "CLEAR\r\nTEXT 0 0 1 \"Hi\"\r\nACT STILL 1000";
    struct Case {
        const char* script;
        std::string expected;
    } cases[] = {
        {"CLEAR", page},
        {"clear", "clear\r\n" + page},
        {"CLEAR ", "CLEAR \r\n" + page},
        {"", "\r\n" + page},
        {"CLEAR\r\nTEXT 0 0 1 \"A\"", "CLEAR\r\nTEXT 0 0 1 \"A\"\r\n" + page},
    };
    for (const Case& c : cases) EXPECT_EQ(AddWizardPage(c.script, page), c.expected) << c.script;
}

TEST(ToolbarKeyTest, FiveKeysExactlyAndNothingElse) {
    EXPECT_EQ(ToolbarCommandForKey("NEW"), ToolbarCommand::NewProject);
    EXPECT_EQ(ToolbarCommandForKey("OPEN"), ToolbarCommand::OpenProject);
    EXPECT_EQ(ToolbarCommandForKey("SAVE"), ToolbarCommand::SaveProject);
    EXPECT_EQ(ToolbarCommandForKey("UPLOAD"), ToolbarCommand::Upload);
    EXPECT_EQ(ToolbarCommandForKey("DOWNLOAD"), ToolbarCommand::Download);
    // Case and spaces count, so "Save" and "NEW " give no command.
    for (const char* key : {"", "new", "Save", "NEW ", "PRINT"})
        EXPECT_EQ(ToolbarCommandForKey(key), ToolbarCommand::None) << key;
}

TEST(ScriptLineEndsTest, CrLfBecomesALineBreakAndBack) {
    EXPECT_EQ(ScriptToBoxText("CLEAR\r\nTEXT\r\nACT"), "CLEAR\nTEXT\nACT");
    EXPECT_EQ(BoxTextToScript("CLEAR\nTEXT\nACT"), "CLEAR\r\nTEXT\r\nACT");
    // A script with CR LF ends survives the trip to the box and back, blank lines and final break
    // included. One with a lone CR or LF does not, because the way back writes CR LF for each line
    // break.
    EXPECT_EQ(BoxTextToScript(ScriptToBoxText("a\r\n\r\nb\r\n")), "a\r\n\r\nb\r\n");
    // A lone CR or LF is shown as a line break too.
    EXPECT_EQ(ScriptToBoxText("a\rb\nc"), "a\nb\nc");
    // Bytes above 127 pass through unchanged; \xE9 followed by a plain letter is not valid UTF-8,
    // so the text must not be decoded as such here.
    EXPECT_EQ(ScriptToBoxText("\xE9t\xE9"), "\xE9t\xE9");
}

}  // namespace
