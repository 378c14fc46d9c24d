/*
 * Gives Qt widgets the life of Windows windows. Each CWnd gets a handle from a table shared by all
 * threads, and messages that are sent, posted or raised from Qt events end in Dispatch, which
 * tries a registered handler, then WindowProc, then DefWindowProc; mouse, wheel and focus events
 * call their On... methods directly. A send from another thread waits in a queue until a wake
 * event makes the UI thread run it. DestroyWindow ends the handle but not the C++ object, so code
 * that kept a handle asks the table again before using the window.
 */
#include "Wnd.h"
#include "KeyRouting.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHash>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QMimeData>
#include <QMutex>
#include <QThread>
#include <QTimerEvent>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "Keys.h"

namespace {

// Handle table: handle number -> live window. Guarded by its mutex; entries are added and
// removed on the UI thread, looked up from any thread.
struct HandleTable {
    QMutex lock;
    QHash<quintptr, CWnd*> windows;
    quintptr next = 0x10000;
};

// Built on first use, so it is ready whenever the first window or lookup comes.
HandleTable& Handles()
{
    static HandleTable table;
    return table;
}

// A handle instead of a pointer: once its window has ended, the lookup gives null.
HWND g_hCapture = nullptr;  // UI thread only

// Registered numbers keep these two events apart from other custom events in the program.
const QEvent::Type kPostedMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kSentWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class PostedMessageEvent : public QEvent {
public:
    // Only the numbers are kept. Whatever wParam or lParam points to has to live until the event
    // is run.
    PostedMessageEvent(UINT m, WPARAM w, LPARAM l) : QEvent(kPostedMessageEvent), message(m), wParam(w), lParam(l) {}
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Messages sent from other threads wait here until the UI thread runs them.
struct SentRecord {
    HWND hWnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result = 0;
    bool started = false;  // taken by the UI thread: from here the sender waits for done
    bool done = false;
    bool handled = false;  // the window's procedure ran
};

struct SentQueue {
    std::mutex lock;  // guards every field and every record's result/done
    // Shared by all waiting senders, hence notify_all; each one wakes and checks its own record.
    std::condition_variable finished;
    // Shared pointers, because the sender and the UI thread both hold a record and either may let
    // go last.
    std::deque<std::shared_ptr<SentRecord>> pending;
    bool shutdown = false;
};

SentQueue& Sent()
{
    static SentQueue queue;
    return queue;
}

// At application exit no sender may stay blocked: everything still waiting answers 0.
void ReleaseAllSenders()
{
    SentQueue& q = Sent();
    std::lock_guard guard(q.lock);
    // Set under the lock, so a later send returns 0 instead of queueing a record that nobody would
    // run.
    q.shutdown = true;
    for (auto& rec : q.pending)
        rec->done = true;
    q.pending.clear();
    q.finished.notify_all();
}

void EnsureShutdownHook()
{
    static std::once_flag once;
    // Qt runs post routines when the application object is destroyed. One registration serves
    // every window.
    std::call_once(once, [] { qAddPostRoutine(ReleaseAllSenders); });
}

// Key messages go to PreTranslateMessage of the focused CWnd and its ancestors first, within
// the focused widget's own window: a dialog, a message box or a floating window keeps its
// keys, and the main window's hot keys never see them.
class KeyRouter : public QObject {
public:
    // Returning true swallows the key: the widget does not get it once a PreTranslateMessage has
    // taken it.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        // Qt hands an ignored key on to the parents; route only the first delivery.
        QWidget* focus = QApplication::focusWidget();
        // With no focus widget, a key is routed from whichever widget receives it.
        if (!widget || (focus && widget != focus))
            return false;
        MSG msg = MsgFromKeyEvent(static_cast<QKeyEvent*>(e), e->type() == QEvent::KeyPress);
        return WalkPreTranslateTree(widget, &msg);
    }
};

void EnsureKeyRouter()
{
    static bool installed = false;
    // Without an application object the flag stays false, so the next window tries again.
    if (installed || !QCoreApplication::instance())
        return;
    installed = true;
    static KeyRouter router;
    QCoreApplication::instance()->installEventFilter(&router);
}

} // namespace

