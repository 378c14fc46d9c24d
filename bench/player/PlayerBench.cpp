// The preview player on one file, as the user meets it: opening to the first frame shown, a
// key-frame seek and a seek between key frames while paused, and playing for a while (frames
// shown against frames due, the audio/video offset, memory).
// Usage: player_bench seek FILE [repetitions] [keyframe seconds] [between seconds]
//        player_bench play FILE [seconds]
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "components/filters/PlayerFilters.h"
#include "core/ComponentFactory.h"
#include "platform/dshow/DShowGuids.h"
#include "platform/dshow/qt/QtRenderers.h"
#include "platform/win/Wnd.h"
#include "player/MpegPlayer.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Sorts its own copy, so the caller's list keeps its order. With an even count it takes the upper
// of the two middle values: four times give index 2, the third smallest. An empty list gives 0.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Resident memory now and at its peak, in MiB.
std::pair<double, double> Memory()
{
    QFile f(QStringLiteral("/proc/self/status"));
    double rss = 0, peak = 0;
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n')) {
            // simplified() turns the tabs and padding into single spaces, so the number is always
            // the second part. The kernel gives it in kB: 204800 becomes 200 MiB. Both figures
            // stay 0 when the file cannot be opened.
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() >= 2 && parts[0] == "VmRSS:")
                rss = parts[1].toDouble() / 1024;
            if (parts.size() >= 2 && parts[0] == "VmHWM:")
                peak = parts[1].toDouble() / 1024;
        }
    return {rss, peak};
}

// Pumps the UI thread (the picture is painted there) until done() or the time-out.
template <class Fn>
bool PumpUntil(Fn done, int timeoutMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the deadline, so one that already holds succeeds whatever the
    // time-out.
    while (!done()) {
        if (Clock::now() > end)
            return false;
        QCoreApplication::processEvents();
        // Not a busy loop: the player's threads get the processors.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Finds a filter in the player's graph by its class ID, or returns null. The cast is unchecked:
// pass only the ID of a class that derives from CBaseRenderer.
CBaseRenderer* RendererOfClass(CMpegPlayerAdv& player, REFCLSID clsid)
{
    std::deque<DSUtils::CDSFilter> filters;
    player.GetFilters(filters);
    for (DSUtils::CDSFilter& f : filters) {
        // Cleared for each filter, so that an ID left from the previous one cannot match.
        CLSID c {};
        f.Filter()->GetClassID(&c);
        if (c == clsid)
            return static_cast<CBaseRenderer*>(f.Filter());
    }
    return nullptr;
}

CVideoRenderer* VideoRendererOf(CMpegPlayerAdv& player)
{
    DSUtils::CDSFilter f = player.FindVideoRenderer();
    return f ? static_cast<CVideoRenderer*>(f.Filter()) : nullptr;
}

// Members are destroyed in reverse order: the player goes before the pane it draws into. video is
// a plain pointer to the player's own renderer, so it must not be used once the player is gone.
struct Session {
    std::unique_ptr<CWnd> pane;
    std::unique_ptr<CMpegPlayerAdv> player;
    CVideoRenderer* video = nullptr;
};

// Opens the file and pauses it on its first frame; the time to that frame in ms, or -1.
double Open(const QString& file, Session& s)
{
    // Started before the pane exists, so creating the window and building the graph count towards
    // the opening time.
    const auto t0 = Clock::now();
    s.pane = std::make_unique<CWnd>();
    s.pane->resize(960, 540);
    s.pane->show();
    s.player = std::make_unique<CMpegPlayerAdv>();
    s.player->SetMediaFile(file, QString(), nullptr);
    if (FAILED(s.player->CreateGraph()))
        return -1;
    s.player->AttachVideoWindow(OAHWND(s.pane->GetSafeHwnd()), 0);
    // The renderer is looked up in the graph, so this has to come after CreateGraph.
    s.video = VideoRendererOf(*s.player);
    if (!s.video)
        return -1;
    s.player->Pause(TRUE);
    if (!PumpUntil([&] { return s.video->RenderedCount() > 0; }, 10000))
        return -1;
    return Ms(Clock::now() - t0);
}

// Time from the seek call until the renderer's count changes, or -1 after 10 s without a new
// frame.
double SeekMs(Session& s, double seconds)
{
    // Read before the seek: a frame arriving quickly would otherwise be part of the starting
    // count, and the wait would miss it.
    const LONG before = s.video->RenderedCount();
    const auto t0 = Clock::now();
    // Positions are in 100-ns units: 7.9 s is 79,000,000.
    s.player->SetPosition(REFERENCE_TIME(seconds * 1e7), 0);
    if (!PumpUntil([&] { return s.video->RenderedCount() != before; }, 10000))
        return -1;
    return Ms(Clock::now() - t0);
}

int Seek(const QString& file, int reps, double key, double between)
{
    std::vector<double> open, keySeek, exactSeek;
    for (int i = 0; i < reps; ++i) {
        // A new session for each repetition, so every opening builds its window and graph again.
        Session s;
        open.push_back(Open(file, s));
        if (open.back() < 0) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(file));
            return 1;
        }
        keySeek.push_back(SeekMs(s, key));
        // Untimed return to near the start. With the default positions the next seek would
        // otherwise cover only the 1.9 s from 6.0 to 7.9.
        SeekMs(s, 0.5);
        exactSeek.push_back(SeekMs(s, between));
        s.player->Stop(FALSE);
    }
    std::printf("player:  open to first frame shown      %7.1f ms\n", Median(open));
    std::printf("player:  key-frame seek (%.1f s)          %7.1f ms\n", key, Median(keySeek));
    std::printf("player:  seek between key frames (%.1f s) %7.1f ms\n", between, Median(exactSeek));
    return 0;
}

