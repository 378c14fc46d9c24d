/*
 * Checks the timeline records on their own, with no parser or file involved. The tests pin the
 * values a fresh record holds, then resize, copy and edit records built here or taken from the
 * sample documents. Whole records are compared by value, so a copy that shares or loses nested
 * data shows up as a difference.
 */
#include <gtest/gtest.h>

#include "TestDocs.h"
#include "project/TimeLines.h"

namespace {

TEST(TimeLinesRecords, Defaults)
{
    const QVL_TimeLineView view;
    EXPECT_EQ(view.thumbnails, 1);
    EXPECT_EQ(view.audio_waveform, 1);
    EXPECT_EQ(view.mode, 0);
    const QVL_TimeLineTrack track;
    EXPECT_EQ(track.video, -2);
    EXPECT_EQ(track.audio, -2);
    EXPECT_EQ(track.text, -2);
    EXPECT_EQ(track.accuracy, -2);
    const QVL_TimeLineClip clip;
    EXPECT_EQ(clip.video, -2);
    EXPECT_EQ(clip.accuracy, -2);
    EXPECT_EQ(clip.compatibility, 3);
    QVL_TimeLineGroup group;
    group.AllocTasks(2);
    // The second of the two slots is read, so an allocator that initialised just the first would
    // be caught.
    EXPECT_EQ(group.tasks[1].value, -1);
    EXPECT_EQ(QVL_TimeLines().version, 2);
    EXPECT_EQ(QVL_PreviewStreams().text, -1);
}

TEST(TimeLinesRecords, AllocatorsReplaceAndAcceptZero)
{
    QVL_TimeLineGroup group;
    group.AllocTracks(3);
    group.tracks[0].video = 5;
    group.AllocTracks(2);
    EXPECT_EQ(group.track_count(), 2);
    // The 5 written above must be gone: allocating again gives fresh tracks at -2 instead of
    // trimming the old array.
    EXPECT_EQ(group.tracks[0].video, -2);
    group.AllocTasks(0);
    group.AllocTracks(-1);
    EXPECT_EQ(group.task_count(), 0);
    EXPECT_EQ(group.track_count(), 0);
    QVL_TimeLineView view;
    view.AllocMarkers(0);
    EXPECT_EQ(view.marker_count(), 0);
}

TEST(TimeLinesRecords, AddGroupCopiesDeeply)
{
    QVL_TimeLine timeline;
    const QVL_TimeLineGroup sample = SampleJoinList().timelines[0].groups[0];
    timeline.AddGroup(sample);
    ASSERT_EQ(timeline.group_count(), 1);
    EXPECT_EQ(timeline.groups[0], sample);
    // The argument lives in the array that is being extended, so it must still be readable if
    // growth moves the storage.
    timeline.AddGroup(timeline.groups[0]);  // a group of the same timeline
    QVL_TimeLineGroup other;
    other.output = QStringLiteral("x");
    timeline.AddGroup(other);
    ASSERT_EQ(timeline.group_count(), 3);
    EXPECT_EQ(timeline.groups[0], sample);
    EXPECT_EQ(timeline.groups[1], sample);
    timeline.groups[1].tracks[0].clips[0].src = QStringLiteral("changed");
    EXPECT_EQ(timeline.groups[0], sample);
    EXPECT_EQ(timeline.groups[2].output, QStringLiteral("x"));
}

TEST(TimeLinesRecords, ViewCopyDropsWhatTheSourceLacks)
{
    QVL_TimeLineView target = *SampleProject().timelines[0].view;
    QVL_TimeLineView source;
    // Markers are all this source has, so the copy must clear the target's other parts, not merge
    // them.
    source.AllocMarkers(1);
    target.CopyFrom(source);
    EXPECT_FALSE(target.timeline_files);
    EXPECT_FALSE(target.media_library);
    EXPECT_FALSE(target.preview_streams);
    EXPECT_EQ(target.marker_count(), 1);

    QVL_TimeLineTrack track = SampleEngineTask().timelines[0].groups[0].tracks[0];
    QVL_TimeLineTrack from;
    from.video_list = {4, 5};
    track.CopyFrom(from);
    EXPECT_TRUE(track.audio_list.empty());
    EXPECT_EQ(track.video_list, (std::vector<int32_t>{4, 5}));
}

} // namespace
