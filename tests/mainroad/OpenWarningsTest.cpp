// What an open tells the user beside opening: a video of one picture opens with the warning
// that nothing can be cut.
#include <QTest>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "MainWindowFixture.h"

namespace {

class OpenWarnings : public MainWindowTest {};

TEST_F(OpenWarnings, AOnePictureVideoOpensWithItsWarningAndALongerOneWithout)
{
    for (const char* fixture : {"mp4_h264_one_frame.mp4", "mkv_h264_aac.mkv"}) {
        VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(fixture));
        boxes.clear();
        ASSERT_TRUE(OpenThroughMenu(FixturePath(QString::fromLatin1(fixture)))) << fixture;
        const bool one = QString::fromLatin1(fixture).contains(QStringLiteral("one_frame"));
        if (one) {
            ASSERT_EQ(boxes.size(), 1) << boxes.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(boxes.first().contains(QStringLiteral("Video consist of one single frame")));
            EXPECT_TRUE(boxes.first().contains(QStringLiteral("Trimming is impossible")));
            EXPECT_TRUE(Parts()->Opening().IsFileLoaded()) << "the file stays open";
        } else {
            EXPECT_TRUE(boxes.isEmpty()) << fixture << ": " << boxes.join(QLatin1Char('|')).toStdString();
        }
    }
}

} // namespace
