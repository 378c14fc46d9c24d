// The sensor gauges read back from their pixels: the accelerometer's dot, the speedometer's
// needle, numbers and trend arrows in both units, the compass needle, the panel's layout as it
// narrows, and the unit menu.
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>

#include <cmath>
#include <gtest/gtest.h>

#include "platform/win/Menu.h"
#include "resources/BitmapResources.h"
#include "telemetry/SensorGauges.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The range overlaps with IsNeedle: (220, 70, 20) passes both, so the two tests do not tell red
// from orange by themselves.
bool IsRed(const QColor& c)
{
    return c.red() > 200 && c.green() < 80 && c.blue() < 80;
}

bool IsNeedle(const QColor& c)  // the speedometer's orange
{
    return c.red() > 200 && c.green() > 60 && c.green() < 140 && c.blue() < 60;
}

// What a right click gives a widget (the test platform sends none of its own).
void RightClick(QWidget& w)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(40, 40), w.mapToGlobal(QPoint(40, 40)));
    // sendEvent delivers at once, so the widget's handler has run by the time this returns, and
    // the event can live on the stack.
    QApplication::sendEvent(&w, &event);
}

// Renders the widget afresh on each call, so a value set just before is in the picture. The tests
// index the image with widget coordinates, which holds at a device pixel ratio of 1.
QImage Shot(QWidget& w)
{
    return w.grab().toImage();
}

