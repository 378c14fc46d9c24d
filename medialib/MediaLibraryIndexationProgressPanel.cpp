/*
 * Turns indexing progress into a percent, an elapsed time and a steadied estimate of the time
 * left, and paints them in a strip with a cancel button. The panel's SetProgress passes the
 * percent to its estimate, which reads the clock and rebuilds the texts; paintEvent later draws
 * those stored figures. ResetClock belongs at the start of a run, since elapsed time counts from
 * it.
 */
#include "medialib/MediaLibraryIndexationProgressPanel.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "core/XMLLangTable.h"
#include "platform/win/ProgramFonts.h"

namespace {

constexpr int kCancelWidth = 90;
// 99:59, the longest time that two minute digits can show; elapsed time is capped by it too.
constexpr int kMaxEstimate = 99 * 60 + 59;

uint32_t SteadyMs()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return static_cast<uint32_t>(timer.elapsed());
}

QString MinutesSeconds(int seconds)
{
    return QString::asprintf("%.2d:%.2d", seconds / 60, seconds % 60);
}

}  // namespace

CIndexationEstimate::CIndexationEstimate(Clock clock) : m_clock(clock ? std::move(clock) : Clock(SteadyMs))
{
    m_uStart = m_clock();
}

// Forgets the last estimate so that the next run is not held down to it; the percent and texts
// stay until the next SetProgress.
void CIndexationEstimate::ResetClock()
{
    m_uStart = m_clock();
    m_nLastRemaining = -1;
    m_nHoldCount = 0;
}

void CIndexationEstimate::SetProgress(double x)
{
    m_nPercent = static_cast<int>(std::clamp(x, 0.0, 100.0));
    // Unsigned subtraction stays right when the 32-bit millisecond counter wraps.
    const uint32_t elapsed = (m_clock() - m_uStart) / 1000;
    int estimate = -1;
    // Time left is the remaining percent over the average speed so far: 25 percent after 60
    // seconds gives 75 / (25 / 60) = 180, shown as 03:00.
    if (x > 0.0000001) {
        // Clamped before the conversion: a tiny percent gives an enormous quotient.
        const double seconds = elapsed == 0 ? 0.0 : (100.0 - x) / (x / elapsed);
        estimate = static_cast<int>(std::clamp(seconds, 0.0, double(kMaxEstimate)));
    }
    // A higher estimate is held back for up to 11 updates in a row, counts 0 to 10, so a brief
    // slowdown does not make the countdown jump; the twelfth is accepted.
    if (m_nHoldCount <= 10 && m_nLastRemaining > 0 && estimate > m_nLastRemaining) {
        estimate = m_nLastRemaining;
        ++m_nHoldCount;
    } else {
        m_nHoldCount = 0;
    }
    // Neither 0 nor -1 is stored: the last accepted estimate stays on show, or dashes if there was
    // none.
    if (estimate != -1 && estimate != 0)
        m_nLastRemaining = estimate;
    else
        estimate = m_nLastRemaining;
    m_strElapsed = MinutesSeconds(static_cast<int>(std::min<uint32_t>(elapsed, kMaxEstimate)));
    m_strRemaining = estimate < 1 ? QStringLiteral("/ --:--") : QStringLiteral("/ ") + MinutesSeconds(estimate);
}

CMediaLibraryIndexationProgressPanel::CMediaLibraryIndexationProgressPanel(QWidget* parent, CIndexationEstimate::Clock clock)
    : QWidget(parent), m_estimate(std::move(clock))
{
    // Qt does not erase the background first, so paintEvent must cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CMediaLibraryIndexationProgressPanel::ResetClock()
{
    m_estimate.ResetClock();
}

void CMediaLibraryIndexationProgressPanel::SetProgress(double percent)
{
    const QString before = m_estimate.PercentText() + m_estimate.ElapsedText() + m_estimate.RemainingText();
    m_estimate.SetProgress(percent);
    // An unchanged figure costs no paint.
    if (m_estimate.PercentText() + m_estimate.ElapsedText() + m_estimate.RemainingText() != before)
        update();
}

QRect CMediaLibraryIndexationProgressPanel::CancelRect() const
{
    return QRect(width() - kCancelWidth, 0, kCancelWidth, 38);
}

void CMediaLibraryIndexationProgressPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int W = width(), B = kCancelWidth;
    p.fillRect(rect(), QColor(0x46, 0x46, 0x46));
    p.setFont(ProgramFont(QStringLiteral("Arial"), 12, QFont::Black));
    p.setPen(Qt::white);
    const auto text = [&p](QRect r, const QString& s, int align = Qt::AlignLeft) {
        p.drawText(r, align | Qt::AlignVCenter | Qt::TextSingleLine, s);
    };
    text(QRect(15, 0, 118, 38), GetLanguageString(QStringLiteral("spl_ml_indexation"), QStringLiteral("INDEXATION")));
    text(QRect(133, 0, 30, 38), m_estimate.PercentText());
    // The bar gets what the fixed columns leave: 800 - 90 - 259 = 451 pixels at width 800, and
    // none at 349, the widest panel for which TimesShown is still false.
    const int barWidth = std::max(0, W - B - 259);
    const QRect bar(163, 19 - 4, barWidth, 8);
    p.fillRect(bar, QColor(0x2F, 0x30, 0x31));
    p.fillRect(QRect(bar.left(), bar.top(), bar.width() * m_estimate.Percent() / 100, bar.height()), QColor(0x34, 0x5E, 0xBE));
    if (TimesShown()) {
        text(QRect(W - B - 91, 0, 35, 38), m_estimate.ElapsedText());
        p.setPen(QColor(0x76, 0x76, 0x76));
        text(QRect(W - B - 56, 0, 56, 38), m_estimate.RemainingText());
    }
    const QRect cancel = CancelRect();
    p.fillRect(cancel.adjusted(4, 6, -4, -6), QColor(0x5A, 0x5A, 0x5A));
    p.setPen(Qt::white);
    text(cancel, GetLanguageString(QStringLiteral("spl_ml_cancel"), QStringLiteral("CANCEL")), Qt::AlignHCenter);
}

void CMediaLibraryIndexationProgressPanel::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && CancelRect().contains(e->position().toPoint()) && m_onCancel)
        m_onCancel();
}
