// Files coming onto a timeline the user edits, by each way a file comes in (Ctrl+O and the
// library's "+" with the library and the timeline in step): the file joining a tab's timeline is
// a change of that tab, one undo step that takes it off again, with the tab marked changed and
// its backup holding the file. A file cut off before the length it states is told whichever way
// it comes in; each tab keeps its own output name; a tab's tooltip names the files it holds.
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <future>
#include <utility>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "app/ViewControls.h"
#include "components/slider/SliderRecords.h"
#include "platform/com/Variant.h"
#include "platform/com/ModuleConfig.h"
#include "controls/SkinEditFrames.h"
#include "app/ViewMenuCommands.h"
#include "core/TimeFormat.h"
#include "workspace/ViewOpenedFile.h"
#include "platform/win/Menu.h"
#include "workspace/ViewMenus.h"
#include "project/ProjectBackups.h"
#include "project/XTLParser.h"
#include "workspace/ViewSettings.h"
#include "workspace/WorkspaceProjects.h"

namespace {

class TimelineAppend : public MainWindowTest {
protected:
    // Both analyses of a file being opened, the editing's and the library's own, held (a slow
    // disk) until Release() or the end of the scope, which waits for them to land.
    class HeldAnalyses {
    public:
        HeldAnalyses()
            : m_released(m_release.get_future().share()), m_editing(*Parts()->StreamChoice()),
              m_analyseStreams(m_editing.GetAnalyser()), m_analyse(Grid()->GetAnalyser())
        {
            m_editing.SetAnalyser([released = m_released, analyse = m_analyseStreams](const QString& path,
                                                                                     const std::atomic<bool>& cancel) {
                released.wait();
                return analyse(path, cancel);
            });
            Grid()->SetAnalyser([released = m_released, analyse = m_analyse](const QString& path, const QString& index,
                                                                             int32_t type, const QString& profile) {
                released.wait();
                return analyse(path, index, type, profile);
            });
        }
        ~HeldAnalyses()
        {
            Release();
            EXPECT_TRUE(QTest::qWaitFor([] { return !Grid()->IsReanalysing(); }, 30000));
            Grid()->SetAnalyser(m_analyse);
            m_editing.SetAnalyser(m_analyseStreams);
        }
        void Release()
        {
            if (std::exchange(m_bHeld, false))
                m_release.set_value();
        }

    private:
        std::promise<void> m_release;
        const std::shared_future<void> m_released;
        bool m_bHeld = true;
        CWorkspaceStreamChoice& m_editing;
        const CWorkspaceStreamChoice::Analyser m_analyseStreams;
        const CMediaLibraryCtrlThumbnails::Analyser m_analyse;
    };

    void SetUp() override
    {
        MainWindowTest::SetUp();
        m_before = View().Options().Get();
        View().Options().UpdateSettings([](ViewSettings& o) {
            o.SyncMedialibraryAndTimeline = 1;
            o.AutoBackupProjects1 = 1;
        });
    }
    void TearDown() override
    {
        const ViewSettings before = m_before;
        View().Options().UpdateSettings([&](ViewSettings& o) {
            o.SyncMedialibraryAndTimeline = before.SyncMedialibraryAndTimeline;
            o.AutoBackupProjects1 = before.AutoBackupProjects1;
        });
        MainWindowTest::TearDown();
    }
    static QString EditItemText(UINT id)
    {
        QAction* item = FindMenuCommand(View().Menus().GetSubMenu(kEditMenu), id);
        return item && item->isEnabled() ? item->text() : QString();
    }
    QString Copy(const char* fixture, const QString& name)
    {
        const QString path = out.filePath(name);
        EXPECT_TRUE(QFile::copy(FixturePath(QString::fromLatin1(fixture)), path));
        return path;
    }
    static std::vector<int32_t> FilesOf(int tab)
    {
        const std::vector<int32_t>* files = Tabs().GetFileList(tab);
        return files ? *files : std::vector<int32_t>();
    }
    // Every media file a project document names: its clips and its library list.
    static QStringList FilesIn(const QVL_TimeLines& doc)
    {
        QStringList files;
        for (const QVL_TimeLine& t : doc.timelines) {
            for (const QVL_TimeLineGroup& g : t.groups)
                for (const QVL_TimeLineTrack& track : g.tracks)
                    for (const QVL_TimeLineClip& c : track.clips)
                        files << c.src;
            if (t.view && t.view->media_library)
                for (const QVL_MediaListItem& item : t.view->media_library->items)
                    files << item.src;
        }
        return files;
    }
    static QStringList FilesInBackup()
    {
        CWorkspaceProjects* projects = Parts()->Projects();
        if (!QTest::qWaitFor([&] { return !projects->IsBackupBusy(); }, 10000))
            return {};
        QVL_TimeLines doc;
        QString error;
        if (FAILED(RestoreBackup(projects->GetBackupPath(), doc, &error)))
            return {};
        return FilesIn(doc);
    }
    // The file chosen in the Open dialog that Ctrl+O or the library's "+" opens.
    void AddByCtrlO(const QString& path)
    {
        openAnswers = {path};
        Key(Qt::Key_O, Qt::ControlModifier);
    }
    void AddByLibraryPlus(const QString& path)
    {
        openAnswers = {path};
        QWidget* add = View().ControlSet().Get(IDC_ADD_LIBRARY_FILES_BUTTON);
        QTest::mouseClick(add, Qt::LeftButton, {}, add->rect().center());
    }

