// The library grid as the user meets it: rows and their heights, the filter, selection by
// mouse and keys, row drops, the empty hint and the strips the worker fills, with the
// notifications the parent window receives.
#include <gtest/gtest.h>
#include <QTemporaryDir>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include <atomic>
#include <cstdio>
#include <future>
#include <chrono>
#include <thread>

#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "platform/dshow/DShowGuids.h"
#include "platform/win/RegisteredMessages.h"
#include "platform/win/Wnd.h"

namespace {

// Frames of one colour per time, made at once; counts what it was asked for.
class CFakeFrames final : public IThumbnailFrameSource {
public:
    explicit CFakeFrames(std::atomic<int>* taken = nullptr, int delayMs = 0) : m_taken(taken), m_delayMs(delayMs) {}
    bool Open(const ThumbJob&) override { return true; }
    QImage Take(int64_t t) override
    {
        if (m_delayMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_delayMs));
        if (m_taken)
            ++*m_taken;
        QImage image(kLibraryThumbWidth, kLibraryThumbHeight, QImage::Format_RGB32);
        image.fill(ColourOf(t));
        return image;
    }
    void Close() override {}
    static QColor ColourOf(int64_t t) { return QColor::fromHsv(int(t / 10000000 * 37 % 360), 255, 255); }

private:
    std::atomic<int>* m_taken;
    int m_delayMs;
};

// Frames of one colour per picture stream, each a little late, as a busy machine makes them.
class CStreamFrames final : public IThumbnailFrameSource {
public:
    bool Open(const ThumbJob& job) override
    {
        m_stream = job.stream;
        return true;
    }
    QImage Take(int64_t) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        QImage image(kLibraryThumbWidth, kLibraryThumbHeight, QImage::Format_RGB32);
        image.fill(ColourOf(m_stream));
        return image;
    }
    void Close() override {}
    static QRgb ColourOf(int stream) { return stream == 0 ? 0xFF204080u : 0xFFE0C020u; }

private:
    int m_stream = 0;
};

struct Notice {
    WPARAM code;
    LPARAM lParam;
};

class LibraryGrid : public ::testing::Test {
protected:
    void SetUp() override
    {
        const UINT message = RegisterWindowMessage(QStringLiteral("WM_MEDIA_LIBRARY_CTRL"));
        parent.SetMessageHandler(message, [this](WPARAM w, LPARAM l) {
            notices.push_back({w, l});
            return LRESULT(0);
        });
        grid = new CMediaLibraryCtrlThumbnails(&parent, std::make_unique<CFakeFrames>(&taken));
        grid->SetNotifyWindow(parent.GetSafeHwnd(), 1359);
        grid->SetListMode(false);
        parent.resize(400, 600);
        grid->setGeometry(0, 0, 400, 600);
        parent.show();
    }
    void TearDown() override
    {
        delete grid;
        for (MediaLibraryItem* r : records)
            delete r;
    }

    MLCThumbnailsItem* Add(const QString& path)
    {
        auto* record = new MediaLibraryItem;
        record->m_strPath = path;
        record->m_nId = static_cast<int32_t>(records.size());
        records.push_back(record);
        MLCThumbnailsItem* entry = grid->AddItem(path, true);
        grid->AttachLibraryItem(entry, record);
        return entry;
    }
    void AddFive()
    {
        for (const char* name : {"/m/alpha.mp4", "/m/bravo.mp4", "/m/charlie.mp4", "/m/delta.mp4", "/m/echo.mp4"})
            Add(QString::fromLatin1(name));
    }
    QPoint RowPoint(int position) const
    {
        const QRect r = grid->GetItem(position)->GetRects().front();
        return r.center() - QPoint(0, grid->verticalScrollBar()->value());
    }
    std::vector<int> Selected() const
    {
        std::vector<int> positions;
        grid->GetSelectedItems(positions);
        return positions;
    }
    int Count(WPARAM code)
    {
        QCoreApplication::processEvents();
        return static_cast<int>(std::count_if(notices.begin(), notices.end(), [code](const Notice& n) { return n.code == code; }));
    }

    CWnd parent;
    CMediaLibraryCtrlThumbnails* grid = nullptr;
    std::vector<MediaLibraryItem*> records;
    std::vector<Notice> notices;
    std::atomic<int> taken{0};
};

