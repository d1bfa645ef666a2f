#include "tests/engine/EngineTestSupport.h"

#include <dirent.h>

#include <QCoreApplication>
#include <QTimer>
#include <memory>

#include "transfer_control/protocol/SimpleCommand.h"

namespace enginetest {

namespace {

// The control's keep-alive timer needs an application on the test's thread.
class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { app_ = std::make_unique<QCoreApplication>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "engine_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
};

const ::testing::Environment* const g_qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace

const std::string& TestPassword()
{
    static const std::string password = "Lx310#Tv";
    return password;
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    // A tick of our own, so the wait for events returns now and then to look at done().
    QTimer tick;
    tick.start(5);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void PumpFor(std::chrono::milliseconds time)
{
    PumpUntil([] { return false; }, time);
}

int ThreadCount()
{
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks)) {
            if (entry->d_name[0] != '.')
                ++count;
        }
        closedir(tasks);
    }
    return count;
}

void EngineTest::SetUp()
{
    ASSERT_TRUE(device.Start());
    ctrl.SetIP("127.0.0.1");
    ctrl.SetPort(static_cast<std::int16_t>(device.Port()));
    ctrl.SetTransactionTimeout(kTransactionTimeoutMs);
    ctrl.SetPassword(TestPassword());
}

int EngineTest::TransactOne(const std::string& argument, std::int32_t kind)
{
    CSimpleCommand command(argument, kind);
    ctrl.m_pCommand = &command;
    const int result = ctrl.Transact();
    ctrl.m_pCommand = nullptr;
    return result;
}

}  // namespace enginetest
