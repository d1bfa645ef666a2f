#pragma once
// The transfer control's connection engine: one TCP connection to the device at a time,
// carried by a worker thread that connects, logs in and then runs one command object at a
// time for the caller. Every method runs on the caller's thread (the container's
// user-interface thread) and blocks it until the worker has finished or the transaction
// time-out has passed; a keep-alive timer on the same thread sends "xnop" 15 s after the
// last successful exchange.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/ThreadHandle.h"
#include "transfer_control/engine/TimerWnd.h"
#include "transfer_control/protocol/DeviceCommand.h"

class CConnectionState;

class CLodrixCtrl {
public:
    static constexpr int kKeepAlivePeriodMs = 15000;
    static constexpr std::uint32_t kWorkerEndWaitMs = 5000;
    static constexpr std::int32_t kBufferSize = 4096;

    CLodrixCtrl();
    // Disconnects.
    virtual ~CLodrixCtrl();
    CLodrixCtrl(const CLodrixCtrl&) = delete;
    CLodrixCtrl& operator=(const CLodrixCtrl&) = delete;

    // Properties. A changed address, port or password takes effect at the next Connect, a
    // changed time-out at the next wait; an open connection is not touched.
    const std::string& GetIP() const { return m_IP; }
    void SetIP(const std::string& ip) { m_IP = ip; }
    std::int16_t GetPort() const { return m_port; }
    void SetPort(std::int16_t port) { m_port = port; }
    std::int32_t GetTransactionTimeout() const { return m_transactionTimeout; }
    void SetTransactionTimeout(std::int32_t milliseconds) { m_transactionTimeout = milliseconds; }
    const std::string& GetPassword() const { return m_password; }
    void SetPassword(const std::string& password) { m_password = password; }

    // 1 logged in (or already connected), 0 the connect or the login failed or timed out.
    std::int16_t Connect();
    // Always 1: stops the keep-alive and ends the worker.
    std::int16_t Disconnect();
    bool IsConnected() const;

    // Runs the command stored in m_pCommand on the worker and waits for it: 1 when it
    // succeeded within the time-out, otherwise the control disconnects and -1.
    int Transact();
    // The keep-alive timer's handler: one "xnop" exchange.
    void KeepAlive();

    // The transfers. Each returns 1 on success, 0 for a rejected argument or a local file
    // that cannot be used, -1 when not connected or the exchange failed (the control has
    // then disconnected).
    // Carries one local file to the device under the name after the path's last "/" or "\",
    // through the package "package.dat" in the current directory, which is deleted again.
    std::int16_t UploadFile(const std::string& szFileName);
    // Copies every file the device lists into the existing folder szDstDir; szFileName is
    // not used.
    std::int16_t DownloadFile(const std::string& szFileName, const std::string& szDstDir);

    // One-line commands; none tests the connection first, so without one the call waits the
    // whole time-out and gives -1.
    // 1 once "xreboot" has been handed over.
    std::int16_t Reboot();
    // "xdelall": the device deletes all of its files; szFileName is not used.
    std::int16_t DeleteFile(const std::string& szFileName);
    // "xtime h:m:s"; an hour of 24 or more, a minute or second of 60 or more is sent as 0.
    std::int16_t SetTime(std::int16_t hour, std::int16_t min, std::int16_t sec);
    // "xdate y/m/d", the values as given.
    std::int16_t SetDate(std::int16_t year, std::int16_t mon, std::int16_t day);
    // The one-line command's argument text of SetTime.
    static std::string TimeArgument(std::int16_t hour, std::int16_t min, std::int16_t sec);

    // The Disconnected event, raised by a failed keep-alive only.
    void SetDisconnectedHandler(std::function<void()> handler);

    // Shortens the keep-alive period so a test need not wait 15 s.
    void SetKeepAlivePeriodForTesting(int milliseconds) { m_keepAlivePeriodMs = milliseconds; }
    // Runs the function inside UploadFile between its two readings of the local file, so a
    // test can change the file there; an empty function runs nothing.
    void SetBetweenUploadPassesForTesting(std::function<void()> hook) { m_betweenUploadPasses = std::move(hook); }

    // The command that the next Transact hands to the worker. The method that calls Transact
    // creates it and drops it afterwards; the worker shares it while it runs it, so a worker
    // that was let go in the middle of a call into it never finds it destroyed.
    std::shared_ptr<CDeviceCommand> m_pCommand;

protected:
    void FireDisconnected();
    // The thread that owns the keep-alive timer is ending, or the application serving its
    // events goes: the timer goes with it, on that thread. A connection stays open, without
    // keep-alive, until the next Disconnect; the next start of the keep-alive makes a new one.
    void DestroyTimerWindow() { m_timerWnd.DestroyWindow(); }
    // Runs on the timer's thread each time before the keep-alive timer starts.
    void SetTimerStartingHandler(std::function<void()> handler) { m_timerWnd.SetStartingHandler(std::move(handler)); }

    std::string m_IP = "192.168.0.100";
    std::int16_t m_port = 7000;
    std::int32_t m_transactionTimeout = 10000;
    std::string m_password;  // no built-in value: the installation supplies it

private:
    // Worker side; these touch nothing but the connection's shared state.
    static int WorkerThread(std::shared_ptr<CConnectionState> link);
    static bool ConnectSocket(CConnectionState& link);
    static bool SendAll(CConnectionState& link, const char* data, std::int32_t length);
    static std::int32_t RecvSome(CConnectionState& link, char* buffer, std::int32_t size);
    static bool Login(CConnectionState& link);
    static bool RunCommand(CConnectionState& link, char* buffer);
    static void EndConnection(CConnectionState& link);
    static void CloseSocket(CConnectionState& link);

    // Waits for the worker to end after a stop, then closes its handle and gives the
    // control a fresh connection state.
    void EndWorker();
    std::uint32_t WaitTime() const;

    std::shared_ptr<CConnectionState> m_link;  // events, flags, socket of the current worker
    std::unique_ptr<platform::ThreadHandle> m_hThread;
    CTimerWnd m_timerWnd;
    int m_keepAlivePeriodMs = kKeepAlivePeriodMs;
    std::function<void()> m_disconnectedHandler;
    std::function<void()> m_betweenUploadPasses;
};
