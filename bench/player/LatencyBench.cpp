// Latency as the user feels it: key presses sent to the real main window (Right for the next
// key frame, Ctrl+Right for the next frame, Page Up for a jump of a twentieth), each timed from
// the press until the video widget has painted the picture of the new position. Then the same
// keys repeated at 30 a second: every press must count, and the picture at the end must be the
// one of the position the presses lead to.
//
// The media carries its frame number in the top strip: 16 blocks across the width, block k
// white when bit k of the number is set (bench/player/run-latency.sh makes it).
// Usage: latency_bench FILE [presses] [frames per second] [frames per key-frame group]
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "MainWindowDriver.h"
#include "platform/ffmpeg/FfmpegPtr.h"
#include "controls/MessageBoxes.h"
#include "workspace/WorkspaceCommands.h"

namespace {

// The frame number in the top strip of the picture drawn in rect of img; -1 when the strip does
// not hold one.
int FrameNumberIn(const QImage& img, QRect rect)
{
    if (img.isNull() || rect.width() < 16 || rect.height() < 16)
        return -1;
    const int y = rect.top() + rect.height() * 60 / 1080;
    int n = 0;
    for (int k = 0; k < 16; ++k) {
        const int x = rect.left() + (2 * k + 1) * rect.width() / 32;
        if (qGray(img.pixel(x, y)) > 128)
            n |= 1 << k;
    }
    return n;
}

int FrameNumberOf(const QImage& img)
{
    return FrameNumberIn(img, img.rect());
}

// Paints of the video widget: the frame each one drew, as the widget holds it.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(CVideoWidget* w) : m_widget(w) { w->installEventFilter(this); }
    ~PaintWatch() override
    {
        if (m_widget)
            m_widget->removeEventFilter(this);
    }
    int painted = -1;   // frame number of the last paint
    int paints = 0;
    CVideoWidget* Widget() const { return m_widget; }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            painted = FrameNumberOf(m_widget->Frame());
            ++paints;
        }
        return false;
    }

private:
    QPointer<CVideoWidget> m_widget;
};

// What the user sees in the widget now, read back from its painting.
int ShownFrame(CVideoWidget* w)
{
    const QImage frame = w->Frame();
    if (frame.isNull())
        return -1;
    const QImage img = w->grab().toImage();
    const QSize size = frame.size().scaled(w->size(), Qt::KeepAspectRatio);
    return FrameNumberIn(img, QRect(QPoint((w->width() - size.width()) / 2, (w->height() - size.height()) / 2), size));
}

// How far the first video picture lies after the file's start (B-frames in Matroska and
// transport streams put it a few frames late), in 100-ns units: the timeline counts from the
// file's start, the numbers in the pictures from the first picture.
int64_t FirstPictureOffset(const QString& path)
{
    ff::Error error;
    ff::InputPtr in = ff::OpenInput(path, nullptr, &error);
    if (!in)
        return 0;
    const int v = av_find_best_stream(in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (v < 0 || in->start_time == AV_NOPTS_VALUE || in->streams[v]->start_time == AV_NOPTS_VALUE)
        return 0;
    return ff::ToRefTime(in->streams[v]->start_time, in->streams[v]->time_base) - av_rescale(in->start_time, 10000000, AV_TIME_BASE);
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(std::ceil(p * double(v.size()))) - (p > 0 ? 1 : 0))];
}

void Press(int key, Qt::KeyboardModifiers modifiers)
{
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    QTest::keyClick(focus, static_cast<Qt::Key>(key), modifiers);
}

// Waits until the widget has painted frame `expected`; the time it took from `since`, or -1.
// handedOver, when given, gets the time the renderer handed the picture to the widget (seek,
// read and decode done; the paint still to come).
double UntilPainted(PaintWatch& watch, int expected, const QElapsedTimer& since, double* handedOver = nullptr,
                    int timeoutMs = 5000)
{
    QEventLoop loop;
    // An idle program posts nothing: without this the wait for a picture that never comes
    // would sleep for good.
    QTimer wake;
    wake.start(50);
    double held = -1;
    while (since.elapsed() < timeoutMs) {
        if (held < 0 && FrameNumberOf(watch.Widget()->Frame()) == expected)
            held = since.nsecsElapsed() / 1e6;
        if (watch.painted == expected) {
            if (handedOver)
                *handedOver = held < 0 ? since.nsecsElapsed() / 1e6 : held;
            return since.nsecsElapsed() / 1e6;
        }
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
    return -1;
}

struct KeyCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    int step;  // frames each press moves; 0: as the jump decides
};

} // namespace

