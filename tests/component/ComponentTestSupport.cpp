#include "tests/component/ComponentTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <memory>

#include "platform/ComponentClient.h"
#include "transfer_control/component/LodrixIds.h"

namespace componenttest {

namespace {

class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { app_ = std::make_unique<QCoreApplication>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "component_tests";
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

bool WritePasswordFile(const std::string& path, const std::string& password, unsigned mode)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const std::string text = password + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const bool changed = ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
    return ::close(fd) == 0 && written && changed;
}

void RegisteredControl::SetUp()
{
    const testsupport::CommandResult result =
        testsupport::RunCommand(std::string(LODRIXREG_COMMAND) + " '" + LODRIX_LIBRARY + "'");
    ASSERT_EQ(result.exitCode, 0) << result.output;
}

void RegisteredControl::TearDown()
{
    platform::FreeUnusedLibraries();
}

platform::ComPtr<platform::IDispatch> RegisteredControl::CreateControl()
{
    platform::ComPtr<platform::IDispatch> control;
    std::string error;
    const platform::HRESULT hr = platform::CreateInstance(lodrix::kClassIdText, &control, &error);
    EXPECT_EQ(hr, platform::S_OK) << error;
    return control;
}

}  // namespace componenttest
