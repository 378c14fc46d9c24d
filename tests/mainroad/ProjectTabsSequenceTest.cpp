// Long seeded sequences of what users do with project tabs, the library and the timeline,
// checked after every step against a plain record of what the user did: marks stay on their
// tab until the user removes them, the timeline and the panel show the active tab's file, a
// changed tab is never dropped without a question, and a refused exit loses nothing.
// VANTOREL_SEQUENCE_SEED and VANTOREL_SEQUENCE_STEPS run one seed at length.
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include <deque>
#include <map>
#include <random>
#include <sstream>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "app/ViewControls.h"
#include "app/ViewMenuCommands.h"
#include "controls/SkinStatic.h"
#include "core/OutputNameTemplate.h"
#include "controls/SkinTabs.h"
#include "platform/win/DragDrop.h"
#include "platform/win/Menu.h"
#include "platform/win/RegisteredMessages.h"
#include "batch/JointDialog.h"
#include "project/ProjectBackups.h"
#include "workspace/ViewMenus.h"
#include "workspace/ViewSettings.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "project/XTLParser.h"
#include "workspace/DialogMediaLibraryDeleteFiles.h"
#include "workspace/JoinManagerWindows.h"
#include "workspace/LibraryPreview.h"
#include "workspace/ProjectTabs.h"
#include "workspace/WorkspaceEditing.h"
#include "workspace/WorkspaceProjects.h"

namespace {

using Marks = std::vector<std::pair<int64_t, bool>>;  // time, kept after it

class ProjectTabsSequence : public MainWindowTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        SetModalDialogHook([this](CDialog* d) {
            if (auto* question = qobject_cast<CDialogMediaLibraryDeleteFiles*>(d))
                return AnswerDeleteQuestion(*question);
            if (auto* box = qobject_cast<CDlgSmallWnd*>(d))
                boxes << box->m_strMessageText;
            ++questions;
            return qobject_cast<CDlgOK*>(d) ? int(IDOK) : NextAnswer();
        });
    }
    // The user's markers: the end marker goes out, as it moves with files joining the timeline.
    static Marks SliderMarks()
    {
        Marks marks;
        for (const QVL_TimeLineMarker& m : View().ControlSet().Slider()->GetMarkers())
            marks.emplace_back(m.time, (m.flags & QVL_MARKER_SELECT_INTERVAL) != 0);
        if (!marks.empty())
            marks.pop_back();
        return marks;
    }
    // The tab being edited with its timeline in the workspace; -1 while none is (a preview).
    static int LiveTab()
    {
        const int current = Tabs().GetCurrentItem();
        return current >= 0 && current != Tabs().GetPlayerItem() && Parts()->Opening().IsFileLoaded() ? current : -1;
    }
    // ---- The reference: what the user did to each tab ----
    struct TabRecord {
        Marks marks;           // as the user left them
        bool seen = false;     // live once: the marks are known
        bool changed = false;  // edited since opened or last saved
        bool emptied = false;  // its files taken off by undoing the add that made it; redo brings them back
    };
    std::map<int, TabRecord> model;

    void Note(const std::string& step) { trail << step << "; "; }
    std::string Trail() const { return trail.str(); }

    // The live tab's marks become the record (after a step that changes them on purpose).
    void Record(bool edited)
    {
        const int live = LiveTab();
        if (live < 0)
            return;
        TabRecord& r = model[live];
        const Marks now = SliderMarks();
        if (edited && r.seen && now != r.marks)
            r.changed = true;
        r.marks = now;
        r.seen = true;
    }
    // Every tab the record knows is still there, with what the user left on it.
    void Check(int step)
    {
        SCOPED_TRACE("step " + std::to_string(step) + ": " + Trail());
        const std::vector<int> ids = Tabs().GetEditingItems();
        for (const auto& [id, r] : model) {
            ASSERT_TRUE(std::find(ids.begin(), ids.end(), id) != ids.end()) << "tab " << id << " went unasked";
            if (r.changed) {
                ASSERT_TRUE(Parts()->Projects()->IsItemModified(id)) << "tab " << id << " lost its changed mark";
            }
        }
        const int live = LiveTab();
        if (live >= 0) {
            auto it = model.find(live);
            if (it != model.end() && it->second.seen) {
                ASSERT_EQ(SliderMarks(), it->second.marks) << "the marks of tab " << live << " changed without the user";
            }
            // First seen live: what it holds is where the record starts.
            if (it == model.end() || !it->second.seen)
                Record(false);
            // The panel describes the file the timeline plays, never the tab's timeline file.
            auto* size = qobject_cast<CSkinStatic*>(View().ControlSet().Get(IDC_INPUT_INFO_2));
            const QFileInfo input(View().OpenedFile().GetInputFileName());
            if (size && input.exists()) {
                ASSERT_EQ(size->GetText(), FormatSizeAuto(input.size())) << "the panel describes another file";
            }
        }
        // New tabs join the record as they are first seen.
        for (int id : ids)
            model.try_emplace(id);
        // One record per file, however often it came in.
        QStringList paths;
        for (const MediaLibraryItem* record : View().Library().GetLibraryItems())
            paths << record->m_strPath;
        ASSERT_EQ(paths.removeDuplicates(), 0) << "a file stands twice in the library";
    }

    void Run(uint32_t seed, int steps);

    // ---- A file appended to a timeline ----
    enum class AppendWay { CtrlO, LibraryPlus, DragRow };
    void AppendToTimeline(AppendWay way, const QString& file, int tile);
    void CheckAppended(int tab, const QString& file, const QStringList& clipsBefore, const QStringList& clipsAfter);
    // The sources of a tab's clips in timeline order: the live tab's as the workspace holds them.
    static QStringList ClipsOf(int tab);
    static QString UndoText();
    // Tabs whose timelines took or lost a file are changed; their marks are read again as they are.
    void FollowChangedTabs(const std::map<int, QStringList>& before);
    // ---- Actions that drop work only on the user's word ----
    int NextAnswer();
    int AnswerDeleteQuestion(CDialogMediaLibraryDeleteFiles& question);
    // The backups of the tabs with changes, by tab, as written.
    std::map<int, QString> ChangedTabBackups() const;
    // Every backup of a changed tab taken before is still there while its tab is open, and each
    // tab on the strip has a timeline with files, unless its files were taken off.
    void CheckKept(const std::map<int, QString>& before);
    void LibraryDelete(int tile, bool yes);
    void AbandonedLoad();
    void AbandonedExit();
    std::deque<int> answers;  // answered before `answer`, in turn
    bool deleteYes = false;
    QStringList deleteAsked;  // the files the delete question named

    int answer = IDCANCEL;
    int questions = 0;
    std::ostringstream trail;
};

