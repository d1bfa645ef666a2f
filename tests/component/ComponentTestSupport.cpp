/*
 * Times work on a second thread, writes password files and, for a fixture's tests, registers the
 * control's library by running a command, which must succeed before CreateControl can find the
 * class.
 */
#include "tests/component/ComponentTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <memory>
#include <thread>

#include "platform/ComponentClient.h"
#include "transfer_control/component/LodrixIds.h"

namespace componenttest {

// The control's keep-alive timer needs an application on the test's thread.
::testing::Environment* const g_qtEnvironment = testloop::InstallCoreApplication();

bool EndsWhileThisThreadServesNothing(const std::function<void()>& work, std::chrono::milliseconds bound)
{
    std::promise<void> done;
    std::future<void> ended = done.get_future();
    std::thread thread([&] {
        work();
        done.set_value();
    });
    const bool inTime = ended.wait_for(bound) == std::future_status::ready;
    // Late work may be waiting for this thread's events, so they are served for up to one more
    // bound; otherwise the join could block for ever. The result stays false.
    if (!inTime)
        PumpUntil([&] { return ended.wait_for(0s) == std::future_status::ready; }, bound);
    thread.join();
    return inTime;
}

bool WritePasswordFile(const std::string& path, const std::string& password, unsigned mode)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const std::string text = password + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // Unlike the mode given to open, this one is not cut by the umask and also applies to an
    // existing file.
    const bool changed = ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
    // close stands first so that a failed write cannot short-circuit past it.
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
    // A failure is recorded without ending the test, so callers must check the pointer.
    EXPECT_EQ(hr, platform::S_OK) << error;
    return control;
}

}  // namespace componenttest
