// Subtitles in the workspace's preview: a film with two audio tracks and a SubRip track opened
// as the user opens it shows the chosen subtitle stream's cues over the picture, paused on a
// cue and while playing, and nothing between cues. The picture is compared with the same frame
// decoded straight from the file: only the subtitle area may differ, and only during a cue.
#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "EventWait.h"
#include "Fixtures.h"
#include "PlayerTestSupport.h"
#include "OpenedFile.h"
#include "ViewFixture.h"
#include "components/slider/SliderControl.h"
#include "components/thumbnail/FrameGrabber.h"
#include "dialogs/StreamSelection.h"
#include "dialogs/StreamSelectionPanel.h"
#include "platform/shell/FontDialogs.h"
#include "player/MpegPlayer.h"
#include "prefs/SubtitlesPreferencesDlg.h"
#include "workspace/WorkspaceEditing.h"
#include "workspace/WorkspaceSaveCommands.h"
#include "workspace/WorkspaceStreamChoice.h"

namespace {

constexpr int64_t kFrame = 400000;  // 25 fps
const QString kFilm = QStringLiteral("mkv_h264_2aac_srt.mkv");

class SubtitlePreview : public ViewTest {
protected:
    virtual QString Film() const { return kFilm; }
    // Where the film is opened from (a copy beside its side files, for some).
    virtual QString FilmPath() { return FixturePath(Film()); }
    void SetUp() override
    {
        VANTOREL_REQUIRE_FIXTURE(Film());
        ViewTest::SetUp();
        SetUpMediaGraph();
        const QString path = FilmPath();
        ASSERT_FALSE(path.isEmpty());
        OpenFileInView(*view, *editing, path);
        if (HasFatalFailure())
            return;
        slider = view->ControlSet().Slider();
        ASSERT_TRUE(grabber.Open(path, 0, nullptr));
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = {})
    {
        view->setFocus();
        QTest::keyClick(view.get(), key, mods);
        QApplication::processEvents();
    }
    QImage Shown() const
    {
        CVideoRenderer* r = editing->Session().Player() ? RendererOf(*editing->Session().Player()) : nullptr;
        return r ? r->LastFrame() : QImage();
    }
    // Waits until the preview shows the frame; null when it does not come.
    QImage ShownFrame(int frame)
    {
        QImage img;
        (void)QTest::qWaitFor([&] {
            img = Shown();
            return img.width() == 320 && FrameNumberOfImage(img) == frame;
        }, 5000);
        return img.width() == 320 && FrameNumberOfImage(img) == frame ? img : QImage();
    }
    // The frame as the file holds it, without anything drawn over it (the first picture may
    // start a little after the file: three quarters into the frame is inside it either way).
    QImage Plain(int frame)
    {
        const QImage img = grabber.Grab(kFrame * frame + 3 * kFrame / 4, false, {}, nullptr);
        EXPECT_EQ(FrameNumberOfImage(img), frame);
        return img;
    }
    // Pixels of the lower half that stand out from the plain frame (a cue's letters and their
    // outline; the two conversions agree to a few levels everywhere else). The upper half, where
    // no cue goes, must not differ at all.
    int Differing(const QImage& shown, int frame)
    {
        const QImage plain = Plain(frame);
        if (shown.size() != plain.size())
            return -1;
        int lower = 0, upper = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb a = shown.pixel(x, y), b = plain.pixel(x, y);
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
                if (d > 60)
                    ++(y >= shown.height() / 2 ? lower : upper);
            }
        EXPECT_EQ(upper, 0) << "frame " << frame;
        return lower;
    }
    // Frame steps on the timeline up to the frame's start (the first picture starts a little
    // after zero, less than a frame).
    void StepTo(int frame)
    {
        for (int i = 0; i < 300 && slider->GetCursorTime() < frame * kFrame; ++i)
            Key(Qt::Key_Right, Qt::ControlModifier);
    }

    IQVLSliderCtrl* slider = nullptr;
    thumbnail::CFrameGrabber grabber;
};

