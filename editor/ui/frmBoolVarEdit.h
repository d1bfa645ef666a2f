#pragma once
// "Boolean Variable Editing": the default value and the ON and OFF texts of one of the 32
// boolean variables. The dialog reads the model and never writes it; its caller reads
// IsCancel and, when it is false, the result members.

#include <QDialog>

#include <cstdint>
#include <string>

class QComboBox;
class QLineEdit;
class QPushButton;

class frmBoolVarEdit : public QDialog {
public:
    explicit frmBoolVarEdit(QWidget* parent = nullptr);

    // Fills the dialog from record idx (0 to 31) of CoilVars.
    void InitContent(std::int16_t idx);

    bool IsCancel = true;
    std::string VarDefValue;  // "0" or "1"
    std::string VarOnStr;
    std::string VarOFFStr;

    QLineEdit* txtVarName = nullptr;
    QLineEdit* txtVarAddr = nullptr;
    QComboBox* cbDefVal = nullptr;
    QLineEdit* txtVarON = nullptr;
    QLineEdit* txtVarOFF = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void Form_Load();
    void btnOK_Click();
    void btnCancel_Click();
};
