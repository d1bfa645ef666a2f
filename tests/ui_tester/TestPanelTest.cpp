// The TCP Tester tab: each Update sends its request over a connection of its own to a real
// Modbus/TCP server, which writes its coils and registers; the bytes as received are
// compared too.

#include "editor/ui/frmMain.h"
#include "platform/Dialogs.h"
#include "platform/TextFile.h"
#include "tests/ui_tester/ModbusServer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace {

// Every wait of these tests ends well before the test's time-out.
constexpr int kWaitMs = 10000;

// Gives two capital hex digits per byte with single blanks between, the form of the frames in the
// test tables: the bytes 1 and 10 become "01 0A". No bytes give an empty string.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (std::uint8_t byte : bytes) {
        // Room for two digits, the blank and the terminating zero.
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02X ", byte);
        text += pair;
    }
    if (!text.empty()) text.pop_back();
    return text;
}

// Gives each test a fresh window with scripted dialogs and a temporary program folder, so message
// boxes are recorded in dialogs->messageBoxes and can be counted.
class TestPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString base = QString::fromLocal8Bit(std::getenv("TARVO_TEST_TMP") ? std::getenv("TARVO_TEST_TMP") : "");
        if (base.isEmpty()) base = QDir::tempPath();
        QDir().mkpath(base);
        folder = std::make_unique<QTemporaryDir>(base + "/ui_tester-XXXXXX");
        ASSERT_TRUE(folder->isValid());
        // The program folder and the dialogs are in place before the window is created, so that
        // its constructor already finds the test's versions of both.
        platform::SetProgramFolderForTesting(folder->path().toStdString());
        dialogs = std::make_unique<platform::ScriptedDialogs>();
        window = std::make_unique<frmMain>();
        // Empty procedures take the place of the start-up choice and of opening documents, so
        // neither can interfere with a test.
        window->procedures.runStartupChoice = [] {};
        window->procedures.openDocument = [](const QUrl&) {};
        // The panel as it stands once a project is open.
        window->EnterProjectState(true);
        window->tabDetails->setCurrentIndex(4);
        window->txtSystemIP->setText("127.0.0.1");
    }

    void TearDown() override {
        // The window goes first, while the dialogs and the folder it may still use exist.
        window.reset();
        dialogs.reset();
        folder.reset();
    }

    // The order is relied on: the test with one connection per request expects function codes 15,
    // 15, 5 and 16 in this sequence.
    std::vector<QPushButton*> UpdateButtons() const {
        return {window->btnEmgMsgUpdate, window->btnRegMsgUpdate, window->cmdUpdateCoil, window->cmdUpdateReg};
    }

    bool UpdateButtonsEnabled() const {
        for (QPushButton* button : UpdateButtons())
            if (!button->isEnabled()) return false;
        return true;
    }

    // Not the opposite of UpdateButtonsEnabled(): when some buttons are on and others off, both
    // return false.
    bool UpdateButtonsDisabled() const {
        for (QPushButton* button : UpdateButtons())
            if (button->isEnabled()) return false;
        return true;
    }

    // Clicks and waits until the server has seen the request and the connection closed.
    void SendTo(ModbusServer& server, QPushButton* button) {
        // Both counts are taken before the click, so the wait looks for growth and works for the
        // first request as well as for later ones. qWaitFor keeps the event loop turning, which
        // the window's socket needs to connect and send.
        const std::size_t requests = server.Requests().size();
        const std::size_t closed = server.ClosedConnections();
        // Set on every call, so one window can be pointed at several servers in turn.
        window->TesterPort = server.port();
        button->click();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return server.Requests().size() > requests && server.ClosedConnections() > closed &&
                       UpdateButtonsEnabled();
            },
            kWaitMs))
            << "requests " << server.Requests().size() << ", closed " << server.ClosedConnections();
    }

    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<platform::ScriptedDialogs> dialogs;
    std::unique_ptr<frmMain> window;
};

// One request of the panel: how the panel is set, which Update, the frame that must arrive
// and what the server's mapping must then hold.
struct RequestCase {
    // The button is a pointer to a member because the table is built before any window exists; the
    // test applies it to its own window. The frame is written in the form that Hex() gives.
    const char* name;
    std::function<void(frmMain&, ModbusServer&)> prepare;
    QPushButton* frmMain::*button;
    const char* frame;
    std::function<void(ModbusServer&)> verify;
};

