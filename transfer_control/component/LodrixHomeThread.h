#pragma once
// The thread that created the control, its home. The control's keep-alive timer belongs to
// that thread's event loop, and only that thread may stop or destroy it, so the control is
// destroyed there too, as an apartment's own release would run there: a last release on any
// other thread hands the destruction over to the home thread's event loop and returns.
//
// The home thread may end, or lose its application, while the control lives on: what only
// that thread may destroy goes with it then, and a destruction handed over but not served yet
// runs as the thread ends. After that nothing is handed over any more; the releasing thread
// destroys what is left itself.

#include <QObject>

#include <functional>
#include <memory>

class CHomeAnchor;
struct CHomeState;

class CHomeThread {
public:
    // Built on the home thread. ending runs there when the thread ends (or the application
    // whose thread it is goes) while the control has not been given up.
    explicit CHomeThread(std::function<void()> ending);
    ~CHomeThread();
    CHomeThread(const CHomeThread&) = delete;
    CHomeThread& operator=(const CHomeThread&) = delete;

    // For the last release on another thread: hands destroy over to the home thread's event
    // loop, which runs it once, and returns at once. False when the home thread has ended or
    // has no event loop: nothing is handed over, and the caller destroys the control itself.
    // Either way ending does not run any more.
    bool HandOver(std::function<void()> destroy);

private:
    std::shared_ptr<CHomeState> m_state;
    std::unique_ptr<CHomeAnchor> m_anchor;  // lives on the home thread; what is handed over is posted to it
    QMetaObject::Connection m_threadEnds;
    QMetaObject::Connection m_applicationEnds;
};
