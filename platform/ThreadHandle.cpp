#include "platform/ThreadHandle.h"

#include <atomic>
#include <system_error>

#include "platform/ManualResetEvent.h"

namespace platform {

namespace {
std::atomic<bool> g_failStarts{false};
std::atomic<int> g_runningThreads{0};
}

ThreadHandle::ThreadHandle() : ended_(std::make_shared<ManualResetEvent>()) {}

std::unique_ptr<ThreadHandle> ThreadHandle::Start(std::function<void()> routine)
{
    if (g_failStarts.load())
        return nullptr;
    std::unique_ptr<ThreadHandle> handle(new ThreadHandle());
    // The thread keeps its own reference to the end event, so it can signal it even when
    // the handle was closed and destroyed while it still ran.
    std::shared_ptr<ManualResetEvent> ended = handle->ended_;
    g_runningThreads.fetch_add(1);
    try {
        handle->thread_ = std::thread([routine = std::move(routine), ended]() mutable {
            {
                std::function<void()> running;
                running.swap(routine);
                running();
            }  // what the routine holds is released here, on this thread
            ended->Set();
            ended.reset();
            g_runningThreads.fetch_sub(1);
        });
    } catch (const std::system_error&) {
        g_runningThreads.fetch_sub(1);
        return nullptr;
    }
    return handle;
}

ThreadHandle::~ThreadHandle()
{
    Close();
}

bool ThreadHandle::HasEnded() const
{
    return ended_->IsSet();
}

bool ThreadHandle::WaitForEnd(std::uint32_t milliseconds)
{
    return ended_->Wait(milliseconds);
}

bool ThreadHandle::Close()
{
    if (!thread_.joinable())
        return false;
    if (ended_->IsSet()) {
        thread_.join();  // the routine has returned; only the thread's exit is left
        return true;
    }
    thread_.detach();
    return false;
}

int ThreadHandle::RunningThreads()
{
    return g_runningThreads.load();
}

void ThreadHandle::FailStartsForTesting(bool fail)
{
    g_failStarts.store(fail);
}

}  // namespace platform
