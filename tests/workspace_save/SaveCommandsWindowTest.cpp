// The save commands through the main window as a user gives them: the menus, the buttons, the
// save dialog answered, the run waited for, and every output read back (ffprobe, the frame
// numbers in its pixels, its cues). Also the batch list and a task list's run, the stream
// choice reaching the output, the screenshot, the frame-accuracy item and a Windows Media
// file without an index.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "app/FrameCommands.h"
#include "app/ViewControls.h"
#include "controls/SkinEditFrames.h"
#include "app/ViewMenuCommands.h"
#include "batch/TaskListDialog.h"
#include "components/editengine/EditEngine.h"
#include "saving/EngineConnection.h"
#include "components/editengine/EditEngineIds.h"
#include "components/editengine/EditEngineRegistration.h"
#include "core/ComponentFactory.h"
#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "MediaOracle.h"
#include "app/AppServices.h"
#include "app/VantorelApp.h"
#include "core/XmlDocHelper.h"
#include "dialogs/BrowseRepairDlg.h"
#include "dialogs/DialogProgress.h"
#include "dialogs/IndexerWindow.h"
#include "dialogs/SeparateInitialPath.h"
#include "dialogs/StreamSelection.h"
#include "dialogs/StreamSelectionPanel.h"
#include "media/MediaTypeChecker.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "saving/SaveCommands.h"
#include "project/XTLParser.h"
#include "platform/shell/ShellOpen.h"
#include "platform/win/Menu.h"
#include "dialogs/RunDialogs.h"
#include "workspace/BatchManagerWindow.h"
#include "workspace/ProjectTabs.h"
#include "workspace/StreamChange.h"
#include "workspace/ViewSettings.h"
#include "workspace/WorkspaceSaveCommands.h"
#include "workspace/WorkspaceStreamChoice.h"

namespace {

constexpr int kFirst = 25, kSecond = 60;  // the cut fragment, in frame steps of 40 ms
const QString kMp4 = QStringLiteral("mp4_h264_2aac.mp4");

std::vector<int> Frames(int from, int to)  // [from, to]
{
    std::vector<int> out;
    for (int f = from; f <= to; ++f)
        out.push_back(f);
    return out;
}

std::vector<int> Joined(std::vector<int> a, const std::vector<int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The first key picture shown at or before a time of the source (seconds): a key-frame cut's
// output starts there.
int KeyFrameAtOrBefore(const QString& fixture, double seconds)
{
    const DecodedVideo v = DecodeFrameNumbers(FixturePath(fixture));
    int frame = 0;
    for (size_t i = 0; i < v.frames.size(); ++i)
        if (v.key[i] && v.times[i] <= seconds + 1e-4)
            frame = v.frames[i];
    return frame;
}

// The real engine, whose run takes seconds to end once it is stopped, as on a slow disk: the
// end it reports after a Stop comes late, on the engine's own thread.
class CSlowToStopEngine final : public ITrimmerObjControl, public IModuleConfig {
public:
    static constexpr std::chrono::milliseconds kStopTakes {3000};

    CSlowToStopEngine()
    {
        CreateEditEngine(IID_ITrimmerObjControl, reinterpret_cast<void**>(m_engine.GetAddressOf()));
        m_engine.As(IID_IModuleConfig, m_config);
    }
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_ITrimmerObjControl)
            *ppv = static_cast<ITrimmerObjControl*>(this);
        else if (riid == IID_IModuleConfig)
            *ppv = static_cast<IModuleConfig*>(this);
        else
            return (*ppv = nullptr), E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT Start() override { return m_engine->Start(); }
    HRESULT Stop() override
    {
        m_relay->stopped = true;
        return m_engine->Stop();
    }
    HRESULT GetProgress(int32_t* percent) override { return m_engine->GetProgress(percent); }
    HRESULT SetCallback(ITrimmerObjControlCB* callback) override
    {
        m_relay->Set(callback);
        return m_engine->SetCallback(callback ? m_relay.Get() : nullptr);
    }
    HRESULT SetValue(const GUID* parameter, const VARIANT* value) override
    {
        if (parameter && value && *parameter == EEP_Callback) {
            auto* callback = value->vt == (VT_BYREF | VT_UI1) ? reinterpret_cast<ITrimmerObjControlCB*>(value->pbVal) : nullptr;
            m_relay->Set(callback);
            CVariant relayed = CVariant::FromPointer(static_cast<ITrimmerObjControlCB*>(m_relay.Get()));
            return m_config->SetValue(parameter, callback ? &relayed : value);
        }
        return m_config->SetValue(parameter, value);
    }
    HRESULT GetValue(const GUID* parameter, VARIANT* value) override { return m_config->GetValue(parameter, value); }
    HRESULT CommitChanges(VARIANT* reason) override { return m_config->CommitChanges(reason); }
    // A slow end after a Stop is under way on the engine's thread.
    static bool Stopping() { return s_stopsBegun > s_stopsEnded; }

private:
    static inline std::atomic<int> s_stopsBegun {0}, s_stopsEnded {0};

    // Hands the engine's calls on to the program's callback, the end after a Stop late.
    struct Relay final : ITrimmerObjControlCB {
        std::atomic<ULONG> refs {1};
        std::atomic<bool> stopped {false};
        std::mutex lock;  // guards target
        ComPtr<ITrimmerObjControlCB> target;

        void Set(ITrimmerObjControlCB* callback)
        {
            std::lock_guard guard(lock);
            target = callback;
        }
        ComPtr<ITrimmerObjControlCB> Target()
        {
            std::lock_guard guard(lock);
            return target;
        }
        HRESULT QueryInterface(REFIID riid, void** ppv) override
        {
            return QueryOneInterface<ITrimmerObjControlCB>(this, riid, IID_ITrimmerObjControlCB, ppv);
        }
        ULONG AddRef() override { return ++refs; }
        ULONG Release() override
        {
            const ULONG left = --refs;
            if (left == 0)
                delete this;
            return left;
        }
        HRESULT OnStart() override { return Target() ? Target()->OnStart() : S_OK; }
        HRESULT OnNotify() override { return Target() ? Target()->OnNotify() : S_OK; }
        HRESULT OnError(HRESULT code, const WCHAR* text) override { return Target() ? Target()->OnError(code, text) : S_OK; }
        HRESULT OnStop() override
        {
            if (stopped) {
                ++s_stopsBegun;
                std::this_thread::sleep_for(kStopTakes);
                ++s_stopsEnded;
            }
            const ComPtr<ITrimmerObjControlCB> to = Target();
            return to ? to->OnStop() : S_OK;
        }
    };

    std::atomic<ULONG> m_refs {1};
    ComPtr<Relay> m_relay = ComPtr<Relay>::Attach(new Relay);
    ComPtr<ITrimmerObjControl> m_engine;
    ComPtr<IModuleConfig> m_config;
};

// Puts the slow-stopping engine in the component factory for the life of the object.
struct SlowToStopEngineInFactory {
    SlowToStopEngineInFactory()
    {
        UnregisterComponentFactory(CLSID_QVLEditEngine);
        RegisterComponentFactory(CLSID_QVLEditEngine, QString(), QStringLiteral("Slow engine"), QStringLiteral("1.0.0.0"),
                                 []() -> IUnknown* { return static_cast<ITrimmerObjControl*>(new CSlowToStopEngine); });
    }
    ~SlowToStopEngineInFactory()
    {
        UnregisterComponentFactory(CLSID_QVLEditEngine);
        RegisterEditEngineComponent();
    }
};

// A copy of the Windows Media fixture cut inside its packets (damaged) or after them (without
// its index).
QString CutWindowsMediaCopy(const QTemporaryDir& out, const QString& name, int keepPercent)
{
    const QString copy = out.filePath(name);
    if (!QFile::copy(FixturePath(QStringLiteral("asf_wmv2_wmav2.wmv")), copy))
        return QString();
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    QFile f(copy);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const qint64 headerSize = qint64(qFromLittleEndian<quint64>(f.read(24).constData() + 16));
    f.seek(headerSize);
    const qint64 dataSize = qint64(qFromLittleEndian<quint64>(f.read(24).constData() + 16));
    f.close();
    return QFile::resize(copy, headerSize + dataSize * keepPercent / 100) ? copy : QString();
}

class SaveCommandsWindow : public MainWindowTest {
protected:
    static CWorkspaceSaveCommands& Commands() { return *Parts()->SaveCommands(); }
    static QAction* ControlItem(UINT id) { return FindMenuCommand(View().Menus().GetSubMenu(kControlMenu), id); }

