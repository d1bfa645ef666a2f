#pragma once
// A main window whose control comes from a temporary registry holding the built library,
// a stand-in device on 127.0.0.1 with its file service, a project folder, and every message
// box answered by a script. The control's upload package goes to a working folder of the
// test, its lower-case copies to a temporary folder of the test.

#include "editor/ui/frmMain.h"
#include "platform/Dialogs.h"
#include "tests/standin/StandinDevice.h"
#include "tests/standin/StandinFiles.h"
#include "tests/ui_flows/ModalScript.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace roadstest {

using namespace std::chrono_literals;

// The password the stand-in accepts and the control's password file holds; never printed.
extern const char* const kDevicePassword;

std::optional<std::string> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
// The names of a folder's entries, sorted.
std::vector<std::string> FolderEntries(const std::string& folder);
// Bytes that a text-file layer would not carry unchanged: every byte value, CR, LF, NUL.
std::string BitmapBytes(int seed);

struct Box {
    std::string text;
    platform::MsgButtons buttons;
    platform::MsgIcon icon;
    bool operator==(const Box& other) const {
        return text == other.text && buttons == other.buttons && icon == other.icon;
    }
};
void PrintTo(const Box& box, std::ostream* out);

class RoadsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Registers the built control into the test's registry.
    void RegisterControl();
    // A fresh window (its control is created from the registry as it stands).
    void CreateWindow();
    // Writes the password file (owner only).
    void WritePasswordFile(const std::string& password);

    // A saved project "Demo" in the project folder, as after Save: the project file and the
    // five device files, no unsaved changes, the project's commands on.
    void SaveDemoProject();
    // The model's values that a device round trip carries.
    static void FillModelWithDistinctValues();

    // Answers the connection dialog with the address and port and presses Connect.
    static ModalScript::Step ConnectWith(const std::string& ip, const std::string& port);
    static ModalScript::Step CancelWith(const char* button = "btnCancel");
    std::string DevicePort() const { return std::to_string(device->Port()); }

    std::vector<Box> Boxes() const;

    std::string Root() const { return root->path().toStdString(); }
    std::string ProgramFolder() const { return Root() + "/program"; }
    std::string ProjectFolder() const { return Root() + "/project"; }
    std::string TempFolder() const { return Root() + "/tmp"; }
    std::string Registry() const { return Root() + "/registry"; }
    std::string PasswordFile() const { return Root() + "/lodrix-password"; }

    std::unique_ptr<QTemporaryDir> root;
    std::unique_ptr<platform::ScriptedDialogs> dialogs;
    std::unique_ptr<standin::Device> device;
    std::unique_ptr<standin::FileService> files;
    std::unique_ptr<frmMain> window;

private:
    std::map<std::string, std::optional<std::string>> savedEnvironment_;
    std::string savedDirectory_;
    void SetEnvironment(const char* name, const std::string& value);
};

}  // namespace roadstest
