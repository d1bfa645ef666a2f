#include "editor/ui/DocMgrModule.h"

#include "editor/files/ProjectFile.h"
#include "editor/model/ProjectModel.h"
#include "editor/ui/frmLic.h"
#include "editor/ui/frmLoadProject.h"
#include "editor/ui/frmNewProject.h"
#include "editor/ui/frmStartup.h"
#include "platform/Dialogs.h"

#include <exception>
#include <memory>
#include <optional>

namespace {

QWidget* g_owner = nullptr;

// Asks whether to save unsaved changes first. The save's result is not looked at: a failed
// save has shown its own message, and the flow goes on and discards the changes.
void OfferToSave(const char* question) {
    if (!Model::Modified) return;
    if (platform::ShowMessageBox(question, platform::MsgButtons::YesNo, platform::MsgIcon::Information) ==
        platform::MsgResult::Yes)
        SaveCurrentProject();
}

// A new or opened project: the details tabs, the tree, the Option items and Upload come on.
void EnterProjectState() {
    if (MainView* view = CurrentMainView()) view->EnterProjectState(true);
}

void RefreshView() {
    if (MainView* view = CurrentMainView()) view->RefreshMainView();
}

struct ChosenProjectFile {
    std::string folder;
    std::string name;
};

// Folder and project name from a full path: the folder before the last separator, the name
// after it less its last four characters (the extension, whatever it is).
std::optional<ChosenProjectFile> SplitChosenPath(const std::string& path) {
    const std::string::size_type separator = path.rfind('/');
    if (separator == std::string::npos) return std::nullopt;
    const std::string file = path.substr(separator + 1);
    if (file.size() < 4) return std::nullopt;
    return ChosenProjectFile{path.substr(0, separator), file.substr(0, file.size() - 4)};
}

}  // namespace

void SetDialogOwner(QWidget* owner) { g_owner = owner; }
QWidget* DialogOwner() { return g_owner; }

void NewProjectWithPrompt() {
    OfferToSave("Do you want to save current project before create new one?");
    ResetProject();
    NewProject();
}

void OpenProjectWithPrompt() {
    OfferToSave("Do you want to save current project before open new one?");
    ResetProject();
    OpenProject();
}

void NewProject() {
    auto dialog = std::make_unique<frmNewProject>(DialogOwner());
    dialog->exec();
    if (dialog->IsCancel == 0) {
        // Nothing is written yet: the files come into being at the first save.
        Model::ProjectDir = dialog->PPath;
        Model::ProjectName = dialog->PName;
        RefreshView();
        SetModified(true);
        EnterProjectState();
    }
}

void OpenProject() {
    auto dialog = std::make_unique<frmLoadProject>(DialogOwner());
    dialog->exec();
    if (dialog->IsCancel != 0) return;
    // A failed load has shown its message; the editor keeps the reset project.
    if (!LoadProjectFile(ProjectFilePath(dialog->ProjPath, dialog->ProjName + ".tpj"))) return;
    Model::ProjectDir = dialog->ProjPath;
    Model::ProjectName = dialog->ProjName;
    RefreshView();
    SetModified(false);
    EnterProjectState();
}

void RunStartupChoice() {
    auto dialog = std::make_unique<frmStartup>(DialogOwner());
    dialog->exec();
    // Closed without OK: the empty default project stays.
    if (dialog->IsCanceled != 0) return;
    if (dialog->bCreateNew)
        NewProject();
    else
        OpenProject();
}

void SaveProjectAs() {
    std::optional<ChosenProjectFile> chosen;
    try {
        platform::FileDialogRequest request;
        request.kind = platform::FileDialogRequest::Kind::Save;
        request.defaultExtension = "tpj";
        request.filter = "Tarvo Project(*tpj)|*.tpj";
        request.initialName = Model::ProjectName;
        request.confirmOverwrite = true;
        const std::optional<std::string> path = platform::ShowFileDialog(request);
        if (!path) return;
        chosen = SplitChosenPath(*path);
    } catch (const std::exception&) {
        // Every failure outside the save itself ends the command silently.
        return;
    }
    if (!chosen) return;
    // The save runs under the old name; only a successful save takes over the new one.
    if (!SaveProjectFile(chosen->folder, chosen->name)) return;
    Model::ProjectDir = chosen->folder;
    Model::ProjectName = chosen->name;
    // The caption, the System tab and the recent-projects list show the new name at once.
    if (MainView* view = CurrentMainView()) view->ShowProjectName();
    UpdateHistory();
}

void ShowAboutBox() {
    // A freshly loaded box each time; OK unloads it.
    frmLic box(DialogOwner());
    box.exec();
}
