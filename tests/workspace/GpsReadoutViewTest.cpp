// The GPS fields of the view against its track store: zeros without data, a repeated time
// skipped unless forced, the fields written in their formats.
#include <gtest/gtest.h>

#include "ViewFixture.h"
#include "app/ViewControls.h"
#include "controls/SkinEdit.h"
#include "telemetry/SensorGauges.h"

#include <QTest>

namespace {

QString FieldText(CVantorelAppView& view, int id)
{
    auto* field = qobject_cast<CSkinEditValueBG*>(view.ControlSet().Get(id));
    return field ? field->Edit().GetWindowText() : QString();
}

TEST_F(ViewTest, GpsFieldsShowThePositionAndZerosWithoutData)
{
    std::map<int64_t, tagGPSPOSITION> positions;
    positions[0].latitude = 45.1234564;
    positions[0].longitude = -7.5;
    positions[0].altitude = 1234.6;
    positions[20000000].latitude = 45.2234564;
    positions[20000000].longitude = -7.5;
    positions[20000000].altitude = 1236.6;
    auto track = std::make_unique<CGPSTrack>();
    track->SetPositions(positions);
    CGPSTrackStore& store = view->Telemetry().GetGPSStore();
    store.AddTrack(QStringLiteral("a.mp4"), std::move(track));
    store.SetLoaded(true);

    view->Telemetry().UpdateGPSReadout(10000000, false);
    EXPECT_EQ(FieldText(*view, IDC_GPS_COORDS_FIELD), QStringLiteral("45.173456, -7.500000"));
    EXPECT_EQ(FieldText(*view, IDC_ALTITUDE_FIELD), QStringLiteral("1236m"));
    // The same time again is left alone; forced, it is written anew.
    qobject_cast<CSkinEditValueBG*>(view->ControlSet().Get(IDC_GPS_COORDS_FIELD))->SetText(QStringLiteral("stale"));
    view->Telemetry().UpdateGPSReadout(10000000, false);
    EXPECT_EQ(FieldText(*view, IDC_GPS_COORDS_FIELD), QStringLiteral("stale"));
    view->Telemetry().UpdateGPSReadout(10000000, true);
    EXPECT_EQ(FieldText(*view, IDC_GPS_COORDS_FIELD), QStringLiteral("45.173456, -7.500000"));

    store.Clear();
    view->Telemetry().UpdateGPSReadout(30000000, false);
    EXPECT_EQ(FieldText(*view, IDC_GPS_COORDS_FIELD), QStringLiteral("0.000000, 0.000000"));
    EXPECT_EQ(FieldText(*view, IDC_ALTITUDE_FIELD), QStringLiteral("0m"));
}

bool IsRed(const QColor& c)
{
    return c.red() > 200 && c.green() < 80 && c.blue() < 80;
}

// The accelerometer's dot where the values put it, and not where the others would.
::testing::AssertionResult DotAt(CAccelerometrControl& gauge, double x, double y, double otherX, double otherY)
{
    const QImage shot = gauge.grab().toImage();
    const QPoint centre(gauge.GetSize().width() / 2, gauge.GetSize().height() / 2);
    const QPoint dot = centre + CAccelerometrControl::DotOffset(x, y).toPoint();
    const QPoint other = centre + CAccelerometrControl::DotOffset(otherX, otherY).toPoint();
    if (!IsRed(shot.pixelColor(dot)))
        return ::testing::AssertionFailure() << "no dot at " << x << ", " << y;
    if (IsRed(shot.pixelColor(other)))
        return ::testing::AssertionFailure() << "a dot at " << otherX << ", " << otherY;
    return ::testing::AssertionSuccess();
}

// The gauge shows the sample at the position; where the timeline has no data it shows zeros,
// not the last file's values; a repeated time keeps what it shows.
TEST_F(ViewTest, TheAccelerometerShowsTheSampleAndZerosWithoutData)
{
    std::map<int64_t, tagGPSPOSITION> positions;
    positions[0].latitude = 45;
    positions[20000000].latitude = 45.1;
    std::map<int64_t, tagGPSSENSORSAMPLE> samples;
    samples[0] = {{2, 0, 1, 0}};
    samples[20000000] = {{2, 0, 1, 0}};
    auto track = std::make_unique<CGPSTrack>();
    track->SetPositions(positions);
    track->SetSamples(samples);
    CGPSTrackStore& store = view->Telemetry().GetGPSStore();
    store.AddTrack(QStringLiteral("a.mp4"), std::move(track));
    store.SetLoaded(true);
    CSensorsWindow* sensors = view->Telemetry().GetSensorsPanel();
    ASSERT_TRUE(sensors);
    sensors->setGeometry(0, 0, 300, 100);
    sensors->show();
    ASSERT_TRUE(sensors->isVisible());
    CAccelerometrControl& gauge = sensors->Accelerometer();

    view->Telemetry().UpdateGPSReadout(10000000, false);
    EXPECT_TRUE(DotAt(gauge, 2, 0, -2, 0));
    // Hidden while the position moves on, shown again at the time it last showed.
    sensors->hide();
    view->Telemetry().UpdateGPSReadout(15000000, false);
    sensors->show();
    view->Telemetry().UpdateGPSReadout(10000000, false);
    EXPECT_TRUE(DotAt(gauge, 2, 0, -2, 0)) << "a repeated time lost the gauge's values";

    store.Clear();
    view->Telemetry().UpdateGPSReadout(30000000, false);
    EXPECT_TRUE(DotAt(gauge, 0, 0, 2, 0)) << "the gauge kept the values of a time with data";
}

}  // namespace
