// Commands carried by the worker after the login, the keep-alive, and what happens when the
// device goes away or a worker does not end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/ManualResetEvent.h"
#include "platform/ThreadHandle.h"
#include "tests/engine/EngineTestSupport.h"
#include "transfer_control/protocol/SimpleCommand.h"

namespace enginetest {
namespace {

using standin::Activity;
using standin::Behaviour;
using standin::ClosePoint;

// One-line commands on a live connection, with the device's answer.
struct CommandCase {
    const char* name;
    std::int32_t kind;
    const char* argument;
    std::function<void(Behaviour&)> setUp;
    const char* expectedLine;  // what the device receives
    int expectedResult;
};

std::ostream& operator<<(std::ostream& out, const CommandCase& c)
{
    return out << c.name;
}

void AsUsual(Behaviour&) {}

class CommandExchangeTest : public EngineTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandExchangeTest, GivesTheResultAndDisconnectsOnFailure)
{
    const CommandCase& c = GetParam();
    Behaviour behaviour;
    c.setUp(behaviour);
    UseBehaviour(behaviour);
    ASSERT_EQ(ctrl.Connect(), 1);

    EXPECT_EQ(TransactOne(c.argument, c.kind), c.expectedResult);
    EXPECT_TRUE(device.WaitForLine(c.expectedLine, kBound));
    if (c.expectedResult == 1) {
        EXPECT_TRUE(ctrl.IsConnected());
        EXPECT_EQ(device.Snapshot().closed, 0);
    } else {
        // The control has disconnected itself: the device sees the socket closed.
        EXPECT_FALSE(ctrl.IsConnected());
        EXPECT_TRUE(device.WaitForClosed(1, kBound));
        EXPECT_EQ(ctrl.Disconnect(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CommandExchangeTest,
    ::testing::Values(
        CommandCase{"TimeAnswered", CSimpleCommand::kTime, "9:5:7", AsUsual, "xtime 9:5:7", 1},
        CommandCase{"DateAnswered", CSimpleCommand::kDate, "2005/6/28", AsUsual, "xdate 2005/6/28", 1},
        CommandCase{"AddressEchoed", CSimpleCommand::kAddress, "10.0.0.5", AsUsual, "xip 10.0.0.5", 1},
        CommandCase{"DeleteAllNeedsNoAnswer", CSimpleCommand::kDeleteAll, "", AsUsual, "xdelall", 1},
        CommandCase{"RebootNeedsNoAnswer", CSimpleCommand::kReboot, "", AsUsual, "xreboot", 1},
        CommandCase{"NopTakesAnyLine", CSimpleCommand::kNop, "",
                    [](Behaviour& b) { b.commandReply = "eBusy\r\n"; }, "xnop", 1},
        CommandCase{"TimeRefused", CSimpleCommand::kTime, "25:0:0",
                    [](Behaviour& b) { b.commandReply = "eBusy\r\n"; }, "xtime 25:0:0", -1},
        CommandCase{"AddressEchoedWrongly", CSimpleCommand::kAddress, "10.0.0.5",
                    [](Behaviour& b) { b.commandReply = "i10.0.0.6\r\n"; }, "xip 10.0.0.5", -1},
        CommandCase{"ReplyTooLongForItsBuffer", CSimpleCommand::kTime, "1:2:3",
                    [](Behaviour& b) { b.commandReply = std::string(1100, 'i'); }, "xtime 1:2:3", -1},
        CommandCase{"ReplyNeverComes", CSimpleCommand::kDate, "2005/1/1",
                    [](Behaviour& b) { b.neverAnswer = true; }, "xdate 2005/1/1", -1},
        CommandCase{"ClosedOnTheCommand", CSimpleCommand::kTime, "1:2:3",
                    [](Behaviour& b) { b.closeAt = ClosePoint::OnCommand; }, "xtime 1:2:3", -1},
        CommandCase{"ClosedMidReply", CSimpleCommand::kNop, "",
                    [](Behaviour& b) { b.closeAt = ClosePoint::MidReply; }, "xnop", -1}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

TEST_F(EngineTest, CommandsFollowOneAnotherOnOneConnection)
{
    ASSERT_EQ(ctrl.Connect(), 1);
    EXPECT_EQ(TransactOne("1:2:3", CSimpleCommand::kTime), 1);
    EXPECT_EQ(TransactOne("", CSimpleCommand::kDeleteAll), 1);
    EXPECT_EQ(TransactOne("2024/2/29", CSimpleCommand::kDate), 1);
    EXPECT_EQ(TransactOne("", CSimpleCommand::kNop), 1);
    const Activity seen = device.Snapshot();
    ASSERT_EQ(seen.lines.size(), 6u);
    EXPECT_EQ(seen.lines[2].text, "xtime 1:2:3");
    EXPECT_EQ(seen.lines[3].text, "xdelall");
    EXPECT_EQ(seen.lines[4].text, "xdate 2024/2/29");
    EXPECT_EQ(seen.lines[5].text, "xnop");
    EXPECT_EQ(seen.accepted, 1);
}

class NotConnectedTest : public EngineTest, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(NotConnectedTest, CommandWaitsTheWholeTimeoutAndFails)
{
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(TransactOne("1", GetParam()), -1);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(kTransactionTimeoutMs));
    EXPECT_FALSE(ctrl.IsConnected());
    EXPECT_EQ(device.Snapshot().accepted, 0);
    // A stale request does not reach the next worker.
    ASSERT_EQ(ctrl.Connect(), 1);
    EXPECT_EQ(device.Snapshot().lines.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotConnectedTest,
                         ::testing::Values(CSimpleCommand::kAddress, CSimpleCommand::kTime, CSimpleCommand::kDate,
                                           CSimpleCommand::kDeleteAll, CSimpleCommand::kReboot, CSimpleCommand::kNop));

TEST_F(EngineTest, CommandAfterDisconnectFails)
{
    ASSERT_EQ(ctrl.Connect(), 1);
    ctrl.Disconnect();
    EXPECT_EQ(TransactOne("", CSimpleCommand::kReboot), -1);
    EXPECT_FALSE(device.Snapshot().HasLine("xreboot"));
}

// ---- the keep-alive ----

constexpr auto kPeriod = std::chrono::milliseconds(200);

class KeepAliveTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ctrl.SetKeepAlivePeriodForTesting(static_cast<int>(kPeriod.count()));
        ctrl.SetDisconnectedHandler([this] { ++disconnectedEvents; });
    }
    bool AwaitKeepAlives(int count)
    {
        return PumpUntil([&] { return device.Snapshot().CountLines("xnop") >= count; }, kBound);
    }

    int disconnectedEvents = 0;
};

std::chrono::steady_clock::time_point TimeOf(const Activity& seen, const std::string& text, int occurrence = 1)
{
    for (const auto& line : seen.lines) {
        if (line.text == text && --occurrence == 0)
            return line.at;
    }
    return {};
}

TEST_F(KeepAliveTest, ComesOnePeriodAfterTheLastExchange)
{
    ASSERT_EQ(ctrl.Connect(), 1);
    // Half a period later an exchange starts the period again.
    PumpFor(kPeriod / 2);
    ASSERT_EQ(TransactOne("1:2:3", CSimpleCommand::kTime), 1);
    ASSERT_TRUE(AwaitKeepAlives(1));
    const Activity seen = device.Snapshot();
    EXPECT_EQ(seen.lines.size(), 4u);
    EXPECT_GE(TimeOf(seen, "xnop") - TimeOf(seen, "xtime 1:2:3"), kPeriod);

    // And each keep-alive that is answered starts the next period.
    ASSERT_TRUE(AwaitKeepAlives(2));
    const Activity later = device.Snapshot();
    EXPECT_GE(TimeOf(later, "xnop", 2) - TimeOf(later, "xnop", 1), kPeriod);
    EXPECT_TRUE(ctrl.IsConnected());
    EXPECT_EQ(disconnectedEvents, 0);
}

TEST_F(KeepAliveTest, NoneWithoutEventsBeingServedOrAfterDisconnect)
{
    ASSERT_EQ(ctrl.Connect(), 1);
    // The timer runs on this thread's events: while they are not served nothing is sent,
    // and once they are, the keep-alive that is due goes out once, not once per period missed.
    std::this_thread::sleep_for(kPeriod * 3);
    EXPECT_FALSE(device.Snapshot().HasLine("xnop"));
    ASSERT_TRUE(AwaitKeepAlives(1));
    EXPECT_EQ(device.Snapshot().CountLines("xnop"), 1);

    ctrl.Disconnect();
    PumpFor(kPeriod * 3);
    EXPECT_EQ(device.Snapshot().CountLines("xnop"), 1);
    EXPECT_EQ(disconnectedEvents, 0);
}

TEST_F(KeepAliveTest, AnsweredWithAnyLineKeepsTheConnection)
{
    Behaviour behaviour;
    behaviour.commandReply = "eNot now\r\n";
    UseBehaviour(behaviour);
    ASSERT_EQ(ctrl.Connect(), 1);
    ASSERT_TRUE(AwaitKeepAlives(2));
    EXPECT_TRUE(ctrl.IsConnected());
    EXPECT_EQ(disconnectedEvents, 0);
}

TEST_F(KeepAliveTest, UnansweredDisconnectsAndRaisesDisconnected)
{
    Behaviour behaviour;
    behaviour.neverAnswer = true;
    UseBehaviour(behaviour);
    ASSERT_EQ(ctrl.Connect(), 1);
    ASSERT_TRUE(PumpUntil([&] { return disconnectedEvents > 0; }, kBound));
    EXPECT_FALSE(ctrl.IsConnected());
    EXPECT_TRUE(device.WaitForClosed(1, kBound));
    PumpFor(kPeriod * 3);
    EXPECT_EQ(disconnectedEvents, 1);
    EXPECT_EQ(device.Snapshot().CountLines("xnop"), 1);
}

TEST_F(KeepAliveTest, DeviceClosingWhileIdleIsReportedOnceByTheNextKeepAlive)
{
    ASSERT_EQ(ctrl.Connect(), 1);
    device.DropConnections();
    ASSERT_TRUE(device.WaitForClosed(1, kBound));
    // The worker notices nothing until the keep-alive's receive fails.
    ASSERT_TRUE(PumpUntil([&] { return disconnectedEvents > 0; }, kBound));
    EXPECT_FALSE(ctrl.IsConnected());
    PumpFor(kPeriod * 3);
    EXPECT_EQ(disconnectedEvents, 1);

    // A command now has no worker to carry it; Connect starts a new one.
    EXPECT_EQ(TransactOne("1:2:3", CSimpleCommand::kTime), -1);
    ASSERT_EQ(ctrl.Connect(), 1);
    EXPECT_EQ(device.Snapshot().accepted, 2);
    EXPECT_EQ(TransactOne("1:2:3", CSimpleCommand::kTime), 1);
}

TEST_F(KeepAliveTest, ConnectAfterABrokenConnectionStartsANewWorker)
{
    ASSERT_EQ(ctrl.Connect(), 1);
    device.DropConnections();
    ASSERT_TRUE(PumpUntil([&] { return disconnectedEvents > 0; }, kBound));
    ASSERT_EQ(ctrl.Connect(), 1);
    EXPECT_EQ(device.Snapshot().accepted, 2);
    EXPECT_TRUE(ctrl.IsConnected());
    EXPECT_EQ(TransactOne("", CSimpleCommand::kNop), 1);
    EXPECT_EQ(ctrl.Disconnect(), 1);
    EXPECT_TRUE(device.WaitForClosed(2, kBound));
}

// ---- a worker that does not end ----

// A command whose request is stuck far longer than the wait for a worker, as a call stuck in
// the file system would be, until the test releases it. It records every call made into it
// after the stuck one has returned.
class StuckCommand : public CDeviceCommand {
public:
    static constexpr std::uint32_t kStuckMs = 30000;

    StuckCommand(std::shared_ptr<platform::ManualResetEvent> release, std::shared_ptr<std::atomic<int>> callsAfter)
        : release_(std::move(release)), callsAfterReturn_(std::move(callsAfter))
    {
    }
    bool IsSucceeded() override { return Note(false); }
    bool IsRequestSent() override { return Note(false); }
    bool IsReplyComplete() override { return Note(false); }
    bool IsActive() override { return Note(true); }
    std::int32_t BuildRequest(char*, std::int32_t) override
    {
        entered.Set();
        release_->Wait(kStuckMs);
        returned = true;
        return 0;
    }
    void OnReply(const char*, std::int32_t) override { Note(false); }

    platform::ManualResetEvent entered;
    std::atomic<bool> returned{false};

private:
    bool Note(bool value)
    {
        if (returned)
            ++*callsAfterReturn_;
        return value;
    }

    std::shared_ptr<platform::ManualResetEvent> release_;
    std::shared_ptr<std::atomic<int>> callsAfterReturn_;
};

TEST_F(EngineTest, WorkerThatDoesNotEndIsLetGoAndTheControlConnectsAgain)
{
    ASSERT_TRUE(RunningThreadsReach(0)) << "a worker of an earlier test still runs";
    auto release = std::make_shared<platform::ManualResetEvent>();
    auto callsAfterReturn = std::make_shared<std::atomic<int>>(0);
    std::weak_ptr<StuckCommand> watched;
    ASSERT_EQ(ctrl.Connect(), 1);
    {
        auto stuck = std::make_shared<StuckCommand>(release, callsAfterReturn);
        watched = stuck;
        ctrl.m_pCommand = stuck;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(ctrl.Transact(), -1);
        const auto took = std::chrono::steady_clock::now() - started;
        ctrl.m_pCommand = nullptr;
        // The time-out, then at most the wait for the worker, however long the command is
        // stuck (the allowance covers a loaded machine, not the stuck call).
        EXPECT_LE(took, std::chrono::milliseconds(kTransactionTimeoutMs + CLodrixCtrl::kWorkerEndWaitMs + 2000));
        EXPECT_TRUE(stuck->entered.IsSet());
        EXPECT_FALSE(stuck->returned) << "the call into the command is still stuck";
        EXPECT_FALSE(ctrl.IsConnected());
    }
    // The worker that was let go keeps the command alive while its call lasts, and counts
    // as running the library's code.
    EXPECT_FALSE(watched.expired());
    EXPECT_EQ(platform::ThreadHandle::RunningThreads(), 1);

    // Usable again at once, on a new connection, while the old worker is still stuck.
    EXPECT_EQ(ctrl.Connect(), 1);
    EXPECT_EQ(TransactOne("1:2:3", CSimpleCommand::kTime), 1);
    EXPECT_EQ(device.Snapshot().accepted, 2);
    EXPECT_EQ(device.Snapshot().closed, 0);

    // Released, the old worker calls nothing more, drops the command and ends its connection.
    release->Set();
    EXPECT_TRUE(PumpUntil([&] { return watched.expired(); }, kBound));
    EXPECT_TRUE(device.WaitForClosed(1, kBound));
    EXPECT_EQ(callsAfterReturn->load(), 0);
    EXPECT_TRUE(ctrl.IsConnected());
    EXPECT_EQ(ctrl.Disconnect(), 1);
    EXPECT_TRUE(RunningThreadsReach(0));
}

}  // namespace
}  // namespace enginetest
