// Edit > Slicing... as the user goes through it: the open file and two more added through the
// open dialog, three parts each, Start, the save dialog answered; every source's pictures are
// found once and in order in its parts, each part starting on a key picture, and the preview
// comes back. Then the same list by size queued with "start later" and run from the batch
// manager.
#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "MediaOracle.h"
#include "app/FrameCommands.h"
#include "controls/MessageBoxes.h"
#include "dialogs/DialogProgress.h"
#include "dialogs/RunDialogs.h"
#include "workspace/ViewSettings.h"
#include "batch/TaskListCtrl.h"
#include "batch/TaskListTexts.h"
#include "batch/TaskListDialog.h"
#include "controls/SkinListCtrl.h"
#include "controls/SkinSplitEditors.h"
#include "controls/SkinStatic.h"
#include "dialogs/SeparateInitialPath.h"
#include "dialogs/SplitDialog.h"
#include "dialogs/StreamSelection.h"
#include "dialogs/StreamSelectionPanel.h"
#include "platform/shell/FileDialogs.h"
#include "prefs/OutputFilesMaskDlg.h"
#include "workspace/ViewOutputNames.h"
#include "workspace/BatchManagerWindow.h"
#include "workspace/ViewSlicing.h"
#include "workspace/WorkspaceSaveCommands.h"

namespace {


class Slicing : public MainWindowTest {
protected:
    void TearDown() override
    {
        // Closed as the user closes it: the next test's window starts empty.
        if (CDialogSplitByTimeSizeParts* d = Dialog())
            d->RunCommand(IDCANCEL);
        if (CTaskListDialog* manager = View().BatchManagerWindow().GetBatchManager()) {
            manager->ClearTaskList();
            manager->SetSaved(true);
            manager->hide();
        }
        MainWindowTest::TearDown();
    }
    static CDialogSplitByTimeSizeParts* Dialog() { return Parts()->SaveCommands()->Slicing().Dialog(); }

    // The output named in the save dialog with "Don't start now" cleared, as a user who wants
    // the run now leaves it: the slicing window keeps that box from its last save dialog.
    // The split window opened from the Edit menu, the open file listed through its Add button,
    // set to split into parts.
    void OpenSplitIntoParts(CDialogSplitByTimeSizeParts*& dialog)
    {
        ASSERT_TRUE(ChooseFromMenu(kEditMenu, ID_SLICING));
        ASSERT_TRUE(QTest::qWaitFor([] { return Dialog() && Dialog()->isVisible(); }, 5000));
        CDialogSplitByTimeSizeParts& d = *Dialog();
        ASSERT_TRUE(d.Entries().empty()) << "the window opens on an empty list";
        openAnswer = Parts()->Opening().InputFile();
        QTest::mouseClick(d.GetDlgItem(IDC_SPLIT_ADD), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !d.IsAddingFiles() && d.Entries().size() == 1; }, 20000));
        auto* parts = qobject_cast<CSkinASButtonParts*>(d.GetDlgItem(IDC_SPLIT_INTO_PARTS));
        ASSERT_TRUE(parts);
        QTest::mouseClick(parts, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
        dialog = &d;
    }
    static void AnswerSaveToRunNow(const QString& path) { AnswerSave(path, false); }
    // The same with "Don't start now" ticked: the parts wait in the batch manager.
    static void AnswerSaveToRunLater(const QString& path) { AnswerSave(path, true); }
    static void AnswerSave(const QString& path, bool later)
    {
        SetFileDialogHook([path, later](const FileDialogRequest& request, QStringList& chosen) {
            if (request.options && request.options->Find(IDC_SAVEFILE_DONT_START_NOW) &&
                bool(request.options->IsChecked(IDC_SAVEFILE_DONT_START_NOW)) != later)
                request.options->Click(IDC_SAVEFILE_DONT_START_NOW);
            chosen = QStringList {path};
            return SHELL_IDOK;
        });
    }

    // The open file and two more, each through the Add button's open dialog.
    CDialogSplitByTimeSizeParts* OpenWithThreeFiles(const QStringList& sources)
    {
        yesNoAnswer = IDNO;  // the finish question: do not open the file manager
        EXPECT_TRUE(OpenThroughMenu(sources[0])) << boxes.join(u'|').toStdString() << " opening " << Parts()->Opening().IsOpening()
                                                 << " loaded " << Parts()->Opening().IsFileLoaded() << " enabled " << View().isEnabled()
                                                 << " released " << Parts()->Session().IsReleased();
        EXPECT_TRUE(ChooseFromMenu(kEditMenu, ID_SLICING));
        // The menu's command arrives as a posted message.
        EXPECT_TRUE(QTest::qWaitFor([] { return Dialog() && Dialog()->isVisible(); }, 5000));
        CDialogSplitByTimeSizeParts* d = Dialog();
        if (!d)
            return nullptr;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
        for (const QString& more : sources) {
            openAnswer = more;
            QTest::mouseClick(d->GetDlgItem(IDC_SPLIT_ADD), Qt::LeftButton);
        }
        // The files are analysed on the add worker: the rows come in after the clicks.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !d->IsAddingFiles() && d->Entries().size() == size_t(sources.size()); }, 20000));
        return d;
    }

    static void CheckParts(const QString& source, const QStringList& parts)
    {
        SCOPED_TRACE(source.toStdString());
        const DecodedVideo all = DecodeFrameNumbers(source);
        ASSERT_TRUE(all.opened);
        std::vector<int> joined;
        for (const QString& part : parts) {
            const ProbedFile probe = Probe(part, false);
            ASSERT_TRUE(probe.ok) << part.toStdString();
            EXPECT_GT(probe.duration, 0.5) << part.toStdString();
            const DecodedVideo v = DecodeFrameNumbers(part);
            ASSERT_TRUE(v.opened && !v.frames.empty()) << part.toStdString();
            EXPECT_TRUE(v.key.front()) << part.toStdString() << " does not start on a key picture";
            joined.insert(joined.end(), v.frames.begin(), v.frames.end());
        }
        EXPECT_EQ(joined, all.frames);
    }
};

