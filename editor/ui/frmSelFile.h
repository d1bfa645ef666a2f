#pragma once
// The project-file chooser "Load Project": drive, directory and file lists.

#include "editor/ui/frmSelDir.h"

#include <QDialog>
#include <QListWidget>

#include <cstdint>
#include <string>

class QPushButton;

// The file list: the files of one folder whose names match the project pattern "*.tpj" in
// any letter case ("SHOW.TPJ" too), sorted by name without regard to case. The project
// files are opened by name without regard to case, so each listed file opens.
class FileListBox : public QListWidget {
public:
    explicit FileListBox(QWidget* parent = nullptr);
    void SetPath(const QString& folder);
    QString Path() const { return path_; }
    // Name of the selected file; empty when none is selected.
    QString FileName() const;

private:
    QString path_;
};

class frmSelFile : public QDialog {
public:
    explicit frmSelFile(QWidget* parent = nullptr);

    std::string FilePath;  // folder of the chosen file
    std::string FileName;  // chosen file's name with its extension
    std::int16_t IsCancel = -1;

    DriveListBox* Drive1;
    DirListBox* Dir1;
    FileListBox* File1;
    QPushButton* btnOK;
    QPushButton* btnCancel;

private:
    void Drive1_Change();
    void Dir1_Change();
    void File1_Click();
    void btnOK_Click();
    void btnCancel_Click();
};
