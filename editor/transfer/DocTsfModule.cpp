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
#include "platform/RegularFile.h"
#include "transfer_control/component/LodrixIds.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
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

// Closes a descriptor on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    // False when the descriptor reported a failure as it was closed.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

// Opens a file to be sent the way the control opens it: without blocking, and a regular file
// only, so a FIFO, a device node or a folder under the name is refused at once.
int OpenToSend(const std::string& path) {
    return platform::regularfile::Open(AT_FDCWD, path.c_str(), O_RDONLY);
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

    // The path to upload for the device file name of the folder, once it has been opened as
    // a regular file (and copied when a copy is needed); nullopt when it cannot be.
    std::optional<std::string> PathFor(const std::string& folder, const std::string& name) {
        const std::string path = ProjectFilePath(folder, name);
        const std::string found = platform::ResolvePathNoCase(path);
        Descriptor source(OpenToSend(found));
        if (source.Get() < 0) return std::nullopt;
        if (found == path) return path;
        if (folder_.empty() && !MakeFolder()) return std::nullopt;
        const std::string copy = folder_ + "/" + name;
        if (!CopyFile(source.Get(), copy)) return std::nullopt;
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

    bool CopyFile(int from, const std::string& to) {
        Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (out.Get() < 0) return false;
        files_.push_back(to);
        char buffer[8192];
        for (;;) {
            const ssize_t n = ::read(from, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) break;
            for (ssize_t done = 0; done < n;) {
                const ssize_t written = ::write(out.Get(), buffer + done, static_cast<std::size_t>(n - done));
                if (written < 0 && errno == EINTR) continue;
                if (written <= 0) return false;
                done += written;
            }
        }
        return out.Close();
    }

    std::string folder_;
    std::vector<std::string> files_;
};

constexpr const char* kPackageName = "package.dat";

// The full path of the control's upload package, which it writes in the current folder.
std::string PackagePath() {
    std::string path = kPackageName;
    if (char* folder = ::getcwd(nullptr, 0)) {
        path = std::string(folder) + "/" + kPackageName;
        std::free(folder);
    }
    return path;
}

// Whether the control will be able to create its package in the current folder: it creates
// "package.dat" there without following a link, as a regular file of the effective user, and
// replaces one of its own that an earlier upload left behind. A package created here is
// removed again; one that was there already is left as it is (the upload replaces it anyway),
// and so is anything else under the name, which stops the upload.
bool PackageCanBeCreated() {
    for (int attempt = 0; attempt < 3; ++attempt) {
        struct stat made {};
        Descriptor created(
            platform::regularfile::Open(AT_FDCWD, kPackageName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, &made));
        if (created.Get() >= 0) {
            // Removed only while the name is still the file made here.
            struct stat named {};
            if (::fstatat(AT_FDCWD, kPackageName, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == made.st_dev &&
                named.st_ino == made.st_ino)
                ::unlinkat(AT_FDCWD, kPackageName, 0);
            return true;
        }
        if (errno != EEXIST) return false;
        struct stat there {};
        Descriptor existing(platform::regularfile::Open(AT_FDCWD, kPackageName, O_WRONLY | O_NOFOLLOW, &there));
        if (existing.Get() >= 0) return there.st_uid == ::geteuid();
        // Anything but a name gone since it was seen stops the upload; a gone one is tried again.
        struct stat named {};
        if (::fstatat(AT_FDCWD, kPackageName, &named, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return false;
    }
    return false;
}

// Makes sure the upload can start before anything on the device is deleted: each device file
// opens as a regular file (and is copied when it needs a lower-case copy), and the package can
// be created. The path of the first that cannot, as the failed upload would report it.
std::optional<std::string> PrepareDeviceFiles(const std::string& folder, LowerCaseCopies& copies,
                                              std::vector<std::string>& sources) {
    for (const char* name : UploadedDeviceFiles()) {
        const std::optional<std::string> source = copies.PathFor(folder, name);
        if (!source) return ProjectFilePath(folder, name);
        sources.push_back(*source);
    }
    if (!PackageCanBeCreated()) return PackagePath();
    return std::nullopt;
}

// Uploads the device files from their prepared sources, then the bitmaps; the path of the
// first file that failed.
std::optional<std::string> UploadProjectFiles(IDispatch* control, const RoadHooks& hooks, const std::string& folder,
                                              const std::vector<std::string>& sources) {
    const auto& names = UploadedDeviceFiles();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (Call(control, lodrix::dispid::UploadFile, {Variant::Text(sources.at(i))}) < 1)
            return ProjectFilePath(folder, names[i]);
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

    // A cause known before anything is deleted leaves the device's files as they are.
    const std::string folder = Model::ProjectDir;
    LowerCaseCopies copies;
    std::vector<std::string> sources;
    if (const std::optional<std::string> failed = PrepareDeviceFiles(folder, copies, sources)) {
        Call(control, lodrix::dispid::Disconnect);
        UnloadConnectionDialog(hooks);
        platform::ShowMessageBox("Unable to upload " + *failed, MsgButtons::OK, MsgIcon::Exclamation);
        return;
    }

    Call(control, lodrix::dispid::DeleteFile, {Variant::Text("")});
    UnloadConnectionDialog(hooks);

    if (const std::optional<std::string> failed = UploadProjectFiles(control, hooks, folder, sources)) {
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
