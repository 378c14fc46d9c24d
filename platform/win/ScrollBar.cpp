/*
 * Turns user actions on a Qt scroll bar into scroll messages for the parent. m_info holds the
 * position that counts: Apply copies it into the Qt bar, and OnAction sends the message and then
 * puts the slider back to m_info.nPos, which the parent may have changed through SetScrollPos or
 * SetScrollInfo during the send.
 */
#include "ScrollBar.h"

#include <QApplication>
#include <QScrollBar>
#include <QStyle>

CScrollBar::CScrollBar(bool vertical, QWidget* parent) : CWnd(parent), m_bVertical(vertical)
{
    m_pBar = new QScrollBar(vertical ? Qt::Vertical : Qt::Horizontal, this);
    m_pBar->setFocusPolicy(Qt::NoFocus);
    connect(m_pBar, &QAbstractSlider::actionTriggered, this, [this](int action) { OnAction(action); });
}

int CScrollBar::Thickness()
{
    return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

void CScrollBar::resizeEvent(QResizeEvent* e)
{
    CWnd::resizeEvent(e);
    m_pBar->setGeometry(rect());
}

void CScrollBar::Apply()
{
    // Moving the slider from code can raise actionTriggered; without the block it would reach the
    // parent as a user action.
    const QSignalBlocker block(m_pBar);
    const int page = static_cast<int>(std::min<UINT>(m_info.nPage, 0x7FFFFFFF));
    // nMax counts the last visible line, Qt's maximum the last start position: 0 to 99 with page
    // 10 gives 99 - 9 = 90. A page larger than the range leaves nMin as the maximum.
    m_pBar->setRange(m_info.nMin, std::max(m_info.nMin, m_info.nMax - std::max(page - 1, 0)));
    m_pBar->setPageStep(std::max(page, 1));
    m_pBar->setSingleStep(1);
    m_pBar->setSliderPosition(m_info.nPos);
    m_pBar->setValue(m_info.nPos);
}

void CScrollBar::SetScrollInfo(const SCROLLINFO& info)
{
    // Parts that fMask leaves out keep their earlier values.
    if (info.fMask & SIF_RANGE) {
        m_info.nMin = info.nMin;
        m_info.nMax = info.nMax;
    }
    if (info.fMask & SIF_PAGE)
        m_info.nPage = info.nPage;
    if (info.fMask & SIF_POS)
        m_info.nPos = m_info.nTrackPos = info.nPos;
    Apply();
}

void CScrollBar::SetScrollPos(int pos)
{
    m_info.nPos = pos;
    m_info.nTrackPos = pos;
    Apply();
}

void CScrollBar::OnAction(int action)
{
    UINT code = SB_ENDSCROLL;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
    case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
    case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
    case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
    case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
    case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
    case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
    default: return;
    }
    // An action raised while the parent is still handling the previous one is dropped.
    if (m_bInAction)
        return;
    m_bInAction = true;
    // Qt has moved the slider but not yet its value. The message holds 16 bits of this position,
    // so 70000 arrives as 4464; GetTrackPos has it in full.
    m_info.nTrackPos = code == SB_THUMBTRACK ? m_pBar->sliderPosition() : m_info.nPos;
    if (CWnd* parent = GetParent())
        parent->SendMessage(m_bVertical ? WM_VSCROLL : WM_HSCROLL,
            MAKEWPARAM(code, static_cast<uint32_t>(m_info.nTrackPos)), HwndToLParam(GetSafeHwnd()));
    // The parent decides where the bar stands.
    m_pBar->setSliderPosition(m_info.nPos);
    m_bInAction = false;
}

CScrollBar* CreateListScrollBar(CWnd* parent, bool vertical, UINT id)
{
    auto* bar = new CScrollBar(vertical, parent);
    bar->SetDlgCtrlID(static_cast<int>(id));
    return bar;
}
