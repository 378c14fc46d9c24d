// Joining through the main window as a user does: Control > Show Join Manager, Ins with the
// open dialog answered three times and cancelled the fourth, Start Joining, the save dialog
// answered; the joined file checked by ffprobe and by the frame numbers in its pixels. Then
// the join list saved and loaded again through the view, and the close question mid-join.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "MediaOracle.h"
#include "app/FrameCommands.h"
#include "batch/JoinerBarDlg.h"
#include "batch/JointDialog.h"
#include "platform/shell/FileDialogs.h"
#include "dialogs/DialogProgress.h"
#include "dialogs/RunDialogs.h"
#include "workspace/JoinManagerWindows.h"
#include "batch/JoinListModel.h"
#include "project/ProjectBackups.h"
#include "components/editengine/EditEngineIds.h"
#include "core/ComponentFactory.h"
#include "platform/com/Variant.h"
#include "prefs/CommonPreferencesDialog.h"
#include "prefs/PlaybackSettingsDialog.h"
#include "workspace/ViewSettings.h"
#include "batch/TaskListDialog.h"
#include "platform/shell/ShellOpen.h"
#include "project/XTLParser.h"
#include "workspace/BatchManagerWindow.h"
#include "workspace/WorkspaceProjects.h"

namespace {


// One row of the parameterized join test: name ends the test's name and marks its failures,
// fixture is the file that is copied three times and joined, and video says whether the joined
// pictures are read back as well.
struct Family {
    const char* name;
    const char* fixture;
    // False for the two audio-only rows: they have no frame numbers to decode, so stream count,
    // duration and rising time stamps are all that is compared for them.
    bool video;
};

// A new row needs a name of its own made of letters, digits or underscores, because gtest takes it
// as part of the test's name and refuses duplicates.
const Family kFamilies[] = {
    {"AVI", "avi_mpeg4_mp3.avi", true},   {"MP4", "mp4_h264_2aac.mp4", true},
    {"MKV", "mkv_h264_aac.mkv", true},    {"FLV", "flv_h264_aac.flv", true},
    {"WMV", "asf_wmv2_wmav2.wmv", true},  {"MP3", "audio_plain.mp3", false},
    {"WAV", "audio.wav", false},
};

// Drives the join manager with its file dialogs answered from two members: openAnswers feeds the
// open dialogs in turn, saveAnswer the save dialogs. A test sets these, runs a command and waits.
// TearDown empties the join manager again, since the tests run one after another in the same
// program.
class JoinRoad : public MainWindowTest {
protected:
    // Deleted with the fixture object, which gtest destroys only after TearDown has run, so a join
    // still going is stopped before its files vanish.
    QTemporaryDir work;
    // One entry is one dialog's whole selection: {{a}, {b}} answers two dialogs with a file each,
    // while a single entry of four paths answers one dialog with four files.
    std::vector<QStringList> openAnswers;  // each open dialog in turn; none left: Cancel
    // Counts the cancelled dialog too, so three answers used up show as 4. A test that counts sets
    // it back to 0 before pressing Ins.
    int openDialogs = 0;

    // The hook looks at the members each time a dialog comes up, so a test can change saveAnswer
    // between two steps and have the next save dialog answered differently.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Questions get No unless a test asks for something else.
        yesNoAnswer = IDNO;
        SetFileDialogHook([this](const FileDialogRequest& request, QStringList& out) {
            if (request.open) {
                // Counted before the answers are looked at; otherwise the closing Cancel would not
                // show and the waits for the last dialog would never end.
                ++openDialogs;
                if (openAnswers.empty())
                    return SHELL_IDCANCEL;
                out = openAnswers.front();
                openAnswers.erase(openAnswers.begin());
                return SHELL_IDOK;
            }
            // An empty saveAnswer is the user cancelling the save dialog; a test uses it to go
            // through Start Joining without a join.
            if (saveAnswer.isEmpty())
                return SHELL_IDCANCEL;
            out = QStringList {saveAnswer};
            return SHELL_IDOK;
        });
    }
    // The join is stopped before its rows are deleted under it. The modified mark, both file names
    // and the backup then go as well, so that the next test meets neither a question about unsaved
    // changes nor this test's output name. With no join manager there is nothing to undo.
    void TearDown() override
    {
        if (CJointDialog* join = Join()) {
            join->StopJoinAndWait();
            join->List().DeleteAll();
            join->SetModified(false);
            join->SetOutputFile(QString());
            join->SetJoinListFileName(QString());
            join->DeleteBackupFile();
            join->hide();
        }
        MainWindowTest::TearDown();
    }
    static CJointDialog* Join() { return View().JoinManagerWindows().GetJoinManager(); }
    // Can be null, so the tests check the pointer before they ask whether the bar is visible.
    static CJoinerBarDlg* Bar() { return View().JoinManagerWindows().GetJoinerBar(); }

    // Picks an item of the join manager's own menu bar as the user clicks it.
    static bool ChooseFromJoinMenu(int position, UINT id)
    {
        // The runner takes the place of the popup menu: it is handed the menu that OpenItem would
        // show and returns the chosen command, or 0 for none. A missing or greyed item gives 0 and
        // makes the whole call return false, so a test cannot run a command the user could not
        // have clicked.
        bool found = false;
        SetPopupMenuRunner([id, &found](QMenu* menu, QPoint) -> UINT {
            QAction* a = FindMenuCommand(menu, id);
            found = a && a->isEnabled();
            return found ? id : 0;
        });
        Join()->GetMenuBar()->OpenItem(position);
        // The runner writes to the local found, so it has to be gone before this function returns.
        SetPopupMenuRunner({});
        return found;
    }

