// A rear camera's file linked by hand to the front camera's file on screen: the add-camera tab
// over the video asks for the file, the pair then shows both cameras and the camera tabs swap
// them; files that cannot be linked are refused with a message and change nothing.
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "project/XTLParser.h"
#include "controls/SkinTabs.h"
#include "app/FrameCommands.h"
#include <QApplication>
#include <QFileInfo>
#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "app/DesktopRecentFiles.h"
#include "app/RecentFileList.h"
#include "app/ViewControls.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "workspace/CameraLinks.h"
#include "workspace/WorkspaceCameras.h"
#include "workspace/CameraViews.h"
#include "workspace/LibraryAdding.h"
#include "workspace/LibraryPreview.h"
#include "workspace/ViewSettings.h"

namespace {

using mainroad::Lit;
using mainroad::PictureWidth;

class CameraLinkRoad : public MainWindowTest {
protected:
    static CSkinMapTab* Strip(int id) { return qobject_cast<CSkinMapTab*>(View().ControlSet().Get(id)); }
    // The tile of the file, -1 when the grid shows none.
    static int TileOf(const QString& path)
    {
        for (int i = 0; i < Grid()->GetItemCount(); ++i)
            if (const MediaLibraryItem* record = Grid()->GetLibraryItem(i); record && record->m_strPath == path)
                return i;
        return -1;
    }
    static void ClickTile(int position)
    {
        const QRect r = Grid()->GetItem(position)->GetRects().front();
        const QPoint at = QPoint(r.center().x(), r.top() + 10) - QPoint(0, Grid()->verticalScrollBar()->value());
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, at);
    }
    static MediaLibraryItem* RecordOf(const QString& path)
    {
        return FindLibraryItemByName(View().Library().GetLibraryItems(), path);
    }
    // The tile of the file is drawn as one that can join the live timeline.
    static bool Marked(const QString& path)
    {
        const int tile = TileOf(path);
        return tile >= 0 && Grid()->GetItem(tile)->IsMarked();
    }
    // The link's analysis runs in the background: true once it has answered.
    static bool WaitForLink(QSignalSpy& finished)
    {
        return !finished.isEmpty() || finished.wait(15000);
    }
};