TEST_F(LibraryGrid, RowHeightsFollowModeAndInterfaceSize)
{
    AddFive();
    const struct {
        bool list;
        bool large;
        int height;
    } rows[] = {{false, false, 108}, {false, true, 136}, {true, false, 28}, {true, true, 56}};
    for (const auto& row : rows) {
        grid->SetListMode(row.list);
        grid->SetLargeUI(row.large);
        EXPECT_EQ(grid->GetItem(1)->GetRects().front().top(), row.height) << row.list << row.large;
        EXPECT_EQ(grid->GetItem(4)->GetRects().front().height(), row.height);
        EXPECT_EQ(grid->GetItem(4)->GetRects().front().width(), grid->viewport()->width());
    }
}

TEST_F(LibraryGrid, ItemChangesArePostedNotSent)
{
    Add("/m/one.mp4");
    // Posted: nothing has arrived before the event loop runs.
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(Count(CMediaLibraryCtrlThumbnails::NotifyItems), 1);
    EXPECT_TRUE(grid->DeleteItem(0, true));
    EXPECT_FALSE(grid->DeleteItem(0, true));
    EXPECT_EQ(Count(CMediaLibraryCtrlThumbnails::NotifyItems), 2);
}

TEST_F(LibraryGrid, FilterSearchesNamesWithoutExtensionAndUnselectsWhatItHides)
{
    Add("/m/ABCdef.mp4");
    Add("/m/xyz.abc");
    Add("/m/other.mkv");
    grid->SelectIndices({1, 2});
    grid->SetFilter("abc");
    ASSERT_EQ(grid->GetWorkingCount(), 1);
    EXPECT_EQ(grid->GetLibraryItem(0)->m_strPath, "/m/ABCdef.mp4");
    EXPECT_EQ(grid->GetItemCount(), 3);
    EXPECT_FALSE(records[1]->m_bSelected);
    EXPECT_FALSE(records[2]->m_bSelected);
    grid->SetFilter("");
    EXPECT_EQ(grid->GetWorkingCount(), 3);
    EXPECT_TRUE(Selected().empty());
}

TEST_F(LibraryGrid, AddedRowsGoBelowTheShownOnesUnderTheFilter)
{
    grid->SetFilter("b");
    Add("/m/alpha.mp4");   // hidden
    Add("/m/bravo.mp4");
    Add("/m/robin.mkv");
    Add("/m/zulu.b");      // the extension is not searched
    ASSERT_EQ(grid->GetWorkingCount(), 2);
    EXPECT_EQ(grid->GetLibraryItem(1)->m_strPath, "/m/robin.mkv");
    EXPECT_EQ(grid->GetItem(0)->GetRects().front().top(), 0);
    EXPECT_EQ(grid->GetItem(1)->GetRects().front().top(), 108);
    grid->SetFilter("");
    ASSERT_EQ(grid->GetWorkingCount(), 4);
    Add("/m/last.mp4");
    EXPECT_EQ(grid->GetItem(4)->GetRects().front().top(), 4 * 108);
    EXPECT_EQ(grid->GetItem(4)->GetRects().front().width(), grid->viewport()->width());
    // The scroll range covers the new row.
    for (int i = 0; i < 10; ++i)
        Add(QStringLiteral("/m/more_%1.mp4").arg(i));
    EXPECT_EQ(grid->verticalScrollBar()->maximum(), 15 * 108 - grid->viewport()->height());
    EXPECT_EQ(grid->GetItem(14)->GetRects().front().top(), 14 * 108);
}

TEST_F(LibraryGrid, MouseSelection)
{
    AddFive();
    QWidget* view = grid->viewport();
    QTest::mouseClick(view, Qt::LeftButton, {}, RowPoint(1));
    EXPECT_EQ(Selected(), (std::vector<int>{1}));
    EXPECT_EQ(Count(CMediaLibraryCtrlThumbnails::NotifySelection), 1);

    QTest::mouseClick(view, Qt::LeftButton, Qt::ControlModifier, RowPoint(3));
    EXPECT_EQ(Selected(), (std::vector<int>{1, 3}));
    // Ctrl-click on a selected row unselects it.
    QTest::mouseClick(view, Qt::LeftButton, Qt::ControlModifier, RowPoint(1));
    EXPECT_EQ(Selected(), (std::vector<int>{3}));

    // Shift-click: everything between the anchor (the last clicked row) and the row.
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, RowPoint(4));
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2, 3, 4}));

    // A plain press on a row of a multiple selection keeps it until the release.
    QTest::mousePress(view, Qt::LeftButton, {}, RowPoint(2));
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2, 3, 4}));
    QTest::mouseRelease(view, Qt::LeftButton, {}, RowPoint(2));
    EXPECT_EQ(Selected(), (std::vector<int>{2}));

    // A click on the one selected row is told all the same: a drop or the search may have made
    // it the selection without a word, and the click asks for it.
    const int told = Count(CMediaLibraryCtrlThumbnails::NotifySelection);
    QTest::mouseClick(view, Qt::LeftButton, {}, RowPoint(2));
    EXPECT_EQ(Selected(), (std::vector<int>{2}));
    EXPECT_EQ(Count(CMediaLibraryCtrlThumbnails::NotifySelection), told + 1);

    // A click below the rows clears the selection.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(10, 590));
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(Count(CMediaLibraryCtrlThumbnails::NotifySelection), 7);
}

