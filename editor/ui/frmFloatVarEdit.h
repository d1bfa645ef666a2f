#pragma once
// "Float Variable Editing": the default value, display width and precision of one of the
// 64 float variables. The dialog reads the model and never writes it; its caller reads
// IsCancel and, when it is false, the result members.

#include <QDialog>

#include <array>
#include <cstdint>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The precision that a width allows: width "2" always shows 0 digits after the point, and
// width "8" cannot show 0, so it gets 1.
std::string PrecisionForWidth(const std::string& width, const std::string& precision);

// A typed default value read as a number and written back as decimal text ("0" for zero).
// A value beyond the range of a double gives "0", as a text that is no number does.
std::string NormalisedDefaultValue(const std::string& text);

class frmFloatVarEdit : public QDialog {
public:
    explicit frmFloatVarEdit(QWidget* parent = nullptr);

    // Fills the dialog from record idx (0 to 63) of RegVars.
    void InitContent(std::int16_t idx);

    std::string VarWidth;
    std::string VarPrecision;
    std::string VarDefValue;
    bool IsCancel = true;

    QLineEdit* txtVarName = nullptr;
    QLineEdit* txtVarAddr = nullptr;
    QLineEdit* txtVarDefValue = nullptr;
    QComboBox* cbWidth = nullptr;
    QComboBox* cbPrecision = nullptr;
    std::array<QLabel*, 3> Label1{};  // the notes under the fields, Label1_0 to Label1_2
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void Form_Load();
    void btnOK_Click();
    void btnCancel_Click();
};