using namespace mainroad;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Each line as soon as it is measured, also when a run is cut short.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: latency_bench FILE [presses] [frames per second]\n");
        return 2;
    }
    const QString source = QFileInfo(args[1]).absoluteFilePath();
    const int presses = args.size() > 2 ? std::max(1, args[2].toInt()) : 50;
    const double fps = args.size() > 3 ? args[3].toDouble() : 25.0;
    const int group = args.size() > 4 ? args[4].toInt() : 50;
    QTemporaryDir home;
    if (!StartProgram(home))
        return 1;
    Frame().resize(1280, 800);
    QStringList boxes;
    SetModalDialogHook([&boxes](CDialog* d) {
        if (auto* box = qobject_cast<CDlgSmallWnd*>(d))
            boxes << box->m_strMessageText;
        return qobject_cast<CDlgOK*>(d) ? int(IDOK) : IDYES;
    });
    // Opened for editing as the tests open a file (File > Recent Files): the editing workspace
    // reports the open, which the timed keys need.
    QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
    if (!ChooseRecentFile(source) || (opened.isEmpty() && !opened.wait(120000)) || !opened.takeFirst().at(0).toBool()
        || !QTest::qWaitFor(VideoShown, 60000)) {
        std::fprintf(stderr, "the file did not open: %s\n", qPrintable(boxes.join(QLatin1Char('|'))));
        return 1;
    }
    // The timeline's index, thumbnails and waveform are read in the background first; the keys
    // are timed once only the preview reads the file.
    if (!QTest::qWaitFor([&] { return DescriptorsOn(source) <= 1; }, 300000)) {
        std::fprintf(stderr, "the timeline kept reading the file\n");
        return 1;
    }
    CVideoWidget* video = View().findChild<CVideoWidget*>();
    if (!video) {
        std::fprintf(stderr, "no video widget\n");
        return 1;
    }
    IQVLSliderCtrl* slider = View().ControlSet().Slider();
    const int64_t length = slider->GetTimelineLength();
    const int64_t offset = FirstPictureOffset(source);
    // Before the first picture (the file's start, when sound starts first) the first one shows.
    const auto cursorFrame = [&] { return std::max(0, int(std::llround(double(slider->GetCursorTime() - offset) * fps / 1e7))); };
    PaintWatch watch(video);
    const auto toStart = [&] {
        Press(Qt::Key_Home, Qt::NoModifier);
        QElapsedTimer t;
        t.start();
        UntilPainted(watch, cursorFrame(), t);
        QTest::qWait(200);
    };

    const KeyCase keys[] = {
        {"next key frame (Right)", Qt::Key_Right, Qt::NoModifier, group},
        {"next frame (Ctrl+Right)", Qt::Key_Right, Qt::ControlModifier, 1},
        {"jump 1/20 (Page Up)", Qt::Key_PageUp, Qt::NoModifier, 0},
    };
    // Other work on the machine moves the figures: compare runs of the same load only.
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    const QByteArray load = loadavg.open(QIODevice::ReadOnly) ? loadavg.readLine().split(' ').value(0) : QByteArray("?");
    std::printf("%s: %.1f s, load average %s\n", qPrintable(QFileInfo(source).fileName()), length / 1e7, load.constData());
    int failures = 0;
    for (const KeyCase& k : keys) {
        toStart();
        std::vector<double> times, handed;
        int lost = 0, wrong = 0;
        for (int i = 0; i < presses; ++i) {
            // A jump that would run past the end starts over from the beginning, untimed.
            if (k.key == Qt::Key_PageUp && slider->GetCursorTime() + 2 * length / 20 > length)
                toStart();
            QElapsedTimer t;
            t.start();
            Press(k.key, k.modifiers);
            const int expected = cursorFrame();
            double held = -1;
            const double ms = UntilPainted(watch, expected, t, &held);
            if (ms < 0) {
                if (lost++ < 3)
                    std::printf("    press %d: the position's frame %d never painted; frame %d is shown\n", i + 1, expected, watch.painted);
                continue;
            }
            times.push_back(ms);
            handed.push_back(held);
            if (ShownFrame(video) != expected)
                ++wrong;
            // The user looks at the picture before the next press.
            QTest::qWait(30);
        }
        std::printf("  %-24s median %6.1f ms  p95 %6.1f ms  max %6.1f ms  (%zu presses, %d not shown, %d shown wrong)\n", k.name,
                    Percentile(times, 0.5), Percentile(times, 0.95), Percentile(times, 1.0), times.size(), lost, wrong);
        std::printf("  %-24s picture handed to the widget: median %6.1f ms  p95 %6.1f ms\n", "", Percentile(handed, 0.5),
                    Percentile(handed, 0.95));
        failures += lost + wrong;
    }

    // Held keys: one press every 33 ms whatever is on the screen; each press must move the
    // position by one whole step (a lost press moves it by none, one computed from a picture
    // not yet shown by another amount), and the picture at the end must be the end position's.
    for (const KeyCase& k : keys) {
        toStart();
        const int count = k.key == Qt::Key_PageUp ? 15 : 30;
        std::vector<int> positions {cursorFrame()};
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < count; ++i) {
            while (t.elapsed() < i * 33)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            Press(k.key, k.modifiers);
            positions.push_back(cursorFrame());
        }
        int stuck = 0, uneven = 0;
        for (size_t i = 1; i < positions.size(); ++i) {
            const int moved = positions[i] - positions[i - 1];
            if (moved <= 0)
                ++stuck;
            else if (k.step && moved != k.step && i > 1)  // the start lies before the first picture
                ++uneven;
        }
        const int expected = cursorFrame();
        QElapsedTimer settle;
        settle.start();
        const double ms = UntilPainted(watch, expected, settle);
        QTest::qWait(100);
        const int shown = ShownFrame(video);
        std::printf("  held %-19s %d presses in %.0f ms: %d did not move, %d moved by another step, end at frame %d, shown %d, "
                    "settled %.1f ms after\n",
                    k.name, count, t.nsecsElapsed() / 1e6, stuck, uneven, expected, shown, ms);
        failures += stuck + uneven + (shown != expected ? 1 : 0) + (ms < 0 ? 1 : 0);
    }
    Parts()->Opening().CloseMediaFile();
    SetModalDialogHook(nullptr);
    theApp.ExitInstance();
    return failures ? 3 : 0;
}
