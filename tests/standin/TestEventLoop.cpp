/*
 * Keeps one QCoreApplication alive for the whole test program and lets a test turn the event loop
 * by hand, either until a condition holds or for a fixed time.
 */
#include "tests/standin/TestEventLoop.h"

#include <QCoreApplication>
#include <QTimer>

#include <memory>

namespace testloop {

namespace {

class CoreApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { app_ = std::make_unique<QCoreApplication>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

private:
    // QCoreApplication goes on referring to argc and argv, so both are members that outlive app_.
    int argc_ = 1;
    char name_[16] = "control_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
};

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
    // done() is looked at before the clock, so a condition that already holds gives true even with
    // a time-out of zero.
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

::testing::Environment* InstallCoreApplication()
{
    return ::testing::AddGlobalTestEnvironment(new CoreApplicationEnvironment);
}

}  // namespace testloop
