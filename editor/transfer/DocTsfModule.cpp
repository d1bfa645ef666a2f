#include "editor/transfer/DocTsfModule.h"

#include "editor/files/MessageFiles.h"
#include "editor/files/ModbusAdrFile.h"
#include "editor/files/ProjectFile.h"
#include "editor/files/VarDefFile.h"
#include "editor/model/ProjectModel.h"
#include "platform/CaseInsensitivePath.h"
#include "platform/ComponentClient.h"
#include "platform/Dialogs.h"
#include "platform/PropertyBag.h"
#include "transfer_control/component/LodrixIds.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace DocTsf {

const char* const kDownloadProjectCaption = "Create new project for downloaded files";

namespace {

using platform::IDispatch;
using platform::MsgButtons;
using platform::MsgIcon;
using platform::Variant;

constexpr std::int16_t kStoredPort = 7000;
constexpr std::int32_t kStoredTransactionTimeout = 10000;

// A method of the control; its result as a 16-bit integer. A call that the control does not
// answer counts as 0, the result of a failure that left nothing to disconnect.
std::int16_t Call(IDispatch* control, platform::DispId method, const std::vector<Variant>& arguments = {}) {
    if (control == nullptr) return 0;
    Variant result;
    if (platform::Failed(platform::CallMethod(control, method, arguments, &result))) return 0;
    Variant number;
    if (platform::Failed(result.ChangeType(platform::VarType::Int16, &number))) return 0;
    return number.Int16Value();
}

void UnloadConnectionDialog(const RoadHooks& hooks) {
    if (hooks.unloadConnectionDialog) hooks.unloadConnectionDialog();
}

enum class Opening { Cancelled, Failed, Connected };

// The connection dialog, the control's address and port, and Connect.
Opening OpenConnection(IDispatch* control, const RoadHooks& hooks) {
    std::optional<ConnectionChoice> choice;
    if (hooks.openConnectionDialog) choice = hooks.openConnectionDialog();
    if (!choice) {
        UnloadConnectionDialog(hooks);
        return Opening::Cancelled;
    }
    bool connected = false;
    // A number above 65535 names no port: nothing is tried, the connect has failed.
    if (const std::optional<std::int16_t> port = PortFromDigits(choice->portText); port && control) {
        platform::PutProperty(control, lodrix::dispid::IP, Variant::Text(choice->ip));
        platform::PutProperty(control, lodrix::dispid::Port, Variant::Int16(*port));
        connected = Call(control, lodrix::dispid::Connect) > 0;
    }
    if (!connected) {
        platform::ShowMessageBox("Connect Fail!", MsgButtons::OK, MsgIcon::Exclamation);
        UnloadConnectionDialog(hooks);
        return Opening::Failed;
    }
    return Opening::Connected;
}

// The control sends a file under the name that ends the path it is given, and the device
// keeps it under that name. A device file that the folder holds in another letter case (an
// opened project's "Modbus.adr") is therefore sent from a private copy under the device's
// lower-case name; the project folder itself is left as it is.
class LowerCaseCopies {
public:
    LowerCaseCopies() = default;
    LowerCaseCopies(const LowerCaseCopies&) = delete;
    LowerCaseCopies& operator=(const LowerCaseCopies&) = delete;
    ~LowerCaseCopies() {
        for (const std::string& file : files_) ::unlink(file.c_str());
        if (!folder_.empty()) ::rmdir(folder_.c_str());
    }

    // The path to upload for the device file name of the folder; nullopt when a copy was
    // needed and could not be made.
    std::optional<std::string> PathFor(const std::string& folder, const std::string& name) {
        const std::string path = ProjectFilePath(folder, name);
        const std::string found = platform::ResolvePathNoCase(path);
        if (found == path) return path;  // there as named, or not there at all
        if (folder_.empty() && !MakeFolder()) return std::nullopt;
        const std::string copy = folder_ + "/" + name;
        if (!CopyFile(found, copy)) return std::nullopt;
        return copy;
    }

private:
    bool MakeFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tarvo-upload-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) return false;  // created for the owner only
        folder_ = pattern;
        return true;
    }

    bool CopyFile(const std::string& from, const std::string& to) {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(from.c_str(), "rb"), std::fclose);
        if (!in) return false;
        const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        files_.push_back(to);
        bool ok = true;
        char buffer[8192];
        std::size_t n;
        while (ok && (n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) {
            for (std::size_t done = 0; ok && done < n;) {
                const ssize_t written = ::write(fd, buffer + done, n - done);
                if (written <= 0) ok = false;
                else done += static_cast<std::size_t>(written);
            }
        }
        if (std::ferror(in.get())) ok = false;
        if (::close(fd) != 0) ok = false;
        return ok;
    }

    std::string folder_;
    std::vector<std::string> files_;
};

