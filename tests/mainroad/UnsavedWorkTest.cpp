// Unsaved work on the roads that leave it: an action the user abandons after a save question
// (a load that fails, an exit cancelled at a later question), the exit without backups, a tab
// closed while another is shown, a library file deleted from under a changed tab or the
// preview, and the batch manager closed by its close box. Whatever the user did not agree to
// drop is still there afterwards, with its backup.
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <deque>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "app/ViewMenuCommands.h"
#include "platform/win/RegisteredMessages.h"
#include "batch/JointDialog.h"
#include "batch/TaskListDialog.h"
#include "controls/SkinTabs.h"
#include "dialogs/StreamSelection.h"
#include "dialogs/StreamSelectionPanel.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "project/XTLParser.h"
#include "workspace/BatchManagerWindow.h"
#include "workspace/DialogMediaLibraryDeleteFiles.h"
#include "workspace/JoinManagerWindows.h"
#include "workspace/LibraryPreview.h"
#include "workspace/ProjectTabs.h"
#include "workspace/WorkspaceEditing.h"
#include "workspace/WorkspaceProjects.h"

namespace {

constexpr int64_t kS = 10000000;
const QString kProjectQuestion = QStringLiteral("Do you want to save changes you made to current project?");
const QString kJoinQuestion = QStringLiteral("Do you want to save changes you made to current Join List?");
const QString kBatchQuestion = QStringLiteral("Do you want to save changes you made to current XTL Batch List?");

class UnsavedWork : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(Grid());
        ASSERT_EQ(Grid()->GetItemCount(), 0);
        // The questions in turn; an unexpected one is cancelled.
        SetModalDialogHook([this](CDialog* d) {
            if (onDialog && !qobject_cast<CDlgSmallWnd*>(d))
                return onDialog(d);
            if (auto* question = qobject_cast<CDialogMediaLibraryDeleteFiles*>(d)) {
                asked << question->m_stFile.GetText();
                QWidget* button = question->GetDlgItem(deleteAnswer);
                QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
                return 0;
            }
            if (auto* box = qobject_cast<CDlgSmallWnd*>(d))
                boxes << box->m_strMessageText;
            if (qobject_cast<CDlgOK*>(d))
                return int(IDOK);
            if (answers.empty())
                return int(IDCANCEL);
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        });
    }
    void TearDown() override
    {
        if (CJointDialog* join = View().JoinManagerWindows().GetJoinManager()) {
            join->List().DeleteAll();
            join->SetModified(false);
            join->SetJoinListFileName(QString());
            join->DeleteBackupFile();
            join->hide();
        }
        if (CTaskListDialog* batch = View().BatchManagerWindow().GetBatchManager()) {
            batch->ClearTaskList();
            batch->SetSaved(true);
            batch->hide();
        }
        View().Options().UpdateSettings([](ViewSettings& o) { o.AutoBackupProjects1 = 1; });
        MainWindowTest::TearDown();
    }

    QString Copy(const char* fixture, const QString& name)
    {
        const QString path = out.filePath(name);
        EXPECT_TRUE(QFile::copy(FixturePath(QString::fromLatin1(fixture)), path)) << fixture;
        return path;
    }
    // File > Add Media File... through its key, the dialog answered with paths.
    void AddWithCtrlO(const QStringList& paths)
    {
        openAnswers = paths;
        const int before = Grid()->GetItemCount();
        Key(Qt::Key_O, Qt::ControlModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Grid()->GetItemCount() >= before + int(paths.size()) && Settled(); }, 30000))
            << "tiles " << Grid()->GetItemCount();
        QTest::qWait(50);
        EXPECT_TRUE(QTest::qWaitFor(Settled, 20000));
        openAnswers.clear();
    }
    static std::vector<int> TabIds()
    {
        std::vector<int> ids;
        for (int i = 0; Strip() && i < Strip()->GetTabCount(); ++i)
            if (Strip()->GetTabID(i) != Tabs().GetPlayerItem())
                ids.push_back(Strip()->GetTabID(i));
        return ids;
    }
    // A fragment kept from a second to b seconds, marked with the keys; the backup it makes
    // written before the test goes on.
    static void MarkKept(int a, int b)
    {
        View().SendMessage(WM_COMMAND, ID_MARKERS_MODE_KEEP, 0);
        Key(Qt::Key_Home);
        for (int i = 0; i < a; ++i)
            Key(Qt::Key_Right);
        Key(Qt::Key_N);
        for (int i = a; i < b; ++i)
            Key(Qt::Key_Right);
        Key(Qt::Key_M);
        EXPECT_TRUE(QTest::qWaitFor([] { return !Parts()->Projects()->IsBackupBusy(); }, 10000));
    }
    // Two changed tabs, one.mp4 and two.mp4 of another kind (so a tab of its own), one.mp4
    // shown; their backups as written.
    void TwoChangedTabs(int& one, int& two, QString& oneBackup, QString& twoBackup)
    {
        ASSERT_TRUE(OpenThroughMenu(Copy("mp4_h264_2aac.mp4", QStringLiteral("one.mp4"))));
        one = Tabs().GetCurrentItem();
        MarkKept(1, 3);
        oneBackup = Parts()->Projects()->GetBackupPath();
        AddWithCtrlO({Copy("mp4_h264_mov_text.mp4", QStringLiteral("two.mp4"))});
        const std::vector<int> ids = TabIds();
        ASSERT_EQ(ids.size(), 2u);
        two = ids[0] == one ? ids[1] : ids[0];
        ASSERT_TRUE(ClickTab(two));
        MarkKept(4, 6);
        twoBackup = Parts()->Projects()->GetBackupPath();
        ASSERT_TRUE(ClickTab(one));
        // A backup is named after its project: the names are settled once both tabs are made.
        ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->Projects()->IsBackupBusy(); }, 10000));
        oneBackup = Parts()->Projects()->Backups().GetPath(one);
        twoBackup = Parts()->Projects()->Backups().GetPath(two);
        ASSERT_TRUE(QFileInfo::exists(oneBackup) && QFileInfo::exists(twoBackup) && oneBackup != twoBackup);
    }
    // The join manager holds a list of one task that was never saved.
    void UnsavedJoinList()
    {
        QVL_TimeLines doc;
        QVL_TimeLineGroup& group = doc.timelines.emplace_back().groups.emplace_back();
        group.output = out.filePath(QStringLiteral("joined.mp4"));
        QVL_TimeLineTrack& track = group.tracks.emplace_back();
        track.video = track.audio = 1;
        track.clips.push_back({});
        track.clips.back().src = FixturePath(QStringLiteral("mp4_h264_2aac.mp4"));
        track.clips.back().stop = kS;
        const QString list = out.filePath(QStringLiteral("list.jxtl"));
        CXTLParser writer;
        ASSERT_TRUE(SUCCEEDED(writer.WriteXTL(list, doc, nullptr, true)));
        CJointDialog* join = View().JoinManagerWindows().GetJoinManager();
        ASSERT_TRUE(join && SUCCEEDED(join->LoadJoinList(list)));
        ASSERT_TRUE(QTest::qWaitFor([join] { return join->IsIdle() && join->GetRowCount() > 0; }, 20000));
        join->SetJoinListFileName(QString());
        join->SetModified(true);
    }

    std::deque<int> answers;  // the answers of the question boxes, in turn
    QStringList asked;        // the files the delete question named
    int deleteAnswer = IDC_DELETE_FILES_YES;
};

