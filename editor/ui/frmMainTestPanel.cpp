// The TCP Tester tab: Modbus/TCP write requests sent to the device by hand. Each Update
// builds one request, opens a connection of its own to the device's Modbus/TCP port, sends
// the request as soon as the connection stands and closes it as soon as the request is out.
// Replies are never read; the panel changes nothing in the project.

#include "editor/ui/frmMain.h"
#include "editor/ui/Latin1Text.h"

#include "editor/tester/ModbusFrames.h"
#include "platform/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpSocket>

#include <optional>
#include <utility>

namespace {

// Any box that is not clear counts as ticked.
template <std::size_t N>
std::vector<bool> TickedBoxes(const std::array<QCheckBox*, N>& boxes) {
    std::vector<bool> ticked;
    ticked.reserve(N);
    for (const QCheckBox* box : boxes) ticked.push_back(box->checkState() != Qt::Unchecked);
    return ticked;
}

// Input out of range sends no request; the user is told why.
std::optional<std::uint16_t> RequestAddress(const QString& text) {
    const std::optional<std::uint16_t> address = Tester::AddressFromText(ToLatin1(text));
    if (!address)
        platform::ShowMessageBox("The address must be a number from 0 to 65535", platform::MsgButtons::OK,
                                 platform::MsgIcon::Exclamation);
    return address;
}

std::optional<float> RequestValue(const QString& text) {
    const std::optional<float> value = Tester::RegisterValueFromText(ToLatin1(text));
    if (!value)
        platform::ShowMessageBox("The register value lies outside the single-precision range",
                                 platform::MsgButtons::OK, platform::MsgIcon::Exclamation);
    return value;
}

}  // namespace

void frmMain::ConnectTestPanel() {
    TesterPort = Tester::kModbusTcpPort;
    Winsock1 = new QTcpSocket(this);
    Winsock1->setObjectName("Winsock1");

    connect(btnEmgMsgUpdate, &QPushButton::clicked, this, &frmMain::btnEmgMsgUpdate_Click);
    connect(btnRegMsgUpdate, &QPushButton::clicked, this, &frmMain::btnRegMsgUpdate_Click);
    connect(cmdUpdateCoil, &QPushButton::clicked, this, &frmMain::cmdUpdateCoil_Click);
    connect(cmdUpdateReg, &QPushButton::clicked, this, &frmMain::cmdUpdateReg_Click);

    connect(Winsock1, &QTcpSocket::connected, this, &frmMain::Winsock1_Connect);
    // Send complete: every byte of the request has been handed to the network.
    connect(Winsock1, &QTcpSocket::bytesWritten, this, [this](qint64 written) {
        if (!testerExchangeActive_) return;
        testerBytesSent_ += static_cast<std::size_t>(written);
        if (testerBytesSent_ >= TesterFrame.size()) Winsock1_SendComplete();
    });
    connect(Winsock1, &QTcpSocket::disconnected, this, &frmMain::Winsock1_Close);
    connect(Winsock1, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // The device closing the connection first is a close, not a failure.
        if (error == QAbstractSocket::RemoteHostClosedError)
            Winsock1_Close();
        else
            Winsock1_Error(static_cast<int>(error), Winsock1->errorString());
    });
}

void frmMain::btnEmgMsgUpdate_Click() {
    const std::optional<std::uint16_t> address = RequestAddress(txtEMsgAddr->text());
    if (!address) return;
    StartTesterExchange(Tester::WriteMultipleCoilsFrame(*address, TickedBoxes(chkEmergMsg)));
}

void frmMain::btnRegMsgUpdate_Click() {
    const std::optional<std::uint16_t> address = RequestAddress(txtRMsgAddr->text());
    if (!address) return;
    StartTesterExchange(Tester::WriteMultipleCoilsFrame(*address, TickedBoxes(chkRegMsg)));
}

void frmMain::cmdUpdateCoil_Click() {
    const std::optional<std::uint16_t> address = RequestAddress(cbDIAddr->currentText());
    if (!address) return;
    StartTesterExchange(Tester::WriteSingleCoilFrame(*address, chkUpdateCoil->checkState() != Qt::Unchecked));
}

void frmMain::cmdUpdateReg_Click() {
    const std::optional<std::uint16_t> address = RequestAddress(cbAIAddr->currentText());
    if (!address) return;
    const std::optional<float> value = RequestValue(txtFloat->text());
    if (!value) return;
    StartTesterExchange(Tester::WriteFloatRegistersFrame(*address, *value));
}

void frmMain::StartTesterExchange(std::vector<unsigned char> frame) {
    TesterFrame = std::move(frame);
    testerBytesSent_ = 0;
    testerExchangeActive_ = true;
    btnEmgMsgUpdate->setEnabled(false);
    btnRegMsgUpdate->setEnabled(false);
    cmdUpdateReg->setEnabled(false);
    cmdUpdateCoil->setEnabled(false);
    // The address as the System tab holds it; the outcome comes later as an event.
    Winsock1->connectToHost(txtSystemIP->text(), TesterPort);
    // A socket that gave up at once, without an event, must not leave the buttons off.
    if (testerExchangeActive_ && Winsock1->state() == QAbstractSocket::UnconnectedState) EndTesterExchange();
}

void frmMain::Winsock1_Connect() {
    if (!testerExchangeActive_) return;
    Winsock1->write(reinterpret_cast<const char*>(TesterFrame.data()), static_cast<qint64>(TesterFrame.size()));
}

void frmMain::Winsock1_SendComplete() { EndTesterExchange(); }

void frmMain::Winsock1_Close() { EndTesterExchange(); }

void frmMain::Winsock1_Error(int /*number*/, const QString& description) {
    platform::ShowMessageBox(ToLatin1(description), platform::MsgButtons::OK);
    if (testerExchangeActive_)
        EndTesterExchange();
    else
        Winsock1->abort();
}

void frmMain::EndTesterExchange() {
    // Closing the socket reports its own close, which then finds nothing left to end.
    if (!testerExchangeActive_) return;
    testerExchangeActive_ = false;
    Winsock1->abort();
    btnEmgMsgUpdate->setEnabled(true);
    btnRegMsgUpdate->setEnabled(true);
    cmdUpdateReg->setEnabled(true);
    cmdUpdateCoil->setEnabled(true);
}
