// Where a save writes, as the user names it in the save dialog: never over a file a tab has
// open, and never under an extension that names another container than the file holds.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "MediaOracle.h"
#include "app/ViewControls.h"
#include "controls/SkinTabs.h"
#include "dialogs/SeparateInitialPath.h"
#include "dialogs/StreamSelection.h"
#include "dialogs/StreamSelectionPanel.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "platform/shell/FileDialogs.h"
#include "prefs/GifExportSettingsDlg.h"
#include "workspace/ProjectTabs.h"
#include "workspace/ViewSettings.h"
#include "workspace/WorkspaceEditing.h"

namespace {

class SaveTargets : public MainWindowTest {
protected:
    QString Copy(const char* fixture, const QString& name)
    {
        const QString path = out.filePath(name);
        EXPECT_TRUE(QFile::copy(FixturePath(QString::fromLatin1(fixture)), path)) << fixture;
        return path;
    }
    static QByteArray Hash(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5) : QByteArray();
    }
    // File > Save Media File As, the dialog answered with name; true once the run has ended or
    // a box told why none began.
    bool SaveAs(const QString& name)
    {
        saveAnswer = name;
        yesNoAnswer = IDYES;
        QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
        const qsizetype told = boxes.size();
        if (!ChooseFromFileMenu(ID_SAVE_MEDIA_FILE_AS))
            return false;
        return QTest::qWaitFor([&] { return !finished.isEmpty() || boxes.size() > told; }, 60000) && WaitSettled();
    }
    // The files the folder holds but did not hold before.
    QStringList NewFiles(const QStringList& before) const
    {
        QStringList now = QDir(out.path()).entryList(QDir::Files | QDir::Hidden);
        now.removeIf([&](const QString& f) { return before.contains(f); });
        return now;
    }
};

// Fault: a save could write over the file another tab has open; only the active tab's own
// source was refused.
TEST_F(SaveTargets, NoSaveWritesOverAFileAnotherTabHasOpen)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_anamorphic.mp4"));
    const QString first = Copy("mp4_h264_2aac.mp4", QStringLiteral("first.mp4"));
    const QString other = Copy("mp4_h264_anamorphic.mp4", QStringLiteral("other.mp4"));
    ASSERT_TRUE(OpenDecided(first));
    const int firstTab = Tabs().GetCurrentItem();
    openAnswers = {other};
    Key(Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([] { return Grid()->GetItemCount() >= 2 && Settled(); }, 30000));
    openAnswers.clear();
    ASSERT_TRUE(WaitSettled());
    // The other file's tab is the one being edited; the first file stays open in its own.
    if (View().OpenedFile().GetInputFileName() != other) {
        const std::vector<int> tabs = Tabs().GetEditingItems();
        for (int id : tabs) {
            if (id != firstTab && View().OpenedFile().GetInputFileName() != other) {
                ASSERT_TRUE(ClickTab(id));
            }
        }
    }
    ASSERT_EQ(View().OpenedFile().GetInputFileName(), other);
    ASSERT_TRUE(Tabs().GetFileList(firstTab)) << "the first file's tab is still there";
    Key(Qt::Key_Right);
    Key(Qt::Key_N);
    const QByteArray before = Hash(first);
    boxes.clear();
    ASSERT_TRUE(SaveAs(first));
    EXPECT_EQ(Hash(first), before) << "the first tab's source was written over";
    EXPECT_TRUE(boxes.join(u'|').contains(QStringLiteral("cannot be the source file"))) << boxes.join(u'|').toStdString();
}