TEST_F(LibraryGrid, KeysMoveAndExtendTheSelection)
{
    AddFive();
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);  // nothing selected: the first row
    EXPECT_EQ(Selected(), (std::vector<int>{0}));
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2, 3}));
    QTest::keyClick(grid, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2}));
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Down);  // past the end stays on the last row
    EXPECT_EQ(Selected(), (std::vector<int>{4}));
    QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(LibraryGrid, DeleteAsksTheViewToDeleteOnlyWithRowsSelected)
{
    AddFive();
    int asked = 0;
    grid->m_onDeleteSelected = [&asked] { ++asked; };
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_EQ(asked, 0) << "nothing selected";
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(grid->GetItemCount(), 5) << "the view deletes, not the grid";
}

TEST_F(LibraryGrid, DownFromTheLastVisibleRowScrollsOneRow)
{
    for (int i = 0; i < 30; ++i)
        Add(QStringLiteral("/m/clip%1.mp4").arg(i, 2, 10, QLatin1Char('0')));
    grid->SetListMode(true);
    grid->SetLargeUI(true);
    const int visibleRows = grid->viewport()->height() / 56;
    grid->SelectIndex(visibleRows - 1);
    const int before = grid->verticalScrollBar()->value();
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(grid->verticalScrollBar()->value(), before + (visibleRows + 1) * 56 - grid->viewport()->height());
}

TEST_F(LibraryGrid, EachModeKeepsItsScrollPosition)
{
    for (int i = 0; i < 30; ++i)
        Add(QStringLiteral("/m/clip%1.mp4").arg(i));
    grid->verticalScrollBar()->setValue(500);
    grid->SetListMode(true);
    grid->verticalScrollBar()->setValue(100);
    grid->SetListMode(false);
    EXPECT_EQ(grid->verticalScrollBar()->value(), 500);
    grid->SetListMode(true);
    EXPECT_EQ(grid->verticalScrollBar()->value(), 100);
}

TEST_F(LibraryGrid, DroppedRowMovesNextToTheTarget)
{
    AddFive();
    struct Move {
        int32_t dragged, target;
        bool after;
    };
    std::vector<Move> moves;
    grid->m_onMoveRecord = [&moves](int32_t d, int32_t t, bool a) { moves.push_back({d, t, a}); };

    // Dropped on itself: selected, nothing moves.
    EXPECT_TRUE(grid->DropPayload(MakeMediaLibElement({2}), RowPoint(2)));
    EXPECT_TRUE(moves.empty());
    EXPECT_EQ(Selected(), (std::vector<int>{2}));

    // Downwards it goes after the target, upwards before it.
    EXPECT_TRUE(grid->DropPayload(MakeMediaLibElement({0}), RowPoint(3)));
    EXPECT_TRUE(grid->DropPayload(MakeMediaLibElement({4}), RowPoint(1)));
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].dragged, 0);
    EXPECT_EQ(moves[0].target, 3);
    EXPECT_TRUE(moves[0].after);
    EXPECT_EQ(moves[1].target, 1);
    EXPECT_FALSE(moves[1].after);

    // Below the last row: the last row is the target.
    EXPECT_TRUE(grid->DropPayload(MakeMediaLibElement({1}), QPoint(10, 590)));
    EXPECT_EQ(moves.back().target, 4);

    // Data of another kind moves and selects nothing.
    EXPECT_FALSE(grid->DropPayload(QByteArray("\x01\x02\x03\x04", 4), RowPoint(0)));
    EXPECT_EQ(moves.size(), 3u);
}

