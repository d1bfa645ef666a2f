#pragma once
// The start-up choice "Create/Load Tarvo Project", shown once at the main window's first
// activation. It has OK only: its close box counts as cancelled.

#include <QDialog>

#include <cstdint>

class QGroupBox;
class QPushButton;
class QRadioButton;

class frmStartup : public QDialog {
public:
    explicit frmStartup(QWidget* parent = nullptr);

    std::int16_t IsCanceled = -1;
    bool bCreateNew = true;

    QGroupBox* Frame1;
    QRadioButton* optCreateNew;
    QRadioButton* optLoadExist;
    QPushButton* btnStartupOK;

private:
    void optCreateNew_Click();
    void optLoadExist_Click();
    void btnStartupOK_Click();
};