// Fault: the container followed the chosen type, not the typed name: "big2.mkv" typed with the
// MP4 type chosen was written as MP4, and a ".mp4" name took Matroska. A name of a type the
// dialog offers gets that type; any other gets the chosen type's extension added.
TEST_F(SaveTargets, TheWrittenFilesExtensionNamesItsContainer)
{
    const struct {
        const char* fixture;
        const char* source;
        const char* typed;
        const char* written;
        const char* format;  // ffprobe's format name of the written file
    } rows[] = {
        {"mp4_h264_2aac.mp4", "film.mp4", "big2.mkv", "big2.mkv.mp4", "mov,mp4,m4a,3gp,3g2,mj2"},
        {"mkv_h264_aac.mkv", "film.mkv", "big3.mp4", "big3.mp4.mkv", "matroska,webm"},
        {"mkv_h264_aac.mkv", "film2.mkv", "plain.mkv", "plain.mkv", "matroska,webm"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(row.fixture));
        const QString source = Copy(row.fixture, QString::fromLatin1(row.source));
        ASSERT_TRUE(OpenDecided(source));
        Key(Qt::Key_Right);
        Key(Qt::Key_N);
        const QStringList before = QDir(out.path()).entryList(QDir::Files | QDir::Hidden);
        ASSERT_TRUE(SaveAs(out.filePath(QString::fromLatin1(row.typed))));
        EXPECT_EQ(NewFiles(before), QStringList {QString::fromLatin1(row.written)});
        const ProbedFile probed = Probe(out.filePath(QString::fromLatin1(row.written)), false);
        EXPECT_TRUE(probed.ok);
        EXPECT_EQ(probed.format, QString::fromLatin1(row.format));
        // The next row starts as the next test would: a file joins only a library of its kind.
        Parts()->Opening().CloseMediaFile();
        Tabs().ResetTimelineItems();
        ASSERT_TRUE(WaitSettled());
    }
}

// Fault: the save dialog offered a sound saved alone only for MP3, MPEG audio as ".mpa", PCM,
// AAC and AC-3; DTS, Windows Media Audio and Vorbis had no such type. The dialog now
// offers each as its format's own file, and a name of that type writes the sound alone.
TEST_F(SaveTargets, TheSaveDialogOffersEachSoundAloneAsItsOwnFile)
{
    const struct {
        const char* fixture;
        const char* source;
        const char* type;   // the dialog's type for the sound alone
        const char* saved;  // saved under this name (none where the source's own type has it)
        const char* codec;
    } rows[] = {
        {"mkv_h264_dts.mkv", "film.mkv", "|Audio Only (*.dts)|*.dts", "sound.dts", "dts"},
        {"ts_h264_sweep_mp2.ts", "film.ts", "|Audio Only (*.mp1)|*.mp1", "sound.mp1", "mp2"},
        {"asf_wmv2_wmav2.wmv", "film.wmv", "|Audio Only (*.wma)|*.wma", "sound.wma", "wmav2"},
        {"webm_vp8_vorbis.webm", "film.webm", "|Audio Only (*.webm)|*.webm", nullptr, nullptr},
    };
    QString shownFilter;
    SetFileDialogHook([&](const FileDialogRequest& request, QStringList& answer) {
        if (request.open)
            return SHELL_IDCANCEL;
        shownFilter = request.filter;
        if (saveAnswer.isEmpty())
            return SHELL_IDCANCEL;
        answer = QStringList {saveAnswer};
        return SHELL_IDOK;
    });
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fixture);
        VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(row.fixture));
        ASSERT_TRUE(OpenDecided(Copy(row.fixture, QString::fromLatin1(row.source))));
        Key(Qt::Key_Right);
        Key(Qt::Key_N);
        shownFilter.clear();
        const QString saved = row.saved ? out.filePath(QString::fromLatin1(row.saved)) : QString();
        if (row.saved) {
            ASSERT_TRUE(SaveAs(saved));
        } else {
            saveAnswer.clear();  // the dialog is looked at and cancelled
            ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_MEDIA_FILE_AS));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !shownFilter.isEmpty(); }, 10000));
            ASSERT_TRUE(WaitSettled());
        }
        EXPECT_TRUE(shownFilter.contains(QString::fromLatin1(row.type))) << shownFilter.toStdString();
        if (row.saved) {
            const ProbedFile probed = Probe(saved, false);
            ASSERT_TRUE(probed.ok);
            ASSERT_EQ(probed.streams.size(), 1u);
            EXPECT_EQ(probed.streams[0].type, QStringLiteral("audio"));
            EXPECT_EQ(probed.streams[0].codec, QString::fromLatin1(row.codec));
        }
        Parts()->Opening().CloseMediaFile();
        Tabs().ResetTimelineItems();
        ASSERT_TRUE(WaitSettled());
    }
}

