/*
 * Asks for a project name and folder and accepts them once no project file of that name is found
 * there. The folder shown is held in location_, which Browse replaces through frmSelDir; PName,
 * PPath and IsCancel are settled in btnOK_Click for the caller to read.
 */
#include "editor/ui/frmNewProject.h"

#include "editor/model/ProjectModel.h"
#include "editor/ui/DialogConventions.h"
#include "editor/ui/frmSelDir.h"
#include "platform/CaseInsensitivePath.h"
#include "platform/Dialogs.h"
#include "platform/TextFile.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

frmNewProject::frmNewProject(QWidget* parent) : QDialog(parent) {
    setObjectName("frmNewProject");
    setWindowTitle("Create New Project");

    Frame1 = new QGroupBox("Project Name:", this);
    Frame1->setObjectName("Frame1");
    txtProjName = new QLineEdit(Frame1);
    txtProjName->setObjectName("txtProjName");
    auto* frameLayout = new QVBoxLayout(Frame1);
    frameLayout->addWidget(txtProjName);

    Label1 = new QLabel("Project Location:", this);
    Label1->setObjectName("Label1");
    txtLocation = new QLineEdit(this);
    txtLocation->setObjectName("txtLocation");
    MakeDisplayOnly(txtLocation);
    btnBrowse = new QPushButton("Browse", this);
    btnBrowse->setObjectName("btnBrowse");
    auto* location = new QHBoxLayout;
    location->addWidget(txtLocation, 1);
    location->addWidget(btnBrowse);

    QHBoxLayout* buttons = MakeOkCancelRow(this, btnOK, btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame1);
    layout->addWidget(Label1);
    layout->addLayout(location);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    setMinimumWidth(440);

    // Load: the project goes into the editor's own folder unless Browse picks another.
    PPath = platform::ProgramFolder();
    ShowLocation(PPath);
    // The name box starts empty and raises no change until it is edited, so OK has to be turned
    // off here.
    btnOK->setEnabled(false);

    connect(txtProjName, &QLineEdit::textChanged, this, [this] { txtProjName_Change(); });
    connect(btnBrowse, &QPushButton::clicked, this, [this] { btnBrowse_Click(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOK_Click(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancel_Click(); });
    ApplyDialogConventions(this);
}

// Keeps the folder's own bytes beside the displayed text; btnOK_Click uses location_, so nothing
// depends on converting the box's text back.
void frmNewProject::ShowLocation(const std::string& folder) {
    location_ = folder;
    txtLocation->setText(PathToQt(folder));
}

void frmNewProject::txtProjName_Change() {
    // Trimming serves this test alone: a name of blanks keeps OK off, while other names keep their
    // blanks.
    btnOK->setEnabled(!platform::TrimBlanks(PathFromQt(txtProjName->text())).empty());
}

void frmNewProject::btnBrowse_Click() {
    // The unique_ptr deletes the chooser on return; with its parent alone it would live as long as
    // this dialog.
    auto chooser = std::make_unique<frmSelDir>(this);
    chooser->exec();
    // IsCancel starts at -1, so closing the chooser by its window box also leaves the location
    // unchanged.
    if (chooser->IsCancel == 0) ShowLocation(chooser->FullPath);
}

void frmNewProject::btnOK_Click() {
    const std::string name = PathFromQt(txtProjName->text());
    // A file of that name, of any length and in any letter case, is never replaced by a new
    // project: the save writes to the file that is there under the name in any case.
    if (platform::FileLength(platform::ResolvePathNoCase(ProjectFilePath(location_, name + ".tpj")))) {
        platform::ShowMessageBox("project file already exist", platform::MsgButtons::OK,
                                 platform::MsgIcon::Exclamation);
        // The dialog stays open with IsCancel and the results untouched, so another name can be
        // tried.
        return;
    }
    PName = name;
    PPath = location_;
    IsCancel = 0;
    done(QDialog::Accepted);
}

void frmNewProject::btnCancel_Click() {
    IsCancel = -1;
    done(QDialog::Rejected);
}
