// The indexing progress panel: its estimate on a test clock, its texts and its CANCEL.
#include <gtest/gtest.h>

#include <QTest>

#include "medialib/MediaLibraryIndexationProgressPanel.h"

namespace {

struct FakeClock {
    uint32_t ms = 1000;
    CIndexationEstimate::Clock Get()
    {
        return [this] { return ms; };
    }
};

}  // namespace

TEST(IndexationEstimate, EstimateAndItsSmoothing)
{
    FakeClock clock;
    CIndexationEstimate e(clock.Get());
    e.ResetClock();

    // Nothing done yet: no estimate.
    e.SetProgress(0);
    EXPECT_EQ(e.PercentText(), "0%");
    EXPECT_EQ(e.RemainingText(), "/ --:--");
    EXPECT_EQ(e.ElapsedText(), "00:00");

    // 50 % after 30 s: 30 s left.
    clock.ms += 30000;
    e.SetProgress(50);
    EXPECT_EQ(e.ElapsedText(), "00:30");
    EXPECT_EQ(e.RemainingText(), "/ 00:30");

    // A higher estimate shows only on the twelfth update in a row that wants it.
    const double wants45 = 100.0 * 30 / 75;  // (100 - x) / (x / 30) = 45
    for (int i = 1; i <= 11; ++i) {
        e.SetProgress(wants45);
        EXPECT_EQ(e.RemainingText(), "/ 00:30") << "update " << i;
    }
    e.SetProgress(wants45);
    EXPECT_EQ(e.RemainingText(), "/ 00:45");

    // A lower one at once.
    e.SetProgress(75);
    EXPECT_EQ(e.RemainingText(), "/ 00:10");
}

TEST(IndexationEstimate, TinyPercentAndZeroElapsedStayInRange)
{
    FakeClock clock;
    CIndexationEstimate e(clock.Get());
    e.ResetClock();
    // No time has passed: the quotient is not a number to convert.
    e.SetProgress(10);
    EXPECT_EQ(e.RemainingText(), "/ --:--");
    // A tiny percent after a long time gives an estimate far beyond an int: clamped.
    clock.ms += 3600 * 1000;
    e.SetProgress(0.000001);
    EXPECT_EQ(e.RemainingText(), "/ 99:59");
    e.SetProgress(250);
    EXPECT_EQ(e.Percent(), 100);
    e.SetProgress(-3);
    EXPECT_EQ(e.Percent(), 0);
}

TEST(IndexationPanel, TimesHideOnNarrowPanelsAndCancelAsks)
{
    FakeClock clock;
    CMediaLibraryIndexationProgressPanel panel(nullptr, clock.Get());
    int cancels = 0;
    panel.m_onCancel = [&cancels] { ++cancels; };
    panel.resize(349, 38);
    EXPECT_FALSE(panel.TimesShown());
    panel.resize(350, 38);
    EXPECT_TRUE(panel.TimesShown());
    panel.resize(500, 38);
    panel.show();
    QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(50, 19));
    EXPECT_EQ(cancels, 0);
    QTest::mouseClick(&panel, Qt::LeftButton, {}, panel.CancelRect().center());
    EXPECT_EQ(cancels, 1);
    // The panel is its grey strip.
    const QImage image = panel.grab().toImage();
    EXPECT_EQ(image.pixel(5, 2) & 0xFFFFFF, 0x464646u);
}