    // Copies the fixture under the names c, a and b, in that order. As this is not alphabetical, a
    // list that sorted its rows by name would give a, b, c and differ from the paths returned
    // here.
    QStringList Copies(const QString& fixture, const QString& ext)
    {
        QStringList out;
        for (const char* name : {"c", "a", "b"}) {
            const QString path = work.filePath(QString::fromLatin1(name) + u'.' + ext);
            QFile::copy(FixturePath(fixture), path);
            out << path;
        }
        return out;
    }

    // Show Join Manager, Ins, three answers and a Cancel.
    void AddThroughIns(const QStringList& files)
    {
        // Needs three files at least. A failed ASSERT in here leaves only this helper and not the
        // test that called it.
        ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_SHOW_JOIN_MANAGER));
        ASSERT_TRUE(QTest::qWaitFor([] { return Join()->isVisible(); }, 10000));
        // One press of Ins brings up the open dialog again and again until it is cancelled: three
        // answers and the Cancel that follows make the 4 dialogs waited for below.
        openAnswers = {{files[0]}, {files[1]}, {files[2]}};
        openDialogs = 0;
        Join()->List().setFocus();
        QTest::keyClick(&Join()->List(), Qt::Key_Insert);
        // Both halves are needed: the fourth dialog shows that the asking is over, and IsAdding()
        // turning false that the chosen files are no longer being added.
        ASSERT_TRUE(QTest::qWaitFor([&] { return openDialogs == 4 && !Join()->IsAdding(); }, 30000))
            << boxes.join(u'|').toStdString();
    }
};

// A class apart from JoinRoad, so that only the tests written for it are repeated for each family;
// the plain JoinRoad tests run once.
class JoinFamilies : public JoinRoad, public ::testing::WithParamInterface<Family> {};

}  // namespace

// Joins three copies of one fixture and holds the result against a single copy: the same number of
// streams, three times the duration, rising time stamps and, for video, the frame numbers read
// from the pixels.
TEST_P(JoinFamilies, JoinedFileHoldsEveryFrameOnceInListOrder)
{
    const Family& family = GetParam();
    VANTOREL_REQUIRE_FIXTURE(family.fixture);
    const QString ext = QFileInfo(QString::fromLatin1(family.fixture)).suffix();
    const QStringList files = Copies(QString::fromLatin1(family.fixture), ext);
    AddThroughIns(files);
    // One file per answer: the rows come in the order the dialogs were answered.
    ASSERT_EQ(Join()->List().GetSourcePaths(), files) << boxes.join(u'|').toStdString();
    EXPECT_EQ(Join()->GetStatusText().trimmed(), "");

    const QString output = work.filePath("joined." + ext);
    saveAnswer = output;
    // The spy is made before the join starts, as it records only what is emitted after it exists.
    QSignalSpy finished(Join(), &CJointDialog::joinFinished);
    ASSERT_TRUE(ChooseFromJoinMenu(0, ID_JM_START));
    ASSERT_TRUE(finished.wait(60000)) << boxes.join(u'|').toStdString();
    EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(),
                            [](const QString& b) { return b.contains("Joining process has been finished."); }))
        << boxes.join(u'|').toStdString();

    const ProbedFile source = Probe(files[0], false);
    const ProbedFile joined = Probe(output, false);
    ASSERT_TRUE(joined.ok) << "no joined file";
    EXPECT_EQ(joined.streams.size(), source.streams.size());
    // The tolerance is 15% of one source: for a source of 10 s the joined file may last 28.5 to
    // 31.5 s. A row lost or joined twice would be 10 s off and fail.
    EXPECT_NEAR(joined.duration, 3 * source.duration, 0.15 * source.duration) << family.name;
    for (const ProbedStream& s : joined.streams)
        EXPECT_TRUE(s.dtsRising) << family.name << " " << s.type.toStdString();
    if (family.video) {
        // The frames of one copy, say 0 1 2, must come back as 0 1 2 0 1 2 0 1 2. A frame dropped,
        // doubled or moved at a seam changes the sequence. The copies hold the same pictures, so
        // the order of the rows is checked on the list above and not here.
        const DecodedVideo one = DecodeFrameNumbers(files[0]);
        const DecodedVideo all = DecodeFrameNumbers(output);
        std::vector<int> expected;
        for (int i = 0; i < 3; ++i)
            expected.insert(expected.end(), one.frames.begin(), one.frames.end());
        EXPECT_EQ(all.frames, expected) << family.name;
    }
}

// The last argument makes the row's name the end of the test's name, as in
// Joiner/JoinFamilies.JoinedFileHoldsEveryFrameOnceInListOrder/AVI, instead of a bare index.
INSTANTIATE_TEST_SUITE_P(Joiner, JoinFamilies, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(info.param.name); });