TEST_F(CameraLinkRoad, ARearFileLinkedThroughTheAddTabShowsBothCamerasAndTheTabsSwapThem)
{
    const QString front = QStringLiteral("mp4_h264_2aac.mp4");
    const QString rear = QStringLiteral("mp4_h264_anamorphic.mp4");
    VANTOREL_REQUIRE_FIXTURE(front);
    VANTOREL_REQUIRE_FIXTURE(rear);
    // The rear file lies elsewhere: no name beside the front file finds it.
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("back")));
    const QString frontPath = dir.filePath(QStringLiteral("ride_CAM1_0005.mp4"));
    const QString rearPath = dir.filePath(QStringLiteral("back/ride_CAM2_0005.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(front), frontPath));
    ASSERT_TRUE(QFile::copy(FixturePath(rear), rearPath));
    ASSERT_TRUE(OpenThroughMenu(frontPath));
    ASSERT_TRUE(QTest::qWaitFor(VideoShown, 5000));
    ASSERT_FALSE(View().Cameras().IsCameraMode());
    const int tiles = Grid()->GetItemCount();

    // The front camera's file alone: its tab active, the other camera's tab offers the link.
    CSkinMapTab* add = Strip(IDC_CAMERA_ADD_TAB);
    ASSERT_TRUE(add && add->isVisible());
    ASSERT_EQ(add->GetTabCount(), 2);
    EXPECT_EQ(add->GetActiveTab(), 0);
    EXPECT_EQ(add->GetTab(0)->GetWindowText(), QStringLiteral("CAM1"));
    EXPECT_FALSE(View().ControlSet().Get(IDC_CAMERA_TABS)->isVisible());
    Shot("s9-cams-add-tab", &Frame());

    openAnswer = rearPath;
    QSignalSpy finished(&Parts()->Cameras()->Links(), &CCameraLinks::linkFinished);
    QTest::mouseClick(add->GetTab(1), Qt::LeftButton, {}, add->GetTab(1)->rect().center());
    EXPECT_EQ(openFilter, QStringLiteral("Second File (*.mp4)|*.mp4|All files (*.*)|*.*||"));
    ASSERT_TRUE(WaitForLink(finished));
    ASSERT_TRUE(finished.takeFirst().at(0).toBool()) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();

    // The rear record stands hidden before its front record; the grid shows no tile for it.
    MediaLibraryItem* frontRecord = RecordOf(frontPath);
    MediaLibraryItem* rearRecord = RecordOf(rearPath);
    ASSERT_TRUE(frontRecord && rearRecord);
    EXPECT_EQ(frontRecord->m_nSecondCameraId, rearRecord->m_nId);
    EXPECT_EQ(rearRecord->m_bEnabled, 0);
    const MediaLibraryList& list = View().Library().GetLibraryItems();
    EXPECT_EQ(*std::next(std::find(list.begin(), list.end(), rearRecord)), frontRecord);
    EXPECT_EQ(Grid()->GetItemCount(), tiles);
    EXPECT_EQ(TileOf(rearPath), -1);

    // The pair: the camera tabs in place of the add tab, the rear picture in its window.
    ASSERT_TRUE(QTest::qWaitFor([] { return View().Cameras().IsCameraMode(); }, 5000));
    EXPECT_TRUE(View().ControlSet().Get(IDC_CAMERA_TABS)->isVisible());
    EXPECT_FALSE(add->isVisible());
    CDialogCameraExtraView* extra = View().Cameras().GetExtraCameraView();
    ASSERT_NE(extra, nullptr);
    QWidget* second = extra->GetVideoWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Lit(second) > 0.05; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->Session().Player()->IsCreating(); }, 10000));
    Shot("s9-cams-pair", &Frame());
    if (qEnvironmentVariableIsSet("VANTOREL_SCREENSHOT_DIR"))
        extra->grab().save(qEnvironmentVariable("VANTOREL_SCREENSHOT_DIR") + QStringLiteral("/s9-cams-pair-window.png"));

    // The rear camera's tab: its wider picture comes to the main window.
    QWidget* main = View().ControlSet().Get(IDC_VIDEO_WINDOW);
    const QImage mainBefore = main->grab().toImage();
    const QImage secondBefore = second->grab().toImage();
    CSkinMapTab* tabs = Strip(IDC_CAMERA_TABS);
    QTest::mouseClick(tabs->GetTab(1), Qt::LeftButton, {}, tabs->GetTab(1)->rect().center());
    EXPECT_EQ(View().Cameras().GetSelectedCamera(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return main->grab().toImage() != mainBefore && Lit(main) > 0.05; }, 5000));
    EXPECT_NE(second->grab().toImage(), secondBefore);
    EXPECT_GT(PictureWidth(main->grab().toImage()), PictureWidth(mainBefore) + 40);
    // The grid shows the chosen camera's record of the pair in its place, marked as the live
    // timeline's file as the front record was.
    EXPECT_EQ(Grid()->GetItemCount(), tiles);
    EXPECT_GE(TileOf(rearPath), 0);
    EXPECT_EQ(TileOf(frontPath), -1);
    EXPECT_TRUE(Marked(rearPath));
    // The file's own tab names the camera shown (fault: it kept the first camera's name).
    CSkinProjectTab* strip = MainWindowTest::Strip();
    ASSERT_TRUE(strip);
    const auto caption = [strip] { return strip->GetTabText(strip->FindTab(Tabs().GetCurrentItem())); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return caption().compare(QStringLiteral("ride_CAM2_0005.mp4"), Qt::CaseInsensitive) == 0; }, 10000)) << caption().toStdString();
    Shot("s9-cams-rear-chosen", &Frame());
    QTest::mouseClick(tabs->GetTab(0), Qt::LeftButton, {}, tabs->GetTab(0)->rect().center());
    EXPECT_GE(TileOf(frontPath), 0);
    EXPECT_EQ(TileOf(rearPath), -1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return PictureWidth(main->grab().toImage()) < PictureWidth(mainBefore) + 20; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return caption().compare(QStringLiteral("ride_CAM1_0005.mp4"), Qt::CaseInsensitive) == 0; }, 10000)) << caption().toStdString();

    Parts()->Opening().CloseMediaFile();
    EXPECT_FALSE(View().Cameras().IsCameraMode());
}