    ViewSettings m_before;
};

// Before the mend the joined file left no undo step and no changed mark: Undo stayed grey,
// Exit asked nothing, and the backup (and so the recovery after a kill) lacked the file.
TEST_F(TimelineAppend, AFileJoiningAnEditedTimelineIsAChangeUndoneInOneStep)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    struct Way {
        const char* name;
        std::function<void(const QString&)> add;
    };
    const std::vector<Way> ways {{"Ctrl+O", [this](const QString& f) { AddByCtrlO(f); }},
                                 {"the library's +", [this](const QString& f) { AddByLibraryPlus(f); }}};
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        Parts()->Opening().CloseMediaFile();
        Tabs().ResetTimelineItems();
        const QString first = Copy("mp4_h264_2aac.mp4", QStringLiteral("first-%1.mp4").arg(way.name[0] == 'C'));
        const QString joining = Copy("mp4_h264_2aac.mp4", QStringLiteral("joining-%1.mp4").arg(way.name[0] == 'C'));
        ASSERT_TRUE(OpenThroughMenu(first));
        const int tab = Tabs().GetCurrentItem();
        ASSERT_EQ(FilesOf(tab).size(), 1u);
        IQVLSliderCtrl* slider = View().ControlSet().Slider();
        const int64_t alone = slider->GetTimelineLength();
        ASSERT_FALSE(Parts()->Projects()->IsItemModified(tab));

        way.add(joining);
        ASSERT_TRUE(QTest::qWaitFor([&] { return FilesOf(tab).size() == 2 && Settled() && Parts()->Opening().IsFileLoaded(); }, 30000))
            << boxes.join(QLatin1Char('|')).toStdString();
        ASSERT_TRUE(WaitSettled());
        ASSERT_EQ(Tabs().GetCurrentItem(), tab) << "the file joined the tab being edited";
        EXPECT_GT(slider->GetTimelineLength(), alone + alone / 2);
        EXPECT_TRUE(EditItemText(ID_EDIT_UNDO).contains(QStringLiteral("Add Media File(s)"))) << EditItemText(ID_EDIT_UNDO).toStdString();
        EXPECT_TRUE(Parts()->Projects()->IsItemModified(tab)) << "Exit would not ask about the joined file";
        EXPECT_TRUE(FilesInBackup().contains(joining)) << FilesInBackup().join(u'|').toStdString();

        Key(Qt::Key_Z, Qt::ControlModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return FilesOf(tab).size() == 1 && Settled() && Parts()->Opening().IsFileLoaded(); }, 30000));
        ASSERT_TRUE(WaitSettled());
        EXPECT_EQ(slider->GetTimelineLength(), alone) << "undone, the timeline holds the first file alone";
    }
}

