// The engine object: parameters, commit, the run on its worker thread with callbacks in
// order, slicing into several outputs, error paths, Stop and disk full.
#include <QDir>
#include <QFile>
#include <QThread>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <csignal>
#include <sys/stat.h>

#include "EngineCallback.h"
#include "Fixtures.h"
#include "ToolProcess.h"
#include "MediaOracle.h"
#include "components/editengine/EditEngine.h"
#include "core/ComponentFactory.h"
#include "platform/dshow/DShowGuids.h"
#include "platform/dshow/DShow.h"

namespace {

// Records the callbacks; OnStop may read parameters, as the program's handlers do.
class CRecorder : public CTestCallback {
public:
    // Goes through Add like OnStop does, which is where a test can have the run stopped before the
    // start is even recorded.
    HRESULT OnStart() override { return Add(QStringLiteral("start")); }
    HRESULT OnNotify() override
    {
        CVariant notice;
        // The notice text is not an argument of the callback, so it has to be fetched from the
        // engine. This happens before the lock is taken, so the engine is not called with the
        // recorder's mutex held.
        if (config)
            config->GetValue(&EEP_Notice, &notice);
        std::lock_guard lock(m_mutex);
        notices << notice.AsString();
        return S_OK;
    }
    HRESULT OnError(HRESULT code, const WCHAR* text) override
    {
        // Code, text and event are stored under one lock, so codes and texts stay in step: entry i
        // of one belongs to entry i of the other.
        std::lock_guard lock(m_mutex);
        codes.push_back(code);
        texts << QString::fromUtf16(text);
        events << QStringLiteral("error");
        return S_OK;
    }
    HRESULT OnStop() override
    {
        VARIANT v;
        // A value is stored only when the read succeeds, so a test that expects three entries also
        // proves that progress could be read at each stop.
        if (config && SUCCEEDED(config->GetValue(&EEP_TotalProgress, &v)))
            progressAtStop.push_back(v.lVal);
        if (config) {
            // With no name array the engine has just the count to fill in, and there are no
            // strings to free afterwards.
            tagEEOutputFileList list {0, nullptr};
            VARIANT lv;
            lv.vt = VT_BYREF | VT_UI1;
            lv.pbVal = reinterpret_cast<BYTE*>(&list);
            config->GetValue(&EEP_OutputFileList, &lv);
            outputsAtStop.push_back(list.count);
        }
        // The stop is recorded last. A test waits for this event, and the lock inside Add makes
        // the vectors filled above visible to it.
        return Add(QStringLiteral("stop"));
    }
    bool WaitStops(int n)
    {
        std::unique_lock lock(m_mutex);
        // Counts the stops in the whole event list, not the new ones. A test that runs the same
        // engine twice must clear events in between, or the old stop would satisfy the second
        // wait.
        return m_cv.wait_for(lock, std::chrono::seconds(60), [&] { return events.count(QStringLiteral("stop")) >= n; });
    }

