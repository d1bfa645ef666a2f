#pragma once
// A fresh main window per test, over a temporary program folder (where the recent-projects
// file lives), with every message box and file dialog answered by a script.

#include "editor/ui/frmMain.h"
#include "editor/ui/frmMainScriptBox.h"
#include "platform/Dialogs.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class QTreeWidgetItem;

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the window (again); tests that prepare the program folder call it afterwards.
    void CreateWindow();

    template <typename Control>
    Control* Find(const char* name) const {
        Control* control = window->findChild<Control*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << "no control " << name;
        return control;
    }

    // The window's project commands and panels switched on, as after a new project.
    void OpenProjectState() { window->EnterProjectState(true); }

    // The node of a tree by its key.
    QTreeWidgetItem* Node(const QTreeWidget* tree, const std::string& key) const;

    // The enabled state of the switched commands, as one readable line.
    std::string CommandStates() const;

    std::string Folder() const { return folder->path().toStdString(); }
    std::string FilePath(const std::string& name) const { return Folder() + "/" + name; }

    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<platform::ScriptedDialogs> dialogs;
    std::unique_ptr<frmMain> window;
    // The procedures that the window's commands ran, by name, in order.
    std::vector<std::string> ran;
};

// Writes bytes to a file (for prepared recent-projects files).
void WriteFileBytes(const std::string& path, const std::string& bytes);