// The engine a join makes, created as the program creates it and kept to read what it was
// given once the join has let it go.
struct KeptJoinEngine {
    // A second reference beside the one handed to the join; it keeps the engine and its settings
    // alive after the join has dropped its own. Null until Create() has succeeded.
    ComPtr<ITrimmerObjControl> engine;
    HRESULT Create(ComPtr<ITrimmerObjControl>& control)
    {
        ITrimmerObjControl* raw = nullptr;
        CComponentRequest request;
        request.Init(GUID_QVLComponents, CLSID_QVLEditEngine, IID_ITrimmerObjControl);
        CComponentResult result(&raw);
        const HRESULT hr = CreateComponentObject(request, result);
        // A call that succeeds but yields no object is turned into E_FAIL, so S_OK from here
        // always comes with an engine.
        if (FAILED(hr) || !raw)
            return FAILED(hr) ? hr : E_FAIL;
        // Attach takes over the reference that the creation handed out without adding one; the two
        // pointers then share the engine, each with its own reference.
        control = engine = ComPtr<ITrimmerObjControl>::Attach(raw);
        return S_OK;
    }
    // Reads one setting of the kept engine. When there is no engine or the value cannot be had,
    // the text is "<unread>", which contains neither demultiplexer name, so the check fails and
    // its message shows why.
    QString Text(const GUID& parameter) const
    {
        ComPtr<IModuleConfig> config;
        CVariant value;
        if (!engine || FAILED(engine.As(IID_IModuleConfig, config)) || !config || FAILED(config->GetValue(&parameter, &value)))
            return QStringLiteral("<unread>");
        return value.AsString();
    }
};

// Fault: a join handed its engine the program's profile as shipped, whatever the playback
// page's AVI demultiplexer choice, which the preview and the analysis follow.
TEST_F(JoinRoad, TheJoinsEngineTakesTheChosenAviDemultiplexer)
{
    const QString fixture = QStringLiteral("avi_mpeg4_mp3.avi");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    // Shared with the factory: the join manager may hold on to the lambda, whose copy of the
    // pointer keeps the object alive as long as it is needed.
    auto kept = std::make_shared<KeptJoinEngine>();
    const auto create = [kept](ComPtr<ITrimmerObjControl>& control) { return kept->Create(control); };
    // Both choices are tried in one run, so the second pass also shows that a change of the
    // setting reaches the next join.
    for (const int demuxer : {0, 1}) {
        SCOPED_TRACE(demuxer);
        ASSERT_TRUE(ChooseFromMenu(kToolsMenu, ID_PREFERENCES));
        CPreferencesDialog* prefs = View().Options().GetPreferences();
        ASSERT_TRUE(prefs && QTest::qWaitFor([prefs] { return prefs->isVisible(); }, 5000));
        prefs->SelectPageByTemplate(CPlaybackSettingsDialog::IDD);
        auto* page = qobject_cast<CPlaybackSettingsDialog*>(prefs->GetCurrentPage());
        ASSERT_TRUE(page);
        page->SetAviDemuxer(demuxer);
        // The choice counts from the moment it is made on the page: the dialog is left by Cancel,
        // and the options are still expected to hold it.
        QTest::mouseClick(prefs->GetDlgItem(IDCANCEL), Qt::LeftButton);
        ASSERT_EQ(View().Options().Get().AviDemuxer, demuxer);

        Join()->SetEngineFactory(create);
        // Drops the engine of the pass before. If the second join made no engine through the
        // factory, the text would read "<unread>" and not the first pass's profile.
        kept->engine = nullptr;
        const QStringList files = Copies(fixture, QStringLiteral("avi"));
        AddThroughIns(files);
        saveAnswer = work.filePath(QStringLiteral("joined%1.avi").arg(demuxer));
        QSignalSpy finished(Join(), &CJointDialog::joinFinished);
        ASSERT_TRUE(ChooseFromJoinMenu(0, ID_JM_START));
        ASSERT_TRUE(finished.wait(60000)) << boxes.join(u'|').toStdString();
        EXPECT_TRUE(QFileInfo(saveAnswer).size() > 0);
        const QString profile = kept->Text(EEP_ProfileString);
        // Choice 0 must show as the _MS demultiplexer for AVI in the profile text, choice 1 as the
        // _QV one.
        EXPECT_TRUE(profile.contains(demuxer == 0 ? QStringLiteral("dmx<type:AVI>_MS") : QStringLiteral("dmx<type:AVI>_QV")))
            << profile.toStdString();
        // The next pass uses the same three names. Its rows would be added to those left in the
        // list, and QFile::copy does not overwrite, so both rows and files are removed.
        Join()->List().DeleteAll();
        Join()->SetModified(false);
        Join()->SetOutputFile(QString());
        for (const QString& f : files)
            QFile::remove(f);
    }
    // The next join's engine is not kept.
    Join()->SetEngineFactory([](ComPtr<ITrimmerObjControl>& control) { return KeptJoinEngine().Create(control); });
}

