// A join run against a scripted engine that calls back from its own thread: the parameters in
// the engine's order, refusals, and a stop that leaves no callback behind.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include "FakeJoinEngine.h"
#include "dialogs/DialogProgress.h"
#include <QThread>
#include "media/FileTypeDetection.h"

namespace {

// Two AVI rows that differ only in their path. The second is copied after the type and the video
// count are set, so the two agree on everything else.
QVL_TimeLines Task()
{
    JoinSource a;
    a.path = "/m/a.avi";
    a.fileType = MFT_AVI;
    a.videoCount = 1;
    JoinSource b = a;
    b.path = "/m/b.avi";
    return FillTimeLine({a, b}, {}, "/o/ab.avi", JoinSettings());
}

CJoinRun::Parameters Params(JoinSettings settings = {})
{
    CJoinRun::Parameters p;
    p.languageFile = "/lang/English.xml";
    p.settings = settings;
    // Empty on purpose: the order test still expects a "work" entry, so an empty work folder is
    // sent to the engine and not skipped.
    p.workFolder = "";
    p.profile = "profile";
    p.componentsKey = "key";
    return p;
}

// Turns a parameter GUID into a short word, so that a wrong order can be read in the failure
// message. A GUID outside the table comes back as its text form and shows up as an extra entry.
QString Name(const GUID& g)
{
    const std::pair<GUID, const char*> names[] = {
        {EEP_LanguageFile, "language"}, {EEP_SetFlags, "set"},         {EEP_ClearFlags, "clear"},
        {EEP_WorkFolder, "work"},       {EEP_Profile, "profile"},       {EEP_ComponentsKey, "components"},
        {EEP_TaskTimelines, "task"},    {EEP_Callback, "callback"},
    };
    for (const auto& [id, name] : names)
        if (id == g)
            return QString::fromLatin1(name);
    return GuidToString(g);
}

}  // namespace

TEST(JoinRun, ParametersReachTheEngineInItsOrderWithAllFiveFlagWords)
{
    FakeEngineFactory factory;
    CJoinRun run;
    run.SetEngineFactory(factory.Make());
    JoinSettings settings;
    // With the value 1 the word 0x80000 is set and 0x100000 is cleared; the closed captions
    // setting below sets 0x2000. The remaining two words are still sent, as clears.
    settings.HintRTPOption1 = 1;
    settings.KeepMPEGClosedCaptions = 1;
    ASSERT_EQ(run.Configure(Task(), Params(settings)), S_OK);
    QStringList order;
    // Only VT_UI4 calls carry their value, in hex, so clearing 0x8000 reads "clear:8000" while a
    // text parameter gives its name alone.
    for (const FakeJoinEngine::Call& c : factory.last->Calls())
        order << (Name(c.parameter) + (c.vt == VT_UI4 ? QStringLiteral(":%1").arg(c.ui4, 0, 16) : QString()));
    EXPECT_EQ(order, QStringList({"language", "clear:8000", "clear:100000", "set:80000", "clear:200000", "set:2000",
                                  "work", "profile", "components", "task"}));
    EXPECT_EQ(factory.last->commits.load(), 0) << "the join run commits nothing";
    // The task is the last parameter in the order checked above, so the last recorded call holds
    // the timeline text.
    const QString text = factory.last->Calls().back().text;
    EXPECT_TRUE(text.contains("/m/a.avi") && text.contains("/m/b.avi") && text.contains("/o/ab.avi"));
}

TEST(JoinRun, ARefusedTaskTextFailsConfigurationAndKeepsTheEngineForTheNextAttempt)
{
    FakeEngineFactory factory;
    factory.script = [](FakeJoinEngine& e) { e.taskResult = E_INVALIDARG; };
    CJoinRun run;
    run.SetEngineFactory(factory.Make());
    EXPECT_EQ(run.Configure(Task(), Params()), E_INVALIDARG);
    EXPECT_TRUE(run.HasEngine());
    EXPECT_TRUE(run.IsStopped());
    EXPECT_EQ(run.Configure(Task(), Params()), E_INVALIDARG);
    // Two Configure calls and one engine: the second attempt reuses the engine that refused the
    // first.
    EXPECT_EQ(factory.made, 1);
}

