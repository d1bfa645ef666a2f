/*
 * Translates between the text that the main window's controls hold and typed values: keys and
 * identifiers become list slots, addresses become list texts, and scripts change their line-break
 * form. A number inside a key or name is cut out by TextFrom and parsed by WholeNumberOf, and a
 * range check after that decides whether it names a slot. Lookups report failure through a default
 * slot, -1 or None. The functions share no changing state, so they can be called in any order.
 */
#include "editor/ui/frmMainLogic.h"

#include "editor/model/Numbers.h"
#include "editor/model/ProjectModel.h"

#include <cmath>
#include <limits>

namespace {

const char* const kTitle = "Tarvo Message Editor";

// The number is 1-based as in the keys and the stored index 0-based: "E20" gives index 19, while
// "E0" and "E21" give the default slot.
MessageSlot SlotIfInRange(MessageList list, long long number) {
    const long long count = list == MessageList::Regular ? kStdMsgCount : kAltMsgCount;
    if (number < 1 || number > count) return MessageSlot{};
    return MessageSlot{list, static_cast<int>(number - 1)};
}

}  // namespace

long long WholeNumberOf(const std::string& text) {
    const double value = std::trunc(TextToNumber(text));
    // NaN would pass the range test below, since both of its comparisons are false, and casting it
    // to an integer is undefined.
    if (!std::isfinite(value)) return 0;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return 0;
    return static_cast<long long>(value);
}

std::string TextFrom(const std::string& text, std::size_t position) {
    // Position 0 must be refused, because position - 1 would wrap around and substr would throw.
    if (position == 0 || position > text.size()) return std::string();
    return text.substr(position - 1);
}

NodeKey DecodeNodeKey(const std::string& key) {
    NodeKey decoded;
    if (key.empty()) return decoded;
    decoded.kind = key[0];
    decoded.number = WholeNumberOf(TextFrom(key, 2));
    return decoded;
}

MessageSlot MessageSlotForKey(const std::string& key) {
    const NodeKey decoded = DecodeNodeKey(key);
    if (decoded.kind == 'R') return SlotIfInRange(MessageList::Regular, decoded.number);
    if (decoded.kind == 'E') return SlotIfInRange(MessageList::Emergency, decoded.number);
    return MessageSlot{};
}

MessageSlot MessageSlotForName(const std::string& name) {
    // The prefix is six characters long, so the number starts at position 7: "ALTMSG5" gives index
    // 4. A shorter name is taken whole and matches neither prefix.
    const std::string kind = name.substr(0, 6);
    const long long number = WholeNumberOf(TextFrom(name, 7));
    if (kind == "STDMSG") return SlotIfInRange(MessageList::Regular, number);
    if (kind == "ALTMSG") return SlotIfInRange(MessageList::Emergency, number);
    return MessageSlot{};
}

std::string MessageName(const MessageSlot& slot) {
    switch (slot.list) {
    case MessageList::Regular: return "STDMSG" + std::to_string(slot.number());
    case MessageList::Emergency: return "ALTMSG" + std::to_string(slot.number());
    case MessageList::None: break;
    }
    return std::string();
}

VariableSlot VariableSlotForBoxes(const std::string& typeText, const std::string& nameText) {
    if (typeText == "FLOAT") {
        const long long number = WholeNumberOf(TextFrom(nameText, 7));
        if (number >= 1 && number <= kRegVarCount) return VariableSlot{VariableList::Float, static_cast<int>(number - 1)};
    } else if (typeText == "BOOLEAN") {
        // "CoilVar" is one character longer than "RegVar", hence 8 here and 7 above.
        const long long number = WholeNumberOf(TextFrom(nameText, 8));
        if (number >= 1 && number <= kCoilVarCount)
            return VariableSlot{VariableList::Boolean, static_cast<int>(number - 1)};
    }
    return VariableSlot{};
}

int SystemTabForKey(const std::string& key) {
    // The position in this array is the tab index ("C3" gives 2), so its order must follow the
    // tabs.
    static const char* const keys[] = {"C1", "C2", "C3", "C4", "C5"};
    for (int tab = 0; tab < 5; ++tab)
        if (key == keys[tab]) return tab;
    return -1;
}

std::string MainCaption(const std::string& projectName, bool modified) {
    std::string caption = std::string(kTitle) + " - [" + projectName;
    if (modified) caption += "*";
    caption += "]";
    return caption;
}

std::string BareCaption() { return kTitle; }

std::vector<std::string> AddressListItems(std::int32_t start, int step, int count) {
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i) {
        // Computed in 64 bits so that the test below sees the true value. Start 2147483646 with
        // step 1 and count 5 yields two items and then stops.
        const long long address = static_cast<long long>(start) + static_cast<long long>(step) * i;
        if (address > std::numeric_limits<std::int32_t>::max() || address < std::numeric_limits<std::int32_t>::min())
            break;
        items.push_back(std::to_string(address));
    }
    return items;
}

std::string AddWizardPage(const std::string& script, const std::string& page) {
    // An empty script does not match, so its result starts with CR LF.
    if (script == kClearScript) return page;
    return script + "\r\n" + page;
}

ToolbarCommand ToolbarCommandForKey(const std::string& key) {
    if (key == "NEW") return ToolbarCommand::NewProject;
    if (key == "OPEN") return ToolbarCommand::OpenProject;
    if (key == "SAVE") return ToolbarCommand::SaveProject;
    if (key == "UPLOAD") return ToolbarCommand::Upload;
    if (key == "DOWNLOAD") return ToolbarCommand::Download;
    return ToolbarCommand::None;
}

std::string ScriptToBoxText(const std::string& script) {
    std::string text;
    text.reserve(script.size());
    for (std::size_t i = 0; i < script.size(); ++i) {
        const char c = script[i];
        if (c == '\r') {
            text += '\n';
            // Skips the LF of a CR LF pair so that it makes one break, not two. The bounds test
            // covers a CR at the very end.
            if (i + 1 < script.size() && script[i + 1] == '\n') ++i;
        } else {
            text += c;
        }
    }
    return text;
}

std::string BoxTextToScript(const std::string& boxText) {
    std::string script;
    // One sixteenth extra is only an estimate for the added CRs; the string still grows if there
    // are more breaks.
    script.reserve(boxText.size() + boxText.size() / 16);
    for (const char c : boxText) {
        if (c == '\n')
            script += "\r\n";
        else
            script += c;
    }
    return script;
}