    // Both pointers are borrowed from the Engine that owns this recorder. Without them the
    // recorder still logs its events but reads nothing back.
    IModuleConfig* config = nullptr;
    ITrimmerObjControl* control = nullptr;
    // Makes Add call Stop from inside OnStart, which places the stop before any output has been
    // begun.
    bool stopInOnStart = false;
    QStringList events;
    std::vector<HRESULT> codes;
    QStringList texts;
    QStringList notices;
    std::vector<int32_t> progressAtStop, outputsAtStop;

private:
    HRESULT Add(const QString& e)
    {
        if (e == QLatin1String("start") && stopInOnStart && control)
            control->Stop();
        // Taken after the call to Stop, so a callback arriving during that call would not find the
        // mutex, which is not recursive, held already.
        std::lock_guard lock(m_mutex);
        events << e;
        m_cv.notify_all();
        return S_OK;
    }
    std::mutex m_mutex;
    std::condition_variable m_cv;
};

// An engine with a recorder attached, as most tests here use it. The constructor leaves it ready
// for SetTask and Start; a failed creation is reported as a test failure.
struct Engine {
    ComPtr<ITrimmerObjControl> control;
    ComPtr<IModuleConfig> config;
    ComPtr<CRecorder> held = MakeCallback<CRecorder>();
    // Bound to the object that held owns, so it must stay declared after held.
    CRecorder& cb = *held;
    Engine()
    {
        ITrimmerObjControl* raw = nullptr;
        EXPECT_EQ(CreateEditEngine(IID_ITrimmerObjControl, reinterpret_cast<void**>(&raw)), S_OK);
        control = ComPtr<ITrimmerObjControl>::Attach(raw);
        control.As(IID_IModuleConfig, config);
        // The recorder gets its pointers before it is registered, so no callback can find them
        // unset.
        cb.config = config.Get();
        cb.control = control.Get();
        // The pointer travels untyped inside the variant, so it is cast to the callback interface
        // first; the address of that base need not be the address of the recorder.
        CVariant v = CVariant::FromPointer(static_cast<ITrimmerObjControlCB*>(&cb));
        EXPECT_EQ(config->SetValue(&EEP_Callback, &v), S_OK);
    }
    // Takes the recorder off the engine while both still exist. The members go afterwards in
    // reverse order, the recorder's reference before the engine's.
    ~Engine()
    {
        CVariant empty;
        config->SetValue(&EEP_Callback, &empty);
    }
    // The result says that the text was taken, not that it can run: even "<html/>" is accepted
    // here and refused later, by the commit or by the worker.
    HRESULT SetTask(const QString& text)
    {
        CVariant v(text);
        return config->SetValue(&EEP_TaskTimelines, &v);
    }
};

// One stretch of a source in seconds; Timeline turns the times into 100 ns units.
struct Clip {
    QString src;
    double start, stop;
    bool silence = false;
};
// One output file and the clips joined into it. The flag becomes the track's accuracy, "frame" or
// "gop".
struct Group {
    QString output;
    std::vector<Clip> clips;
    bool frameAccurate = false;
};

// Writes one timeline, the unit that ends with an OnStop of its own, so several groups in one
// timeline share a single stop. Times are rounded, not cut off: 2.2 s becomes 22000000 even when
// the product falls a hair below it.
QString Timeline(const std::vector<Group>& groups)
{
    QString s = QStringLiteral("\t<timeline>\r\n");
    for (const Group& g : groups) {
        s += QStringLiteral("\t\t<group output=\"%1\" >\r\n\t\t\t<track accuracy=\"%2\" flags=\"\" >\r\n")
                 .arg(g.output, g.frameAccurate ? QStringLiteral("frame") : QStringLiteral("gop"));
        for (const Clip& c : g.clips)
            s += QStringLiteral("\t\t\t\t <clip src=\"%1\" start=\"%2\" stop=\"%3\" timeFormat=\"100ns_units\" %4/>\r\n")
                     .arg(c.src)
                     .arg(llround(c.start * 1e7))
                     .arg(llround(c.stop * 1e7))
                     .arg(c.silence ? QStringLiteral("flags=\"audio_silence\"") : QString());
        s += QStringLiteral("\t\t\t</track>\r\n\t\t</group>\r\n");
    }
    return s + QStringLiteral("\t</timeline>\r\n");
}

// An empty list gives a well-formed document without a timeline, which the commit test uses as one
// of its refused tasks.
QString Document(const QStringList& timelines)
{
    return QStringLiteral("<timelines version=\"2\" >\r\n") + timelines.join(QString()) + QStringLiteral("</timelines>\r\n");
}

// Measures the loudest sample of the first audio stream by letting ffmpeg decode it into nothing
// and reading the filter's report from the error output.
double MaxVolumeDb(const QString& path)
{
    CToolProcess p;
    p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-i"), path, QStringLiteral("-map"),
                                       QStringLiteral("0:a:0"), QStringLiteral("-af"), QStringLiteral("volumedetect"),
                                       QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    p.waitForFinished(60000);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // Without a report the function answers 0 dB, full volume, so a file that could not be decoded
    // does not pass for silence.
    const qsizetype at = err.indexOf(QStringLiteral("max_volume: "));
    if (at < 0)
        return 0;
    // Twelve is the length of the label, and the number ends at the next space: "max_volume: -18.1
    // dB" gives -18.1. An infinite level becomes -1000, which sorts below any threshold used here.
    const QString num = err.mid(at + 12).section(QLatin1Char(' '), 0, 0);
    return num == QLatin1String("-inf") ? -1000 : num.toDouble();
}

TEST(EngineParameters, StringsAreCopiedAndCountsUnknownBeforeARun)
{
    Engine e;
    {
        CVariant task(QStringLiteral("<timelines/>"));
        ASSERT_EQ(e.config->SetValue(&EEP_TaskTimelines, &task), S_OK);
    }  // the caller frees its string at once
    // Strings arrive whatever the type field says.
    VARIANT lang;
    // The type field claims an empty variant while the string pointer is set. The engine must go
    // by the parameter's id and take the string all the same.
    lang.vt = VT_EMPTY;
    lang.bstrVal = SysAllocString(u"/usr/share/eng.xml");
    ASSERT_EQ(e.config->SetValue(&EEP_LanguageFile, &lang), S_OK);
    // Freed before the value is read back below, so the right text there shows that the engine
    // kept a copy of its own.
    SysFreeString(lang.bstrVal);

    CVariant out;
    ASSERT_EQ(e.config->GetValue(&EEP_TaskTimelines, &out), S_OK);
    EXPECT_EQ(out.AsString(), QStringLiteral("<timelines/>"));
    CVariant langOut;
    ASSERT_EQ(e.config->GetValue(&EEP_LanguageFile, &langOut), S_OK);
    EXPECT_EQ(langOut.AsString(), QStringLiteral("/usr/share/eng.xml"));

    // Before a run these values are unknown, told by -1 and not by an error or by 0, which would
    // look like a run that has just begun.
    for (const GUID* id : {&EEP_TotalProgress, &EEP_InputCount, &EEP_OutputIndex, &EEP_InputProgress}) {
        CVariant v;
        ASSERT_EQ(e.config->GetValue(id, &v), S_OK);
        EXPECT_EQ(v.vt, VT_I4);
        EXPECT_EQ(v.lVal, -1);
    }
    int32_t percent = 0;
    EXPECT_EQ(e.control->GetProgress(&percent), S_OK);
    EXPECT_EQ(percent, -1);

    // The flag word changes bit by bit.
    CVariant set = CVariant::FromUI4(0x8000 | 0x2000), clear = CVariant::FromUI4(0x8000), flags;
    // Setting adds bits and clearing takes them away: 0xA000 less 0x8000 leaves 0x2000. Reading
    // goes through the id for setting and gives the whole word.
    e.config->SetValue(&EEP_SetFlags, &set);
    e.config->SetValue(&EEP_ClearFlags, &clear);
    ASSERT_EQ(e.config->GetValue(&EEP_SetFlags, &flags), S_OK);
    EXPECT_EQ(flags.vt, VT_UI4);
    EXPECT_EQ(flags.ulVal, 0x2000u);

    tagEECommonSettings common {};
    common.GifFps = 12;
    CVariant rec = CVariant::FromPointer(&common);
    EXPECT_EQ(e.config->SetValue(&EEP_CommonSettings, &rec), S_OK);

    // The component list: count first, then the entries.
    CVariant countReq = CVariant::FromPointer<void>(nullptr);
    // A null pointer in the request asks for the number of entries alone, which then sizes the
    // array of the second call.
    ASSERT_EQ(e.config->GetValue(&EEP_ComponentList, &countReq), S_OK);
    ASSERT_GE(countReq.lVal, 1);
    std::vector<tagEEComponentEntry> entries(size_t(countReq.lVal));
    // The request names the room in the array along with its address, so the engine knows how many
    // entries it may fill.
    tagEEComponentListRequest req {countReq.lVal, entries.data()};
    CVariant listReq = CVariant::FromPointer(&req);
    ASSERT_EQ(e.config->GetValue(&EEP_ComponentList, &listReq), S_OK);
    EXPECT_EQ(QString::fromUtf16(entries[0].name), QStringLiteral("Quorvelan Video Editing Engine"));
    EXPECT_FALSE(QString::fromUtf16(entries[0].version).isEmpty());

    GUID unknown = EEP_TotalProgress;
    // One flipped bit gives an id that is almost a known one; ids must match in full to be
    // accepted.
    unknown.Data1 ^= 1;
    CVariant any(LONG(1));
    EXPECT_LT(e.config->SetValue(&unknown, &any), 0);
    EXPECT_LT(e.config->SetValue(&EEP_TotalProgress, &any), 0) << "read-only";
}

TEST(EngineParameters, CommitRefusesTasksThatCannotRun)
{
    // One engine serves all rows, so each new text also has to replace the refused one before it.
    Engine e;
    const QString src = FixturePath(QStringLiteral("mp4_h264_2aac.mp4"));
    const struct {
        const char* name;
        QString text;
    } rows[] = {
        {"no task", QString()},
        {"not timelines", QStringLiteral("<html/>")},
        {"no timeline", Document({})},
        {"no kept clip", Document({Timeline({Group {QStringLiteral("/tmp/x.mp4"), {}}})})},
        {"no output", Document({Timeline({Group {QString(), {Clip {src, 1, 2}}}})})},
        {"empty interval", Document({Timeline({Group {QStringLiteral("/tmp/x.mp4"), {Clip {src, 2, 2}}}})})},
    };
    for (const auto& row : rows) {
        // The first row sets nothing and tries the engine as it was created. It has to stay first,
        // since later it would meet the text of the row before.
        if (!row.text.isEmpty())
            e.SetTask(row.text);
        EXPECT_NE(e.config->CommitChanges(nullptr), S_OK) << row.name;
        // The reason is kept by the engine class and not offered through the control interface,
        // hence the cast.
        EXPECT_FALSE(static_cast<CQVLEditEngine*>(e.control.Get())->LastCommitError().isEmpty()) << row.name;
        // After a refused commit Start fails at once. A task that was never committed takes the
        // other path, where Start succeeds and the worker reports the problem.
        EXPECT_LT(e.control->Start(), 0) << row.name << ": no run begins";
    }
    EXPECT_TRUE(e.cb.events.isEmpty()) << "a run that did not begin makes no callbacks";
    // A valid task on the same engine shows that the refusals leave nothing behind that would
    // block the next commit.
    e.SetTask(Document({Timeline({Group {QStringLiteral("/tmp/x.mp4"), {Clip {src, 1, 2}}}})}));
    EXPECT_EQ(e.config->CommitChanges(nullptr), S_OK);
}

// A task set without a commit is read on the worker, so Start does not wait for a long list:
// one the worker cannot read ends the run at once, its reason as the one error, with a single
// stop and no start; the same engine then takes the next task.
TEST(EngineRun, UncommittedTaskThatCannotBeReadEndsTheRunWithItsReason)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    const QString src = FixturePath(QStringLiteral("mp4_h264_2aac.mp4"));
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("x.mp4"));
    // The third row has a good first timeline and a bad second one. The whole list is read before
    // any work begins, so even the good cut must not be written.
    const struct {
        const char* name;
        QString text;
        const char* reason;
    } rows[] = {
        {"not timelines", QStringLiteral("<html/>"), "The task text cannot be read"},
        {"empty interval", Document({Timeline({Group {out, {Clip {src, 1, 1}}}})}), "empty interval"},
        {"second timeline bad", Document({Timeline({Group {out, {Clip {src, 1, 2}}}}), Timeline({Group {QString(), {Clip {src, 1, 2}}}})}),
         "Timeline 2"},
    };
    for (const auto& row : rows) {
        Engine e;
        ASSERT_EQ(e.SetTask(row.text), S_OK) << row.name;
        ASSERT_EQ(e.control->Start(), S_OK) << row.name << ": the caller does not wait for the reading";
        ASSERT_TRUE(e.cb.WaitStops(1)) << row.name;
        // The exact sequence matters: no start, because no task ever began, and one stop, so a
        // caller waiting for the end is released.
        EXPECT_EQ(e.cb.events, (QStringList {"error", "stop"})) << row.name;
        ASSERT_EQ(e.cb.codes.size(), 1u) << row.name;
        EXPECT_EQ(e.cb.codes.front(), E_INVALIDARG) << row.name;
        EXPECT_TRUE(e.cb.texts.front().contains(QLatin1String(row.reason))) << row.name << ": " << e.cb.texts.front().toStdString();
        // The text handed to OnError is also kept as the last commit error, so both ways of asking
        // give the same reason.
        EXPECT_EQ(static_cast<CQVLEditEngine*>(e.control.Get())->LastCommitError(), e.cb.texts.front()) << row.name;
        EXPECT_FALSE(QFileInfo::exists(out)) << row.name;

        // The stop of the failed run would otherwise satisfy the wait for the second one.
        e.cb.events.clear();
        ASSERT_EQ(e.SetTask(Document({Timeline({Group {out, {Clip {src, 1, 2}}}})})), S_OK) << row.name;
        ASSERT_EQ(e.control->Start(), S_OK) << row.name;
        ASSERT_TRUE(e.cb.WaitStops(1)) << row.name;
        EXPECT_EQ(e.cb.events, (QStringList {"start", "stop"})) << row.name;
        EXPECT_TRUE(QFileInfo(out).size() > 0) << row.name;
        // The next row checks that its failed run wrote no file under this same name.
        QFile::remove(out);
    }
}