TEST_F(Slicing, ThreeFilesIntoThreePartsEach)
{
    const QStringList sources = {FixturePath("mp4_h264_2aac.mp4"), FixturePath("mkv_h264_2aac_srt.mkv"),
                                 FixturePath("ts_h264_aac.ts")};
    for (const QString& s : sources)
        if (!QFileInfo::exists(s))
            GTEST_SKIP() << "fixture missing: " << s.toStdString();
    QTemporaryDir out;
    CDialogSplitByTimeSizeParts* opened = OpenWithThreeFiles(sources);
    ASSERT_TRUE(opened);
    CDialogSplitByTimeSizeParts& d = *opened;
    ASSERT_EQ(d.Entries().size(), 3u) << boxes.join(u'|').toStdString();

    // "Into equal parts", its value typed over the 2 it shows.
    auto* parts = qobject_cast<CSkinASButtonParts*>(d.GetDlgItem(IDC_SPLIT_INTO_PARTS));
    ASSERT_TRUE(parts);
    QTest::mouseClick(parts, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    CEdit& edit = parts->Editor().Edit();
    QTest::mouseClick(&edit, Qt::LeftButton);
    QTest::keyClick(&edit, Qt::Key_End);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClicks(&edit, QStringLiteral("3"));

    Shot("s8-split-parts-list", &d);
    QTest::mouseClick(d.GetDlgItem(IDC_SPLIT_HIDE_LIST), Qt::LeftButton);
    EXPECT_FALSE(d.GetDlgItem(IDC_SPLIT_LIST)->isVisible());
    Shot("s8-split-parts-list-hidden", &d);
    QTest::mouseClick(d.GetDlgItem(IDC_SPLIT_SHOW_LIST), Qt::LeftButton);
    EXPECT_TRUE(d.GetDlgItem(IDC_SPLIT_LIST)->isVisible());

    AnswerSaveToRunNow(QDir(out.path()).filePath(QStringLiteral("trip.mp4")));
    // The finish question, pictured as it is asked.
    SetModalDialogHook([this](CDialog* dialog) {
        auto* box = qobject_cast<CDlgSmallWnd*>(dialog);
        if (box) {
            boxes << box->m_strMessageText;
            if (box->m_strMessageText.contains(QStringLiteral("Slicing process has been finished.")))
                Shot("s9-fin41-split-finish-question", box);
        }
        return qobject_cast<CDlgOK*>(dialog) ? int(IDOK) : yesNoAnswer;
    });
    QSignalSpy finished(&d, &CDialogSplitByTimeSizeParts::runFinished);
    QTest::mouseClick(d.GetDlgItem(IDC_SPLIT_START), Qt::LeftButton);
    // The run starts once the first file's analysis is in and the save dialog answered.
    QPointer<CDialogProgress> progress;
    if (!qEnvironmentVariableIsEmpty("VANTOREL_SCREENSHOT_DIR"))
        (void)QTest::qWaitFor([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* shown = qobject_cast<CDialogProgress*>(w); shown && shown->isVisible())
                    progress = shown;
            return !progress.isNull() || !finished.isEmpty();
        }, 20000);
    if (progress) {
        // Soon: the run of these small files is over in well under a second.
        QTest::qWait(40);
        if (progress && progress->isVisible())
            progress->grab().save(QDir(qEnvironmentVariable("VANTOREL_SCREENSHOT_DIR")).filePath("s9-fin41-split-progress.png"));
    }
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(180000)) << boxes.join(u'|').toStdString();
    const auto result = finished.takeFirst().at(0).value<SplitRunResult>();
    EXPECT_FALSE(result.cancelled);
    ASSERT_EQ(result.outputs.size(), 9) << result.outputs.join(u'\n').toStdString() << boxes.join(u'|').toStdString();
    for (int i = 0; i < 3; ++i)
        CheckParts(sources[i], result.outputs.mid(i * 3, 3));
    // The finish question was asked; the preview is back.
    EXPECT_TRUE(boxes.join(u'|').contains(QStringLiteral("Slicing process has been finished."))) << boxes.join(u'|').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([] { return !Parts()->Session().IsReleased() && !Parts()->Session().IsRestoring(); }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([] { return mainroad::VideoShown(); }, 20000));
    QTest::mouseClick(d.GetDlgItem(IDCANCEL), Qt::LeftButton);
    EXPECT_FALSE(d.isVisible());
}

// With "close the program after the operation" on, a split that ends well offers the
// count-down over the split window; Cancel keeps the program.
TEST_F(Slicing, AFinishedSplitOffersToCloseTheProgramOverTheSplitWindow)
{
    VANTOREL_REQUIRE_FIXTURE("mp4_h264_2aac.mp4");
    const QString source = FixturePath("mp4_h264_2aac.mp4");
    QTemporaryDir out;
    CDialogSplitByTimeSizeParts* d = OpenWithThreeFiles({source});
    ASSERT_TRUE(d);
    View().Options().UpdateSettings([](ViewSettings& o) { o.CloseAppAfterTrim = 1; });
    QList<QWidget*> owners;
    onDialog = [&](CDialog* dialog) {
        if (qobject_cast<CDialogCloseAfter*>(dialog)) {
            owners << dialog->parentWidget();
            return 0;  // Cancel
        }
        return int(IDCANCEL);
    };
    AnswerSaveToRunNow(QDir(out.path()).filePath(QStringLiteral("part.mp4")));
    QSignalSpy finished(d, &CDialogSplitByTimeSizeParts::runFinished);
    QTest::mouseClick(d->GetDlgItem(IDC_SPLIT_START), Qt::LeftButton);
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(180000)) << boxes.join(u'|').toStdString();
    EXPECT_FALSE(finished.takeFirst().at(0).value<SplitRunResult>().cancelled);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !owners.isEmpty(); }, 5000)) << boxes.join(u'|').toStdString();
    EXPECT_EQ(owners, QList<QWidget*> {d});
    QTest::qWait(50);  // a close would come as a posted message
    EXPECT_TRUE(theApp.GetMainFrame() && theApp.GetMainFrame()->isVisible());
    View().Options().UpdateSettings([](ViewSettings& o) { o.CloseAppAfterTrim = 0; });
    onDialog = nullptr;
}