int ProjectTabsSequence::NextAnswer()
{
    if (answers.empty())
        return answer;
    const int next = answers.front();
    answers.pop_front();
    return next;
}

int ProjectTabsSequence::AnswerDeleteQuestion(CDialogMediaLibraryDeleteFiles& question)
{
    deleteAsked << question.m_stFile.GetText();
    QWidget* button = question.GetDlgItem(deleteYes ? IDC_DELETE_FILES_YES : IDC_DELETE_FILES_NO);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    return 0;
}

std::map<int, QString> ProjectTabsSequence::ChangedTabBackups() const
{
    EXPECT_TRUE(QTest::qWaitFor([] { return !Parts()->Projects()->IsBackupBusy(); }, 10000));
    std::map<int, QString> backups;
    for (const int id : Parts()->Projects()->ChangedItems())
        if (const QString path = Parts()->Projects()->Backups().GetPath(id); QFileInfo::exists(path))
            backups.emplace(id, path);
    return backups;
}

void ProjectTabsSequence::CheckKept(const std::map<int, QString>& before)
{
    SCOPED_TRACE(Trail());
    const std::vector<int> ids = Tabs().GetEditingItems();
    // A backup is named after its project, so its file may have been renamed meanwhile.
    EXPECT_TRUE(QTest::qWaitFor([] { return !Parts()->Projects()->IsBackupBusy(); }, 10000));
    for (const auto& [id, path] : before)
        if (std::find(ids.begin(), ids.end(), id) != ids.end()) {
            EXPECT_TRUE(QFileInfo::exists(Parts()->Projects()->Backups().GetPath(id))) << "the backup of open tab " << id << " went";
        }
    // The strip shows the tabs that hold files, and only those.
    EXPECT_EQ(Strip()->GetTabCount(), int(ids.size()) + (Tabs().GetPlayerItem() != 0 ? 1 : 0));
    for (const int id : ids) {
        std::vector<QVL_TimeLine> stored;
        const bool hasClips = SUCCEEDED(ReadTimelineListText(Tabs().GetStoredText(id), stored)) && !stored.empty() &&
                              !stored.front().groups.empty() && !stored.front().groups.front().tracks.empty() &&
                              !stored.front().groups.front().tracks.front().clips.empty();
        // The tab being edited (also behind the Player tab) is in the workspace, not in its text.
        EXPECT_TRUE(hasClips || id == Tabs().GetEditingItem() || (model.count(id) && model.at(id).emptied)) << "tab " << id << " holds no file";
    }
}

