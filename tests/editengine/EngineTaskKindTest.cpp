// The task kinds as the split dialog and the join manager hand them to the engine object: the
// task text, OnStop per task, and the output file list read from inside the last OnStop.
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "EngineCallback.h"
#include "Fixtures.h"
#include "MediaOracle.h"
#include "components/editengine/EditEngine.h"
#include "platform/com/BStr.h"

namespace {

// Feeds task texts for splitting and joining to a real engine object and checks the names,
// counters and errors a caller would see. RunTask creates the engine, hangs a CListRecorder on it,
// sets and commits the text, starts the run and waits for its first OnStop. Inside that callback
// the recorder reads the output list and the progress values back from the engine, and RunTask
// copies them into a RunResult. The recorder needs its config pointer before the run starts, and a
// mutex guards its results between the callback and the waiting test.
class CListRecorder : public CTestCallback {
public:
    HRESULT OnStart() override { return S_OK; }
    HRESULT OnNotify() override { return S_OK; }
    HRESULT OnError(HRESULT code, const WCHAR* text) override
    {
        std::lock_guard lock(m_mutex);
        errors << QStringLiteral("%1 %2").arg(code).arg(QString::fromUtf16(text));
        return S_OK;
    }
    HRESULT OnStop() override
    {
        // As the split dialog does: the count first, then the names.
        tagEEOutputFileList list {0, nullptr};
        VARIANT v;
        // The variant carries the address of the list record instead of a value, so the engine
        // fills in list.count directly and the same variant serves the second call.
        v.vt = VT_BYREF | VT_UI1;
        v.pbVal = reinterpret_cast<BYTE*>(&list);
        config->GetValue(&EEP_OutputFileList, &v);
        // The first answer sets the size of the name array. The array must be in place before the
        // value is read again, because that second call writes the names into it.
        std::vector<char16_t*> names(size_t(list.count), nullptr);
        list.names = names.data();
        config->GetValue(&EEP_OutputFileList, &v);
        // What the progress window shows at the end of the run.
        CVariant index, count, current;
        config->GetValue(&EEP_OutputIndex, &index);
        config->GetValue(&EEP_OutputCount, &count);
        config->GetValue(&EEP_OutputFile, &current);
        // The lock is taken after the engine has answered, so the recorder does not call into the
        // engine while holding its own mutex.
        std::lock_guard lock(m_mutex);
        outputIndex = index.lVal;
        outputCount = count.lVal;
        outputFile = current.vt == VT_BSTR ? QStringFromBStr(current.bstrVal) : QString();
        files.clear();
        // The strings belong to the caller, so each is copied and then freed here. A null entry
        // becomes an empty name, which keeps later names at their index.
        for (char16_t* n : names) {
            files << (n ? QStringFromBStr(n) : QString());
            SysFreeString(n);
        }
        // Counted last and under the same lock, so a test that wakes up on this stop finds the
        // lists and counters already filled.
        ++stops;
        m_cv.notify_all();
        return S_OK;
    }
    bool WaitStops(int n)
    {
        std::unique_lock lock(m_mutex);
        // Answers false when the stops have not come within 120 s, so a run that hangs fails its
        // test instead of blocking it.
        return m_cv.wait_for(lock, std::chrono::seconds(120), [&] { return stops >= n; });
    }
    // Borrowed, and used in OnStop without a null check; RunTask keeps the interface alive in its
    // own ComPtr until it returns.
    IModuleConfig* config = nullptr;
    int stops = 0;
    QStringList files, errors;
    int32_t outputIndex = -1, outputCount = -1;
    QString outputFile;

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
};

struct RunResult {
    QStringList files, errors;
    int stops = 0;
    int32_t outputIndex = -1, outputCount = -1;
    QString outputFile;
};

RunResult RunTask(const QString& text)
{
    ITrimmerObjControl* raw = nullptr;
    EXPECT_EQ(CreateEditEngine(IID_ITrimmerObjControl, reinterpret_cast<void**>(&raw)), S_OK);
    // Attach takes over the reference that creation returned, without adding another.
    ComPtr<ITrimmerObjControl> control = ComPtr<ITrimmerObjControl>::Attach(raw);
    ComPtr<IModuleConfig> config;
    control.As(IID_IModuleConfig, config);
    ComPtr<CListRecorder> held = MakeCallback<CListRecorder>();
    CListRecorder& cb = *held;
    cb.config = config.Get();
    control->SetCallback(&cb);
    CVariant task(text);
    RunResult run;
    EXPECT_EQ(config->SetValue(&EEP_TaskTimelines, &task), S_OK);
    // When the commit or the start is refused there is nothing to wait for. The result then keeps
    // its defaults, with 0 stops and counters of -1, and the caller's checks show it.
    if (config->CommitChanges(nullptr) == S_OK && control->Start() == S_OK) {
        EXPECT_TRUE(cb.WaitStops(1));
    }
    control->SetCallback(nullptr);
    run.files = cb.files;
    run.errors = cb.errors;
    run.stops = cb.stops;
    run.outputIndex = cb.outputIndex;
    run.outputCount = cb.outputCount;
    run.outputFile = cb.outputFile;
    return run;
}

TEST(EngineTaskKinds, SplitTaskAnswersTheWrittenNames)
{
    VANTOREL_REQUIRE_FIXTURE("mp4_h264_2aac.mp4");
    QTemporaryDir dir;
    const QString src = FixturePath("mp4_h264_2aac.mp4");
    // The mask asks for a four-digit number that starts at 1, so three parts become film_0001 to
    // film_0003. The mask holds no extension; the expected names end in .mp4, like the group's
    // output.
    const QString text = QStringLiteral(
        "<timelines version=\"2\" >\r\n\t<timeline>\r\n"
        "\t\t<group output=\"%1\" outdir=\"%2\" outmask=\"film_[n:4,n_start=1]\" >\r\n"
        "\t\t\t<task type=\"autosplit\" time=\"3\" timeFormat=\"parts\" />\r\n"
        "\t\t\t<track flags=\"\" >\r\n"
        "\t\t\t\t <clip src=\"%3\" start=\"begin\" stop=\"end\" timeFormat=\"position\" />\r\n"
        "\t\t\t</track>\r\n\t\t</group>\r\n\t</timeline>\r\n</timelines>\r\n")
                             .arg(dir.filePath("film.mp4"), dir.path(), src);
    const RunResult run = RunTask(text);
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.join(u'\n').toStdString();
    const QStringList want = {QDir(dir.path()).filePath("film_0001.mp4"), QDir(dir.path()).filePath("film_0002.mp4"),
                              QDir(dir.path()).filePath("film_0003.mp4")};
    // The order counts too: the list must name the parts in the order of their numbers.
    EXPECT_EQ(run.files, want);
    for (const QString& f : want)
        EXPECT_TRUE(Probe(f, false).ok) << f.toStdString();
}

// The progress window counts files: each part of a split is one output, named while written.
TEST(EngineTaskKinds, SplitProgressCountsPartsNotGroups)
{
    VANTOREL_REQUIRE_FIXTURE("mp4_h264_2aac.mp4");
    struct Row {
        const char* task;
        int parts;
    };
    // The second task gives a length instead of a count: 30000000 units of 100 ns are 3 s, so 10 s
    // split into 3, 3, 3 and 1 s, four parts.
    const Row rows[] = {
        {"<task type=\"autosplit\" time=\"3\" timeFormat=\"parts\" />", 3},
        // 10 s in 3 s parts cut on the key frame of every second.
        {"<task type=\"autosplit\" time=\"30000000\" timeFormat=\"100ns_units\" />", 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.task);
        QTemporaryDir dir;
        const QString src = FixturePath("mp4_h264_2aac.mp4");
        // A plain cut first, so the split's parts follow another output.
        const QString text = QStringLiteral(
            "<timelines version=\"2\" >\r\n\t<timeline>\r\n"
            "\t\t<group output=\"%1\" >\r\n\t\t\t<track flags=\"\" >\r\n"
            "\t\t\t\t <clip src=\"%3\" start=\"10000000\" stop=\"30000000\" timeFormat=\"100ns_units\" />\r\n"
            "\t\t\t</track>\r\n\t\t</group>\r\n"
            "\t\t<group output=\"%2\" outdir=\"%4\" outmask=\"part_[n:4,n_start=1]\" >\r\n"
            "\t\t\t%5\r\n\t\t\t<track flags=\"\" >\r\n"
            "\t\t\t\t <clip src=\"%3\" start=\"begin\" stop=\"end\" timeFormat=\"position\" />\r\n"
            "\t\t\t</track>\r\n\t\t</group>\r\n\t</timeline>\r\n</timelines>\r\n")
                                 .arg(dir.filePath("cut.mp4"), dir.filePath("film.mp4"), src, dir.path(),
                                      QString::fromLatin1(row.task));
        const RunResult run = RunTask(text);
        EXPECT_TRUE(run.errors.isEmpty()) << run.errors.join(u'\n').toStdString();
        // One plain cut plus the parts. This has to stop the test on a mismatch, since the lines
        // below take the last name of the list.
        ASSERT_EQ(run.files.size(), 1 + row.parts);
        EXPECT_EQ(run.outputCount, 1 + row.parts);
        EXPECT_EQ(run.outputIndex, row.parts);  // counted from 0: the last part
        EXPECT_EQ(run.outputFile, run.files.back());
        // Part numbers start at 1 and output indexes at 0, but the plain cut takes index 0, so for
        // three parts the last index is 3 and the last name is part_0003.mp4.
        EXPECT_EQ(QFileInfo(run.files.back()).fileName(), QStringLiteral("part_%1.mp4").arg(row.parts, 4, 10, QChar(u'0')));
    }
}

TEST(EngineTaskKinds, JoinTaskOfMismatchedFilesReportsWhyAndWritesNothing)
{
    VANTOREL_REQUIRE_FIXTURE("ts_h264_aac.ts");
    QTemporaryDir dir;
    const QString out = dir.filePath("joined.ts");
    // Both sources are transport streams, so the container gives no ground for refusing the join;
    // the reason has to come from the streams inside.
    const QString text = QStringLiteral(
        "<timelines version=\"2\" >\r\n\t<timeline>\r\n"
        "\t\t<group output=\"%1\" >\r\n\t\t\t<task type=\"joining\" />\r\n\t\t\t<track flags=\"\" >\r\n"
        "\t\t\t\t <clip src=\"%2\" start=\"begin\" stop=\"end\" timeFormat=\"position\" />\r\n"
        "\t\t\t\t <clip src=\"%3\" start=\"begin\" stop=\"end\" timeFormat=\"position\" />\r\n"
        "\t\t\t</track>\r\n\t\t</group>\r\n\t</timeline>\r\n</timelines>\r\n")
                             .arg(out, FixturePath("ts_h264_aac.ts"), FixturePath("ts_mpeg2_mp2.ts"));
    const RunResult run = RunTask(text);
    // One stop shows that the task passed the commit and failed during the run, where the reason
    // arrives through OnError.
    EXPECT_EQ(run.stops, 1);
    ASSERT_EQ(run.errors.size(), 1);
    EXPECT_TRUE(run.errors.front().contains(QStringLiteral("codec"))) << run.errors.front().toStdString();
    EXPECT_TRUE(run.files.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(out));
}

} // namespace