// A name typed with an extension the save dialog does not list is written as the type chosen
// in the dialog, and named so, as the main save does.
TEST_F(Slicing, ANameOfAnUnlistedExtensionIsWrittenAsTheChosenType)
{
    VANTOREL_REQUIRE_FIXTURE("flv_h264_aac.flv");
    const QString source = FixturePath("flv_h264_aac.flv");
    QTemporaryDir out;
    CDialogSplitByTimeSizeParts* d = OpenWithThreeFiles({source});
    ASSERT_TRUE(d);
    const QString typed = QDir(out.path()).filePath(QStringLiteral("trip.part"));
    QString chosenType;
    SetFileDialogHook([&](const FileDialogRequest& request, QStringList& chosen) {
        if (request.options && request.options->Find(IDC_SAVEFILE_DONT_START_NOW) &&
            request.options->IsChecked(IDC_SAVEFILE_DONT_START_NOW))
            request.options->Click(IDC_SAVEFILE_DONT_START_NOW);
        // An FLV source's second type: MP4.
        chosenType = request.filter.split(u'|').value(2);
        if (request.options)
            request.options->SelectType(2);
        chosen = QStringList {typed};
        return SHELL_IDOK;
    });
    QSignalSpy finished(d, &CDialogSplitByTimeSizeParts::runFinished);
    QTest::mouseClick(d->GetDlgItem(IDC_SPLIT_START), Qt::LeftButton);
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(180000)) << boxes.join(u'|').toStdString();
    ASSERT_TRUE(chosenType.contains(QStringLiteral("*.mp4"))) << chosenType.toStdString();
    const auto result = finished.takeFirst().at(0).value<SplitRunResult>();
    ASSERT_FALSE(result.outputs.isEmpty()) << boxes.join(u'|').toStdString();
    for (const QString& part : result.outputs) {
        SCOPED_TRACE(part.toStdString());
        EXPECT_TRUE(part.endsWith(QStringLiteral(".mp4")));
        const ProbedFile probe = Probe(part, false);
        ASSERT_TRUE(probe.ok);
        EXPECT_TRUE(probe.format.contains(QStringLiteral("mp4"))) << probe.format.toStdString();
        EXPECT_TRUE(probe.First(QStringLiteral("video")));
        EXPECT_TRUE(probe.First(QStringLiteral("audio")));
    }
}

TEST_F(Slicing, StartLaterQueuesTheTasksInTheBatchManager)
{
    // Another first file than the test before, whose file may still be open.
    const QStringList sources = {FixturePath("ts_h264_aac.ts"), FixturePath("mp4_h264_2aac.mp4"),
                                 FixturePath("mkv_h264_2aac_srt.mkv")};
    for (const QString& s : sources)
        if (!QFileInfo::exists(s))
            GTEST_SKIP() << "fixture missing: " << s.toStdString();
    QTemporaryDir out;
    CDialogSplitByTimeSizeParts* opened = OpenWithThreeFiles(sources);
    ASSERT_TRUE(opened);
    CDialogSplitByTimeSizeParts& d = *opened;
    ASSERT_EQ(d.Entries().size(), 3u);
    // By size, a third of the smallest source or so.
    auto* size = qobject_cast<CSkinASButtonSize*>(d.GetDlgItem(IDC_SPLIT_BY_SIZE));
    ASSERT_TRUE(size);
    QTest::mouseClick(size, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    size->SetUnit(2);
    size->SetSizeInBytes(200 * 1024);
    Shot("s8-split-size", &d);

    AnswerSaveToRunLater(QDir(out.path()).filePath(QStringLiteral("queued.mp4")));
    CTaskListDialog& manager = *View().BatchManagerWindow().GetBatchManager();
    const int before = manager.GetTaskCount();
    QTest::mouseClick(d.GetDlgItem(IDC_SPLIT_START), Qt::LeftButton);
    // The save dialog comes once the first file's analysis is in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.GetTaskCount() == before + 3; }, 20000))
        << manager.GetTaskCount() << " tasks; " << boxes.join(u'|').toStdString();
    View().BatchManagerWindow().Show();
    Shot("s8-split-start-later-batch", &manager);
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files).isEmpty()) << "start later ran the tasks";

    QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
    ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_START_BATCH_PROCESSING));
    ASSERT_TRUE(finished.wait(180000)) << boxes.join(u'|').toStdString();
    QStringList written = QDir(out.path()).entryList(QDir::Files, QDir::Name);
    ASSERT_GE(written.size(), 3) << written.join(u' ').toStdString();
    for (const QString& name : written) {
        const QString path = QDir(out.path()).filePath(name);
        EXPECT_TRUE(Probe(path, false).ok) << name.toStdString();
        EXPECT_LE(QFileInfo(path).size(), 200 * 1024 + 64 * 1024) << name.toStdString();
    }
}

