// A stop reaches the worker wherever it is in an exchange: blocked in a receive because the
// device has gone quiet, or busy because the device never stops sending.
#include <gtest/gtest.h>

#include <string>

#include "tests/component_layer/TestSupport.h"
#include "tests/engine/EngineTestSupport.h"

namespace enginetest {
namespace {

// Below the 5 s after which the control lets a worker go that has not ended: a device that
// sees its connection closed within this was closed by the worker itself.
constexpr std::chrono::milliseconds kWorkerEndBound = 3s;

enum class Download { Silent, Endless };

class StopDuringDownloadTest : public EngineTest, public ::testing::WithParamInterface<Download> {};

TEST_P(StopDuringDownloadTest, FailsAndTheWorkerClosesTheConnection)
{
    const Download kind = GetParam();
    device.SetHandler("xdir", [](standin::Connection& connection, const std::string&) {
        connection.SendRaw("iFn1\r\niF1)f 1\r\n");
    });
    device.SetHandler("xdownload", [kind](standin::Connection& connection, const std::string&) {
        if (kind == Download::Silent)
            return;
        // Header after header: each makes the control close one file and create the next,
        // so the control takes the lines far more slowly than they come.
        std::string lines;
        for (int i = 0; i < 4096; ++i)
            lines += "D$f;0;0\r\n";
        while (connection.SendRaw(lines)) {
        }
    });
    testsupport::TempFolder folder;
    ASSERT_EQ(ctrl.Connect(), 1);

    EXPECT_EQ(ctrl.DownloadFile("", folder.Path()), -1);
    EXPECT_FALSE(ctrl.IsConnected());
    EXPECT_TRUE(device.WaitForClosed(1, kWorkerEndBound));
}

INSTANTIATE_TEST_SUITE_P(Devices, StopDuringDownloadTest, ::testing::Values(Download::Silent, Download::Endless),
                         [](const ::testing::TestParamInfo<Download>& info) {
                             return info.param == Download::Silent ? std::string("Silent") : std::string("Endless");
                         });

}  // namespace
}  // namespace enginetest
