// A library tile dragged onto the timeline as the user drags it: pressed in the library, moved
// until the drag starts, dropped on the middle of the timeline; the live timeline split around
// the new file with markers, and Ctrl+S writing the file between the two halves.
#include <QCursor>
#include <QFileInfo>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "core/Logger.h"
#include "MediaOracle.h"
#include "app/FrameCommands.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "platform/win/DragDrop.h"
#include "workspace/LibraryPreview.h"
#include "workspace/LibraryTimeline.h"
#include "controls/SkinEditFrames.h"
#include "controls/SkinStatic.h"
#include "workspace/ProjectTabs.h"
#include "app/ViewControls.h"
#include "workspace/ViewSettings.h"
#include "workspace/WorkspaceSaveCommands.h"
#include "workspace/WorkspaceStreamChoice.h"
#include "workspace/WorkspaceEditing.h"

namespace {

class LibraryToTimeline : public MainWindowTest {
protected:
    void TearDown() override
    {
        SetDragDropRunner(nullptr);
        MainWindowTest::TearDown();
    }
    // The file's library record, made when missing, analysed as the library's add analyses
    // files (an open alone keeps the player's lighter analysis).
    static MediaLibraryItem* AnalysedRecord(const QString& path)
    {
        MediaLibraryList& library = View().Library().GetLibraryItems();
        MediaLibraryItem* record = FindLibraryItemByName(library, path);
        if (!record) {
            record = new MediaLibraryItem;
            record->m_strPath = path;
            record->m_nId = GetFreeLibraryItemId(library);
            library.push_back(record);
        }
        HRESULT hr = E_FAIL;
        record->m_MediaInfo = CMediaTypeChecker(path, 0, &hr, View().Options().GetFilterProfile(), QString(), 0, 1);
        EXPECT_EQ(hr, S_OK) << qPrintable(path);
        return record;
    }
    static int PositionOf(const QString& path)
    {
        for (int i = 0; i < Grid()->GetWorkingCount(); ++i)
            if (Grid()->GetLibraryItem(i)->m_strPath == path)
                return i;
        return -1;
    }
    static QPoint RowPoint(int position)
    {
        const QRect r = Grid()->GetItem(position)->GetRects().front();
        return QPoint(r.center().x(), r.top() + 10) - QPoint(0, Grid()->verticalScrollBar()->value());
    }
    // The window system's part of a drag: the data enters the view, moves to the point and is
    // dropped there.
    static DWORD DeliverTo(QPoint at, const QMimeData& data)
    {
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&View(), &enter);
        if (!enter.isAccepted())
            return DROPEFFECT_NONE;
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&View(), &move);
        if (!move.isAccepted())
            return DROPEFFECT_NONE;
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&View(), &drop);
        return drop.isAccepted() ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    // Press on the tile and move with the button held until the drag starts.
    static void DragTile(int position)
    {
        PressAndMove(Grid()->viewport(), RowPoint(position), {4, 12, 30});
    }
};