// Offers the message to each CWnd from the given widget outwards and stops at the first that
// returns TRUE. Plain Qt widgets on the way are passed over.
BOOL WalkPreTranslateTree(QWidget* from, MSG* pMsg)
{
    for (QWidget* w = from; w; w = w->parentWidget()) {
        if (auto* wnd = qobject_cast<CWnd*>(w)) {
            // The innermost CWnd names the target, and its ancestors see the same handle.
            if (!pMsg->hwnd)
                pMsg->hwnd = wnd->GetSafeHwnd();
            if (wnd->PreTranslateMessage(pMsg))
                return TRUE;
        }
        // Tested after the call, so the top-level window has its turn but its parent does not.
        if (w->isWindow())
            break;
    }
    return FALSE;
}

// True from the constructor until DestroyWindow or the destructor, whether or not the window is
// visible.
BOOL IsWindow(HWND hWnd)
{
    return WndFromHandle(hWnd) != nullptr;
}

// The lock ends with the lookup, so on another thread the pointer may be stale on return.
// PostMessage and SendAcrossThreads therefore do lookup and post under one lock of their own.
CWnd* WndFromHandle(HWND hWnd)
{
    if (!hWnd)
        return nullptr;
    HandleTable& t = Handles();
    QMutexLocker guard(&t.lock);
    return t.windows.value(reinterpret_cast<quintptr>(hWnd), nullptr);
}

// Queues a record, wakes the window's thread and waits for the answer. It returns 0 with handled
// false at shutdown, or when the time runs out or the window ends before the UI thread has taken
// the record.
static LRESULT SendAcrossThreads(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeoutMs, bool* handled)
{
    *handled = false;
    SentQueue& q = Sent();
    auto rec = std::make_shared<SentRecord>(SentRecord{hWnd, message, wParam, lParam});
    {
        std::lock_guard guard(q.lock);
        if (q.shutdown || !QCoreApplication::instance())
            return 0;
        // Queued before the wake event is posted; the other way round, the UI thread could find
        // the queue empty and the record would lie there without a wake.
        q.pending.push_back(rec);
    }
    {
        HandleTable& t = Handles();
        // Held over postEvent, so the window cannot leave the table and be destroyed between
        // lookup and post.
        QMutexLocker guard(&t.lock);
        CWnd* wnd = t.windows.value(reinterpret_cast<quintptr>(hWnd), nullptr);
        if (wnd)
            QCoreApplication::postEvent(wnd, new QEvent(kSentWakeEvent), Qt::HighEventPriority);
    }
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock lock(q.lock);
    while (!rec->done) {
        // Waits in slices, because a window can end without a notification here. A limit of 50 ms
        // is thus noticed at about 60 when nothing else wakes the sender.
        q.finished.wait_for(lock, std::chrono::milliseconds(20));
        if (rec->done)
            break;
        const bool expired = timeoutMs != 0xFFFFFFFF
            && std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timeoutMs);
        if (rec->started)
            continue;  // the handler may be using the sender's parameters: wait it out
        // Released first, so that the queue lock and the table lock are not held together. The
        // record may move on in the gap, so done and started are read again below.
        lock.unlock();
        const bool alive = IsWindow(hWnd);
        lock.lock();
        if (rec->done)
            break;
        if (!rec->started && (expired || !alive || q.shutdown)) {
            // Taken out before returning: the UI thread must not run a message whose parameters
            // may die with the sender's call.
            std::erase(q.pending, rec);
            return 0;
        }
    }
    *handled = rec->handled;
    return rec->result;
}

// Runs everything that waits, in order of arrival and for whichever window, not just for the one
// that got the wake event. A later wake may then find the queue empty, which is fine.
void DispatchSentMessages()
{
    SentQueue& q = Sent();
    for (;;) {
        std::shared_ptr<SentRecord> rec;
        {
            std::lock_guard guard(q.lock);
            if (q.pending.empty())
                return;
            rec = q.pending.front();
            q.pending.pop_front();
            // Set under the same lock as the removal, so a sender sees its record either still
            // waiting or started and cannot give up in between.
            rec->started = true;
        }
        LRESULT result = 0;
        // Looked up again, since the window may have ended while the record waited; the sender
        // then gets 0 and handled false. The queue lock is free during Dispatch, so other threads
        // can go on queueing.
        CWnd* wnd = WndFromHandle(rec->hWnd);
        if (wnd)
            result = wnd->Dispatch(rec->message, rec->wParam, rec->lParam);
        std::lock_guard guard(q.lock);
        rec->result = result;
        rec->handled = wnd != nullptr;
        rec->done = true;
        q.finished.notify_all();
    }
}

