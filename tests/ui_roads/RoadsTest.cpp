/*
 * Builds a private world for each test and takes it down again: folders, environment, device,
 * registered control and main window. SetUp points the environment and the program folder at a
 * temporary root before it registers the control and creates the window, since both depend on
 * them. TearDown releases things in nearly the reverse order and restores the process-wide state.
 * The dialog steps are returned as functions that run later, inside the modal dialogs, while Boxes
 * reports the message boxes recorded meanwhile.
 */
#include "tests/ui_roads/RoadsTest.h"

#include "editor/files/ProjectFile.h"
#include "editor/model/ProjectModel.h"
#include "platform/ComponentClient.h"
#include "platform/TextFile.h"

#include <QDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace roadstest {

const char* const kDevicePassword = "Rq7#mLx2";

// An unreadable file gives nullopt and an empty file gives an empty string, so tests can also
// prove that a file is absent.
std::optional<std::string> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // The error code turns a folder that cannot be opened into an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Steps of 7 visit all 256 byte values in 256 steps, because 7 and 256 share no factor. The seed
// shifts the values and the length: seed 7 gives 2 + 775 + 5 = 782 bytes.
std::string BitmapBytes(int seed) {
    std::string bytes = "BM";
    for (int i = 0; i < 3 * 256 + seed; ++i) bytes += static_cast<char>((i * 7 + seed) & 0xFF);
    // The length is given because the text contains a NUL, where a plain literal would end.
    bytes += std::string("\r\n\r\0\n", 5);
    return bytes;
}

// GoogleTest finds this by its name and namespace, so it must stay in the namespace of Box.
void PrintTo(const Box& box, std::ostream* out) {
    *out << "\"" << box.text << "\" buttons " << static_cast<int>(box.buttons) << " icon "
         << static_cast<int>(box.icon);
}

void RoadsTest::SetEnvironment(const char* name, const std::string& value) {
    // Only the first call for a name records the old value, so setting it twice cannot lose the
    // original. An empty entry means the variable was unset, and TearDown unsets it again.
    if (!savedEnvironment_.count(name)) {
        const char* old = std::getenv(name);
        savedEnvironment_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    ::setenv(name, value.c_str(), 1);
}

void RoadsTest::SetUp() {
    QString base = QString::fromLocal8Bit(std::getenv("TARVO_TEST_TMP") ? std::getenv("TARVO_TEST_TMP") : "");
    if (base.isEmpty()) base = QDir::tempPath();
    QDir().mkpath(base);
    root = std::make_unique<QTemporaryDir>(base + "/ui_roads-XXXXXX");
    ASSERT_TRUE(root->isValid());
    for (const std::string& folder : {ProgramFolder(), ProjectFolder(), TempFolder(), Root() + "/work"})
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));

    SetEnvironment("TARVO_REGISTRY", Registry());
    SetEnvironment("LODRIX_PASSWORD_FILE", PasswordFile());
    SetEnvironment("TMPDIR", TempFolder());
    WritePasswordFile(kDevicePassword);
    // The control writes its upload package into the current folder.
    if (char* old = ::getcwd(nullptr, 0)) {
        // getcwd allocated this text, so it is copied and then freed.
        savedDirectory_ = old;
        std::free(old);
    }
    ASSERT_EQ(::chdir((Root() + "/work").c_str()), 0);

    platform::SetProgramFolderForTesting(ProgramFolder());
    dialogs = std::make_unique<platform::ScriptedDialogs>();
    device = std::make_unique<standin::Device>(kDevicePassword);
    // The file service is attached before the device starts to take connections.
    files = std::make_unique<standin::FileService>(*device);
    ASSERT_TRUE(device->Start());
    RegisterControl();
    CreateWindow();
}

