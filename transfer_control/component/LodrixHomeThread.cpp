#include "transfer_control/component/LodrixHomeThread.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#include <mutex>
#include <utility>

// Shared by the control, its anchor, the home thread's end and its application's, each of
// which may be the last to go.
struct CHomeState {
    std::mutex mutex;
    bool ended = false;  // the home thread has ended
    // What serves the home thread's events, as it last looked: the application running on
    // it (until that goes), else a loop of the thread's own, else nothing.
    const QObject* application = nullptr;
    bool ownLoop = false;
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

    // On the home thread, as it ends (gone is null) or as gone, the application serving it,
    // goes.
    void ServerEnds(const QObject* gone)
    {
        std::function<void()> handedOver;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (ended || (gone != nullptr && gone != application))
                return;
            ended = gone == nullptr;
            application = nullptr;
            ownLoop = false;
            // Under the lock, so the control is not given up and destroyed elsewhere meanwhile.
            if (!givenUp && ending)
                ending();
            // A later application may serve the control again; the thread does not come back.
            if (ended)
                ending = nullptr;
            // Nothing serves what was posted any more: the thread's loop is over, or the
            // application drops its posted events as it goes.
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
    // Emitted on the home thread itself, while its event dispatcher still exists.
    m_threadEnds = QObject::connect(QThread::currentThread(), &QThread::finished, [state] {
        const std::shared_ptr<CHomeState> keep = state;
        keep->ServerEnds(nullptr);
    });
    NoteWhatServesIt();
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

void CHomeThread::NoteWhatServesIt()
{
    QThread* home = QThread::currentThread();
    QCoreApplication* application = QCoreApplication::instance();
    if (application != nullptr && application->thread() != home)
        application = nullptr;
    bool watch = false;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        watch = application != nullptr && application != m_state->application;
        m_state->application = application;
        m_state->ownLoop = application == nullptr && QAbstractEventDispatcher::instance(home) != nullptr;
    }
    if (!watch)
        return;
    // Emitted on the home thread as the application goes, before it drops its posted events.
    QObject::disconnect(m_applicationEnds);
    const std::shared_ptr<CHomeState> state = m_state;
    m_applicationEnds = QObject::connect(application, &QObject::destroyed, [state, application] {
        const std::shared_ptr<CHomeState> keep = state;
        keep->ServerEnds(application);
    });
}

bool CHomeThread::HandOver(std::function<void()> destroy)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->givenUp = true;
    m_state->ending = nullptr;
    if (m_state->ended)
        return false;
    // An application noted is still there: its end clears it under this lock. A loop of the
    // thread's own lasts as long as its dispatcher.
    QThread* home = m_anchor->thread();
    const bool served = m_state->application != nullptr ||
                        (m_state->ownLoop && home != nullptr && QAbstractEventDispatcher::instance(home) != nullptr);
    if (!served)
        return false;
    // Posted under the lock: should what serves the home thread go now, it finds the
    // destruction waiting and runs it.
    m_state->destroy = std::move(destroy);
    if (QMetaObject::invokeMethod(m_anchor.get(), "RunHandedOver", Qt::QueuedConnection))
        return true;
    m_state->destroy = nullptr;
    return false;
}

#include "LodrixHomeThread.moc"