// Waits without a time limit. A dead handle and a handler that answers 0 look the same here;
// SendMessageTimeout tells them apart.
LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    SendMessageTimeout(hWnd, message, wParam, lParam, 0xFFFFFFFF, &result);
    return result;
}

// Returns TRUE when the window's procedure ran, whatever it answered, and FALSE for a dead handle,
// a timeout or shutdown. The result is 0 in those cases.
BOOL SendMessageTimeout(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, DWORD timeoutMs, LRESULT* result)
{
    if (result)
        *result = 0;
    QThread* owner = nullptr;
    {
        HandleTable& t = Handles();
        QMutexLocker guard(&t.lock);
        CWnd* wnd = t.windows.value(reinterpret_cast<quintptr>(hWnd), nullptr);
        if (!wnd)
            return FALSE;
        owner = wnd->thread();
    }
    // On the window's own thread this is a plain call: nothing is queued, and timeoutMs has no
    // effect.
    if (owner == QThread::currentThread()) {
        CWnd* wnd = WndFromHandle(hWnd);
        if (!wnd)
            return FALSE;
        const LRESULT r = wnd->Dispatch(message, wParam, lParam);
        if (result)
            *result = r;
        return TRUE;
    }
    bool handled = false;
    const LRESULT r = SendAcrossThreads(hWnd, message, wParam, lParam, timeoutMs, &handled);
    if (result)
        *result = r;
    return handled ? TRUE : FALSE;
}

// Returns before the message is handled; CWnd::event unpacks it later on the window's thread.
BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    HandleTable& t = Handles();
    QMutexLocker guard(&t.lock);
    CWnd* wnd = t.windows.value(reinterpret_cast<quintptr>(hWnd), nullptr);
    if (!wnd)
        return FALSE;
    // Posting under the table lock: the window cannot be destroyed in between.
    QCoreApplication::postEvent(wnd, new PostedMessageEvent(message, wParam, lParam));
    return TRUE;
}

// Answers two questions: index 0xFFFFFFFF gives the number of files, another index the length of
// that path, copied to file if given. With two files, index 2 clears file and returns 0.
UINT DragQueryFile(HDROP hDrop, UINT index, QString* file)
{
    if (!hDrop)
        return 0;
    if (index == 0xFFFFFFFF)
        return static_cast<UINT>(hDrop->files.size());
    if (index >= static_cast<UINT>(hDrop->files.size())) {
        if (file)
            file->clear();
        return 0;
    }
    if (file)
        *file = hDrop->files[static_cast<int>(index)];
    return static_cast<UINT>(hDrop->files[static_cast<int>(index)].size());
}

BOOL DragQueryPoint(HDROP hDrop, QPoint* pt)
{
    if (!hDrop || !pt)
        return FALSE;
    *pt = hDrop->pt;
    return TRUE;
}

// ---------------------------------------------------------------------------------------------

CWnd::CWnd(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    EnsureShutdownHook();
    EnsureKeyRouter();
    // Windows reports every mouse move, not only those with a button down.
    setMouseTracking(true);
    // A child counts as created at once, a window without a parent only after Create.
    m_bCreated = parent != nullptr;
    RegisterHandle();
}

CWnd::~CWnd()
{
    // Cleared without WM_CAPTURECHANGED: the derived part of the object is already gone, and its
    // overrides can no longer be called.
    if (g_hCapture == m_hWnd)
        g_hCapture = nullptr;
    // Does nothing if DestroyWindow has already removed the handle.
    UnregisterHandle();
}

void CWnd::RegisterHandle()
{
    HandleTable& t = Handles();
    QMutexLocker guard(&t.lock);
    m_hWnd = reinterpret_cast<HWND>(t.next);
    // The counter only grows: the first windows get 0x10000, 0x10004, 0x10008. Removing an entry
    // does not give its number back.
    t.next += 4;
    t.windows.insert(reinterpret_cast<quintptr>(m_hWnd), this);
}

void CWnd::UnregisterHandle()
{
    HandleTable& t = Handles();
    QMutexLocker guard(&t.lock);
    t.windows.remove(reinterpret_cast<quintptr>(m_hWnd));
}