TEST_F(CameraLinkRoad, FilesThatCannotBeLinkedAreRefusedWithAMessage)
{
    const QString front = QStringLiteral("mp4_h264_2aac.mp4");
    const QString other = QStringLiteral("mp4_h264_anamorphic.mp4");
    VANTOREL_REQUIRE_FIXTURE(front);
    VANTOREL_REQUIRE_FIXTURE(other);
    QTemporaryDir dir;
    const QString frontPath = dir.filePath(QStringLiteral("trip_CAM1_0008.mp4"));
    const QString otherPath = dir.filePath(QStringLiteral("other.mp4"));
    const QString textPath = dir.filePath(QStringLiteral("notes_CAM2_0008.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(front), frontPath));
    ASSERT_TRUE(QFile::copy(FixturePath(other), otherPath));
    {
        QFile text(textPath);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write(QByteArray("not a video, only text\n").repeated(200));
    }
    struct Row {
        const char* name;
        bool openOther;       // a second file opened after the front file, on its own tab
        QString answer;       // the file dialog's answer
        const char* message;  // what the box says
    };
    const Row rows[] = {
        {"a text file under a camera's name", false, textPath, "cannot be linked as the second camera"},
        {"the front file on another timeline", true, QString(), "Unable to link second camera file"},
    };
    int asked = 0;
    SetFileDialogHook([&](const FileDialogRequest& request, QStringList& out) {
        asked += request.filter.startsWith(QLatin1String("Second File")) ? 1 : 0;
        if (openAnswer.isEmpty())
            return SHELL_IDCANCEL;
        out = QStringList {openAnswer};
        return SHELL_IDOK;
    });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        ASSERT_TRUE(OpenThroughMenu(frontPath));
        if (row.openOther) {
            ASSERT_TRUE(OpenThroughMenu(otherPath));
        }
        const size_t records = View().Library().GetLibraryItems().size();
        const int tile = TileOf(frontPath);
        ASSERT_GE(tile, 0);
        ClickTile(tile);
        ASSERT_EQ(Grid()->GetFirstSelected(), tile);
        asked = 0;
        openAnswer = row.answer;
        QSignalSpy finished(&Parts()->Cameras()->Links(), &CCameraLinks::linkFinished);
        View().SendMessage(WM_COMMAND, IDC_LINK_SECOND_CAMERA_BUTTON, 0);
        if (!row.answer.isEmpty()) {
            ASSERT_TRUE(WaitForLink(finished));
            EXPECT_FALSE(finished.takeFirst().at(0).toBool());
        }
        EXPECT_EQ(asked, row.answer.isEmpty() ? 0 : 1);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes.front().contains(QLatin1String(row.message))) << boxes.front().toStdString();
        // Nothing was linked, no record was left behind.
        EXPECT_EQ(View().Library().GetLibraryItems().size(), records);
        EXPECT_FALSE(RecordOf(frontPath)->HasSecondCamera());
        EXPECT_FALSE(View().Cameras().IsCameraMode());
        Parts()->Opening().CloseMediaFile();
    }
}

