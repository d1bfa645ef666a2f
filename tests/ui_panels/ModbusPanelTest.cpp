// The Modbus start-address panel: the change rule of the new-address boxes, Apply and
// Restore Default, with the test panel's boxes and lists that they fill.
#include "tests/ui_main/MainWindowTest.h"

#include "editor/model/ProjectModel.h"
#include "editor/ui/frmMainModbusPanel.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

// Drives the start-address panel of the main window with keystrokes and button clicks, then checks
// both the widgets and the shared Model statics. Text flows from the new-address boxes through
// Apply into the model, the current boxes and the test panel's boxes and lists. Two plain
// functions carry the conversion and derivation rules, and are checked first without widgets.
// Apply has to be enabled by digits in all three typed boxes before a click on it has any effect,
// so the Apply tests begin by typing digits.
std::string Text(const QLineEdit* box) { return box->text().toLatin1().toStdString(); }

// Keeps the list order, so a comparison with the result checks order and count as well as the
// texts.
std::vector<std::string> Items(const QComboBox* list) {
    std::vector<std::string> items;
    for (int i = 0; i < list->count(); ++i) items.push_back(list->itemText(i).toStdString());
    return items;
}

// Multiplies and adds in 64 bits, so a start near the 32-bit limit cannot wrap here. Range(200, 2,
// 64) runs from "200" to "326", since 200 + 2 * 63 = 326.
std::vector<std::string> Range(long long first, int step, int count) {
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i) items.push_back(std::to_string(first + static_cast<long long>(step) * i));
    return items;
}

class ModbusPanelTest : public MainWindowTest {
protected:
    // The modified flag is cleared last, after the window exists and the project is open. A test
    // that later finds it set can therefore put that down to its own action.
    void SetUp() override {
        MainWindowTest::SetUp();
        OpenProjectState();
        SetModified(false);
    }

    // Adds to what the box already holds, because the keys go in at the cursor: "2" followed by
    // "5" leaves "25". Every key is a separate edit, so the change rule runs on the intermediate
    // texts too.
    void Type(QLineEdit* box, const char* keys) {
        box->setFocus();
        QTest::keyClicks(box, QString::fromLatin1(keys));
    }

    void ExpectAddresses(std::int32_t alt, std::int32_t std_, std::int32_t ai, std::int32_t di) {
        EXPECT_EQ(Model::AltMsgAddr, alt);
        EXPECT_EQ(Model::StdMsgAddr, std_);
        EXPECT_EQ(Model::AIAddr, ai);
        EXPECT_EQ(Model::DIAddr, di);
    }

    // Compares texts and not numbers, so "050" and "50" count as different.
    void ExpectCurrentBoxes(const char* alt, const char* std_, const char* ai, const char* di) {
        EXPECT_EQ(Text(window->txtAltAddr), alt);
        EXPECT_EQ(Text(window->txtStdAddr), std_);
        EXPECT_EQ(Text(window->txtAIAddr), ai);
        EXPECT_EQ(Text(window->txtDIAddr), di);
    }

    void ExpectNewBoxesEmpty() {
        for (QLineEdit* box : {window->txtNewAltAddr, window->txtNewStdAddr, window->txtNewAIAddr, window->txtNewDIAddr})
            EXPECT_EQ(Text(box), "") << box->objectName().toStdString();
    }

    // Registers take two addresses each and coils one, hence the steps. From 200 the 64 registers
    // end at 326, and from 50 the 32 coils end at 81. Full lists are expected, so this does not
    // suit a start so near the 32-bit limit that the lists are cut short.
    void ExpectTester(const char* emergency, const char* regular, long long firstRegister, long long firstCoil) {
        EXPECT_EQ(Text(window->txtEMsgAddr), emergency);
        EXPECT_EQ(Text(window->txtRMsgAddr), regular);
        EXPECT_EQ(Items(window->cbAIAddr), Range(firstRegister, 2, 64));
        EXPECT_EQ(Items(window->cbDIAddr), Range(firstCoil, 1, 32));
        EXPECT_EQ(window->cbAIAddr->currentIndex(), 0);
        EXPECT_EQ(window->cbDIAddr->currentIndex(), 0);
    }