// Finds the nearest CWnd ancestor, stepping over plain Qt widgets used as containers.
CWnd* CWnd::GetParent() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* wnd = qobject_cast<CWnd*>(w))
            return wnd;
    return nullptr;
}

CWnd* CWnd::GetOwner() const
{
    if (m_pOwner)
        return m_pOwner.data();
    return GetParent();
}

// Goes through the handle, so after DestroyWindow it gives 0 instead of reaching the object.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

// A registered handler takes the place of WindowProc for its message: WindowProc is not called
// afterwards, and the handler's result is final.
LRESULT CWnd::Dispatch(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (auto it = m_handlers.find(message); it != m_handlers.end() && it->second) {
        // Copy: the handler may replace itself.
        Handler handler = it->second;
        return handler(wParam, lParam);
    }
    return WindowProc(message, wParam, lParam);
}

// One handler per message: a new one replaces the old, an empty one gives the message back to
// WindowProc.
void CWnd::SetMessageHandler(UINT message, Handler handler)
{
    if (handler)
        m_handlers[message] = std::move(handler);
    else
        m_handlers.erase(message);
}

BOOL CWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER:
        OnTimer(wParam);
        return 0;
    case WM_COMMAND:
        // The BOOL of OnCommand is not passed on; the sender gets 0 either way.
        OnCommand(wParam, lParam);
        return 0;
    case WM_NOTIFY: {
        LRESULT result = 0;
        // The answer to the sender is what OnNotify writes to result, not its return value.
        OnNotify(wParam, lParam, &result);
        return result;
    }
    case WM_HSCROLL:
        // The bar is null when lParam is 0 or its window has ended. The position has 16 bits; a
        // longer one comes from the bar's GetTrackPos.
        OnHScroll(LOWORD(wParam), HIWORD(wParam), WndFromHandle(LParamToHwnd(lParam)));
        return 0;
    case WM_VSCROLL:
        OnVScroll(LOWORD(wParam), HIWORD(wParam), WndFromHandle(LParamToHwnd(lParam)));
        return 0;
    case WM_MOUSELEAVE:
        OnMouseLeave();
        return 0;
    case WM_MOUSEHOVER:
        OnMouseHover(static_cast<UINT>(wParam), LParamToPoint(lParam));
        return 0;
    case WM_DROPFILES:
        OnDropFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_CREATE:
        return OnCreate();
    default:
        return DefWindowProc(message, wParam, lParam);
    }
}

// The last stop, where the window's text is kept. Messages it does not know answer 0.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETTEXT:
        // The string is read through the pointer, so this message has to be sent, not posted: a
        // posted one would run after the caller's string may be gone.
        m_strText = lParam ? *reinterpret_cast<const QString*>(lParam) : QString();
        update();
        return TRUE;
    case WM_GETTEXT:
        if (lParam)
            *reinterpret_cast<QString*>(lParam) = m_strText;
        // The length is returned even without a target string, so a caller can ask for it alone.
        return m_strText.size();
    case WM_ERASEBKGND:
        return TRUE;
    default:
        return 0;
    }
}

void CWnd::OnTimer(UINT_PTR) {}
BOOL CWnd::OnCommand(WPARAM, LPARAM) { return FALSE; }
BOOL CWnd::OnNotify(WPARAM, LPARAM, LRESULT*) { return FALSE; }
void CWnd::OnHScroll(UINT, UINT, CWnd*) {}
void CWnd::OnVScroll(UINT, UINT, CWnd*) {}
void CWnd::OnMouseLeave() {}
void CWnd::OnMouseHover(UINT, QPoint) {}
void CWnd::OnDropFiles(HDROP) {}
void CWnd::OnDestroy() {}
int CWnd::OnCreate() { return 0; }
void CWnd::OnMouseMove(UINT, QPoint) {}
void CWnd::OnLButtonDown(UINT, QPoint) {}
void CWnd::OnLButtonUp(UINT, QPoint) {}
void CWnd::OnLButtonDblClk(UINT, QPoint) {}
void CWnd::OnRButtonDown(UINT, QPoint) {}
void CWnd::OnRButtonUp(UINT, QPoint) {}
void CWnd::OnContextMenu(CWnd*, QPoint) {}
BOOL CWnd::OnMouseWheel(UINT, short, QPoint) { return FALSE; }

