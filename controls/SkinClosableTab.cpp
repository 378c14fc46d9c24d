/*
 * Handles a tab with its own close button, and a thin image button that can pass mouse input to
 * its parent. Hover reports for the tab and for its close button meet in
 * CSkinClosableTab::OnHover, which tells them apart by sender and recolours the close button. A
 * close click goes as a command from the child to the tab, which posts a message to its own
 * parent. The thin button's mouse handlers choose between pressing, hovering and forwarding by
 * testing the point against the image and the parent's splitter.
 */
#include "SkinClosableTab.h"

#include <QPainter>
#include <cmath>

#include "BitmapPainter.h"
#include "MemDC.h"

namespace {
// Backgrounds of the close button by tab state; kIdle also serves while the pointer is on the
// close button itself. Each is a grey with equal bytes, so COLORREF's byte order makes no
// difference.
constexpr COLORREF kActive = 0x313131;
constexpr COLORREF kHovered = 0x808080;
constexpr COLORREF kIdle = 0x464646;
constexpr UINT kCloseId = 1;
} // namespace

// Passes itself as the sender in place of the button's argument, so the tab can recognise its
// close button by comparing addresses.
void CInternalButtonHoverCB::OnHover(BOOL hover, IHoverCB*)
{
    if (m_pOwner)
        m_pOwner->OnHover(hover, this);
}

CSkinClosableTab::CSkinClosableTab(QWidget* parent) : CSkinPushButton(parent), m_closeHoverCB(this) {}

CSkinClosableTab::~CSkinClosableTab() = default;

int CSkinClosableTab::OnCreate()
{
    if (CSkinPushButton::OnCreate() == -1)
        return -1;
    if (m_nCloseBitmapID == 0)
        return 0;
    m_pCloseButton = std::make_unique<CSkinButton>();
    m_pCloseButton->Create(this, QRect(0, 0, 1, 1), kCloseId, QString(), true);
    m_pCloseButton->SetBitmaps(m_nCloseBitmapID, m_bCloseAlpha);
    m_pCloseButton->SetSolidBackground(TRUE);
    m_pCloseButton->SetBkColor(kActive);
    m_pCloseButton->m_pOuterHoverCB = &m_closeHoverCB;
    // The tab's own m_nFrameWidth must be set by now. A 100 pixel tab with a 12 pixel button gives
    // x = 86: the button covers 86 to 97 and two pixels stay free at the right.
    m_pCloseButton->setGeometry(m_nFrameWidth - m_pCloseButton->GetFrameWidth() - 2, 3, m_pCloseButton->GetFrameWidth(),
        m_pCloseButton->GetFrameHeight());
    // The close button takes no focus from the tab.
    m_pCloseButton->setFocusPolicy(Qt::NoFocus);
    return 0;
}

void CSkinClosableTab::SetCloseBkColor(COLORREF c)
{
    if (m_pCloseButton) {
        m_pCloseButton->SetBkColor(c);
        m_pCloseButton->update();
    }
}

QRect CSkinClosableTab::GetCloseButtonRect() const
{
    return m_pCloseButton ? m_pCloseButton->geometry() : QRect();
}

BOOL CSkinClosableTab::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The handle is checked along with the id, so a command with id 1 from another source still
    // reaches the base class. The message is posted, so the click has unwound before the parent
    // acts on it, for instance by deleting this tab.
    if (LOWORD(wParam) == kCloseId && m_pCloseButton && LParamToHwnd(lParam) == m_pCloseButton->GetSafeHwnd()) {
        if (CWnd* parent = GetParent())
            parent->PostMessage(WM_USER + 1, static_cast<WPARAM>(GetDlgCtrlID()), 0);
        return TRUE;
    }
    return CSkinPushButton::OnCommand(wParam, lParam);
}

void CSkinClosableTab::OnLButtonDown(UINT flags, QPoint point)
{
    CSkinPushButton::OnLButtonDown(flags, point);
    if (m_pCloseButton) {
        SetCloseBkColor(kActive);
        m_pCloseButton->SendMessage(BM_SETSTATE, FALSE, 0);
    }
}

void CSkinClosableTab::DrawItem(LPDRAWITEMSTRUCT dis)
{
    if (m_pCloseButton) {
        QRegion clip(rect());
        clip -= GetCloseButtonRect();
        dis->hDC->setClipRegion(clip);
    }
    // The close button is a child: it paints over the tab by itself.
    CSkinPushButton::DrawItem(dis);
}

