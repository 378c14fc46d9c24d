// Times filling, painting and scrolling a report list and a multi-line list of many rows:
// a full repaint of the visible rows after each page step, a thumb jump, and a whole pass from
// top to bottom.
// Usage: list_bench [rows] [repetitions]
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "controls/MultilineList.h"
#include "controls/SkinListCtrl.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Sorts its own copy. With an even count it returns the upper middle value: index 25 of 50
// samples.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One paint of the whole widget into an image, as the window system would ask for it.
void Paint(QWidget* w, QImage* target)
{
    target->fill(Qt::black);
    QPainter p(target);
    w->render(&p);
}

// Times each call of step separately; whatever step leaves behind, such as the scroll position,
// carries into the next call. Repetitions must be at least 1, because the minimum and maximum are
// read through iterators into the samples.
template <typename Step>
void Report(const char* what, int repetitions, Step step)
{
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) {
        const auto start = Clock::now();
        step();
        times.push_back(Ms(Clock::now() - start));
    }
    std::printf("  %-44s median %9.3f ms  (min %.3f, max %.3f)\n", what, Median(times),
        *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()));
}

// The owner is declared before the list, so the list is destroyed first.
void ReportList(int rows, int repetitions)
{
    CWnd owner;
    owner.resize(700, 500);
    CSkinListCtrl list(&owner);
    list.setGeometry(0, 0, 640, 480);
    list.SetRowHeight(22);
    list.InsertColumn(0, "File", 300);
    list.InsertColumn(1, "Duration", 120);
    list.InsertColumn(2, "Size", 160);
    list.SetEllipsisMode(6);
    list.SetStripedRows(true);
    const auto fillStart = Clock::now();
    for (int i = 0; i < rows; ++i) {
        list.InsertItem(i, QStringLiteral("/home/user/Videos/holidays/summer_%1/a rather long clip name %2.mp4").arg(2000 + i % 25).arg(i));
        // Pads both numbers to two digits; row 61 shows 00:01:02.
        list.SetItemText(i, 1, QStringLiteral("00:%1:%2").arg(i % 60, 2, 10, QChar(u'0')).arg(i % 59, 2, 10, QChar(u'0')));
        list.SetItemText(i, 2, QStringLiteral("%1 MB").arg(i % 700));
    }
    std::printf("Report list, %d rows: filled in %.1f ms\n", rows, Ms(Clock::now() - fillStart));
    // Shown only after the fill time was printed, so that figure holds no painting of a visible
    // window.
    owner.show();
    QImage target(list.size(), QImage::Format_RGB32);
    list.SelectItem(rows / 2, 1, true);
    Report("paint (visible rows)", repetitions, [&] { Paint(&list, &target); });
    // Nothing goes back to the top between repetitions, so each one pages on from where the last
    // ended.
    Report("page down + paint", repetitions, [&] {
        list.SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
        Paint(&list, &target);
    });
    Report("thumb jump to the middle + paint", repetitions, [&] {
        // Back to the top first: otherwise the middle row would already be visible from the second
        // repetition on, with no jump left to time.
        list.SendMessage(WM_VSCROLL, SB_TOP, 0);
        list.EnsureVisible(rows / 2, FALSE);
        Paint(&list, &target);
    });
    // A pass paints many pages, so it runs a tenth as often: 5 times for 50 repetitions, and at
    // least once for fewer than 10.
    Report("whole pass, page by page, top to bottom", std::max(1, repetitions / 10), [&] {
        list.SendMessage(WM_VSCROLL, SB_TOP, 0);
        // Ends once the last row is on the page: with 10000 rows and 20 a page, at top index 9980.
        while (list.GetTopIndex() + list.GetCountPerPage() < rows) {
            list.SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
            Paint(&list, &target);
        }
    });
}

void ReportMultiline(int rows, int repetitions)
{
    CWnd owner;
    owner.resize(700, 500);
    CMultilineList list(&owner);
    list.setGeometry(0, 0, 640, 480);
    const auto fillStart = Clock::now();
    list.SetTableSize(3, rows);
    for (int r = 0; r < rows; ++r) {
        // The column comes first here and the row second, the reverse of the report list's
        // SetItemText; both are ints, so a swap would still compile.
        list.SetItemText(0, r, QStringLiteral("Task %1").arg(r + 1));
        // Every fourth row, from row 0, gets two lines, so the list mixes one-line and two-line
        // rows.
        list.SetItemText(1, r, r % 4 == 0 ? QStringLiteral("first.mp4\nsecond.mp4") : QStringLiteral("clip %1.mp4").arg(r));
        list.SetItemText(2, r, QStringLiteral("Waiting"));
    }
    std::printf("Multi-line list, %d rows: filled in %.1f ms\n", rows, Ms(Clock::now() - fillStart));
    owner.show();
    QImage target(list.size(), QImage::Format_RGB32);
    Report("paint (visible rows)", repetitions, [&] { Paint(&list, &target); });
    Report("page down + paint", repetitions, [&] {
        list.OnVScroll(SB_PAGEDOWN, 0, nullptr);
        Paint(&list, &target);
    });
    Report("ensure visible (last row) + paint", repetitions, [&] {
        // Returns to position 0 so that each repetition scrolls the whole way down again.
        list.OnVScroll(SB_THUMBPOSITION, 0, nullptr);
        list.EnsureVisible(rows - 1);
        Paint(&list, &target);
    });
    Report("wheel step + paint", repetitions, [&] {
        list.OnVScroll(SB_LINEDOWN, 0, nullptr);
        Paint(&list, &target);
    });
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication is constructed, which picks the platform plugin. A value
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // atoi gives 0 for text that is no number, and max raises that to 1, which also keeps Report
    // from getting no samples.
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
    ReportList(rows, repetitions);
    ReportMultiline(rows, repetitions);
    return 0;
}
