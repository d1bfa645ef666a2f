// frmMain: what the menu items and the toolbar's buttons run.
#include "editor/ui/frmMain.h"

#include "editor/ui/frmMainLogic.h"
#include "platform/TextFile.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QUrl>

namespace {

void Run(const std::function<void()>& procedure) {
    if (procedure) procedure();
}

}  // namespace

void frmMain::miFileNew_Click() { Run(procedures.newProjectWithPrompt); }
void frmMain::miFileOpen_Click() { Run(procedures.openProjectWithPrompt); }
void frmMain::miFileSave_Click() { Run(procedures.saveProject); }
void frmMain::miFileSaveAs_Click() { Run(procedures.saveProjectAs); }

// Ends the program at once: no question, no close handling; unsaved changes are dropped.
void frmMain::miFileExit_Click() { QCoreApplication::exit(0); }

// The Link commands start the upload and download roads.
void frmMain::miLinkUpload_Click() { Run(procedures.uploadToDevice); }
void frmMain::miLinkDownload_Click() { Run(procedures.downloadFromDevice); }

void frmMain::miOptionSystemCfg_Click() { SelectTab(0); }
void frmMain::miOptionModbusSetting_Click() { SelectTab(1); }
void frmMain::miVarLst_Click() { SelectTab(2); }
void frmMain::miOptionMsgLst_Click() { SelectTab(3); }

// Opens "tarvo102.chm" in the editor's own folder with the desktop's "open"; the outcome is
// not looked at, so a missing file or one that no program opens shows nothing.
void frmMain::miHelpContext_Click() {
    const std::string path = platform::ProgramFolder() + "/tarvo102.chm";
    if (procedures.openDocument) procedures.openDocument(QUrl::fromLocalFile(QFile::decodeName(path.c_str())));
}

void frmMain::miHelpAbout_Click() { Run(procedures.showAboutBox); }

void frmMain::ToolbarMain_ButtonClick(QAction* button) {
    if (!button) return;
    switch (ToolbarCommandForKey(button->data().toString().toLatin1().toStdString())) {
    case ToolbarCommand::NewProject: Run(procedures.newProjectWithPrompt); break;
    case ToolbarCommand::OpenProject: Run(procedures.openProjectWithPrompt); break;
    case ToolbarCommand::SaveProject: Run(procedures.saveCurrentProject); break;
    case ToolbarCommand::Upload: Run(procedures.uploadToDevice); break;
    case ToolbarCommand::Download: Run(procedures.downloadFromDevice); break;
    case ToolbarCommand::None: break;
    }
}
