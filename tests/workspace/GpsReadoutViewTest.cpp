// The GPS fields of the view against its track store: zeros without data, a repeated time
// skipped unless forced, the fields written in their formats.
#include <gtest/gtest.h>

#include "ViewFixture.h"
#include "app/ViewControls.h"
#include "controls/SkinEdit.h"

namespace {

QString FieldText(CVantorelAppView& view, int id)
{
    auto* field = qobject_cast<CSkinEditValueBG*>(view.GetControl(id));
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
    qobject_cast<CSkinEditValueBG*>(view->GetControl(IDC_GPS_COORDS_FIELD))->SetText(QStringLiteral("stale"));
    view->Telemetry().UpdateGPSReadout(10000000, false);
    EXPECT_EQ(FieldText(*view, IDC_GPS_COORDS_FIELD), QStringLiteral("stale"));
    view->Telemetry().UpdateGPSReadout(10000000, true);
    EXPECT_EQ(FieldText(*view, IDC_GPS_COORDS_FIELD), QStringLiteral("45.173456, -7.500000"));

    store.Clear();
    view->Telemetry().UpdateGPSReadout(30000000, false);
    EXPECT_EQ(FieldText(*view, IDC_GPS_COORDS_FIELD), QStringLiteral("0.000000, 0.000000"));
    EXPECT_EQ(FieldText(*view, IDC_ALTITUDE_FIELD), QStringLiteral("0m"));
}

}  // namespace
