#pragma once
// Everything that the worker thread of one connection touches, shared between the control
// and that worker. The control lets a worker go when it has not ended 5 s after a stop;
// the worker then still holds this state (its events, flags, socket and wake-up
// descriptor) and the command it runs, so nothing it touches is ever freed under it, and
// the control carries on with a fresh state of its own at once.
//
// The socket is used and closed by the worker alone. The control never closes it: to make
// a worker that is blocked in connect, send or receive return at once it signals the
// wake-up descriptor, which every blocking call of the worker polls beside the socket.
// So a descriptor number is never closed while the other party may still use it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/ManualResetEvent.h"
#include "transfer_control/protocol/DeviceCommand.h"

// The hand-over of one command object. Caller and worker share the command: the worker holds
// it from Take for as long as it runs it, so a caller that gives up on a worker whose call
// into the command does not return can go on at once, and the command lives on until that
// call is over.
class CCommandSlot {
public:
    // Caller: the command for the next request.
    void Hand(std::shared_ptr<CDeviceCommand> command);
    // Caller: empties the slot.
    void Clear();
    // Caller: empties the slot for good; the worker gets no command any more.
    void Revoke();

    // Worker: the command handed over (emptying the slot), or nullptr.
    std::shared_ptr<CDeviceCommand> Take();

private:
    std::mutex mutex_;
    std::shared_ptr<CDeviceCommand> command_;
    bool revoked_ = false;
};

class CConnectionState {
public:
    // The four events not signalled, the flags clear, no socket, no wake-up descriptor yet.
    CConnectionState();
    ~CConnectionState();
    CConnectionState(const CConnectionState&) = delete;
    CConnectionState& operator=(const CConnectionState&) = delete;

    // Opens the wake-up descriptor unless it is open; before a worker is started, which it
    // needs. False when it cannot be opened (the process out of descriptors, say): the state
    // stays without one, and a later call tries again.
    bool OpenWakeUp();
    // Makes the next opening of a wake-up descriptor fail, once.
    static void FailNextWakeUpForTesting();
    // Asks the worker to end: sets m_bStop and the stop event and wakes a blocked call.
    void RequestStop();

    // Taken from the control's properties when the connection starts.
    std::string m_IP;
    std::uint16_t m_port = 0;
    std::string m_password;

    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bLoggedIn{false};
    int m_socket = -1;  // the worker's alone
    int m_wakeFd = -1;  // readable once a stop has been asked for

    platform::ManualResetEvent m_hRequestEvent;
    platform::ManualResetEvent m_hDoneEvent;
    platform::ManualResetEvent m_hStopEvent;
    platform::ManualResetEvent m_hConnectedEvent;
    CCommandSlot m_command;
};