// Fault: the save dialog for a Matroska film whose sound alone is a WebM file (H.264, two
// Vorbis sounds, SubRip) came up on "Audio Only (*.webm)", a type of the source's own container
// type, so Enter wrote the sound alone. It comes up on the source's own container, Enter writes
// the film with every chosen stream, and each next save is proposed the next number.
TEST_F(SaveTargets, TheSaveDialogComesUpOnTheSourcesOwnContainer)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mkv_h264_2vorbis_srt.mkv"));
    ASSERT_TRUE(OpenDecided(Copy("mkv_h264_2vorbis_srt.mkv", QStringLiteral("film.mkv"))));
    ASSERT_TRUE(QTest::qWaitFor(mainroad::StreamsListed, 10000));
    Key(Qt::Key_Right);
    Key(Qt::Key_N);
    QString shownType;
    QStringList proposed;
    SetFileDialogHook([&](const FileDialogRequest& request, QStringList& answer) {
        if (request.open || !request.options)
            return SHELL_IDCANCEL;
        // The user looks at the type and the name offered and presses Enter.
        const QStringList parts = request.filter.split(u'|');
        const int type = request.options->TypeNumber();
        shownType = type >= 1 && 2 * type - 2 < parts.size() ? parts[2 * type - 2] : QString();
        proposed << request.options->FileName();
        answer = QStringList {out.filePath(request.options->FileName())};
        return SHELL_IDOK;
    });
    for (int save = 0; save < 3; ++save) {
        SCOPED_TRACE(save);
        QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
        ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_MEDIA_FILE_AS));
        ASSERT_TRUE(!finished.isEmpty() || finished.wait(60000)) << boxes.join(u'|').toStdString();
        ASSERT_TRUE(WaitSettled());
        EXPECT_EQ(shownType, QStringLiteral("mkv files (*.mkv)"));
        ASSERT_EQ(proposed.size(), save + 1);
        const ProbedFile probed = Probe(out.filePath(proposed.back()), false);
        ASSERT_TRUE(probed.ok) << proposed.back().toStdString();
        EXPECT_EQ(probed.format, QStringLiteral("matroska,webm"));
        QStringList kinds;
        for (const ProbedStream& stream : probed.streams)
            kinds << stream.type;
        EXPECT_EQ(kinds, (QStringList {QStringLiteral("video"), QStringLiteral("audio"), QStringLiteral("audio"),
                                       QStringLiteral("subtitle")}));
    }
    // After a numbered name ("film_0004.mkv") the next is "film_0005.mkv": the number moves on
    // by one. (The first proposal may be the last output's name as it stands.)
    const auto number = [](const QString& name) { return QFileInfo(name).completeBaseName().right(4).toInt(); };
    EXPECT_GT(number(proposed.at(1)), 0) << proposed.join(u' ').toStdString();
    EXPECT_EQ(number(proposed.at(2)), number(proposed.at(1)) + 1) << proposed.join(u' ').toStdString();
}