// Fault: on a timeline of two files the position field counted no pictures in the second file:
// its frame times were asked in the timeline's times, which that file does not know.
TEST_F(TimelineAppend, ThePositionFieldNumbersThePicturesOfAJoinedFile)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    Parts()->Opening().CloseMediaFile();
    Tabs().ResetTimelineItems();
    ASSERT_TRUE(OpenThroughMenu(Copy("mp4_h264_2aac.mp4", QStringLiteral("counted-first.mp4"))));
    const int tab = Tabs().GetCurrentItem();
    AddByCtrlO(Copy("mp4_h264_2aac.mp4", QStringLiteral("counted-second.mp4")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return FilesOf(tab).size() == 2 && Settled() && Parts()->Opening().IsFileLoaded(); }, 30000));
    ASSERT_TRUE(WaitSettled());
    IQVLSliderCtrl* slider = View().ControlSet().Slider();
    auto* field = qobject_cast<CSkinEditFramesEx*>(View().ControlSet().Get(IDC_POSITION_FIELD));
    ASSERT_TRUE(field);
    // Into the second file, then its pictures known.
    Key(Qt::Key_End);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        std::vector<int64_t> times;
        tagFRAMETIMESREQUEST request;
        request.start = 0;
        request.end = 10000000;
        ComPtr<IModuleConfig> config = ComPtr<IModuleConfig>::Attach(slider->GetModuleConfig());
        CVariant v = CVariant::FromPointer(&request);
        return config && SUCCEEDED(config->GetValue(&SLP_FrameTimes, &v)) && !request.times.empty();
    }, 20000));
    // Each file is 10 s of 25 pictures a second: the second begins at 10 s on the timeline.
    for (int steps : {7, 3}) {
        for (int i = 0; i < steps; ++i)
            Key(Qt::Key_Left, Qt::ControlModifier);
        const int64_t full = slider->GetSourcePlace(slider->GetCursorTime()).full;
        ASSERT_GT(full, 10 * 10000000LL);
        const int64_t second = full / 10000000;
        const QString expected = QString::asprintf("00:00:%02lld;%02lld", (long long)second, (long long)((full - second * 10000000) / 400000));
        EXPECT_EQ(field->GetText(), expected);
    }
}

// The opened file comes into the library with its type only; its streams follow from an
// analysis of its own. Before the mend a file added with Ctrl+O before that analysis ended was
// matched against a record without streams: it fitted no timeline and went to a project tab of
// its own, and the edited tab never got it.
TEST_F(TimelineAppend, AFileAddedWhileTheOpenedFileIsStillAnalysedJoinsItsTimeline)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    // Both analyses of the opened file are held until the add has ended.
    HeldAnalyses held;
    const QString first = Copy("mp4_h264_2aac.mp4", QStringLiteral("first.mp4"));
    const QString joining = Copy("mp4_h264_2aac.mp4", QStringLiteral("joining.mp4"));
    ASSERT_TRUE(OpenThroughMenu(first));
    const int tab = Tabs().GetCurrentItem();
    IQVLSliderCtrl* slider = View().ControlSet().Slider();
    const int64_t alone = slider->GetTimelineLength();
    ASSERT_TRUE(Grid()->IsReanalysing());

    AddByCtrlO(joining);
    ASSERT_TRUE(QTest::qWaitFor([] { return !View().Library().LibraryAdding().IsAddingToLibrary(); }, 30000));
    ASSERT_EQ(Grid()->GetItemCount(), 2);
    held.Release();
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return !View().Library().IndexingWaiter().IsRunning() && Parts()->Opening().IsFileLoaded() && Settled(); }, 30000));
    ASSERT_TRUE(WaitSettled());
    EXPECT_EQ(Tabs().GetCurrentItem(), tab) << "the file joined the tab being edited";
    EXPECT_EQ(FilesOf(tab).size(), 2u);
    EXPECT_EQ(Tabs().GetEditingItems().size(), 1u) << "the file went to a tab of its own";
    EXPECT_GT(slider->GetTimelineLength(), alone + alone / 2);
}