// Uploads the device files, then the bitmaps; the path of the first file that failed.
std::optional<std::string> UploadProjectFiles(IDispatch* control, const RoadHooks& hooks) {
    const std::string folder = Model::ProjectDir;
    LowerCaseCopies copies;
    for (const char* name : UploadedDeviceFiles()) {
        const std::optional<std::string> source = copies.PathFor(folder, name);
        if (!source || Call(control, lodrix::dispid::UploadFile, {Variant::Text(*source)}) < 1)
            return ProjectFilePath(folder, name);
    }
    const std::vector<std::string> bitmaps = hooks.listBitmaps ? hooks.listBitmaps(folder) : std::vector<std::string>();
    for (const std::string& entry : bitmaps) {
        const std::string path = ProjectFilePath(folder, entry);
        if (Call(control, lodrix::dispid::UploadFile, {Variant::Text(path)}) < 1) return path;
    }
    return std::nullopt;
}

}  // namespace

const std::array<const char*, 5>& UploadedDeviceFiles() {
    static const std::array<const char*, 5> names = {"modbus.adr", "qdtvar.def", "stdmsg.qdt", "altmsg.qdt",
                                                     "default.pls"};
    return names;
}

const std::array<const char*, 4>& DownloadedDeviceFiles() {
    static const std::array<const char*, 4> names = {"Modbus.adr", "qdtvar.def", "stdmsg.qdt", "altmsg.qdt"};
    return names;
}

std::optional<std::int16_t> PortFromDigits(const std::string& digits) {
    if (digits.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 65535) return std::nullopt;
    }
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

platform::ComPtr<IDispatch> CreateTransferControl(std::string* error) {
    platform::ComPtr<IDispatch> control;
    if (platform::Failed(platform::CreateInstance(lodrix::kClassIdText, &control, error)) || !control) return {};
    // The values the window keeps for its control; the properties it does not keep (the
    // address, the installation's password) take the control's own defaults.
    if (platform::ComPtr<platform::IPersistPropertyBag> persist = control.As<platform::IPersistPropertyBag>()) {
        platform::ComPtr<platform::PropertyBag> stored = platform::PropertyBag::Create();
        stored->Write("Port", Variant::Int16(kStoredPort));
        stored->Write("TransactionTimeout", Variant::Int32(kStoredTransactionTimeout));
        persist->Load(stored.Get());
    }
    return control;
}

void UploadToDevice(IDispatch* control, const RoadHooks& hooks) {
    // The device gets the files as saved; a failed save has shown its own message and the
    // upload carries what the folder holds.
    if (IsModified()) SaveCurrentProject();
    if (OpenConnection(control, hooks) != Opening::Connected) return;

    Call(control, lodrix::dispid::DeleteFile, {Variant::Text("")});
    UnloadConnectionDialog(hooks);

    if (const std::optional<std::string> failed = UploadProjectFiles(control, hooks)) {
        // What was sent before the failure stays on the device.
        Call(control, lodrix::dispid::Disconnect);
        platform::ShowMessageBox("Unable to upload " + *failed, MsgButtons::OK, MsgIcon::Exclamation);
        return;
    }
    Call(control, lodrix::dispid::Reboot);
    Call(control, lodrix::dispid::Disconnect);
    platform::ShowMessageBox("All files were successfully uploaded", MsgButtons::OK, MsgIcon::Information);
}

void DownloadFromDevice(IDispatch* control, const RoadHooks& hooks) {
    if (IsModified() &&
        platform::ShowMessageBox("Do you want to save current project before download?", MsgButtons::YesNo,
                                 MsgIcon::Information) == platform::MsgResult::Yes)
        SaveCurrentProject();

    std::optional<NewProjectChoice> project;
    if (hooks.askNewProject) project = hooks.askNewProject();
    if (!project) return;
    if (OpenConnection(control, hooks) != Opening::Connected) return;

    const std::int16_t fetched =
        Call(control, lodrix::dispid::DownloadFile, {Variant::Text(""), Variant::Text(project->folder)});
    if (fetched < 1) platform::ShowMessageBox("Download Fail!", MsgButtons::OK, MsgIcon::Exclamation);
    Call(control, lodrix::dispid::Disconnect);
    UnloadConnectionDialog(hooks);
    // Files fetched before a failure stay in the folder; the project is unchanged.
    if (fetched < 1) return;

    ResetProject();
    const auto& names = DownloadedDeviceFiles();
    ReadModbusAdrFile(ProjectFilePath(project->folder, names[0]));
    ReadVarDefFile(ProjectFilePath(project->folder, names[1]));
    ReadStdMsgFile(ProjectFilePath(project->folder, names[2]));
    ReadAltMsgFile(ProjectFilePath(project->folder, names[3]));
    Model::ProjectDir = project->folder;
    Model::ProjectName = project->name;
    MainView* view = CurrentMainView();
    if (view) view->RefreshMainView();
    // Nothing is written until the user saves: the new project starts with unsaved changes.
    SetModified(true);
    if (view) view->EnterProjectState(false);
}

}  // namespace DocTsf