// Fault: the save of a sound-only type kept the first chosen sound whatever the type stood for,
// unless the user chose under the save dialog's "Select Streams...": with every sound ticked,
// "s.wav", the FLAC sound's type, wrote the AAC sound into a WAV file, and "s.mp1", the MP2
// sound's type of a DVD, was refused: the AC-3 sound cannot be written as MPEG audio. The file
// holds the sound its type stands for; a sound chosen for the type under "Select Streams..."
// stays, also when it is not the type's first.
TEST_F(SaveTargets, ASaveToASoundOnlyTypeWritesTheSoundTheTypeStandsFor)
{
    const struct {
        const char* fixture;
        const char* source;
        const char* named;     // in the save dialog: its extension picks the type
        bool secondUnderType;  // Select Streams...: the type's first sound swapped for its second
        const char* codec;     // of the file's one stream, as ffprobe names it
        int sampleRate;        // 0 any
    } rows[] = {
        {"mkv_h264_aac_flac.mkv", "film.mkv", "s.wav", false, "flac", 0},
        {"ps_mpeg2_ac3_mp2.vob", "film.vob", "s.mp1", false, "mp2", 0},
        {"mkv_h264_2aac_srt.mkv", "two.mkv", "s.aac", true, "aac", 44100},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.named);
        VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(row.fixture));
        ASSERT_TRUE(OpenDecided(Copy(row.fixture, QString::fromLatin1(row.source))));
        ASSERT_TRUE(QTest::qWaitFor(mainroad::StreamsListed, 10000));
        Key(Qt::Key_Right);
        Key(Qt::Key_N);
        const QString saved = out.filePath(QString::fromLatin1(row.named));
        bool chosenUnderType = false;
        if (row.secondUnderType) {
            onDialog = [&](CDialog* d) {
                auto* window = qobject_cast<CDialogStreamSelection*>(d);
                if (!window)
                    return int(IDCANCEL);
                // A sound-only type keeps one sound: a click on the second takes it instead of the first.
                for (CStreamElement* line : window->GetTracksPanel()->GetRows())
                    if (line->GetRecord() == window->GetStreamByIndex(1, 1))
                        QTest::mouseClick(line->GetEditingBox(), Qt::LeftButton, {}, QPoint(5, 5));
                QCoreApplication::processEvents();
                chosenUnderType = window->GetStreamByIndex(1, 1)->bEditing && !window->GetStreamByIndex(1, 0)->bEditing;
                QTest::mouseClick(window->GetOKButton(), Qt::LeftButton);
                return kRunModalLoop;
            };
            SetFileDialogHook([&](const FileDialogRequest& request, QStringList& answer) {
                if (request.open || !request.options)
                    return SHELL_IDCANCEL;
                const QString ext = QStringLiteral(".") + QFileInfo(saved).suffix();
                for (int type = 1; type < 16 && !request.options->FileName().endsWith(ext); ++type)
                    request.options->SelectType(type);
                request.options->Click(IDC_SAVEFILE_SELECT_STREAMS);
                answer = QStringList {saved};
                return SHELL_IDOK;
            });
        }
        ASSERT_TRUE(SaveAs(saved));
        onDialog = nullptr;
        EXPECT_EQ(chosenUnderType, row.secondUnderType) << "the type's second sound alone ticked under Select Streams...";
        const ProbedFile probed = Probe(saved, false);
        ASSERT_TRUE(probed.ok) << boxes.join(u'|').toStdString();
        ASSERT_EQ(probed.streams.size(), 1u);
        EXPECT_EQ(probed.streams[0].type, QStringLiteral("audio"));
        EXPECT_EQ(probed.streams[0].codec, QString::fromLatin1(row.codec));
        if (row.sampleRate) {
            EXPECT_EQ(probed.streams[0].sampleRate, row.sampleRate);
        }
        Parts()->Opening().CloseMediaFile();
        Tabs().ResetTimelineItems();
        ASSERT_TRUE(WaitSettled());
    }
}

// With the first sound unticked in Edit > Stream Selection and the subtitles left ticked, the
// saved file holds the second sound and the subtitles: exactly the ticked streams, as a save
// with every stream ticked holds them all.
TEST_F(SaveTargets, TheSavedFileHoldsExactlyTheTickedStreams)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mkv_h264_2aac_srt.mkv"));
    const struct {
        const char* name;
        bool untickFirstSound;
        std::vector<std::pair<QString, int>> streams;  // type and sample rate, in the file's order
    } rows[] = {
        {"every_stream", false, {{"video", 0}, {"audio", 48000}, {"audio", 44100}, {"subtitle", 0}}},
        {"the_second_sound_and_the_subtitles", true, {{"video", 0}, {"audio", 44100}, {"subtitle", 0}}},
    };
    int copy = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString source = Copy("mkv_h264_2aac_srt.mkv", QStringLiteral("film%1.mkv").arg(++copy));
        ASSERT_TRUE(OpenDecided(source));
        ASSERT_TRUE(QTest::qWaitFor(mainroad::StreamsListed, 10000));
        bool shown = false;
        onDialog = [&](CDialog* d) {
            auto* window = qobject_cast<CDialogStreamSelection*>(d);
            if (!window)
                return int(IDCANCEL);
            shown = true;
            for (CStreamElement* line : window->GetTracksPanel()->GetRows())
                if (row.untickFirstSound && line->GetRecord() == window->GetStreamByIndex(1, 0)
                    && line->GetEditingBox()->GetCheck() == BST_CHECKED) {
                    QTest::mouseClick(line->GetEditingBox(), Qt::LeftButton, {}, QPoint(5, 5));
                    QCoreApplication::processEvents();
                }
            return int(IDOK);
        };
        ASSERT_TRUE(mainroad::ChooseFromSubMenu(1, ID_STREAM_SELECTION));
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown; }, 5000));
        onDialog = nullptr;
        ASSERT_TRUE(WaitSettled());
        Key(Qt::Key_Right);
        Key(Qt::Key_N);
        const QString saved = out.filePath(QStringLiteral("kept%1.mkv").arg(copy));
        ASSERT_TRUE(SaveAs(saved));
        const ProbedFile probed = Probe(saved, false);
        ASSERT_TRUE(probed.ok);
        std::vector<std::pair<QString, int>> streams;
        for (const ProbedStream& stream : probed.streams)
            streams.emplace_back(stream.type, stream.sampleRate);
        EXPECT_EQ(streams, row.streams);
        // The next row starts as the next test would: a file joins only a library of its kind.
        Parts()->Opening().CloseMediaFile();
        Tabs().ResetTimelineItems();
        ASSERT_TRUE(WaitSettled());
    }
}