// Fault: Load Project of a file that does not load, answered Don't Save for two changed tabs,
// said it could not open the file but had deleted both tabs' backups already.
TEST_F(UnsavedWork, ALoadThatFailsAfterDontSaveKeepsTheTabsChangesAndBackups)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_mov_text.mp4"));
    int one = -1, two = -1;
    QString oneBackup, twoBackup;
    TwoChangedTabs(one, two, oneBackup, twoBackup);
    ASSERT_FALSE(HasFatalFailure());
    const QString malformed = out.filePath(QStringLiteral("malformed.ssp"));
    QFile file(malformed);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<timelines><timeline><group output=\"");
    file.close();

    boxes.clear();
    answers = {IDNO};
    openAnswer = malformed;
    ASSERT_TRUE(ChooseFromFileMenu(ID_LOAD_PROJECT));
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.size() >= 2; }, 10000)) << boxes.join(u'|').toStdString();
    EXPECT_TRUE(boxes[0].contains(kProjectQuestion)) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[1].startsWith(QStringLiteral("Can't open project file"))) << boxes[1].toStdString();
    EXPECT_TRUE(QFileInfo::exists(oneBackup)) << "the shown tab's backup went with an answer the load never used";
    EXPECT_TRUE(QFileInfo::exists(twoBackup)) << "the other tab's backup went with an answer the load never used";
    EXPECT_EQ(TabIds().size(), 2u);
    EXPECT_TRUE(Parts()->Projects()->IsItemModified(one));
    EXPECT_TRUE(Parts()->Projects()->IsItemModified(two));
    // The next exit still asks about them.
    boxes.clear();
    answers = {IDCANCEL};
    EXPECT_FALSE(View().Closing().PrepareToClose());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(kProjectQuestion));
}

