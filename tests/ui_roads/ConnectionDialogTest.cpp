// The connection dialog: its controls, its load step and the Connect button's checks.
#include "editor/model/ProjectModel.h"
#include "editor/ui/frmConnection.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class ConnectionDialogTest : public ::testing::Test {
protected:
    // SystemIP is static and outlives each dialog, so it is put back here, or one test's address
    // would reach the next. TearDown also runs when a test stops at a failed check.
    void TearDown() override { Model::SystemIP = "192.168.0.100"; }
};

TEST_F(ConnectionDialogTest, OpensWithTheProjectAddressAndPort7000) {
    Model::SystemIP = "10.1.2.3";
    frmConnection dialog;
    EXPECT_EQ(dialog.objectName().toStdString(), "frmConnection");
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Upload/Download IP Address");
    EXPECT_EQ(dialog.font().family().toStdString(), "Tahoma");
    // The flag starts at -1, so a dialog left without pressing Connect already reads as cancelled.
    EXPECT_EQ(dialog.IsCancel, -1);
    EXPECT_EQ(dialog.Label1->text().toStdString(), "IP Address");
    EXPECT_EQ(dialog.Label2->text().toStdString(), "Port");
    EXPECT_EQ(dialog.txtIP->text().toStdString(), "10.1.2.3");
    EXPECT_EQ(dialog.txtPort->text().toStdString(), "7000");
    EXPECT_EQ(dialog.btnOK->text().toStdString(), "Connect");
    EXPECT_EQ(dialog.btnCancel->text().toStdString(), "Cancel");
    EXPECT_TRUE(dialog.btnOK->isEnabled());
    for (const char* name : {"Label1", "txtIP", "Label2", "txtPort", "btnOK", "btnCancel"})
        EXPECT_NE(dialog.findChild<QWidget*>(name), nullptr) << name;
    // With either property set, Qt could press Connect when Enter is typed in a text box.
    EXPECT_FALSE(dialog.btnOK->isDefault() || dialog.btnOK->autoDefault());
}

// One step in a running sequence: the edits of a case act on the same dialog, so connectEnabled
// depends on what the other box holds by then.
struct Edit {
    const char* box;  // "ip" or "port"
    const char* text;
    bool connectEnabled;
};

TEST_F(ConnectionDialogTest, ConnectNeedsAnAddressAndADigitsOnlyPort) {
    // In the first case the port starts at 7000, so the first address enables Connect. The button
    // checks for digits, not range: 0080 and 99999 pass, while " 7000" and -1 fail. In the second
    // case port 7001 changes nothing, because the address is still blank until "h" is typed.
    const std::vector<std::pair<const char*, std::vector<Edit>>> cases = {
        {"", {{"ip", "192.168.0.9", true}, {"port", "", false}, {"port", "70a", false}, {"port", "0080", true},
              {"port", "99999", true}, {"ip", "   ", false}, {"ip", " 1.2.3.4 ", true}, {"port", " 7000", false},
              {"port", "-1", false}, {"port", "7000", true}}},
        {"   ", {{"port", "7001", false}, {"ip", "h", true}}},
    };
    for (const auto& [systemIP, edits] : cases) {
        // Set before the dialog is built, because the dialog takes its address from the model when
        // it opens.
        Model::SystemIP = systemIP;
        frmConnection dialog;
        EXPECT_FALSE(dialog.btnOK->isEnabled()) << "opened with \"" << systemIP << "\"";
        for (const Edit& edit : edits) {
            QLineEdit* box = std::string(edit.box) == "ip" ? dialog.txtIP : dialog.txtPort;
            box->setText(QString::fromLatin1(edit.text));
            EXPECT_EQ(dialog.btnOK->isEnabled(), edit.connectEnabled) << edit.box << " \"" << edit.text << "\"";
        }
    }
}

enum class Leave { Connect, Cancel, CloseBox };

TEST_F(ConnectionDialogTest, ConnectClearsTheCancelFlagCancelAndTheCloseBoxKeepIt) {
    const std::vector<std::pair<Leave, int>> cases = {{Leave::Connect, 0}, {Leave::Cancel, -1}, {Leave::CloseBox, -1}};
    for (const auto& [leave, isCancel] : cases) {
        auto dialog = std::make_unique<frmConnection>();
        // exec() blocks, so the way out is queued first and runs once the dialog's own event loop
        // turns. Passing the dialog as context drops the call if the dialog is destroyed earlier.
        QTimer::singleShot(0, dialog.get(), [&dialog, leave = leave] {
            if (leave == Leave::Connect) dialog->btnOK->click();
            else if (leave == Leave::Cancel) dialog->btnCancel->click();
            // Every path ends the dialog, so the test never waits on it.
            if (dialog->isVisible()) dialog->close();
        });
        dialog->exec();
        EXPECT_EQ(dialog->IsCancel, isCancel) << static_cast<int>(leave);
        EXPECT_FALSE(dialog->isVisible());
    }
}

}  // namespace