    // The save dialog answered as a user does: Select Streams clicked, the proposed name kept in
    // named and the file saved under it in the output folder.
    void SaveIntoOutWithStreamChoice(QString& named)
    {
        SetFileDialogHook([this, &named](const FileDialogRequest& r, QStringList& result) {
            if (!r.options)
                return SHELL_IDCANCEL;
            r.options->Click(IDC_SAVEFILE_SELECT_STREAMS);
            named = r.options->FileName();
            result = QStringList {out.filePath(named)};
            return SHELL_IDOK;
        });
    }
    // Opens the file and waits for the analysis of its streams.
    bool OpenAnalysed(const QString& path)
    {
        QSignalSpy ready(Parts()->StreamChoice(), &CWorkspaceStreamChoice::streamsReady);
        return OpenThroughMenu(path) && (!ready.isEmpty() || ready.wait(20000));
    }
    // Opens the fixture and cuts the fragment between the frame steps kFirst and kSecond.
    void OpenAndMark(const QString& fixture)
    {
        ASSERT_TRUE(OpenAnalysed(FixturePath(fixture))) << boxes.join(QLatin1Char('|')).toStdString();
        MarkFragmentCut(kFirst, kSecond);
    }
    // Gives a command (a menu item, or a click on a button of the window) and waits for the
    // end of the run it starts; the outcome, -1 when none started.
    int RunAndWait(const std::function<void()>& give)
    {
        QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
        give();
        if (finished.isEmpty() && !QTest::qWaitFor([] { return Parts()->Saving().SaveRun() && Parts()->Saving().SaveRun()->IsRunning(); }, 60000)
            && finished.isEmpty())
            return -1;
        if (finished.isEmpty() && !finished.wait(60000))
            return -1;
        return finished.takeFirst().at(0).toInt();
    }
    static void ClickButton(int id)
    {
        // The Output button lives on the input/output panel: View > Panels shows it.
        if (id == IDC_OUTPUT_BUTTON && !View().Options().Get().ShowInputOutputPanel1)
            View().SendMessage(WM_COMMAND, MAKEWPARAM(ID_TOGGLE_INFO_PANEL, 0), 0);
        QWidget* button = View().ControlSet().Get(id);
        ASSERT_NE(button, nullptr) << id;
        ASSERT_TRUE(button->isVisible()) << id;
        ASSERT_TRUE(button->isEnabled()) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The frame-accuracy item flipped from the Control menu; true when it ends checked.
    static bool ToggleFrameAccuracy()
    {
        const bool before = ControlItem(ID_FRAME_ACCURACY)->isChecked();
        EXPECT_TRUE(ChooseFromMenu(kControlMenu, ID_FRAME_ACCURACY));
        // The frame hands the command on by a posted message.
        EXPECT_TRUE(QTest::qWaitFor([&] { return ControlItem(ID_FRAME_ACCURACY)->isChecked() != before; }, 10000));
        return ControlItem(ID_FRAME_ACCURACY)->isChecked();
    }
};

// Each fragment to its own numbered file, then the fragment under the cursor, from the File
// menu; key-frame cuts with the frame-accuracy item off, exact ones with it on.
TEST_F(SaveCommandsWindow, EachFragmentToItsOwnFileThenTheSelectedOne)
{
    VANTOREL_REQUIRE_FIXTURE(kMp4);
    OpenAndMark(kMp4);
    QAction* accuracy = ControlItem(ID_FRAME_ACCURACY);
    ASSERT_NE(accuracy, nullptr);
    EXPECT_TRUE(accuracy->isEnabled());
    EXPECT_TRUE(accuracy->isChecked()) << "the default mode cuts this source frame-accurately";
    EXPECT_FALSE(ToggleFrameAccuracy());

    // The cut fragment is asked about; No keeps it out.
    yesNoAnswer = IDNO;
    saveAnswer = out.filePath(QStringLiteral("part.mp4"));
    ASSERT_EQ(RunAndWait([] { ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_ALL_FRAGMENTS_AS)); }), 0)
        << boxes.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("Cut off")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Trimming process has been finished\\.\nTotal processing time: \\d\\d:\\d\\d$"))
                    .match(boxes[1]).hasMatch())
        << boxes[1].toStdString();
    EXPECT_EQ(DecodeFrameNumbers(out.filePath(QStringLiteral("part0001.mp4"))).frames, Frames(0, kFirst - 1));
    EXPECT_EQ(DecodeFrameNumbers(out.filePath(QStringLiteral("part0002.mp4"))).frames,
              Frames(KeyFrameAtOrBefore(kMp4, kSecond * 0.04), 249));
    EXPECT_FALSE(QFileInfo::exists(out.filePath(QStringLiteral("part0003.mp4"))));
    EXPECT_FALSE(Commands().IsListRun());

    // One frame into the last fragment: that fragment alone, cut on its frames.
    Key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_TRUE(ToggleFrameAccuracy());
    boxes.clear();
    saveAnswer = out.filePath(QStringLiteral("sel.mp4"));
    ASSERT_EQ(RunAndWait([] { ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_SELECTED_FRAGMENT_AS)); }), 0)
        << boxes.join(QLatin1Char('|')).toStdString();
    const QStringList written = QDir(out.path()).entryList({QStringLiteral("sel*.mp4")});
    ASSERT_EQ(written.size(), 1) << written.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^sel\\d{4}\\.mp4$")).match(written[0]).hasMatch()) << written[0].toStdString();
    EXPECT_EQ(DecodeFrameNumbers(out.filePath(written[0])).frames, Frames(kSecond, 249));
    ASSERT_EQ(boxes.size(), 1) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Trimming process has been finished."))) << boxes[0].toStdString();
}

// The kept fragments as one file from the output panel's button; the type the name was given
// in the save dialog decides what is kept: the whole edit, one kind of stream, a GIF.
struct KindRow {
    const char* name;
    const char* fixture;
    const char* output;
    const char* format;  // ffprobe's, empty for subtitles
    bool video, audio;
};

class KeptAsOneOfEachKind : public SaveCommandsWindow, public ::testing::WithParamInterface<KindRow> {};

TEST_P(KeptAsOneOfEachKind, WrittenWithTheStreamsOfItsType)
{
    const KindRow row = GetParam();
    const QString fixture = QString::fromLatin1(row.fixture);
    VANTOREL_REQUIRE_FIXTURE(fixture);
    OpenAndMark(fixture);
    saveAnswer = out.filePath(QString::fromLatin1(row.output));
    ASSERT_EQ(RunAndWait([] { ClickButton(IDC_OUTPUT_BUTTON); }), 0) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(QFileInfo::exists(saveAnswer));
    if (!*row.format) {
        // The fixture's cues 1-2.5 s, 4-5 s and 7-8.5 s with 1-2.4 s cut: the first keeps its
        // first second, the others move back by the 1.4 s cut out.
        const std::vector<Cue> expected = {{QStringLiteral("00:00:00,000"), QStringLiteral("00:00:01,000"), QStringLiteral("First line")},
                                           {QStringLiteral("00:00:02,600"), QStringLiteral("00:00:03,600"), QStringLiteral("Second line")},
                                           {QStringLiteral("00:00:05,600"), QStringLiteral("00:00:07,100"), QStringLiteral("Third line")}};
        const std::vector<Cue> cues = ReadCues(saveAnswer);
        ASSERT_EQ(cues.size(), expected.size());
        for (size_t i = 0; i < cues.size(); ++i)
            EXPECT_EQ(cues[i].text, expected[i].text);
        return;
    }
    const ProbedFile probe = Probe(saveAnswer, false);
    ASSERT_TRUE(probe.ok);
    EXPECT_EQ(probe.format, QLatin1String(row.format));
    EXPECT_EQ(probe.First(QStringLiteral("video")) != nullptr, row.video);
    EXPECT_EQ(probe.First(QStringLiteral("audio")) != nullptr, row.audio);
    const std::vector<int> kept = Joined(Frames(0, kFirst - 1), Frames(kSecond, 249));
    if (row.video && QLatin1String(row.format) == QLatin1String("gif")) {
        // The GIF page's frame count (200 unless changed) bounds the animation: the kept frames,
        // thinned evenly over the whole kept time, in order.
        const std::vector<int> frames = DecodeFrameNumbers(saveAnswer).frames;
        ASSERT_FALSE(frames.empty());
        EXPECT_LE(frames.size(), size_t(ViewSettings().GifMaxFrames));
        EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end()));
        EXPECT_TRUE(std::includes(kept.begin(), kept.end(), frames.begin(), frames.end()));
        EXPECT_EQ(frames.front(), 0);
        EXPECT_GE(frames.back(), 240);
    } else if (row.video && QLatin1String(row.format) == QLatin1String("mpegvideo")) {
        // MPEG-1 pictures alone are cut on their key frames.
        EXPECT_EQ(DecodeFrameNumbers(saveAnswer).frames,
                  Joined(Frames(0, kFirst - 1), Frames(KeyFrameAtOrBefore(fixture, kSecond * 0.04), 249)));
    } else if (row.video) {  // frame-accurate, the default for these sources
        EXPECT_EQ(DecodeFrameNumbers(saveAnswer).frames, kept);
    }
    else  // a raw AAC stream's length is counted in its frames of 1024 samples
        EXPECT_NEAR(Probe(saveAnswer).First(QStringLiteral("audio"))->packets * 1024.0 / 48000, 10 - (kSecond - kFirst) * 0.04, 0.1);
}

INSTANTIATE_TEST_SUITE_P(, KeptAsOneOfEachKind,
                         ::testing::Values(KindRow {"all", "mp4_h264_2aac.mp4", "all.mp4", "mov,mp4,m4a,3gp,3g2,mj2", true, true},
                                           KindRow {"audio_only", "mp4_h264_2aac.mp4", "sound.aac", "aac", false, true},
                                           KindRow {"video_only", "mp4_h264_2aac.mp4", "pictures.h264", "h264", true, false},
                                           KindRow {"gif", "mp4_h264_2aac.mp4", "anim.gif", "gif", true, false},
                                           KindRow {"mpeg1_video_alone", "mpeg1_system.mpg", "pictures.ves", "mpegvideo", true, false},
                                           KindRow {"subtitles", "mkv_h264_aac_srt.mkv", "cues.srt", "", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The edit goes to the batch list as a new task without a run; the batch run writes it.
TEST_F(SaveCommandsWindow, ANewBatchTaskIsWrittenByTheBatchRun)
{
    VANTOREL_REQUIRE_FIXTURE(kMp4);
    OpenAndMark(kMp4);
    const size_t before = Commands().BatchTasks().timelines.size();
    saveAnswer = out.filePath(QStringLiteral("batch.mp4"));
    ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_ADD_EDIT_AS_BATCH_TASK));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Commands().BatchTasks().timelines.size() == before + 1; }, 10000));
    EXPECT_FALSE(QFileInfo::exists(saveAnswer));
    EXPECT_EQ(RunAndWait([] { ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_START_BATCH_PROCESSING)); }), 0)
        << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(DecodeFrameNumbers(saveAnswer).frames, Joined(Frames(0, kFirst - 1), Frames(kSecond, 249)));
    EXPECT_FALSE(Commands().IsListRun());
    View().BatchManagerWindow().GetBatchManager()->ClearTaskList();  // no tasks held for the next tests' saves
}

// With frame alignment off, a task of an MP4 tells the engine so only when its pictures are H.264.
TEST_F(SaveCommandsWindow, FrameAlignmentFlagOnlyForAnH264Mp4)
{
    const struct {
        const char* fixture;
        bool flagged;
    } rows[] = {{"mp4_h264_2aac.mp4", true}, {"mp4_mpeg4.mp4", false}};
    View().Options().UpdateSettings([](ViewSettings& o) { o.DisableVideoFrameAlignment = 1; });
    auto restore = qScopeGuard([] { View().Options().UpdateSettings([](ViewSettings& o) { o.DisableVideoFrameAlignment = 0; }); });
    for (const auto& row : rows) {
        const QString fixture = QString::fromLatin1(row.fixture);
        VANTOREL_REQUIRE_FIXTURE(fixture);
        OpenAndMark(fixture);
        const size_t before = Commands().BatchTasks().timelines.size();
        saveAnswer = out.filePath(QStringLiteral("aligned_") + fixture);
        ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_ADD_EDIT_AS_BATCH_TASK));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Commands().BatchTasks().timelines.size() == before + 1; }, 10000)) << row.fixture;
        const QVL_TimeLine task = Commands().BatchTasks().timelines.back();
        ASSERT_FALSE(task.groups.empty() || task.groups[0].tracks.empty()) << row.fixture;
        EXPECT_EQ((task.groups[0].tracks[0].flags & 0x400) != 0, row.flagged) << row.fixture;
        View().BatchManagerWindow().GetBatchManager()->ClearTaskList();
    }
}