// Faults: Exit answered Don't Save for the projects and Cancel for the join list stayed open
// with the projects' backups gone; with "Automatically save project's backups" off, Exit quit
// at once without a question about the changed tab or the unsaved join list.
TEST_F(UnsavedWork, AnExitCancelledAtTheJoinListKeepsTheProjectsWithOrWithoutBackups)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    for (const bool backups : {true, false}) {
        SCOPED_TRACE(backups ? "backups on" : "backups off");
        View().Options().UpdateSettings([&](ViewSettings& o) { o.AutoBackupProjects1 = backups ? 1 : 0; });
        ASSERT_TRUE(OpenThroughMenu(Copy("mp4_h264_2aac.mp4", backups ? QStringLiteral("on.mp4") : QStringLiteral("off.mp4"))));
        const int tab = Tabs().GetCurrentItem();
        MarkKept(1, 3);
        const QString backup = Parts()->Projects()->GetBackupPath();
        EXPECT_EQ(QFileInfo::exists(backup), backups);
        UnsavedJoinList();
        ASSERT_FALSE(HasFatalFailure());

        boxes.clear();
        answers = {IDNO, IDCANCEL};
        EXPECT_FALSE(View().Closing().PrepareToClose()) << "the program closed";
        ASSERT_EQ(boxes.size(), 2) << boxes.join(u'|').toStdString();
        EXPECT_TRUE(boxes[0].contains(kProjectQuestion));
        EXPECT_TRUE(boxes[1].contains(kJoinQuestion));
        EXPECT_TRUE(Parts()->Projects()->IsItemModified(tab)) << "the tab's changes were dropped";
        if (backups) {
            EXPECT_TRUE(QFileInfo::exists(backup)) << "the tab's backup went with an answer the exit never used";
        }
        EXPECT_TRUE(View().JoinManagerWindows().GetJoinManager()->NeedsSaveQuestion());
        // The next round starts from an empty workspace and join list.
        CJointDialog* join = View().JoinManagerWindows().GetJoinManager();
        join->List().DeleteAll();
        join->SetModified(false);
        join->DeleteBackupFile();
        Parts()->Opening().CloseMediaFile();
        Tabs().ResetTimelineItems();
    }
}