// A first listed file that is not the open one gets a stream choice of its own: its task keeps
// the streams that choice makes (the first of two pictures), not every stream; the open file
// listed after it keeps every stream.
TEST_F(Slicing, AFirstListedFileThatIsNotTheOpenOneHasItsOwnStreamChoice)
{
    const QStringList sources = {FixturePath("mp4_h264_2aac.mp4"), FixturePath("mkv_two_video.mkv")};
    for (const QString& s : sources)
        if (!QFileInfo::exists(s))
            GTEST_SKIP() << "fixture missing: " << s.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->Saving().IsEngineRunning() && !Parts()->Opening().IsOpening(); }, 60000));
    yesNoAnswer = IDNO;
    ASSERT_TRUE(OpenThroughMenu(sources[0])) << boxes.join(u'|').toStdString();
    ASSERT_TRUE(ChooseFromMenu(kEditMenu, ID_SLICING));
    ASSERT_TRUE(QTest::qWaitFor([] { return Dialog() && Dialog()->isVisible(); }, 5000));
    CDialogSplitByTimeSizeParts& d = *Dialog();
    for (const QString& file : {sources[1], sources[0]}) {
        openAnswer = file;
        QTest::mouseClick(d.GetDlgItem(IDC_SPLIT_ADD), Qt::LeftButton);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.IsAddingFiles() && d.Entries().size() == 2; }, 20000));
    ASSERT_EQ(d.Entries().front().path, sources[1]);
    auto* parts = qobject_cast<CSkinASButtonParts*>(d.GetDlgItem(IDC_SPLIT_INTO_PARTS));
    ASSERT_TRUE(parts);
    QTest::mouseClick(parts, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    QTemporaryDir out;
    AnswerSaveToRunLater(QDir(out.path()).filePath(QStringLiteral("queued.mkv")));
    CTaskListDialog& manager = *View().BatchManagerWindow().GetBatchManager();
    const int before = manager.GetTaskCount();
    QTest::mouseClick(d.GetDlgItem(IDC_SPLIT_START), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.GetTaskCount() == before + 2; }, 20000))
        << manager.GetTaskCount() << " tasks; " << boxes.join(u'|').toStdString();
    const QVL_TimeLine* first = nullptr;
    const QVL_TimeLine* open = nullptr;
    ASSERT_TRUE(manager.GetTask(before, &first) && first);
    ASSERT_TRUE(manager.GetTask(before + 1, &open) && open);
    const QVL_TimeLineTrack& firstTrack = first->groups.at(0).tracks.at(0);
    EXPECT_EQ(firstTrack.clips.at(0).src, sources[1]);
    EXPECT_EQ(firstTrack.video, 1) << "the first file's task keeps every picture";
    EXPECT_TRUE(firstTrack.video_list.empty());
    const QVL_TimeLineTrack& openTrack = open->groups.at(0).tracks.at(0);
    EXPECT_EQ(openTrack.clips.at(0).src, sources[0]);
    EXPECT_EQ(openTrack.video, 1) << "the open file takes the main window's choice";
    EXPECT_EQ(openTrack.audio, 1);
}

// A split queued with "Don't start now" waits in the batch manager as a slicing task: Edit
// Task, a double click and Enter on its row each open the split window on the task, and its OK
// replaces the task with the values chosen there.
TEST_F(Slicing, ASlicingTaskOfTheBatchManagerOpensInTheSplitWindow)
{
    const QString source = FixturePath("avi_mpeg4_mp3.avi");
    if (!QFileInfo::exists(source))
        GTEST_SKIP() << "fixture missing: " << source.toStdString();
    yesNoAnswer = IDNO;
    ASSERT_TRUE(OpenThroughMenu(source)) << boxes.join(u'|').toStdString();
    CDialogSplitByTimeSizeParts* d = nullptr;
    OpenSplitIntoParts(d);
    ASSERT_TRUE(d);
    auto* parts = qobject_cast<CSkinASButtonParts*>(d->GetDlgItem(IDC_SPLIT_INTO_PARTS));
    ASSERT_TRUE(parts);
    parts->SetParts(3);
    QTemporaryDir out;
    AnswerSaveToRunLater(QDir(out.path()).filePath(QStringLiteral("later.avi")));
    CTaskListDialog& manager = *View().BatchManagerWindow().GetBatchManager();
    ASSERT_EQ(manager.GetTaskCount(), 0);
    QTest::mouseClick(d->GetDlgItem(IDC_SPLIT_START), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.GetTaskCount() == 1; }, 20000)) << boxes.join(u'|').toStdString();
    const auto partsOfTask = [&manager] {
        const QVL_TimeLine* task = nullptr;
        if (!manager.GetTask(0, &task) || task->groups.empty() || task->groups.front().tasks.empty())
            return int64_t(-1);
        const QVL_TimeLineTask& t = task->groups.front().tasks.front();
        return t.type == QVL_TASK_AUTOSPLIT && t.time_format == QVL_TIME_PARTS ? t.value : int64_t(-1);
    };
    ASSERT_EQ(partsOfTask(), 3);
    d->hide();

    ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_SHOW_BATCH_MANAGER));
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.isVisible(); }, 5000));
    CTaskListCtrl& table = manager.TaskList();
    QRect cell;
    table.GetCellRect(TLC_TYPE, 0, &cell);
    QTest::mouseClick(&table, Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(manager.GetSelectedTaskIndex(), 0);

    // Each way opens the window on the task; the last one's OK stores five parts.
    int opened = 0;
    int partsShown = 0;
    bool store = false;
    onDialog = [&](CDialog* dialog) {
        auto* split = qobject_cast<CDialogSplitByTimeSizeParts*>(dialog);
        if (!split || !split->IsTaskMode())
            return int(IDCANCEL);
        ++opened;
        auto* shown = qobject_cast<CSkinASButtonParts*>(split->GetDlgItem(IDC_SPLIT_INTO_PARTS));
        partsShown = shown ? shown->GetParts() : 0;
        if (!store || !shown)
            return int(IDCANCEL);
        // The task's files come in through the add worker; the window takes input after them.
        EXPECT_TRUE(QTest::qWaitFor([split] { return !split->IsAddingFiles() && split->isEnabled(); }, 20000));
        shown->SetParts(5);
        QTest::mouseClick(split->GetDlgItem(IDC_SPLIT_START), Qt::LeftButton);
        return int(IDOK);
    };
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"double click", [&] { QTest::mouseDClick(&table, Qt::LeftButton, {}, cell.center()); }},
        {"Enter", [&] { QTest::keyClick(&table, Qt::Key_Return); }},
        {"Edit > Edit Task", [&] {
             store = true;
             ASSERT_TRUE(ChooseFromManagerMenu(1, ID_BM_EDIT));
         }},
    };
    for (const auto& [name, way] : ways) {
        SCOPED_TRACE(name);
        const int before = opened;
        partsShown = 0;
        way();
        ASSERT_TRUE(QTest::qWaitFor([&] { return opened == before + 1; }, 5000)) << "the split window did not open";
        EXPECT_EQ(partsShown, 3);
    }
    onDialog = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return partsOfTask() == 5; }, 5000)) << partsOfTask();
    EXPECT_EQ(manager.GetTaskCount(), 1);
    EXPECT_FALSE(manager.IsSaved());
}