// The opened file's record stays in the library when its tab is closed by its close button.
// Before the mend the file added again with Ctrl+O while that record's own analysis still ran
// was matched against the record without streams: it was refused as of another content, and
// nothing came onto a timeline. Added again, it is that record, not a second one.
TEST_F(TimelineAppend, AFileAddedAgainAfterItsTabClosedWhileItIsStillAnalysedComesBack)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    HeldAnalyses held;
    const QString file = Copy("mp4_h264_2aac.mp4", QStringLiteral("again.mp4"));
    ASSERT_TRUE(OpenThroughMenu(file));
    const int tab = Tabs().GetCurrentItem();
    ASSERT_TRUE(Grid()->IsReanalysing());
    CSkinClosableTab* closing = Strip()->GetTab(Strip()->FindTab(tab));
    ASSERT_TRUE(closing);
    QTest::mouseClick(closing->GetCloseButton(), Qt::LeftButton, {}, closing->GetCloseButton()->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([] { return Tabs().GetEditingItems().empty() && !Parts()->Opening().IsFileLoaded(); }, 5000));
    ASSERT_EQ(Grid()->GetItemCount(), 1) << "the library keeps the file of a closed tab";

    AddByCtrlO(file);
    const CLibraryAdding& adding = View().Library().LibraryAdding();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !adding.IsAddingToLibrary() || adding.IsWaitingForLibraryStreams(); }, 30000));
    held.Release();
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return !View().Library().IndexingWaiter().IsRunning() && Parts()->Opening().IsFileLoaded() && Settled(); }, 30000))
        << boxes.join(u'|').toStdString();
    ASSERT_TRUE(WaitSettled());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
    EXPECT_EQ(Grid()->GetItemCount(), 1) << "one record per file";
    EXPECT_EQ(View().OpenedFile().GetInputFileName(), file);
}

// In step with the library a file added with Ctrl+O lands on a timeline, and that tab comes up
// showing it: a file of another kind on a project tab of its own, one of the edited file's kind
// on the edited tab after its file. Before the mend the Player tab stayed up, previewing the new
// file over the edited tab's dimmed timeline, and the tab that took the file stayed behind.
TEST_F(TimelineAppend, AnAddedFileComesUpOnTheTabThatTookIt)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_mov_text.mp4"));
    const QString edited = Copy("mp4_h264_2aac.mp4", QStringLiteral("edited.mp4"));
    const QString other = Copy("mp4_h264_mov_text.mp4", QStringLiteral("other.mp4"));
    const QString same = Copy("mp4_h264_2aac.mp4", QStringLiteral("same.mp4"));
    ASSERT_TRUE(OpenThroughMenu(edited));
    const int editedTab = Tabs().GetCurrentItem();
    // The live tab holds the file, the workspace has it open for editing and nothing goes on.
    const auto liveTabHolds = [](const QString& path) {
        const MediaLibraryItem* record = FindLibraryItemByName(View().Library().GetLibraryItems(), path);
        const std::vector<int32_t> files = FilesOf(Tabs().GetCurrentItem());
        return record && std::find(files.begin(), files.end(), record->m_nId) != files.end() && Parts()->Opening().IsFileLoaded() &&
               Settled();
    };
    AddByCtrlO(other);
    EXPECT_TRUE(QTest::qWaitFor([&] { return liveTabHolds(other); }, 30000)) << "tab " << Tabs().GetCurrentItem();
    ASSERT_TRUE(WaitSettled());
    EXPECT_NE(Tabs().GetCurrentItem(), editedTab);
    EXPECT_EQ(View().OpenedFile().GetInputFileName(), other);
    EXPECT_TRUE(View().ControlSet().SliderWindow()->isEnabled());

    AddByCtrlO(same);
    EXPECT_TRUE(QTest::qWaitFor([&] { return liveTabHolds(same); }, 30000)) << "tab " << Tabs().GetCurrentItem();
    ASSERT_TRUE(WaitSettled());
    EXPECT_EQ(Tabs().GetCurrentItem(), editedTab);
    EXPECT_EQ(FilesOf(editedTab).size(), 2u);
    EXPECT_EQ(Tabs().GetEditingItems().size(), 2u);
    Shot("s3-added-file-on-its-tab", &Frame());
}

