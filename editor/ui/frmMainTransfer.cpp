// frmMain: the upload and download roads, with the window's file-transfer control and its
// bitmap list, the connection dialog and the new-project dialog.
#include "editor/ui/frmMain.h"

#include "editor/transfer/DocTsfModule.h"
#include "editor/ui/DocMgrModule.h"
#include "editor/ui/Latin1Text.h"
#include "editor/ui/frmConnection.h"
#include "editor/ui/frmNewProject.h"

#include <QLineEdit>

#include <cstdio>
#include <memory>

namespace {

DocTsf::RoadHooks MakeRoadHooks(FileList& bmpList) {
    DocTsf::RoadHooks hooks;
    // The connection dialog stays loaded from its showing until the road unloads it.
    auto dialog = std::make_shared<std::unique_ptr<frmConnection>>();
    hooks.openConnectionDialog = [dialog]() -> std::optional<DocTsf::ConnectionChoice> {
        *dialog = std::make_unique<frmConnection>();  // modal, without an owner
        (*dialog)->exec();
        if ((*dialog)->IsCancel != 0) return std::nullopt;
        return DocTsf::ConnectionChoice{ToLatin1((*dialog)->txtIP), ToLatin1((*dialog)->txtPort)};
    };
    hooks.unloadConnectionDialog = [dialog] { dialog->reset(); };
    hooks.askNewProject = []() -> std::optional<DocTsf::NewProjectChoice> {
        auto project = std::make_unique<frmNewProject>(DialogOwner());
        project->setWindowTitle(DocTsf::kDownloadProjectCaption);
        project->exec();
        if (project->IsCancel != 0) return std::nullopt;
        return DocTsf::NewProjectChoice{project->PPath, project->PName};
    };
    hooks.listBitmaps = [&bmpList](const std::string& folder) -> std::optional<std::vector<std::string>> {
        bmpList.Path = folder;
        if (!bmpList.Refresh()) return std::nullopt;
        return bmpList.Entries();
    };
    return hooks;
}

}  // namespace

// Creates the window's control and hands the Link commands to the roads.
void frmMain::ConnectTransfer() {
    std::string error;
    Lodrix1 = DocTsf::CreateTransferControl(&error);
    // The window opens without it; every upload and download then fails to connect.
    if (!Lodrix1) std::fprintf(stderr, "TarvoUI: the file-transfer control is not available: %s\n", error.c_str());

    procedures.uploadToDevice = [this] { UploadToDevice(); };
    procedures.downloadFromDevice = [this] { DownloadFromDevice(); };
}

void frmMain::UploadToDevice() { DocTsf::UploadToDevice(Lodrix1.Get(), MakeRoadHooks(bmpList)); }

void frmMain::DownloadFromDevice() { DocTsf::DownloadFromDevice(Lodrix1.Get(), MakeRoadHooks(bmpList)); }