void CSkinClosableTab::OnHover(BOOL hover, IHoverCB* sender)
{
    if (sender == &m_closeHoverCB && m_pCloseButton) {
        if (!m_bLatched)
            m_bHover = hover;
        if (hover) {
            SetCloseBkColor(kIdle);
            m_bCloseHovered = TRUE;
        } else {
            SetCloseBkColor(m_bLatched ? kActive : kHovered);
            m_bCloseHovered = FALSE;
        }
        update();
        return;
    }
    // Moving onto the child can make the tab report a leave of its own. While the close button is
    // hovered, that leave is turned back into hover, so an unlatched tab keeps its hover state;
    // the child's own leave clears it in the branch above.
    if (m_bCloseHovered) {
        if (!m_bLatched && !hover)
            m_bHover = TRUE;
        return;
    }
    if (!m_pCloseButton)
        return;
    if (!m_bLatched) {
        SetCloseBkColor(hover ? kHovered : kIdle);
        // The pushed state serves as a highlight here: BM_SETSTATE changes how the close button
        // looks without producing a click.
        m_pCloseButton->SendMessage(BM_SETSTATE, hover ? TRUE : FALSE, 0);
    } else {
        SetCloseBkColor(kActive);
        m_pCloseButton->SendMessage(BM_SETSTATE, FALSE, 0);
    }
}

// ---------------------------------------------------------------------------------------------

CSkinThinButton::CSkinThinButton(QWidget* parent) : CButton(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

BOOL CSkinThinButton::SetBitmaps(UINT bitmapId, BOOL horizontal)
{
    std::vector<CBitmap> frames;
    int fw = 0;
    int fh = 0;
    if (!LoadFrameStrip(bitmapId, 4, 1, &frames, &fw, &fh))
        return FALSE;
    // The strip holds normal, pressed, hover, disabled, while m_images has hover before pressed,
    // hence the swap of 1 and 2. A failed load has returned by now, leaving the former images and
    // sizes in place.
    m_images[0] = frames[0];
    m_images[1] = frames[2];
    m_images[2] = frames[1];
    m_images[3] = frames[3];
    m_nFrameWidth = fw;
    m_nFrameHeight = fh;
    m_bHorizontal = horizontal ? 1 : 0;
    update();
    return TRUE;
}

int CSkinThinButton::FramePosition() const
{
    const int length = Length();
    if (m_nImageAlign == 1)
        return 1;
    if (m_nImageAlign == 2)
        return static_cast<int>(std::floor(static_cast<double>(length - m_nFrameWidth - 1)));
    // Adding 0.5 before floor rounds halves up: length 101 and frame 20 give 41, length 100 gives
    // 40. A button shorter than its frame gets a negative start.
    return static_cast<int>(std::floor(length / 2.0 - m_nFrameWidth / 2.0 + 0.5));
}

QRect CSkinThinButton::GetImageRect() const
{
    if (m_bHorizontal) {
        const int p = FramePosition();
        return QRect(QPoint(p, 0), QPoint(p + m_nFrameWidth, m_nFrameHeight) - QPoint(1, 1));
    }
    // Positions count from the top here but from the bottom in the rotated drawing, so the two end
    // alignments swap: with height 100 and frame 20, alignment 1 gives y = 79 here and 1 in
    // FramePosition.
    int q = 0;
    if (m_nImageAlign == 2)
        q = 1;
    else if (m_nImageAlign == 1)
        q = height() - m_nFrameWidth - 1;
    else
        q = static_cast<int>(std::floor(height() / 2.0 - m_nFrameWidth / 2.0 + 0.5));
    return QRect(QPoint(0, q), QPoint(m_nFrameHeight, q + m_nFrameWidth) - QPoint(1, 1));
}

LRESULT CSkinThinButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ERASEBKGND)
        return TRUE;
    return CButton::WindowProc(message, wParam, lParam);
}

void CSkinThinButton::DrawItem(LPDRAWITEMSTRUCT dis)
{
    // The pushed state follows the cursor in OnMouseMove; paint only reads it.
    const CBitmap* image = &m_images[0];
    if (dis->itemState & ODS_DISABLED)
        image = &m_images[3];
    else if (dis->itemState & ODS_SELECTED)
        image = &m_images[2];
    else if (m_bHover)
        image = &m_images[1];
    const QRect client = rect();
    CMemDC dc(dis->hDC, &client, TRUE);
    DrawThinImage(dc.GetPainter(), *image);
}