class SensorGauges : public ::testing::Test {
protected:
    void SetUp() override
    {
        panel.resize(300, 100);
        panel.show();
        // The panel must be on screen, since isVisible() of a child is false while its parent is
        // hidden. A failure here keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    }
    CSensorsWindow panel;
};

TEST(Accelerometer, DotOffsetsClampAtThreeUnits)
{
    struct Row {
        double x, y;
        QPointF offset;
    };
    // One unit is 13 pixels and y grows upwards, so it is negated for the screen. The length is
    // limited, not each axis: (30, 40) has length 50 and direction (0.6, 0.8), so it lands 39
    // pixels out at (23.4, -31.2) and keeps its direction. A NaN puts the dot in the centre.
    const Row rows[] = {
        {1, 0, {13, 0}}, {0, 1, {0, -13}}, {-1, -1, {-13, 13}}, {4, 0, {39, 0}}, {0, 0, {0, 0}},
        {0, -3, {0, 39}}, {30, 40, {39 * 0.6, -39 * 0.8}}, {NAN, 1, {0, 0}},
    };
    for (const Row& r : rows) {
        const QPointF d = CAccelerometrControl::DotOffset(r.x, r.y);
        EXPECT_NEAR(d.x(), r.offset.x(), 1e-9) << r.x << ", " << r.y;
        EXPECT_NEAR(d.y(), r.offset.y(), 1e-9) << r.x << ", " << r.y;
    }
}

TEST_F(SensorGauges, TheAccelerometerDotIsPaintedWhereTheValuesPutIt)
{
    CAccelerometrControl& gauge = panel.Accelerometer();
    const QPoint centre(gauge.GetSize().width() / 2, gauge.GetSize().height() / 2);
    for (const auto& [x, y] : {std::pair{1.0, 0.0}, {-1.0, -1.0}, {4.0, 0.0}, {0.0, 2.0}}) {
        gauge.SetValues(x, y, 7);
        const QImage shot = Shot(gauge);
        const QPoint dot = centre + CAccelerometrControl::DotOffset(x, y).toPoint();
        EXPECT_TRUE(IsRed(shot.pixelColor(dot))) << x << ", " << y;
        // The mirrored place is not lit.
        EXPECT_FALSE(IsRed(shot.pixelColor(centre - (dot - centre)))) << x << ", " << y;
    }
}

TEST(Speedometer, NumbersAndNeedleAngles)
{
    // 50.6 km/h is 31.4 mph. The fraction is cut off, not rounded, as the next line shows with 50
    // instead of 51.
    EXPECT_EQ(CSpeedometerControl::DisplayedSpeed(50.6, true), 31);
    EXPECT_EQ(CSpeedometerControl::DisplayedSpeed(50.6, false), 50);
    // A huge speed is capped before it can overflow an int.
    EXPECT_EQ(CSpeedometerControl::DisplayedSpeed(1e300, false), 1000000);
    // One degree per km/h starting from -220, so 130 gives -90, straight up. The dial ends at 260
    // km/h, and 300 stays at 40 degrees.
    EXPECT_DOUBLE_EQ(CSpeedometerControl::NeedleAngle(0), -220);
    EXPECT_DOUBLE_EQ(CSpeedometerControl::NeedleAngle(130), -90);
    EXPECT_DOUBLE_EQ(CSpeedometerControl::NeedleAngle(260), 40);
    EXPECT_DOUBLE_EQ(CSpeedometerControl::NeedleAngle(300), 40);
}

TEST_F(SensorGauges, TheSpeedNeedlePointsAtTheSpeedAndStopsAtTheEnd)
{
    CSpeedometerControl& gauge = panel.Speedometer();
    const QPointF centre(gauge.GetSize().width() / 2, gauge.GetSize().height() / 2);
    // A point 24 pixels out along the needle. Screen y grows downwards, so angles run clockwise
    // from the right: -90 is up, and -220 is down to the left, where the needle rests at 0 km/h.
    const auto tip = [&](double degrees) {
        const double a = degrees * kPi / 180;
        return (centre + QPointF(std::cos(a), std::sin(a)) * 24).toPoint();
    };
    struct Row {
        double kmh, expectedAngle;
    };
    for (const Row& r : {Row{0, -220}, Row{130, -90}, Row{200, -20}, Row{300, 40}}) {
        // Equal speeds before and after leave both arrows unlit.
        gauge.SetTrend(r.kmh, r.kmh, r.kmh);
        const QImage shot = Shot(gauge);
        EXPECT_TRUE(IsNeedle(shot.pixelColor(tip(r.expectedAngle)))) << r.kmh;
        EXPECT_FALSE(IsNeedle(shot.pixelColor(tip(r.expectedAngle + 60)))) << r.kmh;
    }
}

TEST_F(SensorGauges, TrendArrowsLightForRisingAndFallingOnly)
{
    CSpeedometerControl& gauge = panel.Speedometer();
    struct Row {
        double speed, previous, next;
        bool up, down;
    };
    // Rising needs a lower speed before and at least the same after; falling is the mirror of
    // that. An equal speed before lights nothing, and neither does a peak (50, 40, 40) or a dip
    // (50, 60, 60).
    const Row rows[] = {
        {50, 40, 60, true, false}, {50, 40, 50, true, false}, {50, 60, 50, false, true}, {50, 60, 40, false, true},
        {50, 40, 40, false, false}, {50, 60, 60, false, false}, {50, 50, 60, false, false}, {50, 60, 55, false, false},
    };
    for (const Row& r : rows) {
        gauge.SetTrend(r.speed, r.previous, r.next);
        EXPECT_EQ(gauge.IsRising(), r.up) << r.speed << " " << r.previous << " " << r.next;
        EXPECT_EQ(gauge.IsFalling(), r.down) << r.speed << " " << r.previous << " " << r.next;
        // The arrows' middles: green when rising, red when falling, grey otherwise.
        const QImage shot = Shot(gauge);
        const QColor up = shot.pixelColor(40, 13), down = shot.pixelColor(40, 66);
        EXPECT_EQ(up.green() > 180, r.up) << r.speed << " " << r.previous << " " << r.next;
        // The limit on green keeps a light grey from counting as red.
        EXPECT_EQ(down.red() > 200 && down.green() < 120, r.down) << r.speed << " " << r.previous << " " << r.next;
    }
}

TEST_F(SensorGauges, TheUnitMenuSwitchesTheShownUnit)
{
    CSpeedometerControl& gauge = panel.Speedometer();
    std::vector<bool> told;
    gauge.m_fnUnitChanged = [&](bool mph) { told.push_back(mph); };
    // 50.6 shows as 31 in one unit and 50 in the other, so the text has to differ between the two
    // shots.
    gauge.SetTrend(50.6, 50.6, 50.6);
    ASSERT_TRUE(gauge.IsMph());
    const QImage mph = Shot(gauge);
    UINT offered = 0;
    bool mphChecked = false;
    // Takes the place of the user at the menu: it looks at the entries while the menu exists and
    // returns the command to be chosen.
    SetPopupMenuRunner([&](QMenu* menu, QPoint) {
        offered = UINT(menu->actions().size());
        mphChecked = FindMenuCommand(menu, ID_SPEED_MPH)->isChecked();
        return ID_SPEED_KMH;
    });
    RightClick(gauge);
    // The runner holds references to locals of this test, so it must be removed before they go out
    // of scope.
    SetPopupMenuRunner(nullptr);
    EXPECT_EQ(offered, 2u);
    EXPECT_TRUE(mphChecked);
    // Runs the event loop while waiting, so a change that arrives through a later event is seen
    // too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gauge.IsMph(); }, 10000));
    EXPECT_EQ(told, std::vector<bool>{false});
    // "50" and "KM/H" in place of "31" and "MPH": the text area's pixels change.
    const QImage kmh = Shot(gauge);
    EXPECT_NE(kmh.copy(23, 26, 33, 46), mph.copy(23, 26, 33, 46));
}

TEST_F(SensorGauges, TheCompassNeedleTurnsClockwise)
{
    CCompasControl& gauge = panel.Compass();
    const QPointF centre(gauge.GetSize().width() / 2, gauge.GetSize().height() / 2);
    // The red half points north at 0 and turns clockwise; 270 is what a course of 90 hands over.
    for (const double angle : {0.0, 90.0, 270.0, 45.0}) {
        gauge.SetAngle(angle);
        const double a = angle * kPi / 180;
        // Angle 0 gives (0, -1), up, and 90 gives (1, 0), right.
        const QPointF north(std::sin(a), -std::cos(a));
        const QImage shot = Shot(gauge);
        EXPECT_TRUE(IsRed(shot.pixelColor((centre + north * 16).toPoint()))) << angle;
        EXPECT_FALSE(IsRed(shot.pixelColor((centre - north * 16).toPoint()))) << angle;
    }
}

TEST_F(SensorGauges, ThePanelDropsTheCompassThenTheAccelerometer)
{
    const QSize s = panel.Speedometer().GetSize(), a = panel.Accelerometer().GetSize(), c = panel.Compass().GetSize();
    // The gauges stand 6 pixels apart: two gaps with all three shown, one gap with two.
    const int full = s.width() + a.width() + c.width() + 12;
    const int two = s.width() + a.width() + 6;
    struct Row {
        int width;
        bool accelerometer, compass;
        int row;
    };
    // Each limit is tried at the exact width and one pixel below it. The last number is the width
    // of the row of gauges that remains.
    for (const Row& r : {Row{full + 40, true, true, full}, Row{full, true, true, full}, Row{full - 1, true, false, two},
                         Row{two, true, false, two}, Row{two - 1, false, false, s.width()}, Row{40, false, false, s.width()}}) {
        panel.resize(r.width, 120);
        EXPECT_EQ(panel.Accelerometer().isVisible(), r.accelerometer) << r.width;
        EXPECT_EQ(panel.Compass().isVisible(), r.compass) << r.width;
        // Both halves are cut to whole pixels separately, which is not the same as halving the
        // difference: a width of 8 and a row of 5 give 4 - 2 = 2, not 1.
        const int x = r.width / 2 - r.row / 2;
        EXPECT_EQ(panel.Speedometer().geometry(), QRect(x, (120 - s.height()) / 2, s.width(), s.height())) << r.width;
        if (r.accelerometer) {
            // The tops line up with the speedometer's, so its height sets y for the other gauges
            // too.
            EXPECT_EQ(panel.Accelerometer().pos(), QPoint(x + s.width() + 6, (120 - s.height()) / 2)) << r.width;
        }
        if (r.compass) {
            EXPECT_EQ(panel.Compass().pos(), QPoint(x + s.width() + a.width() + 12, (120 - s.height()) / 2)) << r.width;
        }
    }
    EXPECT_EQ(Shot(panel).pixelColor(1, 1), QColor(48, 48, 48));
}

TEST(TwoStateBitmap, AnOddWidthLosesItsLastColumn)
{
    constexpr UINT kId = 60421;
    RegisterBitmapResource(kId, 24, [] {
        QImage image(21, 3, QImage::Format_RGB32);
        // The colour encodes the source position, ten steps of red per column and fifty of green
        // per row, so a pixel read back tells where it came from.
        for (int x = 0; x < 21; ++x)
            for (int y = 0; y < 3; ++y)
                image.setPixelColor(x, y, QColor(x * 10, y * 50, 0));
        return image;
    });
    CTwoStateBitmap pair;
    ASSERT_TRUE(pair.Load(kId));
    // 21 / 2 is 10: columns 0 to 9 form the true half, 10 to 19 the false half, and column 20
    // belongs to neither. Pixel (9, 1) of the false half is therefore column 19, with red 190.
    EXPECT_EQ(pair.GetSize(), QSize(10, 3));
    EXPECT_EQ(pair.Half(true).pixelColor(9, 2), QColor(90, 100, 0));
    EXPECT_EQ(pair.Half(false).pixelColor(0, 0), QColor(100, 0, 0));
    EXPECT_EQ(pair.Half(false).pixelColor(9, 1), QColor(190, 50, 0));
    // No bitmap is registered here under this number, so loading has to fail.
    EXPECT_FALSE(CTwoStateBitmap().Load(60422));
}

} // namespace