TEST_F(Slicing, TheMainWindowsStreamChoiceReachesTheOpenFilesParts)
{
    // Two sounds: 440 Hz at 48 kHz, then 880 Hz at 44.1 kHz. The first is taken out.
    const QString source = FixturePath("mp4_h264_2aac.mp4");
    if (!QFileInfo::exists(source))
        GTEST_SKIP() << "fixture missing: " << source.toStdString();
    yesNoAnswer = IDNO;
    ASSERT_TRUE(OpenThroughMenu(source));
    ASSERT_TRUE(QTest::qWaitFor(mainroad::StreamsListed, 10000));
    bool shown = false;
    onDialog = [&](CDialog* dialog) {
        auto* window = qobject_cast<CDialogStreamSelection*>(dialog);
        if (!window)
            return int(IDCANCEL);
        shown = true;
        for (CStreamElement* row : window->GetTracksPanel()->GetRows())
            if (row->GetRecord() == window->GetStreamByIndex(1, 0)) {
                QTest::mouseClick(row->GetEditingBox(), Qt::LeftButton, {}, QPoint(5, 5));
                QCoreApplication::processEvents();
            }
        QTest::mouseClick(window->GetOKButton(), Qt::LeftButton);
        return kRunModalLoop;
    };
    ASSERT_TRUE(mainroad::ChooseFromSubMenu(kEditMenu, ID_STREAM_SELECTION));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown; }, 5000));
    onDialog = nullptr;

    CDialogSplitByTimeSizeParts* dialog = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenSplitIntoParts(dialog));
    CDialogSplitByTimeSizeParts& d = *dialog;
    AnswerSaveToRunNow(QDir(out.path()).filePath(QStringLiteral("one_sound.mp4")));
    QSignalSpy finished(&d, &CDialogSplitByTimeSizeParts::runFinished);
    QTest::mouseClick(d.GetDlgItem(IDC_SPLIT_START), Qt::LeftButton);
    ASSERT_TRUE(finished.wait(120000)) << boxes.join(u'|').toStdString();
    const auto result = finished.takeFirst().at(0).value<SplitRunResult>();
    ASSERT_GE(result.outputs.size(), 2) << boxes.join(u'|').toStdString();
    for (const QString& part : result.outputs) {
        SCOPED_TRACE(part.toStdString());
        const ProbedFile probe = Probe(part, false);
        ASSERT_TRUE(probe.ok);
        int sounds = 0;
        for (const ProbedStream& s : probe.streams)
            if (s.type == QLatin1String("audio")) {
                ++sounds;
                EXPECT_EQ(s.sampleRate, 44100) << "the sound taken out";
            }
        EXPECT_EQ(sounds, 1);
        EXPECT_NE(probe.First(QStringLiteral("video")), nullptr);
    }
}

// Fault: the split's save dialog offered the first file's container alone, never its streams
// written alone, since nothing analysed the file for it.
TEST_F(Slicing, TheSaveDialogOffersTheFirstFilesStreamsOnceItsAnalysisIsIn)
{
    // Another file than the test before, whose file may still be open.
    const QString source = FixturePath("mkv_h264_2aac_srt.mkv");
    if (!QFileInfo::exists(source))
        GTEST_SKIP() << "fixture missing: " << source.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->Saving().IsEngineRunning() && !Parts()->Opening().IsOpening(); }, 60000));
    yesNoAnswer = IDNO;
    ASSERT_TRUE(OpenThroughMenu(source)) << boxes.join(u'|').toStdString();
    ASSERT_TRUE(ChooseFromMenu(kEditMenu, ID_SLICING));
    ASSERT_TRUE(QTest::qWaitFor([] { return Dialog() && Dialog()->isVisible(); }, 5000));
    CDialogSplitByTimeSizeParts& d = *Dialog();
    openAnswer = source;
    QTest::mouseClick(d.GetDlgItem(IDC_SPLIT_ADD), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.IsAddingFiles() && d.Entries().size() == 1; }, 20000));
    int saveDialogs = 0;
    QString offered;
    SetFileDialogHook([&](const FileDialogRequest& request, QStringList&) {
        if (!request.open) {
            ++saveDialogs;
            offered = request.filter;
        }
        return SHELL_IDCANCEL;
    });
    QTest::mouseClick(d.GetDlgItem(IDC_SPLIT_START), Qt::LeftButton);
    EXPECT_EQ(saveDialogs, 0) << "the press waited for the file's analysis";
    ASSERT_TRUE(QTest::qWaitFor([&] { return saveDialogs == 1; }, 20000));
    EXPECT_TRUE(offered.contains(QStringLiteral("*.mkv"))) << offered.toStdString();
    EXPECT_TRUE(offered.contains(QStringLiteral("*.aac"))) << "no type for the sound alone: " << offered.toStdString();
    // A second press after the cancel asks again.
    QTest::mouseClick(d.GetDlgItem(IDC_SPLIT_START), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return saveDialogs == 2; }, 20000));
}