// Fault: the streams a project keeps are part of it, but choosing others in the stream window
// was no change: a tab whose only change was Audio 1 unticked got no backup, and the exit's
// question did not name it (Don't Save, or a crash, lost the choice).
TEST_F(UnsavedWork, AStreamChoiceAloneIsAChangeTheExitNamesAndTheBackupKeeps)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_mov_text.mp4"));
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    ASSERT_TRUE(OpenThroughMenu(Copy("mp4_h264_mov_text.mp4", QStringLiteral("marked.mp4"))));
    const int marked = Tabs().GetCurrentItem();
    MarkKept(1, 3);
    // A file of another kind: a tab of its own, changed by nothing but its streams.
    AddWithCtrlO({Copy("mp4_h264_2aac.mp4", QStringLiteral("streams.mp4"))});
    const std::vector<int> ids = TabIds();
    ASSERT_EQ(ids.size(), 2u);
    const int streams = ids[0] == marked ? ids[1] : ids[0];
    ASSERT_TRUE(ClickTab(streams));
    ASSERT_TRUE(QTest::qWaitFor(mainroad::StreamsListed, 30000));
    ASSERT_FALSE(Parts()->Projects()->IsItemModified(streams));
    const auto keepsAudio1 = [] {
        const std::vector<int32_t> audio = Parts()->StreamChoice()->ChosenStreams().audio;
        return std::find(audio.begin(), audio.end(), 0) != audio.end();
    };
    ASSERT_TRUE(keepsAudio1());

    // Edit > Stream Selection: Audio 1's keep box unticked, OK.
    bool clicked = false;
    onDialog = [&](CDialog* d) {
        if (auto* window = qobject_cast<CDialogStreamSelection*>(d))
            for (CStreamElement* row : window->GetTracksPanel()->GetRows())
                if (row->GetRecord() == window->GetStreamByIndex(1, 0)) {
                    QTest::mouseClick(row->GetEditingBox(), Qt::LeftButton, {}, QPoint(5, 5));
                    QCoreApplication::processEvents();  // the box posts its click
                    clicked = true;
                }
        return int(IDOK);
    };
    ASSERT_TRUE(mainroad::ChooseFromSubMenu(kEditMenu, ID_STREAM_SELECTION));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicked; }, 5000));
    onDialog = nullptr;
    ASSERT_FALSE(keepsAudio1());

    EXPECT_TRUE(Parts()->Projects()->IsItemModified(streams));
    ASSERT_TRUE(QTest::qWaitFor([] { return !Parts()->Projects()->IsBackupBusy(); }, 10000));
    const QString backup = Parts()->Projects()->Backups().GetPath(streams);
    EXPECT_TRUE(!backup.isEmpty() && QFileInfo::exists(backup)) << "the stream choice has no backup";

    // The exit names both changed tabs; cancelled, the program stays with both.
    boxes.clear();
    answers = {IDCANCEL};
    EXPECT_FALSE(View().Closing().PrepareToClose()) << "the program closed";
    ASSERT_EQ(boxes.size(), 1) << boxes.join(u'|').toStdString();
    // The question, then one line per changed tab (the new file's tab by its proposed name).
    const QStringList lines = boxes[0].trimmed().split(u'\n');
    ASSERT_EQ(lines.size(), 3) << boxes[0].toStdString();
    EXPECT_EQ(lines[0], kProjectQuestion);
    EXPECT_TRUE(lines.contains(QStringLiteral("marked.mp4"))) << boxes[0].toStdString();
    Parts()->Projects()->ChangesDrop()();
}

// Fault: closing a changed tab that is not the one shown asked about the "current project".
TEST_F(UnsavedWork, ClosingATabThatIsNotShownNamesItInTheQuestion)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_mov_text.mp4"));
    int one = -1, two = -1;
    QString oneBackup, twoBackup;
    TwoChangedTabs(one, two, oneBackup, twoBackup);
    ASSERT_FALSE(HasFatalFailure());
    CSkinClosableTab* tab = Strip()->GetTab(Strip()->FindTab(two));
    ASSERT_TRUE(tab && tab->isVisible());
    boxes.clear();
    answers = {IDCANCEL};
    QTest::mouseClick(tab->GetCloseButton(), Qt::LeftButton, {}, tab->GetCloseButton()->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.isEmpty(); }, 5000));
    const QString caption = Strip()->GetTabText(Strip()->FindTab(two));
    ASSERT_FALSE(caption.isEmpty());
    EXPECT_TRUE(boxes[0].contains(caption, Qt::CaseInsensitive)) << boxes[0].toStdString() << " / " << caption.toStdString();
    EXPECT_FALSE(boxes[0].contains(QStringLiteral("current project"))) << boxes[0].toStdString();
    EXPECT_EQ(TabIds().size(), 2u);
}

