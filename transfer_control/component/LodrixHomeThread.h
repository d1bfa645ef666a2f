#pragma once
// The thread that created the control, its home. The control's keep-alive timer belongs to
// the loop that serves the home thread's events, and only that thread may stop or destroy
// it, so the control is destroyed there too, as an apartment's own release would run there:
// a last release on any other thread hands the destruction over to that loop and returns.
//
// What serves the home thread's events is the application running on it, else a loop of
// the thread's own. An application may go while the control lives on, and a later one take
// its place; the thread itself may end. What only that thread may destroy goes with what
// served it, on that thread, and a destruction handed over but not served yet runs then. A
// release that finds nothing serving the home thread since it last looked (none yet, or gone
// since) does not hand over: nothing only that thread may destroy has started since, so the
// releasing thread destroys the control itself.

#include <QObject>

#include <functional>
#include <memory>

class CHomeAnchor;
struct CHomeState;

class CHomeThread {
public:
    // Built on the home thread. ending runs there when the thread ends, or the application
    // serving it goes, while the control has not been given up.
    explicit CHomeThread(std::function<void()> ending);
    ~CHomeThread();
    CHomeThread(const CHomeThread&) = delete;
    CHomeThread& operator=(const CHomeThread&) = delete;

    // On the home thread, before it starts what only it may destroy: notes what serves its
    // events now (an application made since the last time, perhaps), so that the thing goes
    // with it and a later hand-over goes to it.
    void NoteWhatServesIt();

    // For the last release on another thread: hands destroy over to what serves the home
    // thread's events, which runs it once, and returns at once. False when the home thread
    // has ended or nothing serves it that it noted: nothing is handed over, and the caller
    // destroys the control itself. Either way ending does not run any more.
    bool HandOver(std::function<void()> destroy);

private:
    std::shared_ptr<CHomeState> m_state;
    std::unique_ptr<CHomeAnchor> m_anchor;  // lives on the home thread; what is handed over is posted to it
    QMetaObject::Connection m_threadEnds;
    QMetaObject::Connection m_applicationEnds;  // of the application last noted
};