// With "close the program after the operation" on, a join that ends well offers the count-down
// over the join manager; Cancel keeps the program.
TEST_F(JoinRoad, AFinishedJoinOffersToCloseTheProgramOverTheJoinManager)
{
    VANTOREL_REQUIRE_FIXTURE("mkv_h264_aac.mkv");
    AddThroughIns(Copies(QStringLiteral("mkv_h264_aac.mkv"), QStringLiteral("mkv")));
    View().Options().UpdateSettings([](ViewSettings& o) { o.CloseAppAfterTrim = 1; });
    QList<QWidget*> owners;
    // Notes the parent of each count-down dialog and cancels it; any other dialog is cancelled
    // too. The list of parents later has to equal just the join manager, which proves both that
    // the offer came once and whose window it stood over.
    onDialog = [&](CDialog* d) {
        if (qobject_cast<CDialogCloseAfter*>(d)) {
            owners << d->parentWidget();
            return 0;  // Cancel
        }
        return int(IDCANCEL);
    };
    saveAnswer = work.filePath(QStringLiteral("joined.mkv"));
    QSignalSpy finished(Join(), &CJointDialog::joinFinished);
    ASSERT_TRUE(ChooseFromJoinMenu(0, ID_JM_START));
    ASSERT_TRUE(finished.wait(60000)) << boxes.join(u'|').toStdString();
    EXPECT_TRUE(QFileInfo::exists(saveAnswer));
    EXPECT_EQ(owners, QList<QWidget*> {Join()});
    QTest::qWait(50);  // a close would come as a posted message
    EXPECT_TRUE(theApp.GetMainFrame() && theApp.GetMainFrame()->isVisible());
    // Set back before the test ends, or later joins in this program would bring up the count-down
    // too.
    View().Options().UpdateSettings([](ViewSettings& o) { o.CloseAppAfterTrim = 0; });
    // The lambda refers to the local owners, which no longer exists when TearDown runs.
    onDialog = nullptr;
}

TEST_F(JoinRoad, SavedJoinListLoadsBackThroughTheView)
{
    VANTOREL_REQUIRE_FIXTURE("audio.wav");
    const QStringList files = Copies("audio.wav", "wav");
    AddThroughIns(files);
    const QStringList rows = Join()->List().GetSourcePaths();
    ASSERT_EQ(rows.size(), 3);
    // Save Join List: the output name first, then the list's own name.
    saveAnswer = work.filePath("out.wav");
    // Both names go through the same save dialog hook, so saveAnswer is set anew before each step:
    // first the output, then the list's own file.
    ASSERT_TRUE(Join()->AskOutputFileName() == SHELL_IDOK);
    saveAnswer = work.filePath("Trip.jxtl");
    ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_JOIN_LIST));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(work.filePath("Trip.jxtl")); }, 5000))
        << boxes.join(u'|').toStdString();
    EXPECT_FALSE(Join()->IsModified());

    // Emptied first, so the rows compared below can only have come from the file.
    Join()->List().DeleteAll();
    QSignalSpy added(Join(), &CJointDialog::filesAdded);
    ASSERT_TRUE(Parts()->LoadFile(work.filePath("Trip.jxtl"), TRUE, TRUE));
    // wait() looks only for a signal still to come. If the files were added while LoadFile was
    // running, the signal is already in the spy, so that is checked first.
    ASSERT_TRUE(!added.isEmpty() || added.wait(20000));
    EXPECT_EQ(Join()->List().GetSourcePaths(), rows);
    EXPECT_EQ(Join()->GetOutputFile(), work.filePath("out.wav"));
    EXPECT_TRUE(Join()->isVisible());
}

// Fault: rows dropped or added from a folder, and a list recovered from the backups, had no
// backup: only the view's autosave would have written one, and it left the join list out.
TEST_F(JoinRoad, DroppedFolderAndRecoveredRowsAreBackedUp)
{
    VANTOREL_REQUIRE_FIXTURE("audio.wav");
    const QString folder = GetBackupFolder(nullptr);
    ASSERT_FALSE(folder.isEmpty());
    const QString pid = QString::number(QCoreApplication::applicationPid());
    // The backup's name carries the process id, so this is the file of the running program and not
    // one left by another run.
    const QString ours = folder + QStringLiteral("/Last_Project_") + pid + QStringLiteral(".jxtl");
    // More than a look whether the file exists: the backup is read back, and its sources must be
    // those of the list at this moment, in the same order.
    const auto backedUp = [&](const QString& backup) {
        QVL_TimeLines doc;
        return QFileInfo::exists(backup) && SUCCEEDED(CJoinListModel::Read(backup, doc)) &&
               JoinListSources(doc) == Join()->List().GetSourcePaths();
    };
    // Run between the stages, so that the backup of one stage cannot pass for that of the next.
    const auto startOver = [&] {
        Join()->List().DeleteAll();
        Join()->DeleteBackupFile();
        ASSERT_FALSE(QFileInfo::exists(ours));
    };
    const QStringList files = Copies("audio.wav", "wav");
    ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_SHOW_JOIN_MANAGER));
    ASSERT_TRUE(QTest::qWaitFor([] { return Join()->isVisible(); }, 10000));

    // Two files dropped on the window.
    QSignalSpy added(Join(), &CJointDialog::filesAdded);
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(files[0]), QUrl::fromLocalFile(files[1])});
    const QPoint at = Join()->List().geometry().center();
    // The drag enters before it drops, as it would under a real mouse; both events go straight to
    // the join manager's window.
    QDragEnterEvent enter(at, Qt::CopyAction, &dropped, Qt::LeftButton, {});
    QCoreApplication::sendEvent(Join(), &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &dropped, Qt::LeftButton, {});
    QCoreApplication::sendEvent(Join(), &drop);
    ASSERT_TRUE(!added.isEmpty() || added.wait(20000));
    ASSERT_EQ(Join()->List().GetSourcePaths().size(), 2);
    EXPECT_TRUE(backedUp(ours)) << "after a drop";
    startOver();

    // Add Folder from the add button's menu.
    SetFolderPickerHook([&](const CBrowseFolderParams&) { return work.path(); });
    QToolButton* add = nullptr;
    // The add button is recognised by its drop-down menu.
    for (QToolButton* b : Join()->findChildren<QToolButton*>())
        if (b->menu())
            add = b;
    ASSERT_NE(add, nullptr);
    // The signal from the drop is still in the spy and would end the next wait before the folder's
    // files were in.
    added.clear();
    for (QAction* a : add->menu()->actions())
        if (a->text() == QStringLiteral("Add Folder"))
            a->trigger();
    SetFolderPickerHook(nullptr);
    ASSERT_TRUE(!added.isEmpty() || added.wait(20000));
    ASSERT_EQ(Join()->List().GetSourcePaths().size(), 3);
    EXPECT_TRUE(backedUp(ours)) << "after a folder";

    // A list left by a run that ended, opened as the recovery offer opens it.
    const QString left = folder + QStringLiteral("/Trip_999996.jxtl");
    // Written while the list still has its three rows; startOver() then removes the rows and this
    // process's own backup but not this file.
    ASSERT_TRUE(Join()->WriteJoinList(left));
    startOver();
    added.clear();
    ASSERT_TRUE(Parts()->LoadFile(left, TRUE, FALSE));
    ASSERT_TRUE(!added.isEmpty() || added.wait(20000));
    ASSERT_EQ(Join()->List().GetSourcePaths().size(), 3);
    // What is looked for is a backup under this process's name, not the recovered file itself.
    EXPECT_TRUE(backedUp(ours)) << "after a recovered list";
    Shot("s9-join-recovered-list", Join());
    // It lies in the program's backup folder and not in the temporary one, so nothing else would
    // delete it, and a later start could offer it for recovery.
    QFile::remove(left);
}