void Tick(const std::vector<QCheckBox*>& boxes) {
    for (QCheckBox* box : boxes) box->setChecked(true);
}

// The leftmost character stands for coil first: "101" at 300 expects 300 on, 301 off and 302 on.
void ExpectCoils(ModbusServer& server, int first, const std::string& bits) {
    for (std::size_t i = 0; i < bits.size(); ++i)
        EXPECT_EQ(server.Coil(first + static_cast<int>(i)), bits[i] == '1') << "coil " << first + static_cast<int>(i);
}

const RequestCase kRequests[] = {
    {"EmergencyBoxes",
     [](frmMain& w, ModbusServer& s) {
         // All twenty coils start on, so the request must also clear those of the unticked boxes.
         // Boxes fill the bytes from the lowest bit: boxes 0 and 2 give 1 + 4 = 05, and box 19 is
         // bit 3 of the third byte, 08. The address 01 2C is 300.
         s.SetCoils(300, 20, true);
         Tick({w.chkEmergMsg[0], w.chkEmergMsg[2], w.chkEmergMsg[19]});
     },
     &frmMain::btnEmgMsgUpdate, "01 02 00 00 00 0A FF 0F 01 2C 00 14 03 05 00 08",
     [](ModbusServer& s) {
         ExpectCoils(s, 300, "10100000000000000001");
         // The neighbours on both sides show that exactly the twenty coils were written.
         EXPECT_TRUE(!s.Coil(299) && !s.Coil(320));
     }},
    {"EmergencyAllAtTypedAddress",
     [](frmMain& w, ModbusServer&) {
         // Twenty ticks fill two bytes and the lower half of a third, so the data is FF FF 0F with
         // the four spare bits at zero.
         for (QCheckBox* box : w.chkEmergMsg) box->setChecked(true);
         w.txtEMsgAddr->setText("255");
     },
     &frmMain::btnEmgMsgUpdate, "01 02 00 00 00 0A FF 0F 00 FF 00 14 03 FF FF 0F",
     [](ModbusServer& s) {
         ExpectCoils(s, 255, "11111111111111111111");
         EXPECT_FALSE(s.Coil(275));
     }},
    {"EmergencyNoneAtEmptyAddress",
     [](frmMain& w, ModbusServer& s) {
         // An empty address field counts as 0. One coil more than the request covers is switched
         // on, and coil 20 must stay on after 0 to 19 are cleared.
         s.SetCoils(0, 21, true);
         w.txtEMsgAddr->clear();
     },
     &frmMain::btnEmgMsgUpdate, "01 02 00 00 00 0A FF 0F 00 00 00 14 03 00 00 00",
     [](ModbusServer& s) {
         ExpectCoils(s, 0, "000000000000000000001");
     }},
    {"RegularFirstAndLast",
     [](frmMain& w, ModbusServer&) { Tick({w.chkRegMsg[0], w.chkRegMsg[39]}); },
     &frmMain::btnRegMsgUpdate, "01 02 00 00 00 0C FF 0F 01 40 00 28 05 01 00 00 00 80",
     [](ModbusServer& s) {
         // Box 39 is bit 7 of the fifth byte, hence the final 80; forty coils take five bytes.
         ExpectCoils(s, 320, "1000000000000000000000000000000000000001");
     }},
    {"RegularPartlyTickedCountsAsTicked",
     [](frmMain& w, ModbusServer&) {
         // The half-ticked state is neither on nor off, and the panel must send it as on. Box 9 is
         // bit 1 of the second byte, which gives 02 there.
         w.chkRegMsg[9]->setTristate(true);
         w.chkRegMsg[9]->setCheckState(Qt::PartiallyChecked);
     },
     &frmMain::btnRegMsgUpdate, "01 02 00 00 00 0C FF 0F 01 40 00 28 05 00 02 00 00 00",
     [](ModbusServer& s) {
         ExpectCoils(s, 320, "0000000001000000000000000000000000000000");
     }},
    {"CoilEnabled",
     [](frmMain& w, ModbusServer&) {
         // The list begins at 100 and goes up by one coil per entry, so index 5 means 105, or 00
         // 69 in the frame.
         w.cbDIAddr->setCurrentIndex(5);
         w.chkUpdateCoil->setChecked(true);
     },
     &frmMain::cmdUpdateCoil, "01 02 00 00 00 06 FF 05 00 69 FF 00",
     [](ModbusServer& s) {
         EXPECT_TRUE(s.Coil(105));
         EXPECT_FALSE(s.Coil(104));
         EXPECT_FALSE(s.Coil(106));
     }},
    {"CoilClear",
     [](frmMain&, ModbusServer& s) { s.SetCoils(100, 1, true); },
     &frmMain::cmdUpdateCoil, "01 02 00 00 00 06 FF 05 00 64 00 00",
     [](ModbusServer& s) { EXPECT_FALSE(s.Coil(100)); }},
    {"RegisterPi",
     [](frmMain& w, ModbusServer&) { w.txtFloat->setText("3.14159"); },
     &frmMain::cmdUpdateReg, "01 02 00 00 00 0B FF 10 00 64 00 02 04 0F D0 40 49",
     [](ModbusServer& s) {
         // As a single-precision number 3.14159 is 40490FD0. The low half goes into the first
         // register and the high half into the next.
         EXPECT_EQ(s.Register(100), 0x0FD0);
         EXPECT_EQ(s.Register(101), 0x4049);
     }},
    {"RegisterExponentAtLastItem",
     [](frmMain& w, ModbusServer&) {
         // A value fills two registers, so the entries of this list are two apart: index 63 is 100
         // + 2 * 63 = 226, or 00 E2.
         w.cbAIAddr->setCurrentIndex(63);
         w.txtFloat->setText("1e3");
     },
     &frmMain::cmdUpdateReg, "01 02 00 00 00 0B FF 10 00 E2 00 02 04 00 00 44 7A",
     [](ModbusServer& s) {
         EXPECT_EQ(s.Register(226), 0x0000);
         EXPECT_EQ(s.Register(227), 0x447A);
     }},
    {"RegisterAfterRefreshFromModel",
     [](frmMain& w, ModbusServer&) {
         Model::AIAddr = 200;
         Model::DIAddr = 0;
         // The model's addresses reach the panel's lists through this call. The first entry is
         // then 200, or 00 C8, and -2.5 is C0200000, sent low half first.
         w.RefreshMainView();
         w.txtFloat->setText("-2.5");
     },
     &frmMain::cmdUpdateReg, "01 02 00 00 00 0B FF 10 00 C8 00 02 04 00 00 C0 20",
     [](ModbusServer& s) {
         EXPECT_EQ(s.Register(200), 0x0000);
         EXPECT_EQ(s.Register(201), 0xC020);
     }},
};