void CSkinThinButton::DrawThinImage(QPainter* dc, const CBitmap& image)
{
    if (image.IsNull() || m_nFrameWidth <= 0)
        return;
    const int length = Length();
    const int p = FramePosition();
    dc->save();
    if (!m_bHorizontal) {
        // The picture lies along the length from the bottom up; its top edge on the left side.
        dc->translate(0, height());
        dc->rotate(-90);
    }
    const int fw = m_nFrameWidth;
    const int fh = m_nFrameHeight;
    // The gaps beside the frame are filled by stretching its outermost pixel columns. With length
    // 100, frame 20 and start 40, column 0 fills 0 to 39 and column 19 fills 60 to 99.
    if (p > 0)
        DrawBitmapPart(dc, QRect(0, 0, p, fh), image, QRect(0, 0, 1, fh));
    if (length > p + fw)
        DrawBitmapPart(dc, QRect(p + fw, 0, length - p - fw, fh), image, QRect(fw - 1, 0, 1, fh));
    DrawBitmapPart(dc, QRect(p, 0, fw, fh), image, QRect(0, 0, fw, fh));
    dc->restore();
}

BOOL CSkinThinButton::OnSplitter(QPoint point)
{
    auto* host = dynamic_cast<ISplitterHost*>(GetParent());
    if (!host)
        return FALSE;
    return host->IsOnHorizontalSplitter(mapToParent(point));
}

void CSkinThinButton::Forward(UINT message, QPoint point)
{
    if (CWnd* parent = GetParent()) {
        const QPoint inParent = mapTo(parent, point);
        parent->SendMessage(message, 0, PointToLParam(inParent));
    }
}

void CSkinThinButton::OnLButtonDown(UINT flags, QPoint point)
{
    if (GetImageRect().contains(point)) {
        // Hover is dropped for the press; the first move over the image after the release sets it
        // again and restarts leave tracking.
        if (TrackMouseEvent(TME_CANCEL | TME_LEAVE))
            m_bHover = 0;
        CButton::OnLButtonDown(flags, point);
        m_bPressed = 1;
    } else if (OnSplitter(point)) {
        if (TrackMouseEvent(TME_CANCEL | TME_LEAVE))
            m_bHover = 0;
        Forward(WM_LBUTTONDOWN, point);
        return;
    }
    if (m_bForwardMouse)
        Forward(WM_LBUTTONDOWN, point);
}

void CSkinThinButton::OnMouseMove(UINT flags, QPoint point)
{
    const bool inImage = GetImageRect().contains(point);
    if (!inImage && OnSplitter(point)) {
        Forward(WM_MOUSEMOVE, point);
        return;
    }
    if (m_bPressed && GetCapture() == this) {
        const bool inside = rect().contains(point);
        if (inside != ((GetState() & BST_PUSHED) != 0))
            SendMessage(BM_SETSTATE, inside ? TRUE : FALSE, 0);
    } else if (inImage && !m_bHover) {
        // Hover is set only if leave tracking starts, since OnMouseLeave is what clears it once
        // the pointer has left the window.
        if (TrackMouseEvent(TME_LEAVE)) {
            m_bHover = 1;
            update();
        }
    } else if (!inImage && m_bHover) {
        TrackMouseEvent(TME_CANCEL | TME_LEAVE);
        m_bHover = 0;
        update();
    }
    CButton::OnMouseMove(flags, point);
    if (m_bForwardMouse)
        Forward(WM_MOUSEMOVE, point);
}

void CSkinThinButton::OnLButtonUp(UINT flags, QPoint point)
{
    m_bPressed = 0;
    CButton::OnLButtonUp(flags, point);
    if (m_bForwardMouse)
        Forward(WM_LBUTTONUP, point);
}

void CSkinThinButton::OnLButtonDblClk(UINT, QPoint)
{
    // The high word is zero, which is BN_CLICKED, so the second press of a double click reaches
    // the parent as another click.
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID()), HwndToLParam(GetSafeHwnd()));
}

void CSkinThinButton::OnMouseLeave()
{
    m_bHover = 0;
    update();
}
