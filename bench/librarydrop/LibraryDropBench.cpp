// Library records dropped onto a long timeline, timed: the UI thread's share of a drop (the
// records grouped by tab, the clips and split markers built, the timeline written as text, the
// slider loaded with the new clips and markers) before the player re-opens in the background.
// Usage: librarydrop_bench [RECORDS] [CLIPS] [RUNS]
// Drops at the start, in the middle of a kept stretch and past the end of the same timeline,
// in one run; prints one line of key=value figures per place; peak_rss_kb is the process's
// peak resident memory.
#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <sys/resource.h>
#include <vector>

#include "components/slider/SliderControl.h"
#include "project/XTLParser.h"
#include "workspace/LibraryTimeline.h"

namespace {

constexpr int64_t kS = 10000000;

long PeakRssKb()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int records = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    const int clips = argc > 2 ? std::max(1, atoi(argv[2])) : 200;
    const int runs = argc > 3 ? std::max(1, atoi(argv[3])) : 20;

    // One library of files alike: every record fits the live tab, whose clips are its first files.
    MediaLibraryList library;
    std::vector<std::unique_ptr<MediaLibraryItem>> owned;
    MediaAnalysisResult analysis;
    analysis.m_rtDuration = 10 * kS;
    analysis.m_nVideoCount = 1;
    analysis.m_nAudioCount = 1;
    for (int i = 0; i < clips + records; ++i) {
        owned.push_back(std::make_unique<MediaLibraryItem>());
        owned.back()->m_nId = i;
        owned.back()->m_strPath = QStringLiteral("/media/trip/clip_%1.mp4").arg(i, 4, 10, QLatin1Char('0'));
        owned.back()->m_MediaInfo = CMediaTypeChecker(analysis);
        library.push_back(owned.back().get());
    }
    QVL_TimeLine live;
    live.groups.resize(1);
    live.groups[0].tracks.resize(1);
    std::vector<int32_t> liveIds;
    for (int i = 0; i < clips; ++i) {
        live.groups[0].tracks[0].clips.push_back(MakeLibraryClip(*owned[size_t(i)], true));
        liveIds.push_back(i);
    }
    // A marker every 5 s, the fragments kept and cut in turn; the first one kept.
    live.view.emplace();
    QVL_TimeLineMarker begin;
    begin.position = QVL_POSITION_BEGIN;
    begin.flags = QVL_MARKER_SELECT_INTERVAL;
    live.view->markers.push_back(begin);
    for (int64_t t = 5 * kS, k = 1; t < clips * 10 * kS; t += 5 * kS, ++k) {
        QVL_TimeLineMarker m;
        m.time = t;
        m.flags = k % 2 ? 0 : QVL_MARKER_SELECT_INTERVAL;
        live.view->markers.push_back(m);
    }
    QVL_TimeLineMarker end;
    end.time = clips * 10 * kS;
    end.position = QVL_POSITION_END;
    live.view->markers.push_back(end);
    std::vector<int32_t> dropped;
    for (int i = clips; i < clips + records; ++i)
        dropped.push_back(i);

    // The control as the view holds it: a reference, freed at the end.
    auto* ctrl = new slider::CQVLSliderCtrl();
    slider::CQVLSliderCtrl& control = *ctrl;
    struct Place {
        const char* name;
        int64_t t;
    };
    const Place places[] = {{"start", 0}, {"middle", (clips / 2) * 10 * kS + 2 * kS}, {"end", clips * 10 * kS}};
    for (const Place& place : places) {
        double worst = 0, total = 0;
        size_t markers = 0, newClips = 0;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            std::map<int, std::vector<int32_t>> tabGroups;
            std::vector<std::vector<int32_t>> newGroups;
            GroupItemsByProjectTab(library, {{1, liveIds}}, dropped, tabGroups, newGroups);
            std::vector<const MediaLibraryItem*> group;
            for (int32_t id : tabGroups[1])
                group.push_back(FindLibraryItemById(library, id));
            QVL_TimeLine timeline = live;
            InsertRecordsIntoTimeline(timeline, group, place.t, true);
            QVL_TimeLines doc;
            doc.timelines.push_back(timeline);
            const QString text = WriteTimelinesText(doc);
            std::vector<QVL_TimeLine> read;
            ReadTimelineListText(text, read);
            QVL_TimeLine clipsOnly;
            clipsOnly.groups.push_back(read.front().groups.front());
            QVL_TimeLines clipDoc;
            clipDoc.timelines.push_back(clipsOnly);
            control.SetTimelineXml(WriteTimelinesText(clipDoc), TRUE);
            control.SetMarkers(*read.front().view);
            const double ms = timer.nsecsElapsed() / 1e6;
            worst = std::max(worst, ms);
            total += ms;
            markers = control.GetMarkers().size();
            newClips = read.front().groups[0].tracks[0].clips.size();
        }
        std::printf("place=%s records=%d clips=%d runs=%d mean_ms=%.2f worst_ms=%.2f clips_after=%zu markers_after=%zu "
                    "peak_rss_kb=%ld\n",
                    place.name, records, clips, runs, total / runs, worst, newClips, markers, PeakRssKb());
    }
    ctrl->Release();
    return 0;
}