// A tab that plays through its own "timelines" file (here after a second sound was chosen for
// the preview) opens the split window naming the tab's media file, not its timeline file; the
// list starts empty all the same, and Close ends the window with its list.
TEST_F(Slicing, TheSplitWindowOfATabPlayedThroughItsTimelineNamesTheTabsFileAndStartsEmpty)
{
    const QString source = FixturePath("mp4_h264_2aac.mp4");
    if (!QFileInfo::exists(source))
        GTEST_SKIP() << "fixture missing: " << source.toStdString();
    yesNoAnswer = IDNO;
    // The run a test before may still be ending: the open waits for it, as a user does.
    ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->Saving().IsEngineRunning() && !Parts()->Opening().IsOpening(); }, 60000));
    ASSERT_TRUE(OpenThroughMenu(source)) << boxes.join(u'|').toStdString();
    ASSERT_TRUE(QTest::qWaitFor(mainroad::StreamsListed, 10000));
    bool shown = false;
    onDialog = [&](CDialog* dialog) {
        auto* window = qobject_cast<CDialogStreamSelection*>(dialog);
        if (!window)
            return int(IDCANCEL);
        shown = true;
        for (CStreamElement* row : window->GetTracksPanel()->GetRows())
            if (row->GetRecord() == window->GetStreamByIndex(1, 1)) {
                QTest::mouseClick(row->GetPreviewBox(), Qt::LeftButton, {}, QPoint(5, 5));
                QCoreApplication::processEvents();  // the box posts its click
            }
        return int(IDOK);
    };
    QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
    ASSERT_TRUE(mainroad::ChooseFromSubMenu(kEditMenu, ID_STREAM_SELECTION));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown; }, 5000));
    onDialog = nullptr;
    ASSERT_TRUE(!opened.isEmpty() || opened.wait(20000));
    ASSERT_TRUE(opened.takeFirst().at(0).toBool()) << boxes.join(u'|').toStdString();
    ASSERT_FALSE(Parts()->ProjectTabs()->GetEditedTimelineFile().isEmpty()) << "the tab plays its file directly";

    ASSERT_TRUE(ChooseFromMenu(kEditMenu, ID_SLICING));
    ASSERT_TRUE(QTest::qWaitFor([] { return Dialog() && Dialog()->isVisible(); }, 5000));
    CDialogSplitByTimeSizeParts* d = Dialog();
    EXPECT_TRUE(d->Entries().empty());
    EXPECT_TRUE(d->GetDlgItem(IDC_SPLIT_DROP_HINT)->isVisible());
    auto* name = qobject_cast<CSkinStatic*>(d->GetDlgItem(IDC_SPLIT_FILE_NAME));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->GetText(), QFileInfo(source).fileName());

    // A file listed, then Close: the next Slicing opens an empty window again.
    openAnswer = source;
    QTest::mouseClick(d->GetDlgItem(IDC_SPLIT_ADD), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d->IsAddingFiles() && d->Entries().size() == 1; }, 20000));
    QPointer<CDialogSplitByTimeSizeParts> closed(d);
    QWidget* cancel = d->GetDlgItem(IDCANCEL);
    ASSERT_TRUE(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !closed; }, 5000)) << "the closed window lives on";
    ASSERT_TRUE(ChooseFromMenu(kEditMenu, ID_SLICING));
    ASSERT_TRUE(QTest::qWaitFor([] { return Dialog() && Dialog()->isVisible(); }, 5000));
    EXPECT_TRUE(Dialog()->Entries().empty()) << "the list outlived its window";
}

// Fault: the engine ends a run on a full disk with one stop, while the split run waited for a
// stop per file: the progress window stayed, the split window stayed disabled and the preview
// stayed released. The second file's first part is written to /dev/full, a disk that is full.
TEST_F(Slicing, AFullDiskEndsARunOfSeveralFilesAndGivesTheWindowsBack)
{
    const QStringList sources = {FixturePath("mp4_h264_2aac.mp4"), FixturePath("mkv_h264_2aac_srt.mkv"),
                                 FixturePath("ts_h264_aac.ts")};
    for (const QString& s : sources)
        if (!QFileInfo::exists(s))
            GTEST_SKIP() << "fixture missing: " << s.toStdString();
    QTemporaryDir out;
    if (!QFile::link(QStringLiteral("/dev/full"), QDir(out.path()).filePath(QStringLiteral("mkv_h264_2aac_srt_0001.mkv"))))
        GTEST_SKIP() << "no /dev/full";
    ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->Saving().IsEngineRunning() && !Parts()->Opening().IsOpening(); }, 60000));
    CDialogSplitByTimeSizeParts* opened = OpenWithThreeFiles(sources);
    ASSERT_TRUE(opened);
    CDialogSplitByTimeSizeParts& d = *opened;
    auto* parts = qobject_cast<CSkinASButtonParts*>(d.GetDlgItem(IDC_SPLIT_INTO_PARTS));
    ASSERT_TRUE(parts);
    QTest::mouseClick(parts, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    // The name proposed, kept: each file's parts are named after it.
    AnswerSaveToRunNow(QDir(out.path()).filePath(QStringLiteral("mp4_h264_2aac_.mp4")));
    QSignalSpy finished(&d, &CDialogSplitByTimeSizeParts::runFinished);
    QTest::mouseClick(d.GetDlgItem(IDC_SPLIT_START), Qt::LeftButton);
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(60000)) << boxes.join(u'|').toStdString();
    const auto result = finished.takeFirst().at(0).value<SplitRunResult>();
    EXPECT_FALSE(result.showFinish);
    EXPECT_EQ(boxes.filter(QStringLiteral("0x80070070")).size(), 1) << boxes.join(u'|').toStdString();
    EXPECT_EQ(d.Run().Progress(), nullptr);
    EXPECT_TRUE(d.isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([] { return !Parts()->Session().IsReleased() && !Parts()->Session().IsRestoring(); }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([] { return mainroad::VideoShown(); }, 20000));
    EXPECT_FALSE(QFileInfo::exists(QDir(out.path()).filePath(QStringLiteral("ts_h264_aac_0001.ts"))))
        << "the run went on past the full disk";
}

