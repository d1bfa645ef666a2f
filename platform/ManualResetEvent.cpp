/*
 * Threads block on a flag guarded by a mutex until another thread sets it. A wait on one event
 * uses that event's own condition variable; a wait on two registers a Waiter with both, and Set
 * wakes it through that.
 */
#include "platform/ManualResetEvent.h"

#include <algorithm>
#include <chrono>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point DeadlineAfter(std::uint32_t milliseconds)
{
    return Clock::now() + std::chrono::milliseconds(milliseconds);
}

}  // namespace

ManualResetEvent::ManualResetEvent() = default;
ManualResetEvent::~ManualResetEvent() = default;

void ManualResetEvent::Set()
{
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = true;
    changed_.notify_all();
    for (Waiter* waiter : waiters_) {
        // Locks are taken in the order event, then waiter. WaitForFirst holds no waiter lock when
        // it calls IsSet, so the two cannot block each other.
        std::lock_guard<std::mutex> waiterLock(waiter->mutex);
        waiter->woken = true;
        waiter->wake.notify_all();
    }
}

void ManualResetEvent::Reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = false;
}

bool ManualResetEvent::IsSet() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return signalled_;
}

bool ManualResetEvent::Wait(std::uint32_t milliseconds)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (milliseconds == kInfinite) {
        changed_.wait(lock, [this] { return signalled_; });
        return true;
    }
    // The predicate is tested before any waiting, so a time-out of 0 just reports the current
    // state.
    return changed_.wait_until(lock, DeadlineAfter(milliseconds), [this] { return signalled_; });
}

void ManualResetEvent::AddWaiter(Waiter* waiter)
{
    std::lock_guard<std::mutex> lock(mutex_);
    waiters_.push_back(waiter);
}

void ManualResetEvent::RemoveWaiter(Waiter* waiter)
{
    std::lock_guard<std::mutex> lock(mutex_);
    waiters_.erase(std::remove(waiters_.begin(), waiters_.end(), waiter), waiters_.end());
}

int ManualResetEvent::WaitForFirst(ManualResetEvent& first, ManualResetEvent& second,
                                   std::uint32_t milliseconds)
{
    const bool limited = milliseconds != kInfinite;
    // Fixed once, so wake-ups that find neither event set do not lengthen the total wait.
    const Clock::time_point deadline = limited ? DeadlineAfter(milliseconds) : Clock::time_point();

    // Registered before the first look, so a Set between a look and the wait still wakes us.
    Waiter waiter;
    first.AddWaiter(&waiter);
    second.AddWaiter(&waiter);
    int result = -1;
    for (;;) {
        if (first.IsSet()) {
            result = 0;
            break;
        }
        if (second.IsSet()) {
            result = 1;
            break;
        }
        std::unique_lock<std::mutex> lock(waiter.mutex);
        if (!waiter.woken) {
            if (!limited) {
                waiter.wake.wait(lock, [&waiter] { return waiter.woken; });
            } else if (!waiter.wake.wait_until(lock, deadline, [&waiter] { return waiter.woken; })) {
                break;  // time-out; neither was set in time
            }
        }
        // Cleared before the next look: a later Set raises it again, and an earlier one shows in
        // IsSet unless Reset came in between.
        waiter.woken = false;
    }
    // The waiter lives on this stack. RemoveWaiter needs the event's mutex, which Set holds while
    // it touches waiters, so no Set can use the waiter after both removals.
    first.RemoveWaiter(&waiter);
    second.RemoveWaiter(&waiter);
    return result;
}

}  // namespace platform
