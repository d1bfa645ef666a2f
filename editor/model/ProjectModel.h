#pragma once
// The project model: the editor's one process-wide picture of the open project.
// Every panel, file reader and writer and flow reaches these fields directly, on the UI
// thread. Texts are 8-bit Latin-1.

#include <array>
#include <cstdint>
#include <string>

struct VarDef {
    std::string Name;
    std::string DefValue;
    std::string Param1;  // float: display width; boolean: text shown for ON
    std::string Param2;  // float: display precision; boolean: text shown for OFF
};

inline bool operator==(const VarDef& a, const VarDef& b) {
    return a.Name == b.Name && a.DefValue == b.DefValue && a.Param1 == b.Param1 && a.Param2 == b.Param2;
}

constexpr int kStdMsgCount = 40;
constexpr int kAltMsgCount = 20;
constexpr int kRegVarCount = 64;
constexpr int kCoilVarCount = 32;
constexpr int kHistorySize = 5;

// The empty message.
extern const char* const kClearScript;  // "CLEAR"

namespace Model {
extern std::array<std::string, kStdMsgCount> StdMsgs;
extern std::array<std::string, kAltMsgCount> AltMsgs;
extern std::array<VarDef, kRegVarCount> RegVars;
extern std::array<VarDef, kCoilVarCount> CoilVars;
extern std::int32_t DIAddr;
extern std::int32_t AIAddr;
extern std::int32_t AltMsgAddr;
extern std::int32_t StdMsgAddr;
extern std::string SerialPortName;
extern std::string SystemIP;
extern std::string ProjectDir;   // without a trailing separator
extern std::string ProjectName;  // without extension; empty while no project is open
extern std::array<std::string, kHistorySize> History;
extern bool Modified;
}  // namespace Model

void ResetMessages();
void ResetVariables();
void ResetModbusAddresses();
void ResetProject();

// The recent-projects list, kept in "history.cache" in the editor's own folder.
std::string HistoryFilePath();
void ReadHistory();
void UpdateHistory();

// The main window as the model's procedures see it. The window installs itself; without a
// window (in tests of the files and flows) the procedures change only the model.
class MainView {
public:
    virtual ~MainView() = default;
    // Fills the details tabs from the model.
    virtual void RefreshMainView() = 0;
    // Switches off the system tree, the tabs and the project commands.
    virtual void EnterNoProjectState() = 0;
    // Sets the bare window title without the project part.
    virtual void ShowBareCaption() = 0;
    // The window's part of SetModified: caption, Save, Upload and Save as.
    virtual void ShowModifiedState(bool modified) = 0;
    // A new, opened or downloaded project: switches the details tabs, then the system tree
    // on, enables the four Option items in their order and, when asked, toolbar button 5.
    virtual void EnterProjectState(bool enableUploadButton) = 0;
    // Shows the project's current name in the caption and on the System tab.
    virtual void ShowProjectName() = 0;
};

void SetMainView(MainView* view);
MainView* CurrentMainView();

// Sets the unsaved-changes flag, updates the caption and the commands, and, when the flag
// is cleared, puts the project at the top of the recent-projects list.
void SetModified(bool flag);
bool IsModified();

// Full path of a file in the project folder.
std::string ProjectFilePath(const std::string& folder, const std::string& name);
