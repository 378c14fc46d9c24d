#pragma once
// A "timelines" text with one track of clips (source, start, stop in 100-ns units).
#include <tuple>
#include <vector>

#include "project/XTLParser.h"

inline QString ClipsText(const std::vector<std::tuple<QString, int64_t, int64_t>>& clips)
{
    QVL_TimeLines doc;
    doc.timelines.emplace_back();
    QVL_TimeLineGroup group;
    QVL_TimeLineTrack track;
    for (const auto& [src, start, stop] : clips) {
        QVL_TimeLineClip c;
        c.src = src;
        c.start = start;
        c.stop = stop;
        track.clips.push_back(c);
    }
    group.tracks.push_back(track);
    doc.timelines.front().groups.push_back(group);
    return WriteTimelinesText(doc);
}
