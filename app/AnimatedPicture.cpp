/*
 * Steps through a list of frames on a timer and asks the owner widget to repaint the picture's
 * rectangle, while the owner's paint code calls Draw to show the current frame.
 */
#include "AnimatedPicture.h"

#include <QPainter>
#include <QWidget>

#include "resources/BitmapResourcesTutorial.h"

CAnimatedPicture::CAnimatedPicture(QWidget* owner) : QObject(owner), m_pOwner(owner)
{
    m_Timer.setInterval(kTutorialAnimationFrameMs);
    connect(&m_Timer, &QTimer::timeout, this, &CAnimatedPicture::Advance);
}

bool CAnimatedPicture::Load(UINT id)
{
    m_Timer.stop();
    m_Frames = TutorialAnimationFrames(id);
    m_nFrame = 0;
    m_bStarted = false;
    return !m_Frames.empty();
}

void CAnimatedPicture::Start(QPoint at)
{
    m_At = at;
    m_nFrame = 0;
    m_bStarted = true;
    // A single frame is drawn but never ticks, so IsPlaying stays false for it.
    if (m_Frames.size() > 1)
        m_Timer.start();
    m_pOwner->update(QRect(m_At, QSize(GetWidth(), GetHeight())));
}

void CAnimatedPicture::Pause()
{
    m_Timer.stop();
}

void CAnimatedPicture::Resume()
{
    // Frames that were loaded but not yet started have no place, so they stay still.
    if (m_bStarted && m_Frames.size() > 1)
        m_Timer.start();
}

void CAnimatedPicture::MoveTo(QPoint at)
{
    m_At = at;
}

int CAnimatedPicture::GetWidth() const
{
    return m_Frames.empty() ? 0 : m_Frames.front().width();
}

int CAnimatedPicture::GetHeight() const
{
    return m_Frames.empty() ? 0 : m_Frames.front().height();
}

void CAnimatedPicture::Draw(QPainter& painter) const
{
    if (!m_Frames.empty())
        painter.drawImage(m_At, m_Frames[m_nFrame]);
}

void CAnimatedPicture::Advance()
{
    // Three frames run 0, 1, 2, 0. The timer starts only with two or more, so the divisor is not
    // zero.
    m_nFrame = (m_nFrame + 1) % m_Frames.size();
    m_pOwner->update(QRect(m_At, QSize(GetWidth(), GetHeight())));
}