void ProjectTabsSequence::LibraryDelete(int tile, bool yes)
{
    const MediaLibraryItem* record = Grid()->GetLibraryItemAt(tile);
    if (!record)
        return;
    const int32_t fileId = record->m_nId;
    const QString name = QFileInfo(record->m_strPath).fileName();
    // The tabs the file is on (a file opened again may have a second record), and those of
    // them with changes.
    const QString path = record->m_strPath;
    std::vector<int> on, changedOn;
    for (const auto& [id, files] : Tabs().GetFileLists())
        if (std::any_of(files.begin(), files.end(), [&](int32_t f) {
                const MediaLibraryItem* r = FindLibraryItemById(View().Library().GetLibraryItems(), f);
                return r && r->m_strPath == path;
            })) {
            on.push_back(id);
            if (Parts()->Projects()->IsItemModified(id))
                changedOn.push_back(id);
        }
    const std::map<int, QString> backups = ChangedTabBackups();
    deleteYes = yes;
    deleteAsked.clear();
    Grid()->SelectItemsById({fileId});
    View().SendMessage(WM_COMMAND, ID_LIBRARY_DELETE, 0);  // the tiles' menu's Delete
    ASSERT_TRUE(WaitSettled()) << Trail();
    // A file of a changed tab is asked about; its No keeps it.
    EXPECT_EQ(deleteAsked.size(), changedOn.empty() ? 0 : 1) << Trail();
    const bool gone = !FindLibraryItemById(View().Library().GetLibraryItems(), fileId);
    EXPECT_EQ(gone, changedOn.empty() || yes) << Trail();
    if (!gone)
        return;
    // The last file gone ends the editing: every tab goes with it, those emptied before too.
    if (View().Library().GetLibraryItems().empty()) {
        EXPECT_TRUE(Tabs().GetEditingItems().empty()) << Trail();
        model.clear();
        Note("deleted " + name.toStdString() + ", the last file");
        return;
    }
    // The tabs it was on changed without the user's keys: their record starts again; a tab
    // left without files stays on the strip, empty.
    const std::vector<int> ids = Tabs().GetEditingItems();
    for (const int id : on) {
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << "tab " << id << " went with its files; " << Trail();
        model[id] = TabRecord();
        model[id].changed = Parts()->Projects()->IsItemModified(id);
        model[id].emptied = ClipsOf(id).isEmpty();
    }
    Note("deleted " + name.toStdString());
    CheckKept(backups);
}

