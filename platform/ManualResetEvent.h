#pragma once
// A manual-reset event: once set it stays signalled, releasing every waiter, until it is
// reset. Waits take a time-out in milliseconds as an unsigned 32-bit count, where
// kInfinite waits without limit.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace platform {

class ManualResetEvent {
public:
    static constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

    // Not signalled.
    ManualResetEvent();
    ~ManualResetEvent();
    ManualResetEvent(const ManualResetEvent&) = delete;
    ManualResetEvent& operator=(const ManualResetEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;

    // True when the event is signalled within the time-out (at once when it already is).
    bool Wait(std::uint32_t milliseconds);

    // Waits until either event is signalled: 0 for the first, 1 for the second (the first
    // wins when both are), -1 when the time-out passes.
    static int WaitForFirst(ManualResetEvent& first, ManualResetEvent& second,
                            std::uint32_t milliseconds);

private:
    // Someone waiting on several events at once; every Set wakes it.
    struct Waiter {
        std::mutex mutex;
        std::condition_variable wake;
        bool woken = false;
    };
    void AddWaiter(Waiter* waiter);
    void RemoveWaiter(Waiter* waiter);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool signalled_ = false;
    std::vector<Waiter*> waiters_;
};

}  // namespace platform
