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
    // The window's place as an offset from the main window's top-left corner.
    QPoint GetOffset() const { return m_ptOffset; }
    void SetOffset(QPoint offset) { m_ptOffset = offset; }
    // A top-left corner held inside the virtual screen for a window of that size.
    static QPoint ClampPositionToScreen(QPoint topLeft, QSize size);
    // Called after the user moved the window: the new offset from the main window's corner.
    std::function<void(QPoint)> m_fnMoved;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QWidget* m_pOwner;
    CWnd* m_pVideo = nullptr;
    QPoint m_ptOffset;
    QPoint m_ptDrag;
    bool m_bDragging = false;
};