// Fault: a row dragged to another place moved in the list but not in the window's entries, so
// the file information, Remove and the tasks acted on other files than the rows showed.
TEST_F(Slicing, ADraggedRowKeepsItsFileForTheInformationRemoveAndTheTasks)
{
    const QStringList sources = {FixturePath("ts_h264_aac.ts"), FixturePath("mp4_h264_2aac.mp4"),
                                 FixturePath("mkv_h264_2aac_srt.mkv")};
    for (const QString& s : sources)
        if (!QFileInfo::exists(s))
            GTEST_SKIP() << "fixture missing: " << s.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->Saving().IsEngineRunning() && !Parts()->Opening().IsOpening(); }, 60000));
    CDialogSplitByTimeSizeParts* opened = OpenWithThreeFiles(sources);
    ASSERT_TRUE(opened);
    CDialogSplitByTimeSizeParts& d = *opened;
    auto* list = qobject_cast<CSkinListCtrl*>(d.GetDlgItem(IDC_SPLIT_LIST));
    auto* name = qobject_cast<CSkinStatic*>(d.GetDlgItem(IDC_SPLIT_FILE_NAME));
    ASSERT_TRUE(list && name);
    ASSERT_EQ(list->GetItemCount(), 3);
    const auto rowAt = [&](int row) { return list->GetItemRect(row).center(); };
    const auto rows = [&] {
        QStringList shown;
        for (int i = 0; i < list->GetItemCount(); ++i)
            shown << list->GetItemText(i, 0);
        return shown;
    };
    // Each row clicked: the information names the row's file.
    const auto checkInformation = [&] {
        for (int i = 0; i < list->GetItemCount(); ++i) {
            QTest::mouseClick(list, Qt::LeftButton, {}, rowAt(i));
            EXPECT_EQ(name->GetText().toStdString(), QFileInfo(list->GetItemText(i, 0)).fileName().toStdString()) << "row " << i;
        }
    };

    // The first row dragged onto the last: it goes after it.
    QTest::mousePress(list, Qt::LeftButton, {}, rowAt(0));
    for (const QPoint to : {rowAt(0) + QPoint(0, 6), rowAt(2)}) {
        QMouseEvent move(QEvent::MouseMove, to, list->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list, &move);
    }
    QTest::mouseRelease(list, Qt::LeftButton, {}, rowAt(2));
    QCoreApplication::processEvents();
    ASSERT_EQ(rows().join(u'|').toStdString(), (QStringList {sources[1], sources[2], sources[0]}).join(u'|').toStdString());
    checkInformation();
    Shot("s8-split-list-dragged", &d);

    // Remove takes the row selected, and only that file.
    QTest::mouseClick(list, Qt::LeftButton, {}, rowAt(0));
    QTest::mouseClick(d.GetDlgItem(IDC_SPLIT_REMOVE), Qt::LeftButton);
    ASSERT_EQ(rows().join(u'|').toStdString(), (QStringList {sources[2], sources[0]}).join(u'|').toStdString());
    checkInformation();

    // The tasks follow the rows' order.
    AnswerSaveToRunLater(QDir(out.path()).filePath(QStringLiteral("queued.mp4")));
    CTaskListDialog& manager = *View().BatchManagerWindow().GetBatchManager();
    const int before = manager.GetTaskCount();
    QTest::mouseClick(d.GetDlgItem(IDC_SPLIT_START), Qt::LeftButton);
    // The save dialog comes once the first file's analysis is in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.GetTaskCount() == before + 2; }, 20000))
        << manager.GetTaskCount() << " tasks; " << boxes.join(u'|').toStdString();
    QStringList queued;
    for (int i = before; i < manager.GetTaskCount(); ++i) {
        const QVL_TimeLine* task = nullptr;
        ASSERT_TRUE(manager.GetTask(i, &task));
        queued << task->groups.at(0).tracks.at(0).clips.at(0).src;
    }
    EXPECT_EQ(queued.join(u'|').toStdString(), rows().join(u'|').toStdString());
}

// Fault: a split to a sound-only type of a file with two sounds of different formats kept
// every chosen sound, and the engine refused to write an AAC file that brings a FLAC sound
// too: nothing was written. Then the split never learned which sound the picked type stands
// for, and a type of the second sound wrote the first, or was refused. Each part holds the one
// sound the type stands for, as the main save's file of that type does.
TEST_F(Slicing, ASplitToASoundOnlyTypeWritesOneSoundOfThatType)
{
    const struct {
        const char* fixture;
        const char* named;  // in the save dialog: its extension picks the type
        const char* codec;  // of the one sound of each part, as ffprobe names it
    } rows[] = {
        {"mkv_h264_aac_flac.mkv", "sound.aac", "aac"},
        {"mkv_h264_aac_flac.mkv", "sound.wav", "flac"},  // the second sound's type
        {"ps_mpeg2_ac3_mp2.vob", "sound.mp1", "mp2"},    // the second sound's type
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.named);
        const QString source = FixturePath(QString::fromLatin1(row.fixture));
        if (!QFileInfo::exists(source))
            GTEST_SKIP() << "fixture missing: " << source.toStdString();
        ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->Saving().IsEngineRunning() && !Parts()->Opening().IsOpening(); }, 60000));
        yesNoAnswer = IDNO;
        ASSERT_TRUE(OpenThroughMenu(source)) << boxes.join(u'|').toStdString();
        ASSERT_TRUE(QTest::qWaitFor(mainroad::StreamsListed, 10000));
        CDialogSplitByTimeSizeParts* dialog = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenSplitIntoParts(dialog));
        CDialogSplitByTimeSizeParts& d = *dialog;
        AnswerSaveToRunNow(QDir(out.path()).filePath(QString::fromLatin1(row.named)));
        QSignalSpy finished(&d, &CDialogSplitByTimeSizeParts::runFinished);
        QTest::mouseClick(d.GetDlgItem(IDC_SPLIT_START), Qt::LeftButton);
        ASSERT_TRUE(!finished.isEmpty() || finished.wait(120000)) << boxes.join(u'|').toStdString();
        const auto result = finished.takeFirst().at(0).value<SplitRunResult>();
        EXPECT_TRUE(result.showFinish) << boxes.join(u'|').toStdString();
        ASSERT_GE(result.outputs.size(), 2) << boxes.join(u'|').toStdString();
        for (const QString& part : result.outputs) {
            SCOPED_TRACE(part.toStdString());
            const ProbedFile probe = Probe(part, false);
            ASSERT_TRUE(probe.ok);
            ASSERT_EQ(probe.streams.size(), 1u);
            EXPECT_EQ(probe.streams[0].type, QStringLiteral("audio"));
            EXPECT_EQ(probe.streams[0].codec, QString::fromLatin1(row.codec));
        }
        // The next row starts as the next test would: the window closed, no file open, and the
        // fixture's answers to the file dialogs again.
        d.RunCommand(IDCANCEL);
        MainWindowTest::SetUp();
        Parts()->Opening().CloseMediaFile();
        Tabs().ResetTimelineItems();
        ASSERT_TRUE(WaitSettled());
    }
}

