/*
 * Builds the editor for one float variable, with its default value, width and precision, and
 * returns the choices through public members. The constructor creates the controls and lets
 * Form_Load fill the two lists; InitContent afterwards shows a record and selects its items by
 * text. The lists do not influence each other while the dialog is open. Only OK brings the values
 * into their final form, through PrecisionForWidth and NormalisedDefaultValue.
 */
#include "editor/ui/frmFloatVarEdit.h"

#include "editor/model/Numbers.h"
#include "editor/model/ProjectModel.h"
#include "editor/ui/DialogConventions.h"
#include "editor/ui/Latin1Text.h"
#include "editor/ui/frmMainVariablePanel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Selects the wanted item or, if the list lacks it, the fallback. The fallback has to be an item
// of the list: findText gives -1 for an unknown text, and setting that index leaves the box
// without a selection.
void SelectItemOr(QComboBox* list, const std::string& wanted, const char* fallback) {
    // Exact text comparison, case included: "07" and " 7" match no item.
    int index = list->findText(Latin1(wanted), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) index = list->findText(QString::fromLatin1(fallback), Qt::MatchExactly | Qt::MatchCaseSensitive);
    list->setCurrentIndex(index);
}

}  // namespace

// Applies the two rules shown in the dialog's notes: width "2" always gives "0", and width "8"
// turns "0" into "1". Other pairs pass unchanged, so "8" with "3" stays "3" and "5" with "0" stays
// "0".
std::string PrecisionForWidth(const std::string& width, const std::string& precision) {
    if (width == "2") return "0";
    if (width == "8" && precision == "0") return "1";
    return precision;
}

// Reads the text as a number and writes it out again, so the result is the number's own spelling
// and not necessarily the typed one.
std::string NormalisedDefaultValue(const std::string& text) {
    const double value = TextToNumber(text);
    // The device files carry the value as a number; an overflow would leave "Inf" there.
    if (!std::isfinite(value)) return "0";
    return NumberText(value);
}

frmFloatVarEdit::frmFloatVarEdit(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmFloatVarEdit"));
    setWindowTitle(QStringLiteral("Float Variable Editing"));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    auto label = [this, grid](const char* name, const char* caption, int row) {
        auto* text = new QLabel(QString::fromLatin1(caption), this);
        text->setObjectName(QString::fromLatin1(name));
        grid->addWidget(text, row, 0);
    };
    auto textBox = [this](const char* name) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setMinimumWidth(160);
        return box;
    };
    auto dropDown = [this](const char* name) {
        auto* list = new QComboBox(this);
        list->setObjectName(QString::fromLatin1(name));
        list->setEditable(false);
        return list;
    };

    label("lblVarName", "Variable Name:", 0);
    txtVarName = textBox("txtVarName");
    MakeDisplayOnly(txtVarName);
    grid->addWidget(txtVarName, 0, 1);
    label("lblVarAddr", "Variable address:", 1);
    txtVarAddr = textBox("txtVarAddr");
    MakeDisplayOnly(txtVarAddr);
    grid->addWidget(txtVarAddr, 1, 1);
    label("lblDefValue", "Default value:", 2);
    txtVarDefValue = textBox("txtVarDefValue");
    grid->addWidget(txtVarDefValue, 2, 1);
    label("lblWidth", "Width:", 3);
    cbWidth = dropDown("cbWidth");
    grid->addWidget(cbWidth, 3, 1);
    label("lblPrecision", "Precision:", 4);
    cbPrecision = dropDown("cbPrecision");
    grid->addWidget(cbPrecision, 4, 1);

    QVBoxLayout* buttons = MakeOkCancelColumn(this, btnOK, btnCancel);
    grid->addItem(new QSpacerItem(16, 1), 0, 2);
    grid->addLayout(buttons, 0, 3, 5, 1);

    // These texts describe what PrecisionForWidth enforces, so a change to either needs the other
    // changed too.
    static const char* const notes[] = {
        "Note: ",
        "1. If set \"Width\" as 2 , \"Precision\" should be always set as 0",
        "2. If set \"Width\" as 8 , \"Precision\" can not be set as 0",
    };
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(6);
    // The bound has to match both the number of notes and the size of Label1.
    for (int index = 0; index < 3; ++index) {
        Label1[index] = new QLabel(QString::fromLatin1(notes[index]), this);
        Label1[index]->setObjectName(QStringLiteral("Label1_%1").arg(index));
        QPalette palette = Label1[index]->palette();
        // WindowText is the palette role a QLabel paints its text with.
        palette.setColor(QPalette::WindowText, Qt::red);
        Label1[index]->setPalette(palette);
        layout->addWidget(Label1[index]);
    }

    connect(btnOK, &QPushButton::clicked, this, [this] { btnOK_Click(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancel_Click(); });

    // The lists must be filled before InitContent is called, since it can only select items that
    // are already there.
    Form_Load();
    ApplyDialogConventions(this);
    FixVariableEditorWindow(this);
    txtVarDefValue->setFocus();
}

void frmFloatVarEdit::Form_Load() {
    IsCancel = true;
    // "2" stands last, so an item's position says nothing about its value. That is why selections
    // here go by text.
    for (const char* item : {"3", "4", "5", "6", "7", "8", "2"}) cbWidth->addItem(QString::fromLatin1(item));
    SelectItemOr(cbWidth, "5", "5");
    for (const char* item : {"1", "2", "3", "0"}) cbPrecision->addItem(QString::fromLatin1(item));
    SelectItemOr(cbPrecision, "3", "3");
}

void frmFloatVarEdit::InitContent(std::int16_t idx) {
    // The test comes before the record is touched; a bad index leaves the choices from Form_Load
    // in place.
    if (idx < 0 || idx >= kRegVarCount) return;  // callers pass a valid index
    const VarDef& record = Model::RegVars[static_cast<std::size_t>(idx)];
    txtVarName->setText(QStringLiteral("RegVar%1").arg(idx + 1));
    txtVarAddr->setText(Latin1(VariableAddressText(Model::AIAddr, 2, idx)));
    // The stored text is shown unchanged and is normalised only when OK is pressed.
    txtVarDefValue->setText(Latin1(record.DefValue));
    // A stored width that is not in the list shows as "7", although a dialog not yet filled starts
    // at "5". A stored "07", for example, also ends at "7" through this fallback.
    SelectItemOr(cbWidth, record.Param1, "7");
    // Selected without regard to the width: a record with width "2" and precision "3" is shown
    // that way, and OK then returns "0".
    SelectItemOr(cbPrecision, record.Param2, "3");
}

void frmFloatVarEdit::btnOK_Click() {
    IsCancel = false;
    VarWidth = ToLatin1(cbWidth->currentText());
    // Needs VarWidth from the line before. With "8" and "0" selected, the caller receives "1"
    // although the list still shows "0".
    VarPrecision = PrecisionForWidth(VarWidth, ToLatin1(cbPrecision->currentText()));
    VarDefValue = NormalisedDefaultValue(ToLatin1(txtVarDefValue->text()));
    done(QDialog::Accepted);
}

void frmFloatVarEdit::btnCancel_Click() {
    // The result members keep their earlier contents, so they are meaningful only while IsCancel
    // is false.
    IsCancel = true;
    done(QDialog::Rejected);
}
