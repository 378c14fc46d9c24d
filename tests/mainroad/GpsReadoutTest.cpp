// A camera file with an NMEA log beside it, through the real window: the GPS fields appear
// with the map and follow the timeline position; a file without a log keeps them away.
#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "NmeaTestLog.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>

#include "controls/SkinEdit.h"
#include "controls/SkinStatic.h"
#include "platform/win/Menu.h"

namespace {

const QString kFixture = QStringLiteral("mp4_h264_2aac.mp4");

// Eleven seconds heading north from 48 N 11 E at 0.0001 degrees a second, climbing a metre a
// second from 500 m.
QByteArray NorthboundLog()
{
    // NMEA latitude is degrees and minutes run together, so 0.0001 degrees is 0.006 minutes: i =
    // 10 gives 4800.0600, which is 48.001 degrees. Four decimals hold each step exactly.
    QByteArray log;
    for (int i = 0; i <= 10; ++i) {
        // Adding i to hhmmss works only while the seconds stay below 60; here they end at 120010.
        const QByteArray time = QByteArray::number(120000 + i);
        const QByteArray lat = QByteArray::number(4800 + 0.006 * i, 'f', 4);
        log += mainroad::NmeaSentence("GPRMC," + time + ",A," + lat + ",N,01100.0000,E,21.6,0.0,131226,,,A");
        log += mainroad::NmeaSentence("GPGGA," + time + "," + lat + ",N,01100.0000,E,1,08,0.9," + QByteArray::number(500 + i)
                        + ".0,M,46.9,M,,");
    }
    return log;
}

// The helpers are static so that the captureless wait lambdas can call them.
class GpsReadout : public MainWindowTest {
protected:
    static QString FieldText(int id)
    {
        // A missing control or one of another type reads as empty text, so a wait times out
        // instead of crashing.
        auto* field = qobject_cast<CSkinEditValueBG*>(View().ControlSet().Get(id));
        return field ? field->Edit().GetWindowText() : QString();
    }
    static bool FieldShown(int id) { return View().ControlSet().Get(id) && View().ControlSet().Get(id)->isVisible(); }
};

TEST_F(GpsReadout, FieldsFollowThePositionAndGoWithTheLog)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    const QString media = out.filePath(QStringLiteral("ride.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(kFixture), media));
    QFile log(out.filePath(QStringLiteral("ride.txt")));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write(NorthboundLog());
    // The log must be closed, and so flushed, before the video is opened.
    log.close();

    ASSERT_TRUE(OpenThroughMenu(media));
    ASSERT_TRUE(QTest::qWaitFor([] { return FieldShown(IDC_GPS_COORDS_FIELD); }, 5000))
        << "the map pane stands for a log";
    EXPECT_TRUE(QTest::qWaitFor([] { return FieldText(IDC_GPS_COORDS_FIELD) == QLatin1String("48.000000, 11.000000"); }, 5000))
        << FieldText(IDC_GPS_COORDS_FIELD).toStdString();
    EXPECT_EQ(FieldText(IDC_ALTITUDE_FIELD), QStringLiteral("500m"));

    QWidget* timeline = View().ControlSet().SliderWindow();
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(timeline, Qt::Key_Right, Qt::ControlModifier);
    // Cursor time counts 100 ns units: 25000000 is 2.5 s. The test reads it back rather than
    // assuming how far forty key presses go.
    const double seconds = double(View().ControlSet().Slider()->GetCursorTime()) / 1e7;
    ASSERT_GT(seconds, 0.5);
    ASSERT_TRUE(QTest::qWaitFor([] { return FieldText(IDC_GPS_COORDS_FIELD) != QLatin1String("48.000000, 11.000000"); }, 5000));
    const QStringList coords = FieldText(IDC_GPS_COORDS_FIELD).split(QStringLiteral(", "));
    ASSERT_EQ(coords.size(), 2) << FieldText(IDC_GPS_COORDS_FIELD).toStdString();
    // At 2.5 s the latitude should be 48.00025. The tolerance equals 0.02 s of travel, so the
    // value has to be interpolated between the one-second fixes.
    EXPECT_NEAR(coords[0].toDouble(), 48 + 0.0001 * seconds, 2e-6) << seconds;
    EXPECT_EQ(coords[1], QStringLiteral("11.000000"));
    const QString altitude = FieldText(IDC_ALTITUDE_FIELD);
    ASSERT_TRUE(altitude.endsWith(QLatin1Char('m'))) << altitude.toStdString();
    // The slack of 0.51 lets the field show whole metres: at 2.5 s both 502m and 503m pass.
    EXPECT_NEAR(altitude.chopped(1).toDouble(), 500 + seconds, 0.51) << altitude.toStdString();

    // The next file has no log: the map and its fields go.
    ASSERT_TRUE(OpenThroughMenu(FixturePath(kFixture)));
    QTest::qWait(100);
    EXPECT_FALSE(FieldShown(IDC_GPS_COORDS_FIELD));
    EXPECT_FALSE(View().Layout().IsMapVisible());
}

// The two fields stand on their skin, and their menu copies the value shown.
TEST_F(GpsReadout, TheFieldsWearTheirSkinAndTheirMenuCopiesTheValue)
{
    VANTOREL_REQUIRE_FIXTURE(kFixture);
    const QString media = out.filePath(QStringLiteral("skin.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(kFixture), media));
    QFile log(out.filePath(QStringLiteral("skin.txt")));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write(NorthboundLog());
    log.close();
    ASSERT_TRUE(OpenThroughMenu(media));
    ASSERT_TRUE(QTest::qWaitFor([] { return FieldText(IDC_GPS_COORDS_FIELD) == QLatin1String("48.000000, 11.000000"); }, 5000));

    const struct {
        int id;
        QString shown;
    } rows[] = {{IDC_GPS_COORDS_FIELD, QStringLiteral("48.000000, 11.000000")}, {IDC_ALTITUDE_FIELD, QStringLiteral("500m")}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.id);
        auto* field = qobject_cast<CSkinEditValueBG*>(View().ControlSet().Get(r.id));
        ASSERT_TRUE(field && field->isVisible());
        // The skin's border at the field's left edge, half way down.
        EXPECT_EQ(field->grab().toImage().pixelColor(0, field->height() / 2), QColor(0x5A, 0x5A, 0x5A));
        // Resetting the clipboard for each row keeps an earlier copy from passing as this one.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        bool offered = false;
        // The runner answers in place of a user, with 0 when Copy is missing. It holds a reference
        // to this iteration's flag, so it must be removed before the iteration ends.
        SetPopupMenuRunner([&offered](QMenu* menu, QPoint) -> UINT {
            offered = FindMenuCommand(menu, ID_COPY_TO_CLIPBOARD) != nullptr;
            return offered ? ID_COPY_TO_CLIPBOARD : 0u;
        });
        CSkinEditBase& edit = field->Edit();
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), edit.mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(&edit, &click);
        QCoreApplication::processEvents();  // the menu's choice comes as a posted command
        SetPopupMenuRunner({});
        EXPECT_TRUE(offered) << "no Copy in the field's menu";
        EXPECT_EQ(QApplication::clipboard()->text(), r.shown);
    }
    Shot("skinned-gps-fields", &Frame());
}

} // namespace