TEST_F(LibraryGrid, ReorderFollowsTheViewsList)
{
    AddFive();
    MediaLibraryList list{records[4], records[0], records[1], records[2], records[3]};
    grid->ReorderFromView(list);
    EXPECT_EQ(grid->GetLibraryItemAt(0), records[4]);
    EXPECT_EQ(grid->GetLibraryItemAt(1), records[0]);
    EXPECT_EQ(grid->GetItem(0)->GetRects().front().top(), 0);
}

TEST_F(LibraryGrid, EmptyGridShowsTheHintAndAsksForFilesOnRelease)
{
    int asked = 0;
    grid->m_onAddFiles = [&asked] { ++asked; };
    const auto hintPixels = [this](QRgb colour) {
        const QImage image = grid->viewport()->grab().toImage();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
        return n;
    };
    EXPECT_GT(hintPixels(qRgb(0x80, 0x80, 0x80)), 50);
    EXPECT_EQ(hintPixels(qRgb(0xED, 0xED, 0xED)), 0);
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, QPoint(200, 300));
    EXPECT_EQ(asked, 0);
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, QPoint(200, 300));
    EXPECT_EQ(asked, 1);

    Add("/m/one.mp4");
    EXPECT_EQ(hintPixels(qRgb(0x80, 0x80, 0x80)) < 50, true);
}

// The full path shows as a tooltip a tenth of a second after the mouse came onto a row, and
// goes after a second; over no row nothing shows.
TEST_F(LibraryGrid, HoverTooltipShowsThePathAfterItsShortDelay)
{
    AddFive();
    QTest::mouseMove(grid->viewport(), RowPoint(1));
    EXPECT_FALSE(QToolTip::isVisible()) << "shown before its delay";
    ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 10000));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("/m/bravo.mp4"));
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 10000)) << "still shown after its second";
    // Below the last row: no entry, no tooltip.
    QTest::mouseMove(grid->viewport(), QPoint(20, grid->viewport()->height() - 5));
    QTest::qWait(CMediaLibraryCtrlThumbnails::kTooltipInitialMs * 3);
    EXPECT_FALSE(QToolTip::isVisible());
}

// A camera mark tells what it is for; off the marks the row shows its path again.
TEST_F(LibraryGrid, TheCameraMarksTooltipNamesTheirUseAndTheRestOfTheRowItsPath)
{
    Add(QStringLiteral("/m/ride_CAM1_0001.mp4"));
    MLCThumbnailsItem* entry = grid->GetItem(0);
    ASSERT_TRUE(entry->ShowsCameraMarks());
    QRect header = entry->GetRects().front();
    header.setHeight(header.height() - kLibraryThumbHeight);
    QRect cam1, cam2;
    MLCThumbnailsItem::CameraMarkRects(header, 1, &cam1, &cam2);
    const QPoint scroll(0, grid->verticalScrollBar()->value());
    const auto tipAt = [&](QPoint at) {
        QToolTip::hideText();
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 10000));
        QTest::mouseMove(grid->viewport(), at - scroll);
        return QTest::qWaitFor([] { return QToolTip::isVisible(); }, 10000) ? QToolTip::text() : QString();
    };
    const QString marks = QStringLiteral("Enable/disable stream for editing");
    EXPECT_EQ(tipAt(cam1.center()), marks);
    EXPECT_EQ(tipAt(cam2.center()), marks);
    EXPECT_EQ(tipAt(QPoint(header.left() + 20, header.center().y())), QStringLiteral("/m/ride_CAM1_0001.mp4"));
    EXPECT_EQ(tipAt(cam2.center()), marks);
}

TEST_F(LibraryGrid, DeletingTheHoveredRowClearsTheHover)
{
    AddFive();
    QTest::mouseMove(grid->viewport(), RowPoint(2));
    ASSERT_TRUE(grid->GetItem(2)->IsHover());
    EXPECT_TRUE(grid->DeleteItem(2, true));
    // Another paint with the old hover pointer would read a freed entry.
    grid->viewport()->grab();
    QTest::mouseMove(grid->viewport(), RowPoint(0));
    EXPECT_TRUE(grid->GetItem(0)->IsHover());
}

}  // namespace

