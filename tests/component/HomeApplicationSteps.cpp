// Run by the control object tests in a process of its own, since a test program keeps one
// application for its whole run: the control on this thread while its application comes
// and goes, as a sequence of steps given on the command line:
//   app      makes this thread's application
//   gone     destroys it, without serving the events posted to it
//   create   creates the control on this thread, aimed at a stand-in device
//   connect  connects the control and serves events until a keep-alive has run
//   release  releases the control's last reference on another thread
//   serve    serves events until the control is gone, then a few keep-alive periods more
// What was seen is printed as "key value" lines once every step has run.
#include <QCoreApplication>
#include <QtGlobal>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Component.h"
#include "platform/ComponentServer.h"
#include "tests/standin/StandinDevice.h"
#include "tests/standin/TestEventLoop.h"
#include "transfer_control/component/LodrixCtrlObject.h"

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kBound = 10s;

std::mutex g_warningsMutex;
std::vector<std::string> g_warnings;

// Qt's warnings, from any thread: a timer touched from a thread that does not own it is one.
void RecordWarning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    std::lock_guard<std::mutex> lock(g_warningsMutex);
    g_warnings.push_back(message.toStdString());
}

}  // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(&RecordWarning);
    standin::Device device{testloop::TestPassword()};
    if (!device.Start()) {
        std::printf("device-started no\n");
        return 1;
    }

    int appArgc = 1;
    char appName[] = "home_application_steps";
    char* appArgv[] = {appName, nullptr};
    std::unique_ptr<QCoreApplication> application;
    CLodrixCtrlObject* object = nullptr;
    platform::IDispatch* control = nullptr;
    bool keptAlive = true;
    bool handedOver = false;

    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        if (step == "app") {
            application = std::make_unique<QCoreApplication>(appArgc, appArgv);
        } else if (step == "gone") {
            application.reset();
        } else if (step == "create") {
            if (CLodrixCtrlObject::Create(platform::IDispatch::kIid, reinterpret_cast<void**>(&control)) !=
                platform::S_OK) {
                std::printf("created no\n");
                return 1;
            }
            object = static_cast<CLodrixCtrlObject*>(control);
            object->SetIP("127.0.0.1");
            object->SetPort(static_cast<std::int16_t>(device.Port()));
            object->SetPassword(testloop::TestPassword());
            object->SetTransactionTimeout(2000);
            object->SetKeepAlivePeriodForTesting(20);
        } else if (step == "connect") {
            const int before = device.Snapshot().CountLines("xnop");
            keptAlive = keptAlive && object->Connect() == 1 &&
                        testloop::PumpUntil([&] { return device.Snapshot().CountLines("xnop") > before; }, kBound);
        } else if (step == "release") {
            std::thread([control] { control->Release(); }).join();
            handedOver = platform::ModuleLockCount() > 0;
        } else if (step == "serve") {
            testloop::PumpUntil([] { return platform::ModuleLockCount() == 0; }, kBound);
            testloop::PumpFor(100ms);
        } else {
            std::printf("unknown-step %s\n", step.c_str());
            return 2;
        }
    }

    device.WaitForClosed(1, kBound);
    std::printf("kept-alive %s\n", keptAlive ? "yes" : "no");
    std::printf("handed-over %s\n", handedOver ? "yes" : "no");
    std::printf("closed %d\n", device.Snapshot().closed);
    std::printf("locks %d\n", static_cast<int>(platform::ModuleLockCount()));
    std::lock_guard<std::mutex> lock(g_warningsMutex);
    for (const std::string& warning : g_warnings)
        std::printf("qt-warning %s\n", warning.c_str());
    return 0;
}
