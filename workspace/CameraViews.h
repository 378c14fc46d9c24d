#pragma once
// Two cameras of one recording: the rules of their file names, and the small floating window
// that shows the second camera beside the main video and keeps its place beside the main window.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include "platform/win/Wnd.h"

// "CAM1" for the front camera (0), "CAM2" for the rear one (1).
QString CameraTag(int camera);
// The camera a path belongs to by its tag: 0, 1, or -1 for none.
int CameraOfPath(const QString& path);

// Window template 454: the second camera's video in a floating window owned by the view.
class CDialogCameraExtraView : public CWnd {
    Q_OBJECT
public:
    static constexpr UINT IDD = 454;
    explicit CDialogCameraExtraView(QWidget* owner);

    CWnd* GetVideoWindow() const { return m_pVideo; }
    CWnd* GetVideoWnd() const { return m_pVideo; }
    // The window's place as an offset from the main window's top-left corner.
    QPoint GetOffset() const { return m_ptOffset; }
    void SetOffset(QPoint offset) { m_ptOffset = offset; }
    // Placed by the workspace (shown, or following the main window).
    void PlaceAt(const QRect& geometry);
    // The user moved or sized the window (or did so in an earlier run): the workspace keeps its
    // place instead of choosing one.
    bool IsPlacedByUser() const { return m_bPlacedByUser; }
    void SetPlacedByUser(bool placed) { m_bPlacedByUser = placed; }
    // A top-left corner held inside the virtual screen for a window of that size.
    static QPoint ClampPositionToScreen(QPoint topLeft, QSize size);
    // Called after the user moved or resized the window: its offset from the main window's
    // corner and its size.
    std::function<void(QPoint, QSize)> m_fnMoved;
    // Called after the video area took a new size: the player fits its picture to it again.
    std::function<void()> m_fnVideoResized;

    static constexpr int kCornerHandle = 10;  // the square at each corner that resizes
    static constexpr int kVideoInset = 3;
    static constexpr QSize kMinimumSize{185, 155};
    // The corner a point of the window (its own coordinates) resizes; none for the rest, which drags.
    static Qt::Edges CornerAt(QPoint point, QSize size);

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QWidget* m_pOwner;
    CWnd* m_pVideo = nullptr;
    QPoint m_ptOffset;
    QPoint m_ptDrag;
    QRect m_rcDragStart;
    Qt::Edges m_resizeEdges;  // the corner held, none while moving
    bool m_bDragging = false;
    bool m_bFollowing = false;
    bool m_bPlacedByUser = false;

    void NotePlace();
};