// Fault: Start Joining wrote a backup of a list just as its file holds it, which the next
// start then offered for recovery.
TEST_F(JoinRoad, AListJoinedAsSavedLeavesNoBackup)
{
    VANTOREL_REQUIRE_FIXTURE("audio.wav");
    const QString folder = GetBackupFolder(nullptr);
    ASSERT_FALSE(folder.isEmpty());
    const QString pid = QString::number(QCoreApplication::applicationPid());
    AddThroughIns(Copies("audio.wav", "wav"));
    saveAnswer = work.filePath("out.wav");
    ASSERT_TRUE(Join()->AskOutputFileName() == SHELL_IDOK);
    const QString list = work.filePath("Trip.jxtl");
    saveAnswer = list;
    ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_JOIN_LIST));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(list); }, 5000)) << boxes.join(u'|').toStdString();
    QSignalSpy added(Join(), &CJointDialog::filesAdded);
    // The saved list is opened from its file, so that what Start Joining finds is exactly what the
    // file holds.
    ASSERT_TRUE(Parts()->LoadFile(list, TRUE, TRUE));
    ASSERT_TRUE(!added.isEmpty() || added.wait(20000));
    QSignalSpy finished(Join(), &CJointDialog::joinFinished);
    ASSERT_TRUE(ChooseFromJoinMenu(0, ID_JM_START));
    ASSERT_TRUE(finished.wait(60000)) << boxes.join(u'|').toStdString();
    // Shows that a join really ran; without that, a missing backup would prove nothing.
    ASSERT_TRUE(QFileInfo::exists(work.filePath("out.wav")));
    // Catches a backup under any list name: for process 4321 both Trip_4321.jxtl and
    // Last_Project_4321.jxtl match. The names are joined into a text, so a failure prints which
    // files were left.
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*_") + pid + QStringLiteral(".jxtl")}).join(u' ').toStdString(), "")
        << "backups of a list as saved";
}

TEST_F(JoinRoad, ClosingMidJoinAsksAndNoKeepsTheJoinGoing)
{
    VANTOREL_REQUIRE_FIXTURE("mkv_h264_aac.mkv");
    const QStringList files = Copies("mkv_h264_aac.mkv", "mkv");
    AddThroughIns(files);
    // A join that does not end on its own during the question.
    Join()->SetOutputFile(work.filePath("joined.mkv"));
    // The output is already named, so the start does not stop for a save dialog and the join can
    // be running when the next line looks.
    Join()->RunCommand(ID_JM_START);
    ASSERT_TRUE(Join()->IsJoining());
    // Hidden beforehand, so that seeing it again after the No shows that the program brought it
    // back.
    Join()->hide();
    // Cleared so that the question found below can only come from closing the window.
    boxes.clear();
    yesNoAnswer = IDNO;
    Frame().close();
    EXPECT_TRUE(Frame().isVisible()) << "No keeps the program open";
    EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(), [](const QString& b) { return b.contains("joining task"); }))
        << boxes.join(u'|').toStdString();
    // No: the join goes on and the manager comes back.
    EXPECT_TRUE(QTest::qWaitFor([] { return Join()->isVisible(); }, 10000));
    QSignalSpy finished(Join(), &CJointDialog::joinFinished);
    // The join may have ended while the manager was awaited, before the spy existed; waiting for
    // its signal would then run into the time limit.
    if (Join()->IsJoining()) {
        ASSERT_TRUE(finished.wait(60000));
    }
}

