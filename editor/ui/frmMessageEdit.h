#pragma once
// The message wizard: builds one page of a message script from choices. The caller creates
// an instance, shows it modally, reads PartialScript (empty unless left with OK) and deletes
// it. Every named control is a member carrying its name as objectName; the members of a
// control array carry the name and their index, e.g. "cbVar_2" or "OptMsgType_1".

#include <QDialog>

#include <array>
#include <string>

#include "editor/ui/MessageScript.h"
#include "platform/Dialogs.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class frmMessageEdit : public QDialog {
    Q_OBJECT

public:
    explicit frmMessageEdit(QWidget* parent = nullptr);

    // The composed page; empty until OK composes it.
    std::string PartialScript;

    std::array<QRadioButton*, 2> OptMsgType{};
    QGroupBox* Frame1 = nullptr;
    QLineEdit* txtPath = nullptr;
    QPushButton* cmdBrowse = nullptr;
    QGroupBox* Frame4 = nullptr;
    QLineEdit* txtText = nullptr;
    QGroupBox* Frame3 = nullptr;
    QComboBox* cbInEffect = nullptr;
    QComboBox* cbIFSpeed = nullptr;
    QComboBox* cbOutEffect = nullptr;
    QComboBox* cbOFSpeed = nullptr;
    QComboBox* cbSpEffect = nullptr;
    QComboBox* cbDelay = nullptr;
    QGroupBox* Frame2 = nullptr;
    QComboBox* cbFgClr = nullptr;
    QComboBox* cbBgClr = nullptr;
    QComboBox* cbFont = nullptr;
    QGroupBox* Frame5 = nullptr;
    std::array<QComboBox*, kVariableSlots> cbVar{};
    std::array<QComboBox*, kVariableSlots> cbVarFgClr{};
    std::array<QComboBox*, kVariableSlots> cbVarBgClr{};
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void BuildControls();
    void Form_Load();
    void OptMsgType_Click(int index);
    void txtText_Change();
    void cmdBrowse_Click();
    void btnOK_Click();
    void btnCancel_Click();
    void EnableBitmapInput(bool on);
    void EnableTextInput(bool on);
    void ComposeScript();

    // The open-file request that Browse hands to the file-dialog seam.
    platform::FileDialogRequest comdlg;
    std::string PlainText;
    VariablePositions VarPos{{-1, -1, -1, -1}};
};