// Fault: with the library and the timeline kept in step, Delete on a changed tab's file took
// it from the timeline unasked; the tab stayed on the strip doing nothing when clicked, and
// Save Project wrote it as it was before.
// Fault: a tab whose only file the library deleted went from the strip with its project.
TEST_F(UnsavedWork, DeletingAChangedTabsOnlyFileAsksAndTheTabStaysEmpty)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_mov_text.mp4"));
    View().Options().UpdateSettings([](ViewSettings& o) {
        o.SyncMedialibraryAndTimeline = 1;
        o.ConfirmDeleteFileFromTimeline = 1;
    });
    int one = -1, two = -1;
    QString oneBackup, twoBackup;
    TwoChangedTabs(one, two, oneBackup, twoBackup);
    ASSERT_FALSE(HasFatalFailure());
    const QString path = out.filePath(QStringLiteral("one.mp4"));
    const auto deleteTile = [&](int answer) {
        deleteAnswer = answer;
        asked.clear();
        const MediaLibraryItem* record = FindLibraryItemByName(View().Library().GetLibraryItems(), path);
        ASSERT_TRUE(record);
        Grid()->SelectItemsById({record->m_nId});
        View().SendMessage(WM_COMMAND, ID_LIBRARY_DELETE, 0);  // the tiles' menu's Delete
        ASSERT_TRUE(WaitSettled());
    };
    // No keeps everything.
    deleteTile(IDC_DELETE_FILES_NO);
    EXPECT_EQ(asked, QStringList {QStringLiteral("one.mp4")});
    EXPECT_TRUE(FindLibraryItemByName(View().Library().GetLibraryItems(), path));
    EXPECT_EQ(TabIds().size(), 2u);
    EXPECT_TRUE(Parts()->Projects()->IsItemModified(one));

    // Yes: the file goes; its tab stays, current and empty, with its project.
    deleteTile(IDC_DELETE_FILES_YES);
    EXPECT_EQ(asked, QStringList {QStringLiteral("one.mp4")});
    EXPECT_FALSE(FindLibraryItemByName(View().Library().GetLibraryItems(), path));
    EXPECT_EQ(TabIds().size(), 2u) << "the tab without a file left the strip";
    EXPECT_EQ(Tabs().GetCurrentItem(), one);
    EXPECT_FALSE(Parts()->Opening().IsFileLoaded());
    EXPECT_TRUE(View().OpenedFile().GetInputFileName().isEmpty());
    EXPECT_TRUE(Parts()->Projects()->IsItemModified(one));
    // The other tab is shown with its file; the empty one can be chosen again.
    ASSERT_TRUE(ClickTab(two));
    ASSERT_TRUE(QTest::qWaitFor([] { return Parts()->Opening().IsFileLoaded() && Settled(); }, 20000));
    EXPECT_EQ(Tabs().GetCurrentItem(), two);
    EXPECT_EQ(QFileInfo(View().OpenedFile().GetInputFileName()).fileName(), QStringLiteral("two.mp4"));
    ASSERT_TRUE(ClickTab(one));
    EXPECT_EQ(Tabs().GetCurrentItem(), one);
    EXPECT_FALSE(Parts()->Opening().IsFileLoaded());
    ASSERT_TRUE(ClickTab(two));
    ASSERT_TRUE(QTest::qWaitFor([] { return Parts()->Opening().IsFileLoaded() && Settled(); }, 20000));
    // Save Project writes what the strip shows.
    saveAnswer = out.filePath(QStringLiteral("after-delete.ssp"));
    ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_PROJECT));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(saveAnswer); }, 5000));
    QFile saved(saveAnswer);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(saved.readAll().constData()));
    EXPECT_FALSE(text.contains(QStringLiteral("one.mp4")));
    EXPECT_FALSE(Parts()->Projects()->IsItemModified(two));
    EXPECT_TRUE(Parts()->Projects()->IsItemModified(one));
}

