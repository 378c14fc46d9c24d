// The preview streams chosen in the stream window go into the project the user saves, and the
// project, loaded again, shows them: the window ticks them and the preview plays them (the
// subtitle choice, which no kept stream of the project records, included).
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "dialogs/StreamSelection.h"
#include "dialogs/StreamSelectionPanel.h"
#include "project/XTLParser.h"
#include "player/MpegPlayer.h"
#include "workspace/ViewTelemetry.h"
#include "workspace/WorkspaceProjects.h"
#include "workspace/WorkspaceSaveCommands.h"
#include "workspace/WorkspaceStreamChoice.h"

namespace {

const QString kFilm = QStringLiteral("mp4_h264_2aac.mp4");  // 440 Hz at 48 kHz, 880 Hz at 44.1 kHz

class ProjectPreviewStreams : public MainWindowTest {
protected:
    static CDialogStreamSelection* Window() { return Parts()->StreamChoice()->StreamSelection(); }
    // The window shows the choice, no open is under way, and the log chosen is not drawn.
    static bool Settled(int audio, int text)
    {
        const CDialogStreamSelection* w = Window();
        const CMpegPlayerAdv* player = Parts()->Session().Player();
        return w && w->AreStreamsSet() && w->GetActiveStreamIndex(1) == audio && w->GetActiveStreamIndex(2) == text
               && !Parts()->Opening().IsOpening() && player && (text != 1 || !player->HasSubtitles());
    }
    static std::string State()
    {
        const CDialogStreamSelection* w = Window();
        const CMpegPlayerAdv* player = Parts()->Session().Player();
        return "audio " + std::to_string(w ? w->GetActiveStreamIndex(1) : -2) + ", subtitles "
               + std::to_string(w ? w->GetActiveStreamIndex(2) : -2) + ", drawn "
               + std::to_string(player ? int(player->HasSubtitles()) : -1);
    }
    // Edit > Stream Selection; the preview box of the (kind, index) row clicked, then OK. A
    // picture or sound choice opens the file again.
    bool ClickPreviewBox(int kind, int index)
    {
        QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
        const CMpegPlayerAdv* before = Parts()->Session().Player();
        bool clicked = false;
        onDialog = [&](CDialog* d) {
            if (auto* window = qobject_cast<CDialogStreamSelection*>(d))
                for (CStreamElement* row : window->GetTracksPanel()->GetRows())
                    if (row->GetRecord() == window->GetStreamByIndex(kind, index)) {
                        QTest::mouseClick(row->GetPreviewBox(), Qt::LeftButton, {}, QPoint(5, 5));
                        QCoreApplication::processEvents();  // the box posts its click
                        clicked = true;
                    }
            return int(IDOK);
        };
        const bool chosen = mainroad::ChooseFromSubMenu(kEditMenu, ID_STREAM_SELECTION);
        const bool shown = QTest::qWaitFor([&] { return clicked; }, 5000);
        onDialog = nullptr;
        // A subtitle choice builds the preview again in place.
        const bool preview = kind == 2 ? QTest::qWaitFor([&] { return Parts()->Session().Player() != before; }, 20000)
                                       : !opened.isEmpty() || opened.wait(20000);
        return chosen && shown && preview;
    }
    // The preview boxes ticked in the window, per kind, as the user sees them.
    std::vector<std::pair<int, int>> TickedInWindow()
    {
        std::vector<std::pair<int, int>> ticked;
        bool seen = false;
        onDialog = [&](CDialog* d) {
            if (auto* window = qobject_cast<CDialogStreamSelection*>(d))
                for (int kind = 0; kind < 3; ++kind)
                    for (int i = 0; i < window->GetStreamCount(kind); ++i)
                        for (CStreamElement* row : window->GetTracksPanel()->GetRows())
                            if (row->GetRecord() == window->GetStreamByIndex(kind, i) && row->GetPreviewBox()->GetCheck() == 1)
                                ticked.emplace_back(kind, i);
            seen = true;
            return int(IDOK);
        };
        EXPECT_TRUE(mainroad::ChooseFromSubMenu(kEditMenu, ID_STREAM_SELECTION));
        EXPECT_TRUE(QTest::qWaitFor([&] { return seen; }, 5000));
        onDialog = nullptr;
        return ticked;
    }
};

TEST_F(ProjectPreviewStreams, TheChosenPreviewStreamsAreSavedWithTheProjectAndShownWhenItIsLoaded)
{
    for (const QString& fixture : {kFilm, QStringLiteral("subs.srt"), QStringLiteral("gps_nmea.txt")})
        VANTOREL_REQUIRE_FIXTURE(fixture);
    // A camera film with a SubRip file and its GPS log beside it: subtitle streams 0 and 1.
    const QString film = out.filePath(QStringLiteral("ride.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(kFilm), film));
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("subs.srt")), out.filePath(QStringLiteral("ride.srt"))));
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("gps_nmea.txt")), out.filePath(QStringLiteral("ride.txt"))));
    ASSERT_TRUE(OpenThroughMenu(film));
    ASSERT_TRUE(QTest::qWaitFor([] { return Settled(0, 0); }, 20000));

    // The GPS log chosen in the window: no kept stream of the project records it.
    ASSERT_TRUE(ClickPreviewBox(2, 1));
    ASSERT_TRUE(QTest::qWaitFor([] { return Settled(0, 1); }, 30000)) << State();
    EXPECT_TRUE(View().Telemetry().IsGpsStreamChosen());

    saveAnswer = out.filePath(QStringLiteral("ride.ssp"));
    ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_PROJECT_AS));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(saveAnswer); }, 10000)) << boxes.join(QLatin1Char('|')).toStdString();
    QFile saved(saveAnswer);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    ASSERT_GE(bytes.size(), 2);
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    EXPECT_TRUE(text.contains(QStringLiteral("<preview_streams video=\"0\" audio=\"0\" text=\"1\" />"))) << text.toStdString();

    // Away from the film, then the project loaded as the user loads it.
    Parts()->Opening().CloseMediaFile();
    Tabs().ResetTimelineItems();
    ASSERT_TRUE(WaitSettled());
    openAnswer = saveAnswer;
    yesNoAnswer = IDNO;
    QSignalSpy applied(Parts()->Projects(), &CWorkspaceProjects::projectApplied);
    ASSERT_TRUE(ChooseFromFileMenu(ID_LOAD_PROJECT));
    ASSERT_TRUE(!applied.isEmpty() || applied.wait(60000));
    ASSERT_TRUE(applied.takeFirst().at(0).toBool()) << boxes.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([] { return Settled(0, 1) && View().Telemetry().IsGpsStreamChosen(); }, 30000)) << State();
    const std::vector<std::pair<int, int>> ticked = TickedInWindow();
    EXPECT_EQ(ticked, (std::vector<std::pair<int, int>> {{0, 0}, {1, 0}, {2, 1}}));
    EXPECT_TRUE(View().Telemetry().IsGpsStreamChosen());
}

} // namespace

