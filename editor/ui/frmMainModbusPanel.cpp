// frmMain, tab 1 ("Modbus Setting"): the new-address boxes, Apply and Restore Default.

#include "editor/ui/frmMainModbusPanel.h"

#include "editor/model/Numbers.h"
#include "editor/model/ProjectModel.h"
#include "editor/ui/Latin1Text.h"
#include "editor/ui/frmMain.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <limits>

bool NewAddressesReady(const std::string& emergency, const std::string& floats, const std::string& booleans) {
    return IsDigitsOnly(emergency) && IsDigitsOnly(floats) && IsDigitsOnly(booleans);
}

std::optional<std::string> DerivedRegularAddressText(const std::string& emergencyText) {
    if (!IsDigitsOnly(emergencyText)) return std::nullopt;
    const std::optional<std::int32_t> emergency = AddressFromText(emergencyText);
    // Comparing against the maximum less 20 keeps the addition below from overflowing. The largest
    // emergency address accepted is 2147483627, which gives 2147483647.
    if (!emergency || *emergency > std::numeric_limits<std::int32_t>::max() - kRegularAfterEmergency)
        return std::nullopt;
    return std::to_string(*emergency + kRegularAfterEmergency);
}

// The derivation and Apply both parse through here, so the derived address starts from the same
// number that Apply stores.
std::optional<std::int32_t> AddressFromText(const std::string& text) { return RoundToInt32(TextToNumber(text)); }

void frmMain::ConnectAddressAndVariablePanels() {
    // textChanged, unlike textEdited, also fires when code sets or clears a box, so
    // ClearNewAddressBoxes runs these handlers too.
    connect(txtNewAltAddr, &QLineEdit::textChanged, this, &frmMain::txtNewAltAddr_Change);
    connect(txtNewAIAddr, &QLineEdit::textChanged, this, &frmMain::txtNewAIAddr_Change);
    connect(txtNewDIAddr, &QLineEdit::textChanged, this, &frmMain::txtNewDIAddr_Change);
    connect(btnModBusApply, &QPushButton::clicked, this, &frmMain::btnModBusApply_Click);
    connect(btnRestoreDefault, &QPushButton::clicked, this, &frmMain::btnRestoreDefault_Click);
    ConnectVariablePanel();
}

void frmMain::EnableModbusApplyWhenReady() {
    // Enables only: nothing but Apply itself disables the button.
    if (NewAddressesReady(ToLatin1(txtNewAltAddr), ToLatin1(txtNewAIAddr), ToLatin1(txtNewDIAddr)))
        btnModBusApply->setEnabled(true);
}

void frmMain::txtNewAltAddr_Change() {
    EnableModbusApplyWhenReady();
    // The derived box follows each keystroke: typing 300 passes through 3, 30 and 300, and the box
    // shows 23, 50 and 320.
    if (const std::optional<std::string> regular = DerivedRegularAddressText(ToLatin1(txtNewAltAddr)))
        txtNewStdAddr->setText(QString::fromLatin1(regular->c_str()));
}

void frmMain::txtNewAIAddr_Change() { EnableModbusApplyWhenReady(); }

void frmMain::txtNewDIAddr_Change() { EnableModbusApplyWhenReady(); }

// Takes the message addresses from the current-address boxes but the variable addresses from the
// model, so callers must update both before calling this.
void frmMain::ShowStartAddressesInTester() {
    txtEMsgAddr->setText(txtAltAddr->text());
    txtRMsgAddr->setText(txtStdAddr->text());
    cbAIAddr->clear();
    // The step is 2 because a single-precision value fills two 16-bit registers: from 100, the
    // second variable is at 102. Coils below take one address each.
    FillAddressList(cbAIAddr, Model::AIAddr, 2, kRegVarCount);
    cbDIAddr->clear();
    FillAddressList(cbDIAddr, Model::DIAddr, 1, kCoilVarCount);
}

void frmMain::ClearNewAddressBoxes() {
    // Clearing this box runs txtNewAltAddr_Change, which can write to the derived box. The derived
    // box is therefore cleared after it, so that nothing written there remains.
    txtNewAltAddr->clear();
    txtNewStdAddr->clear();
    txtNewAIAddr->clear();
    txtNewDIAddr->clear();
}

void frmMain::btnModBusApply_Click() {
    // Apply takes whatever the boxes hold: the number at the start of each text, 0 when
    // there is none. A number beyond the 32-bit range leaves that address as it was.
    auto take = [](std::int32_t& address, const QLineEdit* box) {
        if (const std::optional<std::int32_t> value = AddressFromText(ToLatin1(box))) address = *value;
    };
    take(Model::AltMsgAddr, txtNewAltAddr);
    // Read from its own box, not recomputed from the emergency address, so the text shown there is
    // what counts.
    take(Model::StdMsgAddr, txtNewStdAddr);
    take(Model::AIAddr, txtNewAIAddr);
    take(Model::DIAddr, txtNewDIAddr);
    btnModBusApply->setEnabled(false);
    SetModified(true);
    // The current boxes show the new texts as typed (a leading zero stays).
    txtAltAddr->setText(txtNewAltAddr->text());
    txtStdAddr->setText(txtNewStdAddr->text());
    txtAIAddr->setText(txtNewAIAddr->text());
    txtDIAddr->setText(txtNewDIAddr->text());
    // The new texts must be copied before this call empties their boxes, and the tester is
    // refreshed last because it reads the current boxes.
    ClearNewAddressBoxes();
    ShowStartAddressesInTester();
}

// The defaults appear both as numbers and as texts, and the two must be changed together. 320 is
// 300 plus kRegularAfterEmergency. Both variable lists can start at 100 because Modbus addresses
// registers and coils separately.
void frmMain::btnRestoreDefault_Click() {
    Model::AltMsgAddr = 300;
    Model::StdMsgAddr = 320;
    Model::AIAddr = 100;
    Model::DIAddr = 100;
    txtAltAddr->setText(QStringLiteral("300"));
    txtStdAddr->setText(QStringLiteral("320"));
    txtAIAddr->setText(QStringLiteral("100"));
    txtDIAddr->setText(QStringLiteral("100"));
    ClearNewAddressBoxes();
    ShowStartAddressesInTester();
    SetModified(true);
}