// Fault: deleting the file the library previewed left a black "PLAYER" tab with that file's
// length on the timeline.
TEST_F(UnsavedWork, DeletingThePreviewedFileClosesThePreview)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_mov_text.mp4"));
    View().Options().UpdateSettings([](ViewSettings& o) { o.SyncMedialibraryAndTimeline = 1; });
    const QString one = Copy("mp4_h264_2aac.mp4", QStringLiteral("kept.mp4"));
    const QString two = Copy("mp4_h264_mov_text.mp4", QStringLiteral("previewed.mp4"));
    ASSERT_TRUE(OpenThroughMenu(one));
    const int tab = Tabs().GetCurrentItem();
    const int64_t length = View().ControlSet().Slider()->GetTimelineLength();
    AddWithCtrlO({two});
    ASSERT_TRUE(ClickTab(tab));
    // A click on the tile previews it on the Player tab.
    const MediaLibraryItem* record = FindLibraryItemByName(View().Library().GetLibraryItems(), two);
    ASSERT_TRUE(record);
    Grid()->SelectItemsById({record->m_nId});
    View().SendMessage(RegisterWindowMessage(QStringLiteral("WM_MEDIA_LIBRARY_CTRL")), CMediaLibraryCtrlThumbnails::NotifySelection, 0);
    ASSERT_TRUE(WaitSettled());
    ASSERT_NE(Tabs().GetPlayerItem(), 0);
    ASSERT_EQ(Tabs().GetCurrentItem(), Tabs().GetPlayerItem());

    View().SendMessage(WM_COMMAND, ID_LIBRARY_DELETE, 0);  // the tiles' menu's Delete
    ASSERT_TRUE(QTest::qWaitFor([&] { return !FindLibraryItemByName(View().Library().GetLibraryItems(), two); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([] { return Parts()->Opening().IsFileLoaded() && Settled(); }, 20000));
    EXPECT_EQ(Tabs().GetPlayerItem(), 0) << "the Player tab of a deleted file stayed";
    for (int i = 0; i < Strip()->GetTabCount(); ++i)
        EXPECT_NE(Strip()->GetTabText(i).toUpper(), QStringLiteral("PLAYER"));
    EXPECT_EQ(Tabs().GetCurrentItem(), tab);
    EXPECT_EQ(QFileInfo(View().OpenedFile().GetInputFileName()).fileName(), QStringLiteral("kept.mp4"));
    EXPECT_EQ(View().ControlSet().Slider()->GetTimelineLength(), length);
    EXPECT_TRUE(QTest::qWaitFor(VideoShown, 10000));
}

// Fault: a list's save question, asked as File > Load Batch List or Load Join List replaces the
// list, stood over the main window while the list's manager stayed hidden. It belongs to the
// manager's window, shown with it.
TEST_F(UnsavedWork, AListsSaveQuestionStandsOverItsManagerShownFirst)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    CTaskListDialog* batch = View().BatchManagerWindow().GetBatchManager();
    CJointDialog* join = View().JoinManagerWindows().GetJoinManager();
    ASSERT_TRUE(batch && join);
    QVL_TimeLine task;
    QVL_TimeLineTrack& track = task.groups.emplace_back().tracks.emplace_back();
    task.groups.front().output = out.filePath(QStringLiteral("task.mp4"));
    track.clips.push_back({});
    track.clips.back().src = FixturePath(QStringLiteral("mp4_h264_2aac.mp4"));
    track.clips.back().stop = kS;
    struct Case {
        const char* list;
        CWnd* manager;
        UINT load;
        const char* file;
        QString question;
    };
    const std::vector<Case> cases = {
        {"batch list", batch, ID_LOAD_TASK_LIST, "other.xtl", kBatchQuestion},
        {"join list", join, ID_LOAD_JOIN_LIST, "other.jxtl", kJoinQuestion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        if (c.manager == batch) {
            ASSERT_EQ(batch->AddTask(task), 1);
        } else {
            UnsavedJoinList();
        }
        c.manager->hide();
        QVL_TimeLines doc;
        doc.timelines.push_back(task);
        const QString other = out.filePath(QString::fromLatin1(c.file));
        CXTLParser writer;
        ASSERT_TRUE(SUCCEEDED(writer.WriteXTL(other, doc, nullptr, true)));
        openAnswer = other;
        QStringList questions;
        CWnd* owner = nullptr;
        bool managerShown = false;
        SetModalDialogHook([&](CDialog* d) {
            if (auto* box = qobject_cast<CDlgSmallWnd*>(d))
                questions << box->m_strMessageText.trimmed();
            owner = d->GetParent();
            managerShown = c.manager->isVisible();
            return int(IDCANCEL);
        });
        ASSERT_TRUE(ChooseFromFileMenu(c.load));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !questions.isEmpty(); }, 5000)) << "nothing asked";
        EXPECT_EQ(questions, QStringList {c.question});
        EXPECT_EQ(owner, c.manager);
        EXPECT_TRUE(managerShown);
    }
}