namespace {

// Fault: another sound chosen re-opened the preview with no subtitle stream at all.
TEST_F(ProjectPreviewStreams, AnotherSoundChosenLeavesTheSubtitleChoiceAsItWas)
{
    const QString film = QStringLiteral("mkv_h264_2aac_srt.mkv");
    VANTOREL_REQUIRE_FIXTURE(film);
    ASSERT_TRUE(OpenThroughMenu(FixturePath(film)));
    ASSERT_TRUE(QTest::qWaitFor([] { return Settled(0, 0); }, 20000)) << State();
    ASSERT_TRUE(ClickPreviewBox(1, 1));
    EXPECT_TRUE(QTest::qWaitFor([] { return Settled(1, 0); }, 30000)) << State();
}

// The sounds a project's track keeps, its first and its further ones, are the ones the stream
// window ticks for keeping once the project is loaded: the save takes the track's.
TEST_F(ProjectPreviewStreams, TheWindowTicksTheSoundsTheProjectKeeps)
{
    VANTOREL_REQUIRE_FIXTURE(kFilm);
    const struct {
        int32_t audio;
        std::vector<int32_t> further;
        std::vector<int> ticked;
    } rows[] = {{2, {}, {1}}, {1, {}, {0}}, {1, {2}, {0, 1}}};
    int n = 0;
    for (const auto& row : rows) {
        QVL_TimeLine t;
        QVL_TimeLineTrack& track = t.groups.emplace_back().tracks.emplace_back();
        track.video = 1;
        track.audio = row.audio;
        track.audio_list = row.further;
        QVL_TimeLineClip clip;
        clip.src = FixturePath(kFilm);
        clip.stop = 4 * 10'000'000LL;
        track.clips = {clip};
        t.view.emplace();
        QVL_MediaList list;
        list.items.push_back({clip.src, QString()});
        t.view->media_library = list;
        t.view->timeline_files = list;
        QVL_TimeLines doc;
        doc.timelines.push_back(t);
        const QString project = out.filePath(QStringLiteral("kept%1.ssp").arg(n++));
        ASSERT_EQ(CXTLParser().WriteXTL(project, doc, nullptr, true), S_OK);

        openAnswer = project;
        yesNoAnswer = IDNO;
        QSignalSpy applied(Parts()->Projects(), &CWorkspaceProjects::projectApplied);
        ASSERT_TRUE(ChooseFromFileMenu(ID_LOAD_PROJECT));
        ASSERT_TRUE(!applied.isEmpty() || applied.wait(60000));
        ASSERT_TRUE(applied.takeFirst().at(0).toBool()) << boxes.join(QLatin1Char('|')).toStdString();
        ASSERT_TRUE(QTest::qWaitFor([] { return Window() && Window()->AreStreamsSet() && !Parts()->Opening().IsOpening(); }, 30000));

        std::vector<int> ticked;
        bool seen = false;
        onDialog = [&](CDialog* d) {
            if (auto* window = qobject_cast<CDialogStreamSelection*>(d))
                for (int i = 0; i < window->GetStreamCount(1); ++i)
                    for (CStreamElement* row : window->GetTracksPanel()->GetRows())
                        if (row->GetRecord() == window->GetStreamByIndex(1, i) && row->GetEditingBox()->GetCheck() == BST_CHECKED)
                            ticked.push_back(i);
            seen = true;
            return int(IDOK);
        };
        ASSERT_TRUE(mainroad::ChooseFromSubMenu(kEditMenu, ID_STREAM_SELECTION));
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen; }, 5000));
        onDialog = nullptr;
        EXPECT_EQ(ticked, row.ticked) << "track audio " << row.audio;
    }
}

} // namespace
