#include "transfer_control/component/LodrixHomeThread.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#include <mutex>
#include <utility>

// Shared by the control, its anchor and the home thread's end, each of which may be the
// last to go.
struct CHomeState {
    std::mutex mutex;
    bool ended = false;    // the home thread has ended, or its application has gone
    bool givenUp = false;  // the last reference has gone
    std::function<void()> ending;
    std::function<void()> destroy;  // handed over and not run yet

    // On the home thread, from its event loop.
    void RunHandedOver()
    {
        std::function<void()> handedOver;
        {
            std::lock_guard<std::mutex> lock(mutex);
            handedOver = std::move(destroy);
            destroy = nullptr;
        }
        if (handedOver)
            handedOver();
    }

    // On the home thread, as it ends.
    void HomeEnds()
    {
        std::function<void()> handedOver;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (ended)
                return;
            ended = true;
            // Under the lock, so the control is not given up and destroyed elsewhere meanwhile.
            if (!givenUp && ending)
                ending();
            ending = nullptr;
            // Its event loop will not get to it any more.
            handedOver = std::move(destroy);
            destroy = nullptr;
        }
        if (handedOver)
            handedOver();
    }
};

// Receives what another thread hands over. A slot of its own rather than a posted closure:
// everything it runs was built on the home thread or under the state's lock.
class CHomeAnchor : public QObject {
    Q_OBJECT
public:
    explicit CHomeAnchor(std::shared_ptr<CHomeState> state) : m_state(std::move(state)) {}

    Q_INVOKABLE void RunHandedOver()
    {
        // The destruction takes this anchor with it; the state stays until the call is over.
        const std::shared_ptr<CHomeState> state = m_state;
        state->RunHandedOver();
    }

private:
    std::shared_ptr<CHomeState> m_state;
};

CHomeThread::CHomeThread(std::function<void()> ending)
    : m_state(std::make_shared<CHomeState>()), m_anchor(std::make_unique<CHomeAnchor>(m_state))
{
    m_state->ending = std::move(ending);
    const std::shared_ptr<CHomeState> state = m_state;
    const auto homeEnds = [state] {
        const std::shared_ptr<CHomeState> keep = state;
        keep->HomeEnds();
    };
    // Both are emitted on the home thread itself, while its event dispatcher still exists.
    QThread* home = QThread::currentThread();
    m_threadEnds = QObject::connect(home, &QThread::finished, homeEnds);
    QCoreApplication* application = QCoreApplication::instance();
    if (application != nullptr && application->thread() == home)
        m_applicationEnds = QObject::connect(application, &QObject::destroyed, homeEnds);
}

CHomeThread::~CHomeThread()
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->givenUp = true;
        m_state->ending = nullptr;
        m_state->destroy = nullptr;
    }
    QObject::disconnect(m_threadEnds);
    QObject::disconnect(m_applicationEnds);
    // The anchor goes with anything still posted to it.
}

bool CHomeThread::HandOver(std::function<void()> destroy)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->givenUp = true;
    m_state->ending = nullptr;
    if (m_state->ended)
        return false;
    QThread* home = m_anchor->thread();
    if (home == nullptr || QAbstractEventDispatcher::instance(home) == nullptr)
        return false;
    // Posted under the lock: should the home thread end now, it finds the destruction
    // waiting and runs it.
    m_state->destroy = std::move(destroy);
    if (QMetaObject::invokeMethod(m_anchor.get(), "RunHandedOver", Qt::QueuedConnection))
        return true;
    m_state->destroy = nullptr;
    return false;
}

#include "LodrixHomeThread.moc"
