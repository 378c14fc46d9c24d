// An idle main window paints nothing: with a file open and paused, once the window has drawn
// what it shows, no widget paints or asks to paint again until something changes.
#include <QApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "MainWindowFixture.h"

namespace {

// Paints and paint requests in the whole program, by the class of the widget they were for.
class PaintCounter : public QObject {
public:
    PaintCounter() { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest) && watched->isWidgetType())
            ++m_byClass[QString::fromLatin1(watched->metaObject()->className())];
        return false;
    }

    int Total() const
    {
        int n = 0;
        for (int count : m_byClass)
            n += count;
        return n;
    }
    QString Describe() const
    {
        QStringList parts;
        for (auto it = m_byClass.cbegin(); it != m_byClass.cend(); ++it)
            parts << QStringLiteral("%1 x%2").arg(it.key()).arg(it.value());
        return parts.join(QStringLiteral(", "));
    }
    void Reset() { m_byClass.clear(); }

private:
    QMap<QString, int> m_byClass;
};

class IdleWindow : public MainWindowTest {};

// Paint code that schedules a paint (a tab updating its close button from its own paint) kept
// the window repainting forever: the window never fell quiet.
TEST_F(IdleWindow, APausedFileLeavesTheWindowQuiet)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    ASSERT_TRUE(OpenThroughMenu(FixturePath(QStringLiteral("mp4_h264_2aac.mp4"))));
    ASSERT_TRUE(QTest::qWaitFor(VideoShown, 10000));

    // The thumbnails, the waveform and the first picture land in their own time; quiet is a
    // stretch of event loop with no paint at all, which a repaint loop never gives.
    PaintCounter counter;
    bool quiet = false;
    for (int round = 0; round < 40 && !quiet; ++round) {
        counter.Reset();
        QTest::qWait(400);
        quiet = counter.Total() == 0;
    }
    EXPECT_TRUE(quiet) << "still painting: " << qPrintable(counter.Describe());

    // Quiet stays quiet.
    counter.Reset();
    QTest::qWait(1000);
    EXPECT_EQ(counter.Total(), 0) << qPrintable(counter.Describe());
}

} // namespace