TEST_F(SubtitlePreview, TheChosenStreamsCuesShowPausedAndPlayingAndNothingBetweenThem)
{
    ASSERT_TRUE(editing->Session().Player()->HasSubtitles()) << "the overlay is in the preview's graph";
    ASSERT_FALSE(ShownFrame(0).isNull());

    // Paused on the first cue (1.0 s to 2.5 s): frame 40.
    StepTo(40);
    const QImage onCue = ShownFrame(40);
    ASSERT_FALSE(onCue.isNull());
    EXPECT_GT(Differing(onCue, 40), 30);

    // Paused between cues (2.5 s to 4.0 s): frame 80 is the file's own picture.
    StepTo(80);
    const QImage between = ShownFrame(80);
    ASSERT_FALSE(between.isNull());
    EXPECT_EQ(Differing(between, 80), 0);

    // Playing into the second cue (4.0 s to 5.0 s): its frames carry the text.
    Key(Qt::Key_Space);
    std::vector<std::pair<int, QImage>> seen;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 8000 && (seen.empty() || seen.back().first < 130)) {
        const QImage img = Shown();
        const int f = img.width() == 320 ? FrameNumberOfImage(img) : -1;
        if (f >= 0 && (seen.empty() || seen.back().first != f))
            seen.emplace_back(f, img);
        QTest::qWait(5);
    }
    Key(Qt::Key_Space);
    int inCue = 0, outside = 0;
    for (const auto& [f, img] : seen) {
        if (f >= 102 && f <= 122) {
            ++inCue;
            EXPECT_GT(Differing(img, f), 30) << "frame " << f;
        } else if (f >= 82 && f <= 98) {
            ++outside;
            EXPECT_EQ(Differing(img, f), 0) << "frame " << f;
        }
    }
    EXPECT_GT(inCue, 3);
    EXPECT_GT(outside, 3);
}


TEST_F(SubtitlePreview, ThePanelsPreviewBoxTurnsTheCuesOffAndOnAgain)
{
    // The stream selection is made once the file's analysis answers.
    CDialogStreamSelection* panel = nullptr;
    ASSERT_TRUE(WaitForEvents([&] {
        panel = editing->StreamChoice()->StreamSelection();
        return panel && panel->AreStreamsSet();
    }, 20000));
    EXPECT_EQ(panel->GetActiveStreamIndex(2), 0) << "the first subtitle stream plays by default";
    StepTo(40);
    ASSERT_FALSE(ShownFrame(40).isNull());
    ASSERT_GT(Differing(ShownFrame(40), 40), 30);

    panel->show();
    QApplication::processEvents();
    CStreamElement* row = nullptr;
    for (CStreamElement* r : panel->GetTracksPanel()->GetRows())
        if (r->GetRecord() == panel->GetStreamByIndex(2, 0))
            row = r;
    ASSERT_NE(row, nullptr);
    const auto clickPreview = [&] {
        const CMpegPlayerAdv* before = editing->Session().Player();
        QTest::mouseClick(row->GetPreviewBox(), Qt::LeftButton, {}, QPoint(5, 5));
        // The preview is built again with the choice and takes the old one's place.
        EXPECT_TRUE(WaitForEvents([&] { return editing->Session().Player() != before; }, 20000));
    };

    clickPreview();
    EXPECT_EQ(panel->GetActiveStreamIndex(2), -1);
    EXPECT_FALSE(editing->Session().Player()->HasSubtitles());
    QImage img = ShownFrame(40);
    ASSERT_FALSE(img.isNull()) << "the new preview stands where the cursor stood";
    EXPECT_EQ(Differing(img, 40), 0);

    clickPreview();
    EXPECT_EQ(panel->GetActiveStreamIndex(2), 0);
    EXPECT_TRUE(editing->Session().Player()->HasSubtitles());
    img = ShownFrame(40);
    ASSERT_FALSE(img.isNull());
    EXPECT_GT(Differing(img, 40), 30);
    panel->hide();
}


// MP4's timed text: the same cues as the SubRip track, wrapped in the container's own way.
class TimedTextPreview : public SubtitlePreview {
protected:
    QString Film() const override { return QStringLiteral("mp4_h264_mov_text.mp4"); }
};

TEST_F(TimedTextPreview, MovTextCuesShowOverThePictureAndNothingBetweenThem)
{
    ASSERT_TRUE(editing->Session().Player()->HasSubtitles());
    ASSERT_FALSE(ShownFrame(0).isNull());
    EXPECT_EQ(Differing(ShownFrame(0), 0), 0) << "before the first cue";
    // Frame: 40 in the first cue, 80 between cues, 105 in the second.
    for (const auto& [frame, drawn] : {std::pair{40, true}, std::pair{80, false}, std::pair{105, true}}) {
        StepTo(frame);
        const QImage shown = ShownFrame(frame);
        ASSERT_FALSE(shown.isNull()) << "frame " << frame;
        if (drawn)
            EXPECT_GT(Differing(shown, frame), 30) << "frame " << frame;
        else
            EXPECT_EQ(Differing(shown, frame), 0) << "frame " << frame;
    }
}

