/*
 * Lets the user pick a project from the recent ones or browse for a project file, and leaves the
 * choice in ProjPath and ProjName for the caller. Both ways of choosing fill the same two members,
 * show the full path and enable OK, so the latest choice wins. IsCancel tells the caller whether
 * the choice counts: it is 0 only after OK.
 */
#include "editor/ui/frmLoadProject.h"

#include "editor/model/ProjectModel.h"
#include "editor/ui/DialogConventions.h"
#include "editor/ui/frmSelFile.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace {
// These indexes serve both the shown text and the Qt::UserRole data of a row.
constexpr int kFileColumn = 0;
constexpr int kFolderColumn = 1;
}  // namespace

frmLoadProject::frmLoadProject(QWidget* parent) : QDialog(parent) {
    setObjectName("frmLoadProject");
    setWindowTitle("Open Existing Project");

    Frame1 = new QGroupBox("Existing Project:", this);
    Frame1->setObjectName("Frame1");
    txtFileName = new QLineEdit(Frame1);
    txtFileName->setObjectName("txtFileName");
    MakeDisplayOnly(txtFileName);
    btnBrowse = new QPushButton("Browse", Frame1);
    btnBrowse->setObjectName("btnBrowse");
    auto* frameLayout = new QHBoxLayout(Frame1);
    frameLayout->addWidget(txtFileName, 1);
    frameLayout->addWidget(btnBrowse);

    Label1 = new QLabel("Existing Project List:", this);
    Label1->setObjectName("Label1");
    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName("ListView1");
    ListView1->setColumnCount(2);
    ListView1->setHeaderLabels({"File", "Folder"});
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->header()->resizeSection(kFileColumn, 160);
    ListView1->setMinimumSize(460, 160);

    // This call sets btnOK and btnCancel, so it must come before the lines that use them.
    QHBoxLayout* buttons = MakeOkCancelRow(this, btnOK, btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame1);
    layout->addWidget(Label1);
    layout->addWidget(ListView1);
    layout->addLayout(buttons);

    btnOK->setEnabled(false);
    FillFromHistory();

    // A row is chosen by a click or by moving the selection with the keys; a double click
    // only chooses it.
    connect(ListView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { ListView1_ItemClick(item); });
    // Both signals are needed. Moving with the keys changes the selection without a click, while
    // clicking the row that is already selected, for example after a browse, gives only
    // itemClicked. A click that does both runs the handler twice with the same result.
    connect(ListView1, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QList<QTreeWidgetItem*> selected = ListView1->selectedItems();
        if (!selected.isEmpty()) ListView1_ItemClick(selected.first());
    });
    connect(btnBrowse, &QPushButton::clicked, this, [this] { btnBrowse_Click(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOK_Click(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancel_Click(); });
    ApplyDialogConventions(this);
}

// An entry is a folder, a slash and a name without extension: "/home/demo/Sign" gives the file
// "Sign" and the folder "/home/demo". An entry without a slash is skipped, whereas an empty one
// ends the list.
void frmLoadProject::FillFromHistory() {
    for (const std::string& entry : Model::History) {
        if (entry.empty()) break;  // the list ends at the first empty slot
        const std::string::size_type separator = entry.rfind('/');
        if (separator == std::string::npos) continue;
        auto* row = new QTreeWidgetItem(ListView1);
        row->setText(kFileColumn, PathToQt(entry.substr(separator + 1)));
        row->setText(kFolderColumn, PathToQt(entry.substr(0, separator)));
        // The original bytes are kept beside the shown text, so that ListView1_ItemClick gets the
        // path back without converting it from display text.
        row->setData(kFileColumn, Qt::UserRole, QByteArray::fromStdString(entry.substr(separator + 1)));
        row->setData(kFolderColumn, Qt::UserRole, QByteArray::fromStdString(entry.substr(0, separator)));
    }
}

void frmLoadProject::ListView1_ItemClick(QTreeWidgetItem* item) {
    if (!item) return;
    ProjPath = item->data(kFolderColumn, Qt::UserRole).toByteArray().toStdString();
    ProjName = item->data(kFileColumn, Qt::UserRole).toByteArray().toStdString();
    txtFileName->setText(PathToQt(ProjectFilePath(ProjPath, ProjName + ".tpj")));
    btnOK->setEnabled(true);
}

void frmLoadProject::btnBrowse_Click() {
    auto chooser = std::make_unique<frmSelFile>(this);
    chooser->exec();
    // After a cancelled browse the earlier choice, its shown path and the state of OK stay as they
    // were.
    if (chooser->IsCancel == 0) {
        txtFileName->setText(PathToQt(ProjectFilePath(chooser->FilePath, chooser->FileName)));
        ProjPath = chooser->FilePath;
        // The chooser lists only names ending in ".tpj": dropping four characters leaves the name.
        const std::string& file = chooser->FileName;
        // "Sign.tpj" has 8 characters, so the first 4, "Sign", remain. The size test keeps the
        // subtraction from wrapping round on a shorter name.
        ProjName = file.size() >= 4 ? file.substr(0, file.size() - 4) : std::string();
        btnOK->setEnabled(true);
    }
}

void frmLoadProject::btnOK_Click() {
    // Set before done, which ends exec and lets the caller read the members.
    IsCancel = 0;
    done(QDialog::Accepted);
}

void frmLoadProject::btnCancel_Click() {
    // Closing the dialog by its title bar does not pass here; IsCancel then still holds its
    // initial -1.
    IsCancel = -1;
    done(QDialog::Rejected);
}