// A batch list of three tasks, the second of which cannot be written: the other two
// are, the failure is told, and the list run is over.
TEST_F(SaveCommandsWindow, ATaskListRunsPastItsFailingTask)
{
    VANTOREL_REQUIRE_FIXTURE(kMp4);
    engine::SaveCommandSource source;
    source.source = FixturePath(kMp4);
    source.streams.video = {0};
    source.streams.audio = {0};
    const QStringList outputs = {out.filePath(QStringLiteral("one.mp4")), out.filePath(QStringLiteral("missing/dir/two.mp4")),
                                 out.filePath(QStringLiteral("three.mp4"))};
    QVL_TimeLines list;
    for (int i = 0; i < 3; ++i)
        list.timelines.push_back(engine::MakeSaveTask(source, {{{i * 10'000'000LL, (i + 1) * 10'000'000LL}, false}}, outputs[i]));
    // Put in the batch list as they stand: loading a list would make the missing folder.
    for (const QVL_TimeLine& task : list.timelines)
        ASSERT_EQ(View().BatchManagerWindow().GetBatchManager()->AddTask(task), 1);
    ASSERT_EQ(Commands().BatchTasks().timelines.size(), 3u);
    const int outcome = RunAndWait([] { ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_START_BATCH_PROCESSING)); });
    EXPECT_EQ(outcome, int(engine::SaveRunResult::Outcome::Failed));
    ASSERT_FALSE(boxes.isEmpty()) << "the failure is told";
    EXPECT_EQ(DecodeFrameNumbers(outputs[0]).frames, Frames(0, 24));
    EXPECT_FALSE(QFileInfo::exists(outputs[1]));
    EXPECT_EQ(DecodeFrameNumbers(outputs[2]).frames, Frames(50, 74));
    EXPECT_FALSE(Commands().IsListRun());
    EXPECT_FALSE(Parts()->Saving().SaveRun()->IsRunning());
    // The error is told in its box; the log closes the run as it closes any other.
    QStringList lines = View().BatchManagerWindow().GetBatchManager()->LogView().GetAllText().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[lines.size() - 2].trimmed().endsWith(QStringLiteral("Trim finished."))) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines.last().trimmed().endsWith(QStringLiteral("Trim process finished."))) << lines.join(u'|').toStdString();
    View().BatchManagerWindow().GetBatchManager()->ClearTaskList();  // no tasks held for the next tests' saves
}

// The stream chosen in the stream selection window is the one the output holds: the second
// sound of an MP4 (44.1 kHz, the first is 48 kHz), the second program's sound of a TS.
struct StreamRow {
    const char* fixture;
    const char* output;
    bool byPreview;  // a transport stream's editing follows the preview box
    int button;      // 202 the Output button's save, 1009 the plain Save
    const char* name;
};

class StreamChoice : public SaveCommandsWindow, public ::testing::WithParamInterface<StreamRow> {};

TEST_P(StreamChoice, ReachesTheOutput)
{
    const StreamRow row = GetParam();
    const QString fixture = QString::fromLatin1(row.fixture);
    VANTOREL_REQUIRE_FIXTURE(fixture);
    OpenAndMark(fixture);
    bool shown = false;
    onDialog = [&](CDialog* d) {
        auto* dlg = qobject_cast<CDialogStreamSelection*>(d);
        if (!dlg)
            return int(IDCANCEL);
        shown = true;
        dlg->GetTabs()->SelectTab(0);
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_STREAM_TABS, 0), 0);
        CStreamElement* target = nullptr;
        for (CStreamElement* r : dlg->GetTracksPanel()->GetRows())
            if (r->GetRecord() == dlg->GetStreamByIndex(1, row.byPreview ? 1 : 0))
                target = r;
        EXPECT_NE(target, nullptr);
        if (target) {
            QWidget* box = row.byPreview ? static_cast<QWidget*>(target->GetPreviewBox()) : target->GetEditingBox();
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 5));
            QCoreApplication::processEvents();
        }
        Shot(row.byPreview ? "streams-window-ts" : "streams-window-mp4", dlg);
        QTest::mouseClick(dlg->GetOKButton(), Qt::LeftButton);
        return kRunModalLoop;
    };
    ASSERT_TRUE(ChooseFromMenu(kEditMenu, ID_STREAM_SELECTION));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown; }, 10000));
    onDialog = {};
    saveAnswer = out.filePath(QString::fromLatin1(row.output));
    ASSERT_EQ(RunAndWait([&] { ClickButton(row.button); }), 0) << boxes.join(QLatin1Char('|')).toStdString();
    const ProbedFile probe = Probe(saveAnswer, false);
    ASSERT_TRUE(probe.ok);
    int audio = 0;
    for (const ProbedStream& s : probe.streams)
        if (s.type == QLatin1String("audio")) {
            ++audio;
            EXPECT_EQ(s.sampleRate, 44100);
        }
    EXPECT_EQ(audio, 1);
    EXPECT_NE(probe.First(QStringLiteral("video")), nullptr);
}

INSTANTIATE_TEST_SUITE_P(, StreamChoice,
                         ::testing::Values(
                             StreamRow {"mp4_h264_2aac.mp4", "second_sound.mp4", false, IDC_OUTPUT_BUTTON, "mp4"},
                             StreamRow {"ts_two_programs.ts", "second_program.ts", true, IDC_OUTPUT_BUTTON, "ts"},
                             StreamRow {"mp4_h264_2aac.mp4", "saved.mp4", false, IDC_SAVE_BUTTON, "mp4_plain_save"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A failed save is told over the picture: when its box comes up the preview is built again,
// shows the frame, and the timeline answers.
TEST_F(SaveCommandsWindow, AFailedSaveIsToldOnlyOnceThePreviewIsBack)
{
    VANTOREL_REQUIRE_FIXTURE(kMp4);
    OpenAndMark(kMp4);
    ASSERT_TRUE(QTest::qWaitFor(VideoShown, 5000));
    struct Seen {
        QString text;
        bool picture;
        bool timeline;
    };
    std::vector<Seen> seen;
    SetModalDialogHook([&](CDialog* d) {
        if (auto* box = qobject_cast<CDlgSmallWnd*>(d))
            seen.push_back({box->m_strMessageText, VideoShown(), View().ControlSet().SliderWindow()->isEnabled()});
        return qobject_cast<CDlgOK*>(d) ? int(IDOK) : int(IDYES);
    });
    saveAnswer = out.filePath(QStringLiteral("missing/dir/kept.mp4"));
    EXPECT_EQ(RunAndWait([] { ClickButton(IDC_SAVE_BUTTON); }), int(engine::SaveRunResult::Outcome::Failed));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].text.contains(QStringLiteral("HRESULT"))) << seen[0].text.toStdString();
    EXPECT_TRUE(seen[0].picture) << "the box came up over a released preview";
    EXPECT_TRUE(seen[0].timeline);
}

// Closing while the analyses of two opened files run (a slow disk: ten seconds each unless
// told to stop): both are cancelled and the program goes at once instead of waiting for them.
TEST_F(SaveCommandsWindow, ClosingCancelsRunningAnalysesInsteadOfWaiting)
{
    const QString second = QStringLiteral("avi_mpeg4_mp3.avi");
    VANTOREL_REQUIRE_FIXTURE(kMp4);
    VANTOREL_REQUIRE_FIXTURE(second);
    struct Slow {
        std::atomic<int> started {0};
        std::atomic<int> cancelled {0};
    };
    auto slow = std::make_shared<Slow>();
    Parts()->StreamChoice()->SetAnalyser([slow](const QString&, const std::atomic<bool>& cancel) {
        ++slow->started;
        for (int i = 0; i < 1000 && !cancel; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (cancel)
            ++slow->cancelled;
        return std::shared_ptr<CMediaTypeChecker>();
    });
    ASSERT_TRUE(OpenThroughMenu(FixturePath(kMp4)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow->started == 1; }, 5000));
    ASSERT_TRUE(OpenThroughMenu(FixturePath(second)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow->started == 2; }, 5000));
    Frame().close();
    theApp.ExitInstance();
    // Each analysis ended on the cancel, not by running its ten seconds out.
    EXPECT_EQ(slow->cancelled.load(), 2);
    // The fixture's program comes back for the steps after the test.
    ASSERT_TRUE(mainroad::StartProgram(*s_home));
}

// Closing during a save: the run is cancelled, the window stays while it stops and goes when
// it has ended, the unfinished output is removed, and the UI thread answers while the run
// stops. The engine here takes seconds to end once stopped: a close that waited for it on the
// UI thread would see no tick of a 16 ms timer meanwhile.
TEST_F(SaveCommandsWindow, ClosingDuringASaveGoesWhenTheRunEndsWithoutHoldingTheWindow)
{
    VANTOREL_REQUIRE_FIXTURE(kMp4);
    theApp.ExitInstance();
    std::optional<SlowToStopEngineInFactory> slowEngine;
    slowEngine.emplace();
    ASSERT_TRUE(mainroad::StartProgram(*s_home));
    OpenAndMark(kMp4);
    QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
    QSignalSpy started(Parts()->Saving().Engine(), &engine::CEngineConnection::started);
    saveAnswer = out.filePath(QStringLiteral("closing.mp4"));
    ClickButton(IDC_SAVE_BUTTON);
    engine::CSaveRun* run = Parts()->Saving().SaveRun();
    ASSERT_TRUE(run && run->IsRunning()) << boxes.join(QLatin1Char('|')).toStdString();
    // The close comes once the engine runs (after the preview let go of the source): only a
    // running engine has a slow stop to wait for.
    ASSERT_TRUE(!started.isEmpty() || started.wait(10000));
    QSignalSpy runEnded(run, &engine::CSaveRun::finished);

    yesNoAnswer = IDNO;  // the project's changes are not saved
    QPointer<CMainFrame> frame(&Frame());
    int ticksWhileStopping = 0;
    bool goneBeforeTheEnd = false;
    QTimer tick;
    tick.setInterval(16);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (CSlowToStopEngine::Stopping())
            ++ticksWhileStopping;
        if ((!frame || !frame->isVisible()) && runEnded.isEmpty())
            goneBeforeTheEnd = true;
    });
    tick.start();
    frame->close();
    EXPECT_TRUE(frame && frame->isVisible()) << "the window waits for the run's end";
    EXPECT_TRUE(finished.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame || !frame->isVisible(); }, 60000));
    tick.stop();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), int(engine::SaveRunResult::Outcome::Cancelled));
    EXPECT_FALSE(QFileInfo::exists(saveAnswer));
    EXPECT_FALSE(goneBeforeTheEnd) << "the window went before the run had ended";
    EXPECT_FALSE(CSlowToStopEngine::Stopping());
    EXPECT_GE(ticksWhileStopping, 10) << "the UI thread waited for the run's end";
    theApp.ExitInstance();
    // The fixture's program comes back, with the usual engine, for the steps after the test.
    slowEngine.reset();
    ASSERT_TRUE(mainroad::StartProgram(*s_home));
}