// Fault: the batch manager closed by its close box asked nothing about its unsaved list,
// though Load List does. Escape only hides it.
TEST_F(UnsavedWork, TheBatchManagersCloseBoxAsksAboutItsUnsavedList)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    CTaskListDialog* batch = View().BatchManagerWindow().GetBatchManager();
    ASSERT_TRUE(batch);
    QVL_TimeLine task;
    QVL_TimeLineTrack& track = task.groups.emplace_back().tracks.emplace_back();
    task.groups.front().output = out.filePath(QStringLiteral("task.mp4"));
    track.clips.push_back({});
    track.clips.back().src = FixturePath(QStringLiteral("mp4_h264_2aac.mp4"));
    track.clips.back().stop = kS;
    ASSERT_EQ(batch->AddTask(task), 1);
    ASSERT_FALSE(batch->IsSaved());
    // Escape hides the manager as Enter and File > Hide do: nothing is asked, the list stays.
    ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_SHOW_BATCH_MANAGER));
    ASSERT_TRUE(QTest::qWaitFor([batch] { return batch->isVisible(); }, 5000));
    boxes.clear();
    answers = {IDCANCEL};
    // Where the focus is as the window shows: its table.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus && batch->isAncestorOf(focus));
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
    EXPECT_FALSE(batch->isVisible());
    EXPECT_FALSE(batch->IsSaved());
    EXPECT_EQ(batch->GetTaskCount(), 1);
    for (const bool backups : {true, false}) {
        SCOPED_TRACE(backups ? "backups on" : "backups off");
        View().Options().UpdateSettings([&](ViewSettings& o) { o.AutoBackupProjects1 = backups ? 1 : 0; });
        ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_SHOW_BATCH_MANAGER));
        ASSERT_TRUE(QTest::qWaitFor([batch] { return batch->isVisible(); }, 5000));
        boxes.clear();
        answers = {IDCANCEL};
        batch->close();
        ASSERT_EQ(boxes.size(), 1) << "nothing asked";
        EXPECT_EQ(boxes[0].trimmed(), kBatchQuestion);
        EXPECT_TRUE(batch->isVisible()) << "Cancel closed the manager";
        EXPECT_EQ(batch->GetTaskCount(), 1);
    }
    // Don't Save closes it, and the list is not asked about again.
    boxes.clear();
    answers = {IDNO};
    batch->close();
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_FALSE(batch->isVisible());
    boxes.clear();
    ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_SHOW_BATCH_MANAGER));
    ASSERT_TRUE(QTest::qWaitFor([batch] { return batch->isVisible(); }, 5000));
    batch->close();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
}

}  // namespace
