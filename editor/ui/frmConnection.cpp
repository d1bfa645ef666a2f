/*
 * Asks for an address and a port and keeps the Connect button in step with what is typed.
 * Form_Load presets both fields and the button's first state, after which each edit leads to
 * UpdateConnectButton. The dialog does not copy the entries anywhere: the caller reads IsCancel
 * and then the two text boxes.
 */
#include "editor/ui/frmConnection.h"

#include "editor/model/Numbers.h"
#include "editor/model/ProjectModel.h"
#include "editor/ui/DialogConventions.h"
#include "editor/ui/Latin1Text.h"
#include "platform/TextFile.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>

frmConnection::frmConnection(QWidget* parent) : QDialog(parent) {
    setObjectName("frmConnection");
    setWindowTitle("Upload/Download IP Address");
    setFont(QFont("Tahoma"));

    Label1 = new QLabel("IP Address", this);
    Label1->setObjectName("Label1");
    txtIP = new QLineEdit(this);
    txtIP->setObjectName("txtIP");
    Label2 = new QLabel("Port", this);
    Label2->setObjectName("Label2");
    txtPort = new QLineEdit(this);
    txtPort->setObjectName("txtPort");

    QHBoxLayout* buttons = MakeOkCancelRow(this, btnOK, btnCancel);
    btnOK->setText("Connect");

    auto* fields = new QGridLayout;
    fields->addWidget(Label1, 0, 0);
    fields->addWidget(txtIP, 0, 1);
    fields->addWidget(Label2, 1, 0);
    fields->addWidget(txtPort, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    setMinimumWidth(300);

    // Runs after the controls exist and before the change signals are connected, so presetting the
    // fields does not call the change handlers. Form_Load therefore sets the button's state
    // itself.
    Form_Load();

    connect(txtIP, &QLineEdit::textChanged, this, [this] { txtIP_Change(); });
    connect(txtPort, &QLineEdit::textChanged, this, [this] { txtPort_Change(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOK_Click(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancel_Click(); });
    ApplyDialogConventions(this);
}

void frmConnection::Form_Load() {
    IsCancel = -1;
    // The length is passed along, so the conversion does not rely on a terminating zero.
    txtIP->setText(QString::fromLatin1(Model::SystemIP.data(), static_cast<int>(Model::SystemIP.size())));
    txtPort->setText("7000");
    // Only the address needs a test here, because the preset port is already digits.
    if (platform::TrimBlanks(ToLatin1(txtIP)).empty()) btnOK->setEnabled(false);
}

// The button depends on both fields, so either change repeats the whole test.
void frmConnection::txtIP_Change() { UpdateConnectButton(); }
void frmConnection::txtPort_Change() { UpdateConnectButton(); }

void frmConnection::UpdateConnectButton() {
    // Blanks alone do not count as an address, and a port such as "70a" disables the button until
    // it is corrected.
    btnOK->setEnabled(!platform::TrimBlanks(ToLatin1(txtIP)).empty() && IsDigitsOnly(ToLatin1(txtPort)));
}

void frmConnection::btnOK_Click() {
    // Here 0 means confirmed and -1 cancelled, unlike the bool of the variable editors.
    IsCancel = 0;
    done(QDialog::Accepted);
}

void frmConnection::btnCancel_Click() {
    IsCancel = -1;
    done(QDialog::Rejected);
}