// The subtitles page placed high and in red: the preview draws the next frame's cue in the upper
// half and leaves the lower half as the file holds it.
TEST_F(SubtitlePreview, ThePagesPlacementFontAndColourReachThePreview)
{
    ASSERT_FALSE(ShownFrame(0).isNull());
    StepTo(40);
    ASSERT_GT(Differing(ShownFrame(40), 40), 30) << "the cue stands low by default";

    CSubtitlesPreferencesDlg page;
    page.CreateModeless();
    view->Options().ConnectMediaPage(page);
    page.ExchangeWithOwner(true);
    page.show();
    const auto click = [&](int id) {
        CWnd* c = page.GetDlgItem(id);
        ASSERT_NE(c, nullptr);
        QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(6, c->height() / 2));
        QApplication::processEvents();
    };
    click(CSubtitlesPreferencesDlg::IDC_OVERRIDE_PLACEMENT);
    CWnd* y = page.GetDlgItem(CSubtitlesPreferencesDlg::IDC_Y);
    y->setFocus();
    QTest::keyClick(y, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(y, QStringLiteral("25"));
    click(CSubtitlesPreferencesDlg::IDC_OVERRIDE_FONT);
    SetFontDialogHook([](const FontDialogRequest&, FontRecord& font, uint32_t& color) {
        font.family = QStringLiteral("DejaVu Sans");
        font.pixelSize = 24;
        color = 0x0000FF;  // red
        return 1;
    });
    click(CSubtitlesPreferencesDlg::IDC_CHOOSE_FONT);
    SetFontDialogHook(nullptr);
    click(CSubtitlesPreferencesDlg::IDC_APPLY_NOW);
    page.ExchangeWithOwner(false);
    page.hide();
    view->activateWindow();

    StepTo(41);
    const QImage shown = ShownFrame(41);
    ASSERT_FALSE(shown.isNull());
    const QImage plain = Plain(41);
    ASSERT_EQ(shown.size(), plain.size());
    int upper = 0, lower = 0, red = 0;
    for (int py = 0; py < shown.height(); ++py)
        for (int px = 0; px < shown.width(); ++px) {
            const QRgb a = shown.pixel(px, py), b = plain.pixel(px, py);
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            if (d <= 60)
                continue;
            ++(py < shown.height() / 2 ? upper : lower);
            red += qRed(a) > 180 && qGreen(a) < 90 && qBlue(a) < 90;
        }
    EXPECT_GT(upper, 30);
    EXPECT_EQ(lower, 0);
    EXPECT_GT(red, 10) << "the chosen colour";
}

} // namespace

// A film without subtitles of its own and a SubRip file beside it ("film.mp4", "film.srt"), as a
// user keeps them: the stream window lists the side file among the subtitle streams, the
// preview shows its cues, and the window's preview box takes them off again.
class SideSubtitlePreview : public SubtitlePreview {
protected:
    QString Film() const override { return QStringLiteral("mp4_h264_2aac.mp4"); }
    QString FilmPath() override
    {
        const QString film = dir.filePath(QStringLiteral("film.mp4"));
        if (!QFile::copy(FixturePath(Film()), film) || !QFile::copy(FixturePath(QStringLiteral("subs.srt")), dir.filePath(QStringLiteral("film.srt"))))
            return QString();
        return film;
    }
    QTemporaryDir dir;
};

TEST_F(SideSubtitlePreview, TheFileBesideTheFilmIsListedAndItsCuesShow)
{
    CDialogStreamSelection* panel = nullptr;
    ASSERT_TRUE(WaitForEvents([&] {
        panel = editing->StreamChoice()->StreamSelection();
        return panel && panel->AreStreamsSet();
    }, 20000));
    ASSERT_NE(panel->GetStreamByIndex(2, 0), nullptr) << "the side file is a subtitle row";
    EXPECT_EQ(QFileInfo(panel->GetStreamByIndex(2, 0)->strInfo).fileName(), QStringLiteral("film.srt"));
    EXPECT_EQ(panel->GetActiveStreamIndex(2), 0);
    ASSERT_TRUE(editing->Session().Player()->HasSubtitles()) << "the overlay draws the side file";

    StepTo(40);  // in the first cue (1.0 s to 2.5 s)
    QImage img = ShownFrame(40);
    ASSERT_FALSE(img.isNull());
    EXPECT_GT(Differing(img, 40), 30);
    StepTo(80);  // between cues
    img = ShownFrame(80);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(Differing(img, 80), 0);

    // The row's preview box, as the user clicks it, takes the cues off.
    panel->show();
    QApplication::processEvents();
    CStreamElement* row = nullptr;
    for (CStreamElement* r : panel->GetTracksPanel()->GetRows())
        if (r->GetRecord() == panel->GetStreamByIndex(2, 0))
            row = r;
    ASSERT_NE(row, nullptr) << "the window shows the side file's row";
    if (const QString shots = qEnvironmentVariable("VANTOREL_SCREENSHOT_DIR"); !shots.isEmpty())
        panel->grab().save(QDir(shots).filePath(QStringLiteral("streams_side_subtitles.png")));
    const CMpegPlayerAdv* before = editing->Session().Player();
    QTest::mouseClick(row->GetPreviewBox(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(WaitForEvents([&] { return editing->Session().Player() != before; }, 20000));
    EXPECT_EQ(panel->GetActiveStreamIndex(2), -1);
    EXPECT_FALSE(editing->Session().Player()->HasSubtitles());
    panel->hide();
}