// Also runs after a SetUp that stopped halfway, hence the checks for what may not exist. The
// window goes first because it holds the control, whose library can be unloaded only afterwards.
// The file service goes before the device it was built on.
void RoadsTest::TearDown() {
    window.reset();
    platform::FreeUnusedLibraries();
    if (device) device->Stop();
    files.reset();
    device.reset();
    dialogs.reset();
    if (!savedDirectory_.empty()) {
        EXPECT_EQ(::chdir(savedDirectory_.c_str()), 0);
    }
    for (const auto& [name, value] : savedEnvironment_) {
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
    // Removed last, after the process has left the work folder inside it.
    root.reset();
}

void RoadsTest::RegisterControl() {
    // The child process inherits the environment from SetUp, so it writes to the test's registry.
    // Error output is joined in to appear in the failure message.
    const std::string command = std::string(LODRIXREG_COMMAND) + " '" + LODRIX_LIBRARY + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    const int status = ::pclose(pipe);
    // The exit code means something only if the process ended normally, so that is checked first.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
}

void RoadsTest::CreateWindow() {
    // Destroys the old window first; the assignment alone would build the new one while the old
    // still exists.
    window.reset();
    window = std::make_unique<frmMain>();
}

void RoadsTest::WritePasswordFile(const std::string& password) {
    // The mode takes effect only when the file is created; a later call empties the same file and
    // keeps its mode.
    const int fd = ::open(PasswordFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string text = password + "\n";
    // The result is kept so that the file is closed before a failed check can return.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    ASSERT_TRUE(written);
}

// Distinct values in scattered slots reveal swapped addresses and shifted tables. Other slots keep
// what they held, so a caller that needs a known start resets the model first.
void RoadsTest::FillModelWithDistinctValues() {
    Model::StdMsgs[0] = "CLEAR\r\nTEXT Welcome\r\nACT STILL 2000";
    Model::StdMsgs[39] = "CLEAR\r\nIMG logo.bmp\r\nACT STILL 500";
    Model::AltMsgs[4] = "CLEAR\r\nTEXT Fire alarm\r\nACT BLINK 4 75\r\nACT STILL 500";
    Model::RegVars[2] = VarDef{"RegVar3", "1.5", "6", "2"};
    Model::CoilVars[7] = VarDef{"CoilVar8", "1", "RUNNING", "STOPPED"};
    Model::DIAddr = 200;
    Model::AIAddr = 1000;
    Model::AltMsgAddr = 500;
    Model::StdMsgAddr = 520;
}

void RoadsTest::SaveDemoProject() {
    FillModelWithDistinctValues();
    Model::ProjectDir = ProjectFolder();
    Model::ProjectName = "Demo";
    ASSERT_TRUE(SaveProjectFile(ProjectFolder(), "Demo"));
    window->EnterProjectState(true);
    SetModified(false);
    // Drops boxes recorded so far, so that a test sees only its own.
    dialogs->messageBoxes.clear();
}

ModalScript::Step RoadsTest::ConnectWith(const std::string& ip, const std::string& port) {
    return [ip, port](QDialog* dialog) {
        auto* address = Control<QLineEdit>(dialog, "txtIP");
        auto* portBox = Control<QLineEdit>(dialog, "txtPort");
        auto* connect = Control<QPushButton>(dialog, "btnOK");
        if (!address || !portBox || !connect) {
            dialog->reject();
            return;
        }
        EXPECT_EQ(dialog->objectName().toStdString(), "frmConnection");
        address->setText(QString::fromLatin1(ip.c_str()));
        portBox->setText(QString::fromLatin1(port.c_str()));
        // Qt ignores a click on a disabled button, which would leave the dialog open.
        EXPECT_TRUE(connect->isEnabled());
        connect->click();
    };
}

// Only the pointer is captured, so the name must outlive the step, as a string literal does.
ModalScript::Step RoadsTest::CancelWith(const char* button) {
    return [button](QDialog* dialog) {
        auto* cancel = Control<QPushButton>(dialog, button);
        if (!cancel) {
            dialog->reject();
            return;
        }
        cancel->click();
    };
}

std::vector<Box> RoadsTest::Boxes() const {
    std::vector<Box> boxes;
    for (const platform::MessageBoxRequest& request : dialogs->messageBoxes) {
        // The title is checked here for each box, which is why Box does not carry it.
        EXPECT_EQ(request.title, platform::kApplicationTitle) << request.text;
        boxes.push_back({request.text, request.buttons, request.icon});
    }
    return boxes;
}

}  // namespace roadstest