int Play(const QString& file, double seconds)
{
    Session s;
    if (Open(file, s) < 0) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(file));
        return 1;
    }
    CBaseRenderer* audio = RendererOfClass(*s.player, CLSID_DSoundRender);
    // At least 1, because the count of frames due is divided by it.
    const REFERENCE_TIME frame = std::max<REFERENCE_TIME>(s.player->GetFrameDuration(), 1);
    // Counts taken while still paused, so the frame shown by the opening is subtracted from the
    // playing figures.
    const LONG shownBefore = s.video->RenderedCount() - s.video->DroppedCount();
    const QPointer<CVideoWidget> widget = s.video->Widget();
    const LONG paintedBefore = widget ? widget->PaintedCount() : 0;
    double peakRss = 0;
    s.player->Run(FALSE);
    const auto t0 = Clock::now();
    auto sampled = t0;
    // The condition also samples memory about twice a second. The time-out lies one second beyond
    // the playing time, so normally the condition ends the wait.
    PumpUntil([&] {
        const auto now = Clock::now();
        if (now - sampled > std::chrono::milliseconds(500)) {
            sampled = now;
            peakRss = std::max(peakRss, Memory().first);
        }
        return Ms(now - t0) >= seconds * 1000;
    }, int(seconds * 1000) + 1000);
    const double elapsed = Ms(Clock::now() - t0) / 1000;
    // Position and renderer times are read before the pause, while they still describe running
    // playback.
    const REFERENCE_TIME position = s.player->GetPosition();
    const REFERENCE_TIME videoAt = s.video->LastRenderedTime();
    const REFERENCE_TIME audioAt = audio ? audio->LastRenderedTime() : -1;
    const LONG shown = s.video->RenderedCount() - s.video->DroppedCount() - shownBefore;
    const LONG painted = widget ? widget->PaintedCount() - paintedBefore : 0;
    s.player->Pause(FALSE);
    // Counted from the player's position, not the wall clock: 20 s at 400,000 units a frame is 500
    // frames. A player running slow therefore shows up in the lag, not as dropped frames.
    const long due = long(position / frame);
    std::printf("player:  played %.1f s: %ld frames due, %ld shown, %ld dropped; position lags the wall clock by %.0f ms\n",
                elapsed, due, long(shown), std::max(0L, due - long(shown)), elapsed * 1000 - double(position) / 1e4);
    // A picture handed to the window but replaced before the window painted it was not seen.
    std::printf("player:  painted on the %s display: %ld frames, %ld not painted\n", qPrintable(QGuiApplication::platformName()),
                long(painted), std::max(0L, due - long(painted)));
    // A positive offset means the last audio sample is later in the file than the last frame.
    if (audio)
        std::printf("player:  audio/video offset at the end    %7.1f ms (last audio sample %.3f s, last frame %.3f s)\n",
                    double(audioAt - videoAt) / 1e4, double(audioAt) / 1e7, double(videoAt) / 1e7);
    // The peak is the kernel's mark for the whole process, opening included; the resident figure
    // is the highest sample taken while playing or now.
    const auto [rss, peak] = Memory();
    std::printf("player:  memory while playing           %7.0f MiB resident (peak %.0f MiB)\n", std::max(rss, peakRss), peak);
    s.player->Stop(FALSE);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: player_bench seek|play FILE ...\n");
        return 2;
    }
    // Installed, like the two registrations below, before a player builds its graph.
    SetComponentActivation([](REFCLSID clsid, REFIID iid, void** ppv) {
        return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC, iid, ppv);
    });
    RegisterQtRenderers();
    RegisterPlayerFilters();
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString file = QString::fromLocal8Bit(argv[2]);
    if (mode == QLatin1String("seek"))
        return Seek(file, argc > 3 ? std::atoi(argv[3]) : 7, argc > 4 ? std::atof(argv[4]) : 6.0,
                    argc > 5 ? std::atof(argv[5]) : 7.9);
    // Any mode other than "seek" plays the file.
    return Play(file, argc > 3 ? std::atof(argv[3]) : 20.0);
}