// Fault: the save dialog of a split whose first listed file is not the open one built its
// masked name from the open file.
TEST_F(Slicing, TheSaveDialogsMaskNamesTheFirstListedFileNotTheOpenOne)
{
    const QString open = FixturePath("mp4_h264_2aac.mp4");
    const QString first = FixturePath("mkv_h264_aac.mkv");
    for (const QString& s : {open, first})
        if (!QFileInfo::exists(s))
            GTEST_SKIP() << "fixture missing: " << s.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->Saving().IsEngineRunning() && !Parts()->Opening().IsOpening(); }, 60000));
    COutputFilesMaskDlg* page = View().OutputNames().GetOutputMaskPage();
    ASSERT_TRUE(page);
    ASSERT_FALSE(page->IsMaskEnableChecked());
    ASSERT_TRUE(OpenThroughMenu(open)) << boxes.join(u'|').toStdString();
    ASSERT_TRUE(ChooseFromMenu(kEditMenu, ID_SLICING));
    ASSERT_TRUE(QTest::qWaitFor([] { return Dialog() && Dialog()->isVisible(); }, 5000));
    CDialogSplitByTimeSizeParts& d = *Dialog();
    openAnswer = first;
    QTest::mouseClick(d.GetDlgItem(IDC_SPLIT_ADD), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.IsAddingFiles() && d.Entries().size() == 1; }, 20000));

    // The user looks at the name proposed, ticks "Use mask", unticks it and cancels.
    QStringList names;
    bool asked = false;
    SetFileDialogHook([&](const FileDialogRequest& request, QStringList&) {
        asked = true;
        if (CFileDialogOptions* o = request.options) {
            names << o->FileName();
            o->Click(IDC_SAVEFILE_USE_MASK);
            names << o->FileName();
            o->Click(IDC_SAVEFILE_USE_MASK);
        }
        return SHELL_IDCANCEL;
    });
    QTest::mouseClick(d.GetDlgItem(IDC_SPLIT_START), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked; }, 20000));
    EXPECT_EQ(names, (QStringList {QStringLiteral("mkv_h264_aac_.mkv"), QStringLiteral("mkv_h264_aac_0001.mkv")}));
    EXPECT_FALSE(page->IsMaskEnableChecked());
}

// Fault: closing the split window by its title bar during a run abandoned the run: the preview
// released for it never came back. The window stays until the run has ended.
TEST_F(Slicing, ClosingTheSplitWindowDuringARunKeepsItUntilTheRunEnds)
{
    VANTOREL_REQUIRE_FIXTURE("mkv_h264_aac_long.mkv");
    const QString source = FixturePath("mkv_h264_aac_long.mkv");
    ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->Saving().IsEngineRunning() && !Parts()->Opening().IsOpening(); }, 60000));
    QTemporaryDir out;
    CDialogSplitByTimeSizeParts* opened = OpenWithThreeFiles({source});
    ASSERT_TRUE(opened);
    QPointer<CDialogSplitByTimeSizeParts> d = opened;
    auto* parts = qobject_cast<CSkinASButtonParts*>(d->GetDlgItem(IDC_SPLIT_INTO_PARTS));
    ASSERT_TRUE(parts);
    QTest::mouseClick(parts, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    AnswerSaveToRunNow(QDir(out.path()).filePath(QStringLiteral("long.mkv")));
    QSignalSpy finished(d.data(), &CDialogSplitByTimeSizeParts::runFinished);
    QTest::mouseClick(d->GetDlgItem(IDC_SPLIT_START), Qt::LeftButton);
    // The preview is let go of as the run starts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Parts()->Session().IsReleased() || !finished.isEmpty(); }, 20000));
    ASSERT_TRUE(finished.isEmpty()) << "the run ended before the close";
    ASSERT_TRUE(d->Run().IsRunning());
    // As the title bar's close button does.
    d->close();
    QTest::qWait(1);  // a deletion would come from the event loop
    ASSERT_TRUE(d) << "the window went with its run";
    EXPECT_TRUE(d->isVisible());
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(180000)) << boxes.join(u'|').toStdString();
    const auto result = finished.takeFirst().at(0).value<SplitRunResult>();
    EXPECT_FALSE(result.cancelled);
    EXPECT_FALSE(result.outputs.isEmpty()) << boxes.join(u'|').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([] { return !Parts()->Session().IsReleased() && !Parts()->Session().IsRestoring(); }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([] { return mainroad::VideoShown(); }, 20000));
    // Once the run is over the window closes as always.
    d->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d; }, 5000));
}

} // namespace
