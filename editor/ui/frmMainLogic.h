#pragma once
// The main window's rules that need no widgets: node keys, the identifiers of the shown
// message and variable, the caption, the address lists, the wizard's page and the toolbar
// keys. frmMain applies them to its controls; tests drive them with plain values.

#include <cstdint>
#include <string>
#include <vector>

// A tree node key: its kind letter and the whole number that follows it ("R5" is R and 5;
// "REGULAR" is R and 0, since "EGULAR" does not begin with a number).
struct NodeKey {
    char kind = '\0';       // '\0' for an empty key
    long long number = 0;   // 0 when the rest is no number or lies beyond any list
};
NodeKey DecodeNodeKey(const std::string& key);

// The whole part of the number at the start of a text (the editor's number rule), 0 when
// the text does not begin with a number or the value lies beyond the 32-bit range.
long long WholeNumberOf(const std::string& text);

// The text from a 1-based character position on; empty when the text is shorter.
std::string TextFrom(const std::string& text, std::size_t position);

// The list and slot that a message node or a message identifier names.
enum class MessageList { None, Regular, Emergency };
struct MessageSlot {
    MessageList list = MessageList::None;
    int index = -1;  // 0-based slot in StdMsgs or AltMsgs
    int number() const { return index + 1; }
};
// A node key of the message tree: "R" 1 to 40 or "E" 1 to 20; anything else names nothing.
MessageSlot MessageSlotForKey(const std::string& key);
// A message identifier as the panel shows it: "STDMSG" or "ALTMSG" followed by the number.
MessageSlot MessageSlotForName(const std::string& name);
std::string MessageName(const MessageSlot& slot);

// The variable that the variable panel's type and name boxes name: "FLOAT" with
// "RegVar" 1 to 64, "BOOLEAN" with "CoilVar" 1 to 32. A name that has been edited so that
// its number lies outside the list names nothing.
enum class VariableList { None, Float, Boolean };
struct VariableSlot {
    VariableList list = VariableList::None;
    int index = -1;
};
VariableSlot VariableSlotForBoxes(const std::string& typeText, const std::string& nameText);

// The tab of the details panel that a system-tree key selects, or -1 (the root).
int SystemTabForKey(const std::string& key);

// "Tarvo Message Editor - [name]", with "*" before the "]" while changes are unsaved.
std::string MainCaption(const std::string& projectName, bool modified);
// The bare title of the empty default project.
std::string BareCaption();

// The texts of an address list: count items start + step * i, in order. Items that would
// leave the 32-bit signed range are not added: the list ends at the last one that fits.
std::vector<std::string> AddressListItems(std::int32_t start, int step, int count);

// The message text after a wizard page is added: the page alone in place of a lone
// "CLEAR" (exactly, case included), otherwise the text, CR LF and the page.
std::string AddWizardPage(const std::string& script, const std::string& page);

// What a toolbar key runs; the keys are compared exactly, in this order.
enum class ToolbarCommand { None, NewProject, OpenProject, SaveProject, Upload, Download };
ToolbarCommand ToolbarCommandForKey(const std::string& key);

// The script box shows lines; the model keeps them separated by CR LF. A lone CR or LF in
// a stored script is shown as a line break as well.
std::string ScriptToBoxText(const std::string& script);
std::string BoxTextToScript(const std::string& boxText);