// A library row of another kind dragged onto the timeline makes a tab of its own; Ctrl+Z takes
// the file off that tab and Ctrl+Y puts it back. Before the mend the undo emptied the tab's file
// list while its timeline still showed the file, so deleting the file from the library later
// took the tab away without the question about its changes.
TEST_F(TimelineAppend, TheDropThatMadeATabIsUndoneAndRedone)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_mov_text.mp4"));
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mkv_h264_aac.mkv"));
    View().Options().UpdateSettings([](ViewSettings& o) { o.SyncMedialibraryAndTimeline = 0; });
    const QString edited = Copy("mp4_h264_2aac.mp4", QStringLiteral("edited.mp4"));
    const QString other = Copy("mp4_h264_mov_text.mp4", QStringLiteral("other.mp4"));
    ASSERT_TRUE(OpenThroughMenu(edited));
    const int editedTab = Tabs().GetCurrentItem();
    AddByLibraryPlus(other);
    const auto tileOf = [&] {
        for (int i = 0; i < Grid()->GetItemCount(); ++i)
            if (Grid()->GetLibraryItemAt(i)->m_strPath == other)
                return i;
        return -1;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return tileOf() >= 0 && Settled(); }, 30000));
    ASSERT_TRUE(DragRowToTimeline(tileOf()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Tabs().GetCurrentItem() != editedTab && FilesOf(Tabs().GetCurrentItem()).size() == 1 &&
                                             Parts()->Opening().IsFileLoaded() && Settled(); }, 30000));
    ASSERT_TRUE(WaitSettled());
    const int tab = Tabs().GetCurrentItem();
    ASSERT_EQ(View().OpenedFile().GetInputFileName(), other);

    Key(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(WaitSettled());
    EXPECT_TRUE(FilesOf(tab).empty());
    EXPECT_FALSE(Parts()->Opening().IsFileLoaded() && View().OpenedFile().GetInputFileName() == other) << "the timeline still shows the file";
    Shot("s3-tab-emptied-by-undo", &Frame());

    Key(Qt::Key_Y, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FilesOf(tab).size() == 1 && Parts()->Opening().IsFileLoaded() && Settled(); }, 30000));
    ASSERT_TRUE(WaitSettled());
    EXPECT_EQ(Tabs().GetCurrentItem(), tab);
    EXPECT_EQ(View().OpenedFile().GetInputFileName(), other);

    // Emptied again, then filled by the library's files coming onto timelines (a file added
    // while another is edited): that is a step of the tab's history. Before, it left Undo grey
    // and Ctrl+Y would have put back the content from before.
    Key(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(WaitSettled());
    ASSERT_TRUE(FilesOf(tab).empty());
    ASSERT_TRUE(ClickTab(editedTab));
    View().Options().UpdateSettings([](ViewSettings& o) { o.SyncMedialibraryAndTimeline = 1; });
    AddByCtrlO(Copy("mkv_h264_aac.mkv", QStringLiteral("third.mkv")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !FilesOf(tab).empty() && Parts()->Opening().IsFileLoaded() && Settled(); }, 30000))
        << boxes.join(u'|').toStdString();
    ASSERT_TRUE(WaitSettled());
    ASSERT_TRUE(ClickTab(tab));
    EXPECT_EQ(View().OpenedFile().GetInputFileName(), other);
    EXPECT_TRUE(EditItemText(ID_EDIT_UNDO).contains(QStringLiteral("Add Media File(s)"))) << EditItemText(ID_EDIT_UNDO).toStdString();
    EXPECT_TRUE(EditItemText(ID_EDIT_REDO).isEmpty()) << EditItemText(ID_EDIT_REDO).toStdString();
}

// A file whose data ends before the length it states: Ctrl+O (an add to the library) tells it
// as the open from the recent list does, once, with what can be read. Before the mend only the
// open told it.
TEST_F(TimelineAppend, ACutOffFileAddedByCtrlOIsTold)
{
    const QString fixture = QStringLiteral("mp4_h264_2aac_cut.mp4");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    for (const int sync : {1, 0}) {
        SCOPED_TRACE(sync ? "in step with the library" : "out of step");
        Parts()->Opening().CloseMediaFile();
        Tabs().ResetTimelineItems();
        View().Options().UpdateSettings([&](ViewSettings& o) { o.SyncMedialibraryAndTimeline = sync; });
        boxes.clear();
        const QString cut = Copy("mp4_h264_2aac_cut.mp4", QStringLiteral("cut-%1.mp4").arg(sync));
        AddByCtrlO(cut);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Grid()->GetItemCount() == 1 && Settled(); }, 30000));
        if (sync) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return Parts()->Opening().IsFileLoaded() && Settled(); }, 30000));
        }
        ASSERT_TRUE(WaitSettled());
        ASSERT_EQ(boxes.size(), 1) << boxes.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(boxes[0].contains(QStringLiteral("damaged"))) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].contains(cut)) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].contains(FormatTime100ns(Grid()->GetLibraryItemAt(0)->m_MediaInfo.GetDuration(), true)))
            << boxes[0].toStdString();
    }
}