// Cancels a join that is well under way and expects the begun output to be deleted, no message of
// success, and the manager and tool bar ready for another start.
TEST_F(JoinRoad, CancelMidJoinLeavesNoPartialFile)
{
    VANTOREL_REQUIRE_FIXTURE("mkv_h264_aac_long.mkv");
    // Twelve rows of two minutes each, four to an answer of the open dialog.
    QStringList files;
    for (int i = 0; i < 12; ++i) {
        files << work.filePath(QStringLiteral("long_%1.mkv").arg(i, 2, 10, QLatin1Char('0')));
        // Links instead of copies: twelve long rows without writing the data twelve times. The
        // numbers are padded to two digits, long_00 to long_11.
        ASSERT_TRUE(QFile::link(FixturePath("mkv_h264_aac_long.mkv"), files.back()));
    }
    ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_SHOW_JOIN_MANAGER));
    ASSERT_TRUE(QTest::qWaitFor([] { return Join()->isVisible(); }, 10000));
    // Three answers of four files, 00 to 03, 04 to 07 and 08 to 11; the fourth dialog is
    // cancelled, as nothing is left to answer it.
    openAnswers = {files.mid(0, 4), files.mid(4, 4), files.mid(8, 4)};
    openDialogs = 0;
    Join()->List().setFocus();
    QTest::keyClick(&Join()->List(), Qt::Key_Insert);
    ASSERT_TRUE(QTest::qWaitFor([&] { return openDialogs == 4 && !Join()->IsAdding(); }, 60000));
    ASSERT_EQ(Join()->List().GetSourcePaths().size(), files.size()) << boxes.join(u'|').toStdString();
    const QString output = work.filePath("joined.mkv");
    saveAnswer = output;
    QSignalSpy finished(Join(), &CJointDialog::joinFinished);
    ASSERT_TRUE(ChooseFromJoinMenu(0, ID_JM_START));
    ASSERT_TRUE(QTest::qWaitFor([] { return Join()->IsJoining(); }, 10000)) << boxes.join(u'|').toStdString();
    // Midway: the output has begun and the run goes on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(output).size() > (1 << 20) || !Join()->IsJoining(); }, 30000));
    // The wait above ends either way, once the output has passed 1 MiB or once the join is over.
    // This line tells the two apart, since a finished join leaves nothing to cancel.
    ASSERT_TRUE(Join()->IsJoining()) << "the join ended before it could be cancelled";
    // While it runs: Start greyed in the manager's menu, and the tool bar's first slot cancels.
    bool startEnabled = true;
    SetPopupMenuRunner([&](QMenu* menu, QPoint) -> UINT {
        QAction* start = FindMenuCommand(menu, ID_JM_START);
        // A missing item counts as enabled, so the check below fails for it as well and does not
        // pass by accident.
        startEnabled = !start || start->isEnabled();
        menu->adjustSize();
        Shot("s9-fin41-join-runtime-menu", menu);
        // 0 picks nothing: the menu is only looked at.
        return 0;
    });
    Join()->GetMenuBar()->OpenItem(0);
    SetPopupMenuRunner({});
    EXPECT_FALSE(startEnabled);
    ASSERT_TRUE(mainroad::ChooseFromSubMenu(2, ID_JOIN_MANAGER_TOOLBAR));
    ASSERT_TRUE(QTest::qWaitFor([] { return Bar() && Bar()->isVisible(); }, 10000));
    EXPECT_EQ(Bar()->SlotCommand(0), UINT(ID_JM_CANCEL));
    Shot("s9-fin41-join-bar-joining", Bar());
    ASSERT_TRUE(Join()->IsJoining()) << "the join ended before it could be cancelled";
    CDialogProgress* progress = Join()->GetProgress();
    ASSERT_TRUE(progress && progress->isVisible());
    QTest::mouseClick(progress->GetDlgItem(IDC_PROGRESS_CANCEL), Qt::LeftButton);
    // The signal may already have come while the click was handled, so the spy is checked before
    // waiting.
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(30000));
    EXPECT_FALSE(QFileInfo::exists(output)) << QFileInfo(output).size() << " bytes left";
    EXPECT_FALSE(std::any_of(boxes.begin(), boxes.end(),
                             [](const QString& b) { return b.contains("Joining process has been finished."); }))
        << boxes.join(u'|').toStdString();
    EXPECT_TRUE(Join()->isEnabled());
    EXPECT_EQ(Bar()->SlotCommand(0), UINT(ID_JM_START)) << "the first slot starts again";
    ASSERT_TRUE(mainroad::ChooseFromSubMenu(2, ID_JOIN_MANAGER_TOOLBAR));
    // The command is posted: served here, not in the next test.
    ASSERT_TRUE(QTest::qWaitFor([] { return !Bar()->isVisible(); }, 10000));
    // Nothing else of the run stays beside it.
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files | QDir::Hidden).size(), files.size())
        << QDir(work.path()).entryList(QDir::Files | QDir::Hidden).join(u' ').toStdString();
}

