#include "transfer_control/engine/ConnectionState.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

void CCommandSlot::Hand(std::shared_ptr<CDeviceCommand> command)
{
    std::lock_guard<std::mutex> lock(mutex_);
    command_ = std::move(command);
}

void CCommandSlot::Clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    command_.reset();
}

void CCommandSlot::Revoke()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Stays set, so even after a later Hand, Take yields nothing.
    revoked_ = true;
    command_.reset();
}

std::shared_ptr<CDeviceCommand> CCommandSlot::Take()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (revoked_)
        return nullptr;
    // Moving empties the slot, so a command is taken once.
    return std::move(command_);
}

namespace {
std::atomic<bool> g_failNextWakeUp{false};
}

CConnectionState::CConnectionState() = default;

bool CConnectionState::OpenWakeUp()
{
    if (m_wakeFd >= 0)
        return true;
    if (g_failNextWakeUp.exchange(false)) {
        errno = EMFILE;
        return false;
    }
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return m_wakeFd >= 0;
}

void CConnectionState::FailNextWakeUpForTesting()
{
    g_failNextWakeUp.store(true);
}

CConnectionState::~CConnectionState()
{
    // Only reached when no worker holds the state any more.
    if (m_socket >= 0)
        close(m_socket);
    if (m_wakeFd >= 0)
        close(m_wakeFd);
}

void CConnectionState::RequestStop()
{
    // The flag comes first, so a worker woken by the event or the descriptor already finds it set.
    m_bStop = true;
    m_hStopEvent.Set();
    if (m_wakeFd >= 0) {
        const std::uint64_t one = 1;
        ssize_t written;
        do {
            written = write(m_wakeFd, &one, sizeof one);
        } while (written < 0 && errno == EINTR);
        // EAGAIN means the counter is already non-zero: the descriptor is readable anyway.
    }
}