// A file chosen from the recent list while the preview is built again after a save opens once
// the preview is back. Before the mend the open was refused without a word: the user's click
// was lost (and a test that opened right after a save waited in vain).
TEST_F(SaveTargets, AnOpenAskedWhileThePreviewComesBackAfterASaveIsCarriedOut)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mkv_h264_aac.mkv"));
    const QString first = Copy("mkv_h264_aac.mkv", QStringLiteral("first.mkv"));
    const QString next = Copy("mkv_h264_aac.mkv", QStringLiteral("next.mkv"));
    ASSERT_TRUE(OpenDecided(first));
    Key(Qt::Key_Right);
    Key(Qt::Key_N);
    // The click comes at the first turn of the event loop that finds the preview coming back.
    bool asked = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (asked || !Parts()->Session().IsRestoring())
            return;
        asked = true;
        EXPECT_TRUE(mainroad::ChooseRecentFile(next));
    });
    QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
    poll.start();
    ASSERT_TRUE(SaveAs(out.filePath(QStringLiteral("kept.mkv"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked; }, 30000)) << "the preview was never built again";
    poll.stop();
    ASSERT_TRUE(!opened.isEmpty() || opened.wait(20000)) << "the open was dropped";
    EXPECT_TRUE(opened.takeFirst().at(0).toBool());
    ASSERT_TRUE(WaitSettled());
    EXPECT_EQ(View().OpenedFile().GetInputFileName(), next);
}