void CWnd::wheelEvent(QWheelEvent* e)
{
    // Touch pads report small deltas; they add up to whole steps.
    m_nWheelRest += e->angleDelta().y();
    bool handled = false;
    UINT flags = 0;
    if (e->modifiers() & Qt::ShiftModifier)
        flags |= MK_SHIFT;
    if (e->modifiers() & Qt::ControlModifier)
        flags |= MK_CONTROL;
    // The rest stays for the next event: starting from 0, a delta of 50 does nothing, a further 80
    // makes 130, which gives one step and leaves 10. A delta of -300 gives two steps and leaves
    // -60.
    while (m_nWheelRest >= 120 || m_nWheelRest <= -120) {
        const short step = m_nWheelRest > 0 ? 120 : -120;
        m_nWheelRest -= step;
        // The call stands left of the ||, so each step is delivered even after an earlier one was
        // handled.
        handled = OnMouseWheel(flags, step, e->globalPosition().toPoint()) || handled;
    }
    if (handled)
        e->accept();
    else
        QWidget::wheelEvent(e);
}
void CWnd::OnKillFocus(CWnd*) {}
void CWnd::OnSetFocus(CWnd*) {}

BOOL CWnd::Create(CWnd* parent, const QRect& rect, UINT id, const QString& text, bool visible)
{
    // Reparenting in Qt hides the widget and resets its window flags, so it is done only for a
    // real change. A null parent keeps the present one.
    if (parent && parentWidget() != parent)
        setParent(parent);
    setGeometry(rect);
    m_nID = static_cast<int>(id);
    m_strText = text;
    m_bCreated = true;
    // Geometry, id and text are in place by now, so OnCreate can use them. On -1 the window also
    // gets WM_DESTROY, and its handle ends.
    if (Dispatch(WM_CREATE, 0, 0) == -1) {
        DestroyWindow();
        return FALSE;
    }
    // Shown last, so nothing is painted before OnCreate has finished.
    setVisible(visible);
    return TRUE;
}

// Builds wParam-style flags from the state after the event: on a release, the released button is
// no longer among them. Left button with Ctrl gives 0x0001 | 0x0008 = 0x0009.
UINT CWnd::MouseFlags(const QMouseEvent* e)
{
    UINT flags = 0;
    if (e->buttons() & Qt::LeftButton)
        flags |= MK_LBUTTON;
    if (e->buttons() & Qt::RightButton)
        flags |= MK_RBUTTON;
    if (e->buttons() & Qt::MiddleButton)
        flags |= MK_MBUTTON;
    if (e->modifiers() & Qt::ShiftModifier)
        flags |= MK_SHIFT;
    if (e->modifiers() & Qt::ControlModifier)
        flags |= MK_CONTROL;
    return flags;
}

void CWnd::mouseMoveEvent(QMouseEvent* e)
{
    OnMouseMove(MouseFlags(e), e->position().toPoint());
}

void CWnd::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        OnLButtonDown(MouseFlags(e), e->position().toPoint());
    else if (e->button() == Qt::RightButton)
        OnRButtonDown(MouseFlags(e), e->position().toPoint());
    else
        QWidget::mousePressEvent(e);
}

void CWnd::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        OnLButtonUp(MouseFlags(e), e->position().toPoint());
    else if (e->button() == Qt::RightButton)
        OnRButtonUp(MouseFlags(e), e->position().toPoint());
    else
        QWidget::mouseReleaseEvent(e);
}

// The second press of a left double click arrives here instead of as OnLButtonDown. For the right
// button it counts as an ordinary press.
void CWnd::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        OnLButtonDblClk(MouseFlags(e), e->position().toPoint());
    else
        mousePressEvent(e);
}

void CWnd::contextMenuEvent(QContextMenuEvent* e)
{
    // In screen coordinates, unlike the mouse methods, which get points relative to the window.
    OnContextMenu(this, e->globalPos());
}

void CWnd::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    OnSetFocus(nullptr);
}

void CWnd::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    // Null when the focus went to a plain Qt widget or left the application.
    OnKillFocus(qobject_cast<CWnd*>(QApplication::focusWidget()));
}

