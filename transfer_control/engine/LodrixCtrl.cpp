// The caller's side of the engine: Connect, Disconnect, Transact and the keep-alive.
#include "transfer_control/engine/LodrixCtrl.h"

#include "transfer_control/engine/ConnectionState.h"
#include "transfer_control/protocol/SimpleCommand.h"

CLodrixCtrl::CLodrixCtrl() : m_link(std::make_shared<CConnectionState>())
{
    m_timerWnd.SetOwner(this);
}

CLodrixCtrl::~CLodrixCtrl()
{
    Disconnect();
}

std::uint32_t CLodrixCtrl::WaitTime() const
{
    // The time-out is taken as an unsigned count of milliseconds, so -1 waits without limit.
    return static_cast<std::uint32_t>(m_transactionTimeout);
}

bool CLodrixCtrl::IsConnected() const
{
    return m_link->m_bLoggedIn && m_hThread && !m_hThread->HasEnded();
}

std::int16_t CLodrixCtrl::Connect()
{
    if (IsConnected())
        return 1;

    // A worker that ended its connection by itself still has its handle: close it first.
    if (m_hThread) {
        m_link->RequestStop();
        EndWorker();
    }

    CConnectionState& link = *m_link;
    // No worker without a way to wake it; the next Connect tries again.
    if (!link.OpenWakeUp())
        return 0;
    link.m_hConnectedEvent.Reset();
    link.m_hStopEvent.Reset();
    link.m_hDoneEvent.Reset();
    link.m_hRequestEvent.Reset();
    link.m_command.Clear();
    link.m_bStop = false;
    link.m_IP = m_IP;
    link.m_port = static_cast<std::uint16_t>(m_port);
    link.m_password = m_password;

    std::shared_ptr<CConnectionState> shared = m_link;
    m_hThread = platform::ThreadHandle::Start([shared] { WorkerThread(shared); });
    if (!m_hThread)
        return 0;

    if (!link.m_hConnectedEvent.Wait(WaitTime())) {
        // No answer in time: stop the worker, which is woken at once wherever it blocks.
        link.RequestStop();
        EndWorker();
        return 0;
    }
    if (link.m_bLoggedIn) {
        m_timerWnd.StartTimer(m_keepAlivePeriodMs);
        return 1;
    }
    // The connect or the login failed; the worker has closed its socket and is ending.
    EndWorker();
    return 0;
}

std::int16_t CLodrixCtrl::Disconnect()
{
    if (!m_hThread)
        return 1;
    m_timerWnd.StopTimer();
    m_link->RequestStop();
    EndWorker();
    return 1;
}

void CLodrixCtrl::EndWorker()
{
    if (!m_hThread->WaitForEnd(kWorkerEndWaitMs)) {
        // Still running 5 s after the stop: the worker is let go with its own connection
        // state and the command it holds, and gets no other command.
        m_link->m_command.Revoke();
    }
    m_hThread->Close();
    m_hThread.reset();
    m_link->m_bLoggedIn = false;
    m_link = std::make_shared<CConnectionState>();
}

int CLodrixCtrl::Transact()
{
    m_timerWnd.StopTimer();
    std::shared_ptr<CConnectionState> link = m_link;
    link->m_command.Hand(m_pCommand);
    link->m_hDoneEvent.Reset();
    link->m_hRequestEvent.Set();
    const bool done = link->m_hDoneEvent.Wait(WaitTime());
    if (done && m_pCommand != nullptr && m_pCommand->IsSucceeded()) {
        m_timerWnd.StartTimer(m_keepAlivePeriodMs);
        return 1;
    }
    Disconnect();
    link->m_command.Clear();
    return -1;
}

void CLodrixCtrl::KeepAlive()
{
    m_timerWnd.StopTimer();
    const auto nop = std::make_shared<CSimpleCommand>("", CSimpleCommand::kNop);
    m_pCommand = nop;
    std::shared_ptr<CConnectionState> link = m_link;
    link->m_command.Hand(nop);
    link->m_hDoneEvent.Reset();
    link->m_hRequestEvent.Set();
    const bool done = link->m_hDoneEvent.Wait(WaitTime());

    bool disconnected = true;
    if (!done) {
        Disconnect();
    } else if (!link->m_bLoggedIn) {
        // The worker has ended the connection already; its handle stays until the next
        // Disconnect or Connect.
    } else if (nop->IsSucceeded()) {
        m_timerWnd.StartTimer(m_keepAlivePeriodMs);
        disconnected = false;
    } else {
        Disconnect();
    }
    link->m_command.Clear();
    m_pCommand = nullptr;
    if (disconnected)
        FireDisconnected();
}

void CLodrixCtrl::SetDisconnectedHandler(std::function<void()> handler)
{
    m_disconnectedHandler = std::move(handler);
}

void CLodrixCtrl::FireDisconnected()
{
    // A copy, so a handler that replaces itself is not destroyed while it runs.
    std::function<void()> handler = m_disconnectedHandler;
    if (handler)
        handler();
}