// The screenshot button writes the frame at the cursor; the notice follows the written file.
TEST_F(SaveCommandsWindow, ScreenshotHoldsTheFrameAtTheCursor)
{
    VANTOREL_REQUIRE_FIXTURE(kMp4);
    ASSERT_TRUE(OpenThroughMenu(FixturePath(kMp4)));
    for (int i = 0; i < 37; ++i)
        Key(Qt::Key_Right, Qt::ControlModifier);
    View().Options().UpdateSettings([&](ViewSettings& o) { o.ScreenshotFilePath = out.path() + QLatin1Char('/'); });
    View().Options().UpdateSettings([&](ViewSettings& o) { o.ScreenshotsFileNameMask = QStringLiteral("shot_[n:2]"); });
    View().Options().UpdateSettings([&](ViewSettings& o) { o.ShowMessageAfterSavingScreenshot = 1; });
    yesNoAnswer = IDNO;  // the notice's offer to show the folder
    QSignalSpy done(&Commands(), &CWorkspaceSaveCommands::screenshotFinished);
    ClickButton(IDC_SCREENSHOT_BUTTON);
    ASSERT_TRUE(done.wait(30000));
    EXPECT_EQ(done.takeFirst().at(0).toInt(), int(engine::ScreenshotResult::Outcome::Written));
    const QString shot = out.filePath(QStringLiteral("shot_01.jpeg"));
    ASSERT_TRUE(QFileInfo::exists(shot));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("successfully"))) << boxes[0].toStdString();
    const DecodedVideo picture = DecodeFrameNumbers(shot);
    ASSERT_EQ(picture.frames.size(), 1u);
    EXPECT_EQ(picture.frames.front(), 37);
    EXPECT_TRUE(View().ControlSet().Get(IDC_BROWSE_SCREENSHOTS_BUTTON)->isEnabled());
    EXPECT_EQ(View().GetTools().m_strLastScreenshot, shot);

    // The same name again: the replace question, a No, the file kept and no notice.
    View().Options().UpdateSettings([&](ViewSettings& o) { o.ScreenshotsFileNameMask = QStringLiteral("shot_01"); });
    const qint64 size = QFileInfo(shot).size();
    boxes.clear();
    ClickButton(IDC_SCREENSHOT_BUTTON);
    ASSERT_TRUE(done.wait(30000));
    EXPECT_EQ(done.takeFirst().at(0).toInt(), int(engine::ScreenshotResult::Outcome::Declined));
    ASSERT_EQ(boxes.size(), 1) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("already exists"))) << boxes[0].toStdString();
    EXPECT_EQ(QFileInfo(shot).size(), size);
}

// The item is offered for a source the engine cuts frame-accurately and grayed with the reason
// for one it cannot.
TEST_F(SaveCommandsWindow, FrameAccuracyItemFollowsTheSource)
{
    VANTOREL_REQUIRE_FIXTURE("mpeg1_system.mpg");
    ASSERT_TRUE(OpenAnalysed(FixturePath(QStringLiteral("mpeg1_system.mpg"))));
    QAction* item = ControlItem(ID_FRAME_ACCURACY);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isEnabled());
    EXPECT_FALSE(item->isChecked());
    EXPECT_TRUE(item->statusTip().contains(QStringLiteral("encoder"))) << item->statusTip().toStdString();
    VANTOREL_REQUIRE_FIXTURE(kMp4);
    ASSERT_TRUE(OpenAnalysed(FixturePath(kMp4)));
    EXPECT_TRUE(item->isEnabled());
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(item->statusTip().isEmpty());
}

// A save given before the open file's frame-accuracy decision has come (the analysis reads a
// slow disk) waits for it, instead of cutting by what the item still shows for the file before:
// here that one could not be cut exactly, this one is, by default.
TEST_F(SaveCommandsWindow, ASaveGivenBeforeTheFrameAccuracyDecisionCutsAsItSays)
{
    VANTOREL_REQUIRE_FIXTURE("mpeg1_system.mpg");
    VANTOREL_REQUIRE_FIXTURE(kMp4);
    ASSERT_TRUE(OpenAnalysed(FixturePath(QStringLiteral("mpeg1_system.mpg"))));
    ASSERT_FALSE(ControlItem(ID_FRAME_ACCURACY)->isChecked());
    auto gate = std::make_shared<std::atomic<bool>>(false);
    auto started = std::make_shared<std::atomic<bool>>(false);
    Parts()->StreamChoice()->SetAnalyser([gate, started](const QString& path, const std::atomic<bool>& cancel) {
        *started = true;
        while (!*gate && !cancel)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        HRESULT hr = E_FAIL;
        auto analysis = std::make_shared<CMediaTypeChecker>(path, 0, &hr, QString::fromWCharArray(kDefaultFilterProfile),
                                                            QString(), 0, 1);
        analysis->ReleaseGraph();
        return FAILED(hr) ? nullptr : analysis;
    });
    ASSERT_TRUE(OpenThroughMenu(FixturePath(kMp4)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return started->load(); }, 5000));
    MarkFragmentCut(kFirst, kSecond);
    saveAnswer = out.filePath(QStringLiteral("early.mp4"));
    QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
    ClickButton(IDC_SAVE_BUTTON);
    // The save waits while the decision is held back; then it runs, cut on the frames.
    QTest::qWait(300);
    EXPECT_FALSE(Parts()->Saving().SaveRun() && Parts()->Saving().SaveRun()->IsRunning());
    EXPECT_TRUE(finished.isEmpty());
    *gate = true;
    ASSERT_TRUE(finished.wait(60000)) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(finished.takeFirst().at(0).toInt(), 0) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(ControlItem(ID_FRAME_ACCURACY)->isChecked());
    EXPECT_EQ(DecodeFrameNumbers(saveAnswer).frames, Joined(Frames(0, kFirst - 1), Frames(kSecond, 249)));
}

// A Windows Media file without its index, or cut short inside its packets, is offered a new
// file remuxed by the engine (the repair of a damaged file is the same remux); the source stays
// as it was. Opened, the new file opens; added to the library, the new file is the tile.
struct WindowsMediaRow {
    const char* name;
    int keepPercent;     // of the Data Object kept; 100 drops only the index after it
    const char* asked;   // in the question
    bool added;          // File > Add Media File, else opened from File > Recent Files
};

class WindowsMedia : public SaveCommandsWindow, public ::testing::WithParamInterface<WindowsMediaRow> {};

TEST_P(WindowsMedia, RemuxedIntoANewFileNeverInPlace)
{
    const WindowsMediaRow row = GetParam();
    VANTOREL_REQUIRE_FIXTURE("asf_wmv2_wmav2.wmv");
    const QString source = CutWindowsMediaCopy(out, QStringLiteral("source.wmv"), row.keepPercent);
    ASSERT_FALSE(source.isEmpty());
    const QByteArray before = [&] {
        QFile f(source);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QSignalSpy checked(Parts()->StreamChoice(), &CWorkspaceStreamChoice::indexCheckDone);
    saveAnswer = out.filePath(QStringLiteral("source.Remuxed.wmv"));
    // The indexing question is answered with remuxing into the output folder; the damaged
    // file's repair dialog takes the same name, typed.
    bool inPlaceOffered = false;
    int indexerShown = 0, repairShown = 0;
    SetFolderPickerHook([this](const CBrowseFolderParams&) { return out.path(); });
    SetModalDialogHook([&](CDialog* d) {
        if (auto* question = qobject_cast<CIndexerWindow*>(d)) {
            boxes << question->m_strMessageText;
            ++indexerShown;
            inPlaceOffered = question->InitialFileChoice().isEnabled();
            QTest::mouseClick(question->GetDlgItem(IDC_INDEXER_FIRST), Qt::LeftButton);
            return -1;
        }
        if (auto* repair = qobject_cast<CBrowseRepairDlg*>(d)) {
            ++repairShown;
            repair->PathEdit().SetWindowText(saveAnswer);
            QTest::mouseClick(repair->GetDlgItem(IDOK), Qt::LeftButton);
            return -1;
        }
        if (auto* box = qobject_cast<CDlgSmallWnd*>(d))
            boxes << box->m_strMessageText;
        return qobject_cast<CDlgOK*>(d) ? int(IDOK) : yesNoAnswer;
    });
    // The question comes right after the open or the add and takes the focus while it is up.
    openAnswer = source;
    CMediaLibraryCtrlThumbnails* grid = View().Library().GetLibraryGrid();
    ASSERT_TRUE(grid);
    const auto tiles = [grid] {
        QStringList paths;
        for (int i = 0; i < grid->GetItemCount(); ++i)
            paths << grid->GetLibraryItemAt(i)->m_strPath;
        return paths;
    };
    if (row.added)
        ASSERT_TRUE(ChooseFromFileMenu(ID_OPEN_MEDIA_FILE));
    else
        ASSERT_TRUE(mainroad::ChooseRecentFile(source));
    ASSERT_TRUE(!checked.isEmpty() || checked.wait(20000));
    EXPECT_TRUE(checked.takeFirst().at(0).toBool());
    if (row.added) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return tiles() == QStringList {saveAnswer}; }, 30000))
            << tiles().join(QLatin1Char('|')).toStdString() << " / " << boxes.join(QLatin1Char('|')).toStdString();
        EXPECT_NE(View().OpenedFile().GetInputFileName(), source) << "the source itself is never taken";
    } else {
        ASSERT_TRUE(QTest::qWaitFor([&] { return View().OpenedFile().GetInputFileName() == saveAnswer; }, 30000))
            << boxes.join(QLatin1Char('|')).toStdString();
        // The new file took the damaged one's place: its tile and its tab are the only ones.
        EXPECT_TRUE(QTest::qWaitFor([&] { return tiles() == QStringList {saveAnswer}; }, 10000))
            << tiles().join(QLatin1Char('|')).toStdString();
        EXPECT_LT(Parts()->ProjectTabs()->FindFileItem(source), 0) << "the damaged file kept its tab";
        EXPECT_EQ(View().OpenedFile().GetInputFileName(), saveAnswer);
    }
    // A cut-off file is reported as such besides the question.
    EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(), [&](const QString& box) { return box.contains(QString::fromLatin1(row.asked)); }))
        << boxes.join(QLatin1Char('|')).toStdString();
    const QByteArray after = [&] {
        QFile f(source);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    EXPECT_EQ(after, before) << "the source is never written";
    // The new file is checked in its turn, under the progress window, which then gives it back.
    EXPECT_TRUE(QTest::qWaitFor([] { return View().isEnabled(); }, 20000)) << "the progress windows gave the window back";
    // Without an index the question comes; a damaged file gets the repaired-file dialog.
    EXPECT_EQ(indexerShown, row.keepPercent == 100 ? 1 : 0);
    EXPECT_EQ(repairShown, row.keepPercent == 100 ? 0 : 1);
    EXPECT_FALSE(inPlaceOffered) << "the source is never indexed in place";
    SetFolderPickerHook(nullptr);
    const std::vector<int> frames = DecodeFrameNumbers(saveAnswer).frames;
    if (row.keepPercent == 100)
        EXPECT_EQ(frames, DecodeFrameNumbers(FixturePath(QStringLiteral("asf_wmv2_wmav2.wmv"))).frames);
    else
        EXPECT_FALSE(frames.empty());
}

