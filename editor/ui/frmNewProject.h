#pragma once
// The new-project dialog "Create New Project": a project name and the folder it goes in.
// The download road shows it under a caption of its own.

#include <QDialog>

#include <cstdint>
#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class frmNewProject : public QDialog {
public:
    explicit frmNewProject(QWidget* parent = nullptr);

    std::int16_t IsCancel = -1;
    std::string PPath;  // the chosen folder; the editor's own folder at load
    std::string PName;  // the name as typed, blanks included

    QGroupBox* Frame1;
    QLineEdit* txtProjName;
    QLabel* Label1;
    QLineEdit* txtLocation;  // display only; changed through Browse
    QPushButton* btnBrowse;
    QPushButton* btnOK;
    QPushButton* btnCancel;

private:
    void txtProjName_Change();
    void btnBrowse_Click();
    void btnOK_Click();
    void btnCancel_Click();
    void ShowLocation(const std::string& folder);

    std::string location_;  // what the location box shows, as the file system names it
};
