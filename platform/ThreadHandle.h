#pragma once
// A handle to a thread that runs one routine. The handle can tell whether the routine has
// ended, wait for that with a time-out, and be closed: closing joins a thread that has ended
// and lets one that is still running go on by itself (there is no safe way to end a thread
// from outside; whatever it still uses must be kept alive by shared ownership).

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace platform {

class ManualResetEvent;

class ThreadHandle {
public:
    // Starts the routine on a new thread at once; nullptr when no thread can be started.
    static std::unique_ptr<ThreadHandle> Start(std::function<void()> routine);

    // Closes the handle (see Close).
    ~ThreadHandle();
    ThreadHandle(const ThreadHandle&) = delete;
    ThreadHandle& operator=(const ThreadHandle&) = delete;

    // The routine has returned (a zero-time wait).
    bool HasEnded() const;
    // True when the routine returns within the time-out (milliseconds).
    bool WaitForEnd(std::uint32_t milliseconds);
    // Joins the thread when its routine has returned; otherwise leaves it to run to its end
    // by itself. Returns true when the thread was joined.
    bool Close();

    // The threads started here whose routine is still running or returning, closed handles
    // included; the count drops as the last step of each thread, after the routine and
    // everything it held have been destroyed. A library that starts threads may not be
    // unloaded while this is above 0.
    static int RunningThreads();

    // Makes every following Start fail as if the system could not start a thread.
    static void FailStartsForTesting(bool fail);

private:
    ThreadHandle();

    std::thread thread_;
    std::shared_ptr<ManualResetEvent> ended_;
};

}  // namespace platform
