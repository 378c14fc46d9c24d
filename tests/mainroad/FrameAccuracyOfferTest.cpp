// Whether Control > Frame Accuracy (Smart Mode) is offered for the opened source, through the
// real window: offered wherever the engine cuts the source's video on its frames.
#include "Fixtures.h"
#include "MainWindowFixture.h"

#include <QFile>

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

} // namespace