class TestPanelRequest : public TestPanelTest, public ::testing::WithParamInterface<RequestCase> {
protected:
    // The model's addresses are static and outlive the window. The frames in the table count on
    // lists that begin at 100, so a case that changes them must not affect the next.
    void TearDown() override {
        ResetProjectModelForTesting();
        TestPanelTest::TearDown();
    }
    static void ResetProjectModelForTesting() {
        Model::AIAddr = 100;
        Model::DIAddr = 100;
    }
};

TEST_P(TestPanelRequest, ArrivesAndIsCarriedOut) {
    const RequestCase& c = GetParam();
    ModbusServer server;
    ASSERT_TRUE(server.ok());
    c.prepare(*window, server);
    // Noted after prepare(), so that only the effect of the Update itself is compared at the end.
    const bool modifiedBefore = Model::Modified;
    const std::string captionBefore = window->Caption();

    SendTo(server, (*window).*(c.button));

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(Hex(requests[0]), c.frame);
    // The window's own copy of the frame is checked too, so what it meant to send and what arrived
    // must both match the table.
    EXPECT_EQ(Hex(std::vector<std::uint8_t>(window->TesterFrame.begin(), window->TesterFrame.end())), c.frame);
    c.verify(server);
    // One connection, closed by the panel without waiting for the reply; nothing reported.
    EXPECT_EQ(server.AcceptedConnections(), 1u);
    EXPECT_TRUE(dialogs->messageBoxes.empty());
    EXPECT_EQ(window->Winsock1->state(), QAbstractSocket::UnconnectedState);
    // The panel leaves the project alone.
    EXPECT_EQ(Model::Modified, modifiedBefore);
    EXPECT_EQ(window->Caption(), captionBefore);
}