INSTANTIATE_TEST_SUITE_P(, WindowsMedia,
                         ::testing::Values(WindowsMediaRow {"no_index", 100, "not indexed", false},
                                           WindowsMediaRow {"cut_short", 60, "corrupted", false},
                                           WindowsMediaRow {"added_no_index", 100, "not indexed", true},
                                           WindowsMediaRow {"added_cut_short", 60, "corrupted", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Fault: a remux the engine could not write showed the engine's own words (a full disk, here)
// where the user is told the remux failed; those words go to the log. The question comes back,
// and a cancel leaves the source as it was, and no new file.
TEST_F(SaveCommandsWindow, ARemuxTheEngineCannotWriteSaysTheRemuxFailed)
{
    VANTOREL_REQUIRE_FIXTURE("asf_wmv2_wmav2.wmv");
    const QString source = CutWindowsMediaCopy(out, QStringLiteral("source.wmv"), 100);
    ASSERT_FALSE(source.isEmpty());
    // The copy grows under a hidden name beside the new file: there the disk is full.
    if (!QFile::link(QStringLiteral("/dev/full"), out.filePath(QStringLiteral(".source.Remuxed.repairing.wmv"))))
        GTEST_SKIP() << "no /dev/full";
    int questions = 0;
    SetFolderPickerHook([this](const CBrowseFolderParams&) { return out.path(); });
    SetModalDialogHook([&](CDialog* d) {
        if (auto* question = qobject_cast<CIndexerWindow*>(d)) {
            if (++questions > 1)
                return int(IDCANCEL);
            QTest::mouseClick(question->GetDlgItem(IDC_INDEXER_FIRST), Qt::LeftButton);
            return -1;
        }
        if (auto* box = qobject_cast<CDlgSmallWnd*>(d))
            boxes << box->m_strMessageText;
        return int(IDOK);
    });
    const auto guard = qScopeGuard([] { SetFolderPickerHook(nullptr); });
    ASSERT_TRUE(mainroad::ChooseRecentFile(source));
    ASSERT_TRUE(QTest::qWaitFor([&] { return questions > 1; }, 30000)) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(boxes.filter(QStringLiteral("Remux failed because media file is corrupted")).size(), 1)
        << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(boxes.filter(QStringLiteral("space"), Qt::CaseInsensitive).isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(QFileInfo::exists(out.filePath(QStringLiteral("source.Remuxed.wmv"))));
    EXPECT_TRUE(QTest::qWaitFor([] { return View().isEnabled(); }, 20000));
}

// A file with its index joins without a question; the index question cancelled leaves an added
// file out of the library.
TEST_F(SaveCommandsWindow, AWindowsMediaFileAddedWithoutItsIndexStaysOutWhenTheQuestionIsCancelled)
{
    VANTOREL_REQUIRE_FIXTURE("asf_wmv2_wmav2.wmv");
    const QString indexed = out.filePath(QStringLiteral("indexed.wmv"));
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("asf_wmv2_wmav2.wmv")), indexed));
    QFile::setPermissions(indexed, QFile::ReadOwner | QFile::WriteOwner);
    const QString bare = CutWindowsMediaCopy(out, QStringLiteral("bare.wmv"), 100);
    ASSERT_FALSE(bare.isEmpty());
    int questions = 0;
    SetModalDialogHook([&](CDialog* d) {
        if (qobject_cast<CIndexerWindow*>(d)) {
            ++questions;
            return int(IDCANCEL);
        }
        if (auto* box = qobject_cast<CDlgSmallWnd*>(d))
            boxes << box->m_strMessageText;
        return int(IDOK);
    });
    CMediaLibraryCtrlThumbnails* grid = View().Library().GetLibraryGrid();
    ASSERT_TRUE(grid);
    struct Row {
        const QString* path;
        int questions;
        int tiles;
    };
    for (const Row& row : {Row {&indexed, 0, 1}, Row {&bare, 1, 1}}) {  // the indexed file's tile stays
        QSignalSpy checked(Parts()->StreamChoice(), &CWorkspaceStreamChoice::indexCheckDone);
        openAnswer = *row.path;
        ASSERT_TRUE(ChooseFromFileMenu(ID_OPEN_MEDIA_FILE));
        ASSERT_TRUE(!checked.isEmpty() || checked.wait(20000)) << row.path->toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !View().Library().LibraryAdding().IsAddingToLibrary(); }, 20000));
        EXPECT_EQ(questions, row.questions) << row.path->toStdString();
        EXPECT_EQ(grid->GetItemCount(), row.tiles) << row.path->toStdString();
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

// Every progress window shown, by its kind of run, as it comes up.
struct ProgressKindsShown : QObject {
    std::vector<int> kinds;
    ProgressKindsShown() { qApp->installEventFilter(this); }
    ~ProgressKindsShown() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Show)
            if (auto* progress = qobject_cast<CDialogProgress*>(watched))
                kinds.push_back(progress->GetOperation());
        return false;
    }
};

// The damaged file is checked under the progress window; a repair that fails (its copy runs into
// a full disk) is told, the file is examined again and the repair offered again, and the second
// repair's copy is what opens.
TEST_F(SaveCommandsWindow, AFailedRepairIsOfferedAgainAfterTheFileIsExaminedAgain)
{
    VANTOREL_REQUIRE_FIXTURE("asf_wmv2_wmav2.wmv");
    const QString source = CutWindowsMediaCopy(out, QStringLiteral("damaged.wmv"), 60);
    ASSERT_FALSE(source.isEmpty());
    saveAnswer = out.filePath(QStringLiteral("fixed.wmv"));
    // The first copy grows on a full disk: the repair's hidden partial file is /dev/full.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), out.filePath(QStringLiteral(".fixed.repairing.wmv"))));
    int repairShown = 0;
    SetModalDialogHook([&](CDialog* d) {
        if (auto* repair = qobject_cast<CBrowseRepairDlg*>(d)) {
            ++repairShown;
            repair->PathEdit().SetWindowText(saveAnswer);
            QTest::mouseClick(repair->GetDlgItem(IDOK), Qt::LeftButton);
            return -1;
        }
        if (auto* box = qobject_cast<CDlgSmallWnd*>(d))
            boxes << box->m_strMessageText;
        return qobject_cast<CDlgOK*>(d) ? int(IDOK) : int(IDYES);
    });
    ProgressKindsShown shown;
    ASSERT_TRUE(mainroad::ChooseRecentFile(source));
    ASSERT_TRUE(QTest::qWaitFor([&] { return View().OpenedFile().GetInputFileName() == saveAnswer; }, 60000))
        << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(repairShown, 2) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(std::count_if(boxes.begin(), boxes.end(), [](const QString& b) { return b.contains(QStringLiteral("corrupted")); }), 2)
        << boxes.join(QLatin1Char('|')).toStdString();
    // Validating (8), repairing (7), validating again, repairing again; then the copy is checked.
    ASSERT_GE(shown.kinds.size(), 4u);
    EXPECT_EQ(std::vector<int>(shown.kinds.begin(), shown.kinds.begin() + 4), (std::vector<int> {8, 7, 8, 7}));
    // The copy's own check ends and gives the window back.
    EXPECT_TRUE(QTest::qWaitFor([] { return View().isEnabled(); }, 20000));
    EXPECT_EQ(shown.kinds.back(), 8);
    EXPECT_FALSE(DecodeFrameNumbers(saveAnswer).frames.empty());
}

// The opened file's index question cancelled gives the open up: no file stays open.
TEST_F(SaveCommandsWindow, AWindowsMediaFileOpenedWithoutItsIndexIsClosedWhenTheQuestionIsCancelled)
{
    VANTOREL_REQUIRE_FIXTURE("asf_wmv2_wmav2.wmv");
    const QString bare = CutWindowsMediaCopy(out, QStringLiteral("bare.wmv"), 100);
    ASSERT_FALSE(bare.isEmpty());
    int questions = 0;
    SetModalDialogHook([&](CDialog* d) {
        if (qobject_cast<CIndexerWindow*>(d)) {
            ++questions;
            return int(IDCANCEL);
        }
        if (auto* box = qobject_cast<CDlgSmallWnd*>(d))
            boxes << box->m_strMessageText;
        return int(IDOK);
    });
    QSignalSpy checked(Parts()->StreamChoice(), &CWorkspaceStreamChoice::indexCheckDone);
    ASSERT_TRUE(mainroad::ChooseRecentFile(bare));
    ASSERT_TRUE(!checked.isEmpty() || checked.wait(20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return View().OpenedFile().GetInputFileName().isEmpty(); }, 10000))
        << View().OpenedFile().GetInputFileName().toStdString();
    EXPECT_EQ(questions, 1);
    EXPECT_FALSE(Parts()->Opening().IsFileLoaded());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
}

// Fault: a Windows Media file opened while a library file's check had its question up was
// never checked at all. Its own question now follows once the library file's is answered, and
// its cancel closes it as at any open.
TEST_F(SaveCommandsWindow, AnOpenedFilesCheckWaitsForTheLibraryFilesCheck)
{
    VANTOREL_REQUIRE_FIXTURE("asf_wmv2_wmav2.wmv");
    const QString added = CutWindowsMediaCopy(out, QStringLiteral("added.wmv"), 100);
    const QString opened = CutWindowsMediaCopy(out, QStringLiteral("opened.wmv"), 100);
    ASSERT_FALSE(added.isEmpty() || opened.isEmpty());
    int questions = 0;
    bool openedDuringQuestion = false;
    SetModalDialogHook([&](CDialog* d) {
        if (qobject_cast<CIndexerWindow*>(d)) {
            // The added file's question is up: the other file is opened meanwhile.
            if (++questions == 1) {
                EXPECT_TRUE(mainroad::ChooseRecentFile(opened));
                openedDuringQuestion = QTest::qWaitFor([] { return Parts()->Opening().IsFileLoaded(); }, 20000);
            }
            return int(IDCANCEL);
        }
        if (auto* box = qobject_cast<CDlgSmallWnd*>(d))
            boxes << box->m_strMessageText;
        return int(IDOK);
    });
    openAnswer = added;
    ASSERT_TRUE(ChooseFromFileMenu(ID_OPEN_MEDIA_FILE));
    ASSERT_TRUE(QTest::qWaitFor([&] { return questions >= 1; }, 20000));
    EXPECT_TRUE(openedDuringQuestion);
    EXPECT_TRUE(QTest::qWaitFor([&] { return questions == 2; }, 20000)) << "the opened file was never checked";
    EXPECT_TRUE(QTest::qWaitFor([] { return !Parts()->Opening().IsFileLoaded(); }, 10000));
}

// The save dialog's types are named in the user's language, as every file dialog's are.
TEST_F(SaveCommandsWindow, TheSaveDialogsTypesAreNamedInTheUsersLanguage)
{
    const QString fixture = QStringLiteral("avi_mpeg4_mp3.avi");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    const QString language = out.filePath(QStringLiteral("ger.xml"));
    {
        QFile f(language);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"(<?xml version="1.0" encoding="UTF-8"?><XMLLang id="0" version="1.0" language="German">)"
                R"(<Text id="spl_asf_files" text="ASF-Dateien"/></XMLLang>)");
    }
    ASSERT_TRUE(OpenAnalysed(FixturePath(fixture)));
    ASSERT_TRUE(theApp.LoadLanguageFile(language));
    const auto restore = qScopeGuard([] { theApp.FreeLanguageTable(); });
    QString filter;
    SetFileDialogHook([&](const FileDialogRequest& r, QStringList&) {
        if (r.options)
            filter = r.filter;
        return SHELL_IDCANCEL;
    });
    ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_MEDIA_FILE_AS));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !filter.isEmpty(); }, 20000));
    EXPECT_TRUE(filter.contains(QStringLiteral("ASF-Dateien (*.asf)"))) << filter.toStdString();
    EXPECT_FALSE(filter.contains(QStringLiteral("ASF Files"))) << filter.toStdString();
}