TEST(EngineRun, SlicesATaskListWithOneStopPerTask)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("ts_h264_aac.ts"));
    const QString src = FixturePath(QStringLiteral("ts_h264_aac.ts"));
    QTemporaryDir dir;
    QStringList timelines, outputs;
    // Start and stop in seconds. Each start lies between key frames, and a cut by key frames
    // begins at the one before it: 4.2 s falls back to 4 s, which is frame 100.
    const double cuts[][2] = {{0.5, 2.2}, {4.2, 5.0}, {7.3, 9.9}};
    for (int i = 0; i < 3; ++i) {
        outputs << dir.filePath(QStringLiteral("part%1.ts").arg(i + 1, 4, 10, QLatin1Char('0')));
        timelines << Timeline({Group {outputs.back(), {Clip {src, cuts[i][0], cuts[i][1]}}}});
    }
    // A task-list file in UTF-16 with a byte-order mark, as the program writes it.
    const QString listPath = dir.filePath(QStringLiteral("list.xtl"));
    QFile f(listPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QString doc = Document(timelines);
    // The length is given because these two bytes are raw data and not text. They announce
    // little-endian UTF-16, which matches the code units written below on a little-endian machine,
    // two bytes each.
    f.write("\xFF\xFE", 2);
    f.write(reinterpret_cast<const char*>(doc.utf16()), doc.size() * 2);
    // Closing flushes the list to disk; the engine opens the file by its path and would otherwise
    // read it short.
    f.close();

    Engine e;
    CVariant list(listPath);
    // The task is given as a file here, not as text, and then takes the same way through commit
    // and start.
    ASSERT_EQ(e.config->SetValue(&EEP_TaskListFile, &list), S_OK);
    ASSERT_EQ(e.config->CommitChanges(nullptr), S_OK);
    ASSERT_EQ(e.control->Start(), S_OK);
    ASSERT_TRUE(e.cb.WaitStops(3));
    EXPECT_EQ(e.cb.events, (QStringList {"start", "stop", "stop", "stop"}));
    ASSERT_EQ(e.cb.progressAtStop.size(), 3u);
    // Progress covers the whole run, so it must not fall back when the next task of the list
    // begins.
    EXPECT_TRUE(std::is_sorted(e.cb.progressAtStop.begin(), e.cb.progressAtStop.end()));
    EXPECT_GT(e.cb.progressAtStop.back(), 0) << "progress is readable from inside OnStop";
    EXPECT_EQ(e.cb.outputsAtStop.back(), 3) << "the output list is complete at the last stop";
    CVariant count;
    e.config->GetValue(&EEP_OutputCount, &count);
    EXPECT_EQ(count.lVal, 3);
    for (int i = 0; i < 3; ++i) {
        const DecodedVideo v = DecodeFrameNumbers(outputs[i]);
        ASSERT_TRUE(v.opened) << outputs[i].toStdString();
        EXPECT_EQ(v.errors, 0);
        // The frame numbers are read from the decoded pictures: the slice from 7.3 s must open
        // with 7 * 25 = 175.
        EXPECT_EQ(v.frames.front(), int(cuts[i][0]) * 25) << "slice " << i << " starts on its key frame";
        EXPECT_TRUE(IsPacketRun(src, outputs[i], 0x100)) << "slice " << i << " is the source's packets";
    }
}

