/*
 * Keeps a skinned vertical bar lying over a list's own scroll bar and in step with it. An event
 * filter on the list and on that bar posts Follow, which copies place, range and position to the
 * skinned bar. Scrolling the skinned bar sends the list a WM_VSCROLL, after which Follow reads the
 * result back. m_bFollowPosted folds a burst of events into one call, and m_bBusy keeps Follow
 * from re-entering itself.
 */
#include "SkinScrollListWnd.h"

#include <QEvent>

#include "BitmapPainter.h"
#include "platform/win/ScrollBar.h"

CSkinScrollListWnd::CSkinScrollListWnd(CWnd* list, UINT bitmapId) : CWnd(list), m_pList(list), m_vertical(true, this)
{
    LoadSkinBitmap(bitmapId, &m_skin);
    setObjectName(QStringLiteral("SkinScrollBarFrame"));
    m_vertical.Create(this, QRect(0, 0, 16, 1), 101, QString(), true);
    m_vertical.SetSkinBitmap(&m_skin);
    list->installEventFilter(this);
    hide();
    Follow();
}

CSkinScrollListWnd::~CSkinScrollListWnd()
{
    if (m_pList)
        m_pList->removeEventFilter(this);
    if (m_pWatched)
        m_pWatched->removeEventFilter(this);
}

CScrollBar* CSkinScrollListWnd::ListBar() const
{
    if (!m_pList)
        return nullptr;
    // Looked up afresh at each call because the list can make its bar late or replace it. Only
    // direct children count, so a bar inside some nested window is not taken for the list's.
    for (CScrollBar* bar : m_pList->findChildren<CScrollBar*>(QString(), Qt::FindDirectChildrenOnly))
        if (bar->IsVertical())
            return bar;
    return nullptr;
}

void CSkinScrollListWnd::Follow()
{
    // Cleared before the early return; otherwise FollowLater would refuse to post again.
    m_bFollowPosted = false;
    if (!m_pList || m_bBusy)
        return;
    m_bBusy = true;
    CScrollBar* native = ListBar();
    if (native != m_pWatched) {
        if (m_pWatched)
            m_pWatched->removeEventFilter(this);
        m_pWatched = native;
        if (native)
            native->installEventFilter(this);
    }
    // Asks about visibility relative to the list, so a list that is itself hidden does not make
    // its bar count as gone.
    if (!native || !native->isVisibleTo(m_pList)) {
        hide();
        m_bBusy = false;
        return;
    }
    if (geometry() != native->geometry())
        setGeometry(native->geometry());
    // A bar that the list creates later would be stacked above this window.
    raise();
    show();
    // The thumb belongs to the pointer until the drag ends.
    if (!m_vertical.IsThumbDragging()) {
        SCROLLINFO si = native->GetScrollInfo();
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        const SCROLLINFO old = m_vertical.GetScrollInfo();
        if (old.nMin != si.nMin || old.nMax != si.nMax || old.nPage != si.nPage || old.nPos != si.nPos)
            m_vertical.SetScrollInfo(si, TRUE);
        m_vertical.EnableWindow(si.nMax >= static_cast<int>(si.nPage) ? TRUE : FALSE);
    }
    m_bBusy = false;
}

void CSkinScrollListWnd::FollowLater()
{
    if (m_bFollowPosted)
        return;
    m_bFollowPosted = true;
    // Runs from the event loop, after the list has finished with the current event. The QPointer
    // makes the call do nothing if this window is gone by then.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<CSkinScrollListWnd>(this)] {
            if (self)
                self->Follow();
        },
        Qt::QueuedConnection);
}

bool CSkinScrollListWnd::eventFilter(QObject* watched, QEvent* event)
{
    // A list paints after every change of its rows or its scrolling and makes its bar as a
    // child; the bar comes, goes and moves with the list's size.
    if (!m_bBusy && (watched == m_pList.data() || watched == m_pWatched.data())) {
        switch (event->type()) {
        case QEvent::Paint:
        case QEvent::ChildAdded:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
            FollowLater();
            break;
        default:
            break;
        }
    }
    return CWnd::eventFilter(watched, event);
}

void CSkinScrollListWnd::OnVScroll(UINT code, UINT pos, CWnd*)
{
    CScrollBar* native = ListBar();
    if (!m_pList || !native)
        return;
    if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) {
        // The list reads the thumb's place from its own bar, in full.
        const int track = m_vertical.GetScrollInfo().nTrackPos;
        native->SetTrackPos(track >= 0 ? track : static_cast<int>(pos));
    }
    // The handle passed is that of the list's own bar, so the message looks as if that bar had
    // sent it.
    m_pList->SendMessage(WM_VSCROLL, MAKEWPARAM(code, pos), HwndToLParam(native->GetSafeHwnd()));
    if (code != SB_THUMBTRACK)
        Follow();
}

void CSkinScrollListWnd::resizeEvent(QResizeEvent* e)
{
    CWnd::resizeEvent(e);
    m_vertical.setGeometry(rect());
}

CSkinScrollListWnd* AttachSkinScrollBars(CWnd* list, UINT bitmapId)
{
    if (!list)
        return nullptr;
    if (auto* bar = list->findChild<CSkinScrollListWnd*>(QString(), Qt::FindDirectChildrenOnly))
        return bar;
    return new CSkinScrollListWnd(list, bitmapId);
}
