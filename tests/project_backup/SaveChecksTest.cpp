/*
 * Checks the tests a project must pass before it is saved: marked intervals, selected streams and
 * audio silence support. The functions return their verdict together with a message, and the
 * message is empty when there is nothing to tell the user.
 */
#include <gtest/gtest.h>

#include "project/SaveChecks.h"

namespace {

TEST(SaveChecks, TwoMarkersAtOnePositionRefuseTheSave)
{
    // The second field is the position. With just these two markers at 50 no interval remains, so
    // the save is refused and the list is left as it was.
    std::vector<SaveCheckMarker> markers {{1, 50}, {2, 50}};
    const IntervalsCheck check = CheckIntervalsSelected(markers);
    EXPECT_EQ(check.hr, E_FAIL);
    EXPECT_EQ(check.message.text, QStringLiteral("No intervals selected.\r\n\r\nBoth Start and Stop markers are at the same position."));
    EXPECT_EQ(check.message.caption, QStringLiteral("Ruruz Ovidezuv"));
    EXPECT_EQ(check.message.icon, SaveCheckIcon::Stop);
    EXPECT_EQ(markers.size(), 2u);
}

TEST(SaveChecks, DuplicateMarkersAreRemovedAndTheSaveGoesOn)
{
    // The removed list holds the first field of the dropped markers. Of several markers at one
    // position the last one stays: with 2, 3 and 4 all at 10, markers 2 and 3 go and three of five
    // are left. In the row with three fields, markers 2 and 3 share 40 but differ in the third
    // field, 40 against 70, so both stay.
    struct Row { std::vector<SaveCheckMarker> in; std::vector<int64_t> removed; size_t left; };
    const Row rows[] = {{{{1, 0}, {2, 0}, {3, 90}}, {1}, 2},
                        {{{1, 0}, {2, 10}, {3, 10}, {4, 10}, {5, 90}}, {2, 3}, 3},
                        {{{1, 0}, {2, 90}}, {}, 2},
                        // A cut folded off the timeline: its markers meet on it, not in the source.
                        {{{1, 0, 0}, {2, 40, 40}, {3, 40, 70}, {4, 90, 120}}, {}, 4},
                        {{}, {}, 0}};
    for (const Row& row : rows) {
        // The check removes markers from the vector it is given, so it works on a copy of the
        // constant row.
        std::vector<SaveCheckMarker> markers = row.in;
        const IntervalsCheck check = CheckIntervalsSelected(markers);
        EXPECT_EQ(check.hr, S_OK);
        EXPECT_TRUE(check.message.IsEmpty());
        EXPECT_EQ(check.removedPositions, row.removed);
        EXPECT_EQ(markers.size(), row.left);
    }
}

TEST(SaveChecks, StreamSelection)
{
    // No stream information at all stops the save silently, while an empty selection stops it with
    // a message. A single entry in one list, audio or subtitle files, is enough to go on.
    const StreamsCheck none = CheckStreamsSelected(nullptr);
    EXPECT_TRUE(none.stop);
    EXPECT_TRUE(none.message.IsEmpty());

    const SaveCheckStreams empty;
    const StreamsCheck refused = CheckStreamsSelected(&empty);
    EXPECT_TRUE(refused.stop);
    EXPECT_EQ(refused.message.text, QStringLiteral("Please select at least one stream"));
    EXPECT_EQ(refused.message.icon, SaveCheckIcon::Information);

    SaveCheckStreams subtitleFileOnly;
    subtitleFileOnly.subtitleFiles = {0};
    EXPECT_FALSE(CheckStreamsSelected(&subtitleFileOnly).stop);
    SaveCheckStreams audioOnly;
    audioOnly.audio = {1};
    EXPECT_FALSE(CheckStreamsSelected(&audioOnly).stop);
}

TEST(SaveChecks, AudioSilenceWarning)
{
    const QString head = QStringLiteral("Audio silence feature is not supported for current audio format!\nAudio format: AC3");
    EXPECT_EQ(WarnAudioSilenceNotSupported(0, 1, QStringLiteral("AC3"), QString()).text, head);
    EXPECT_EQ(WarnAudioSilenceNotSupported(0, 1, QStringLiteral("AC3"), QStringLiteral("{E06D802C-DB46-11CF-B4D1-00805F6CBBEA}")).text,
              head + QStringLiteral(" {E06D802C-DB46-11CF-B4D1-00805F6CBBEA}"));
    EXPECT_EQ(WarnAudioSilenceNotSupported(0, 1, QStringLiteral("AC3"), QString()).icon, SaveCheckIcon::Warning);
    // With the second argument at 1, a first argument of 0 gives the warning, while -1 and 1 give
    // none.
    EXPECT_TRUE(WarnAudioSilenceNotSupported(-1, 1, QStringLiteral("AC3"), QString()).IsEmpty());
    EXPECT_TRUE(WarnAudioSilenceNotSupported(1, 1, QStringLiteral("AC3"), QString()).IsEmpty());
}

} // namespace
