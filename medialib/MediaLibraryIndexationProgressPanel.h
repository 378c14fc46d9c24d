#pragma once
// The strip along the library grid's bottom edge while files are indexed: "INDEXATION", the
// overall percentage with its bar, the elapsed time, an estimate of the time left and CANCEL.
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

// The panel's figures; the clock (milliseconds) is injectable so the estimate can be tested.
class CIndexationEstimate {
public:
    using Clock = std::function<uint32_t()>;
    explicit CIndexationEstimate(Clock clock = {});

    void ResetClock();
    // Takes a new overall percent; the texts below follow it.
    void SetProgress(double percent);

    int Percent() const { return m_nPercent; }
    QString PercentText() const { return QString::asprintf("%d%%", m_nPercent); }
    QString ElapsedText() const { return m_strElapsed; }
    QString RemainingText() const { return m_strRemaining; }
    int RemainingSeconds() const { return m_nLastRemaining; }

private:
    Clock m_clock;
    uint32_t m_uStart = 0;
    int m_nPercent = 0;
    int m_nLastRemaining = -1;  // the last estimate accepted, seconds
    int m_nHoldCount = 0;       // updates in a row that kept it against a higher one
    QString m_strElapsed = QStringLiteral("00:00");
    QString m_strRemaining = QStringLiteral("/ --:--");
};

class CMediaLibraryIndexationProgressPanel : public QWidget {
    Q_OBJECT
public:
    explicit CMediaLibraryIndexationProgressPanel(QWidget* parent, CIndexationEstimate::Clock clock = {});

    void SetProgress(double percent);
    void ResetClock();
    const CIndexationEstimate& Estimate() const { return m_estimate; }
    std::function<void()> m_onCancel;
    QRect CancelRect() const;
    bool TimesShown() const { return width() > 349; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    CIndexationEstimate m_estimate;
};