// The plain Save, from the Save button and from File > Save Media File As, cuts on the frames
// as the frame-accuracy item says (on by default for this source), as every other save does.
class PlainSave : public SaveCommandsWindow, public ::testing::WithParamInterface<int> {};

TEST_P(PlainSave, CutsOnTheFramesWhereTheItemSaysSo)
{
    VANTOREL_REQUIRE_FIXTURE(kMp4);
    OpenAndMark(kMp4);
    ASSERT_TRUE(ControlItem(ID_FRAME_ACCURACY)->isChecked());
    saveAnswer = out.filePath(QStringLiteral("plain.mp4"));
    const int command = GetParam();
    ASSERT_EQ(RunAndWait([command] {
                  if (command == IDC_SAVE_BUTTON)
                      ClickButton(IDC_SAVE_BUTTON);
                  else
                      ASSERT_TRUE(ChooseFromFileMenu(UINT(command)));
              }),
              0)
        << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(DecodeFrameNumbers(saveAnswer).frames, Joined(Frames(0, kFirst - 1), Frames(kSecond, 249)));
}

INSTANTIATE_TEST_SUITE_P(, PlainSave, ::testing::Values(IDC_SAVE_BUTTON, ID_SAVE_MEDIA_FILE_AS),
                         [](const auto& info) {
                             return info.param == IDC_SAVE_BUTTON ? std::string("button") : std::string("file_menu");
                         });

// A tab made of clips of two files plays through a timeline file of its own; its save writes
// the kept fragments from the clips' own files (a fragment cut across the seam), and with the
// sound chosen for the tab.
TEST_F(SaveCommandsWindow, ATabOfTwoFilesIsSavedFromTheClipsFiles)
{
    const QString mkv = QStringLiteral("mkv_h264_aac_lang.mkv");
    VANTOREL_REQUIRE_FIXTURE(kMp4);
    VANTOREL_REQUIRE_FIXTURE(mkv);
    ASSERT_TRUE(OpenAnalysed(FixturePath(mkv)));
    ASSERT_TRUE(OpenAnalysed(FixturePath(kMp4)));
    // The MP4's first four seconds, then the Matroska file's seconds 1 to 5.
    constexpr int64_t kS = 10'000'000;
    QVL_TimeLine timeline;
    timeline.groups.resize(1);
    timeline.groups[0].tracks.resize(1);
    QVL_TimeLineClip a, b;
    a.src = FixturePath(kMp4);
    a.stop = 4 * kS;
    b.src = FixturePath(mkv);
    b.start = 1 * kS;
    b.stop = 5 * kS;
    timeline.groups[0].tracks[0].clips = {a, b};
    auto waitOpened = [](const std::function<void()>& start) {
        QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
        start();
        return (!opened.isEmpty() || opened.wait(20000)) && opened.takeFirst().at(0).toBool();
    };
    ASSERT_TRUE(waitOpened([&] { EXPECT_GT(Parts()->ProjectTabs()->AddTimelineItem(timeline, QStringLiteral("two files")), 0); }))
        << boxes.join(QLatin1Char('|')).toStdString();
    ASSERT_FALSE(Parts()->ProjectTabs()->GetEditedTimelineFile().isEmpty()) << "the tab plays through its timeline file";
    ASSERT_EQ(View().ControlSet().Slider()->GetTimelineLength(), 8 * kS);
    View().ControlSet().SliderWindow()->activateWindow();
    View().ControlSet().SliderWindow()->setFocus();
    MarkFragmentCut(75, 125);  // 3 s to 5 s of the timeline: the seam at 4 s inside
    const std::vector<int> expected = Joined(Frames(0, 74), Frames(50, 124));

    saveAnswer = out.filePath(QStringLiteral("two_files.mp4"));
    ASSERT_EQ(RunAndWait([] { ClickButton(IDC_SAVE_BUTTON); }), 0) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(DecodeFrameNumbers(saveAnswer).frames, expected);

    // Both files' second sound is 44.1 kHz, their first 48 kHz.
    ASSERT_TRUE(waitOpened([] { EXPECT_TRUE(Parts()->StreamChange()->ChangeEditingStream(kStreamAudio, 1)); }));
    for (const auto& [name, command] : {std::pair {"every_fragment.mp4", ID_SAVE_ALL_FRAGMENTS_AS},
                                        std::pair {"second_sound.mp4", ID_SAVE_MEDIA_FILE_AS}}) {
        boxes.clear();
        saveAnswer = out.filePath(QString::fromLatin1(name));
        yesNoAnswer = IDNO;
        const UINT id = command;
        ASSERT_EQ(RunAndWait([id] { ASSERT_TRUE(ChooseFromFileMenu(id)); }), 0) << name << boxes.join(QLatin1Char('|')).toStdString();
        QString written = saveAnswer;
        if (command == ID_SAVE_ALL_FRAGMENTS_AS) {
            const QStringList parts = QDir(out.path()).entryList({QStringLiteral("every_fragment*.mp4")}, QDir::Files, QDir::Name);
            ASSERT_EQ(parts.size(), 2) << parts.join(QLatin1Char(' ')).toStdString();
            written = out.filePath(parts[1]);
        }
        const ProbedFile probe = Probe(written, false);
        ASSERT_TRUE(probe.ok) << written.toStdString();
        int audio = 0;
        for (const ProbedStream& s : probe.streams)
            if (s.type == QLatin1String("audio")) {
                ++audio;
                EXPECT_EQ(s.sampleRate, 44100) << name;
            }
        EXPECT_EQ(audio, 1) << name;
        // Each fragment alone: the second one, across the seam, is the last 3 s of the MP4's part
        // and the Matroska part.
        EXPECT_EQ(DecodeFrameNumbers(written).frames, command == ID_SAVE_ALL_FRAGMENTS_AS ? Frames(50,
            124) : expected) << name;
    }
}

// A source with a subtitle file and a GPS log beside it: a save of the whole edit writes both
// beside its output, cut to the kept fragments; the ones beside the source stay as they were.
TEST_F(SaveCommandsWindow, SideSubtitleAndGpsFilesAreCutBesideTheOutput)
{
    VANTOREL_REQUIRE_FIXTURE(kMp4);
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("subs.srt"));
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("gps_nmea.txt"));
    ASSERT_TRUE(QDir(out.path()).mkpath(QStringLiteral("camera")));
    const QString media = out.filePath(QStringLiteral("camera/cam.mp4"));
    const QString subtitles = out.filePath(QStringLiteral("camera/cam.srt"));
    const QString gps = out.filePath(QStringLiteral("camera/cam.txt"));
    ASSERT_TRUE(QFile::copy(FixturePath(kMp4), media));
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("subs.srt")), subtitles));
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("gps_nmea.txt")), gps));
    const auto read = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray subtitlesBefore = read(subtitles), gpsBefore = read(gps);
    ASSERT_TRUE(OpenAnalysed(media)) << boxes.join(QLatin1Char('|')).toStdString();
    MarkFragmentCut(90, 150);  // 3.6 s to 6 s: the second cue (4 s to 5 s) goes

    saveAnswer = out.filePath(QStringLiteral("kept.mp4"));
    ASSERT_EQ(RunAndWait([] { ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_MEDIA_FILE_AS)); }),
              0) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    const QString cues = QString::fromUtf8(read(out.filePath(QStringLiteral("kept.srt"))));
    EXPECT_TRUE(cues.contains(QStringLiteral("First line"))) << cues.toStdString();
    EXPECT_FALSE(cues.contains(QStringLiteral("Second line"))) << cues.toStdString();
    EXPECT_TRUE(cues.contains(QStringLiteral("Third line"))) << cues.toStdString();
    const QList<QByteArray> sourceLines = gpsBefore.split('\n');
    const QList<QByteArray> keptLines = read(out.filePath(QStringLiteral("kept.txt"))).split('\n');
    EXPECT_GT(keptLines.size(), 2);
    EXPECT_LT(keptLines.size(), sourceLines.size()) << "the cut fragment's sentences are left out";
    for (const QByteArray& line : keptLines)
        EXPECT_TRUE(sourceLines.contains(line)) << line.toStdString();
    EXPECT_EQ(read(subtitles), subtitlesBefore);
    EXPECT_EQ(read(gps), gpsBefore);
}