// Fault: the GIF page's values never reached the engine (the run handed it zeros): every
// picture of the kept time went into the animation, whatever the page said.
// Fault: "Override fps" at 15 over a long kept part wrote fewer pictures at a slower pace: the
// frames count, set under "Save equidistant frames", bounds every mode, and the page did not say
// so. It says so below the modes.
TEST_F(SaveTargets, AGifSavedTakesTheGifPagesModeRateAndCount)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mkv_h264_ntsc.mkv"));  // 29.97 pictures a second
    const struct {
        const char* name;
        int mode;  // the radio clicked
        const char* fps;
        const char* frames;
        const char* delay;
        int pictures;
        double seconds;
    } rows[] = {
        {"override_fps", CGifExportSettingsDlg::IDC_OVERRIDE_FPS, "5", "200", "100", 10, 2.0},
        {"equidistant", CGifExportSettingsDlg::IDC_EQUIDISTANT, "10", "4", "25", 4, 1.0},
    };
    int copy = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString source = Copy("mkv_h264_ntsc.mkv", QStringLiteral("clip%1.mkv").arg(++copy));
        ASSERT_TRUE(OpenDecided(source));
        auto* page = OpenPreferencesPage<CGifExportSettingsDlg>();
        ASSERT_TRUE(page);
        const auto* note = qobject_cast<CSkinStatic*>(page->GetDlgItem(CGifExportSettingsDlg::IDC_FRAMES_NOTE));
        ASSERT_TRUE(note) << "the page does not say how the frames count and a pace combine";
        EXPECT_TRUE(note->isVisible());
        EXPECT_EQ(note->GetText(), QStringLiteral("The frames count is the most pictures every mode takes: a faster pace is "
                                                  "slowed down so that the pictures still span the kept time."));
        const auto type = [page](int id, const char* text) {
            CWnd* edit = page->GetDlgItem(id);
            ASSERT_TRUE(edit);
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(edit, Qt::Key_Delete);
            QTest::keyClicks(edit, QString::fromLatin1(text));
        };
        type(CGifExportSettingsDlg::IDC_FPS, row.fps);
        type(CGifExportSettingsDlg::IDC_FRAMES, row.frames);
        type(CGifExportSettingsDlg::IDC_DURATION, row.delay);
        CWnd* radio = page->GetDlgItem(row.mode);
        ASSERT_TRUE(radio);
        QTest::qWait(50);  // the page's first showing lays its controls out
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
        QApplication::processEvents();
        EXPECT_EQ(page->GetExportMode(), row.mode == CGifExportSettingsDlg::IDC_EQUIDISTANT ? 0 : 1) << "the radio's click";
        ClosePreferences();
        EXPECT_EQ(View().Options().Get().GifFps, QByteArray(row.fps).toInt());
        EXPECT_EQ(View().Options().Get().GifMaxFrames, QByteArray(row.frames).toInt());
        EXPECT_EQ(View().Options().Get().GifDelay, QByteArray(row.delay).toInt());
        EXPECT_EQ(View().Options().Get().GifExportMode, row.mode == CGifExportSettingsDlg::IDC_EQUIDISTANT ? 0 : 1);
        // The keys go to the timeline, where the user's click would put them.
        View().ControlSet().SliderWindow()->setFocus();
        Key(Qt::Key_Right);
        Key(Qt::Key_Right);
        Key(Qt::Key_N);
        const QString saved = out.filePath(QStringLiteral("anim%1.gif").arg(copy));
        ASSERT_TRUE(SaveAs(saved));
        const QJsonArray packets = ProbeJson(saved, {QStringLiteral("-show_packets")}).value(QStringLiteral("packets")).toArray();
        double seconds = 0;
        for (const auto& p : packets)
            seconds += p.toObject().value(QStringLiteral("duration_time")).toString().toDouble();
        EXPECT_NEAR(packets.size(), row.pictures, 1);
        EXPECT_NEAR(seconds, row.seconds, 0.26);  // within a picture
        Parts()->Opening().CloseMediaFile();
        Tabs().ResetTimelineItems();
        ASSERT_TRUE(WaitSettled());
    }
    View().Options().UpdateSettings([](ViewSettings& o) {
        const ViewSettings defaults;
        o.GifExportMode = defaults.GifExportMode;
        o.GifFps = defaults.GifFps;
        o.GifMaxFrames = defaults.GifMaxFrames;
        o.GifDelay = defaults.GifDelay;
    });
}

// Fault: a transport stream cut from a begin marker to the end (End, then the end marker's
// button) kept a stray piece: the file's last picture after the kept part.
TEST_F(SaveTargets, ACutToTheEndLeavesNoStrayLastPicture)
{
    for (const char* fixture : {"ts_h264_aac.ts", "mp4_h264_2aac.mp4"}) {
        SCOPED_TRACE(fixture);
        VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(fixture));
        const QString name = QString::fromLatin1(fixture);
        const QString source = Copy(fixture, QStringLiteral("tail-") + name);
        ASSERT_TRUE(OpenDecided(source));
        Key(Qt::Key_Home);
        for (int i = 0; i < 5; ++i)
            Key(Qt::Key_Right);
        const auto click = [](int id) {
            CWnd* button = View().ControlSet().Get(id);
            ASSERT_TRUE(button && button->isEnabled());
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        };
        click(IDC_ADD_BEGIN_MARKER_BUTTON);
        Key(Qt::Key_End);
        click(IDC_ADD_END_MARKER_BUTTON);
        const QString saved = out.filePath(QStringLiteral("kept-") + name);
        ASSERT_TRUE(SaveAs(saved));
        const DecodedVideo all = DecodeFrameNumbers(source);
        const DecodedVideo kept = DecodeFrameNumbers(saved);
        ASSERT_TRUE(all.opened && kept.opened);
        ASSERT_FALSE(kept.frames.empty());
        EXPECT_EQ(std::count(kept.frames.begin(), kept.frames.end(), all.frames.back()), 0)
            << "the last picture came along: " << ::testing::PrintToString(kept.frames);
        EXPECT_LT(*std::max_element(kept.frames.begin(), kept.frames.end()), 6 * 25) << "only the first five seconds are kept";
        Parts()->Opening().CloseMediaFile();
        Tabs().ResetTimelineItems();
        ASSERT_TRUE(WaitSettled());
    }
}

} // namespace