namespace {

// Runs that never end on their own; the test ends them.
struct EndlessRun final : IIndexingRun {
    std::atomic<int>* started;
    std::atomic<int>* aborted = nullptr;
    explicit EndlessRun(std::atomic<int>* s, std::atomic<int>* a = nullptr) : started(s), aborted(a) {}
    HRESULT Start(const QString&, bool, QString& indexPath, ITrimmerObjControlCB* cb, const IndexNameAsker&) override
    {
        ++*started;
        indexPath = QStringLiteral("/nonexistent/partial.idx");
        cb->OnStart();
        return S_OK;
    }
    bool GetProgress(int32_t* percent) override
    {
        *percent = 40;
        return true;
    }
    void Abort() override
    {
        if (aborted)
            ++*aborted;
    }
};

}  // namespace

TEST_F(LibraryGrid, IndexingFillsRowsShowsThePanelAndCancelEndsEveryJob)
{
    std::atomic<int> started{0};
    grid->SetIndexingRuns([&started] { return std::make_unique<EndlessRun>(&started); });
    AddFive();
    for (MediaLibraryItem* r : records) {
        r->m_llFileSize = 1000;
        r->SetIndexFile(QStringLiteral("/old/index"));
    }
    const auto finished = grid->IndexationFinishedFlag();
    EXPECT_TRUE(finished->load());
    ASSERT_TRUE(grid->IndexItems({0, 1, 2, 3, 4, 9}));
    EXPECT_FALSE(finished->load());
    EXPECT_EQ(started.load(), 2);
    EXPECT_TRUE(grid->IsIndexingTimerActive());
    EXPECT_TRUE(grid->ProgressPanel()->isVisible());
    EXPECT_EQ(grid->ProgressPanel()->geometry(), QRect(0, grid->height() - 38, grid->width(), 38));
    // Rows already indexing are not queued twice.
    EXPECT_FALSE(grid->IndexItems({0}));

    // The running rows fill blue with their 40 percent, once the progress timer has ticked.
    const QRect row0 = grid->GetItem(0)->GetRects().front();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return (grid->viewport()->grab().toImage().pixel(row0.left() + 20, row0.top() + 50) & 0xFFFFFF) == 0x345EBEu;
    }, 30000));
    const QImage image = grid->viewport()->grab().toImage();
    // A picture for the screenshot series, when a folder is named for it.
    if (const QString shots = qEnvironmentVariable("VANTOREL_SCREENSHOT_DIR"); !shots.isEmpty())
        grid->grab().save(shots + QStringLiteral("/library-indexing-rows.png"));
    EXPECT_EQ(image.pixel(row0.left() + 20, row0.top() + 50) & 0xFFFFFF, 0x345EBEu);
    EXPECT_NE(image.pixel(row0.left() + row0.width() - 20, row0.top() + 50) & 0xFFFFFF, 0x345EBEu);

    // The end of indexing is told once, when the last job has ended; nothing polls for it.
    EXPECT_EQ(Count(CMediaLibraryCtrlThumbnails::NotifyIndexationFinished), 0);
    QTest::mouseClick(grid->ProgressPanel(), Qt::LeftButton, {}, grid->ProgressPanel()->CancelRect().center());
    EXPECT_EQ(Count(CMediaLibraryCtrlThumbnails::NotifyIndexationFinished), 1);
    grid->CancelIndexing();
    EXPECT_EQ(Count(CMediaLibraryCtrlThumbnails::NotifyIndexationFinished), 1) << "told again with nothing running";
    EXPECT_TRUE(finished->load());
    EXPECT_FALSE(grid->IsIndexingTimerActive());
    EXPECT_FALSE(grid->ProgressPanel()->isVisible());
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(grid->GetItem(i)->IsIndexing()) << i;
        EXPECT_TRUE(records[i]->GetIndexFile().isEmpty()) << i;
    }
    EXPECT_EQ(started.load(), 2);
}