TEST(RunTime, IsShownInMinutesAndSeconds)
{
    const std::vector<std::pair<quint32, const char*>> rows = {
        {0, "00:00"}, {59'999, "00:59"}, {3'725'000, "62:05"}, {6'000'000, "100:00"}};
    for (const auto& [ms, text] : rows)
        EXPECT_EQ(FormatRunTime(ms), QString::fromLatin1(text)) << ms;
}

// The end of a run as the user meets it: a single save ends without a box, a list of outputs
// with the finish box; the outputs are shown in the file manager when the output options ask
// for it, and only a run that did what was asked offers to close the program.
TEST_F(SaveCommandsWindow, TheEndOfARunShowsWhatItMadeAndOffersToClose)
{
    VANTOREL_REQUIRE_FIXTURE(kMp4);
    // "Browse output folder on operation complete", as the save dialog's box sets it.
    View().OutputNames().SetBrowseOutputOption(true);
    QList<QUrl> shown;
    SetShellOpenHook([&](const QUrl& url) {
        shown << url;
        return true;
    });
    int closeOffers = 0;
    onDialog = [&](CDialog* d) {
        if (qobject_cast<CDialogCloseAfter*>(d)) {
            ++closeOffers;
            return 0;  // Cancel: the program stays
        }
        return int(IDCANCEL);
    };
    View().Options().UpdateSettings([&](ViewSettings& o) { o.CloseAppAfterTrim = 1; });
    OpenAndMark(kMp4);
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(out.path()).absoluteFilePath());

    struct Row {
        const char* what;
        UINT command;
        QString output;
        int outcome;
        const char* box;     // the start of the box after the run; none when empty
        bool closeOffered;
        bool shown;
    };
    const std::vector<Row> rows = {
        {"single save", ID_SAVE_MEDIA_FILE_AS, out.filePath(QStringLiteral("single.mp4")), 0, "", true, true},
        {"every fragment", ID_SAVE_ALL_FRAGMENTS_AS, out.filePath(QStringLiteral("each.mp4")), 0,
         "Trimming process has been finished.", true, true},
        {"failed save", ID_SAVE_MEDIA_FILE_AS, out.filePath(QStringLiteral("missing/dir/failed.mp4")),
         int(engine::SaveRunResult::Outcome::Failed), "",
         false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        boxes.clear();
        shown.clear();
        const int offersBefore = closeOffers;
        saveAnswer = r.output;
        yesNoAnswer = IDNO;  // the cut fragment stays out
        const UINT id = r.command;
        ASSERT_EQ(RunAndWait([id] { ASSERT_TRUE(ChooseFromFileMenu(id)); }), r.outcome) << boxes.join(QLatin1Char('|')).toStdString();
        if (*r.box) {
            ASSERT_FALSE(boxes.isEmpty());
            EXPECT_TRUE(boxes.last().startsWith(QString::fromLatin1(r.box))) << boxes.last().toStdString();
        } else if (r.outcome == 0) {
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
        }
        EXPECT_EQ(closeOffers - offersBefore, r.closeOffered ? 1 : 0);
        EXPECT_EQ(!shown.isEmpty(), r.shown);
        if (!shown.isEmpty()) {
            EXPECT_EQ(shown.front(), folder) << shown.front().toString().toStdString();
        }
    }
    EXPECT_TRUE(Parts()->Opening().IsFileLoaded()) << "the count-down was cancelled: the program stays";

    // A list of outputs the engine failed on tells its error in the batch manager's log, not in
    // a box; a batch run's outputs are the manager's business, not the file manager's.
    CTaskListDialog* manager = View().BatchManagerWindow().GetBatchManager();
    ASSERT_NE(manager, nullptr);
    boxes.clear();
    saveAnswer = out.filePath(QStringLiteral("missing/dir/each.mp4"));
    yesNoAnswer = IDNO;
    ASSERT_EQ(RunAndWait([] { ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_ALL_FRAGMENTS_AS)); }),
              int(engine::SaveRunResult::Outcome::Failed));
    // The question about the cut fragments is the only box.
    EXPECT_EQ(boxes.filter(QStringLiteral("Would you like to save them too?")).size(), boxes.size())
        << boxes.join(QLatin1Char('|')).toStdString();
    const QString engineLine = QStringLiteral("Quorvelan Video Editing Engine error: ");
    EXPECT_TRUE(manager->LogView().GetAllText().contains(engineLine)) << manager->LogView().GetAllText().toStdString();

    shown.clear();
    boxes.clear();
    saveAnswer = out.filePath(QStringLiteral("batch.mp4"));
    ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_ADD_EDIT_AS_BATCH_TASK));
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager->GetTaskCount() == 1; }, 10000));
    ASSERT_EQ(RunAndWait([] { ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_START_BATCH_PROCESSING)); }), 0)
        << boxes.join(QLatin1Char('|')).toStdString();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.front().startsWith(QStringLiteral("Batch processing has been finished."))) << boxes.front().toStdString();
    EXPECT_TRUE(QFileInfo::exists(saveAnswer));
    EXPECT_TRUE(shown.isEmpty()) << shown.front().toString().toStdString();
    manager->ClearTaskList();

    // Without the option the file manager is left alone.
    View().OutputNames().SetBrowseOutputOption(false);
    shown.clear();
    saveAnswer = out.filePath(QStringLiteral("quiet.mp4"));
    ASSERT_EQ(RunAndWait([] { ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_MEDIA_FILE_AS)); }), 0);
    EXPECT_TRUE(shown.isEmpty());
    View().Options().UpdateSettings([&](ViewSettings& o) { o.CloseAppAfterTrim = 0; });
    SetShellOpenHook(nullptr);
    onDialog = nullptr;
}

// The timeline's right-click menu runs its commands as the menus do: the fragments inverted,
// then every kept one to a file of its own.
TEST_F(SaveCommandsWindow, TheTimelineMenuRunsItsCommands)
{
    VANTOREL_REQUIRE_FIXTURE(kMp4);
    OpenAndMark(kMp4);
    ASSERT_TRUE(ControlItem(ID_FRAME_ACCURACY)->isChecked());
    const auto choose = [](UINT id) { EXPECT_TRUE(ChooseFromTimelineMenu(id)) << id; };
    choose(ID_CONTEXT_INVERT_FRAGMENTS);  // Invert Time Line Fragments: only the fragment that was cut is kept
    yesNoAnswer = IDNO;
    saveAnswer = out.filePath(QStringLiteral("menu.mp4"));
    ASSERT_EQ(RunAndWait([&] { choose(ID_CONTEXT_SAVE_ALL_FRAGMENTS); }),
              0) << boxes.join(QLatin1Char('|')).toStdString();
    const QStringList written = QDir(out.path()).entryList({QStringLiteral("menu*.mp4")}, QDir::Files, QDir::Name);
    ASSERT_EQ(written.size(), 1) << written.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(DecodeFrameNumbers(out.filePath(written[0])).frames, Frames(kFirst, kSecond - 1));
}

} // namespace

// The save dialog's fragments boxes, offered wherever the kept fragments are saved (the Output
// button, File > Save Media File As, the Save button): with one ticked, each fragment of that kind
// goes into a file of its own; the boxes keep their states for the next dialog.
TEST_F(SaveCommandsWindow, TheSaveDialogsFragmentsBoxesWriteEachFragmentToAFileOfItsOwn)
{
    VANTOREL_REQUIRE_FIXTURE(kMp4);
    OpenAndMark(kMp4);
    ASSERT_TRUE(ControlItem(ID_FRAME_ACCURACY)->isChecked());
    std::vector<int> ticks;          // the boxes the user clicks in the next dialog
    std::vector<bool> shownChecked;  // keep and cut as the dialog opened
    bool offersStreams = false;
    const auto fileDialog = [&](const FileDialogRequest& r, QStringList& result) {
        if (!r.options || !r.options->Find(IDC_SAVEFILE_SAVE_ALL_KEEP))
            return SHELL_IDCANCEL;
        shownChecked = {r.options->IsChecked(IDC_SAVEFILE_SAVE_ALL_KEEP), r.options->IsChecked(IDC_SAVEFILE_SAVE_ALL_CUT)};
        offersStreams = r.options->Find(IDC_SAVEFILE_SELECT_STREAMS) != nullptr;
        for (int id : ticks)
            r.options->Click(id);
        result = QStringList {out.filePath(QStringLiteral("each.mp4"))};
        return SHELL_IDOK;
    };
    SetFileDialogHook(fileDialog);
    const auto written = [&] { return QDir(out.path()).entryList({QStringLiteral("each*.mp4")}, QDir::Files, QDir::Name); };
    const auto removeWritten = [&] {
        for (const QString& f : written())
            QFile::remove(out.filePath(f));
    };
    ASSERT_EQ(View().Options().Get().AskTrimmDestFileName, 1) << "the Save button asks for the name";

    const std::pair<const char*, std::function<void()>> gestures[] = {
        {"Output button", [] { ClickButton(IDC_OUTPUT_BUTTON); }},
        {"File > Save Media File As", [] { ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_MEDIA_FILE_AS)); }},
        {"Save button", [] { ClickButton(IDC_SAVE_BUTTON); }},
    };
    for (const auto& [what, give] : gestures) {
        SCOPED_TRACE(what);
        removeWritten();
        ticks = {IDC_SAVEFILE_SAVE_ALL_CUT};
        shownChecked.clear();
        offersStreams = false;
        ASSERT_EQ(RunAndWait(give), 0) << boxes.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(shownChecked, (std::vector<bool> {false, false}));
        EXPECT_TRUE(offersStreams) << "Select Streams... is offered";
        QStringList files = written();
        ASSERT_EQ(files.size(), 1) << files.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(DecodeFrameNumbers(out.filePath(files[0])).frames, Frames(kFirst, kSecond - 1));
        removeWritten();

        // The cut box is still ticked: the user swaps it for the kept one.
        ticks = {IDC_SAVEFILE_SAVE_ALL_CUT, IDC_SAVEFILE_SAVE_ALL_KEEP};
        ASSERT_EQ(RunAndWait(give), 0) << boxes.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(shownChecked, (std::vector<bool> {false, true}));
        files = written();
        ASSERT_EQ(files.size(), 2) << files.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(DecodeFrameNumbers(out.filePath(files[0])).frames, Frames(0, kFirst - 1));
        EXPECT_EQ(DecodeFrameNumbers(out.filePath(files[1])).frames, Frames(kSecond, 249));
        removeWritten();

        // Both off again: one file of the kept fragments.
        ticks = {IDC_SAVEFILE_SAVE_ALL_KEEP};
        ASSERT_EQ(RunAndWait(give), 0) << boxes.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(written(), QStringList {QStringLiteral("each.mp4")});
    }
}

// A box ticked in a dialog the user then cancelled still counts for the open file, but closing
// the file starts the next one from a single output again.
TEST_F(SaveCommandsWindow, ClosingTheFileClearsTheFragmentsBoxes)
{
    VANTOREL_REQUIRE_FIXTURE(kMp4);
    OpenAndMark(kMp4);
    std::vector<bool> shownChecked;
    bool tickKept = true;
    SetFileDialogHook([&](const FileDialogRequest& r, QStringList& result) {
        if (r.open) {  // the file opened again
            result = QStringList {openAnswer};
            return SHELL_IDOK;
        }
        if (r.options && r.options->Find(IDC_SAVEFILE_SAVE_ALL_KEEP)) {
            shownChecked = {r.options->IsChecked(IDC_SAVEFILE_SAVE_ALL_KEEP), r.options->IsChecked(IDC_SAVEFILE_SAVE_ALL_CUT)};
            if (tickKept && !r.options->IsChecked(IDC_SAVEFILE_SAVE_ALL_KEEP))
                r.options->Click(IDC_SAVEFILE_SAVE_ALL_KEEP);
        }
        return SHELL_IDCANCEL;
    });
    ClickButton(IDC_OUTPUT_BUTTON);
    ClickButton(IDC_OUTPUT_BUTTON);
    EXPECT_EQ(shownChecked, (std::vector<bool> {true, false})) << "the cancelled dialog's box is kept";
    yesNoAnswer = IDNO;  // the project's changes are not saved
    ASSERT_TRUE(ChooseFromFileMenu(ID_FILE_CLOSE_MEDIA));
    ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->Opening().IsFileLoaded(); }, 5000));
    OpenAndMark(kMp4);
    shownChecked.clear();
    tickKept = false;
    ClickButton(IDC_OUTPUT_BUTTON);
    EXPECT_EQ(shownChecked, (std::vector<bool> {false, false}));
}