TEST_F(CameraLinkRoad, ARearFileLinkedWhileItsFrontFilePreviewsPlaysAsAPairOnThePlayerTab)
{
    const QString front = QStringLiteral("mp4_h264_2aac.mp4");
    const QString rear = QStringLiteral("mp4_h264_anamorphic.mp4");
    const QString other = QStringLiteral("mkv_h264_aac.mkv");
    for (const QString& f : {front, rear, other})
        VANTOREL_REQUIRE_FIXTURE(f);
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("back")));
    const QString frontPath = dir.filePath(QStringLiteral("dune_CAM1_0002.mp4"));
    const QString rearPath = dir.filePath(QStringLiteral("back/dune_CAM2_0002.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(front), frontPath));
    ASSERT_TRUE(QFile::copy(FixturePath(rear), rearPath));
    // Another file is edited; the front file is only in the library, on no timeline.
    ASSERT_TRUE(OpenThroughMenu(FixturePath(other)));
    MediaLibraryList& library = View().Library().GetLibraryItems();
    auto* record = new MediaLibraryItem;
    record->m_strPath = frontPath;
    record->m_nId = GetFreeLibraryItemId(library);
    HRESULT hr = E_FAIL;
    record->m_MediaInfo = CMediaTypeChecker(frontPath, 0, &hr, View().Options().GetFilterProfile(), QString(), 0, 1);
    ASSERT_EQ(hr, S_OK);
    library.push_back(record);
    View().Library().RebuildLibraryGrid();
    CLibraryPreview* preview = Parts()->LibraryPreview();
    const int editingTabs = qobject_cast<CSkinProjectTab*>(View().ControlSet().Get(IDC_PROJECT_TABS))->GetTabCount();

    // Previewed alone, the front camera's file offers the link on the other camera's tab.
    ClickTile(TileOf(frontPath));
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->IsBuilt() && VideoShown(); }, 10000));
    CSkinMapTab* add = Strip(IDC_CAMERA_ADD_TAB);
    ASSERT_TRUE(QTest::qWaitFor([&] { return add->isVisible(); }, 5000));
    ASSERT_EQ(add->GetTabCount(), 2);
    EXPECT_EQ(add->GetTab(add->GetActiveTab())->GetWindowText(), QStringLiteral("CAM1"));
    EXPECT_FALSE(View().Cameras().IsCameraMode());

    openAnswer = rearPath;
    QSignalSpy finished(&Parts()->Cameras()->Links(), &CCameraLinks::linkFinished);
    QTest::mouseClick(add->GetTab(1), Qt::LeftButton, {}, add->GetTab(1)->rect().center());
    ASSERT_TRUE(WaitForLink(finished));
    ASSERT_TRUE(finished.takeFirst().at(0).toBool()) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(RecordOf(frontPath)->m_nSecondCameraId, RecordOf(rearPath)->m_nId);

    // Previewed again as a pair: the camera tabs, the front picture in the main window and the
    // rear one in the floating window, still on the Player tab.
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->IsPairShown() && View().Cameras().IsCameraMode(); }, 10000));
    EXPECT_TRUE(View().ControlSet().Get(IDC_CAMERA_TABS)->isVisible());
    EXPECT_FALSE(add->isVisible());
    EXPECT_EQ(Parts()->ProjectTabs()->GetCurrentItem(), Parts()->ProjectTabs()->GetPlayerItem());
    CDialogCameraExtraView* extra = View().Cameras().GetExtraCameraView();
    ASSERT_NE(extra, nullptr);
    QWidget* second = extra->GetVideoWindow();
    QWidget* main = View().ControlSet().Get(IDC_VIDEO_WINDOW);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Lit(second) > 0.05 && Lit(main) > 0.05 && preview->IsBuilt(); }, 10000));
    const int frontWidth = PictureWidth(main->grab().toImage());
    Shot("s10-preview-pair", &Frame());

    // The floating window sized at its corner: the previewed rear picture fills it again.
    const int secondWidth = PictureWidth(second->grab().toImage(), second->height() / 2);
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        extra->resize(extra->size() + QSize(160, 90));  // the window manager sizes it there
    } else {
        const QPoint corner(extra->width() - 3, extra->height() - 3);
        QTest::mousePress(extra, Qt::LeftButton, {}, corner);
        QTest::mouseMove(extra, corner + QPoint(80, 45));
        QTest::mouseMove(extra, corner + QPoint(160, 90));
        QTest::mouseRelease(extra, Qt::LeftButton, {}, corner + QPoint(160, 90));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return PictureWidth(second->grab().toImage(), second->height() / 2) > secondWidth + 100; }, 5000))
        << secondWidth << " -> " << PictureWidth(second->grab().toImage(), second->height() / 2);

    // The rear camera's tab: its wider picture in the main window, its record the previewed one.
    CSkinMapTab* tabs = Strip(IDC_CAMERA_TABS);
    QTest::mouseClick(tabs->GetTab(1), Qt::LeftButton, {}, tabs->GetTab(1)->rect().center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return PictureWidth(main->grab().toImage()) > frontWidth + 40; }, 5000));
    EXPECT_EQ(preview->GetPreviewedItemId(), RecordOf(rearPath)->m_nId);
    CSkinProjectTab* strip = qobject_cast<CSkinProjectTab*>(View().ControlSet().Get(IDC_PROJECT_TABS));
    EXPECT_EQ(strip->GetTab(strip->FindTab(Parts()->ProjectTabs()->GetPlayerItem()))->GetTooltipText(),
              QStringLiteral("dune_CAM2_0002.mp4"));
    ASSERT_GE(TileOf(rearPath), 0);
    EXPECT_EQ(Grid()->GetFirstSelected(), TileOf(rearPath)) << "the previewed record stays the chosen tile";
    QTest::mouseClick(tabs->GetTab(0), Qt::LeftButton, {}, tabs->GetTab(0)->rect().center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return PictureWidth(main->grab().toImage()) < frontWidth + 20; }, 5000));

    // The edited file's tab: the pair goes with the preview.
    QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
    CSkinClosableTab* edited = strip->GetTab(editingTabs - 1);
    QTest::mouseClick(edited, Qt::LeftButton, {}, QPoint(12, edited->height() / 2));
    ASSERT_TRUE(opened.wait(20000));
    EXPECT_FALSE(View().Cameras().IsCameraMode());
    EXPECT_EQ(View().Cameras().GetExtraCameraView(), nullptr);
    EXPECT_FALSE(preview->IsPreviewing());
}

} // namespace

