/*
 * Builds and tears down the surroundings of each window test: a temporary program folder, scripted
 * dialogs and a new main window. SetUp creates them in that order and TearDown releases them in
 * reverse, so the window always has its folder and dialogs. CreateWindow replaces the window's
 * outgoing procedures with recorders that append their names to a shared list, so a test can see
 * which command ran without its real effect. The remaining helpers find tree nodes and condense
 * the command states into one comparable line.
 */
#include "tests/ui_main/MainWindowTest.h"

#include "platform/TextFile.h"

#include <QAction>
#include <QDir>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cstdlib>
#include <fstream>

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

void MainWindowTest::SetUp() {
    QString base = QString::fromLocal8Bit(std::getenv("TARVO_TEST_TMP") ? std::getenv("TARVO_TEST_TMP") : "");
    if (base.isEmpty()) base = QDir::tempPath();
    QDir().mkpath(base);
    folder = std::make_unique<QTemporaryDir>(base + "/ui_main-XXXXXX");
    ASSERT_TRUE(folder->isValid());
    // This must come before CreateWindow, so that the window starts out with the test's own
    // folder.
    platform::SetProgramFolderForTesting(Folder());
    dialogs = std::make_unique<platform::ScriptedDialogs>();
    CreateWindow();
}

void MainWindowTest::CreateWindow() {
    // The old window is destroyed before the new one is built, so two never exist together.
    window.reset();
    window = std::make_unique<frmMain>();
    auto record = [this](const char* name) { return [this, name] { ran.push_back(name); }; };
    frmMain::Procedures& p = window->procedures;
    p.newProjectWithPrompt = record("NewProjectWithPrompt");
    p.openProjectWithPrompt = record("OpenProjectWithPrompt");
    p.saveProject = record("SaveProjectFile");
    p.saveCurrentProject = record("SaveCurrentProject");
    p.saveProjectAs = record("SaveProjectAs");
    p.showAboutBox = record("ShowAboutBox");
    p.runStartupChoice = record("RunStartupChoice");
    p.runMessageWizard = [this](QWidget*) {
        ran.push_back("RunMessageWizard");
        return std::string();
    };
    p.openDocument = [this](const QUrl&) { ran.push_back("OpenDocument"); };
    p.uploadToDevice = record("UploadToDevice");
    p.downloadFromDevice = record("DownloadFromDevice");
}

void MainWindowTest::TearDown() {
    window.reset();
    dialogs.reset();
    folder.reset();
}

QTreeWidgetItem* MainWindowTest::Node(const QTreeWidget* tree, const std::string& key) const {
    // The iterator takes a non-const tree, hence the cast; nothing is changed. It also visits
    // nested nodes, and an unknown key fails the test and gives null.
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it)
        if (frmMain::NodeKeyOf(*it) == key) return *it;
    ADD_FAILURE() << "no node " << key;
    return nullptr;
}

std::string MainWindowTest::CommandStates() const {
    auto on = [](bool enabled) { return enabled ? "1" : "0"; };
    std::string text;
    text += std::string("save=") + on(window->miFileSave->isEnabled()) + on(window->ToolbarButton(3)->isEnabled());
    text += std::string(" saveAs=") + on(window->miFileSaveAs->isEnabled());
    text += std::string(" upload=") + on(window->miLinkUpload->isEnabled()) + on(window->ToolbarButton(5)->isEnabled());
    text += std::string(" options=") + on(window->miOptionSystemCfg->isEnabled()) +
            on(window->miOptionModbusSetting->isEnabled()) + on(window->miVarLst->isEnabled()) +
            on(window->miOptionMsgLst->isEnabled());
    text += std::string(" tree=") + on(window->trvSystem->isEnabled());
    text += std::string(" tabs=") + on(window->tabDetails->isEnabled());
    return text;
}
