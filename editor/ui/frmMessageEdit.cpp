/*
 * Builds the dialog's widgets in code, keeps them enabled to match text or bitmap mode, and on OK
 * turns the choices into PartialScript. The constructor builds the controls, connects them and
 * then loads the lists, so loading runs with the handlers live. In text mode each edit is parsed
 * into PlainText and VarPos, which are kept as members until ComposeScript reads them. In bitmap
 * mode the chosen path decides whether OK is available. The private ComposeScript gathers the
 * state of the controls and passes it to the free function of the same name.
 */
#include "editor/ui/frmMessageEdit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "editor/ui/DialogConventions.h"
#include "editor/ui/Latin1Text.h"

namespace {

// Colour captions double as values: ComposeScript passes the selected text on, so rewording an
// entry changes what the composer receives.
const char* const kColours[] = {"RED", "GREEN", "ORANGE", "BLACK"};
const char* const kFonts[] = {"5x7", "8x15"};
// Fonts, effects and speeds are handed over by position, so the order of these arrays matters:
// GO-LEFT travels as 1 and FADE as 5.
const char* const kEffects[] = {"NONE", "GO-LEFT", "GO-RIGHT", "GO-UP", "GO-DOWN", "FADE"};
const char* const kSpeeds[] = {"Low", "Medium", "High"};
const char* const kSpecialEffects[] = {"STILL", "BLINK"};
// Indexed by slot in BuildControls, so it needs an entry for each slot below kVariableSlots.
const char* const kRowCaptions[] = {"1st variable", "2nd variable", "3rd variable", "4th variable"};

// The longest text the box takes: positions in it are 16-bit.
constexpr int kMaxTextLength = 32767;

// Appends to whatever the list holds, so it expects a freshly made one; N is deduced from the
// array, so an added entry needs no count changed. The initial text must match an item exactly,
// letter case included, because findText otherwise gives -1 and the list is left with nothing
// selected.
template <std::size_t N>
void FillList(QComboBox* list, const char* const (&items)[N], const char* initial) {
    for (const char* item : items) list->addItem(QString::fromLatin1(item));
    list->setCurrentIndex(list->findText(QString::fromLatin1(initial)));
}

QComboBox* NewList(QWidget* parent, const QString& name) {
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    list->setEditable(false);
    return list;
}

QString IndexedName(const char* name, int index) {
    return QString::fromLatin1(name) + QLatin1Char('_') + QString::number(index);
}

}  // namespace

