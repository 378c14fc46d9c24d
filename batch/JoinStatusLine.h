#pragma once
// The join manager's one-pane status line. A warning is shown on its flash colour for 200 ms,
// on the normal background for 80 ms, on the flash colour again for 200 ms and then stays on
// the normal background. Timers drive the flashing; nothing ticks once it has ended.
#include <QColor>
#include <QString>
#include <QTimer>
#include <QWidget>

class CJoinStatusLine : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFlashMs = 200;
    static constexpr int kGapMs = 80;

    explicit CJoinStatusLine(QWidget* parent = nullptr);

    // Nothing happens when the text is the one shown. An invalid flash colour shows no flash.
    void SetText(const QString& text, const QColor& flash = QColor());
    QString GetText() const { return m_strText; }
    QColor CurrentBackground() const { return m_bFlashOn ? m_clrFlash : Normal(); }
    bool IsFlashing() const { return m_nPhase > 0; }
    static QColor Normal() { return QColor(70, 70, 70); }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void NextPhase();

    QString m_strText = QStringLiteral(" ");
    QColor m_clrFlash;
    bool m_bFlashOn = false;
    int m_nPhase = 0;  // 0 still; 1..3 the flashing steps
    QTimer m_Timer;
};
