/*
 * Lets the user pick a .tpj project file through linked drive, directory and file lists. A new
 * drive moves the directory list, a new folder refills the file list, and either one turns OK off
 * until a file is selected. FilePath and FileName are taken from the lists on OK.
 */
#include "editor/ui/frmSelFile.h"

#include "editor/ui/DialogConventions.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
}

// Lists the matching files directly in the folder, without descending into sub-folders.
void FileListBox::SetPath(const QString& folder) {
    path_ = folder;
    clear();
    QDir dir(folder);
    dir.setNameFilters({"*.tpj"});
    // The pattern matches without regard to case, as every file name the editor matches.
    addItems(dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase));
}

// Gives an empty text when no row is selected, which File1_Click uses to switch OK.
QString FileListBox::FileName() const {
    const QList<QListWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

frmSelFile::frmSelFile(QWidget* parent) : QDialog(parent) {
    setObjectName("frmSelFile");
    setWindowTitle("Load Project");

    Drive1 = new DriveListBox(this);
    Drive1->setObjectName("Drive1");
    Dir1 = new DirListBox(this);
    Dir1->setObjectName("Dir1");
    File1 = new FileListBox(this);
    File1->setObjectName("File1");
    btnOK = new QPushButton("OK", this);
    btnOK->setObjectName("btnOK");
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");

    auto* folders = new QVBoxLayout;
    folders->addWidget(Drive1);
    folders->addWidget(Dir1);
    auto* lists = new QHBoxLayout;
    lists->addLayout(folders, 3);
    lists->addWidget(File1, 2);
    Dir1->setMinimumSize(260, 240);
    File1->setMinimumWidth(180);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists);
    layout->addLayout(buttons);

    // Load: the lists show the process's current folder; nothing is chosen yet.
    ShowProcessFolder(Drive1, Dir1);
    // The PathChanged connection is made further down, so the first filling has to be done by
    // hand.
    File1->SetPath(Dir1->Path());
    FilePath = PathFromQt(Dir1->Path());
    btnOK->setEnabled(false);

    connect(Drive1, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { Drive1_Change(); });
    connect(Dir1, &DirListBox::PathChanged, this, [this] { Dir1_Change(); });
    // The selection signal covers keyboard moves, and the click signal a click on a row already
    // selected. When both arrive, the second just sets OK to the same state.
    connect(File1, &QListWidget::itemSelectionChanged, this, [this] { File1_Click(); });
    connect(File1, &QListWidget::itemClicked, this, [this] { File1_Click(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOK_Click(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancel_Click(); });
    ApplyDialogConventions(this);
}

void frmSelFile::Drive1_Change() {
    // A refused drive changes nothing: the lists and OK stay as they were.
    if (!MoveDirListToDrive(Drive1, Dir1)) return;
    // A move to a different folder has already run Dir1_Change through PathChanged. This refill
    // also covers a drive whose folder is the one already shown, where no signal is raised.
    File1->SetPath(Dir1->Path());
    btnOK->setEnabled(false);
}

void frmSelFile::Dir1_Change() {
    File1->SetPath(Dir1->Path());
    btnOK->setEnabled(false);
}

void frmSelFile::File1_Click() { btnOK->setEnabled(!File1->FileName().isEmpty()); }

// OK is enabled while a file is selected, so FileName gets a real entry; the folder is read again
// because it may have changed since loading.
void frmSelFile::btnOK_Click() {
    IsCancel = 0;
    FilePath = PathFromQt(Dir1->Path());
    FileName = PathFromQt(File1->FileName());
    done(QDialog::Accepted);
}

void frmSelFile::btnCancel_Click() {
    IsCancel = -1;
    done(QDialog::Rejected);
}