// The file the editing opened comes in with its type only and is analysed again for its
// streams. Before the mend the end of indexing was told while that analysis still ran: the
// synchronised timeline matched a file added meanwhile against a record without streams, and
// the file went to a tab of its own instead of joining the opened one.
TEST_F(LibraryGrid, TheEndOfIndexingWaitsForAnAnalysisMadeAgain)
{
    std::promise<void> release;
    grid->SetAnalyser([released = release.get_future().share()](const QString&, const QString&, int32_t,
                                                                const QString&) -> std::optional<CMediaTypeChecker> {
        released.wait();
        MediaAnalysisResult streams;
        streams.m_nVideoCount = 1;
        streams.m_nAudioCount = 2;
        return CMediaTypeChecker(streams);
    });
    Add(QStringLiteral("/m/opened.mp4"));
    const auto finished = grid->IndexationFinishedFlag();
    grid->AnalyseAgain(records[0]);
    EXPECT_FALSE(finished->load()) << "the record has no streams yet";
    EXPECT_EQ(Count(CMediaLibraryCtrlThumbnails::NotifyIndexationFinished), 0);

    release.set_value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Count(CMediaLibraryCtrlThumbnails::NotifyIndexationFinished) == 1; }, 10000));
    EXPECT_TRUE(finished->load());
    EXPECT_EQ(records[0]->m_MediaInfo.GetVideoStreamCount(), 1) << "told before the record had its streams";
    EXPECT_EQ(records[0]->m_MediaInfo.GetAudioStreamCount(), 2);
}

TEST(LibraryGridLifetime, DestroyedWhileJobsRunAndAPaintIsPendingEndsQuickly)
{
    std::atomic<int> started{0}, aborted{0};
    std::vector<std::unique_ptr<MediaLibraryItem>> records;
    auto grid = std::make_unique<CMediaLibraryCtrlThumbnails>(nullptr, std::make_unique<CFakeFrames>(nullptr, 200));
    grid->SetIndexingRuns([&started, &aborted] { return std::make_unique<EndlessRun>(&started, &aborted); });
    grid->resize(400, 400);
    grid->show();
    for (int i = 0; i < 4; ++i) {
        records.push_back(std::make_unique<MediaLibraryItem>());
        records.back()->m_strPath = QStringLiteral("/m/%1.mpg").arg(i);
        records.back()->m_nId = i;
        grid->AttachLibraryItem(grid->AddItem(records.back()->m_strPath, true), records.back().get());
    }
    ASSERT_TRUE(grid->IndexItems({0, 1, 2, 3}));
    grid->viewport()->update();
    // A deadlock ends the test program with a message instead of hanging it.
    std::promise<void> ended;
    std::thread watchdog([future = ended.get_future()]() mutable {
        if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            fprintf(stderr, "the grid did not stop: deadlock\n");
            std::_Exit(1);
        }
    });
    grid.reset();
    ended.set_value();
    watchdog.join();
    EXPECT_EQ(started.load(), 2);
    // The runs, which never end by themselves, were stopped rather than waited for.
    EXPECT_EQ(aborted.load(), 2);
    QCoreApplication::processEvents();
}

// The strip filled from the first picture stream when the user chose the second: the first
// stream's frames still coming filled the second stream's strip, whose own frames were then not
// taken, so the tiles kept showing the first camera.
namespace {

// Frames that say whether they were taken with an index: green with one, red without.
class CIndexColourFrames final : public IThumbnailFrameSource {
public:
    bool Open(const ThumbJob& job) override
    {
        m_indexed = !job.indexFile.isEmpty();
        return true;
    }
    QImage Take(int64_t) override
    {
        QImage image(kLibraryThumbWidth, kLibraryThumbHeight, QImage::Format_RGB32);
        image.fill(m_indexed ? kIndexed : kUnindexed);
        return image;
    }
    void Close() override {}
    static constexpr QRgb kIndexed = 0xFF20C040u, kUnindexed = 0xFFC02020u;

private:
    bool m_indexed = false;
};

// An indexing run that ends when the test says so, its index made.
struct FinishingRun final : IIndexingRun {
    QString index;
    std::atomic<ITrimmerObjControlCB*>* started;
    FinishingRun(QString i, std::atomic<ITrimmerObjControlCB*>* s) : index(std::move(i)), started(s) {}
    HRESULT Start(const QString&, bool, QString& indexPath, ITrimmerObjControlCB* cb, const IndexNameAsker&) override
    {
        indexPath = index;
        cb->OnStart();
        *started = cb;
        return S_OK;
    }
    bool GetProgress(int32_t* percent) override
    {
        *percent = 100;
        return true;
    }
    void Abort() override {}
};

}  // namespace