// The case names become part of the test names, which is why they consist of letters and digits
// only.
INSTANTIATE_TEST_SUITE_P(Updates, TestPanelRequest, ::testing::ValuesIn(kRequests),
                         [](const ::testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

TEST_F(TestPanelTest, EachRequestUsesAConnectionOfItsOwn) {
    ModbusServer server;
    ASSERT_TRUE(server.ok());
    for (QPushButton* button : UpdateButtons()) SendTo(server, button);
    EXPECT_EQ(server.AcceptedConnections(), 4u);
    EXPECT_EQ(server.ClosedConnections(), 4u);
    ASSERT_EQ(server.Requests().size(), 4u);
    // Byte 7 follows the seven-byte header and is the function code: 15 writes several coils, 5 a
    // single coil and 16 several registers.
    EXPECT_EQ(server.Requests()[0][7], 15);
    EXPECT_EQ(server.Requests()[1][7], 15);
    EXPECT_EQ(server.Requests()[2][7], 5);
    EXPECT_EQ(server.Requests()[3][7], 16);
}

TEST_F(TestPanelTest, UpdateButtonsStayOffUntilTheRequestIsOut) {
    ModbusServer server;
    ASSERT_TRUE(server.ok());
    // SendTo() is not used here because it returns only when the exchange is over, and this test
    // must look at the buttons in between.
    window->TesterPort = server.port();
    window->cmdUpdateCoil->click();
    // Checked straight after the click, before the event loop runs again, so the connection cannot
    // have been reported as made yet.
    EXPECT_TRUE(UpdateButtonsDisabled());
    // A second click meanwhile starts nothing.
    window->btnEmgMsgUpdate->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return UpdateButtonsEnabled() && server.ClosedConnections() == 1; }, kWaitMs));
    // Had the second click counted, there would be another request, with function code 15.
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0][7], 5);
    EXPECT_EQ(server.AcceptedConnections(), 1u);
}

// A port that is bound but not listening: every connection attempt is refused.
class RefusingPort {
public:
    // Port 0 in the address lets the kernel choose, and getsockname reads the choice back. port_
    // stays 0 if a step fails, which the test using it checks first.
    RefusingPort() {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    // Closing only here keeps the port taken while the window tries to connect.
    ~RefusingPort() {
        if (socket_ >= 0) close(socket_);
    }
    std::uint16_t port() const { return port_; }

private:
    int socket_ = -1;
    std::uint16_t port_ = 0;
};

TEST_F(TestPanelTest, RefusedConnectionShowsTheSocketsTextThenTheNextRequestGoesOut) {
    RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    window->TesterPort = refusing.port();
    window->btnEmgMsgUpdate->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return UpdateButtonsEnabled(); }, kWaitMs));

    ASSERT_EQ(dialogs->messageBoxes.size(), 1u);
    const platform::MessageBoxRequest& box = dialogs->messageBoxes[0];
    // The expected text is read from the socket instead of being written out, since its wording
    // can differ between systems. The check below keeps two empty texts from passing as equal.
    EXPECT_EQ(box.text, window->Winsock1->errorString().toLatin1().toStdString());
    EXPECT_FALSE(box.text.empty());
    EXPECT_EQ(box.buttons, platform::MsgButtons::OK);
    EXPECT_EQ(box.title, "Tarvo Message Editor");
    EXPECT_EQ(window->Winsock1->state(), QAbstractSocket::UnconnectedState);

    ModbusServer server;
    ASSERT_TRUE(server.ok());
    // The same window is used again: a failed attempt must leave the socket fit for a new
    // connection. The box count below stays at 1, so the good request reports nothing.
    SendTo(server, window->btnEmgMsgUpdate);
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(dialogs->messageBoxes.size(), 1u);
}

TEST_F(TestPanelTest, DeviceThatClosesAtOnceEndsTheExchange) {
    ModbusServer closing(ModbusServer::Mode::CloseAtOnce);
    ASSERT_TRUE(closing.ok());
    window->TesterPort = closing.port();
    window->cmdUpdateReg->click();
    // The buttons and the server's count change on different threads' schedules, so the wait needs
    // both.
    ASSERT_TRUE(QTest::qWaitFor([&] { return UpdateButtonsEnabled() && closing.ClosedConnections() == 1; }, kWaitMs));

    EXPECT_TRUE(dialogs->messageBoxes.empty()) << "a close by the device is no failure";
    EXPECT_EQ(window->Winsock1->state(), QAbstractSocket::UnconnectedState);

    ModbusServer server;
    ASSERT_TRUE(server.ok());
    SendTo(server, window->cmdUpdateReg);
    // The value field was never filled in, and the frame carries four zero bytes for it, which is
    // 0.0. The address is 100, or 00 64, the first entry of the list.
    EXPECT_EQ(Hex(server.Requests().at(0)), "01 02 00 00 00 0B FF 10 00 64 00 02 04 00 00 00 00");
    EXPECT_TRUE(dialogs->messageBoxes.empty());
}

