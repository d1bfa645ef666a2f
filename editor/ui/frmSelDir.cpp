/*
 * Provides the path conversions, the drive and directory lists and the folder chooser built from
 * them. A drive change moves the directory list, and a refused move sets the drive list back.
 * DirListBox holds the current folder, and the chooser returns that folder on OK.
 */
#include "editor/ui/frmSelDir.h"

#include "editor/ui/DialogConventions.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

QString PathToQt(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

std::string PathFromQt(const QString& path) { return QFile::encodeName(path).toStdString(); }

namespace {

// The added slash makes the match end at a whole folder name: /mnt/usb2 does not lie on /mnt/usb.
// The root needs its own case, since adding a slash to it would give a double one.
bool FolderLiesOn(const QString& folder, const QString& rootPath) {
    if (rootPath == "/") return folder.startsWith('/');
    return folder == rootPath || folder.startsWith(rootPath + '/');
}

}  // namespace

DriveListBox::DriveListBox(QWidget* parent) : QComboBox(parent) {
    QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();
    std::sort(volumes.begin(), volumes.end(),
              [](const QStorageInfo& a, const QStorageInfo& b) { return a.rootPath() < b.rootPath(); });
    for (const QStorageInfo& volume : volumes) {
        // Volumes that are not valid, or whose mount point is not a folder, could not be listed
        // and are left out.
        if (!volume.isValid() || !QFileInfo(volume.rootPath()).isDir()) continue;
        AddDrive(volume.rootPath(), volume.name());
    }
    ShowDriveOf(QDir::currentPath());
}

void DriveListBox::AddDrive(const QString& rootPath, const QString& label) {
    // Several mounts can share one root folder; the first one added stands for them all.
    if (findData(rootPath) >= 0) return;
    const QString text = label.isEmpty() ? rootPath : rootPath + "  [" + label + "]";
    // The first item added to an empty combo box becomes current, which would otherwise raise a
    // change.
    QSignalBlocker quiet(this);
    addItem(text, rootPath);
}

QString DriveListBox::Drive() const { return currentData().toString(); }

// Mounts nest, so the longest matching root wins: for /home/a, with / and /home listed, /home is
// chosen. Returns -1 when no root matches.
int DriveListBox::IndexOfDriveHolding(const QString& folder) const {
    int best = -1;
    int bestLength = -1;
    for (int i = 0; i < count(); ++i) {
        const QString root = itemData(i).toString();
        if (FolderLiesOn(folder, root) && root.length() > bestLength) {
            best = i;
            bestLength = root.length();
        }
    }
    return best;
}

void DriveListBox::ShowDriveOf(const QString& folder) {
    const int index = IndexOfDriveHolding(folder);
    if (index < 0) return;
    QSignalBlocker quiet(this);
    setCurrentIndex(index);
}

QString DriveListBox::CurrentFolderOf(const QString& rootPath) {
    const QString current = QDir::currentPath();
    if (QStorageInfo(current).rootPath() == rootPath) return current;
    return rootPath;
}

DirListBox::DirListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The path is copied out of the item first, because SetPath clears the list and so deletes
    // that item.
    connect(this, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { SetPath(item->data(Qt::UserRole).toString()); });
}

// Indents three blanks per level, so depth 2 gets six. The full path is kept as item data because
// the text shows just one indented name.
void DirListBox::AddEntry(const QString& text, const QString& fullPath, int depth, bool open) {
    auto* item = new QListWidgetItem(
        style()->standardIcon(open ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon),
        QString(depth * 3, ' ') + text, this);
    item->setData(Qt::UserRole, fullPath);
}

bool DirListBox::SetPath(const QString& folder) {
    const QString target = QDir::cleanPath(QDir(folder).absolutePath());
    QDir dir(target);
    // A folder that cannot be listed is refused; the list stays on the one it shows.
    if (!dir.exists() || !dir.isReadable()) return false;
    // Read before the list is cleared, while path_ still names the old folder.
    const QStringList subFolders =
        dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);

    clear();
    int depth = 0;
    AddEntry("/", "/", depth, true);
    QString walked;
    // For /home/a this adds /, then home at depth 1 and a at depth 2; the sub-folders follow at
    // depth 3.
    for (const QString& part : target.split('/', Qt::SkipEmptyParts)) {
        walked += '/' + part;
        AddEntry(part, walked, ++depth, true);
    }
    // Taken before the sub-folders are added, while the last row is still the folder itself.
    QListWidgetItem* current = item(count() - 1);
    for (const QString& sub : subFolders)
        AddEntry(sub, target == "/" ? '/' + sub : target + '/' + sub, depth + 1, false);
    setCurrentItem(current);
    scrollToItem(current);

    // path_ is set before the signal, so a handler that calls Path() gets the new folder. Opening
    // the same folder again refreshes the rows without a signal.
    const bool changed = target != path_;
    path_ = target;
    if (changed) emit PathChanged();
    return true;
}

void ShowProcessFolder(DriveListBox* drive, DirListBox* dir) {
    // A current folder that has gone or cannot be read leaves the lists on the root.
    if (!dir->SetPath(QDir::currentPath())) dir->SetPath("/");
    drive->ShowDriveOf(dir->Path());
}

bool MoveDirListToDrive(DriveListBox* drive, DirListBox* dir) {
    if (dir->SetPath(DriveListBox::CurrentFolderOf(drive->Drive()))) return true;
    // ShowDriveOf blocks signals, so going back does not start another drive change.
    drive->ShowDriveOf(dir->Path());
    return false;
}

frmSelDir::frmSelDir(QWidget* parent) : QDialog(parent) {
    setObjectName("frmSelDir");
    setWindowTitle("Choose directory");

    Label1 = new QLabel("Drive :", this);
    Label1->setObjectName("Label1");
    Drive1 = new DriveListBox(this);
    Drive1->setObjectName("Drive1");
    Label2 = new QLabel("Directory name :", this);
    Label2->setObjectName("Label2");
    Dir1 = new DirListBox(this);
    Dir1->setObjectName("Dir1");
    Dir1->setMinimumSize(300, 240);
    QHBoxLayout* buttons = MakeOkCancelRow(this, btnOK, btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Drive1);
    layout->addWidget(Label2);
    layout->addWidget(Dir1);
    layout->addLayout(buttons);

    // Load: the lists show the current drive and the process's current folder.
    ShowProcessFolder(Drive1, Dir1);

    connect(Drive1, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { Drive1_Change(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOK_Click(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancel_Click(); });
    ApplyDialogConventions(this);
}

void frmSelDir::Drive1_Change() { MoveDirListToDrive(Drive1, Dir1); }

void frmSelDir::btnOK_Click() {
    IsCancel = 0;
    // Takes the opened folder, not the highlighted row: a sub-folder that is selected but not
    // opened is not returned.
    FullPath = PathFromQt(Dir1->Path());
    done(QDialog::Accepted);
}

void frmSelDir::btnCancel_Click() {
    IsCancel = -1;
    done(QDialog::Rejected);
}
