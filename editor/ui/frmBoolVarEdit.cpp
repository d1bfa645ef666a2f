/*
 * Builds the editor for one boolean variable, fills it from the model and hands the edited texts
 * back through public members. The constructor creates the controls and runs Form_Load, which
 * fills the value list; InitContent then selects from that list, so it depends on this order. OK
 * copies the controls into the result members before the dialog ends, and Cancel leaves those
 * members alone.
 */
#include "editor/ui/frmBoolVarEdit.h"

#include "editor/model/ProjectModel.h"
#include "editor/ui/DialogConventions.h"
#include "editor/ui/Latin1Text.h"
#include "editor/ui/frmMainVariablePanel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmBoolVarEdit::frmBoolVarEdit(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmBoolVarEdit"));
    setWindowTitle(QStringLiteral("Boolean Variable Editing"));

    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    auto label = [this, grid](const char* name, const char* caption, int row) {
        auto* text = new QLabel(QString::fromLatin1(caption), this);
        text->setObjectName(QString::fromLatin1(name));
        grid->addWidget(text, row, 0);
    };
    auto textBox = [this](const char* name, int width) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setMinimumWidth(width);
        return box;
    };

    label("lblVarName", "Variable Name:", 0);
    txtVarName = textBox("txtVarName", 160);
    // Name and address are for display only; btnOK_Click does not read them back.
    MakeDisplayOnly(txtVarName);
    grid->addWidget(txtVarName, 0, 1, Qt::AlignLeft);
    label("lblVarAddr", "Variable address:", 1);
    txtVarAddr = textBox("txtVarAddr", 160);
    MakeDisplayOnly(txtVarAddr);
    grid->addWidget(txtVarAddr, 1, 1, Qt::AlignLeft);
    label("lblDefValue", "Default value:", 2);
    cbDefVal = new QComboBox(this);
    cbDefVal->setObjectName(QStringLiteral("cbDefVal"));
    cbDefVal->setEditable(false);
    grid->addWidget(cbDefVal, 2, 1, Qt::AlignLeft);
    label("lblVarON", "\"ON\" message:", 3);
    txtVarON = textBox("txtVarON", 300);
    grid->addWidget(txtVarON, 3, 1);
    label("lblVarOFF", "\"OFF\" message", 4);
    txtVarOFF = textBox("txtVarOFF", 300);
    grid->addWidget(txtVarOFF, 4, 1);

    // The helper receives both button pointers to fill in, so it has to run before the connections
    // below use them.
    QVBoxLayout* buttons = MakeOkCancelColumn(this, btnOK, btnCancel);
    grid->addItem(new QSpacerItem(16, 1), 0, 2);
    grid->addLayout(buttons, 0, 3, 5, 1);

    connect(btnOK, &QPushButton::clicked, this, [this] { btnOK_Click(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancel_Click(); });

    Form_Load();
    ApplyDialogConventions(this);
    FixVariableEditorWindow(this);
    txtVarON->setFocus();
}

void frmBoolVarEdit::Form_Load() {
    // Closing the window without either button runs no handler of this class, so this start value
    // is what marks such an exit as cancelled.
    IsCancel = true;
    // The order matters: each item's position equals its value, and InitContent selects by
    // position.
    cbDefVal->addItem(QStringLiteral("0"));
    cbDefVal->addItem(QStringLiteral("1"));
    cbDefVal->setCurrentIndex(0);
}

void frmBoolVarEdit::InitContent(std::int16_t idx) {
    // An index out of range leaves the controls as they were.
    if (idx < 0 || idx >= kCoilVarCount) return;  // callers pass a valid index
    const VarDef& record = Model::CoilVars[static_cast<std::size_t>(idx)];
    // Names count from 1 and records from 0, so record 0 is shown as CoilVar1.
    txtVarName->setText(QStringLiteral("CoilVar%1").arg(idx + 1));
    txtVarAddr->setText(Latin1(VariableAddressText(Model::DIAddr, 1, idx)));
    // Anything but exactly "1", an empty value included, selects "0".
    cbDefVal->setCurrentIndex(record.DefValue == "1" ? 1 : 0);
    txtVarON->setText(Latin1(record.Param1));
    txtVarOFF->setText(Latin1(record.Param2));
}

void frmBoolVarEdit::btnOK_Click() {
    IsCancel = false;
    // The texts are taken as typed, without trimming or an emptiness check, and converted back to
    // Latin-1 as the model's texts were on the way in.
    VarOnStr = ToLatin1(txtVarON->text());
    VarOFFStr = ToLatin1(txtVarOFF->text());
    VarDefValue = ToLatin1(cbDefVal->currentText());
    done(QDialog::Accepted);
}

void frmBoolVarEdit::btnCancel_Click() {
    IsCancel = true;
    done(QDialog::Rejected);
}
