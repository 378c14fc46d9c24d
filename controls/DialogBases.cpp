/*
 * Gives a dialog and its static texts one background colour and lets borderless pop-ups be dragged
 * by their body. WindowProc routes the button and mouse messages to handlers that share a grab
 * point and a dragging flag. The moving variant hands the drag to its parent when it is a child
 * widget; as a window of its own it moves itself, and OnMove re-centres the owner behind it. The
 * answer installed through SetDialogViewQuery can switch that following off.
 */
#include "DialogBases.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>

#include "MenuCaption.h"

namespace {
DialogViewQuery& Query()
{
    static DialogViewQuery query;  // UI thread only
    return query;
}
} // namespace

void SetDialogViewQuery(DialogViewQuery query)
{
    Query() = std::move(query);
}

DialogViewInfo GetDialogViewInfo()
{
    return Query() ? Query()() : DialogViewInfo{};
}

// ---------------------------------------------------------------------------------------------

CDialogBGColor::CDialogBGColor(UINT templateId, CWnd* parent) : CDialog(templateId, parent)
{
}

CDialogBGColor::~CDialogBGColor() = default;

void CDialogBGColor::SetBkColor(COLORREF color)
{
    m_brush = color;
    update();
}

// Other control kinds get no colour even when a brush is set, but the transparent flag is filled
// in for them too.
std::optional<COLORREF> CDialogBGColor::OnCtlColor(UINT ctlColor, bool* transparent) const
{
    if (transparent)
        *transparent = ctlColor == CTLCOLOR_STATIC;
    if (ctlColor == CTLCOLOR_STATIC || ctlColor == CTLCOLOR_DLG)
        return m_brush;
    return std::nullopt;
}

void CDialogBGColor::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), m_brush ? ColorFromRef(*m_brush) : palette().color(QPalette::Window));
}

// ---------------------------------------------------------------------------------------------

CDialogDraggedByBody::CDialogDraggedByBody(UINT templateId, CWnd* parent) : CNewDialog(templateId, parent)
{
}

void CDialogDraggedByBody::OnLButtonDown(UINT flags, QPoint point)
{
    SetCapture();
    m_ptGrab = point;
    m_bDragging = TRUE;
    CNewDialog::OnLButtonDown(flags, point);
}

void CDialogDraggedByBody::OnMouseMove(UINT flags, QPoint point)
{
    if (m_bDragging) {
        // The point is relative to the window, so moving by its distance from the grab point
        // brings the grabbed pixel back under the cursor: grabbed at (10, 10) and now at (15, 12),
        // the window goes 5 right and 2 down. QRect::bottom() is the last row inside, hence the +
        // 1 in the test.
        const QPoint screenPt = mapToGlobal(point);
        QScreen* screen = QGuiApplication::screenAt(screenPt);
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        // The cursor never drags the pop-up onto or below the taskbar.
        if (screen && screenPt.y() < screen->availableGeometry().bottom() + 1)
            move(x() + point.x() - m_ptGrab.x(), y() + point.y() - m_ptGrab.y());
    }
    CNewDialog::OnMouseMove(flags, point);
}

void CDialogDraggedByBody::OnLButtonUp(UINT flags, QPoint point)
{
    ReleaseCapture();
    m_bDragging = FALSE;
    m_ptGrab = QPoint();
    CNewDialog::OnLButtonUp(flags, point);
}

LRESULT CDialogDraggedByBody::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_LBUTTONDOWN:
        OnLButtonDown(static_cast<UINT>(wParam), LParamToPoint(lParam));
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(static_cast<UINT>(wParam), LParamToPoint(lParam));
        return 0;
    case WM_LBUTTONUP:
        OnLButtonUp(static_cast<UINT>(wParam), LParamToPoint(lParam));
        return 0;
    default:
        return CNewDialog::WindowProc(message, wParam, lParam);
    }
}

// ---------------------------------------------------------------------------------------------

CDialogMovingParent::CDialogMovingParent(UINT templateId, CWnd* parent) : CDialogDraggedByBody(templateId, parent)
{
}

bool CDialogMovingParent::IsChildPopup() const
{
    return !isWindow() && GetParent();
}