// The other tests send to a server on a port the kernel picked; the window itself sends to
// the Modbus/TCP port.
TEST_F(TestPanelTest, RequestsGoToTheModbusPort502) {
    EXPECT_EQ(window->TesterPort, 502);
}

TEST_F(TestPanelTest, HostThatCannotBeUsedLeavesTheButtonsOn) {
    window->txtSystemIP->setText("");
    window->TesterPort = 1;
    window->cmdUpdateCoil->click();
    // The socket gives up, at once or a moment later, and tells why.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs->messageBoxes.empty(); }, kWaitMs));
    ASSERT_EQ(dialogs->messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs->messageBoxes[0].text, window->Winsock1->errorString().toLatin1().toStdString());
    EXPECT_TRUE(UpdateButtonsEnabled());
    EXPECT_EQ(window->Winsock1->state(), QAbstractSocket::UnconnectedState);
}

// An input the panel must reject, the button that would send it and the exact text of the box it
// must show.
struct OutOfRangeCase {
    const char* name;
    std::function<void(frmMain&)> prepare;
    QPushButton* frmMain::*button;
    const char* message;
};

class TestPanelOutOfRange : public TestPanelTest, public ::testing::WithParamInterface<OutOfRangeCase> {};

TEST_P(TestPanelOutOfRange, SendsNothingAndSaysWhy) {
    ModbusServer server;
    ASSERT_TRUE(server.ok());
    window->TesterPort = server.port();
    GetParam().prepare(*window);
    ((*window).*(GetParam().button))->click();

    // There is no wait after the click: the refusal must be complete by the time click() returns.
    EXPECT_TRUE(UpdateButtonsEnabled());
    EXPECT_EQ(window->Winsock1->state(), QAbstractSocket::UnconnectedState);
    ASSERT_EQ(dialogs->messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs->messageBoxes[0].text, GetParam().message);
    EXPECT_EQ(dialogs->messageBoxes[0].buttons, platform::MsgButtons::OK);

    // A valid request afterwards is the first thing the server sees.
    window->txtEMsgAddr->setText("300");
    SendTo(server, window->btnEmgMsgUpdate);
    // One connection in total, the valid one, so the rejected click never reached the server.
    EXPECT_EQ(server.AcceptedConnections(), 1u);
}

const char kBadAddress[] = "The address must be a number from 0 to 65535";
const char kBadValue[] = "The register value lies outside the single-precision range";

// The inputs sit at or beyond the limits: 65536 is one past the last address, -1 one before the
// first, and 1e12 would not fit a 32-bit integer. 3.5E+38 lies just above the largest
// single-precision value, about 3.4E+38.
INSTANTIATE_TEST_SUITE_P(
    Inputs, TestPanelOutOfRange,
    ::testing::Values(
        OutOfRangeCase{"AddressAbove65535", [](frmMain& w) { w.txtEMsgAddr->setText("65536"); },
                       &frmMain::btnEmgMsgUpdate, kBadAddress},
        OutOfRangeCase{"NegativeAddress", [](frmMain& w) { w.txtRMsgAddr->setText("-1"); }, &frmMain::btnRegMsgUpdate,
                       kBadAddress},
        OutOfRangeCase{"AddressBeyond32Bits", [](frmMain& w) { w.txtEMsgAddr->setText("1e12"); },
                       &frmMain::btnEmgMsgUpdate, kBadAddress},
        OutOfRangeCase{"CoilAddressList",
                       [](frmMain& w) {
                           // The list is filled from 65530, so index 6 stands for 65536, the first
                           // address out of range. The model is set back to 100 once the list is
                           // built, because it is static and this fixture does not reset it
                           // afterwards.
                           Model::DIAddr = 65530;
                           w.RefreshMainView();
                           Model::DIAddr = 100;
                           w.cbDIAddr->setCurrentIndex(6);
                       },
                       &frmMain::cmdUpdateCoil, kBadAddress},
        OutOfRangeCase{"RegisterValue", [](frmMain& w) { w.txtFloat->setText("3.5E+38"); }, &frmMain::cmdUpdateReg,
                       kBadValue}),
    [](const ::testing::TestParamInfo<OutOfRangeCase>& info) { return std::string(info.param.name); });

}  // namespace