// Two files in two tabs: A saved under a name of its own, then B's project saved. B's project
// names no output of A's (before the mend it recorded A's, and B's save proposed A's name);
// A, live again, still has its own.
TEST_F(TimelineAppend, EachTabKeepsItsOwnOutputName)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    const QString a = Copy("mp4_h264_2aac.mp4", QStringLiteral("A.mp4"));
    const QString b = Copy("mp4_h264_2aac.mp4", QStringLiteral("B.mp4"));
    ASSERT_TRUE(OpenThroughMenu(a));
    const int tabA = Tabs().GetCurrentItem();
    saveAnswer = out.filePath(QStringLiteral("A_kept.mp4"));
    QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
    ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_MEDIA_FILE_AS));
    ASSERT_TRUE(finished.size() > 0 || finished.wait(60000)) << boxes.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(QFileInfo::exists(saveAnswer));
    ASSERT_EQ(View().OpenedFile().GetOutputFileName(), saveAnswer);

    ASSERT_TRUE(OpenThroughMenu(b));
    ASSERT_NE(Tabs().GetCurrentItem(), tabA);
    const auto savedOutput = [this](const QString& project) {
        saveAnswer = project;
        if (!ChooseFromFileMenu(ID_SAVE_PROJECT_AS) || !QTest::qWaitFor([&] { return QFileInfo::exists(project); }, 10000))
            return QStringLiteral("(not saved)");
        std::vector<QVL_TimeLine> written;
        if (FAILED(ReadTimelineList(project, written)) || written.empty() || written[0].groups.empty())
            return QStringLiteral("(unreadable)");
        return written[0].groups[0].output;
    };
    EXPECT_NE(savedOutput(out.filePath(QStringLiteral("B.ssp"))), out.filePath(QStringLiteral("A_kept.mp4")));
    ASSERT_TRUE(ClickTab(tabA));
    EXPECT_EQ(savedOutput(out.filePath(QStringLiteral("A.ssp"))), out.filePath(QStringLiteral("A_kept.mp4")));
}

// Files of two kinds added with Ctrl+O: those of the opened file's kind join its tab, the others
// a project tab of their own. Each tab's tooltip names the files it holds under its caption.
TEST_F(TimelineAppend, ATabsTooltipNamesItsFiles)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_mov_text.mp4"));
    const QString opened = Copy("mp4_h264_2aac.mp4", QStringLiteral("opened.mp4"));
    const QString other1 = Copy("mp4_h264_mov_text.mp4", QStringLiteral("other1.mp4"));
    const QString other2 = Copy("mp4_h264_mov_text.mp4", QStringLiteral("other2.mp4"));
    ASSERT_TRUE(OpenThroughMenu(opened));
    for (const QString& file : {other1, other2}) {
        const size_t libraryBefore = View().Library().GetLibraryItems().size();
        AddByCtrlO(file);
        ASSERT_TRUE(QTest::qWaitFor([&] { return View().Library().GetLibraryItems().size() > libraryBefore && Settled(); }, 30000));
        ASSERT_TRUE(WaitSettled());
    }
    const std::vector<int> tabs = Tabs().GetEditingItems();
    ASSERT_EQ(tabs.size(), 2u);
    const auto tooltip = [&](int id) { return Strip()->GetTab(Strip()->FindTab(id))->GetTooltipText(); };
    EXPECT_EQ(tooltip(tabs[0]), QStringLiteral("opened.mp4")) << "a tab named after its one file says it once";
    const QStringList lines = tooltip(tabs[1]).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << tooltip(tabs[1]).toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Project-"))) << lines[0].toStdString();
    EXPECT_EQ(lines.mid(1), (QStringList {QStringLiteral("other1.mp4"), QStringLiteral("other2.mp4")}));
}

} // namespace
