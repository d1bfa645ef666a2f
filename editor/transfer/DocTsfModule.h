#pragma once
// The editor's two transfer roads. UploadToDevice carries the current project's five device
// files and every bitmap of the project folder to the device and restarts it;
// DownloadFromDevice fetches all of the device's files into the folder of a new project and
// loads that project. Both drive the file-transfer control late-bound, by dispatch
// identifier, and reach the window and its dialogs only through RoadHooks.

#include "platform/Component.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace DocTsf {

// What the connection dialog gave when it was left with Connect.
struct ConnectionChoice {
    std::string ip;        // as typed, blanks included
    std::string portText;  // digits only
};

// What the new-project dialog gave when it was left with OK.
struct NewProjectChoice {
    std::string folder;  // PPath
    std::string name;    // PName
};

struct RoadHooks {
    // Shows a fresh connection dialog modally; nullopt when it was cancelled. The dialog stays
    // loaded until unloadConnectionDialog (an empty hook does nothing).
    std::function<std::optional<ConnectionChoice>()> openConnectionDialog;
    std::function<void()> unloadConnectionDialog;
    // Shows a fresh new-project dialog under the download's caption; nullopt when cancelled.
    std::function<std::optional<NewProjectChoice>()> askNewProject;
    // The bitmap list pointed at the folder and refreshed: its entries in list order; nullopt
    // when the folder could not be listed to its end.
    std::function<std::optional<std::vector<std::string>>(const std::string& folder)> listBitmaps;
};

// The device files of an upload, in the order they are sent, under the names the device
// keeps them by.
const std::array<const char*, 5>& UploadedDeviceFiles();
// The device files read after a download, in the order they are read.
const std::array<const char*, 4>& DownloadedDeviceFiles();

// The caption of the new-project dialog in the download road.
extern const char* const kDownloadProjectCaption;  // "Create new project for downloaded files"

// The control's 16-bit Port for a text of digits (leading zeros ignored); nullopt when the
// number is no TCP port (above 65535). Ports above 32767 keep their 16 bits: the control
// takes its Port as an unsigned port number.
std::optional<std::int16_t> PortFromDigits(const std::string& digits);

// The window's instance of the control: created by the control class's identifier through
// the registry, with the properties the window stores for it (Port 7000, TransactionTimeout
// 10000; the address and the password keep the control's own defaults). Empty, with *error
// saying why, when the control cannot be created.
platform::ComPtr<platform::IDispatch> CreateTransferControl(std::string* error = nullptr);

// The roads. A missing control (nullptr) fails to connect like an unreachable device.
void UploadToDevice(platform::IDispatch* control, const RoadHooks& hooks);
void DownloadFromDevice(platform::IDispatch* control, const RoadHooks& hooks);

}  // namespace DocTsf
