// The manual-reset event and the thread handle that the engine's hand-over rests on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/ManualResetEvent.h"
#include "platform/ThreadHandle.h"

namespace {

using platform::ManualResetEvent;
using platform::ThreadHandle;

// Long enough never to pass on a slow machine by mistake, short enough for a test.
constexpr std::uint32_t kBoundMs = 10000;
// The length of the waits that are meant to run out. Each of those spends the full 30 ms, so the
// value adds straight to the run time of the suite.
constexpr std::uint32_t kShortMs = 30;

// The count of running threads is the whole program's, and a thread that was let go leaves it
// only with its last step, after everything it can signal: waits, bounded, for the count.
bool RunningThreadsReach(int count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
    while (ThreadHandle::RunningThreads() != count) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(ManualResetEventTest, StaysSignalledUntilReset)
{
    // A wait of 0 polls: it returns at once and reports the present state, so it can check both
    // states without blocking.
    ManualResetEvent event;
    EXPECT_FALSE(event.IsSet());
    EXPECT_FALSE(event.Wait(0));
    event.Set();
    EXPECT_TRUE(event.Wait(0));
    // If a passed wait consumed the signal, this one would hang for good, because the line before
    // has already passed once.
    EXPECT_TRUE(event.Wait(ManualResetEvent::kInfinite));  // every waiter passes, again and again
    EXPECT_TRUE(event.IsSet());
    event.Reset();
    EXPECT_FALSE(event.Wait(kShortMs));
}

TEST(ManualResetEventTest, SetOnAnotherThreadReleasesEveryWaiter)
{
    ManualResetEvent event;
    // Atomic because both waiters may count at the same moment.
    std::atomic<int> released{0};
    std::thread first([&] { if (event.Wait(ManualResetEvent::kInfinite)) ++released; });
    std::thread second([&] { if (event.Wait(kBoundMs)) ++released; });
    // The signal may come before either thread has reached its wait. Both still pass, since it
    // stays up until a reset.
    event.Set();
    first.join();
    second.join();
    EXPECT_EQ(released.load(), 2);
}

struct FirstOfTwoCase {
    const char* name;
    bool setFirst;
    bool setSecond;
    // The position of the reported event, 0 or 1, or -1 when the time runs out with neither
    // signalled.
    int expected;
};

class WaitForFirstTest : public ::testing::TestWithParam<FirstOfTwoCase> {};

TEST_P(WaitForFirstTest, ReportsTheFirstSignalledInTheOrderGiven)
{
    const FirstOfTwoCase& c = GetParam();
    ManualResetEvent first;
    ManualResetEvent second;
    if (c.setFirst)
        first.Set();
    if (c.setSecond)
        second.Set();
    // With both set the answer is 0, so the argument order decides. Only the case with neither set
    // uses up the 30 ms before it gives -1.
    EXPECT_EQ(ManualResetEvent::WaitForFirst(first, second, kShortMs), c.expected);
}

INSTANTIATE_TEST_SUITE_P(States, WaitForFirstTest,
                         ::testing::Values(FirstOfTwoCase{"Both", true, true, 0},
                                           FirstOfTwoCase{"OnlyFirst", true, false, 0},
                                           FirstOfTwoCase{"OnlySecond", false, true, 1},
                                           FirstOfTwoCase{"Neither", false, false, -1}),
                         [](const ::testing::TestParamInfo<FirstOfTwoCase>& info) { return std::string(info.param.name); });

TEST(ManualResetEventTest, WaitForFirstWakesWhenEitherIsSetLater)
{
    for (const int which : {0, 1}) {
        ManualResetEvent first;
        ManualResetEvent second;
        ManualResetEvent waiting;
        // A value that none of the outcomes 0, 1 and -1 can be mistaken for, so a result that was
        // never assigned fails the check.
        int result = -2;
        std::thread waiter([&] {
            // Announces that the thread runs, not that it already waits. The main thread may set
            // its event just before the wait begins, and the result is the same in either order.
            waiting.Set();
            result = ManualResetEvent::WaitForFirst(first, second, ManualResetEvent::kInfinite);
        });
        ASSERT_TRUE(waiting.Wait(kBoundMs));
        (which == 0 ? first : second).Set();
        // The join must come before the check: result is a plain int, and the join makes the
        // thread's write visible here.
        waiter.join();
        EXPECT_EQ(result, which);
    }
}

TEST(ThreadHandleTest, ReportsTheEndAndJoinsAnEndedThread)
{
    ManualResetEvent release;
    std::unique_ptr<ThreadHandle> handle = ThreadHandle::Start([&release] { release.Wait(kBoundMs); });
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(handle->HasEnded());
    // The routine is held back by the event, so this wait has to run out and report false, without
    // ending or detaching the thread.
    EXPECT_FALSE(handle->WaitForEnd(kShortMs));
    release.Set();
    EXPECT_TRUE(handle->WaitForEnd(kBoundMs));
    EXPECT_TRUE(handle->HasEnded());
    // Close gives true for a thread that has ended. The next test shows the other answer, false
    // for one that still runs.
    EXPECT_TRUE(handle->Close());
}

TEST(ThreadHandleTest, ClosingARunningThreadLetsItFinishOnSharedState)
{
    auto release = std::make_shared<ManualResetEvent>();
    auto finished = std::make_shared<ManualResetEvent>();
    auto counter = std::make_shared<std::atomic<int>>(0);
    {
        std::unique_ptr<ThreadHandle> handle = ThreadHandle::Start([release, finished, counter] {
            release->Wait(kBoundMs);
            ++*counter;
            finished->Set();
        });
        ASSERT_NE(handle, nullptr);
        EXPECT_FALSE(handle->Close());  // still running: let go
    }
    // The handle is gone; the thread runs on with what it shares.
    release->Set();
    EXPECT_TRUE(finished->Wait(kBoundMs));
    EXPECT_EQ(counter->load(), 1);
    // Its last step comes after the routine: no later test finds it still counted.
    EXPECT_TRUE(RunningThreadsReach(0));
}

// Records how many threads counted as running when it was destroyed; -1 until then. It is
// made in place, so the only destruction is the one that counts.
class CountAtDestruction {
public:
    explicit CountAtDestruction(std::shared_ptr<std::atomic<int>> seen) : seen_(std::move(seen)) {}
    CountAtDestruction(const CountAtDestruction&) = delete;
    CountAtDestruction& operator=(const CountAtDestruction&) = delete;
    ~CountAtDestruction() { *seen_ = ThreadHandle::RunningThreads(); }

private:
    std::shared_ptr<std::atomic<int>> seen_;
};

TEST(ThreadHandleTest, CountsAThreadUntilItsLastStepAlsoWhenLetGo)
{
    ASSERT_TRUE(RunningThreadsReach(0)) << "a thread of an earlier test still runs";
    auto release = std::make_shared<ManualResetEvent>();
    auto seen = std::make_shared<std::atomic<int>>(-1);
    {
        auto held = std::make_shared<CountAtDestruction>(seen);
        std::unique_ptr<ThreadHandle> handle = ThreadHandle::Start([release, held] { release->Wait(kBoundMs); });
        held.reset();  // the routine's copy is the last one
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(ThreadHandle::RunningThreads(), 1);
        EXPECT_FALSE(handle->Close());  // let go
    }
    EXPECT_EQ(ThreadHandle::RunningThreads(), 1);
    EXPECT_EQ(seen->load(), -1) << "what the routine holds outlives its thread's start";
    release->Set();
    EXPECT_TRUE(RunningThreadsReach(0));
    // What the routine held was destroyed on the thread while it still counted.
    EXPECT_EQ(seen->load(), 1);
}

TEST(ThreadHandleTest, StartThatCannotCreateAThreadGivesNoHandle)
{
    ASSERT_TRUE(RunningThreadsReach(0)) << "a thread of an earlier test still runs";
    ThreadHandle::FailStartsForTesting(true);
    bool ran = false;
    std::unique_ptr<ThreadHandle> handle = ThreadHandle::Start([&ran] { ran = true; });
    ThreadHandle::FailStartsForTesting(false);
    EXPECT_EQ(handle, nullptr);
    EXPECT_FALSE(ran);
    EXPECT_EQ(ThreadHandle::RunningThreads(), 0);
}

}  // namespace
