// A camera's NMEA log beside its film is listed among the subtitle streams. Chosen for the
// preview, it brings the map pane even with no tile in the library, and nothing of it is drawn
// over the picture; a text subtitle chosen afterwards takes the map away and its cues show.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "EventWait.h"
#include "Fixtures.h"
#include "OpenedFile.h"
#include "PlayerTestSupport.h"
#include "ViewFixture.h"
#include "components/slider/SliderControl.h"
#include "components/thumbnail/FrameGrabber.h"
#include "dialogs/StreamSelection.h"
#include "dialogs/StreamSelectionPanel.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "player/MpegPlayer.h"
#include "workspace/WorkspaceEditing.h"
#include "workspace/WorkspaceSaveCommands.h"
#include "workspace/WorkspaceStreamChoice.h"

namespace {

constexpr int64_t kFrame = 400000;  // 25 fps

class GpsSubtitleChoice : public ViewTest {
protected:
    void SetUp() override
    {
        for (const char* fixture : {"mp4_h264_2aac.mp4", "subs.srt", "gps_nmea.txt"})
            VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(fixture));
        film = dir.filePath(QStringLiteral("ride.mp4"));
        ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("mp4_h264_2aac.mp4")), film));
        ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("subs.srt")), dir.filePath(QStringLiteral("ride.srt"))));
        ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("gps_nmea.txt")), dir.filePath(QStringLiteral("ride.txt"))));
        ViewTest::SetUp();
        SetUpMediaGraph();
        OpenFileInView(*view, *editing, film);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(grabber.Open(film, 0, nullptr));
        ASSERT_TRUE(WaitForEvents([&] {
            panel = editing->StreamChoice()->StreamSelection();
            return panel && panel->AreStreamsSet();
        }, 20000));
        ASSERT_TRUE(WaitForEvents([&] { return view->Telemetry().GetGPSStore().IsLoaded(); }, 20000)) << "the log's track";
    }

    bool MapShown() const
    {
        CWnd* collapse = view->ControlSet().Get(IDC_COLLAPSE_MAP_BUTTON);
        return view->IsMapVisible() && collapse && collapse->isVisible();
    }
    // The preview box of the subtitle row, clicked as the user clicks it; the preview is built
    // again with the choice.
    void ChooseSubtitle(int index)
    {
        panel->show();
        QApplication::processEvents();
        CStreamElement* row = nullptr;
        for (CStreamElement* r : panel->GetTracksPanel()->GetRows())
            if (r->GetRecord() == panel->GetStreamByIndex(2, index))
                row = r;
        ASSERT_NE(row, nullptr);
        const CMpegPlayerAdv* before = editing->Session().Player();
        QTest::mouseClick(row->GetPreviewBox(), Qt::LeftButton, {}, QPoint(5, 5));
        ASSERT_TRUE(WaitForEvents([&] { return editing->Session().Player() != before; }, 20000));
        panel->hide();
        ASSERT_EQ(panel->GetActiveStreamIndex(2), index);
    }
    // Pixels of the frame shown that stand out from the frame as the file holds it (a cue's
    // letters); -1 when the frame does not come.
    int Drawn(int frame)
    {
        QImage shown;
        (void)WaitForEvents([&] {
            CVideoRenderer* r = editing->Session().Player() ? RendererOf(*editing->Session().Player()) : nullptr;
            shown = r ? r->LastFrame() : QImage();
            return shown.width() == 320 && FrameNumberOfImage(shown) == frame;
        }, 5000);
        const QImage plain = grabber.Grab(kFrame * frame + 3 * kFrame / 4, false, {}, nullptr);
        if (shown.size() != plain.size() || FrameNumberOfImage(shown) != frame)
            return -1;
        int differing = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb a = shown.pixel(x, y), b = plain.pixel(x, y);
                differing += std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}) > 60;
            }
        return differing;
    }
    void StepTo(int frame)
    {
        IQVLSliderCtrl* slider = view->ControlSet().Slider();
        for (int i = 0; i < 300 && slider->GetCursorTime() < frame * kFrame; ++i) {
            view->setFocus();
            QTest::keyClick(view.get(), Qt::Key_Right, Qt::ControlModifier);
            QApplication::processEvents();
        }
    }

    QTemporaryDir dir;
    QString film;
    CDialogStreamSelection* panel = nullptr;
    thumbnail::CFrameGrabber grabber;
};

TEST_F(GpsSubtitleChoice, TheLogChosenBringsTheMapAndIsNeverDrawnATextSubtitleTakesTheMapAway)
{
    // The side files follow the film's own streams: the SubRip file, then the log.
    ASSERT_NE(panel->GetStreamByIndex(2, 1), nullptr);
    ASSERT_EQ(QFileInfo(panel->GetStreamByIndex(2, 1)->strFile).fileName(), QStringLiteral("ride.txt"));
    ASSERT_EQ(panel->GetActiveStreamIndex(2), 0);
    EXPECT_TRUE(MapShown()) << "the track stands beside the library's file";
    // The library's tiles gone, the film still open: the track stands for nothing shown.
    CMediaLibraryCtrlThumbnails* grid = view->Library().GetLibraryGrid();
    ASSERT_NE(grid, nullptr);
    grid->RemoveAllItems(false);
    view->Layout().RecalcLayout();
    EXPECT_FALSE(MapShown()) << "a text subtitle chosen";
    StepTo(40);  // in the first cue
    EXPECT_GT(Drawn(40), 30);

    ChooseSubtitle(1);
    EXPECT_TRUE(WaitForEvents([&] { return MapShown(); }, 5000)) << "the GPS stream chosen";
    EXPECT_FALSE(editing->Session().Player()->HasSubtitles());
    EXPECT_EQ(Drawn(40), 0) << "GPS data drawn over the picture";

    ChooseSubtitle(0);
    EXPECT_TRUE(WaitForEvents([&] { return !MapShown(); }, 5000));
    EXPECT_GT(Drawn(40), 30) << "the text subtitle's cue";
}

} // namespace