TEST(EngineRun, AudioSilenceReplacesOnlyThatClipsAudio)
{
    QTemporaryDir dir;
    const struct {
        const char* name;
        bool frameAccurate;
    } rows[] = {{"mp4_h264_2aac.mp4", false}, {"audio_plain.mp3", false}, {"audio.wav", false},
                {"mpeg2_program.mpg", false}, {"mp4_h264_2aac.mp4", true}, {"avi_mpeg4_mp3.avi", true}};
    for (const auto& row : rows) {
        const char* name = row.name;
        SCOPED_TRACE(row.frameAccurate ? "frame-accurate" : "key frames");
        VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(name));
        const QString src = FixturePath(QString::fromLatin1(name));
        // One fixture appears in both modes, and all rows write into one folder; the tag keeps the
        // outputs apart.
        const QString tag = row.frameAccurate ? QStringLiteral("fa_") : QString();
        const QString silent = dir.filePath(QStringLiteral("silent_") + tag + QString::fromLatin1(name));
        const QString loud = dir.filePath(QStringLiteral("loud_") + tag + QString::fromLatin1(name));
        Engine e;
        // Off the key frames, so a frame-accurate run really re-encodes at both ends.
        e.SetTask(Document({Timeline({Group {silent, {Clip {src, 2.2, 5.2, true}}, row.frameAccurate},
                                      Group {loud, {Clip {src, 2.2, 5.2}}, row.frameAccurate}})}));
        ASSERT_EQ(e.control->Start(), S_OK);
        // Both groups sit in one timeline, so one stop ends the pair and both files are complete
        // by then.
        ASSERT_TRUE(e.cb.WaitStops(1));
        EXPECT_TRUE(e.cb.codes.empty()) << name << ": " << e.cb.texts.join(QLatin1Char(';')).toStdString();
        // The silent cut is judged together with a loud one of the same stretch. The loud one
        // proves that the source has sound there, so the silence must come from the clip's flag.
        EXPECT_LT(MaxVolumeDb(silent), -60) << name;
        EXPECT_GT(MaxVolumeDb(loud), -20) << name;
        const ProbedFile s = Probe(silent), l = Probe(loud);
        ASSERT_TRUE(s.ok && l.ok);
        // Equal packet counts show that silence takes the place of the sound piece by piece
        // instead of shortening or dropping the stream.
        EXPECT_EQ(s.First(QStringLiteral("audio"))->packets, l.First(QStringLiteral("audio"))->packets) << name << ": timing kept";
    }
}