// "Select Streams..." in the save dialog shows the stream selection over it; with only the
// subtitles left for saving, the subtitles-only type is chosen and its extension named.
TEST_F(SaveCommandsWindow, SelectStreamsInTheSaveDialogChoosesTheSubtitlesTypeForSubtitlesAlone)
{
    const QString fixture = QStringLiteral("mkv_h264_aac_srt.mkv");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    OpenAndMark(fixture);
    bool shown = false;
    onDialog = [&](CDialog* d) {
        auto* dlg = qobject_cast<CDialogStreamSelection*>(d);
        if (!dlg)
            return int(IDCANCEL);
        shown = true;
        // The picture and the sound out of the output, as the window's boxes do it.
        for (int kind : {0, 1})
            for (int i = 0; i < dlg->GetStreamCount(kind); ++i)
                dlg->SetStreamEditing(dlg->GetStreamByIndex(kind, i), false, true);
        QCoreApplication::processEvents();
        EXPECT_TRUE(dlg->IsOnlyTextEditing());
        QTest::mouseClick(dlg->GetOKButton(), Qt::LeftButton);
        return kRunModalLoop;
    };
    QString named;
    SaveIntoOutWithStreamChoice(named);
    ASSERT_EQ(RunAndWait([] { ClickButton(IDC_OUTPUT_BUTTON); }), 0) << boxes.join(QLatin1Char('|')).toStdString();
    onDialog = {};
    EXPECT_TRUE(shown);
    EXPECT_TRUE(named.endsWith(QLatin1String(".srt"))) << named.toStdString();
    QFile cues(out.filePath(named));
    ASSERT_TRUE(cues.open(QIODevice::ReadOnly));
    EXPECT_TRUE(cues.readAll().contains("-->"));

    // The choice stays: the next save dialog opens on the subtitles type.
    QString opened;
    SetFileDialogHook([&](const FileDialogRequest& r, QStringList&) {
        opened = r.options ? r.options->FileName() : QString();
        return SHELL_IDCANCEL;
    });
    ClickButton(IDC_OUTPUT_BUTTON);
    EXPECT_TRUE(opened.endsWith(QLatin1String(".srt"))) << opened.toStdString();
}

// Select Streams of the save dialog shows the chosen type's streams alone; the window shown
// afterwards by the menu's Stream Selection... lists every stream for editing again.
TEST_F(SaveCommandsWindow, TheMenusStreamSelectionShowsEveryStreamAfterASaveDialogsType)
{
    const QString fixture = QStringLiteral("mkv_h264_aac_srt.mkv");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    OpenAndMark(fixture);
    std::vector<int> pictureOffered;
    onDialog = [&](CDialog* d) {
        auto* dlg = qobject_cast<CDialogStreamSelection*>(d);
        if (!dlg)
            return int(IDCANCEL);
        pictureOffered.push_back(dlg->GetStreamByIndex(0, 0)->bEditingEnabled);
        QTest::mouseClick(dlg->GetOKButton(), Qt::LeftButton);
        return kRunModalLoop;
    };
    // The sound's own type chosen, its streams looked at, and the dialog cancelled.
    SetFileDialogHook([](const FileDialogRequest& r, QStringList&) {
        if (!r.options)
            return SHELL_IDCANCEL;
        for (int type = 1; type < 8; ++type) {
            r.options->SelectType(type);
            if (r.options->FileName().endsWith(QLatin1String(".aac")))
                break;
        }
        r.options->Click(IDC_SAVEFILE_SELECT_STREAMS);
        return SHELL_IDCANCEL;
    });
    ClickButton(IDC_OUTPUT_BUTTON);
    ASSERT_TRUE(ChooseFromMenu(kEditMenu, ID_STREAM_SELECTION));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pictureOffered.size() == 2; }, 5000)) << pictureOffered.size();
    onDialog = {};
    EXPECT_EQ(pictureOffered, (std::vector<int> {0, 1})) << "the sound's type keeps the picture out; the menu's window has it";
}

// A save-as type chosen in the save dialog takes that type's streams at once (the sound's type
// keeps the picture out), and the type the dialog opened on gets its own choice back.
TEST_F(SaveCommandsWindow, TheSaveAsTypeChosenTakesItsStreamsAtOnce)
{
    const QString fixture = QStringLiteral("mkv_h264_aac_srt.mkv");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    OpenAndMark(fixture);
    const CDialogStreamSelection* panel = Parts()->StreamChoice()->StreamSelection();
    ASSERT_TRUE(panel && panel->AreStreamsSet());
    struct Seen {
        int pictureKept, pictureOffered, soundKept;
    };
    std::vector<Seen> seen;
    SetFileDialogHook([&](const FileDialogRequest& r, QStringList&) {
        if (!r.options)
            return SHELL_IDCANCEL;
        const int opened = r.options->TypeNumber();
        const auto look = [&] {
            CDialogStreamSelection* p = Parts()->StreamChoice()->StreamSelection();
            seen.push_back({p->GetStreamByIndex(0, 0)->bEditing, p->GetStreamByIndex(0, 0)->bEditingEnabled,
                            p->GetStreamByIndex(1, 0)->bEditing});
        };
        look();
        for (int type = 1; type < 8; ++type) {
            r.options->SelectType(type);
            if (r.options->FileName().endsWith(QLatin1String(".aac")))
                break;
        }
        look();
        r.options->SelectType(opened);
        look();
        return SHELL_IDCANCEL;
    });
    ClickButton(IDC_OUTPUT_BUTTON);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].pictureKept, 1) << "the dialog's own type keeps the picture";
    EXPECT_EQ(seen[1].pictureKept, 0) << "the sound's type keeps the picture";
    EXPECT_EQ(seen[1].pictureOffered, 0);
    EXPECT_EQ(seen[1].soundKept, 1);
    EXPECT_EQ(seen[2].pictureKept, 1) << "back on the first type, its streams are not back";
    EXPECT_EQ(seen[2].pictureOffered, 1);
}

// One subtitle stream alone: the save dialog proposes the stream's own format where the engine
// writes it, and the file is that format; a kind that cannot stand alone keeps SubRip and the
// run says why, writing nothing.
TEST_F(SaveCommandsWindow, ASubtitleStreamAloneIsProposedInItsOwnFormat)
{
    const QString fixture = QStringLiteral("mkv_h264_subtitle_kinds.mkv");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    OpenAndMark(fixture);
    ASSERT_EQ(Parts()->StreamChoice()->StreamSelection()->GetStreamCount(2), 3) << "PGS, DVD and WebVTT subtitles";
    struct Row {
        int stream;         // among the subtitle streams
        const char* ext;    // of the proposed name
        const char* codec;  // of the written file, as ffprobe names it; null: nothing is written
        const char* why;    // the refusal names the kind
    };
    const Row rows[] = {{0, ".sup", "hdmv_pgs_subtitle", nullptr},
                        {2, ".vtt", "webvtt", nullptr},
                        {1, ".srt", nullptr, "DVD subtitles"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ext);
        onDialog = [&](CDialog* d) {
            auto* dlg = qobject_cast<CDialogStreamSelection*>(d);
            if (!dlg)
                return int(IDCANCEL);
            // The picture out, the one subtitle stream in, then any other subtitle stream still
            // kept (an open file keeps all of them) out, as the window's boxes do it.
            for (int i = 0; i < dlg->GetStreamCount(0); ++i)
                dlg->SetStreamEditing(dlg->GetStreamByIndex(0, i), false, true);
            dlg->SetStreamEditing(dlg->GetStreamByIndex(2, row.stream), true, true);
            std::vector<int> kept;
            dlg->GetEnabledStreams(2, kept, false);
            for (int i : kept)
                if (i != row.stream)
                    dlg->SetStreamEditing(dlg->GetStreamByIndex(2, i), false, true);
            QCoreApplication::processEvents();
            std::vector<int> chosen;
            dlg->GetEnabledStreams(2, chosen, false);
            EXPECT_EQ(chosen, std::vector<int> {row.stream});
            EXPECT_TRUE(dlg->IsOnlyTextEditing());
            QTest::mouseClick(dlg->GetOKButton(), Qt::LeftButton);
            return kRunModalLoop;
        };
        QString named;
        SaveIntoOutWithStreamChoice(named);
        boxes.clear();
        const int outcome = RunAndWait([] { ClickButton(IDC_OUTPUT_BUTTON); });
        onDialog = {};
        EXPECT_TRUE(named.endsWith(QLatin1String(row.ext))) << named.toStdString();
        if (!row.codec) {
            EXPECT_EQ(outcome, int(engine::SaveRunResult::Outcome::Failed));
            EXPECT_TRUE(boxes.join(QLatin1Char('|')).contains(QLatin1String(row.why))) << boxes.join(QLatin1Char('|')).toStdString();
            EXPECT_FALSE(QFileInfo::exists(out.filePath(named)));
            continue;
        }
        ASSERT_EQ(outcome, 0) << boxes.join(QLatin1Char('|')).toStdString();
        const ProbedFile probe = Probe(out.filePath(named), false);
        ASSERT_EQ(probe.streams.size(), 1u);
        EXPECT_EQ(probe.streams.front().codec, QLatin1String(row.codec));
        QFile::remove(out.filePath(named));
    }
}

// Fault: a SubRip file beside the source had no type of its own in the save dialog: only the
// whole file could be saved, the cues going along beside it.
TEST_F(SaveCommandsWindow, ASideSubtitleFileIsSavedAloneByItsOwnType)
{
    VANTOREL_REQUIRE_FIXTURE(kMp4);
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("subs.srt"));
    ASSERT_TRUE(QDir(out.path()).mkpath(QStringLiteral("side")));
    const QString media = out.filePath(QStringLiteral("side/film.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(kMp4), media));
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("subs.srt")), out.filePath(QStringLiteral("side/film.srt"))));
    ASSERT_TRUE(OpenAnalysed(media)) << boxes.join(QLatin1Char('|')).toStdString();
    MarkFragmentCut(90, 150);  // 3.6 s to 6 s: the second cue (4 s to 5 s) goes

    QStringList types;
    SetFileDialogHook([&](const FileDialogRequest& r, QStringList& result) {
        const QStringList parts = r.filter.split(QLatin1Char('|'));
        for (int i = 0; i + 1 < parts.size(); i += 2)
            types << parts[i];
        const int number = int(types.indexOf(QStringLiteral("Subtitles Only (*.srt)"))) + 1;
        if (!r.options || number == 0)
            return SHELL_IDCANCEL;
        r.options->SelectType(number);
        EXPECT_TRUE(r.options->FileName().endsWith(QLatin1String(".srt"))) << r.options->FileName().toStdString();
        result = QStringList {out.filePath(QStringLiteral("alone.srt"))};
        return SHELL_IDOK;
    });
    ASSERT_EQ(RunAndWait([] { ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_MEDIA_FILE_AS)); }), 0)
        << types.join(QLatin1Char('|')).toStdString() << boxes.join(QLatin1Char('|')).toStdString();
    QFile alone(out.filePath(QStringLiteral("alone.srt")));
    ASSERT_TRUE(alone.open(QIODevice::ReadOnly)) << types.join(QLatin1Char('|')).toStdString();
    const QString cues = QString::fromUtf8(alone.readAll());
    EXPECT_TRUE(cues.contains(QStringLiteral("First line"))) << cues.toStdString();
    EXPECT_FALSE(cues.contains(QStringLiteral("Second line"))) << cues.toStdString();
    EXPECT_TRUE(cues.contains(QStringLiteral("Third line"))) << cues.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out.filePath(QStringLiteral("alone.mp4")))) << "the source's own streams stay out";
}