TEST(JoinRun, EveryRunGetsANewEngineAndEndsThroughOnStop)
{
    FakeEngineFactory factory;
    factory.script = [](FakeJoinEngine& e) { e.finishAtOnce = true; };
    CJoinRun run;
    run.SetEngineFactory(factory.Make());
    for (int i = 0; i < 2; ++i) {
        // The spy has to exist before Start, because the scripted engine finishes at once.
        QSignalSpy stopped(&run, &CJoinRun::stopped);
        ASSERT_EQ(run.Configure(Task(), Params()), S_OK);
        ASSERT_EQ(run.Start(), S_OK);
        // Still false although the engine may already have finished on its thread: the stop takes
        // effect only when this thread runs its event loop, which the wait below does.
        EXPECT_FALSE(run.IsStopped());
        ASSERT_TRUE(stopped.wait(5000));
        EXPECT_TRUE(run.IsStopped());
        // Reset lets go of the engine, so the second round has to make a new one and the factory
        // ends with a count of two.
        run.Reset();
        EXPECT_FALSE(run.HasEngine());
    }
    EXPECT_EQ(factory.made, 2);
}

TEST(JoinRun, ErrorsArriveOnTheOwnersThreadBeforeTheStop)
{
    FakeEngineFactory factory;
    factory.script = [](FakeJoinEngine& e) {
        e.reportError = true;
        e.finishAtOnce = true;
    };
    CJoinRun run;
    run.SetEngineFactory(factory.Make());
    QStringList events;
    QObject::connect(&run, &CJoinRun::started, [&] { events << "start"; });
    QObject::connect(&run, &CJoinRun::errorReported, [&](HRESULT code, const QString& text) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        // The cast to uint32_t makes E_FAIL print as 80004005; as a signed value it would be a
        // negative number.
        events << QStringLiteral("error %1 %2").arg(uint32_t(code), 0, 16).arg(text);
    });
    QObject::connect(&run, &CJoinRun::stopped, [&] { events << "stop"; });
    ASSERT_EQ(run.Configure(Task(), Params()), S_OK);
    ASSERT_EQ(run.Start(), S_OK);
    QTRY_VERIFY_WITH_TIMEOUT(events.contains("stop"), 5000);
    EXPECT_EQ(events, QStringList({"start", "error 80004005 Disk trouble", "stop"}));
    // The error outlives the stop, so the owner can still ask for it after the run has ended.
    EXPECT_EQ(run.GetLastError(), E_FAIL);
    EXPECT_EQ(run.GetLastErrorText(), "Disk trouble");
}

TEST(JoinRun, AFailedStartLeavesNoRunActive)
{
    FakeEngineFactory factory;
    factory.script = [](FakeJoinEngine& e) { e.startResult = E_UNEXPECTED; };
    CJoinRun run;
    run.SetEngineFactory(factory.Make());
    ASSERT_EQ(run.Configure(Task(), Params()), S_OK);
    EXPECT_EQ(run.Start(), E_UNEXPECTED);
    // Configure had succeeded, so this shows that the failed Start itself puts the run back to
    // stopped.
    EXPECT_TRUE(run.IsStopped());
}

TEST(JoinRun, StopThenDestroyAtOnceLeavesNoLateCallback)
{
    FakeEngineFactory factory;
    // Declared outside the inner block, so the engine can still be questioned after the run is
    // destroyed.
    ComPtr<FakeJoinEngine> engine;
    {
        auto run = std::make_unique<CJoinRun>();
        run->SetEngineFactory(factory.Make());
        int callbacks = 0;
        QObject::connect(run.get(), &CJoinRun::stopped, [&] { ++callbacks; });
        ASSERT_EQ(run->Configure(Task(), Params()), S_OK);
        ASSERT_EQ(run->Start(), S_OK);
        engine = factory.last;
        // The factory's reference is given up here. Otherwise it would keep the engine alive and
        // the count at the end could not reach zero.
        factory.last = nullptr;
        // StopAndWait must not emit the stopped signal itself, since the count checked below has
        // to stay at zero.
        EXPECT_TRUE(run->StopAndWait(5000));
        EXPECT_EQ(engine->stopCalls.load(), 1);
        run.reset();
        // Whatever the engine's thread still had queued is dropped with the run.
        QCoreApplication::processEvents();
        EXPECT_EQ(callbacks, 0);
    }
    // The engine's thread has to be over before its stop count is read and the last reference is
    // dropped.
    engine->WaitForThread();
    EXPECT_EQ(engine->stops.load(), 1);
    engine = nullptr;
    EXPECT_EQ(FakeJoinEngine::alive.load(), 0);
}

TEST(JoinRun, PollCopiesTheEnginesProgress)
{
    FakeEngineFactory factory;
    CJoinRun run;
    run.SetEngineFactory(factory.Make());
    ASSERT_EQ(run.Configure(Task(), Params()), S_OK);
    CDialogProgress progress(nullptr, 6);
    // The engine is configured but not started. Nothing here sets a file name or an index, so both
    // values below are the ones the fake engine reports by itself.
    run.Poll(progress);
    EXPECT_EQ(progress.GetInputFileText(), "part.mp4");
    EXPECT_EQ(progress.GetInputIndex(), 1);
}