void CDialogMovingParent::OnLButtonDown(UINT flags, QPoint point)
{
    if (IsChildPopup())
        GetParent()->SendMessage(WM_LBUTTONDOWN, flags, PointToLParam(point));
    // The drag is recorded here as well, because OnMouseMove asks IsDragging() before it forwards
    // anything.
    CDialogDraggedByBody::OnLButtonDown(flags, point);
}

void CDialogMovingParent::OnMouseMove(UINT flags, QPoint point)
{
    // The return keeps the pop-up from also moving inside its parent. Press and move are both sent
    // in this pop-up's coordinates, so their difference is still the distance dragged.
    if (IsDragging() && IsChildPopup()) {
        GetParent()->SendMessage(WM_MOUSEMOVE, flags, PointToLParam(point));
        return;
    }
    CDialogDraggedByBody::OnMouseMove(flags, point);
}

void CDialogMovingParent::OnLButtonUp(UINT flags, QPoint point)
{
    if (IsChildPopup())
        GetParent()->SendMessage(WM_LBUTTONUP, flags, PointToLParam(point));
    CDialogDraggedByBody::OnLButtonUp(flags, point);
}

LRESULT CDialogMovingParent::OnMove(WPARAM wParam, LPARAM lParam)
{
    // Only the user's drag by the body takes the owner along: the window manager placing the
    // window, its frame arriving and the window centring itself over a moved owner are moves
    // too, and following those would walk the owner off by the frame's height at every box
    // or throw it off the screen.
    const DialogViewInfo view = GetDialogViewInfo();
    if (IsDragging() && !view.twoCameraLayout && !view.largeUI) {
        CWnd* parent = GetParent();
        if (IsChildPopup() && parent)
            return parent->SendMessage(WM_MOVE, wParam, lParam);
        QWidget* behind = parentWidget() ? parentWidget()->window() : nullptr;
        if (behind && behind != this) {
            // The owner keeps its place centred behind the window; only an owner larger both
            // ways moves.
            const int dx = behind->width() / 2 - width() / 2;
            // An 800 x 600 owner behind a 300 x 200 window gives 250 and 200 and moves; an 800 x
            // 150 owner gives -25 here and stays.
            const int dy = behind->height() / 2 - height() / 2;
            if (dx > 0 && dy > 0) {
                // Centred as CenterWindow centres the window, frame against frame: the
                // message's position is the window's inside, which lies a title bar lower.
                // The owner's title bar stays on the screen.
                const QPoint centre = pos() + QPoint(width() / 2, height() / 2);
                // A 300 x 200 window at (100, 50) has its centre at (250, 150). An owner framed
                // 816 x 639 has its own at (407, 319), so it would go to (-157, -169) before y is
                // limited.
                QPoint to = centre - QRect(QPoint(0, 0), behind->frameGeometry().size()).center();
                if (const QScreen* screen = behind->screen())
                    to.setY(std::max(to.y(), screen->availableGeometry().top()));
                behind->move(to);
                behind->show();
                // The owner is raised first and this window after it, or the owner would end up on
                // top.
                behind->raise();
                raise();
            }
        }
    }
    return CDialogDraggedByBody::WindowProc(WM_MOVE, wParam, lParam);
}

LRESULT CDialogMovingParent::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_MOVE)
        return OnMove(wParam, lParam);
    return CDialogDraggedByBody::WindowProc(message, wParam, lParam);
}

// Cuts at a backslash followed by the letter t, two written characters; a real tab character is
// not touched here.
QString MenuCaption(QString text)
{
    if (const qsizetype written = text.indexOf(QLatin1String("\\t")); written >= 0)
        text.truncate(written);
    return text;
}

QString WindowTitleFromMenuText(QString text)
{
    if (const qsizetype tab = text.indexOf(QLatin1Char('\t')); tab >= 0)
        text.truncate(tab);
    text = MenuCaption(text);
    // Doubled ampersands are parked as \x01 while the single marks are removed, then come back as
    // one: "Find && &Replace..." becomes "Find & Replace...".
    text.replace(QLatin1String("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&')).replace(QChar(1), QLatin1Char('&'));
    text = text.trimmed();
    // The trim before this exposes dots followed by blanks, the one after drops blanks that stood
    // before them. Text made of dots alone ends up empty.
    while (text.endsWith(QLatin1Char('.')) || text.endsWith(QChar(0x2026)))
        text.chop(1);
    return text.trimmed();
}