// The item that shows and hides the join tool bar kept no check mark while the bar was up.
TEST_F(JoinRoad, ToolBarItemIsCheckedWhileTheBarIsUp)
{
    // The mark as the user sees it, with the View menu open.
    const auto itemChecked = [] {
        // The runner reads the mark and returns 0, so looking does not toggle the bar. A missing
        // item counts as unchecked.
        bool checked = false;
        SetPopupMenuRunner([&checked](QMenu* menu, QPoint) -> UINT {
            const QAction* a = FindMenuCommand(menu, ID_JOIN_MANAGER_TOOLBAR);
            checked = a && a->isChecked();
            return 0;
        });
        mainroad::Frame().GetMenuBar()->OpenItem(2);
        SetPopupMenuRunner({});
        return checked;
    };
    const auto barUp = [] { return Bar() && Bar()->isVisible(); };
    // The bar may be up or down at the start; the mark only has to agree with it.
    EXPECT_EQ(itemChecked(), barUp());
    // Two toggles cover both showing and hiding, whichever comes first, and leave the bar as it
    // was found.
    for (int i = 0; i < 2; ++i) {
        const bool wasUp = barUp();
        ASSERT_TRUE(mainroad::ChooseFromSubMenu(2, ID_JOIN_MANAGER_TOOLBAR));
        // Waits for the bar itself to change before the mark is read, as the command may be
        // carried out after the menu call has returned.
        ASSERT_TRUE(QTest::qWaitFor([&] { return barUp() != wasUp; }, 10000));
        EXPECT_EQ(itemChecked(), !wasUp) << "after toggle " << i + 1;
    }
}

TEST_F(JoinRoad, TheToolBarFromTheViewMenuJoinsTheSameList)
{
    VANTOREL_REQUIRE_FIXTURE("audio.wav");
    const QStringList files = Copies("audio.wav", "wav");
    AddThroughIns(files);
    // With the manager hidden, the join is started from the bar alone.
    Join()->hide();
    ASSERT_TRUE(mainroad::ChooseFromSubMenu(2, ID_JOIN_MANAGER_TOOLBAR));
    ASSERT_TRUE(QTest::qWaitFor([] { return Bar() != nullptr; }, 10000));
    CJoinerBarDlg* bar = Bar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }, 10000));
    // The same slot shows Cancel while a join runs, so it must hold Start before it is clicked.
    EXPECT_EQ(bar->SlotCommand(0), UINT(ID_JM_START));
    const QString output = work.filePath("bar.wav");
    saveAnswer = output;
    QSignalSpy finished(Join(), &CJointDialog::joinFinished);
    QTest::mouseClick(bar->SlotButton(0), Qt::LeftButton);
    ASSERT_TRUE(finished.wait(60000)) << boxes.join(u'|').toStdString();
    const ProbedFile joined = Probe(output, false);
    ASSERT_TRUE(joined.ok);
    EXPECT_NEAR(joined.duration, 3 * Probe(files[0], false).duration, 0.3);
    ASSERT_TRUE(mainroad::ChooseFromSubMenu(2, ID_JOIN_MANAGER_TOOLBAR));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->isVisible(); }, 10000)) << "the same item hides it again";
}

// Files of different parameters (sample rates) are asked about once their output is named. A
// list loaded with its output name skips the naming: its start asks instead, and No joins
// nothing.
TEST_F(JoinRoad, ALoadedListOfDifferentParametersAsksBeforeItsJoin)
{
    VANTOREL_REQUIRE_FIXTURE("audio.wav");
    VANTOREL_REQUIRE_FIXTURE("wav_mono_22k.wav");
    const QString a = work.filePath("a.wav"), b = work.filePath("b.wav");
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("audio.wav")), a));
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("wav_mono_22k.wav")), b));
    ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_SHOW_JOIN_MANAGER));
    ASSERT_TRUE(QTest::qWaitFor([] { return Join()->isVisible(); }, 10000));
    // Two answers and the Cancel make three dialogs, hence the 3 below.
    openAnswers = {{a}, {b}};
    openDialogs = 0;
    Join()->List().setFocus();
    QTest::keyClick(&Join()->List(), Qt::Key_Insert);
    ASSERT_TRUE(QTest::qWaitFor([&] { return openDialogs == 3 && !Join()->IsAdding(); }, 30000)) << boxes.join(u'|').toStdString();
    // The ground for the rest: without a difference between the files no question would come at
    // either step.
    ASSERT_EQ(Join()->GetCompatibility(), JOIN_DIFFERENT_PARAMETERS);
    // Counts the question among the boxes shown since the list was last cleared, so asking twice
    // is noticed as well as not asking.
    const auto askedAboutParameters = [&] {
        return std::count_if(boxes.begin(), boxes.end(),
                             [](const QString& box) { return box.contains("Some chosen tracks have different parameters!"); });
    };
    const QString output = work.filePath("joined.wav");
    // Yes here, so that the output name is accepted and can be saved with the list.
    yesNoAnswer = IDYES;
    saveAnswer = output;
    ASSERT_TRUE(ChooseFromJoinMenu(0, ID_JM_SET_OUTPUT));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Join()->GetOutputFile() == output; }, 5000)) << boxes.join(u'|').toStdString();
    EXPECT_EQ(askedAboutParameters(), 1);
    saveAnswer = work.filePath("pair.jxtl");
    ASSERT_TRUE(ChooseFromJoinMenu(0, ID_JM_SAVE_AS));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(work.filePath("pair.jxtl")); }, 5000));

    QSignalSpy added(Join(), &CJointDialog::filesAdded);
    ASSERT_TRUE(Parts()->LoadFile(work.filePath("pair.jxtl"), TRUE, TRUE));
    ASSERT_TRUE(!added.isEmpty() || added.wait(20000));
    // The loaded list brings its output name along, which is what makes the start skip the save
    // dialog.
    ASSERT_EQ(Join()->GetOutputFile(), output);
    // Forgets the question asked at the naming, so the count below starts from 0 and a 1 can only
    // come from the start.
    boxes.clear();
    yesNoAnswer = IDNO;
    saveAnswer.clear();
    ASSERT_TRUE(ChooseFromJoinMenu(0, ID_JM_START));
    ASSERT_TRUE(QTest::qWaitFor([&] { return askedAboutParameters() == 1; }, 5000)) << boxes.join(u'|').toStdString();
    // Leaves time for a join begun in spite of the No to show itself before the checks.
    QTest::qWait(50);
    EXPECT_TRUE(Join()->IsIdle());
    EXPECT_FALSE(Join()->IsJoining());
    EXPECT_FALSE(QFileInfo::exists(output));
}

