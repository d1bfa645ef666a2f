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
#include "transfer_control/protocol/Framing.h"

#include <algorithm>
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
// only, so a FIFO, a device node or a folder under the name is refused at once. Its status goes
// to *status.
int OpenToSend(const std::string& path, struct stat* status) {
    return platform::regularfile::Open(AT_FDCWD, path.c_str(), O_RDONLY, status);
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
    // a regular file (and copied when a copy is needed), and its size in *size; nullopt when
    // it cannot be.
    std::optional<std::string> PathFor(const std::string& folder, const std::string& name, std::uint64_t* size) {
        const std::string path = ProjectFilePath(folder, name);
        const std::string found = platform::ResolvePathNoCase(path);
        struct stat status {};
        Descriptor source(OpenToSend(found, &status));
        if (source.Get() < 0) return std::nullopt;
        *size = static_cast<std::uint64_t>(status.st_size);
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

// Removes the name from the current folder while it is still the file made there.
void RemoveIfStillMade(const char* name, const struct stat& made) {
    struct stat named {};
    if (::fstatat(AT_FDCWD, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == made.st_dev &&
        named.st_ino == made.st_ino)
        ::unlinkat(AT_FDCWD, name, 0);
}

// Whether the file system of the open file has room bytes for it: they are set aside for the
// file, so a full disk (or a quota) says so now rather than halfway through an upload.
bool ReserveRoom(int fd, std::uint64_t room) {
    if (room == 0) return true;
    int error = 0;
    do error = ::posix_fallocate(fd, 0, static_cast<off_t>(room));
    while (error == EINTR);
    return error == 0;
}

// Whether the current folder has room bytes for a package, tried on a probe under a name of its
// own, created exclusively and removed again.
bool RoomForPackage(std::uint64_t room) {
    char name[] = ".package.dat.XXXXXX";
    Descriptor probe(::mkostemp(name, O_CLOEXEC));
    if (probe.Get() < 0) return false;
    struct stat made {};
    if (::fstat(probe.Get(), &made) != 0) return false;
    const bool reserved = ReserveRoom(probe.Get(), room);
    RemoveIfStillMade(name, made);
    return reserved;
}

// Whether the control will be able to create a package of room bytes in the current folder: it
// creates "package.dat" there without following a link, as a regular file of the effective
// user, and replaces one of its own that an earlier upload left behind. A package created here
// gets the room set aside and is removed again; one that was there already is left as it is
// (the upload replaces it anyway), and the room is tried on a probe beside it; anything else
// under the name stops the upload.
bool PackageCanBeCreated(std::uint64_t room) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        struct stat made {};
        Descriptor created(
            platform::regularfile::Open(AT_FDCWD, kPackageName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, &made));
        if (created.Get() >= 0) {
            const bool reserved = ReserveRoom(created.Get(), room);
            RemoveIfStillMade(kPackageName, made);
            return reserved;
        }
        if (errno != EEXIST) return false;
        struct stat there {};
        Descriptor existing(platform::regularfile::Open(AT_FDCWD, kPackageName, O_WRONLY | O_NOFOLLOW, &there));
        if (existing.Get() >= 0) return there.st_uid == ::geteuid() && RoomForPackage(room);
        // Anything but a name gone since it was seen stops the upload; a gone one is tried again.
        struct stat named {};
        if (::fstatat(AT_FDCWD, kPackageName, &named, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return false;
    }
    return false;
}

// What an upload sends, settled before anything on the device is deleted.
struct UploadPlan {
    std::vector<std::string> deviceFiles;  // the five device files' sources, in the order they are sent
    std::vector<std::string> bitmaps;      // the bitmaps' paths, in list order
    std::uint64_t largestPackage = 0;      // the size of the largest package the upload writes
};

// Makes sure the upload can be carried out before anything on the device is deleted: each
// device file opens as a regular file (and is copied when it needs a lower-case copy), each
// bitmap of the project folder has a name the control takes and opens as a regular file, the
// folder is listed to its end, and the package of the largest of them can be created. The path
// of the first that cannot (the folder's when it cannot be listed), as the failed upload would
// report it.
std::optional<std::string> PrepareUpload(const RoadHooks& hooks, const std::string& folder, LowerCaseCopies& copies,
                                         UploadPlan& plan) {
    for (const char* name : UploadedDeviceFiles()) {
        std::uint64_t size = 0;
        const std::optional<std::string> source = copies.PathFor(folder, name, &size);
        if (!source) return ProjectFilePath(folder, name);
        plan.deviceFiles.push_back(*source);
        plan.largestPackage = std::max(plan.largestPackage, framing::PackageSize(name, size));
    }
    // A folder listed only in part would be taken for one without the other bitmaps, which
    // the delete then takes from the device.
    const std::optional<std::vector<std::string>> entries =
        hooks.listBitmaps ? hooks.listBitmaps(folder) : std::vector<std::string>();
    if (!entries) return folder;
    for (const std::string& entry : *entries) {
        const std::string path = ProjectFilePath(folder, entry);
        if (!framing::IsUploadableName(path)) return path;
        struct stat status {};
        if (Descriptor(OpenToSend(path, &status)).Get() < 0) return path;
        plan.bitmaps.push_back(path);
        plan.largestPackage = std::max(
            plan.largestPackage,
            framing::PackageSize(framing::DeviceSideName(path), static_cast<std::uint64_t>(status.st_size)));
    }
    if (!PackageCanBeCreated(plan.largestPackage)) return PackagePath();
    return std::nullopt;
}

// Uploads the device files from their prepared sources, then the bitmaps; the path of the
// first file that failed.
std::optional<std::string> UploadProjectFiles(IDispatch* control, const std::string& folder, const UploadPlan& plan) {
    const auto& names = UploadedDeviceFiles();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (Call(control, lodrix::dispid::UploadFile, {Variant::Text(plan.deviceFiles.at(i))}) < 1)
            return ProjectFilePath(folder, names[i]);
    }
    for (const std::string& path : plan.bitmaps) {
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
    UploadPlan plan;
    if (const std::optional<std::string> failed = PrepareUpload(hooks, folder, copies, plan)) {
        Call(control, lodrix::dispid::Disconnect);
        UnloadConnectionDialog(hooks);
        platform::ShowMessageBox("Unable to upload " + *failed, MsgButtons::OK, MsgIcon::Exclamation);
        return;
    }

    Call(control, lodrix::dispid::DeleteFile, {Variant::Text("")});
    UnloadConnectionDialog(hooks);

    if (const std::optional<std::string> failed = UploadProjectFiles(control, folder, plan)) {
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