TEST_F(LibraryToTimeline, ATileDroppedOnTheTimelinesMiddleIsSavedBetweenItsTwoHalves)
{
    VANTOREL_REQUIRE_FIXTURE("mkv_h264_aac.mkv");
    VANTOREL_REQUIRE_FIXTURE("mkv_h264_aac_srt.mkv");
    const QString inserted = FixturePath("mkv_h264_aac_srt.mkv");
    const QString live = FixturePath("mkv_h264_aac.mkv");
    ASSERT_TRUE(OpenThroughMenu(inserted));
    ASSERT_TRUE(OpenThroughMenu(live));
    AnalysedRecord(inserted);
    AnalysedRecord(live);
    ASSERT_TRUE(Grid());
    const int tile = PositionOf(inserted);
    ASSERT_GE(tile, 0);
    IQVLSliderCtrl* slider = View().ControlSet().Slider();
    const int64_t length = slider->GetTimelineLength();
    const int64_t added = Grid()->GetLibraryItem(tile)->m_MediaInfo.GetDuration();

    QWidget* timeline = View().ControlSet().SliderWindow();
    const QPoint middle = timeline->mapTo(&View(), QPoint(timeline->width() / 2, timeline->height() / 2));
    const int64_t t = FullTimeAtSliderX(*slider, timeline->width() / 2, timeline->width());
    ASSERT_GT(t, 0);
    ASSERT_LT(t, length);
    int drags = 0;
    SetDragDropRunner([&](QWidget*, const QMimeData& data, DWORD allowed) {
        ++drags;
        EXPECT_TRUE(allowed & DROPEFFECT_COPY);
        return DeliverTo(middle, data);
    });
    QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
    QSignalSpy analysed(Parts()->StreamChoice(), &CWorkspaceStreamChoice::streamsReady);
    // With the logs on, the drop is logged as a camera pair's only for a paired file: these
    // two are none.
    QTemporaryDir logs;
    const bool logsWereOn = g_Logger.m_bEnabled;
    if (!logsWereOn) {
        g_Logger.m_bEnabled = TRUE;
        ASSERT_TRUE(g_Logger.CreateLog(logs.path(), QStringLiteral("drop.log"), true));
    }
    DragTile(tile);
    EXPECT_EQ(drags, 1);
    ASSERT_TRUE(opened.size() > 0 || opened.wait(20000));
    ASSERT_TRUE(opened.takeFirst().at(0).toBool());
    if (!logsWereOn) {
        g_Logger.CloseLog();
        g_Logger.m_bEnabled = FALSE;
        QFile log(logs.filePath(QStringLiteral("drop.log")));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        EXPECT_FALSE(text.isEmpty()) << "the log was written";
        EXPECT_FALSE(text.contains("Detect cobra 2cam file"));
    }
    // Beside the position, once the streams are known: the whole timeline's length.
    EXPECT_TRUE(analysed.size() > 0 || analysed.wait(20000));
    auto* position = qobject_cast<CSkinEditFramesEx*>(View().ControlSet().Get(IDC_POSITION_FIELD));
    auto* lengthLabel = qobject_cast<CSkinStatic*>(View().ControlSet().Get(IDC_DURATION_LABEL));
    ASSERT_TRUE(position && lengthLabel);
    EXPECT_EQ(lengthLabel->GetText(), QStringLiteral("/ ") + position->FormatTime(2 * length + added, 3));

    // Kept up to the drop, the inserted file kept, the live file kept again from the drop on.
    std::vector<std::pair<int64_t, bool>> markers;
    for (const QVL_TimeLineMarker& m : slider->GetMarkers())
        markers.emplace_back(m.time, (m.flags & QVL_MARKER_SELECT_INTERVAL) != 0);
    ASSERT_EQ(markers.size(), 6u);
    EXPECT_EQ(std::vector(markers.begin() + 1, markers.end() - 1),
              (std::vector<std::pair<int64_t, bool>> {{t, false}, {length, true}, {length + added, false}, {length + added + t, true}}));
    EXPECT_EQ(markers.back().first, 2 * length + added);
    EXPECT_EQ(View().OpenedFile().GetInputFileName(), live);

    saveAnswer = out.filePath("with-insert.mkv");
    QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        EXPECT_TRUE(ChooseFromFileMenu(ID_SAVE_MEDIA_FILE_AS));
    else
        Key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(finished.size() > 0 || finished.wait(60000));
    const DecodedVideo source = DecodeFrameNumbers(live);
    const DecodedVideo middleFile = DecodeFrameNumbers(inserted);
    const DecodedVideo saved = DecodeFrameNumbers(saveAnswer);
    ASSERT_TRUE(saved.opened) << boxes.join(QLatin1Char('|')).toStdString();
    // The inserted file's pictures, all of them in order, stand between a head and a tail of
    // the live file's: the numbers start again from 0 after the head.
    const auto restart = std::adjacent_find(saved.frames.begin(), saved.frames.end(), [](int a, int b) { return b < a; });
    ASSERT_NE(restart, saved.frames.end()) << ::testing::PrintToString(saved.frames);
    const size_t head = size_t(restart - saved.frames.begin()) + 1;
    ASSERT_GE(saved.frames.size(), head + middleFile.frames.size());
    EXPECT_EQ(std::vector(saved.frames.begin() + std::ptrdiff_t(head), saved.frames.begin() + std::ptrdiff_t(head + middleFile.frames.size())),
              middleFile.frames);
    EXPECT_EQ(saved.frames.front(), source.frames.front());
    EXPECT_EQ(saved.frames.back(), source.frames.back()) << "the tail runs to the live file's end";
    const double atDrop = double(t) / 1e7;
    const int lastOfHead = saved.frames[head - 1];
    EXPECT_NEAR(lastOfHead, atDrop * 25, 25) << "the head ends near the drop";
}

