#pragma once
// The folder chooser "Choose directory", and the drive and directory lists that it shares
// with the project-file chooser.

#include <QComboBox>
#include <QDialog>
#include <QListWidget>
#include <QString>

#include <cstdint>
#include <string>

class QLabel;
class QPushButton;

// Paths travel through the model as the file system's own bytes, so that a folder with any
// name is found again by the file layer.
QString PathToQt(const std::string& path);
std::string PathFromQt(const QString& path);

// The drive list: one item per mounted volume, its root folder kept in the item's data.
class DriveListBox : public QComboBox {
public:
    explicit DriveListBox(QWidget* parent = nullptr);
    // Adds a volume by its root folder (the constructor adds every mounted one).
    void AddDrive(const QString& rootPath, const QString& label = QString());
    // Root folder of the chosen volume.
    QString Drive() const;
    // Chooses the volume that holds the folder, without raising a change.
    void ShowDriveOf(const QString& folder);
    // The folder a change of drive moves to: the process's current folder when it lies on
    // that volume, otherwise the volume's root.
    static QString CurrentFolderOf(const QString& rootPath);

private:
    int IndexOfDriveHolding(const QString& folder) const;
};

// The directory list: the current folder with its ancestors above it and its sub-folders
// below; opening an entry (double click or Enter) makes it the current folder.
class DirListBox : public QListWidget {
    Q_OBJECT
public:
    explicit DirListBox(QWidget* parent = nullptr);
    QString Path() const { return path_; }
    // Makes the folder current; refuses (and keeps the current one) when it cannot be read.
    bool SetPath(const QString& folder);

signals:
    // The current folder changed.
    void PathChanged();

private:
    void AddEntry(const QString& text, const QString& fullPath, int depth, bool open);
    QString path_;
};

// Load step of the choosers: the lists show the process's current folder and its drive.
void ShowProcessFolder(DriveListBox* drive, DirListBox* dir);

// A change of drive moves the directory list to the drive's current folder. A drive that
// cannot be read is refused: the drive list goes back to the folder the directory list
// still shows. Returns whether the move was made.
bool MoveDirListToDrive(DriveListBox* drive, DirListBox* dir);

class frmSelDir : public QDialog {
public:
    explicit frmSelDir(QWidget* parent = nullptr);

    std::int16_t IsCancel = -1;
    std::string FullPath;

    QLabel* Label1;
    DriveListBox* Drive1;
    QLabel* Label2;
    DirListBox* Dir1;
    QPushButton* btnOK;
    QPushButton* btnCancel;

private:
    void Drive1_Change();
    void btnOK_Click();
    void btnCancel_Click();
};