namespace {

// A pair added with Ctrl+O, the library and the timelines in step (the tutorial's default): the
// pair's tab plays the front file through its timeline file, and the camera tabs over the video
// reach the rear camera. Before the mend the tab's timeline file had no partner: the library
// showed the pair, but no camera tab came.
// Faults: a project saved from a pair's tab held no group of the second camera; after a switch
// the output name still named the first camera, whose name the rear camera's pictures were
// then saved under.
TEST_F(CameraLinkRoad, APairAddedWithCtrlOGetsTheCameraTabsThatReachTheRearCamera)
{
    const QString front = QStringLiteral("mp4_h264_2aac.mp4");
    const QString rear = QStringLiteral("mp4_h264_anamorphic.mp4");
    VANTOREL_REQUIRE_FIXTURE(front);
    VANTOREL_REQUIRE_FIXTURE(rear);
    QTemporaryDir dir;
    const QString frontPath = dir.filePath(QStringLiteral("trip_CAM1_0001.mp4"));
    const QString rearPath = dir.filePath(QStringLiteral("trip_CAM2_0001.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(front), frontPath));
    ASSERT_TRUE(QFile::copy(FixturePath(rear), rearPath));
    const int32_t sync = View().Options().Get().SyncMedialibraryAndTimeline;
    View().Options().UpdateSettings([](ViewSettings& o) { o.SyncMedialibraryAndTimeline = 1; });

    openAnswers = {frontPath};
    Key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([] { return Parts()->Opening().IsFileLoaded() && Settled() && View().Cameras().IsCameraMode(); }, 20000))
        << boxes.join(QLatin1Char('|')).toStdString();
    ASSERT_NE(RecordOf(frontPath), nullptr);
    ASSERT_TRUE(View().Cameras().IsCameraMode()) << "the front file came without its partner";
    CSkinMapTab* tabs = Strip(IDC_CAMERA_TABS);
    ASSERT_TRUE(tabs);
    EXPECT_TRUE(tabs->isVisible());
    ASSERT_EQ(tabs->GetTabCount(), 2);
    QWidget* main = View().ControlSet().Get(IDC_VIDEO_WINDOW);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Lit(main) > 0.05 && !Parts()->Session().Player()->IsCreating(); }, 10000));
    const QImage frontPicture = main->grab().toImage();

    // Save Project: the other camera's clips are the project's second group.
    const QString project = dir.filePath(QStringLiteral("pair.ssp"));
    const auto savedGroups = [&] {
        saveAnswer = project;
        QFile::remove(project);
        std::vector<QString> sources;
        CXTLParser reader;
        QVL_TimeLine saved;
        if (!ChooseFromFileMenu(ID_SAVE_PROJECT) || !QTest::qWaitFor([&] { return QFileInfo::exists(project); }, 5000) ||
            FAILED(reader.LoadXTLFile(project)) || FAILED(reader.ReadTimeline(saved)))
            return sources;
        for (const QVL_TimeLineGroup& group : saved.groups)
            sources.push_back(group.tracks.empty() || group.tracks.front().clips.empty() ? QString()
                                                                                          : group.tracks.front().clips.front().src);
        return sources;
    };

    const QString output = dir.filePath(QStringLiteral("trip_CAM1_0001_cut.mp4"));
    View().OpenedFile().SetOutputFileName(output);  // as a save's answer leaves it
    CSkinProjectTab* strip = MainWindowTest::Strip();
    ASSERT_TRUE(strip);
    const QString caption = strip->GetTabText(strip->FindTab(Tabs().GetCurrentItem()));
    QTest::mouseClick(tabs->GetTab(1), Qt::LeftButton, {}, tabs->GetTab(1)->rect().center());
    EXPECT_EQ(View().Cameras().GetSelectedCamera(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return PictureWidth(main->grab().toImage()) > PictureWidth(frontPicture) + 40; }, 5000))
        << "the rear camera's wider picture is not in the main window";
    ASSERT_TRUE(QTest::qWaitFor([&] { return View().OpenedFile().GetInputFileName() == rearPath && Settled(); }, 20000));
    EXPECT_EQ(strip->GetTabText(strip->FindTab(Tabs().GetCurrentItem())), caption) << "a project's name is its own";
    const QString rearOutput = dir.filePath(QStringLiteral("trip_CAM2_0001_cut.mp4"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return View().OpenedFile().GetOutputFileName() == rearOutput; }, 10000))
        << View().OpenedFile().GetOutputFileName().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return savedGroups() == std::vector<QString> {rearPath, frontPath}; }, 10000));
    Shot("s14-pair-added-cam2", &Frame());
    View().Options().UpdateSettings([sync](ViewSettings& o) { o.SyncMedialibraryAndTimeline = sync; });
}

} // namespace