// A stream no output can carry that nobody asked for by number is left out with a notice,
// not an error: callers that count OnError calls take each for a failed output.
TEST(EngineRun, LeftOutNavigationPacketsAreANoticeNotAnError)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("vob_mpeg2_nav.vob"));
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("cut.vob"));
    Engine e;
    e.SetTask(Document({Timeline({Group {out, {Clip {FixturePath(QStringLiteral("vob_mpeg2_nav.vob")), 0.5, 1.5}}}})}));
    ASSERT_EQ(e.control->Start(), S_OK);
    ASSERT_TRUE(e.cb.WaitStops(1));
    EXPECT_TRUE(e.cb.codes.empty()) << e.cb.texts.join(QLatin1Char(';')).toStdString();
    // Exactly one notice, naming the stream's codec, so the user learns what was left out without
    // being told repeatedly.
    ASSERT_EQ(e.cb.notices.size(), 1);
    EXPECT_TRUE(e.cb.notices.front().contains(QStringLiteral("dvd_nav_packet"))) << e.cb.notices.front().toStdString();
    const ProbedFile cut = Probe(out, false);
    ASSERT_TRUE(cut.ok);
    // The cut must still hold both picture and sound; leaving out one stream must not cost the
    // others.
    EXPECT_TRUE(cut.First(QStringLiteral("video")) && cut.First(QStringLiteral("audio")));
}