    // Qt also reports a widget as disabled while one of its parents is, so a true result needs the
    // project state that SetUp opens.
    bool ApplyEnabled() const { return window->btnModBusApply->isEnabled(); }
};

// --- the rules without widgets ---

TEST(ModbusPanelRules, AddressOfANewAddressText) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> address;
    };
    // A number is read from the start of the text, and text without one gives 0 rather than no
    // value. Halves go to the even neighbour: 2.5 becomes 2, while 3.5 becomes 4. No value is
    // returned when the number leaves the 32-bit range, as 9E9 (9000000000) does; both ends of the
    // range still fit.
    const Case cases[] = {
        {"050", 50},   {"300", 300},  {"", 0},           {"abc", 0},      {"12a", 12},  {"2.5", 2},
        {"3.5", 4},    {"&H1F", 31},  {"-7", -7},        {"9E9", std::nullopt},       {"2147483647", 2147483647},
        {"2147483648", std::nullopt}, {"-2147483648", std::numeric_limits<std::int32_t>::min()},
    };
    for (const Case& c : cases) EXPECT_EQ(AddressFromText(c.text), c.address) << "\"" << c.text << "\"";
}

TEST(ModbusPanelRules, RegularAddressFollowsTheEmergencyOneOnlyForDigits) {
    struct Case {
        const char* emergency;
        std::optional<std::string> regular;
    };
    // The regular address is the emergency one plus 20, and leading zeros are lost on the way:
    // "007" gives "27". A sign, blank, point or letter anywhere gives no value. 2147483627 + 20 is
    // exactly the 32-bit maximum, so the next higher input has no result.
    const Case cases[] = {
        {"250", std::string("270")}, {"0", std::string("20")},      {"007", std::string("27")},
        {"99999", std::string("100019")}, {"", std::nullopt},      {"25a", std::nullopt},
        {" 25", std::nullopt},       {"-5", std::nullopt},         {"2.5", std::nullopt},
        {"2147483627", std::string("2147483647")},                 {"2147483628", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(DerivedRegularAddressText(c.emergency), c.regular) << c.emergency;
}

// --- the change rule ---

TEST_F(ModbusPanelTest, RegularBoxFollowsEachKeystrokeOfTheEmergencyBox) {
    QLineEdit* emergency = window->txtNewAltAddr;
    std::vector<std::string> shown;
    for (const char* key : {"2", "5", "0"}) {
        Type(emergency, key);
        shown.push_back(Text(window->txtNewStdAddr));
    }
    // The sums are 2 + 20, 25 + 20 and 250 + 20, one for each intermediate text.
    EXPECT_EQ(shown, (std::vector<std::string>{"22", "45", "270"}));
    QTest::keyClick(emergency, Qt::Key_Backspace);
    EXPECT_EQ(Text(window->txtNewStdAddr), "45");
    QTest::keyClick(emergency, Qt::Key_Backspace);
    EXPECT_EQ(Text(window->txtNewStdAddr), "22");
    // An empty box changes nothing, nor does a letter.
    QTest::keyClick(emergency, Qt::Key_Backspace);
    EXPECT_EQ(Text(window->txtNewStdAddr), "22");
    Type(emergency, "x");
    EXPECT_EQ(Text(window->txtNewStdAddr), "22");
    // The other two boxes are still empty, so digits in this one alone could not have enabled
    // Apply.
    EXPECT_FALSE(ApplyEnabled());
}

TEST_F(ModbusPanelTest, ApplyBecomesAvailableWithTheKeystrokeThatMakesAllThreeDigits) {
    // Each step types into one box (or deletes its last character) and checks Apply.
    auto step = [this](QLineEdit* box, const char* keys, bool applyAfter) {
        // A null keys pointer stands for Backspace.
        if (keys) Type(box, keys);
        else QTest::keyClick(box, Qt::Key_Backspace);
        EXPECT_EQ(ApplyEnabled(), applyAfter) << box->objectName().toStdString() << " " << (keys ? keys : "<bs>");
    };
    step(window->txtNewAltAddr, "3", false);
    step(window->txtNewAIAddr, "2", false);
    step(window->txtNewDIAddr, "x", false);   // a letter
    step(window->txtNewDIAddr, nullptr, false);
    step(window->txtNewDIAddr, " ", false);   // a blank
    step(window->txtNewDIAddr, nullptr, false);
    step(window->txtNewAltAddr, ".", false);  // a point
    step(window->txtNewAltAddr, nullptr, false);
    // The three boxes now hold "3", "2" and "5". This is the first moment at which all of them
    // contain digits and nothing else.
    step(window->txtNewDIAddr, "5", true);
    // Once enabled, nothing but Apply disables it.
    step(window->txtNewDIAddr, nullptr, true);
    step(window->txtNewAIAddr, "q", true);
    // The refresh empties the new boxes but leaves the button as it was.
    window->RefreshMainView();
    EXPECT_TRUE(ApplyEnabled());
    ExpectNewBoxesEmpty();
}

TEST_F(ModbusPanelTest, NewBoxesTakeFiveCharactersAndTheRegularOneIsDisplayOnly) {
    // Two of the seven keys are refused. The derived text comes from the five that were kept:
    // 12345 + 20 = 12365.
    Type(window->txtNewAltAddr, "1234567");
    EXPECT_EQ(Text(window->txtNewAltAddr), "12345");
    EXPECT_EQ(Text(window->txtNewStdAddr), "12365");
    EXPECT_FALSE(window->txtNewStdAddr->isEnabled());
    for (QLineEdit* box : {window->txtAltAddr, window->txtStdAddr, window->txtAIAddr, window->txtDIAddr})
        EXPECT_FALSE(box->isEnabled()) << box->objectName().toStdString();
}

// --- Apply ---

TEST_F(ModbusPanelTest, ApplyStoresTheNewAddressesAndFillsTheTestPanel) {
    Type(window->txtNewAltAddr, "300");
    Type(window->txtNewAIAddr, "200");
    Type(window->txtNewDIAddr, "050");
    // A click on a disabled button does nothing, so the test stops here rather than report
    // misleading address failures below.
    ASSERT_TRUE(ApplyEnabled());
    window->btnModBusApply->click();
    // 320 was never typed; it is the derived 300 + 20. "050" is stored as the number 50.
    ExpectAddresses(300, 320, 200, 50);
    // The current boxes show the texts as typed, the leading zero included.
    ExpectCurrentBoxes("300", "320", "200", "050");
    ExpectNewBoxesEmpty();
    ExpectTester("300", "320", 200, 50);
    EXPECT_FALSE(ApplyEnabled());
    EXPECT_TRUE(Model::Modified);
    EXPECT_EQ(window->Caption(), "Tarvo Message Editor - [*]");
    EXPECT_TRUE(window->miFileSave->isEnabled());
}

TEST_F(ModbusPanelTest, ApplyTakesTheNumberAtTheStartOfWhatEachBoxHolds) {
    // Plain digits come first to enable Apply. The later edits leave "7x" and an empty box, which
    // could not have enabled it but do not disable it either.
    Type(window->txtNewAltAddr, "40");
    Type(window->txtNewAIAddr, "7");
    Type(window->txtNewDIAddr, "9");
    ASSERT_TRUE(ApplyEnabled());
    Type(window->txtNewAIAddr, "x");  // "7x"
    QTest::keyClick(window->txtNewDIAddr, Qt::Key_Backspace);  // empty
    window->btnModBusApply->click();
    // "7x" is read as 7 and the empty box as 0, while the current boxes receive the raw texts.
    ExpectAddresses(40, 60, 7, 0);
    ExpectCurrentBoxes("40", "60", "7x", "");
    ExpectTester("40", "60", 7, 0);
}

TEST_F(ModbusPanelTest, ApplyKeepsAnAddressWhoseNumberDoesNotFit) {
    Type(window->txtNewAltAddr, "9");
    Type(window->txtNewAIAddr, "8");
    Type(window->txtNewDIAddr, "7");
    ASSERT_TRUE(ApplyEnabled());
    Type(window->txtNewAltAddr, "E99");  // "9E99"
    Type(window->txtNewAIAddr, "E9");    // "8E9"
    // Each address is decided on its own. 9E99 and 8E9 exceed 32 bits, so those two keep their
    // earlier 300 and 100, while 29 and 7 are stored.
    window->btnModBusApply->click();
    // The regular box kept the 29 derived from "9"; the others did not fit.
    ExpectAddresses(300, 29, 100, 7);
    // The test panel's emergency box shows the typed text although the model still holds 300. The
    // register list starts from the kept model address, 100.
    ExpectTester("9E99", "29", 100, 7);
    EXPECT_TRUE(Model::Modified);
}

TEST_F(ModbusPanelTest, StartAddressesNearTheLimitListOnlyWhatFits) {
    // From 2147483637 in steps of two, the sixth entry is 2147483647, the limit itself. The coil
    // list starts at the limit, so a single entry fits.
    Model::AIAddr = std::numeric_limits<std::int32_t>::max() - 10;
    Model::DIAddr = std::numeric_limits<std::int32_t>::max();
    window->ShowStartAddressesInTester();
    EXPECT_EQ(window->cbAIAddr->count(), 6);
    EXPECT_EQ(window->cbDIAddr->count(), 1);
    EXPECT_EQ(window->cbDIAddr->currentText().toStdString(), "2147483647");
}

// --- Restore Default ---

TEST_F(ModbusPanelTest, RestoreDefaultLeavesApplyEnabledAndApplyThenTakesZeros) {
    Type(window->txtNewAltAddr, "1");
    Type(window->txtNewAIAddr, "2");
    Type(window->txtNewDIAddr, "3");
    ASSERT_TRUE(ApplyEnabled());
    window->btnRestoreDefault->click();
    EXPECT_TRUE(ApplyEnabled());
    ExpectNewBoxesEmpty();
    ExpectAddresses(300, 320, 100, 100);
    ExpectCurrentBoxes("300", "320", "100", "100");
    ExpectTester("300", "320", 100, 100);

    // Restore Default has set the flag. It is cleared so that the check below shows what Apply
    // does by itself.
    SetModified(false);
    window->btnModBusApply->click();
    // All four new boxes are empty and empty text reads as 0. The regular address is therefore 0
    // as well, not 0 + 20.
    ExpectAddresses(0, 0, 0, 0);
    ExpectCurrentBoxes("", "", "", "");
    ExpectTester("", "", 0, 0);
    EXPECT_TRUE(Model::Modified);
    EXPECT_FALSE(ApplyEnabled());
}

TEST_F(ModbusPanelTest, RestoreDefaultMarksTheProjectModifiedEvenAtTheDefaults) {
    // Establishes that the model already holds the defaults, so the click below changes no address
    // and still marks the project.
    ExpectAddresses(300, 320, 100, 100);
    ASSERT_FALSE(Model::Modified);
    window->btnRestoreDefault->click();
    EXPECT_TRUE(Model::Modified);
    EXPECT_EQ(window->Caption(), "Tarvo Message Editor - [*]");
    EXPECT_FALSE(ApplyEnabled());  // its state does not change
    ExpectTester("300", "320", 100, 100);
}

TEST_F(ModbusPanelTest, RestoreDefaultAfterAnApplyBringsBackTheDefaults) {
    Type(window->txtNewAltAddr, "10");
    Type(window->txtNewAIAddr, "1000");
    Type(window->txtNewDIAddr, "2000");
    window->btnModBusApply->click();
    ExpectAddresses(10, 30, 1000, 2000);
    window->btnRestoreDefault->click();
    ExpectAddresses(300, 320, 100, 100);
    ExpectCurrentBoxes("300", "320", "100", "100");
    ExpectTester("300", "320", 100, 100);
}

TEST_F(ModbusPanelTest, ButtonsAnswerTheirClicks) {
    Type(window->txtNewAltAddr, "5");
    Type(window->txtNewAIAddr, "6");
    Type(window->txtNewDIAddr, "7");
    // Sends real press and release events to the button, where the other tests call click().
    QTest::mouseClick(window->btnModBusApply, Qt::LeftButton);
    ExpectAddresses(5, 25, 6, 7);
    QTest::mouseClick(window->btnRestoreDefault, Qt::LeftButton);
    ExpectAddresses(300, 320, 100, 100);
}

}  // namespace
