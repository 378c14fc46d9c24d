// Times a click on a library tile to the library preview's first picture, through the real main
// window: two copies of one file are opened (two tiles), then the tiles are clicked in turn.
// The File > Open of the same file to its first picture is timed in the same run as the
// reference. Prints one line per click and the medians.
// Usage: libpreview_bench FILE [clicks]
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "MainWindowDriver.h"
#include "controls/MessageBoxes.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "platform/shell/FileDialogs.h"
#include "workspace/LibraryPreview.h"

namespace {

constexpr UINT kFileOpen = 33122;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double Ms(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e6;
}

} // namespace

using namespace mainroad;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: libpreview_bench FILE [clicks]\n");
        return 2;
    }
    const int clicks = args.size() > 2 ? std::max(1, args[2].toInt()) : 10;
    QTemporaryDir home, media;
    // Two names for one file: two tiles whose previews read the same bytes.
    const QString first = media.filePath(QStringLiteral("first.mp4")), second = media.filePath(QStringLiteral("second.mp4"));
    if (!QFile::link(QFileInfo(args[1]).absoluteFilePath(), first) || !QFile::copy(first, second)) {
        std::fprintf(stderr, "cannot prepare the two tiles\n");
        return 1;
    }
    if (!StartProgram(home))
        return 1;
    theApp.GetMainFrame()->resize(1280, 800);
    QStringList boxes;
    AnswerBoxesKeepingTexts(boxes);
    QString answer;
    SetFileDialogHook([&](const FileDialogRequest&, QStringList& out) {
        out = QStringList {answer};
        return SHELL_IDOK;
    });
    std::vector<double> opens;
    for (const QString& path : {first, second}) {
        answer = path;
        QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
        QElapsedTimer timer;
        timer.start();
        if (!ChooseFromFileMenu(kFileOpen) || (opened.isEmpty() && !opened.wait(60000)) || !opened.takeFirst().at(0).toBool() ||
            !QTest::qWaitFor(VideoShown, 60000)) {
            std::fprintf(stderr, "the file did not open: %s\n", qPrintable(boxes.join(QLatin1Char('|'))));
            return 1;
        }
        opens.push_back(Ms(timer));
    }
    CMediaLibraryCtrlThumbnails* grid = View().Library().GetLibraryGrid();
    CLibraryPreview* preview = Parts()->LibraryPreview();
    if (!grid || grid->GetItemCount() != 2 || !preview) {
        std::fprintf(stderr, "no two tiles\n");
        return 1;
    }
    // The timeline's background reading of the opened file is over, as when a user clicks.
    (void)QTest::qWaitFor([&] { return DescriptorsOn(second) <= 1; }, 120000);
    QTest::qWait(500);
    std::vector<double> cued, painted, gaps;
    for (int i = 0; i < clicks; ++i) {
        const int tile = i % 2;
        const QRect r = grid->GetItem(tile)->GetRects().front();
        const QPoint p = QPoint(r.center().x(), r.top() + 10) - QPoint(0, grid->verticalScrollBar()->value());
        QSignalSpy shown(preview, &CLibraryPreview::shown);
        QElapsedTimer timer;
        timer.start();
        // How long the UI thread went without answering a timer while the preview was built.
        double lastBeat = 0, longestGap = 0;
        QTimer beat;
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const double now = Ms(timer);
            longestGap = std::max(longestGap, now - lastBeat);
            lastBeat = now;
        });
        beat.start(1);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, p);
        if (!shown.wait(30000) || shown.takeFirst().at(0).toInt() < 0) {
            std::fprintf(stderr, "click %d: no preview\n", i + 1);
            return 1;
        }
        cued.push_back(Ms(timer));
        beat.stop();
        gaps.push_back(std::max(longestGap, Ms(timer) - lastBeat));
        // What the user sees: the picture drawn in the video window.
        const auto* player = preview->Player();
        if (!QTest::qWaitFor([&] { return VideoShown(); }, 30000) || !player) {
            std::fprintf(stderr, "click %d: no picture\n", i + 1);
            return 1;
        }
        painted.push_back(Ms(timer));
        std::printf("click=%d tile=%d cued_ms=%.1f picture_ms=%.1f ui_longest_gap_ms=%.1f\n", i + 1, tile, cued.back(),
                    painted.back(), gaps.back());
        std::fflush(stdout);
        QTest::qWait(300);
    }
    std::printf("median open_to_picture_ms=%.1f click_to_cued_ms=%.1f click_to_picture_ms=%.1f (goal 300) "
                "ui_longest_gap_ms=%.1f\n",
                Median(opens), Median(cued), Median(painted), Median(gaps));
    SetModalDialogHook(nullptr);
    SetFileDialogHook(nullptr);
    Parts()->Opening().CloseMediaFile();
    theApp.ExitInstance();
    return 0;
}
