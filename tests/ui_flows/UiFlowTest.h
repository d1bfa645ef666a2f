#pragma once
// Common ground of the flow and dialog tests: a fresh temporary folder as the editor's own
// folder and as the process's current folder, the empty default project, scripted message
// boxes and file dialogs, and a main view that records what the flows ask of it.

#include "editor/model/ProjectModel.h"
#include "platform/Dialogs.h"
#include "platform/TextFile.h"
#include "tests/ui_flows/ModalScript.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

class RecordingView : public MainView {
public:
    void RefreshMainView() override { calls.push_back("Refresh"); }
    void EnterNoProjectState() override { calls.push_back("NoProject"); }
    void ShowBareCaption() override { calls.push_back("BareCaption"); }
    void ShowModifiedState(bool modified) override { calls.push_back(modified ? "Modified:1" : "Modified:0"); }
    void EnterProjectState(bool enableUploadButton) override {
        calls.push_back(enableUploadButton ? "ProjectState:upload" : "ProjectState");
    }
    void ShowProjectName() override { calls.push_back("ShowProjectName:" + Model::ProjectName); }
    std::vector<std::string> calls;
};

class UiFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp_.isValid());
        previousCurrent_ = QDir::currentPath();
        ASSERT_TRUE(QDir().mkpath(temp_.path() + "/program"));
        ASSERT_TRUE(QDir().mkpath(temp_.path() + "/work"));
        programFolder = (temp_.path() + "/program").toStdString();
        workFolder = (temp_.path() + "/work").toStdString();
        platform::SetProgramFolderForTesting(programFolder);
        QDir::setCurrent(QString::fromStdString(workFolder));
        Model::History.fill("");
        SetMainView(nullptr);
        ResetProject();
    }

    void TearDown() override {
        SetMainView(nullptr);
        QDir::setCurrent(previousCurrent_);
    }

    void UseRecordingView() { SetMainView(&view); }

    static void WriteFile(const std::string& path, const std::string& bytes) {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }

    static void MakeFolder(const std::string& path) { ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path))); }

    std::string programFolder;
    std::string workFolder;
    platform::ScriptedDialogs dialogs;
    RecordingView view;

private:
    QTemporaryDir temp_;
    QString previousCurrent_;
};

// Clicks a named button of a dialog; when it is missing the dialog is closed so the test
// cannot hang on it.
inline void Click(QDialog* dialog, const char* button) {
    auto* control = dialog->findChild<QAbstractButton*>(button);
    EXPECT_NE(control, nullptr) << "no button " << button;
    if (!control) {
        dialog->reject();
        return;
    }
    EXPECT_TRUE(control->isEnabled()) << button << " is disabled";
    control->click();
    if (!control->isEnabled() && dialog->isVisible()) dialog->reject();
}
