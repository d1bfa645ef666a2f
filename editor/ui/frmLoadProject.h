#pragma once
// The open-project dialog "Open Existing Project": the recent projects and a browse to any
// project file.

#include <QDialog>

#include <cstdint>
#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class frmLoadProject : public QDialog {
public:
    explicit frmLoadProject(QWidget* parent = nullptr);

    std::int16_t IsCancel = -1;
    std::string ProjPath;  // the chosen project's folder
    std::string ProjName;  // the chosen project's name without extension

    QGroupBox* Frame1;
    QLineEdit* txtFileName;
    QPushButton* btnBrowse;
    QLabel* Label1;
    QTreeWidget* ListView1;  // columns "File" and "Folder"
    QPushButton* btnOK;
    QPushButton* btnCancel;

private:
    void FillFromHistory();
    void ListView1_ItemClick(QTreeWidgetItem* item);
    void btnBrowse_Click();
    void btnOK_Click();
    void btnCancel_Click();
};
