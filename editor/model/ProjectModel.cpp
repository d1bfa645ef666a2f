/*
 * Holds the process-wide project state, sets it to defaults and keeps the list of recent projects
 * in memory and on disk. Clearing the changed flag through SetModified moves the current project
 * to the top of that list, so ProjectDir and ProjectName must be set before. The window is reached
 * through one optional pointer and told after the model has changed.
 */
#include "editor/model/ProjectModel.h"

#include "platform/TextFile.h"

#include <stdexcept>

const char* const kClearScript = "CLEAR";

namespace Model {
std::array<std::string, kStdMsgCount> StdMsgs;
std::array<std::string, kAltMsgCount> AltMsgs;
std::array<VarDef, kRegVarCount> RegVars;
std::array<VarDef, kCoilVarCount> CoilVars;
std::int32_t DIAddr = 0;
std::int32_t AIAddr = 0;
std::int32_t AltMsgAddr = 0;
std::int32_t StdMsgAddr = 0;
std::string SerialPortName;
std::string SystemIP;
std::string ProjectDir;
std::string ProjectName;
std::array<std::string, kHistorySize> History;
bool Modified = false;
}  // namespace Model

namespace {
// Not owned here; the procedures below test it for null before each use.
MainView* g_view = nullptr;
}

void SetMainView(MainView* view) { g_view = view; }
MainView* CurrentMainView() { return g_view; }

void ResetMessages() {
    for (auto& msg : Model::StdMsgs) msg = kClearScript;
    for (auto& msg : Model::AltMsgs) msg = kClearScript;
}

void ResetVariables() {
    for (int n = 0; n < kRegVarCount; ++n)
        Model::RegVars[n] = VarDef{"RegVar" + std::to_string(n + 1), "0.0", "7", "3"};
    for (int n = 0; n < kCoilVarCount; ++n)
        Model::CoilVars[n] = VarDef{"CoilVar" + std::to_string(n + 1), "0", "ON", "OFF"};
}

void ResetModbusAddresses() {
    Model::AltMsgAddr = 300;
    Model::DIAddr = 100;
    // The 64 floats at two registers each then span addresses 100 to 227.
    Model::AIAddr = 100;
    Model::StdMsgAddr = 320;
}

// The view is refreshed after the fields are filled, as it shows them. The flag is set directly
// and not through SetModified, so neither ShowModifiedState nor UpdateHistory runs.
void ResetProject() {
    ResetModbusAddresses();
    ResetVariables();
    ResetMessages();
    Model::SerialPortName = "COM1";
    Model::SystemIP = "192.168.0.100";
    Model::ProjectDir = platform::ProgramFolder();
    Model::ProjectName = "";
    if (g_view) g_view->RefreshMainView();
    // The refresh runs the address box's change handler, which marks the project as
    // changed; the reset project is unchanged.
    Model::Modified = false;
    if (g_view) {
        g_view->EnterNoProjectState();
        g_view->ShowBareCaption();
    }
}

std::string ProjectFilePath(const std::string& folder, const std::string& name) {
    return folder + "/" + name;
}

std::string HistoryFilePath() { return ProjectFilePath(platform::ProgramFolder(), "history.cache"); }

void ReadHistory() {
    auto source = platform::FileLineSource::Open(HistoryFilePath());
    if (!source) return;
    try {
        // Slots beyond the file's last line keep what they held.
        for (int slot = 0; slot < kHistorySize; ++slot) {
            auto line = source->ReadLine();
            if (!line) break;
            Model::History[slot] = platform::TrimBlanks(*line);
        }
    } catch (const std::exception&) {
        // A failed read keeps what was read so far.
    }
}

void UpdateHistory() {
    // The empty default project is no project: it never enters the list.
    if (Model::ProjectName.empty()) return;
    const std::string entry = ProjectFilePath(Model::ProjectDir, Model::ProjectName);
    std::array<std::string, kHistorySize> list;
    list[0] = entry;
    int next = 1;
    // Moves older entries down and leaves out the current one: with A, B, C, D, E in the list, C
    // gives C, A, B, D, E, while a new F gives F, A, B, C, D and E falls off.
    for (int old = 0; old < kHistorySize && next < kHistorySize; ++old) {
        const std::string& item = Model::History[old];
        if (!item.empty() && platform::EqualsNoCase(item, entry)) continue;
        list[next++] = item;
    }
    Model::History = list;
    try {
        auto sink = platform::AtomicFileSink::Create(HistoryFilePath());
        if (!sink) return;
        // Empty slots are not written, so ReadHistory finds the entries packed from slot 0.
        for (const auto& item : Model::History)
            if (!item.empty()) sink->WriteLine(item);
        sink->Commit();
    } catch (const std::exception&) {
        // The list in memory stays; the file is left as it was.
    }
}

void SetModified(bool flag) {
    Model::Modified = flag;
    if (g_view) g_view->ShowModifiedState(flag);
    if (!flag) UpdateHistory();
}

bool IsModified() { return Model::Modified; }
