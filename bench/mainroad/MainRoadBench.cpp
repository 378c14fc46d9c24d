// Times the main road through the real main window: File > Open to the first picture shown in
// the video window, and File > Save Media File As of the middle 80 % (the two ends cut) to the
// end of the run with the preview back, with Control > Frame Accuracy set as asked. Prints one
// line per repetition, with the cut's times so that the engine alone can make the same cut.
// Usage: mainroad_bench FILE OUTPUT [repetitions] [accuracy: 1 frame-accurate, 0 key frames]
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <vector>

#include "MainWindowDriver.h"
#include "controls/MessageBoxes.h"
#include "platform/shell/FileDialogs.h"
#include "workspace/WorkspaceCommands.h"
#include "workspace/WorkspaceSaveCommands.h"
#include "workspace/WorkspaceStreamChoice.h"

namespace {

constexpr UINT kFileOpen = 33122, kSaveMediaFileAs = 32772;

// When the progress window shows (the engine about to start) and hides (the run's end).
class ProgressTimes : public QObject {
public:
    explicit ProgressTimes(const QElapsedTimer& clock) : m_clock(clock) { qApp->installEventFilter(this); }
    ~ProgressTimes() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched->inherits("CDialogProgress")) {
            if (event->type() == QEvent::Show && shown < 0)
                shown = m_clock.nsecsElapsed() / 1e9;
            if (event->type() == QEvent::Hide && shown >= 0 && hidden < 0)
                hidden = m_clock.nsecsElapsed() / 1e9;
        }
        return false;
    }
    double shown = -1, hidden = -1;

private:
    const QElapsedTimer& m_clock;
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

using namespace mainroad;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: mainroad_bench FILE OUTPUT [repetitions] [accuracy 0|1]\n");
        return 2;
    }
    const QString source = QFileInfo(args[1]).absoluteFilePath(), output = args[2];
    const int reps = args.size() > 3 ? std::max(1, args[3].toInt()) : 3;
    // Without the argument the window keeps the mode the source gets by default.
    const int accuracy = args.size() > 4 ? args[4].toInt() : -1;
    QTemporaryDir home;
    if (!mainroad::StartProgram(home))
        return 1;
    theApp.GetMainFrame()->resize(1280, 800);
    QStringList boxes;
    SetModalDialogHook([&boxes](CDialog* d) {
        if (auto* box = qobject_cast<CDlgSmallWnd*>(d))
            boxes << box->m_strMessageText;
        return qobject_cast<CDlgOK*>(d) ? int(IDOK) : IDYES;
    });
    SetFileDialogHook([&](const FileDialogRequest& request, QStringList& out) {
        out = QStringList {request.open ? source : output};
        return SHELL_IDOK;
    });

    std::vector<double> opens, saves;
    for (int rep = 0; rep < reps; ++rep) {
        QFile::remove(output);
        QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
        QSignalSpy analysed(Parts()->StreamChoice(), &CWorkspaceStreamChoice::streamsReady);
        QElapsedTimer timer;
        timer.start();
        if (!ChooseFromFileMenu(kFileOpen) || (opened.isEmpty() && !opened.wait(120000)) || !opened.takeFirst().at(0).toBool()
            || !QTest::qWaitFor(VideoShown, 60000)) {
            std::fprintf(stderr, "the file did not open: %s\n", qPrintable(boxes.join(QLatin1Char('|'))));
            return 1;
        }
        opens.push_back(timer.nsecsElapsed() / 1e6);
        // The timeline reads the file for its index, thumbnails and waveform in the background;
        // the save starts once only the preview reads it, as after a user's marking.
        if (!QTest::qWaitFor([&] { return DescriptorsOn(source) <= 1; }, 300000)) {
            std::fprintf(stderr, "the timeline kept reading the file\n");
            return 1;
        }
        const double timelineMs = timer.nsecsElapsed() / 1e6;
        // The mode is decided by the open's analysis; the user changes it on the Control menu.
        QAction* accurate = FindMenuCommand(View().Menus().GetSubMenu(kControlMenu), ID_FRAME_ACCURACY);
        if ((analysed.isEmpty() && !analysed.wait(60000)) || !accurate) {
            std::fprintf(stderr, "the open's analysis did not end\n");
            return 1;
        }
        if (accuracy >= 0 && accurate->isChecked() != (accuracy == 1)
            && (!ChooseFromMenu(4, ID_FRAME_ACCURACY) || !QTest::qWaitFor([&] { return accurate->isChecked() == (accuracy == 1); }, 5000))) {
            std::fprintf(stderr, "Control > Frame Accuracy cannot be set to %d\n", accuracy);
            return 1;
        }
        QTest::qWait(500);

        // The first and the last tenth cut, the middle 80 % kept.
        IQVLSliderCtrl* slider = View().ControlSet().Slider();
        const int64_t length = slider->GetTimelineLength();
        slider->AddMarker(length / 10);
        slider->AddMarker(length - length / 10);
        // Where the two markers landed (the timeline has markers of its own at its ends), read
        // before the cuts, while the timeline's times are the source's.
        tagSLIDERMARKER first, last;
        const auto nearest = [&](int64_t time, tagSLIDERMARKER& found) {
            for (int32_t i = 0; i < slider->GetMarkerCount(); ++i) {
                tagSLIDERMARKER m;
                if (slider->GetMarker(i, m) && (found.time < 0 || std::llabs(m.time - time) < std::llabs(found.time - time)))
                    found = m;
            }
            return found.time >= 0;
        };
        if (!nearest(length / 10, first) || !nearest(length - length / 10, last)) {
            std::fprintf(stderr, "the markers were not placed\n");
            return 1;
        }
        slider->CutInterval(0);
        slider->CutInterval(2);
        QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
        timer.restart();
        ProgressTimes progress(timer);
        if (!ChooseFromFileMenu(kSaveMediaFileAs) || (finished.isEmpty() && !finished.wait(600000)) || finished.takeFirst().at(0).toInt() != 0
            || !boxes.isEmpty()) {
            std::fprintf(stderr, "the save failed: %s\n", qPrintable(boxes.join(QLatin1Char('|'))));
            return 1;
        }
        saves.push_back(timer.nsecsElapsed() / 1e9);
        // Before the engine starts (dialog, task, the preview let go), the run with the progress
        // window, and the preview's rebuild after it.
        std::printf("run=%d accuracy=%d cut_start_s=%.7f cut_stop_s=%.7f open_ms=%.1f timeline_ms=%.1f window_save_s=%.3f "
                    "before_start_s=%.3f run_s=%.3f after_run_s=%.3f\n",
                    rep + 1, accurate->isChecked() ? 1 : 0, first.time / 1e7, last.time / 1e7, opens.back(), timelineMs,
                    saves.back(), progress.shown, progress.hidden - progress.shown, saves.back() - progress.hidden);
        std::fflush(stdout);
        Parts()->Opening().CloseMediaFile();
    }
    std::printf("median open_ms=%.1f window_save_s=%.3f\n", Median(opens), Median(saves));
    SetModalDialogHook(nullptr);
    SetFileDialogHook(nullptr);
    theApp.ExitInstance();
    return 0;
}