// A strip taken before the file had its index is taken again with the index once it exists.
TEST(LibraryGridIndexing, TheStripIsTakenAgainWithTheIndexOnceItExists)
{
    CWnd parent;
    auto* grid = new CMediaLibraryCtrlThumbnails(&parent, std::make_unique<CIndexColourFrames>());
    grid->SetListMode(false);
    grid->SetAnalyser([](const QString&, const QString&, int32_t, const QString&) { return std::optional<CMediaTypeChecker>(); });
    parent.resize(400, 300);
    grid->setGeometry(0, 0, 400, 300);
    parent.show();
    MediaAnalysisResult analysis;
    analysis.m_rtDuration = 100000000;  // 10 s
    analysis.m_videoSubtype = MEDIASUBTYPE_H264;
    MediaLibraryItem record;
    record.m_strPath = QStringLiteral("/m/ride.mpg");
    record.m_llFileSize = 1000;
    record.m_MediaInfo = CMediaTypeChecker(analysis);
    grid->RebuildItems({&record});
    const auto filled = [&](QRgb colour) {
        int n = 0;
        const auto strip = grid->GetThumbnails({record.m_strPath, 0}, grid->GetItem(0)->GetThumbnailCount());
        for (const auto& [t, frame] : strip)
            n += !frame.isNull() && frame.toImage().pixel(5, 5) == colour;
        return std::pair {n, int(strip.size())};
    };
    ASSERT_TRUE(QTest::qWaitFor([&] {
        grid->viewport()->repaint();
        const auto [n, size] = filled(CIndexColourFrames::kUnindexed);
        return size > 1 && n == size;
    }, 20000));

    QTemporaryDir dir;
    const QString index = dir.filePath(QStringLiteral("ride.mlmix"));
    std::atomic<ITrimmerObjControlCB*> run {nullptr};
    grid->SetIndexingRuns([index, &run] { return std::make_unique<FinishingRun>(index, &run); });
    ASSERT_TRUE(grid->IndexItems({0}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.load() != nullptr; }, 20000));
    QTest::qWait(50);  // the run's start has returned its index's name
    run.load()->OnStop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !grid->GetItem(0)->IsIndexing(); }, 20000));
    EXPECT_EQ(record.GetIndexFile(), index);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        grid->viewport()->repaint();
        const auto [n, size] = filled(CIndexColourFrames::kIndexed);
        return size > 1 && n == size;
    }, 20000)) << filled(CIndexColourFrames::kIndexed).first << " frames taken with the index";
    delete grid;
}

TEST(LibraryGridStreams, FramesStillComingFromTheStreamShownBeforeStayOutOfTheChosenStreamsStrip)
{
    CWnd parent;
    auto* grid = new CMediaLibraryCtrlThumbnails(&parent, std::make_unique<CStreamFrames>());
    grid->SetListMode(false);
    parent.resize(400, 300);
    grid->setGeometry(0, 0, 400, 300);
    parent.show();
    MediaAnalysisResult analysis;
    analysis.m_rtDuration = 100000000;  // 10 s
    analysis.m_videoSubtype = MEDIASUBTYPE_H264;
    MediaLibraryItem record;
    record.m_strPath = QStringLiteral("/m/ride.mp4");
    record.m_MediaInfo = CMediaTypeChecker(analysis);
    grid->RebuildItems({&record});
    // The frames a tile shows, as many as its width holds.
    const auto strip = [&](int stream) {
        return grid->GetThumbnails({record.m_strPath, stream}, grid->GetItem(0)->GetThumbnailCount());
    };
    const auto filled = [&](int stream, QRgb colour) {
        int n = 0;
        for (const auto& [t, frame] : strip(stream))
            n += !frame.isNull() && frame.toImage().pixel(5, 5) == colour;
        return n;
    };
    // The first stream's strip is on its way when the user chooses the second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return filled(0, CStreamFrames::ColourOf(0)) >= 1; }, 10000));
    ASSERT_LT(filled(0, CStreamFrames::ColourOf(0)), int(strip(0).size()));
    grid->SetThumbnailStream(1);
    grid->viewport()->repaint();
    const int count = int(strip(1).size());
    ASSERT_GT(count, 1);
    bool mixed = false;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        grid->viewport()->repaint();  // a painted tile asks for what its strip lacks
        mixed = mixed || filled(1, CStreamFrames::ColourOf(0)) > 0;
        return filled(1, CStreamFrames::ColourOf(1)) == count;
    }, 20000)) << filled(1, CStreamFrames::ColourOf(1)) << " of " << count;
    EXPECT_FALSE(mixed) << "the first stream's frames stood in the second stream's strip";
    delete grid;
}