// Starts or restarts the timer with this id. Returns 0 on failure: for an ended window, on a
// foreign thread (Qt starts timers only on the object's own) or when Qt has none to give.
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs)
{
    if (!IsWindow(m_hWnd) || QThread::currentThread() != thread())
        return 0;
    KillTimer(id);
    const int qtId = startTimer(static_cast<int>(elapseMs), Qt::PreciseTimer);
    if (qtId == 0)
        return 0;
    m_timers[id] = qtId;
    // As 0 means failure, id 0 is reported as 1; the timer is still stored and fired under 0.
    return id == 0 ? 1 : id;
}

BOOL CWnd::KillTimer(UINT_PTR id)
{
    auto it = m_timers.find(id);
    if (it == m_timers.end())
        return FALSE;
    killTimer(it->second);
    m_timers.erase(it);
    return TRUE;
}

void CWnd::timerEvent(QTimerEvent* e)
{
    if (e->timerId() == m_hoverTimer) {
        FireHover();
        return;
    }
    for (const auto& [id, qtId] : m_timers) {
        if (qtId == e->timerId()) {
            Dispatch(WM_TIMER, id, 0);
            // Leaves the loop at once: the handler may have started or killed timers, and the
            // iterator may no longer be valid.
            return;
        }
    }
    QWidget::timerEvent(e);
}

// Takes the mouse for this window and returns the former holder, or null. A hidden window is noted
// as holder without a Qt grab.
CWnd* CWnd::SetCapture()
{
    CWnd* previous = WndFromHandle(g_hCapture);
    if (previous && previous != this)
        previous->releaseMouse();
    g_hCapture = m_hWnd;
    // Qt grabs the mouse for a pressed widget by itself; an explicit grab is for capture
    // without a button held.
    if (isVisible())
        grabMouse();
    return previous;
}

BOOL CWnd::ReleaseCapture()
{
    CWnd* wnd = WndFromHandle(g_hCapture);
    // Cleared before the message goes out, so the handler sees no capture and may set a new one
    // that stays.
    g_hCapture = nullptr;
    if (wnd) {
        wnd->releaseMouse();
        wnd->Dispatch(WM_CAPTURECHANGED, 0, 0);
    }
    return TRUE;
}

CWnd* CWnd::GetCapture()
{
    return WndFromHandle(g_hCapture);
}

BOOL CWnd::TrackMouseEvent(DWORD flags, DWORD hoverTimeMs)
{
    if (!IsWindow(m_hWnd))
        return FALSE;
    const DWORD kinds = flags & (TME_HOVER | TME_LEAVE);
    // Cancel drops just the kinds named with it and stops the hover timer if hover is among them.
    if (flags & TME_CANCEL) {
        m_dwTrack &= ~kinds;
        if ((kinds & TME_HOVER) && m_hoverTimer) {
            killTimer(m_hoverTimer);
            m_hoverTimer = 0;
        }
        return TRUE;
    }
    // After leaveEvent the last point is (-1, -1), which lies outside any window.
    const bool inside = rect().contains(m_ptLastMouse);
    if ((kinds & TME_LEAVE) && !inside) {
        // As on Windows: asked while the mouse is already outside, the leave comes at once.
        PostMessage(WM_MOUSELEAVE, 0, 0);
        return TRUE;
    }
    m_dwTrack |= kinds;
    // Asking again starts the waiting time anew.
    if (kinds & TME_HOVER) {
        if (m_hoverTimer)
            killTimer(m_hoverTimer);
        const int ms = hoverTimeMs == HOVER_DEFAULT ? 400 : static_cast<int>(hoverTimeMs);
        m_hoverTimer = startTimer(ms, Qt::PreciseTimer);
    }
    return TRUE;
}

void CWnd::FireHover()
{
    if (m_hoverTimer) {
        // Qt timers repeat, but a hover is reported once per request.
        killTimer(m_hoverTimer);
        m_hoverTimer = 0;
    }
    if (!(m_dwTrack & TME_HOVER))
        return;
    // Cleared before the dispatch, so the handler can ask for the next hover and keep it.
    m_dwTrack &= ~TME_HOVER;
    Dispatch(WM_MOUSEHOVER, 0, PointToLParam(m_ptLastMouse));
}

void CWnd::leaveEvent(QEvent* e)
{
    QWidget::leaveEvent(e);
    m_ptLastMouse = QPoint(-1, -1);
    if (m_dwTrack & TME_LEAVE) {
        // A leave uses up the request, hover included; the window has to ask again after the mouse
        // returns. Cleared first, so that a request made in the handler survives.
        m_dwTrack = 0;
        if (m_hoverTimer) {
            killTimer(m_hoverTimer);
            m_hoverTimer = 0;
        }
        Dispatch(WM_MOUSELEAVE, 0, 0);
    }
}