// Error paths: each run still ends with OnStop, after OnError, and leaves no output behind.
TEST(EngineRun, FailuresAreReportedAndLeaveNothingBehind)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    QTemporaryDir dir;
    const QString good = FixturePath(QStringLiteral("mp4_h264_2aac.mp4"));
    const QString corrupt = dir.filePath(QStringLiteral("corrupt.mp4"));
    {
        QFile f(corrupt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file exists and can be read but holds one repeated byte, so it fails at recognising
        // the format and not at opening.
        f.write(QByteArray(64 * 1024, '\x5A'));
    }
    const QString full = dir.filePath(QStringLiteral("full.mp4"));
    // Linux answers each write to this device with "no space left", which gives a full disk
    // without filling one. The link lets the engine see an ordinary path in the test's folder.
    const bool haveFull = QFile::link(QStringLiteral("/dev/full"), full);
    const QString sourceCopy = dir.filePath(QStringLiteral("source.mp4"));
    // The row that writes over its source works on a copy, so a failure of that rule cannot
    // destroy the shared fixture.
    ASSERT_TRUE(QFile::copy(good, sourceCopy));
    const qint64 sourceSize = QFileInfo(sourceCopy).size();

    const struct {
        const char* name;
        QString src, out;
        HRESULT code;  // 0: any failure
    } rows[] = {
        {"missing source", dir.filePath(QStringLiteral("nope.mp4")), dir.filePath(QStringLiteral("a.mp4")),
         HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
        {"unwritable folder", good, QStringLiteral("/proc/vantorel-no-such/out.mp4"), 0},
        {"corrupt source", corrupt, dir.filePath(QStringLiteral("b.mp4")), VFW_E_INVALID_FILE_FORMAT},
        {"output over its source", sourceCopy, sourceCopy, E_INVALIDARG},
        {"disk full", good, full, E_DISK_FULL},
    };
    for (const auto& row : rows) {
        if (QLatin1String(row.name) == QLatin1String("disk full") && !haveFull)
            continue;
        // A new engine for each row keeps events and codes of one failure out of the next.
        Engine e;
        e.SetTask(Document({Timeline({Group {row.out, {Clip {row.src, 1, 6}}}})}));
        ASSERT_EQ(e.control->Start(), S_OK) << row.name;
        ASSERT_TRUE(e.cb.WaitStops(1)) << row.name;
        // These tasks can be read, so unlike an unreadable text they do start; the failure arrives
        // afterwards and the stop still closes the run.
        EXPECT_EQ(e.cb.events, (QStringList {"start", "error", "stop"})) << row.name;
        if (row.code != 0 && !e.cb.codes.empty()) {
            EXPECT_EQ(e.cb.codes.front(), row.code) << row.name << ": " << e.cb.texts.join(QString()).toStdString();
        }
        // Where output and source are one file it has to survive, so that row is judged by its
        // size after the loop. For the full disk this check follows the link, so it passes once
        // the link itself has been removed.
        if (row.out != row.src) {
            EXPECT_FALSE(QFileInfo::exists(row.out)) << row.name << ": partial output removed";
        }
    }
    EXPECT_EQ(QFileInfo(sourceCopy).size(), sourceSize) << "a source is never written over";
}

TEST(EngineRun, StopBeforeWorkEndsTheRunWithOneOnStop)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mkv_h264_aac_srt.mkv"));
    QTemporaryDir dir;
    const QString src = FixturePath(QStringLiteral("mkv_h264_aac_srt.mkv"));
    QStringList timelines;
    for (int i = 0; i < 5; ++i)
        timelines << Timeline({Group {dir.filePath(QStringLiteral("s%1.mkv").arg(i)), {Clip {src, 0, 10}}}});
    Engine e;
    // The stop comes from inside the engine's own callback, so the engine has to accept it there.
    e.cb.stopInOnStart = true;
    e.SetTask(Document(timelines));
    ASSERT_EQ(e.control->Start(), S_OK);
    ASSERT_TRUE(e.cb.WaitStops(1));
    auto* engine = static_cast<CQVLEditEngine*>(e.control.Get());
    // Waits up to 5 s for the worker to leave the run. Checked right after the first stop, the
    // event list could miss a start or stop that came too late.
    for (int i = 0; i < 500 && engine->IsRunning(); ++i)
        QThread::msleep(10);
    EXPECT_EQ(e.cb.events, (QStringList {"start", "stop"})) << "the stopped task ends once; the rest never start";
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

// The source is a pipe the test feeds: the engine is mid-output, blocked on its input, when
// Stop comes; the partial output goes and the stop is no error.
TEST(EngineRun, StopInTheMiddleRemovesThePartialOutput)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mkv_h264_aac_srt.mkv"));
    QTemporaryDir dir;
    QFile fixture(FixturePath(QStringLiteral("mkv_h264_aac_srt.mkv")));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray bytes = fixture.readAll();
    const QString pipe = dir.filePath(QStringLiteral("feed.mkv"));
    // Opening a named pipe for writing blocks until a reader has it open, so the test and the
    // engine meet at that point without a timed wait.
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString out = dir.filePath(QStringLiteral("cut.mkv"));

    Engine e;
    e.SetTask(Document({Timeline({Group {out, {Clip {pipe, 0, 10}}}})}));
    ASSERT_EQ(e.control->Start(), S_OK);
    QFile feed(pipe);
    ASSERT_TRUE(feed.open(QIODevice::WriteOnly | QIODevice::Unbuffered));  // waits for the engine's open
    // Otherwise a write to the closed pipe would end the whole test process. The setting holds for
    // the process and is not undone here.
    signal(SIGPIPE, SIG_IGN);  // the engine closes its end once it has stopped
    // Enough data for the engine to begin its output, while the missing 40 percent leaves it
    // waiting for more.
    const qsizetype first = bytes.size() * 6 / 10;
    ASSERT_EQ(feed.write(bytes.constData(), first), first);
    // Waits up to 10 s for the output to appear; the stop must come while that file exists, or the
    // test would show nothing about removing it.
    for (int i = 0; i < 1000 && !QFileInfo::exists(out); ++i)
        QThread::msleep(10);
    ASSERT_TRUE(QFileInfo::exists(out)) << "the output is being written";
    CVariant progress;
    e.config->GetValue(&EEP_OutputFile, &progress);
    EXPECT_EQ(progress.AsString(), out) << "the file being written";
    EXPECT_EQ(e.control->Stop(), S_OK);
    // The engine may still sit in a read on the pipe. More bytes, and then the end of the pipe,
    // let it return and notice the stop. The result is not checked, since the engine may have
    // closed its end already.
    feed.write(bytes.constData() + first, bytes.size() - first);
    feed.close();
    ASSERT_TRUE(e.cb.WaitStops(1));
    // No error between start and stop: a run ended on request must not look like a failed one.
    EXPECT_EQ(e.cb.events, (QStringList {"start", "stop"}));
    EXPECT_FALSE(QFileInfo::exists(out)) << "nothing half-written is left behind";
}

