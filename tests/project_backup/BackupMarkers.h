/*
 * Builds one fixed project with a single clip and four markers, so that a restored backup can be
 * compared with the result of a fresh call.
 */
#pragma once
// The project both the killed instance and the test know.
#include "project/TimeLines.h"

inline QVL_TimeLines MarkedProject()
{
    QVL_TimeLines doc;
    doc.timelines.resize(1);
    QVL_TimeLineGroup group;
    group.output = QStringLiteral("/media/out.mp4");
    group.AllocTracks(1);
    group.tracks[0].AllocClips(1);
    group.tracks[0].clips[0].src = QStringLiteral("/media/film.mp4");
    group.tracks[0].clips[0].stop = 300000000;
    doc.timelines[0].groups.push_back(group);
    doc.timelines[0].ResetView();
    // The times rise and stay below the clip's stop of 300000000.
    for (int64_t t : {10000000LL, 45000000LL, 120000000LL, 250000000LL})
        doc.timelines[0].view->markers.push_back({t, 0, QVL_POSITION_NONE});
    return doc;
}