namespace {

// Fault: the tiles' menu had no Link Video File as Second Camera: the link was reached only by
// the link button and the tab over the video.
TEST_F(CameraLinkRoad, TheTileMenuLinksTheSecondCameraOfTheSelectedTile)
{
    const QString front = QStringLiteral("mp4_h264_2aac.mp4");
    const QString rear = QStringLiteral("mp4_h264_anamorphic.mp4");
    const QString other = QStringLiteral("mkv_h264_aac.mkv");
    for (const QString& f : {front, rear, other})
        VANTOREL_REQUIRE_FIXTURE(f);
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("back")));
    const QString frontPath = dir.filePath(QStringLiteral("bay_CAM1_0003.mp4"));
    const QString rearPath = dir.filePath(QStringLiteral("back/bay_CAM2_0003.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(front), frontPath));
    ASSERT_TRUE(QFile::copy(FixturePath(rear), rearPath));
    // Another file is edited; the front file is only in the library, on no timeline, and its
    // tile is clicked: it previews.
    ASSERT_TRUE(OpenThroughMenu(FixturePath(other)));
    MediaLibraryList& library = View().Library().GetLibraryItems();
    auto* record = new MediaLibraryItem;
    record->m_strPath = frontPath;
    record->m_nId = GetFreeLibraryItemId(library);
    HRESULT hr = E_FAIL;
    record->m_MediaInfo = CMediaTypeChecker(frontPath, 0, &hr, View().Options().GetFilterProfile(), QString(), 0, 1);
    ASSERT_EQ(hr, S_OK);
    library.push_back(record);
    View().Library().RebuildLibraryGrid();
    const int tile = TileOf(frontPath);
    ASSERT_GE(tile, 0);
    ClickTile(tile);
    ASSERT_EQ(Grid()->GetFirstSelected(), tile);
    ASSERT_TRUE(QTest::qWaitFor([] { return Parts()->LibraryPreview()->IsBuilt() && VideoShown(); }, 10000));

    openAnswer = rearPath;
    QSignalSpy finished(&Parts()->Cameras()->Links(), &CCameraLinks::linkFinished);
    bool offered = false;
    SetPopupMenuRunner([&](QMenu* menu, QPoint) -> UINT {
        for (QAction* a : menu->actions())
            offered = offered || (GetActionCommandId(a) == ID_LIBRARY_LINK_SECOND_CAMERA && a->isEnabled());
        return offered ? ID_LIBRARY_LINK_SECOND_CAMERA : 0;
    });
    const QRect r = Grid()->GetItem(tile)->GetRects().front();
    const QPoint at = QPoint(r.center().x(), r.top() + 10) - QPoint(0, Grid()->verticalScrollBar()->value());
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, Grid()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(Grid()->viewport(), &click);
    const bool opened = QTest::qWaitFor([&] { return offered; }, 10000);
    SetPopupMenuRunner({});
    ASSERT_TRUE(opened) << "the tiles' menu offers no link";
    ASSERT_TRUE(WaitForLink(finished)) << boxes.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(finished.takeFirst().at(0).toBool()) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(openFilter, QStringLiteral("Second File (*.mp4)|*.mp4|All files (*.*)|*.*||"));
    ASSERT_TRUE(RecordOf(frontPath) && RecordOf(rearPath));
    EXPECT_EQ(RecordOf(frontPath)->m_nSecondCameraId, RecordOf(rearPath)->m_nId);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    Parts()->Opening().CloseMediaFile();
}

// A rear camera's file is the first of the library: the rear camera is the chosen one, so once
// its front file is linked through the tile's menu the grid goes on showing the file the user
// added (the front camera's record took its place). The linked file is one the user opened:
// it joins the recent list and the desktop's.
TEST_F(CameraLinkRoad, ARearFileAddedFirstKeepsItsTileWhenItsFrontFileIsLinked)
{
    const QString front = QStringLiteral("mp4_h264_2aac.mp4");
    const QString rear = QStringLiteral("mp4_h264_anamorphic.mp4");
    VANTOREL_REQUIRE_FIXTURE(front);
    VANTOREL_REQUIRE_FIXTURE(rear);
    const int32_t sync = View().Options().Get().SyncMedialibraryAndTimeline;
    View().Options().UpdateSettings([](ViewSettings& o) { o.SyncMedialibraryAndTimeline = 0; });
    const auto restore = qScopeGuard([sync] { View().Options().UpdateSettings([sync](ViewSettings& o) { o.SyncMedialibraryAndTimeline = sync; }); });
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("front")));
    const QString rearPath = dir.filePath(QStringLiteral("dawn_CAM2_0004.mp4"));
    const QString frontPath = dir.filePath(QStringLiteral("front/dawn_CAM1_0004.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(rear), rearPath));
    ASSERT_TRUE(QFile::copy(FixturePath(front), frontPath));
    ASSERT_EQ(Grid()->GetItemCount(), 0);

    openAnswer = rearPath;
    QSignalSpy ended(&View().Library().LibraryAdding(), &CLibraryAdding::addEnded);
    QWidget* add = View().ControlSet().Get(IDC_ADD_LIBRARY_FILES_BUTTON);
    ASSERT_TRUE(add && add->isVisible());
    QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, 20000));
    const int tile = TileOf(rearPath);
    ASSERT_GE(tile, 0);
    EXPECT_EQ(View().Cameras().GetSelectedCamera(), 1);
    ASSERT_TRUE(QTest::qWaitFor([] { return Parts()->LibraryPreview()->IsBuilt() && VideoShown(); }, 10000));

    openAnswer = frontPath;
    QSignalSpy finished(&Parts()->Cameras()->Links(), &CCameraLinks::linkFinished);
    bool offered = false;
    SetPopupMenuRunner([&](QMenu* menu, QPoint) -> UINT {
        for (QAction* a : menu->actions())
            offered = offered || (GetActionCommandId(a) == ID_LIBRARY_LINK_SECOND_CAMERA && a->isEnabled());
        return offered ? ID_LIBRARY_LINK_SECOND_CAMERA : 0;
    });
    const QRect r = Grid()->GetItem(tile)->GetRects().front();
    const QPoint at = QPoint(r.center().x(), r.top() + 10) - QPoint(0, Grid()->verticalScrollBar()->value());
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, Grid()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(Grid()->viewport(), &click);
    const bool menuShown = QTest::qWaitFor([&] { return offered; }, 10000);
    SetPopupMenuRunner({});
    ASSERT_TRUE(menuShown) << "the tiles' menu offers no link";
    ASSERT_TRUE(WaitForLink(finished)) << boxes.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(finished.takeFirst().at(0).toBool()) << boxes.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(RecordOf(frontPath) && RecordOf(rearPath));
    EXPECT_EQ(RecordOf(rearPath)->m_nSecondCameraId, RecordOf(frontPath)->m_nId);
    EXPECT_GE(TileOf(rearPath), 0) << "the rear file the user added stays on the grid";
    EXPECT_EQ(TileOf(frontPath), -1);

    ASSERT_TRUE(theApp.GetRecentFileList());
    EXPECT_EQ(theApp.GetRecentFileList()->GetEntry(0).toStdString(), frontPath.toStdString());
    // Written on a worker of its own.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        QFile desktop(DesktopRecentFilesPath());
        return desktop.open(QIODevice::ReadOnly) && desktop.readAll().contains(QUrl::fromLocalFile(frontPath).toEncoded());
    }, 10000)) << "not in the desktop's recent files";
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

} // namespace