// Output Folder before the join: the output is not written yet, so the folder it goes to
// opens; a desktop that cannot show it is named in a box.
TEST_F(JoinRoad, OutputFolderBeforeTheJoinOpensTheFolderTheOutputGoesTo)
{
    VANTOREL_REQUIRE_FIXTURE("audio.wav");
    AddThroughIns(Copies("audio.wav", "wav"));
    // The folder exists but later.wav in it does not, so the command has only the folder to show.
    ASSERT_TRUE(QDir(work.path()).mkdir("out"));
    saveAnswer = work.filePath("out/later.wav");
    ASSERT_TRUE(ChooseFromJoinMenu(0, ID_JM_SET_OUTPUT));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Join()->GetOutputFile().isEmpty(); }, 5000)) << boxes.join(u'|').toStdString();
    std::vector<QUrl> opened;
    bool opens = true;
    // The hook stands in for the desktop: it notes the address and returns opens, which the loop
    // changes through the reference to play a desktop that can or cannot show the folder.
    SetShellOpenHook([&](const QUrl& url) {
        opened.push_back(url);
        return opens;
    });
    boxes.clear();
    // The order matters, as the boxes are not cleared between the passes: 0 after the folder was
    // shown, then 1 after it was not.
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "not shown");
        opens = shown;
        opened.clear();
        ASSERT_TRUE(ChooseFromJoinMenu(1, ID_JM_OUTPUT_FOLDER));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.empty(); }, 5000));
        QCoreApplication::processEvents();
        EXPECT_EQ(QDir::cleanPath(opened.front().toLocalFile()), QDir::cleanPath(work.filePath("out")));
        EXPECT_EQ(boxes.size(), shown ? 0 : 1) << boxes.join(u'|').toStdString();
    }
    EXPECT_TRUE(boxes.join(u'|').contains(QDir::toNativeSeparators(work.filePath("out")))) << boxes.join(u'|').toStdString();
    // The hook refers to locals of this test and must not outlive them.
    SetShellOpenHook({});
}

// Start Joining first writes the view's backups: a batch list changed a moment before is
// backed up at once, not after its usual delay.
TEST_F(JoinRoad, StartJoiningWritesTheBatchListsBackupFirst)
{
    VANTOREL_REQUIRE_FIXTURE("audio.wav");
    View().Options().UpdateSettings([](ViewSettings& o) { o.AutoBackupProjects1 = 1; });
    AddThroughIns(Copies("audio.wav", "wav"));
    CTaskListDialog* batch = View().BatchManagerWindow().GetBatchManager();
    ASSERT_TRUE(batch);
    QVL_TimeLine task;
    // The smallest task that can be told apart when read back: one group with an output name,
    // holding one track with one clip.
    QVL_TimeLineTrack& track = task.groups.emplace_back().tracks.emplace_back();
    task.groups.front().output = work.filePath("task.wav");
    track.clips.push_back({});
    track.clips.back().src = work.filePath("a.wav");
    track.clips.back().stop = 10000000;
    ASSERT_EQ(batch->AddTask(task), 1);
    CWorkspaceProjects* projects = Parts()->Projects();
    // The backup must still be waiting for its delay here, or the start would have nothing to
    // bring forward.
    ASSERT_TRUE(projects->IsBatchBackupWaiting());
    saveAnswer.clear();  // no output name: nothing is joined
    ASSERT_TRUE(ChooseFromJoinMenu(0, ID_JM_START));
    QCoreApplication::processEvents();
    EXPECT_FALSE(projects->IsBatchBackupWaiting());
    // No longer waiting does not yet mean written: the file is read only after the projects object
    // reports that its backup work is over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !projects->IsBackupBusy(); }, 10000));
    std::vector<QVL_TimeLine> backedUp;
    ASSERT_EQ(ReadTimelineList(projects->GetBatchBackupPath(), backedUp), S_OK);
    ASSERT_EQ(backedUp.size(), 1u);
    EXPECT_EQ(backedUp[0].groups.front().output, work.filePath("task.wav"));
    // TearDown clears only the join list, so the batch list, its saved mark and its backup are put
    // right here.
    batch->ClearTaskList();
    batch->SetSaved(true);
    projects->DropBatchListBackup();
}
