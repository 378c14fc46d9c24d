// Whether Control > Frame Accuracy (Smart Mode) is offered for the opened source, through the
// real window: offered wherever the engine cuts the source's video on its frames.
#include "Fixtures.h"
#include "MainWindowFixture.h"

#include <QFile>
#include <QTest>

#include "app/FrameCommands.h"
#include "workspace/WorkspaceEditing.h"

namespace {

class FrameAccuracyOffer : public MainWindowTest {};

TEST_F(FrameAccuracyOffer, OfferedWhereTheEngineCutsOnFrames)
{
    struct Row {
        const char* fixture;
        bool offered;
    };
    const Row rows[] = {
        {"avi_mpeg4_mp3.avi", true},
        {"asf_wmv2_wmav2.wmv", true},
        {"mp4_h264_2aac.mp4", true},
        {"mkv_h264_aac.mkv", true},
        {"mpeg1_system.mpg", false},     // no MPEG-1 encoder
    };
    int copy = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fixture);
        VANTOREL_REQUIRE_FIXTURE(row.fixture);
        const QString name = QString::fromLatin1(row.fixture);
        const QString source = out.filePath(QStringLiteral("%1-").arg(++copy) + name);
        ASSERT_TRUE(QFile::copy(FixturePath(name), source));
        ASSERT_TRUE(OpenDecided(source));
        QAction* item = FindMenuCommand(View().Menus().GetSubMenu(kControlMenu), ID_FRAME_ACCURACY);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->isEnabled(), row.offered);
        if (!row.offered)
            EXPECT_FALSE(item->isChecked());
        Parts()->Opening().CloseMediaFile();
    }
}

// H.264 whose picture is larger than the level its parameter set declares: when the user turns
// the mode on for it, he is told that the level changes for the smart mode.
TEST_F(FrameAccuracyOffer, H264PastItsDeclaredLevelIsToldOnceTheModeIsOn)
{
    VANTOREL_REQUIRE_FIXTURE("mp4_h264_2aac.mp4");
    QFile fixture(FixturePath(QStringLiteral("mp4_h264_2aac.mp4")));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    QByteArray bytes = fixture.readAll();
    // The decoder record: version, profile, compatibility, level, lengths, then the parameter
    // set behind its two-byte length: header 0x67, profile, constraints, level_idc.
    const qsizetype record = bytes.indexOf("avcC") + 4;
    ASSERT_GT(record, 4);
    ASSERT_EQ(uchar(bytes[record + 8]), 0x67);
    bytes[record + 3] = 10;
    bytes[record + 11] = 10;
    const QString source = out.filePath(QStringLiteral("level-1.0.mp4"));
    QFile copy(source);
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(bytes);
    copy.close();

    ASSERT_TRUE(OpenDecided(source));
    QAction* item = FindMenuCommand(View().Menus().GetSubMenu(kControlMenu), ID_FRAME_ACCURACY);
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->isEnabled());
    EXPECT_TRUE(boxes.isEmpty()) << "nothing is told in the middle of the open";
    if (item->isChecked())
        ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_FRAME_ACCURACY));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !item->isChecked(); }, 10000));
    ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_FRAME_ACCURACY));
    const auto told = [this] { return boxes.filter(QStringLiteral("above the limits of its level 1.0")).size(); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return told() > 0; }, 10000)) << boxes.join(u'|').toStdString();
    EXPECT_EQ(told(), 1);
    EXPECT_TRUE(item->isChecked()) << "the mode stays on: only the level changes";
}

} // namespace
