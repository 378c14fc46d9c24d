/*
 * Pins down the window message layer: sending and posting within and across threads, timers,
 * commands, mouse tracking, keys, drops, the clipboard, the wheel and the placing of dialogs. Many
 * tests use a window that records each message before handling it, and then read its lists. Posted
 * messages and timers wait until the UI thread runs its events, and sends from other threads wait
 * until it serves them, so the tests decide when that happens and compare the state before and
 * after. Plain variables filled by a worker thread are read only after it is joined.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <QWheelEvent>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/win/Clipboard.h"
#include "platform/win/Dialog.h"
#include "platform/win/DragDrop.h"
#include "platform/win/Keys.h"
#include "platform/win/RegisteredMessages.h"
#include "platform/win/Wnd.h"

namespace {

struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    // Taken inside the window procedure, so it tells which thread handled the message, not which
    // one sent it.
    bool onUiThread;
};

// Records every message that reaches its procedure; answers wParam * 2.
class RecorderWnd : public CWnd {
public:
    using CWnd::CWnd;
    std::vector<Seen> seen;
    std::vector<UINT_PTR> timers;
    std::vector<std::pair<WPARAM, LPARAM>> commands;
    std::vector<UINT> notifyCodes;
    std::vector<QStringList> drops;
    int leaves = 0;
    int hovers = 0;
    int destroys = 0;

    // Both ends of the range count. Repeated messages stay in the list, in order of arrival, so
    // the result shows order as well as number.
    std::vector<UINT> Messages(UINT from, UINT to) const
    {
        std::vector<UINT> out;
        for (const Seen& s : seen)
            if (s.message >= from && s.message <= to)
                out.push_back(s.message);
        return out;
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        seen.push_back({message, wParam, lParam, QThread::currentThread() == qApp->thread()});
        // Numbers from WM_APP up end here and never reach CWnd. The doubled wParam lets a test
        // tell a real answer from the 0 of a dead window.
        if (message >= WM_APP)
            return static_cast<LRESULT>(wParam * 2);
        return CWnd::WindowProc(message, wParam, lParam);
    }
    void OnTimer(UINT_PTR id) override { timers.push_back(id); }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        commands.emplace_back(wParam, lParam);
        return TRUE;
    }
    BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override
    {
        notifyCodes.push_back(reinterpret_cast<const NMHDR*>(lParam)->code);
        *result = 42;
        return TRUE;
    }
    void OnMouseLeave() override { ++leaves; }
    void OnMouseHover(UINT, QPoint) override { ++hovers; }
    void OnDestroy() override { ++destroys; }
    void OnDropFiles(HDROP drop) override
    {
        QStringList files;
        // The index 0xFFFFFFFF asks for the number of files instead of a name.
        const UINT n = DragQueryFile(drop, 0xFFFFFFFF, nullptr);
        for (UINT i = 0; i < n; ++i) {
            QString f;
            DragQueryFile(drop, i, &f);
            files << f;
        }
        drops.push_back(files);
    }
};

constexpr UINT kMsgA = WM_APP + 1;
constexpr UINT kMsgB = WM_APP + 2;
constexpr UINT kMsgC = WM_APP + 3;

} // namespace

TEST(MessageLayer, SentMessagesRunAtOncePostedOnesLaterInOrder)
{
    RecorderWnd wnd;
    const HWND h = wnd.GetSafeHwnd();
    ASSERT_TRUE(PostMessage(h, kMsgA, 1));
    // 21 * 2 = 42 proves that the procedure ran during the call, ahead of the message posted
    // before it.
    EXPECT_EQ(SendMessage(h, kMsgB, 21), 42);
    ASSERT_TRUE(PostMessage(h, kMsgC, 3));
    EXPECT_EQ(wnd.Messages(kMsgA, kMsgC), (std::vector<UINT>{kMsgB}));
    QCoreApplication::processEvents();
    EXPECT_EQ(wnd.Messages(kMsgA, kMsgC), (std::vector<UINT>{kMsgB, kMsgA, kMsgC}));
}

TEST(MessageLayer, PostFromManyThreadsKeepsEachThreadsOrder)
{
    RecorderWnd wnd;
    const HWND h = wnd.GetSafeHwnd();
    std::vector<std::thread> threads;
    // wParam carries the number of the thread and lParam its running count, so each message can be
    // traced to its sender.
    for (WPARAM t = 0; t < 4; ++t)
        threads.emplace_back([h, t] {
            for (LPARAM i = 0; i < 50; ++i)
                PostMessage(h, kMsgA, t, i);
        });
    for (auto& t : threads)
        t.join();
    // All threads are joined, so every message is already queued and one pass delivers the lot.
    QCoreApplication::processEvents();
    std::vector<LPARAM> next(4, 0);
    for (const Seen& s : wnd.seen) {
        if (s.message != kMsgA)
            continue;
        // next[t] is the count due from thread t. The threads may mix in any way, but within one
        // thread a lost, doubled or swapped message breaks the match.
        EXPECT_EQ(s.lParam, next[s.wParam]++);
        EXPECT_TRUE(s.onUiThread);
    }
    EXPECT_EQ(next, (std::vector<LPARAM>{50, 50, 50, 50}));
}

TEST(MessageLayer, CrossThreadSendBlocksUntilTheUiThreadHandledIt)
{
    RecorderWnd wnd;
    const HWND h = wnd.GetSafeHwnd();
    std::atomic<LRESULT> answer{-1};
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        answer = SendMessage(h, kMsgB, 50);
        finished = true;
    });
    // Nothing runs until the UI thread turns to its messages.
    QThread::msleep(30);
    // The sleep runs no events, so the worker must still be blocked inside its send.
    EXPECT_FALSE(finished.load());
    // Waiting this way runs the event loop, which serves the send; a plain join here would block
    // both threads for good.
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished.load(); }, 5000));
    worker.join();
    EXPECT_EQ(answer.load(), 100);
    ASSERT_EQ(wnd.Messages(kMsgB, kMsgB).size(), 1u);
    EXPECT_TRUE(wnd.seen.back().onUiThread);
}

TEST(MessageLayer, UiThreadWaitingOnAWorkerStillServesItsSends)
{
    RecorderWnd wnd;
    const HWND h = wnd.GetSafeHwnd();
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        SendMessage(h, kMsgA, 1);
        finished = true;
    });
    // Serves sends without running the event loop. It has to repeat, because the worker may not
    // have sent anything yet on the first rounds.
    while (!finished)
        DispatchSentMessages();
    worker.join();
    EXPECT_EQ(wnd.Messages(kMsgA, kMsgA).size(), 1u);
}

TEST(MessageLayer, CrossThreadSendToAWindowDestroyedMeanwhileReturnsZero)
{
    auto* wnd = new RecorderWnd;
    const HWND h = wnd->GetSafeHwnd();
    std::atomic<bool> finished{false};
    std::atomic<LRESULT> answer{-1};
    std::thread worker([&] {
        answer = SendMessage(h, kMsgB, 7);
        finished = true;
    });
    // Gives the worker time to block in its send. Should it come later, it meets a dead handle,
    // and the answer is 0 just the same.
    QThread::msleep(20);
    delete wnd;  // before the UI thread ever looked at the message
    // Up to 500 * 5 ms, and no events run meanwhile, so destroying the window must itself release
    // the sender.
    for (int i = 0; i < 500 && !finished; ++i)
        QThread::msleep(5);
    EXPECT_TRUE(finished.load());
    worker.join();
    EXPECT_EQ(answer.load(), 0);
}

TEST(MessageLayer, SendTimeoutGivesUpWhenTheUiThreadIsBusy)
{
    RecorderWnd wnd;
    const HWND h = wnd.GetSafeHwnd();
    BOOL ok = TRUE;
    LRESULT result = -1;
    std::thread worker([&] { ok = SendMessageTimeout(h, kMsgB, 4, 0, 30, &result); });
    worker.join();  // the UI thread is blocked here, so the send cannot be served
    EXPECT_FALSE(ok);
    // The result was -1 before: a send that gives up sets it to 0.
    EXPECT_EQ(result, 0);
    QCoreApplication::processEvents();
    // The message is withdrawn when the sender gives up and must not be delivered afterwards, when
    // nobody waits for it.
    EXPECT_TRUE(wnd.Messages(kMsgB, kMsgB).empty());
}

// The handler writes through the sender's pointer after the sender's time-out has passed: the
// sender must still be waiting, or the write lands in a frame that is gone.
TEST(MessageLayer, SendTimeoutWaitsForAHandlerThatHasStarted)
{
    class SlowWnd : public CWnd {
    public:
        std::atomic<bool> finished{false};

    protected:
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
        {
            if (message != kMsgA)
                return CWnd::WindowProc(message, wParam, lParam);
            // wParam is the time to sleep in milliseconds: 3 * 200 = 600, well past the sender's
            // limit of 200.
            QThread::msleep(static_cast<unsigned long>(wParam));
            *reinterpret_cast<int*>(lParam) = 7;
            // Set after the write, so that a sender seeing true also finds the 7 in place.
            finished = true;
            return 1;
        }
    } wnd;
    const HWND h = wnd.GetSafeHwnd();
    constexpr DWORD kTimeoutMs = 200;
    std::atomic<bool> returned{false};
    bool handlerDoneAtReturn = false;
    int written = 0;
    BOOL ok = FALSE;
    std::thread worker([&] {
        int parameter = 0;
        ok = SendMessageTimeout(h, kMsgA, 3 * kTimeoutMs, reinterpret_cast<LPARAM>(&parameter), kTimeoutMs, nullptr);
        // Read in the worker straight after the send returns; later on it would be true in either
        // case.
        handlerDoneAtReturn = wnd.finished.load();
        written = parameter;
        returned = true;
    });
    while (!returned)
        DispatchSentMessages();
    worker.join();
    EXPECT_TRUE(handlerDoneAtReturn);
    EXPECT_EQ(written, 7);
    // The limit covers only the wait for the handler to start. Once it runs, the send waits for
    // its end and counts as a success, though 600 ms have passed.
    EXPECT_TRUE(ok);
}

TEST(MessageLayer, DeadHandlesDropMessagesAndAreNeverReused)
{
    HWND old = nullptr;
    {
        RecorderWnd wnd;
        old = wnd.GetSafeHwnd();
        EXPECT_TRUE(IsWindow(old));
        EXPECT_TRUE(PostMessage(old, kMsgA));  // still queued when the window goes
    }
    // The message posted to the old handle comes up now and must be dropped without touching the
    // destroyed window.
    QCoreApplication::processEvents();
    EXPECT_FALSE(IsWindow(old));
    EXPECT_EQ(WndFromHandle(old), nullptr);
    EXPECT_EQ(SendMessage(old, kMsgB, 5), 0);
    EXPECT_FALSE(PostMessage(old, kMsgA));
    EXPECT_FALSE(IsWindow(nullptr));

    RecorderWnd next;
    // A new window may get the memory of the old one, but its handle must differ, or a late
    // message to the old handle would reach the wrong window.
    EXPECT_NE(next.GetSafeHwnd(), old);
}

TEST(MessageLayer, DestroyWindowSendsDestroyThenTheHandleIsDead)
{
    RecorderWnd wnd;
    const HWND h = wnd.GetSafeHwnd();
    // Both the timer and the posted message are pending when the window is destroyed, and neither
    // may arrive afterwards.
    wnd.SetTimer(3, 1);
    wnd.PostMessage(kMsgA);
    wnd.DestroyWindow();
    EXPECT_EQ(wnd.destroys, 1);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(wnd.HasTimer(3));
    // Far longer than the 1 ms of the timer, so one that survived would have fired.
    QTest::qWait(20);
    EXPECT_TRUE(wnd.Messages(kMsgA, kMsgA).empty());
    EXPECT_TRUE(wnd.timers.empty());
    // The C++ object outlives its window, so a second call is possible; it must not send the
    // destroy message again.
    wnd.DestroyWindow();
    EXPECT_EQ(wnd.destroys, 1);
}

TEST(MessageLayer, TimersByIdPerWindow)
{
    RecorderWnd a;
    RecorderWnd b;
    // SetTimer returns the id it was given. Ids belong to their window: both windows use 1 here
    // without disturbing each other.
    EXPECT_EQ(a.SetTimer(1, 5), 1u);
    EXPECT_EQ(a.SetTimer(2, 5), 2u);
    EXPECT_EQ(b.SetTimer(1, 5), 1u);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return std::count(a.timers.begin(), a.timers.end(), 2) >= 2 && !b.timers.empty();
    }, 5000));
    EXPECT_TRUE(a.KillTimer(2));
    // Killing a timer a second time, or an id never set, reports failure.
    EXPECT_FALSE(a.KillTimer(2));
    EXPECT_FALSE(a.KillTimer(99));
    // Forgets the ticks from before the kill, so that any 2 counted below came after it.
    a.timers.clear();
    // Wait for a few ticks of the timer still set (late on a loaded machine), then none of
    // the killed one may be among them.
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::count(a.timers.begin(), a.timers.end(), 1) >= 3; }, 5000));
    EXPECT_EQ(std::count(a.timers.begin(), a.timers.end(), 2), 0);
    for (const Seen& s : b.seen) {
        if (s.message == WM_TIMER) {
            EXPECT_EQ(s.wParam, 1u);
        }
    }
}

TEST(MessageLayer, CommandNotifyAndRegisteredMessagesReachTheirHandlers)
{
    RecorderWnd parent;
    RecorderWnd child(&parent);
    child.SetDlgCtrlID(1001);
    EXPECT_EQ(child.GetParent(), &parent);
    EXPECT_EQ(child.GetOwner(), &parent);

    // The low word of wParam holds the control's id, the high word the notification code, and
    // lParam the handle of the child.
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(1001, BN_CLICKED), HwndToLParam(child.GetSafeHwnd()));
    ASSERT_EQ(parent.commands.size(), 1u);
    EXPECT_EQ(LOWORD(parent.commands[0].first), 1001);
    EXPECT_EQ(HIWORD(parent.commands[0].first), BN_CLICKED);
    EXPECT_EQ(WndFromHandle(LParamToHwnd(parent.commands[0].second)), &child);

    NMHDR hdr{child.GetSafeHwnd(), 1001, 1025};
    // The 42 is what OnNotify stored through its result pointer, passed back to the sender.
    EXPECT_EQ(parent.SendMessage(WM_NOTIFY, 1001, reinterpret_cast<LPARAM>(&hdr)), 42);
    EXPECT_EQ(parent.notifyCodes, (std::vector<UINT>{1025}));

    const UINT registered = RegisterWindowMessage(QStringLiteral("WM_TEST_LAYER_CMD"));
    int calls = 0;
    parent.SetMessageHandler(registered, [&](WPARAM w, LPARAM l) {
        ++calls;
        return static_cast<LRESULT>(w + static_cast<WPARAM>(l));
    });
    // 2 + 3 = 5 comes from the handler. The recorder would answer 2 * 2 = 4 to a number from
    // WM_APP up, so the handler must be asked first.
    EXPECT_EQ(parent.SendMessage(registered, 2, 3), 5);
    EXPECT_EQ(calls, 1);

    RecorderWnd owner;
    // Until this call the owner was the parent by default.
    child.SetOwner(&owner);
    EXPECT_EQ(child.GetOwner(), &owner);
}

TEST(MessageLayer, LeaveTrackingFiresOnceAndCanBeCancelled)
{
    RecorderWnd wnd;
    wnd.resize(50, 50);
    wnd.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wnd));
    QTest::mouseMove(&wnd, QPoint(10, 10));
    ASSERT_TRUE(wnd.TrackMouseEvent(TME_LEAVE));
    EXPECT_EQ(wnd.GetTrackFlags(), TME_LEAVE);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&wnd, &leave);
    // One request is good for one leave, so the second event goes unreported until tracking is
    // asked for again.
    QApplication::sendEvent(&wnd, &leave);
    EXPECT_EQ(wnd.leaves, 1);

    QTest::mouseMove(&wnd, QPoint(12, 12));
    wnd.TrackMouseEvent(TME_LEAVE);
    // TME_CANCEL withdraws the request named with it, here the leave just asked for.
    wnd.TrackMouseEvent(TME_CANCEL | TME_LEAVE);
    QApplication::sendEvent(&wnd, &leave);
    EXPECT_EQ(wnd.leaves, 1);

    QTest::mouseMove(&wnd, QPoint(14, 14));
    // The 2 is the hover time in milliseconds, after which the resting mouse is reported.
    wnd.TrackMouseEvent(TME_HOVER | TME_LEAVE, 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return wnd.hovers == 1; }, 10000));
}

TEST(MessageLayer, KeysReachPreTranslateOfTheFocusedWindowAndItsParents)
{
    class KeyWnd : public RecorderWnd {
    public:
        using RecorderWnd::RecorderWnd;
        std::vector<MSG> keys;
        bool swallow = false;
        BOOL PreTranslateMessage(MSG* msg) override
        {
            // Copies the message, as the pointer is only lent for the call.
            keys.push_back(*msg);
            return swallow ? TRUE : FALSE;
        }
    };
    KeyWnd parent;
    KeyWnd child(&parent);
    child.setFocusPolicy(Qt::StrongFocus);
    parent.show();
    child.setFocus();
    QApplication::setActiveWindow(&parent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return child.hasFocus(); }, 10000));
    // The parent swallows the key, but the focused child is asked first and lets it pass, so both
    // lists get an entry.
    parent.swallow = true;
    QTest::keyClick(&child, Qt::Key_F2);
    ASSERT_FALSE(child.keys.empty());
    EXPECT_EQ(child.keys[0].message, WM_KEYDOWN);
    // The codes of the function keys follow one another, so F2 is VK_F1 + 1.
    EXPECT_EQ(child.keys[0].wParam, VK_F1 + 1);
    EXPECT_EQ(child.keys[0].hwnd, child.GetSafeHwnd());
    ASSERT_FALSE(parent.keys.empty());
    EXPECT_EQ(parent.keys[0].wParam, VK_F1 + 1);
}

TEST(MessageLayer, KeysTypedIntoAnOwnedWindowStayThere)
{
    // A window owned by another (a dialog, a message box over the main window) is its
    // child for Qt: the owner's pre-translation never sees what is typed there.
    class KeyWnd : public RecorderWnd {
    public:
        using RecorderWnd::RecorderWnd;
        std::vector<UINT> keys;
        bool swallow = true;  // takes every key it sees, as the hot keys do
        BOOL PreTranslateMessage(MSG* msg) override
        {
            // Leaves out the press of Ctrl itself, which comes along with Ctrl+A, so that only the
            // letters and digits are compared.
            if (msg->message == WM_KEYDOWN && msg->wParam != VK_CONTROL)
                keys.push_back(static_cast<UINT>(msg->wParam));
            return swallow ? TRUE : FALSE;
        }
    };
    KeyWnd owner;
    owner.show();
    KeyWnd dialog(&owner);
    // The dialog must let keys pass, or nothing would reach the field.
    dialog.swallow = false;
    dialog.setWindowFlags(Qt::Dialog);
    auto* field = new QLineEdit(&dialog);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 10000));
    QTest::keyClicks(field, QStringLiteral("a1"));
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("a1"));
    // The whole text selected shows that Ctrl+A worked as a shortcut in the field; an owner that
    // swallowed it would have left nothing selected.
    EXPECT_EQ(field->selectedText(), QStringLiteral("a1"));
    EXPECT_TRUE(owner.keys.empty());
    // The owned window's own pre-translation still comes first.
    EXPECT_EQ(dialog.keys, (std::vector<UINT> {'A', '1', 'A'}));
}

TEST(MessageLayer, VirtualKeysOfQtKeys)
{
    // Letters and digits have their own character as code, and a key without a counterpart gives
    // 0.
    const std::vector<std::pair<int, UINT>> rows = {
        {Qt::Key_A, 'A'}, {Qt::Key_Z, 'Z'}, {Qt::Key_5, '5'}, {Qt::Key_F12, VK_F1 + 11},
        {Qt::Key_Escape, VK_ESCAPE}, {Qt::Key_Return, VK_RETURN}, {Qt::Key_Delete, VK_DELETE},
        {Qt::Key_Left, VK_LEFT}, {Qt::Key_PageDown, VK_NEXT}, {Qt::Key_Space, VK_SPACE},
        {Qt::Key_Comma, VK_OEM_COMMA}, {Qt::Key_unknown, 0}};
    for (const auto& [qt, vk] : rows)
        EXPECT_EQ(VirtualKeyFromQtKey(qt), vk) << qt;
}

TEST(MessageLayer, DroppedLocalFilesArriveAsDropFiles)
{
    RecorderWnd wnd;
    wnd.DragAcceptFiles(TRUE);
    EXPECT_TRUE(wnd.acceptDrops());
    wnd.show();
    QMimeData data;
    // The web address in the middle has no local path and must be left out, while the two files
    // around it keep their order.
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a b.mp4")), QUrl(QStringLiteral("https://example.org/x.mp4")),
        QUrl::fromLocalFile(QStringLiteral("/tmp/c.avi"))});
    QDragEnterEvent enter(QPoint(5, 6), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&wnd, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 6), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&wnd, &drop);
    ASSERT_EQ(wnd.drops.size(), 1u);
    EXPECT_EQ(wnd.drops[0], (QStringList{QStringLiteral("/tmp/a b.mp4"), QStringLiteral("/tmp/c.avi")}));

    QMimeData remoteOnly;
    remoteOnly.setUrls({QUrl(QStringLiteral("https://example.org/x.mp4"))});
    QDropEvent drop2(QPointF(5, 6), Qt::CopyAction, &remoteOnly, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&wnd, &drop2);
    // A drop without a single local file does not call OnDropFiles at all, not even with an empty
    // list.
    EXPECT_EQ(wnd.drops.size(), 1u);
}

TEST(MessageLayer, FileDragCarriesUriListAndTheRunnerAnswers)
{
    QStringList seenUris;
    // Stands in for the drag itself, which would wait for a mouse, and answers with the copy
    // effect only if the source offered it.
    SetDragDropRunner([&](QWidget*, const QMimeData& data, DWORD effects) {
        for (const QUrl& u : data.urls())
            seenUris << u.toString();
        EXPECT_TRUE(data.hasFormat(QStringLiteral("text/uri-list")));
        return effects & DROPEFFECT_COPY;
    });
    QWidget source;
    EXPECT_EQ(DoDragDrop(&source, MakeFileDragData({QStringLiteral("/media/clip one.mp4")}), DROPEFFECT_COPY), DROPEFFECT_COPY);
    EXPECT_EQ(seenUris, (QStringList{QStringLiteral("file:///media/clip one.mp4")}));
    // The runner holds a reference to a local of this test, so it is taken out before the test
    // ends.
    SetDragDropRunner(nullptr);
}

TEST(MessageLayer, FailedClipboardReadLeavesTheTextAlone)
{
    ASSERT_TRUE(SetClipboardText(QStringLiteral("00:01:02,003")));
    QString text = QStringLiteral("old");
    ASSERT_TRUE(GetClipboardText(&text));
    EXPECT_EQ(text, QStringLiteral("00:01:02,003"));

    // The clipboard takes ownership of the data, so it is not deleted here.
    auto* imageOnly = new QMimeData;
    imageOnly->setImageData(QImage(4, 4, QImage::Format_RGB32));
    QGuiApplication::clipboard()->setMimeData(imageOnly);
    text = QStringLiteral("field");
    // An image has no text: the read fails and must not empty the string, which holds "field" to
    // show it.
    EXPECT_FALSE(GetClipboardText(&text));
    EXPECT_EQ(text, QStringLiteral("field"));
}

TEST(MessageLayer, WheelArrivesOneStepAtATime)
{
    class WheelWnd : public CWnd {
    public:
        std::vector<short> steps;
        BOOL OnMouseWheel(UINT, short delta, QPoint) override
        {
            steps.push_back(delta);
            return TRUE;
        }
    } wnd;
    // dy is the angle in eighths of a degree, of which 120 make one step.
    auto wheel = [&](int dy) {
        QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&wnd, &e);
    };
    wheel(240);
    wheel(-120);
    wheel(60);  // half a step waits for the other half
    // 240 is split into two steps of 120. The last 60 is kept back and adds no entry yet.
    EXPECT_EQ(wnd.steps, (std::vector<short>{120, 120, -120}));
    wheel(60);
    // 60 + 60 = 120 completes the fourth step.
    EXPECT_EQ(wnd.steps.size(), 4u);
}

// A window of the program shown the first time without a place of its own (the batch manager,
// the history list) opens centred over its owner, not where the window manager puts new
// windows (the screen's top-left); a window that has a place keeps it.
TEST(MessageLayer, AModelessWindowOpensOverItsOwner)
{
    CWnd owner(nullptr, Qt::Window);
    owner.setGeometry(300, 200, 800, 600);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    CDialog window(0, &owner);
    window.resize(200, 100);
    window.CreateModeless();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Compares the centres of the two frames; up to 2 pixels are allowed, as halves of odd sizes
    // get rounded.
    EXPECT_LE((window.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(), 2)
        << window.x() << "," << window.y();

    CDialog placed(0, &owner);
    placed.resize(200, 100);
    placed.CreateModeless();
    // Moved after creation but before the first show: from then on the window has a place, and
    // showing it must not centre it.
    placed.move(20, 30);
    placed.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&placed));
    EXPECT_EQ(placed.pos(), QPoint(20, 30));
}