void CWnd::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // The state has already changed here. Qt also sends this when an ancestor is enabled or
    // disabled, so the message follows the effective state.
    if (e->type() == QEvent::EnabledChange)
        Dispatch(WM_ENABLE, isEnabled() ? TRUE : FALSE, 0);
}

void CWnd::SetWindowText(const QString& text)
{
    // Passing the address works because Dispatch returns before text can go away. A handler for
    // WM_SETTEXT can step in before the text is stored.
    Dispatch(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(&text));
}

// Returns the former state as Windows does: TRUE if the window was disabled before.
BOOL CWnd::EnableWindow(BOOL enable)
{
    const BOOL wasDisabled = isEnabled() ? FALSE : TRUE;
    setEnabled(enable != FALSE);
    return wasDisabled;
}

// Ends the window but leaves the object to its owner, hidden and without a handle. A second call
// finds no handle and returns.
void CWnd::DestroyWindow()
{
    if (!IsWindow(m_hWnd))
        return;
    // Sent while the handle is still valid, so OnDestroy can use messages and timers; the timers
    // are stopped afterwards to catch those it starts.
    Dispatch(WM_DESTROY, 0, 0);
    for (const auto& [id, qtId] : m_timers)
        killTimer(qtId);
    m_timers.clear();
    if (m_hoverTimer) {
        killTimer(m_hoverTimer);
        m_hoverTimer = 0;
    }
    // Before the handle goes, because ReleaseCapture finds the window through the table to free
    // the mouse and send WM_CAPTURECHANGED.
    if (g_hCapture == m_hWnd)
        ReleaseCapture();
    UnregisterHandle();
    // After the handle is gone no new message can be posted, so this clears the rest. Wake events
    // stay: they serve the queue shared by all windows.
    QCoreApplication::removePostedEvents(this, kPostedMessageEvent);
    hide();
}

void CWnd::DragAcceptFiles(BOOL accept)
{
    setAcceptDrops(accept != FALSE);
}

// Keeps the paths of local files and skips other links. An empty list means the drag is none of
// this window's business.
static QStringList LocalFiles(const QMimeData* data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    return files;
}

void CWnd::dragEnterEvent(QDragEnterEvent* e)
{
    // Qt delivers the later moves and the drop only if the enter event was accepted.
    if (!LocalFiles(e->mimeData()).isEmpty())
        e->acceptProposedAction();
    else
        QWidget::dragEnterEvent(e);
}

void CWnd::dragMoveEvent(QDragMoveEvent* e)
{
    if (!LocalFiles(e->mimeData()).isEmpty())
        e->acceptProposedAction();
    else
        QWidget::dragMoveEvent(e);
}

void CWnd::dropEvent(QDropEvent* e)
{
    DROPFILES_LIST list{LocalFiles(e->mimeData()), e->position().toPoint()};
    if (list.files.isEmpty()) {
        QWidget::dropEvent(e);
        return;
    }
    e->acceptProposedAction();
    // The list lives on this stack frame. Dispatch returns before it ends, so handlers may read it
    // during the call but must not keep the pointer.
    Dispatch(WM_DROPFILES, reinterpret_cast<WPARAM>(&list), 0);
}

bool CWnd::event(QEvent* e)
{
    if (e->type() == kPostedMessageEvent) {
        auto* posted = static_cast<PostedMessageEvent*>(e);
        // A message can still arrive after DestroyWindow; it is then dropped, yet counts as
        // handled.
        if (IsWindow(m_hWnd))
            Dispatch(posted->message, posted->wParam, posted->lParam);
        return true;
    }
    if (e->type() == kSentWakeEvent) {
        // The event is a mere signal; the messages themselves come from the queue. It is obeyed
        // even if this window has ended, since others may be waiting.
        DispatchSentMessages();
        return true;
    }
    switch (e->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // Stored before the handlers run, so a TrackMouseEvent call from OnMouseMove tests the
        // current point.
        m_ptLastMouse = static_cast<QMouseEvent*>(e)->position().toPoint();
        break;
    default:
        break;
    }
    return QWidget::event(e);
}
