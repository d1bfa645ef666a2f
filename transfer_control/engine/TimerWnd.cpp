#include "transfer_control/engine/TimerWnd.h"

#include <QTimer>

#include <utility>

#include "transfer_control/engine/LodrixCtrl.h"

// Defaulted here because deleting the unique_ptr's QTimer needs its complete type.
CTimerWnd::CTimerWnd() = default;
CTimerWnd::~CTimerWnd() = default;

void CTimerWnd::SetOwner(CLodrixCtrl* owner)
{
    m_pOwner = owner;
}

void CTimerWnd::SetStartingHandler(std::function<void()> handler)
{
    m_starting = std::move(handler);
}

void CTimerWnd::StartTimer(int milliseconds)
{
    if (m_starting)
        m_starting();
    if (!m_timer) {
        m_timer = std::make_unique<QTimer>();
        m_timer->setObjectName(QString::fromLatin1(kTitle));
        // A precise timer never fires before its period is over.
        m_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_timer.get(), &QTimer::timeout, [this] { OnTimer(kKeepAliveTimerId); });
    }
    m_timer->start(milliseconds);
}

void CTimerWnd::StopTimer()
{
    if (m_timer)
        m_timer->stop();
}

void CTimerWnd::DestroyWindow()
{
    m_timer.reset();
}

void CTimerWnd::OnTimer(int /*timerId*/)
{
    if (m_pOwner != nullptr)
        m_pOwner->KeepAlive();
}