void ProjectTabsSequence::AbandonedLoad()
{
    const QString malformed = out.filePath(QStringLiteral("malformed.ssp"));
    QFile file(malformed);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<timelines><timeline><group output=\"");
    file.close();
    const std::map<int, QString> backups = ChangedTabBackups();
    const std::vector<int> before = Tabs().GetEditingItems();
    const bool changed = !Parts()->Projects()->ChangedItems().empty();
    boxes.clear();
    questions = 0;
    answer = IDNO;
    openAnswers.clear();  // the last Ctrl+O's file
    openAnswer = malformed;
    ASSERT_TRUE(ChooseFromFileMenu(ID_LOAD_PROJECT)) << Trail();
    ASSERT_TRUE(QTest::qWaitFor([&] { return questions >= (changed ? 2 : 1); }, 10000))
        << questions << " " << boxes.join(u'|').toStdString() << " " << Trail();
    ASSERT_TRUE(WaitSettled());
    answer = IDCANCEL;
    openAnswer.clear();
    EXPECT_TRUE(boxes.back().startsWith(QStringLiteral("Can't open project file"))) << Trail();
    EXPECT_EQ(Tabs().GetEditingItems(), before) << "a load that failed changed the tabs; " << Trail();
    CheckKept(backups);
}

void ProjectTabsSequence::AbandonedExit()
{
    // An unsaved join list: the last of the exit's questions, which the user cancels.
    CJointDialog* join = View().JoinManagerWindows().GetJoinManager();
    ASSERT_TRUE(join);
    if (!join->NeedsSaveQuestion()) {
        QVL_TimeLines doc;
        QVL_TimeLineGroup& group = doc.timelines.emplace_back().groups.emplace_back();
        group.output = out.filePath(QStringLiteral("joined.mp4"));
        QVL_TimeLineTrack& track = group.tracks.emplace_back();
        track.video = track.audio = 1;
        track.clips.push_back({});
        track.clips.back().src = FixturePath(QStringLiteral("mp4_h264_2aac.mp4"));
        track.clips.back().stop = 10000000;
        const QString list = out.filePath(QStringLiteral("list.jxtl"));
        CXTLParser writer;
        ASSERT_TRUE(SUCCEEDED(writer.WriteXTL(list, doc, nullptr, true)));
        ASSERT_TRUE(SUCCEEDED(join->LoadJoinList(list)));
        ASSERT_TRUE(QTest::qWaitFor([join] { return join->IsIdle() && join->GetRowCount() > 0; }, 20000));
        join->SetJoinListFileName(QString());
        join->SetModified(true);
    }
    const std::map<int, QString> backups = ChangedTabBackups();
    const bool changed = !Parts()->Projects()->ChangedItems().empty();
    questions = 0;
    if (changed)
        answers = {IDNO};  // Don't Save for the projects, then Cancel for the list
    answer = IDCANCEL;
    EXPECT_FALSE(View().Closing().PrepareToClose()) << Trail();
    answers.clear();
    EXPECT_EQ(questions, changed ? 2 : 1) << Trail();
    EXPECT_TRUE(join->NeedsSaveQuestion()) << Trail();
    CheckKept(backups);
    // The list goes again: the other actions' exits ask about the tabs alone.
    join->List().DeleteAll();
    join->SetModified(false);
    join->DeleteBackupFile();
}

