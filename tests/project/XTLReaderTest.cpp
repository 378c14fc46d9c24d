#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "TestDocs.h"
#include "project/XTLParser.h"

namespace {

QString EngineText(const QVL_TimeLines& doc)
{
    CXTLParser parser;
    CXTLBuffer buffer;
    parser.WriteXTL(QString(), doc, &buffer, false);
    return buffer.GetText();
}

TEST(XTLReader, EngineTaskTextReadsBack)
{
    CXTLParser parser;
    ASSERT_EQ(parser.LoadXTLString(EngineText(SampleEngineTask())), S_OK);
    QVL_TimeLine timeline;
    ASSERT_EQ(parser.ReadTimeline(timeline), S_OK);
    ASSERT_EQ(timeline.group_count(), 1);
    const QVL_TimeLineGroup& group = timeline.groups[0];
    EXPECT_EQ(group.output, QStringLiteral("/out/cut.mkv"));
    EXPECT_EQ(group.out_type, 11);
    ASSERT_EQ(group.task_count(), 1);
    ASSERT_EQ(group.track_count(), 1);
    const QVL_TimeLineTrack& track = group.tracks[0];
    EXPECT_EQ(track.audio_list, (std::vector<int32_t>{3}));
    EXPECT_EQ(track.text_list, (std::vector<int32_t>{4}));
    ASSERT_EQ(track.clip_count(), 2);
    EXPECT_EQ(track.clips[1].start, 40000000);
    EXPECT_EQ(track.clips[1].stop, 60000000);
    EXPECT_EQ(track.clips[1].video, 0);  // taken from the track
    EXPECT_EQ(track.clips[1].accuracy, 1);
    EXPECT_FALSE(timeline.view);
}

} // namespace
