#pragma once
// The connection dialog "Upload/Download IP Address": the device's address and TCP port
// for an upload or a download. Connect is available only while the address holds more than
// blanks and the port is digits only.

#include <QDialog>

#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

class frmConnection : public QDialog {
public:
    explicit frmConnection(QWidget* parent = nullptr);

    // -1 (cancelled) until Connect is pressed; the close box leaves it so.
    std::int16_t IsCancel = -1;

    QLabel* Label1;
    QLineEdit* txtIP;  // the address, passed to the control as typed
    QLabel* Label2;
    QLineEdit* txtPort;
    QPushButton* btnOK;  // "Connect"
    QPushButton* btnCancel;

private:
    void Form_Load();
    void txtIP_Change();
    void txtPort_Change();
    void UpdateConnectButton();
    void btnOK_Click();
    void btnCancel_Click();
};