TEST(EngineFactory, CreatedByClassIdThroughTheComponentFactory)
{
    // The factory finds components by class id, so the engine has to be registered before the
    // request is made.
    RegisterEditEngineComponent();
    ITrimmerObjControl* raw = nullptr;
    CComponentRequest request;
    request.Init(GUID_QVLComponents, CLSID_QVLEditEngine, IID_ITrimmerObjControl);
    // The result wraps the address of the raw pointer; creation fills the pointer in, and the
    // object's product name comes back beside it.
    CComponentResult result(&raw);
    ASSERT_EQ(CreateComponentObject(request, result), S_OK);
    ASSERT_NE(raw, nullptr);
    ComPtr<ITrimmerObjControl> control = ComPtr<ITrimmerObjControl>::Attach(raw);
    ComPtr<IModuleConfig> config;
    EXPECT_EQ(control.As(IID_IModuleConfig, config), S_OK);
    EXPECT_EQ(result.m_strProductName, QStringLiteral("Quorvelan Video Editing Engine"));

    // The key-frame manager the program creates at start-up to prove it is there.
    IBaseFilter* filter = nullptr;
    CComponentRequest kfr;
    kfr.Init(GUID_QVLComponents, CLSID_QVLKFrManager, IID_IBaseFilter);
    CComponentResult kfrResult(&filter);
    ASSERT_EQ(CreateComponentObject(kfr, kfrResult), S_OK);
    ASSERT_NE(filter, nullptr);
    CLSID clsid {};
    // Asking the object for its own class id shows that the factory made the requested class, not
    // merely something with this interface.
    EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_QVLKFrManager);
    // This pointer is held raw, without a ComPtr, so its reference has to be given back by hand.
    filter->Release();
}

} // namespace