TEST_F(LibraryToTimeline, TwoTilesThatFitApartEndOnTheLiveTabAndANewOne)
{
    VANTOREL_REQUIRE_FIXTURE("mkv_h264_aac.mkv");
    VANTOREL_REQUIRE_FIXTURE("mkv_h264_aac_srt.mkv");
    VANTOREL_REQUIRE_FIXTURE("mkv_h264_aac_small.mkv");
    ASSERT_TRUE(OpenThroughMenu(FixturePath("mkv_h264_aac.mkv")));
    // Two more files in the library, analysed as the library's add does; the opened file's too.
    AnalysedRecord(FixturePath("mkv_h264_aac.mkv"));
    AnalysedRecord(FixturePath("mkv_h264_aac_srt.mkv"));
    AnalysedRecord(FixturePath("mkv_h264_aac_small.mkv"));
    View().Library().RebuildLibraryGrid();
    const int fits = PositionOf(FixturePath("mkv_h264_aac_srt.mkv"));
    const int apart = PositionOf(FixturePath("mkv_h264_aac_small.mkv"));
    ASSERT_GE(fits, 0);
    ASSERT_GE(apart, 0);
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, RowPoint(fits));
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, Qt::ControlModifier, RowPoint(apart));

    QWidget* timeline = View().ControlSet().SliderWindow();
    const QPoint middle = timeline->mapTo(&View(), QPoint(timeline->width() / 2, timeline->height() / 2));
    SetDragDropRunner([&](QWidget*, const QMimeData& data, DWORD) { return DeliverTo(middle, data); });
    CSkinProjectTab* strip = qobject_cast<CSkinProjectTab*>(View().ControlSet().Get(IDC_PROJECT_TABS));
    ASSERT_TRUE(strip);
    const int tabs = strip->GetTabCount();
    const int active = strip->GetActiveTab();
    QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
    DragTile(apart);
    ASSERT_TRUE(opened.size() > 0 || opened.wait(20000));
    ASSERT_EQ(strip->GetTabCount(), tabs + 1);
    EXPECT_EQ(strip->GetActiveTab(), active) << "the live tab took a file: it stays live";
    // A tab of library files is a project not saved yet: it carries the project's name.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Project-\\d+\\.ssp$")).match(strip->GetTab(tabs)->GetTooltipText().section(QLatin1Char('\n'), 0, 0)).hasMatch())
        << strip->GetTab(tabs)->GetTooltipText().toStdString();
    EXPECT_EQ(View().OpenedFile().GetInputFileName(), FixturePath("mkv_h264_aac.mkv"));
    Shot("s9-libdrop-two-tabs", &Frame());
}

// A file dropped on the view reaches the main window and joins the library. Out of step with
// the library, the timeline under the pointer takes it and opens; in step, the new tile
// previews and the editing item takes the file, to show it once the user activates it.
TEST_F(LibraryToTimeline, FilesDroppedOnTheViewStillReachTheMainWindow)
{
    VANTOREL_REQUIRE_FIXTURE("mkv_h264_aac_small.mkv");
    const QString path = FixturePath("mkv_h264_aac_small.mkv");
    const int32_t sync = View().Options().Get().SyncMedialibraryAndTimeline;
    CProjectTabs* tabs = Parts()->ProjectTabs();
    for (const bool inStep : {false, true}) {
        Parts()->Opening().CloseMediaFile();
        tabs->ResetTimelineItems();
        View().Options().UpdateSettings([&](ViewSettings& o) { o.SyncMedialibraryAndTimeline = inStep ? 1 : 0; });
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        QWidget* timeline = View().ControlSet().SliderWindow();
        const QPoint at = timeline->mapTo(&View(), timeline->rect().center());
        // The pointer stays where the file was let go: over the timeline.
        QCursor::setPos(View().mapToGlobal(at));
        QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&View(), &enter);
        EXPECT_TRUE(enter.isAccepted()) << inStep;
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&View(), &drop);
        EXPECT_TRUE(drop.isAccepted()) << inStep;
        ASSERT_TRUE(QTest::qWaitFor([] { return Grid()->GetItemCount() == 1; }, 20000)) << inStep;
        if (!inStep) {
            ASSERT_TRUE(opened.size() > 0 || opened.wait(20000));
            EXPECT_TRUE(opened.takeFirst().at(0).toBool());
            EXPECT_EQ(View().OpenedFile().GetInputFileName(), path);
            continue;
        }
        // In step with the library, the file of an empty workspace is ready to edit at once.
        const int32_t id = Grid()->GetLibraryItemAt(0)->m_nId;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            const std::vector<int32_t>* files = tabs->GetFileList(tabs->GetEditingItem());
            return files && *files == std::vector<int32_t> {id} && Parts()->Opening().IsFileLoaded() && !Parts()->Opening().IsOpening();
        }, 20000));
        EXPECT_EQ(View().OpenedFile().GetInputFileName(), path);
    }
    View().Options().UpdateSettings([&](ViewSettings& o) { o.SyncMedialibraryAndTimeline = sync; });
}

