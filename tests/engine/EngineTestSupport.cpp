#include "tests/engine/EngineTestSupport.h"

#include <memory>

#include "platform/ThreadHandle.h"
#include "transfer_control/protocol/SimpleCommand.h"

namespace enginetest {

// The control's keep-alive timer needs an application on the test's thread.
::testing::Environment* const g_qtEnvironment = testloop::InstallCoreApplication();

bool RunningThreadsReach(int count)
{
    return PumpUntil([count] { return platform::ThreadHandle::RunningThreads() == count; }, kBound);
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
    ctrl.m_pCommand = std::make_shared<CSimpleCommand>(argument, kind);
    const int result = ctrl.Transact();
    // Transact works on whatever m_pCommand holds, so it is set before the call and cleared after
    // it.
    ctrl.m_pCommand = nullptr;
    return result;
}

}  // namespace enginetest
