// Every form of time a "timelines" task can give, cut and split through the engine from task
// text; the outputs' first and last pictures are read from their pixels.
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <utility>

#include "EngineCallback.h"
#include "Fixtures.h"
#include "MediaOracle.h"
#include "components/editengine/EditEngine.h"
#include "project/XTLParser.h"

namespace {

struct RunOutcome {
    // Starts as a failure, so an outcome nobody filled in cannot be taken for a run that began.
    HRESULT started = E_FAIL;  // the commit's or Start's answer
    QStringList errors;
};

RunOutcome RunTaskText(const QString& text)
{
    RunOutcome outcome;
    // The callback is reference-counted, and this pointer keeps it alive until the function
    // returns, after the engine has let go of it.
    ComPtr<CRunWaiter> held = MakeCallback<CRunWaiter>();
    CRunWaiter& waiter = *held;
    ITrimmerObjControl* raw = nullptr;
    EXPECT_EQ(CreateEditEngine(IID_ITrimmerObjControl, reinterpret_cast<void**>(&raw)), S_OK);
    ComPtr<ITrimmerObjControl> control = ComPtr<ITrimmerObjControl>::Attach(raw);
    ComPtr<IModuleConfig> config;
    control.As(IID_IModuleConfig, config);
    // Set before Start(), so that a run which ends at once still finds its listener.
    control->SetCallback(&waiter);
    CVariant task(text);
    config->SetValue(&EEP_TaskTimelines, &task);
    // A task with times that make no sense is turned down here, before any output is written.
    // Start() is called only after an exact S_OK, and its answer then replaces the commit's.
    outcome.started = config->CommitChanges(nullptr);
    if (outcome.started == S_OK)
        outcome.started = control->Start();
    // Waiting makes sense only for a run that began; after a refusal nothing would signal the end.
    if (outcome.started == S_OK) {
        EXPECT_TRUE(waiter.Wait());
    }
    // Detached before the waiter goes out of scope, so the engine keeps no callback from a
    // finished call.
    control->SetCallback(nullptr);
    outcome.errors = waiter.errors;
    return outcome;
}

constexpr int kLastFrame = 249;  // 10 s at 25 frames a second, a key frame every second

struct TimesCase {
    const char* name;
    // This text and the two below go into the task's XML unchanged, so each must be well-formed
    // there and have its own quotes.
    const char* clip;   // the clip's time attributes
    const char* task;   // the group's task element, empty for a plain cut
    const char* track;  // the track's attributes
    // Frame numbers of each output's first and last picture; empty: the commit refuses it.
    std::vector<std::pair<int, int>> outputs;
    // Which kinds of stream each output must hold. With video false the frame numbers are never
    // read, hence the -1 pair in VideoOff.
    bool video = true, audio = true;
};

// At 25 pictures a second, 2 to 6 s is 50 to 149, the stop being exclusive; 50 is a key picture,
// so even a cut on groups begins exactly there. A split every 4 s gives 100 pictures, 100 more and
// the remaining 50. Two parts of 10 s are 5 s each, so the second begins on 125, again a key
// picture.
const TimesCase kCases[] = {
    {"TextTimes", R"(start="00:00:02.00" stop="00:00:06.00" timeFormat="time10ms")", "", "", {{50, 149}}},
    {"TextTimesWithoutFormat", R"(start="00:00:02.00" stop="00:00:06.00")", "", "", {{50, 149}}},
    {"TextTimesInMilliseconds", R"(start="00:00:02.000" stop="00:00:06.000" timeFormat="time10ms")", "", "", {{50, 149}}},
    {"HundredNanosecondUnits", R"(start="20000000" stop="60000000" timeFormat="100ns_units")", "", "", {{50, 149}}},
    {"BeginToEnd", R"(start="begin" stop="end" timeFormat="position")", "", "", {{0, kLastFrame}}},
    {"NoTimes", "", "", "", {{0, kLastFrame}}},
    {"BytesAreNoClipTimes", R"(start="0" stop="100000" timeFormat="bytes")", "", "", {}},
    {"PartsAreNoClipTimes", R"(start="0" stop="2" timeFormat="parts")", "", "", {}},
    {"AudioOff", R"(start="00:00:02.00" stop="00:00:06.00")", "", R"(flags="video_only")", {{50, 149}}, true, false},
    {"AudioZero", R"(start="20000000" stop="60000000" timeFormat="100ns_units")", "", R"(audio="0")", {{50, 149}}, true, false},
    {"VideoOff", R"(start="00:00:02.00" stop="00:00:06.00")", "", R"(flags="audio_only")", {{-1, -1}}, false, true},
    {"SplitByTextDuration", R"(start="begin" stop="end" timeFormat="position")",
     R"(<task type="autosplit" time="00:00:04.00" timeFormat="time10ms" />)", "", {{0, 99}, {100, 199}, {200, kLastFrame}}},
    {"SplitByTextDurationWithoutFormat", "", R"(<task type="autosplit" time="00:00:04.00" />)", "",
     {{0, 99}, {100, 199}, {200, kLastFrame}}},
    {"SplitByHundredNanosecondUnits", R"(start="begin" stop="end" timeFormat="position")",
     R"(<task type="autosplit" time="40000000" timeFormat="100ns_units" />)", "", {{0, 99}, {100, 199}, {200, kLastFrame}}},
    {"SplitIntoParts", R"(start="begin" stop="end" timeFormat="position")",
     R"(<task type="autosplit" time="2" timeFormat="parts" />)", "", {{0, 124}, {125, kLastFrame}}},
    {"SplitByBytes", "", R"(<task type="autosplit" time="250000" timeFormat="bytes" />)", "", {{0, -1}, {-1, kLastFrame}}},
    {"SplitOnPositionsIsRefused", "", R"(<task type="autosplit" time="end" timeFormat="position" />)", "", {}},
};

class TaskTimes : public ::testing::TestWithParam<TimesCase> {};

TEST_P(TaskTimes, OutputsHoldTheAskedPictures)
{
    const TimesCase& c = GetParam();
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("cut.mp4"));
    // One arg() call fills all five places in a single pass, so a percent sign and digit inside a
    // path are not mistaken for a place to fill. The paths alone go through QuoteAttribute.
    const QString text = QStringLiteral("<timelines version=\"2\" >\r\n\t<timeline>\r\n\t\t<group output=%1 >\r\n\t\t\t%2\r\n"
                                        "\t\t\t<track accuracy=\"gop\" %3>\r\n\t\t\t\t<clip src=%4 %5 />\r\n"
                                        "\t\t\t</track>\r\n\t\t</group>\r\n\t</timeline>\r\n</timelines>\r\n")
                             .arg(QuoteAttribute(output), QString::fromUtf8(c.task), QString::fromUtf8(c.track),
                                  QuoteAttribute(FixturePath(QStringLiteral("mp4_h264_2aac.mp4"))), QString::fromUtf8(c.clip));
    const RunOutcome run = RunTaskText(text);
    // Any failure code will do, but the refusal must come from the commit or from Start, not as an
    // error during the run.
    if (c.outputs.empty()) {
        EXPECT_TRUE(FAILED(run.started)) << "the task is refused before it runs";
        return;
    }
    ASSERT_EQ(run.started, S_OK);
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.join(u'\n').toStdString();
    // A plain cut writes its output; a split writes parts beside it, numbered in order.
    QStringList files = QDir(dir.path()).entryList({QStringLiteral("*.mp4")}, QDir::Files, QDir::Name);
    // Checked before the loop, which uses the same index for the files and the expected outputs.
    ASSERT_EQ(files.size(), qsizetype(c.outputs.size())) << files.join(u' ').toStdString();
    // With -1 here, a first part without a fixed beginning would have to start on picture 0.
    int previousLast = -1;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString path = dir.filePath(files[i]);
        SCOPED_TRACE(files[i].toStdString());
        const ProbedFile probe = Probe(path, false);
        ASSERT_TRUE(probe.ok);
        EXPECT_EQ(probe.First(QStringLiteral("video")) != nullptr, c.video);
        EXPECT_EQ(probe.First(QStringLiteral("audio")) != nullptr, c.audio);
        if (!c.video)
            continue;
        const DecodedVideo v = DecodeFrameNumbers(path);
        ASSERT_TRUE(v.opened);
        ASSERT_FALSE(v.frames.empty());
        EXPECT_EQ(v.errors, 0);
        const auto [first, last] = c.outputs[size_t(i)];
        // -1: where a size rule puts the cut is the planner's choice, but parts follow each other.
        EXPECT_EQ(v.frames.front(), first >= 0 ? first : previousLast + 1);
        if (last >= 0) {
            EXPECT_EQ(v.frames.back(), last);
        }
        // Takes the picture really found, not the expected one, since the expected one may be -1.
        previousLast = v.frames.back();
    }
}

INSTANTIATE_TEST_SUITE_P(EngineFromTaskText, TaskTimes, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TimesCase>& info) { return std::string(info.param.name); });

} // namespace
