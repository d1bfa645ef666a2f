#pragma once
// The control's hidden keep-alive window: a timer on the thread that owns the control (the
// container's user-interface thread), so the keep-alive runs there between the caller's
// own calls. It is created on its first use and never shown.

#include <functional>
#include <memory>

class QTimer;
class CLodrixCtrl;

class CTimerWnd {
public:
    static constexpr int kKeepAliveTimerId = 1;
    static constexpr const char* kTitle = "Tarvo File Transfer Timer";

    CTimerWnd();
    ~CTimerWnd();
    CTimerWnd(const CTimerWnd&) = delete;
    CTimerWnd& operator=(const CTimerWnd&) = delete;

    void SetOwner(CLodrixCtrl* owner);
    // Runs on the owning thread each time before timer 1 starts; an empty function runs
    // nothing.
    void SetStartingHandler(std::function<void()> handler);
    // Creates the timer when it does not exist yet, then (re)starts timer 1 with the period,
    // so an earlier period starts again.
    void StartTimer(int milliseconds);
    // Stops timer 1 when the timer exists.
    void StopTimer();
    // Destroys the timer, on the thread that owns it (no other thread may); a later
    // StartTimer makes a new one.
    void DestroyWindow();
    // Timer 1 has fired: the owner's keep-alive.
    void OnTimer(int timerId);

private:
    CLodrixCtrl* m_pOwner = nullptr;
    std::function<void()> m_starting;
    std::unique_ptr<QTimer> m_timer;
};