frmMessageEdit::frmMessageEdit(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmMessageEdit"));
    setWindowTitle(QStringLiteral("Message Wizard"));

    // The request is set up once and reused by each Browse, which resets just the initial name.
    comdlg.kind = platform::FileDialogRequest::Kind::Open;
    comdlg.filter = "Bmp File(*.bmp) | *.bmp";

    // The connections below need the control pointers that this call creates.
    BuildControls();

    // The clicked signal answers the user and not setChecked, so OptMsgType_Click can check a
    // button itself without being called again.
    for (int index = 0; index < 2; ++index)
        connect(OptMsgType[index], &QRadioButton::clicked, this, [this, index] { OptMsgType_Click(index); });
    // textChanged also reports text set from code, so the parsed result follows such changes too.
    connect(txtText, &QLineEdit::textChanged, this, [this] { txtText_Change(); });
    connect(cmdBrowse, &QPushButton::clicked, this, [this] { cmdBrowse_Click(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOK_Click(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancel_Click(); });

    Form_Load();
    ApplyDialogConventions(this);
}

// Lays out a grid of two columns. Rows 0 and 1 hold the message type and bitmap frame with the
// buttons beside them; rows 2 to 4 span both columns.
void frmMessageEdit::BuildControls() {
    auto* mainLayout = new QGridLayout(this);
    mainLayout->setHorizontalSpacing(12);
    mainLayout->setVerticalSpacing(8);

    // Message type, top left.
    auto* typeRow = new QHBoxLayout;
    // The two radio buttons share a parent, which makes them exclusive in Qt: checking one clears
    // the other.
    OptMsgType[0] = new QRadioButton(QStringLiteral("Text"), this);
    OptMsgType[1] = new QRadioButton(QStringLiteral("Bitmap"), this);
    for (int index = 0; index < 2; ++index) {
        OptMsgType[index]->setObjectName(IndexedName("OptMsgType", index));
        typeRow->addWidget(OptMsgType[index]);
    }
    typeRow->addStretch(1);
    mainLayout->addLayout(typeRow, 0, 0);

    // Bitmap.
    Frame1 = new QGroupBox(QStringLiteral("Bitmap"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto* bitmapLayout = new QHBoxLayout(Frame1);
    bitmapLayout->addWidget(new QLabel(QStringLiteral("Path :"), Frame1));
    txtPath = new QLineEdit(Frame1);
    txtPath->setObjectName(QStringLiteral("txtPath"));
    // With typing ruled out, the path changes through code alone, which is why no textChanged
    // handler watches this box and cmdBrowse_Click updates OK itself.
    txtPath->setReadOnly(true);
    txtPath->setMinimumWidth(300);
    MakeDisplayOnly(txtPath);
    bitmapLayout->addWidget(txtPath, 1);
    cmdBrowse = new QPushButton(QStringLiteral("Browse"), Frame1);
    cmdBrowse->setObjectName(QStringLiteral("cmdBrowse"));
    bitmapLayout->addWidget(cmdBrowse);
    mainLayout->addWidget(Frame1, 1, 0);

    // OK above Cancel on the right edge, beside the bitmap frame.
    QVBoxLayout* buttonColumn = MakeOkCancelColumn(this, btnOK, btnCancel);
    buttonColumn->setSpacing(6);
    for (QPushButton* button : {btnOK, btnCancel}) button->setMinimumWidth(90);
    // Starts at row 0, column 1 and covers two rows, so the buttons stand beside both the type row
    // and the bitmap frame.
    mainLayout->addLayout(buttonColumn, 0, 1, 2, 1);

    // Text.
    Frame4 = new QGroupBox(QStringLiteral("Text"), this);
    Frame4->setObjectName(QStringLiteral("Frame4"));
    auto* textLayout = new QHBoxLayout(Frame4);
    textLayout->addWidget(new QLabel(QStringLiteral("Content :"), Frame4));
    txtText = new QLineEdit(Frame4);
    txtText->setObjectName(QStringLiteral("txtText"));
    txtText->setMaxLength(kMaxTextLength);
    textLayout->addWidget(txtText, 1);
    mainLayout->addWidget(Frame4, 2, 0, 1, 2);

    // Effects on the left, colours and font on their right.
    auto* settingsRow = new QHBoxLayout;
    settingsRow->setSpacing(12);
    Frame3 = new QGroupBox(QStringLiteral("Effects Setting"), this);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    auto* effectsLayout = new QGridLayout(Frame3);
    cbInEffect = NewList(Frame3, QStringLiteral("cbInEffect"));
    cbIFSpeed = NewList(Frame3, QStringLiteral("cbIFSpeed"));
    cbOutEffect = NewList(Frame3, QStringLiteral("cbOutEffect"));
    cbOFSpeed = NewList(Frame3, QStringLiteral("cbOFSpeed"));
    cbSpEffect = NewList(Frame3, QStringLiteral("cbSpEffect"));
    cbDelay = NewList(Frame3, QStringLiteral("cbDelay"));
    effectsLayout->addWidget(new QLabel(QStringLiteral("Speed"), Frame3), 0, 2);
    effectsLayout->addWidget(new QLabel(QStringLiteral("Entering Effects"), Frame3), 1, 0);
    effectsLayout->addWidget(cbInEffect, 1, 1);
    effectsLayout->addWidget(cbIFSpeed, 1, 2);
    effectsLayout->addWidget(new QLabel(QStringLiteral("Leaving Effects"), Frame3), 2, 0);
    effectsLayout->addWidget(cbOutEffect, 2, 1);
    effectsLayout->addWidget(cbOFSpeed, 2, 2);
    effectsLayout->addWidget(new QLabel(QStringLiteral("Special Effects"), Frame3), 3, 0);
    effectsLayout->addWidget(cbSpEffect, 3, 1);
    effectsLayout->addWidget(new QLabel(QStringLiteral("Delay (Sec.)"), Frame3), 4, 0);
    effectsLayout->addWidget(cbDelay, 4, 1);
    effectsLayout->setColumnStretch(1, 1);
    // Row 5 holds no widget; it takes the spare height so that the rows above stay together at the
    // top.
    effectsLayout->setRowStretch(5, 1);
    settingsRow->addWidget(Frame3, 3);

    Frame2 = new QGroupBox(QStringLiteral("Message Color Setting"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    auto* colourLayout = new QGridLayout(Frame2);
    cbFgClr = NewList(Frame2, QStringLiteral("cbFgClr"));
    cbBgClr = NewList(Frame2, QStringLiteral("cbBgClr"));
    cbFont = NewList(Frame2, QStringLiteral("cbFont"));
    colourLayout->addWidget(new QLabel(QStringLiteral("Forground Color"), Frame2), 0, 0);
    colourLayout->addWidget(cbFgClr, 0, 1);
    colourLayout->addWidget(new QLabel(QStringLiteral("Background Color"), Frame2), 1, 0);
    colourLayout->addWidget(cbBgClr, 1, 1);
    colourLayout->addWidget(new QLabel(QStringLiteral("Font"), Frame2), 2, 0);
    colourLayout->addWidget(cbFont, 2, 1);
    colourLayout->setColumnStretch(1, 1);
    colourLayout->setRowStretch(3, 1);
    settingsRow->addWidget(Frame2, 2);
    mainLayout->addLayout(settingsRow, 3, 0, 1, 2);

    // The four variable rows, across the bottom.
    Frame5 = new QGroupBox(QStringLiteral("Variable setting"), this);
    Frame5->setObjectName(QStringLiteral("Frame5"));
    auto* variableLayout = new QGridLayout(Frame5);
    variableLayout->addWidget(new QLabel(QStringLiteral("Foreground Color"), Frame5), 0, 2);
    variableLayout->addWidget(new QLabel(QStringLiteral("Background Color"), Frame5), 0, 3);
    // Grid row 0 holds the headings, so each slot sits one row lower: slot 0 is in row 1 and slot
    // 3 in row 4.
    for (int slot = 0; slot < kVariableSlots; ++slot) {
        cbVar[slot] = NewList(Frame5, IndexedName("cbVar", slot));
        cbVarFgClr[slot] = NewList(Frame5, IndexedName("cbVarFgClr", slot));
        cbVarBgClr[slot] = NewList(Frame5, IndexedName("cbVarBgClr", slot));
        variableLayout->addWidget(new QLabel(QString::fromLatin1(kRowCaptions[slot]), Frame5), slot + 1, 0);
        variableLayout->addWidget(cbVar[slot], slot + 1, 1);
        variableLayout->addWidget(cbVarFgClr[slot], slot + 1, 2);
        variableLayout->addWidget(cbVarBgClr[slot], slot + 1, 3);
    }
    variableLayout->setColumnStretch(1, 2);
    variableLayout->setColumnStretch(2, 1);
    variableLayout->setColumnStretch(3, 1);
    mainLayout->addWidget(Frame5, 4, 0, 1, 2);

    mainLayout->setColumnStretch(0, 1);
}

// Fills the lists and picks the starting choices. It is meant to run once per dialog, since the
// lists are appended to and not cleared first.
void frmMessageEdit::Form_Load() {
    PlainText.clear();
    OptMsgType_Click(0);

    for (int slot = 0; slot < kVariableSlots; ++slot) {
        FillList(cbVarBgClr[slot], kColours, "BLACK");
        FillList(cbVarFgClr[slot], kColours, "RED");
    }

    FillList(cbFgClr, kColours, "RED");
    FillList(cbBgClr, kColours, "BLACK");
    FillList(cbInEffect, kEffects, "GO-LEFT");
    FillList(cbOutEffect, kEffects, "GO-LEFT");
    FillList(cbSpEffect, kSpecialEffects, "STILL");
    // ComposeScript passes the position and not the number, so position 0 stands for the caption 1
    // and position 9 for 10.
    for (int seconds = 1; seconds <= 10; ++seconds) cbDelay->addItem(QStringLiteral(" ") + QString::number(seconds));
    cbDelay->setCurrentIndex(0);

    txtText->setText(QString());
    txtPath->setText(QString());

    FillList(cbFont, kFonts, "8x15");
    FillList(cbIFSpeed, kSpeeds, "Medium");
    FillList(cbOFSpeed, kSpeeds, "Medium");

    // Each variable list gets the same 98 entries: CoilVar1 to CoilVar32 at positions 0 to 31,
    // RegVar1 to RegVar64 at 32 to 95, then DATE at 96 and TIME at 97. The name is what gets
    // passed on, so these positions carry no meaning later.
    for (const char* kind : {"CoilVar", "RegVar"}) {
        // The std::string makes this a comparison of characters; two const char pointers would be
        // compared by address.
        const int last = std::string(kind) == "CoilVar" ? 32 : 64;
        for (int number = 1; number <= last; ++number) {
            const QString name = QString::fromLatin1(kind) + QString::number(number);
            for (QComboBox* list : cbVar) list->addItem(name);
        }
    }
    for (QComboBox* list : cbVar) list->addItem(QStringLiteral("DATE"));
    for (QComboBox* list : cbVar) list->addItem(QStringLiteral("TIME"));
    for (QComboBox* list : cbVar) list->setCurrentIndex(0);
}

// Switches the mode; any index but 0 means bitmap. Just the side being turned on sets OK, from its
// own content, so the side being turned off cannot undo that. Checking the button here matters for
// the call from Form_Load, where no click has done it.
void frmMessageEdit::OptMsgType_Click(int index) {
    if (index == 0) {
        EnableBitmapInput(false);
        EnableTextInput(true);
        OptMsgType[0]->setChecked(true);
    } else {
        EnableBitmapInput(true);
        EnableTextInput(false);
        OptMsgType[1]->setChecked(true);
    }
}

// Turning bitmap input off leaves both OK and the path alone, so a path picked earlier counts
// again when bitmap mode returns.
void frmMessageEdit::EnableBitmapInput(bool on) {
    cmdBrowse->setEnabled(on);
    if (on) btnOK->setEnabled(!txtPath->text().isEmpty());
}

void frmMessageEdit::EnableTextInput(bool on) {
    // This has to come before txtText_Change, which returns at once while the box is disabled.
    txtText->setEnabled(on);
    if (on) {
        txtText_Change();
        return;
    }
    // The text and its last parse are kept; entering text mode again parses the box and restores
    // the rows it needs.
    for (int slot = 0; slot < kVariableSlots; ++slot) {
        cbVar[slot]->setEnabled(false);
        cbVarFgClr[slot]->setEnabled(false);
        cbVarBgClr[slot]->setEnabled(false);
    }
}

// Reparses the text and updates the variable rows and OK. Asking isEnabledTo the dialog looks at
// the box's state below the dialog, so a dialog that is itself disabled for a while is not
// mistaken for bitmap mode.
void frmMessageEdit::txtText_Change() {
    // The box takes no typing in bitmap mode; a text written into it there is read when
    // text mode is entered again, so the variable rows and OK keep following the mode.
    if (!txtText->isEnabledTo(this)) return;

    // Text and positions are taken from the same parse and must be replaced together, or the
    // positions would refer to a different text.
    const PlaceholderResult parsed = ParsePlaceholders(ToLatin1(txtText->text()));
    PlainText = parsed.plainText;
    VarPos = parsed.varPos;
    for (int slot = 0; slot < kVariableSlots; ++slot) {
        // With parsed.rows at 2, slots 0 and 1 are enabled and the later ones disabled.
        const bool available = slot < parsed.rows;
        cbVar[slot]->setEnabled(available);
        cbVarFgClr[slot]->setEnabled(available);
        cbVarBgClr[slot]->setEnabled(available);
    }
    // Any text, blanks included, can be composed.
    btnOK->setEnabled(!PlainText.empty());
}

// Asks for a bitmap and shows its path. If the dialog returns no path, chosen stays empty, so an
// earlier path is dropped and OK goes off. Browse is disabled in text mode, so setting OK from the
// path here does not clash with the text rule.
void frmMessageEdit::cmdBrowse_Click() {
    comdlg.initialName.clear();
    std::string chosen;
    try {
        if (std::optional<std::string> path = platform::ShowFileDialog(comdlg)) chosen = *path;
    } catch (...) {
        // A failing file dialog leaves the cleared name: the path box is emptied.
        chosen.clear();
    }
    // ComposeScript reads the box back with ToLatin1, so both directions have to keep the same
    // encoding.
    txtPath->setText(Latin1(chosen));
    btnOK->setEnabled(!txtPath->text().isEmpty());
}

// Composes before closing, because the caller reads PartialScript once the modal call has
// returned.
void frmMessageEdit::btnOK_Click() {
    ComposeScript();
    done(QDialog::Accepted);
}

void frmMessageEdit::btnCancel_Click() { done(QDialog::Rejected); }

// Copies values for both modes whatever the current one is; textMode tells the composer which was
// chosen.
void frmMessageEdit::ComposeScript() {
    WizardChoices choices;
    choices.textMode = OptMsgType[0]->isChecked();
    // Looks at the raw text in the box, while plainText carries the parsed form.
    choices.textPresent = !txtText->text().isEmpty();
    choices.plainText = PlainText;
    choices.varPos = VarPos;
    choices.path = ToLatin1(txtPath->text());
    choices.fontPosition = cbFont->currentIndex();
    choices.foreground = ToLatin1(cbFgClr->currentText());
    choices.background = ToLatin1(cbBgClr->currentText());
    // Disabled rows are copied too and still report their current item, CoilVar1 to begin with, so
    // a filled name does not show that the text uses that variable.
    for (int slot = 0; slot < kVariableSlots; ++slot) {
        choices.variables[slot].name = ToLatin1(cbVar[slot]->currentText());
        choices.variables[slot].foreground = ToLatin1(cbVarFgClr[slot]->currentText());
        choices.variables[slot].background = ToLatin1(cbVarBgClr[slot]->currentText());
    }
    choices.inEffectPosition = cbInEffect->currentIndex();
    choices.inSpeedPosition = cbIFSpeed->currentIndex();
    choices.showEffectPosition = cbSpEffect->currentIndex();
    choices.delayPosition = cbDelay->currentIndex();
    choices.outEffectPosition = cbOutEffect->currentIndex();
    choices.outSpeedPosition = cbOFSpeed->currentIndex();
    // The leading :: is needed: inside the class the plain name finds the member, which takes no
    // arguments.
    PartialScript = ::ComposeScript(choices);
}
