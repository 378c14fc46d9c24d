#include "CameraViews.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <QScreen>

#include <algorithm>

#include "VantorelAppView.h"
#include "controls/SkinStatic.h"

namespace {

constexpr QSize kDefaultExtraCamSize = CDialogCameraExtraView::kMinimumSize;

}  // namespace

QString CameraTag(int camera)
{
    return QStringLiteral("CAM%1").arg(camera + 1);
}

int CameraOfPath(const QString& path)
{
    if (path.contains(CameraTag(0)))
        return 0;
    if (path.contains(CameraTag(1)))
        return 1;
    return -1;
}

// ---- The floating window ----

CDialogCameraExtraView::CDialogCameraExtraView(QWidget* owner)
    : CWnd(owner, Qt::Tool | Qt::FramelessWindowHint), m_pOwner(owner)
{
    Create(nullptr, QRect(QPoint(0, 0), kDefaultExtraCamSize), IDD, QString(), false);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setMinimumSize(kMinimumSize);
    auto* video = new CSkinStatic;
    video->Create(this, rect().adjusted(kVideoInset, kVideoInset, -kVideoInset, -kVideoInset), IDC_SECOND_VIDEO_WINDOW,
                  QString(), true);
    // Where the picture does not reach, the area is the window's own grey.
    video->SetBkColor(RGB(70, 70, 70), TRUE);
    video->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pVideo = video;
}

bool CDialogCameraExtraView::event(QEvent* e)
{
    // The picture beside the main window never keeps the keys from it, also where the platform
    // activates a window as it shows or as it is clicked.
    if (e->type() == QEvent::WindowActivate && m_pOwner && m_pOwner->window() != this)
        m_pOwner->window()->activateWindow();
    return CWnd::event(e);
}

QPoint CDialogCameraExtraView::ClampPositionToScreen(QPoint topLeft, QSize size)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return topLeft;
    const QRect desk = screen->virtualGeometry();
    return {std::clamp(topLeft.x(), desk.left(), std::max(desk.left(), desk.right() + 1 - size.width())),
            std::clamp(topLeft.y(), desk.top(), std::max(desk.top(), desk.bottom() + 1 - size.height()))};
}

Qt::Edges CDialogCameraExtraView::CornerAt(QPoint point, QSize size)
{
    const bool left = point.x() < kCornerHandle, right = point.x() >= size.width() - kCornerHandle;
    const bool top = point.y() < kCornerHandle, bottom = point.y() >= size.height() - kCornerHandle;
    if (bottom && right)
        return Qt::BottomEdge | Qt::RightEdge;
    if (bottom && left)
        return Qt::BottomEdge | Qt::LeftEdge;
    if (top && right)
        return Qt::TopEdge | Qt::RightEdge;
    if (top && left)
        return Qt::TopEdge | Qt::LeftEdge;
    return {};
}

void CDialogCameraExtraView::PlaceAt(const QRect& geometry)
{
    m_bFollowing = true;
    setGeometry(geometry);
    m_bFollowing = false;
}

void CDialogCameraExtraView::resizeEvent(QResizeEvent* e)
{
    CWnd::resizeEvent(e);
    if (m_pVideo) {
        m_pVideo->setGeometry(rect().adjusted(kVideoInset, kVideoInset, -kVideoInset, -kVideoInset));
        if (m_fnVideoResized)
            m_fnVideoResized();
    }
    if (!m_bDragging && !m_bFollowing && m_fnMoved)  // sized by the window manager
        NotePlace();
}

void CDialogCameraExtraView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(70, 70, 70));
    painter.setPen(QColor(230, 230, 230));
    const int w = width(), h = height();
    // Each mark: two one-pixel strokes meeting at the corner, its end points left out.
    const QPoint marks[4][3] = {{{1, 4}, {1, 1}, {5, 1}},
                                {{w - 5, 1}, {w - 2, 1}, {w - 2, 5}},
                                {{w - 2, h - 5}, {w - 2, h - 2}, {w - 6, h - 2}},
                                {{4, h - 2}, {1, h - 2}, {1, h - 6}}};
    for (const auto& mark : marks)
        for (int i = 0; i < 2; ++i) {
            const QPoint a = mark[i], b = mark[i + 1];
            const QPoint step((b.x() > a.x()) - (b.x() < a.x()), (b.y() > a.y()) - (b.y() < a.y()));
            for (QPoint p = a; p != b; p += step)
                painter.drawPoint(p);
        }
}

void CDialogCameraExtraView::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // The window has no frame: a press on it is the only way a user moves or sizes it (the
    // window system's own moves come back as moves too, so they cannot tell).
    m_bPlacedByUser = true;
    m_resizeEdges = CornerAt(e->position().toPoint(), size());
    // The window manager moves and sizes the window where it offers to; mouse deltas elsewhere.
    QWindow* handle = windowHandle();
    if (handle && (m_resizeEdges ? handle->startSystemResize(m_resizeEdges) : handle->startSystemMove())) {
        m_bDragging = false;
        return;
    }
    m_bDragging = true;
    m_ptDrag = e->globalPosition().toPoint();
    m_rcDragStart = geometry();
}

void CDialogCameraExtraView::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_bDragging)
        return;
    const QPoint delta = e->globalPosition().toPoint() - m_ptDrag;
    if (!m_resizeEdges) {
        move(ClampPositionToScreen(m_rcDragStart.topLeft() + delta, size()));
        return;
    }
    // The opposite corner stays; the window never shrinks below its least size.
    QRect r = m_rcDragStart;
    const QSize least = minimumSize();
    if (m_resizeEdges & Qt::LeftEdge)
        r.setLeft(std::min(r.left() + delta.x(), r.right() + 1 - least.width()));
    else
        r.setRight(std::max(r.right() + delta.x(), r.left() + least.width() - 1));
    if (m_resizeEdges & Qt::TopEdge)
        r.setTop(std::min(r.top() + delta.y(), r.bottom() + 1 - least.height()));
    else
        r.setBottom(std::max(r.bottom() + delta.y(), r.top() + least.height() - 1));
    setGeometry(r);
}

void CDialogCameraExtraView::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_bDragging || e->button() != Qt::LeftButton)
        return;
    m_bDragging = false;
    NotePlace();
}

void CDialogCameraExtraView::moveEvent(QMoveEvent* e)
{
    CWnd::moveEvent(e);
    // Every move, the user's, the window manager's or one following the main window (held on
    // the screen), is the window's place from then on and is kept for the next start; a
    // minimised main window has no place to measure from. A drag reports at its release.
    if (m_pOwner && m_pOwner->isMinimized())
        return;
    m_ptOffset = pos() - (m_pOwner ? m_pOwner->geometry().topLeft() : QPoint());
    if (!m_bDragging && m_fnMoved)
        m_fnMoved(m_ptOffset, size());
}

void CDialogCameraExtraView::NotePlace()
{
    const QPoint corner = m_pOwner ? m_pOwner->geometry().topLeft() : QPoint();
    m_ptOffset = pos() - corner;
    if (m_fnMoved)
        m_fnMoved(m_ptOffset, size());
}
