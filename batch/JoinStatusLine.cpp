/*
 * Shows one line of text and flashes its background through a chain of single-shot timers, each
 * step of NextPhase arming the next until phase 0.
 */
#include "JoinStatusLine.h"

#include <QPainter>

CJoinStatusLine::CJoinStatusLine(QWidget* parent) : QWidget(parent)
{
    m_Timer.setSingleShot(true);
    connect(&m_Timer, &QTimer::timeout, this, &CJoinStatusLine::NextPhase);
}

void CJoinStatusLine::SetText(const QString& text, const QColor& flash)
{
    if (text == m_strText)
        return;
    m_strText = text;
    // A step still pending from the previous text would otherwise cut the new flash short.
    m_Timer.stop();
    m_clrFlash = flash;
    m_bFlashOn = flash.isValid();
    m_nPhase = m_bFlashOn ? 1 : 0;
    if (m_bFlashOn)
        m_Timer.start(kFlashMs);
    update();
}

void CJoinStatusLine::NextPhase()
{
    switch (m_nPhase) {
    case 1:
        m_bFlashOn = false;
        m_nPhase = 2;
        m_Timer.start(kGapMs);
        break;
    case 2:
        m_bFlashOn = true;
        m_nPhase = 3;
        m_Timer.start(kFlashMs);
        break;
    default:
        m_bFlashOn = false;
        m_nPhase = 0;
        break;
    }
    update();
}

void CJoinStatusLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), CurrentBackground());
    p.setPen(QColor(128, 128, 128));
    p.drawLine(0, 0, width() - 1, 0);
    // Dark text goes with the flash colour and light text with the grey background, so both follow
    // m_bFlashOn.
    p.setPen(m_bFlashOn ? QColor(20, 20, 20) : QColor(230, 230, 230));
    p.drawText(rect().adjusted(6, 1, -6, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               m_strText);
}