void ProjectTabsSequence::Run(uint32_t seed, int steps)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_mov_text.mp4"));
    std::mt19937 rng(seed);
    const auto pick = [&rng](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    // Two kinds of file: those of a kind share a timeline, the other kind gets a tab of its own.
    QStringList pool;
    for (int i = 0; i < 4; ++i) {
        const char* fixture = i % 2 ? "mp4_h264_mov_text.mp4" : "mp4_h264_2aac.mp4";
        pool << out.filePath(QStringLiteral("f%1.mp4").arg(i));
        ASSERT_TRUE(QFile::copy(FixturePath(QString::fromLatin1(fixture)), pool.back()));
    }
    trail << "seed " << seed << ": ";
    for (int step = 0; step < steps; ++step) {
        const int what = pick(100);
        const int live = LiveTab();
        if (what < 6) {
            std::map<int, QStringList> clipsBefore;
            for (int id : Tabs().GetEditingItems())
                clipsBefore[id] = ClipsOf(id);
            const QString file = pool[pick(pool.size())];
            Note("open " + QFileInfo(file).fileName().toStdString());
            if (pick(2) == 0) {
                Note("(ctrl+o)");
                openAnswers = {file};
                Key(Qt::Key_O, Qt::ControlModifier);
            } else {
                // Opened by itself (the recent list): a tab of its own beside the others.
                Note("(recent)");
                mainroad::ChooseRecentFile(file);
            }
            ASSERT_TRUE(WaitSettled());
            // With the library in step, the file may have joined a tab's timeline.
            FollowChangedTabs(clipsBefore);
        } else if (what < 14 && Strip()) {
            const std::vector<int> ids = Tabs().GetEditingItems();
            if (!ids.empty()) {
                const int id = ids[size_t(pick(int(ids.size())))];
                Note("tab " + std::to_string(id) + " from " + std::to_string(live));
                ASSERT_TRUE(ClickTab(id)) << Trail();
            }
        } else if (what < 40 && live >= 0) {
            const int right = pick(9);
            Key(Qt::Key_Home);
            for (int i = 0; i < right; ++i)
                Key(Qt::Key_Right);
            const bool begin = pick(2) == 0;
            Note(std::string(begin ? "N" : "M") + "@" + std::to_string(right));
            Key(begin ? Qt::Key_N : Qt::Key_M);
            Record(true);
        } else if (what < 48 && live >= 0) {
            const UINT command = pick(3) == 0 ? ID_MARKERS_MODE_CUT : pick(2) ? ID_MARKERS_MODE_KEEP : ID_KEEP_SELECTED_FRAGMENT;
            Note("command " + std::to_string(command));
            View().SendMessage(WM_COMMAND, command, 0);
            Record(true);
        } else if (what < 60 && live >= 0) {
            const bool undo = pick(3) != 0;
            Note(undo ? "undo" : "redo");
            Key(Qt::Key_Z, undo ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
            ASSERT_TRUE(WaitSettled());
            if (model.count(live))
                model[live].emptied = ClipsOf(live).isEmpty();
            Record(true);
        } else if (what < 64 && live >= 0) {
            saveAnswer = out.filePath(QStringLiteral("p%1.ssp").arg(step));
            // A tab saved before is written to its own file, without a dialog.
            const QString known = Parts()->Projects()->GetProjectPath();
            const QDateTime before = QFileInfo(known).lastModified();
            const bool saved = ChooseFromFileMenu(ID_SAVE_PROJECT) && QTest::qWaitFor([&] {
                return QFileInfo::exists(saveAnswer) || (!known.isEmpty() && QFileInfo(known).lastModified() != before);
            }, 5000);
            Note("save project of " + std::to_string(live) + (saved ? "" : " (not written)"));
            if (saved)
                model[live].changed = false;
        } else if (what < 70 && Grid()->GetItemCount() > 0) {
            // A click on a tile previews it on the Player tab.
            const int tile = pick(Grid()->GetItemCount());
            Note("preview " + std::to_string(tile));
            Grid()->SelectItemsById({Grid()->GetLibraryItemAt(tile)->m_nId});
            View().SendMessage(RegisterWindowMessage(QStringLiteral("WM_MEDIA_LIBRARY_CTRL")),
                               CMediaLibraryCtrlThumbnails::NotifySelection, 0);
            ASSERT_TRUE(WaitSettled());
        } else if (what < 76) {
            // Exit refused: one question per changed tab at most, and nothing changes.
            answer = IDCANCEL;
            questions = 0;
            Note("exit cancelled");
            const int changed = int(Parts()->Projects()->ChangedItems().size());
            EXPECT_FALSE(changed > 0 && View().Closing().PrepareToClose()) << Trail();
            EXPECT_EQ(questions, changed > 0 ? 1 : 0) << "the first changed tab is asked about; " << Trail();
        } else if (what < 82 && Strip()) {
            const std::vector<int> ids = Tabs().GetEditingItems();
            if (ids.size() > 1) {
                const int id = ids[size_t(pick(int(ids.size())))];
                CSkinClosableTab* tab = Strip()->GetTab(Strip()->FindTab(id));
                if (tab && tab->isVisible()) {
                    answer = pick(2) ? IDCANCEL : IDNO;
                    questions = 0;
                    boxes.clear();
                    const bool changed = Parts()->Projects()->IsItemModified(id);
                    Note("close " + std::to_string(id) + (answer == IDNO ? " no" : " cancel"));
                    QTest::mouseClick(tab->GetCloseButton(), Qt::LeftButton, {}, tab->GetCloseButton()->rect().center());
                    // The button posts its close: the question or the tab's end comes after.
                    ASSERT_TRUE(QTest::qWaitFor([&] {
                        const std::vector<int> now = Tabs().GetEditingItems();
                        return questions > 0 || std::find(now.begin(), now.end(), id) == now.end();
                    }, 10000)) << Trail();
                    ASSERT_TRUE(WaitSettled());
                    EXPECT_EQ(questions, changed ? 1 : 0) << boxes.join(u'|').toStdString() << " " << Trail();
                    const std::vector<int> after = Tabs().GetEditingItems();
                    const bool gone = std::find(after.begin(), after.end(), id) == after.end();
                    EXPECT_EQ(gone, !changed || answer == IDNO) << Trail();
                    if (gone)
                        model.erase(id);
                }
            }
        } else if (what < 88 && Grid()->GetItemCount() > 0) {
            const int tile = pick(Grid()->GetItemCount());
            const bool yes = pick(2) == 0;
            Note("delete tile " + std::to_string(tile) + (yes ? " yes" : " no"));
            LibraryDelete(tile, yes);
        } else if (what < 92) {
            Note("load of a malformed project, don't save");
            AbandonedLoad();
        } else if (what < 96) {
            Note("exit: don't save, then cancel");
            AbandonedExit();
        } else if (what < 100) {
            // A file appended to a timeline by Ctrl+O, the library's "+" or a dragged row, then
            // undone and redone.
            const int how = pick(3);
            const QString file = pool[pick(pool.size())];
            const int tile = Grid()->GetWorkingCount() > 0 ? pick(Grid()->GetWorkingCount()) : -1;
            // A file the library holds already is that record again: no timeline takes it twice.
            if (how != 2 || (live >= 0 && tile >= 0))
                AppendToTimeline(how == 0 ? AppendWay::CtrlO : how == 1 ? AppendWay::LibraryPlus : AppendWay::DragRow, file, tile);
        }
        Check(step);
        if (HasFatalFailure())
            return;
    }
    // The strip after the run: more tabs than fit, with its arrows.
    Shot("project-tabs-after-a-sequence", &Frame());
}

QStringList ProjectTabsSequence::ClipsOf(int tab)
{
    QVL_TimeLine timeline;
    if (tab == LiveTab()) {
        timeline = Tabs().GetSliderTimeline();
    } else {
        std::vector<QVL_TimeLine> list;
        if (FAILED(ReadTimelineListText(Tabs().GetStoredText(tab), list)) || list.empty())
            return {};
        timeline = list.front();
    }
    QStringList clips;
    if (!timeline.groups.empty() && !timeline.groups.front().tracks.empty())
        for (const QVL_TimeLineClip& c : timeline.groups.front().tracks.front().clips)
            clips << c.src;
    return clips;
}

QString ProjectTabsSequence::UndoText()
{
    QAction* item = FindMenuCommand(View().Menus().GetSubMenu(kEditMenu), ID_EDIT_UNDO);
    return item && item->isEnabled() ? item->text() : QString();
}

void ProjectTabsSequence::FollowChangedTabs(const std::map<int, QStringList>& before)
{
    for (const auto& [id, clips] : before) {
        const QStringList now = ClipsOf(id);
        if (now == clips)
            continue;
        // In step with the library a timeline is rebuilt from it, each file once.
        ASSERT_TRUE(Parts()->Projects()->IsItemModified(id)) << "tab " << id << " took a file unmarked; " << Trail();
        model[id].changed = true;
        model[id].seen = false;
    }
}

void ProjectTabsSequence::AppendToTimeline(AppendWay way, const QString& file, int tile)
{
    std::map<int, QStringList> before;
    for (int id : Tabs().GetEditingItems())
        before[id] = ClipsOf(id);
    QString added = file;
    if (way == AppendWay::DragRow) {
        // Out of step with the library: in step, a row already on a tab only brings it forward.
        added = Grid()->GetLibraryItem(tile)->m_strPath;
        Note("drag row " + std::to_string(tile) + " to the timeline");
        const int32_t sync = View().Options().Get().SyncMedialibraryAndTimeline;
        View().Options().UpdateSettings([](ViewSettings& o) { o.SyncMedialibraryAndTimeline = 0; });
        DragRowToTimeline(tile);
        ASSERT_TRUE(WaitSettled()) << Trail();
        View().Options().UpdateSettings([sync](ViewSettings& o) { o.SyncMedialibraryAndTimeline = sync; });
    } else {
        Note(std::string(way == AppendWay::CtrlO ? "append (ctrl+o) " : "append (library +) ") + QFileInfo(file).fileName().toStdString());
        openAnswers = {file};
        if (way == AppendWay::CtrlO) {
            Key(Qt::Key_O, Qt::ControlModifier);
        } else {
            QWidget* add = View().ControlSet().Get(IDC_ADD_LIBRARY_FILES_BUTTON);
            QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
        }
        ASSERT_TRUE(WaitSettled()) << Trail();
        openAnswers.clear();
    }
    // A dropped row joins every tab whose first file it can share a timeline with, and in step
    // with the library a timeline is rebuilt from it. The first tab that grew is checked through
    // undo and redo; the others are read again when next seen.
    int took = -1;
    for (const auto& [id, clips] : before)
        if (ClipsOf(id).size() > clips.size()) {
            took = id;
            break;
        }
    std::map<int, QStringList> others = before;
    others.erase(took);
    FollowChangedTabs(others);
    if (took >= 0)
        CheckAppended(took, added, before.at(took), ClipsOf(took));
}

void ProjectTabsSequence::CheckAppended(int tab, const QString& file, const QStringList& clipsBefore, const QStringList& clipsAfter)
{
    SCOPED_TRACE("appended to tab " + std::to_string(tab) + ": " + Trail());
    ASSERT_TRUE(Parts()->Projects()->IsItemModified(tab)) << "the tab that took the file is not marked changed";
    model[tab].changed = true;
    if (tab != LiveTab()) {
        Note("tab " + std::to_string(tab));
        ASSERT_TRUE(ClickTab(tab));
    }
    ASSERT_EQ(LiveTab(), tab);
    ASSERT_EQ(ClipsOf(tab).join(u'|').toStdString(), clipsAfter.join(u'|').toStdString());
    ASSERT_TRUE(UndoText().contains(QStringLiteral("Add Media File(s)"))) << "undo: \"" << UndoText().toStdString() << "\"";
    // The backup holding the file is checked by TimelineAppendTest.
    (void)file;
    Note("undo the append");
    Key(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(WaitSettled());
    ASSERT_EQ(ClipsOf(tab).join(u'|').toStdString(), clipsBefore.join(u'|').toStdString()) << "Ctrl+Z did not take the file off";
    Note("redo it");
    Key(Qt::Key_Y, Qt::ControlModifier);
    ASSERT_TRUE(WaitSettled());
    ASSERT_EQ(ClipsOf(tab).join(u'|').toStdString(), clipsAfter.join(u'|').toStdString()) << "Ctrl+Y did not put it back";
    // Put in the middle, the file split the kept stretch there with markers of its own.
    model[tab].marks = SliderMarks();
    model[tab].seen = true;
}

// A thousand steps a seed; 1 to 3 each found a fault: a cut collapsed off the timeline cut
// the tab's clip short, and files joining a tab moved its clips and so its markers.
TEST_P(ProjectTabsSequence, SeededSequencesKeepEveryTabsWork)
{
    const uint32_t seed = qEnvironmentVariableIsSet("VANTOREL_SEQUENCE_SEED") ? qEnvironmentVariable("VANTOREL_SEQUENCE_SEED").toUInt() : GetParam();
    const int steps = qEnvironmentVariableIsSet("VANTOREL_SEQUENCE_STEPS") ? qEnvironmentVariable("VANTOREL_SEQUENCE_STEPS").toInt() : 1000;
    Run(seed, steps);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ProjectTabsSequence, ::testing::Values(20261214u, 1u, 2u, 3u));

}  // namespace
