#pragma once
// An animated picture of the program's resources drawn by its owner window: its frames stand in
// turn while it plays, and nothing ticks while it is paused.
//
// Threads: UI thread only.
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QTimer>
#include <vector>

#include "platform/com/WinTypes.h"

class QPainter;
class QWidget;

class CAnimatedPicture : public QObject {
    Q_OBJECT
public:
    explicit CAnimatedPicture(QWidget* owner);

    // The frames of resource id; false when it has none.
    bool Load(UINT id);
    // Plays from the first frame with its top-left corner at `at` of the owner.
    void Start(QPoint at);
    void Pause();
    void Resume();
    void MoveTo(QPoint at);
    bool IsPlaying() const { return m_Timer.isActive(); }
    int GetWidth() const;
    int GetHeight() const;
    // The current frame at its place; the owner calls it from its paint.
    void Draw(QPainter& painter) const;

private:
    void Advance();

    QWidget* m_pOwner;
    std::vector<QImage> m_Frames;
    size_t m_nFrame = 0;
    QPoint m_At;
    bool m_bStarted = false;
    QTimer m_Timer;
};