// Save Project proposes the project name the tab carries: a tab of library files its own
// "Project-N.ssp", and the tab of an opened file a project name no other tab carries.
TEST_F(LibraryToTimeline, SaveProjectProposesTheTabsProjectName)
{
    VANTOREL_REQUIRE_FIXTURE("mkv_h264_aac.mkv");
    VANTOREL_REQUIRE_FIXTURE("mkv_h264_aac_srt.mkv");
    VANTOREL_REQUIRE_FIXTURE("mkv_h264_aac_small.mkv");
    ASSERT_TRUE(OpenThroughMenu(FixturePath("mkv_h264_aac.mkv")));
    AnalysedRecord(FixturePath("mkv_h264_aac.mkv"));
    AnalysedRecord(FixturePath("mkv_h264_aac_small.mkv"));
    View().Library().RebuildLibraryGrid();
    const int apart = PositionOf(FixturePath("mkv_h264_aac_small.mkv"));
    ASSERT_GE(apart, 0);
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, RowPoint(apart));
    QWidget* timeline = View().ControlSet().SliderWindow();
    const QPoint middle = timeline->mapTo(&View(), QPoint(timeline->width() / 2, timeline->height() / 2));
    SetDragDropRunner([&](QWidget*, const QMimeData& data, DWORD) { return DeliverTo(middle, data); });
    CSkinProjectTab* strip = qobject_cast<CSkinProjectTab*>(View().ControlSet().Get(IDC_PROJECT_TABS));
    ASSERT_TRUE(strip);
    const int fileTab = strip->GetActiveTab();
    const int tabs = strip->GetTabCount();
    DragTile(apart);
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip->GetTabCount() == tabs + 1; }, 20000));
    const QString projectTab = strip->GetTab(tabs)->GetTooltipText().section(QLatin1Char('\n'), 0, 0);

    // Each Save Project's dialog, cancelled: the name it starts on.
    QStringList proposed;
    SetFileDialogHook([&](const FileDialogRequest& request, QStringList&) {
        if (!request.open)
            proposed << QFileInfo(request.initialPath).fileName();
        return SHELL_IDCANCEL;
    });
    QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
    QTest::mouseClick(strip->GetTab(tabs), Qt::LeftButton, {}, strip->GetTab(tabs)->rect().center());
    ASSERT_TRUE(!opened.isEmpty() || opened.wait(20000));
    ASSERT_TRUE(opened.takeFirst().at(0).toBool());
    ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_PROJECT));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !proposed.isEmpty(); }, 5000));
    EXPECT_EQ(proposed.back(), projectTab) << "the tab's own project";

    QTest::mouseClick(strip->GetTab(fileTab), Qt::LeftButton, {}, strip->GetTab(fileTab)->rect().center());
    ASSERT_TRUE(!opened.isEmpty() || opened.wait(20000));
    ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_PROJECT));
    ASSERT_TRUE(QTest::qWaitFor([&] { return proposed.size() == 2; }, 5000));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Project-\\d+\\.ssp$")).match(proposed.back()).hasMatch())
        << proposed.back().toStdString();
    EXPECT_NE(proposed.back(), projectTab) << "another tab's project name";
}

} // namespace
