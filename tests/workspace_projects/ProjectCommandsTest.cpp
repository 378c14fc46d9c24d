// Projects through the main window as a user works them: File > Save Project and Load
// Project, the save question with each answer, a project written on another system, and the
// recovery of a killed instance's work at the next start.
#include <QAction>
#include <QContextMenuEvent>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <atomic>
#include <chrono>
#include <mutex>
#include <deque>
#include <thread>
#include <condition_variable>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include "PreferenceFile.h"
#include "ChildProcess.h"
#include "controls/StandardMessageBox.h"
#include "app/FrameCommands.h"
#include "app/ViewControls.h"
#include "batch/TaskListDialog.h"

#include "Fixtures.h"
#include "MediaOracle.h"
#include "MainWindowDriver.h"
#include "app/MainFrame.h"
#include "app/VantorelApp.h"
#include "components/slider/QVLSliderCtrl.h"
#include "controls/MessageBoxes.h"
#include "controls/SkinEditFrames.h"
#include "controls/SkinStatic.h"
#include "controls/SkinTabs.h"
#include "dialogs/ProjectFilesRecovery.h"
#include "platform/shell/FileDialogs.h"
#include "platform/win/Menu.h"
#include "prefs/CommonPreferencesDialog.h"
#include "prefs/ControlPreferencesDlg.h"
#include "project/ProjectBackups.h"
#include "project/XTLParser.h"
#include "core/XmlSettingsStore.h"
#include "workspace/BatchManagerWindow.h"
#include "workspace/ProjectTabs.h"
#include "workspace/StreamChange.h"
#include "workspace/ViewSettings.h"
#include "workspace/VantorelAppView.h"
#include "workspace/WorkspaceEditing.h"
#include "workspace/WorkspaceSaveCommands.h"
#include "workspace/WorkspaceStreamChoice.h"

// Failures show texts as text.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

const char* const kFixture = "mp4_h264_2aac.mp4";
const QString kQuestion = QStringLiteral("Do you want to save changes you made to current project?");
const char* const kChildVariable = "VANTOREL_PROJECTS_CHILD";

std::vector<int64_t> MarkerTimes(IQVLSliderCtrl& slider)
{
    std::vector<int64_t> times;
    for (const QVL_TimeLineMarker& m : slider.GetMarkers())
        times.push_back(m.time);
    return times;
}

class Projects : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A recovery child shares its parent's home: its backups must land where the parent looks.
        const QByteArray parentData = qgetenv("XDG_DATA_HOME");
        s_home = new QTemporaryDir;
        ASSERT_TRUE(mainroad::StartProgram(*s_home));
        if (!qEnvironmentVariableIsEmpty(kChildVariable))
            qputenv("XDG_DATA_HOME", parentData);
    }
    static void TearDownTestSuite()
    {
        theApp.ExitInstance();
        delete s_home;
        s_home = nullptr;
    }
    void SetUp() override
    {
        SetModalDialogHook([this](CDialog* d) {
            if (auto* standard = qobject_cast<CStandardMessageBox*>(d)) {
                boxes << standard->m_strMessageText;
                return int(IDOK);
            }
            auto* box = qobject_cast<CDlgSmallWnd*>(d);
            if (!box)
                return int(IDCANCEL);
            boxes << box->m_strMessageText;
            if (qobject_cast<CDlgOK*>(d))
                return int(IDOK);
            if (answers.empty())
                return int(IDCANCEL);
            const int a = answers.front();
            answers.pop_front();
            return a;
        });
        SetFileDialogHook([this](const FileDialogRequest& request, QStringList& out) {
            requests.push_back(request);
            std::deque<QString>& queue = request.open ? openAnswers : saveAnswers;
            if (queue.empty() || queue.front().isEmpty()) {
                if (!queue.empty())
                    queue.pop_front();
                return SHELL_IDCANCEL;
            }
            out = QStringList {queue.front()};
            queue.pop_front();
            return SHELL_IDOK;
        });
        View().Options().UpdateSettings([&](ViewSettings& o) { o.AutoBackupProjects1 = true; });
    }
    void TearDown() override
    {
        if (Parts()) {
            Projects_().ChangesDrop()();
            Parts()->Opening().CloseMediaFile();
            // The next test starts with an empty library: a file joins only a library of its kind.
            if (Parts()->ProjectTabs())
                Parts()->ProjectTabs()->ResetTimelineItems();
            View().Options().UpdateSettings([&](ViewSettings& o) { o.CollapseCutOutIntervals = ViewSettings().CollapseCutOutIntervals; });
            // A task left in the batch turns the next case's Save Media File As into the
            // edit-or-queue question.
            if (CTaskListDialog* batch = View().BatchManagerWindow().GetBatchManager())
                batch->ClearTaskList();
        }
        SetModalDialogHook(nullptr);
        SetFileDialogHook(nullptr);
    }

    static CMainFrame& Frame() { return mainroad::Frame(); }
    static CVantorelAppView& View() { return mainroad::View(); }
    static CWorkspaceEditing* Parts() { return mainroad::Parts(); }
    static CWorkspaceProjects& Projects_() { return *Parts()->Projects(); }
    static IQVLSliderCtrl& Slider() { return *View().ControlSet().Slider(); }

    // Picks the File menu's item as the user clicks it; the frame hands the command to the view
    // by a posted message, which is let through.
    static bool ChooseFromFileMenu(UINT id)
    {
        const bool found = mainroad::ChooseFromFileMenu(id);
        QTest::qWait(20);
        QCoreApplication::processEvents();
        return found;
    }

    // The file opened for editing from File > Recent Files.
    bool OpenThroughMenu(const QString& path)
    {
        QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
        EXPECT_TRUE(mainroad::ChooseRecentFile(path));
        QTest::qWait(20);
        QCoreApplication::processEvents();
        if (opened.isEmpty() && !opened.wait(20000))
            return false;
        const bool ok = opened.takeFirst().at(0).toBool();
        if (ok) {
            EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() == View().ControlSet().SliderWindow(); }, 5000));
        }
        return ok;
    }

    // File > Load Project with the dialog answered; true when the project was applied.
    bool LoadThroughMenu(const QString& path)
    {
        openAnswers.push_back(path);
        QSignalSpy applied(&Projects_(), &CWorkspaceProjects::projectApplied);
        EXPECT_TRUE(ChooseFromFileMenu(ID_LOAD_PROJECT));
        if (applied.isEmpty() && !applied.wait(20000))
            return false;
        return applied.takeFirst().at(0).toBool();
    }

    static void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : &Frame(), static_cast<Qt::Key>(key), modifiers);
    }
    // Steps the cursor on by frames and puts a begin (N) or end (M) marker there.
    static void StepAndMark(int frames, int markerKey)
    {
        for (int i = 0; i < frames; ++i)
            Key(Qt::Key_Right, Qt::ControlModifier);
        Key(markerKey);
        WaitForBackup();
    }
    // The backup is written off the UI thread: what the edit handed over lands a moment later.
    // No events run meanwhile, so the workspace stays as the edit left it.
    static bool WaitForBackup()
    {
        QElapsedTimer waited;
        waited.start();
        while (Projects_().IsBackupBusy()) {
            if (waited.elapsed() > 10000)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    static QTemporaryDir* s_home;
    QTemporaryDir out;
    QStringList boxes;
    std::deque<int> answers;
    std::deque<QString> openAnswers, saveAnswers;
    std::vector<FileDialogRequest> requests;
};

QTemporaryDir* Projects::s_home = nullptr;

TEST_F(Projects, SavedProjectLoadsBackItsMarkersCursorZoomAndOutput)
{
    VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(kFixture));
    // The cut fragment stays on the timeline, so that the zoom is the whole source's.
    View().Options().UpdateSettings([&](ViewSettings& o) { o.CollapseCutOutIntervals = 0; });
    ASSERT_TRUE(OpenThroughMenu(FixturePath(QString::fromLatin1(kFixture))));
    StepAndMark(25, Qt::Key_N);
    StepAndMark(35, Qt::Key_M);
    Slider().ZoomStep(TRUE);
    View().OpenedFile().SetOutputFileName(out.filePath(QStringLiteral("kept.mp4")));
    EXPECT_TRUE(Projects_().IsModified());
    const std::vector<int64_t> markers = MarkerTimes(Slider());
    ASSERT_EQ(markers.size(), 4u);
    const int64_t cursor = Slider().GetCursorTime();
    const double zoom = Slider().GetZoom();
    ASSERT_GT(zoom, 1.0);

    // A project never saved is proposed as Project-1.ssp, in a project dialog.
    const QString path = out.filePath(QStringLiteral("report.ssp"));
    saveAnswers.push_back(path);
    ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_PROJECT));
    ASSERT_EQ(requests.size(), 1u);  // the project save (the media came from the recent list)
    EXPECT_FALSE(requests.back().open);
    EXPECT_TRUE(requests.back().initialPath.endsWith(QStringLiteral("Project-1.ssp"))) << qPrintable(requests.back().initialPath);
    EXPECT_TRUE(requests.back().filter.contains(QStringLiteral("*.ssp")));
    ASSERT_TRUE(QFileInfo::exists(path)) << qPrintable(boxes.join(u'|'));
    EXPECT_TRUE(boxes.isEmpty()) << qPrintable(boxes.join(u'|'));
    EXPECT_FALSE(Projects_().IsModified());
    std::vector<QVL_TimeLine> written;
    ASSERT_EQ(ReadTimelineList(path, written), S_OK);
    ASSERT_EQ(written.size(), 1u);
    ASSERT_TRUE(written[0].view && written[0].view->media_library);
    EXPECT_EQ(written[0].view->media_library->items.at(0).src, FixturePath(QString::fromLatin1(kFixture)));
    // The kept pieces are the clips: the fragment between the markers was cut.
    ASSERT_EQ(written[0].groups.at(0).tracks.at(0).clips.size(), 2u);

    // Saved once, Save Project writes again without asking.
    Key(Qt::Key_Left, Qt::ControlModifier);
    Key(Qt::Key_N);
    ASSERT_TRUE(Projects_().IsModified());
    requests.clear();
    ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_PROJECT));
    EXPECT_TRUE(requests.empty());
    EXPECT_FALSE(Projects_().IsModified());
    const std::vector<int64_t> saved = MarkerTimes(Slider());
    ASSERT_EQ(saved.size(), 5u);

    // Changes after the save, then Load Project: the question, Don't Save, the project back.
    Slider().ResetZoom(TRUE);
    StepAndMark(10, Qt::Key_N);
    ASSERT_NE(MarkerTimes(Slider()), saved);
    answers = {IDNO};
    ASSERT_TRUE(LoadThroughMenu(path)) << qPrintable(boxes.join(u'|'));
    EXPECT_EQ(boxes, QStringList {QStringLiteral("\n\n") + kQuestion});
    EXPECT_EQ(MarkerTimes(Slider()), saved);
    EXPECT_EQ(Slider().GetCursorTime(), cursor - 400000);
    EXPECT_NEAR(Slider().GetZoom(), zoom, zoom * 0.01);
    EXPECT_EQ(View().OpenedFile().GetOutputFileName(), out.filePath(QStringLiteral("kept.mp4")));
    EXPECT_FALSE(Projects_().IsModified());
    EXPECT_EQ(Projects_().GetProjectPath(), path);
}

// A project saved with the timeline's pictures and sound curve off opens with them off, and the
// timeline's buttons and the View menu say so; one saved with them on turns them on again.
TEST_F(Projects, AProjectOpensWithTheTimelineLayersItWasSavedWith)
{
    VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(kFixture));
    ASSERT_TRUE(OpenThroughMenu(FixturePath(QString::fromLatin1(kFixture))));
    StepAndMark(25, Qt::Key_N);
    const QString path = out.filePath(QStringLiteral("layers.ssp"));
    saveAnswers.push_back(path);
    ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_PROJECT));
    ASSERT_TRUE(QFileInfo::exists(path)) << qPrintable(boxes.join(u'|'));
    std::vector<QVL_TimeLine> written;
    ASSERT_EQ(ReadTimelineList(path, written), S_OK);
    ASSERT_EQ(written.size(), 1u);
    ASSERT_TRUE(written[0].view);
    const auto item = [](UINT id) { return FindMenuCommand(View().Menus().GetSubMenu(kViewMenu), id); };
    const auto shown = [](int id) { return View().ControlSet().Get(id) && View().ControlSet().Get(id)->isVisible(); };
    for (const int32_t on : {0, 1}) {
        SCOPED_TRACE(on ? "saved with the layers on" : "saved with the layers off");
        QVL_TimeLines doc;
        doc.timelines = written;
        doc.timelines[0].view->thumbnails = on;
        doc.timelines[0].view->audio_waveform = on;
        CXTLParser writer;
        ASSERT_EQ(writer.WriteXTL(path, doc, nullptr, true), S_OK);
        answers = {IDNO};
        ASSERT_TRUE(LoadThroughMenu(path)) << qPrintable(boxes.join(u'|'));
        EXPECT_EQ(Slider().GetThumbnailsShown() != FALSE, on != 0);
        EXPECT_EQ(Slider().GetWaveformShown() != FALSE, on != 0);
        ASSERT_TRUE(item(ID_SHOW_FRAME_THUMBNAILS) && item(ID_SHOW_AUDIO_CURVE));
        EXPECT_EQ(item(ID_SHOW_FRAME_THUMBNAILS)->isChecked(), on != 0);
        EXPECT_EQ(item(ID_SHOW_AUDIO_CURVE)->isChecked(), on != 0);
        // The button shown is the one that turns the layer the other way.
        EXPECT_EQ(shown(IDC_THUMBNAILS_ON_BUTTON), on != 0);
        EXPECT_EQ(shown(IDC_AUDIO_CURVE_OFF_BUTTON), on == 0);
    }
}

// Every answer to the save question, asked as the program closes or loads another project.
TEST_F(Projects, SaveQuestionAnswersKeepOrDropTheChangesAsTheyShould)
{
    VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(kFixture));
    ASSERT_TRUE(OpenThroughMenu(FixturePath(QString::fromLatin1(kFixture))));
    struct Row {
        const char* what;
        bool change;
        bool backupsOn;
        std::vector<int> answers;
        QString saveAnswer;        // the save dialog's answer; empty cancels it
        bool asked;
        bool goesOn;               // the close or the load may go on
        bool keepsChanges;         // changed mark and backup kept
        QString box;               // a message shown after the question
    };
    const QString good = out.filePath(QStringLiteral("answered.ssp"));
    const QString nowhere = out.filePath(QStringLiteral("missing-folder/answered.ssp"));
    const std::vector<Row> rows = {
        {"no changes", false, true, {}, {}, false, true, false, {}},
        {"cancel", true, true, {IDCANCEL}, {}, true, false, true, {}},
        {"save, dialog cancelled", true, true, {IDYES}, {}, true, false, true, {}},
        {"save, write fails", true, true, {IDYES}, nowhere, true, false, true, QStringLiteral("Can't write project file")},
        {"don't save", true, true, {IDNO}, {}, true, true, false, {}},
        {"save", true, true, {IDYES}, good, true, true, false, {}},
        // Without backups the question is all that keeps the changes.
        {"backups off, cancel", true, false, {IDCANCEL}, {}, true, false, true, {}},
        {"backups off, don't save", false, false, {IDNO}, {}, true, true, false, {}},
    };
    int step = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        View().Options().UpdateSettings([&](ViewSettings& o) { o.AutoBackupProjects1 = r.backupsOn; });
        if (r.change)
            StepAndMark(3 + step++, Qt::Key_N);
        const QString backup = Projects_().GetBackupPath();
        if (r.change && r.backupsOn) {
            ASSERT_TRUE(QFileInfo::exists(backup));
        }
        boxes.clear();
        answers.assign(r.answers.begin(), r.answers.end());
        saveAnswers = {r.saveAnswer};
        const QString before = Projects_().GetProjectPath();

        CSaveAnswers taken;
        EXPECT_EQ(Projects_().AskSaveProject(taken), r.goesOn);
        taken.Commit();  // the action asked for goes through
        EXPECT_EQ(!boxes.isEmpty() && boxes.front().contains(kQuestion), r.asked);
        EXPECT_EQ(Projects_().IsModified(), r.keepsChanges);
        if (r.backupsOn && r.change) {
            EXPECT_EQ(QFileInfo::exists(backup), r.keepsChanges);
        }
        if (!r.box.isEmpty()) {
            ASSERT_EQ(boxes.size(), 2);
            EXPECT_TRUE(boxes[1].startsWith(r.box)) << qPrintable(boxes[1]);
            EXPECT_FALSE(QFileInfo::exists(nowhere));
            EXPECT_EQ(Projects_().GetProjectPath(), before);
        }
    }
    EXPECT_TRUE(QFileInfo::exists(good));
    View().Options().UpdateSettings([&](ViewSettings& o) { o.AutoBackupProjects1 = true; });
}

// A project file that is replaced only whole: a write that fails half-way (the file-size limit
// stands in for a full disk) leaves the old one as it was, and the changes stay unsaved.
TEST_F(Projects, FailedSaveLeavesTheProjectFileAsItWas)
{
    VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(kFixture));
    ASSERT_TRUE(OpenThroughMenu(FixturePath(QString::fromLatin1(kFixture))));
    StepAndMark(5, Qt::Key_N);
    const QString path = out.filePath(QStringLiteral("p.ssp"));
    saveAnswers = {path};
    ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_PROJECT_AS));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray old = f.readAll();
    f.close();
    ASSERT_GT(old.size(), 200);
    StepAndMark(5, Qt::Key_N);
    const QString backup = Projects_().GetBackupPath();
    ASSERT_TRUE(QFileInfo::exists(backup));
    boxes.clear();

    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 200;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool chosen = ChooseFromFileMenu(ID_SAVE_PROJECT);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(chosen);

    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Can't write project file\n") + path)) << qPrintable(boxes[0]);
    EXPECT_TRUE(Projects_().IsModified());
    EXPECT_TRUE(QFileInfo::exists(backup));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), old);
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList {QStringLiteral("p.ssp")});
}

// A project written on Windows: drive letters, backslashes, media that has moved since.
struct WindowsRow {
    const char* what;
    std::vector<int> answers;      // the source question, then the output-folder question
    bool locate;                   // the user picks the moved file in the open dialog
    bool applied;
    QStringList boxesAfterQuestions;
};

class WindowsProjects : public Projects, public ::testing::WithParamInterface<WindowsRow> {};

TEST_P(WindowsProjects, MissingMediaIsAskedForOnceAndTheProjectAppliesAsAnswered)
{
    const WindowsRow row = GetParam();
    VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(kFixture));
    const QString moved = QStringLiteral("D:\\Footage\\Trip\\") + QString::fromLatin1(kFixture);
    QVL_TimeLines doc;
    QVL_TimeLine t;
    QVL_TimeLineGroup g;
    g.output = QStringLiteral("E:\\Cuts\\trip-cut.mp4");
    QVL_TimeLineTrack track;
    for (auto [start, stop] : {std::pair<int64_t, int64_t> {0, 10000000}, {20000000, 30000000}}) {
        QVL_TimeLineClip c;
        c.start = start;
        c.stop = stop;
        c.src = moved;
        track.clips.push_back(c);
    }
    g.tracks.push_back(track);
    t.groups.push_back(g);
    t.view.emplace();
    t.view->media_library = QVL_MediaList {{{moved, QString()}}, QString()};
    t.groups.push_back(g);  // a second group on the same source is asked about with it
    doc.timelines.push_back(t);
    const QString path = out.filePath(QStringLiteral("from-windows.ssp"));
    CXTLParser writer;
    ASSERT_EQ(writer.WriteXTL(path, doc, nullptr, true), S_OK);

    answers.assign(row.answers.begin(), row.answers.end());
    if (row.locate)
        openAnswers.push_back(FixturePath(QString::fromLatin1(kFixture)));
    QSignalSpy applied(&Projects_(), &CWorkspaceProjects::projectApplied);
    // The load goes on once the files it names are looked at: its questions and its end follow.
    EXPECT_EQ(View().Opening().LoadFile(path, TRUE, TRUE), TRUE);
    ASSERT_TRUE(!applied.isEmpty() || applied.wait(20000));
    EXPECT_EQ(applied.takeFirst().at(0).toBool(), row.applied);
    ASSERT_GE(boxes.size(), 1);
    EXPECT_EQ(boxes[0], QStringLiteral("Unable to find source media file:\r\n") + QString::fromLatin1(kFixture) +
                            QStringLiteral("\r\n\r\nWould you like to choose it manually?"));
    int questions = 0;
    for (const QString& b : boxes)
        questions += b.startsWith(QStringLiteral("Unable to find source media file")) ? 1 : 0;
    EXPECT_EQ(questions, 1);
    QStringList after = boxes.mid(1);
    for (int i = 0; i < after.size(); ++i)
        EXPECT_TRUE(i < row.boxesAfterQuestions.size() && after[i].startsWith(row.boxesAfterQuestions[i]))
            << qPrintable(after.join(u'|'));
    EXPECT_EQ(after.size(), row.boxesAfterQuestions.size()) << qPrintable(after.join(u'|'));
    EXPECT_EQ(Parts()->Opening().IsFileLoaded(), row.applied);
    if (row.applied) {
        // The clips were kept, the rest cut: markers at the clips' edges.
        EXPECT_EQ(MarkerTimes(Slider()), (std::vector<int64_t> {0, 10000000, 20000000, 30000000, Slider().GetTimelineLength()}));
        EXPECT_EQ(View().OpenedFile().GetOutputFileName(), QString());
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("E:")));  // nothing made relative to the working folder
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, WindowsProjects,
    ::testing::Values(
        WindowsRow {"located, folder made", {IDYES, IDYES}, true, true, {QStringLiteral("Unable to find the folder specified in current project.\r\nE:\\Cuts"), QStringLiteral("Unable to create directory\r\nE:\\Cuts")}},
        WindowsRow {"located, folder declined", {IDYES, IDNO}, true, true, {QStringLiteral("Unable to find the folder specified in current project.")}},
        WindowsRow {"not located", {IDNO, IDNO}, false, false, {QStringLiteral("Unable to find the folder specified in current project."), QStringLiteral("Can't open project file")}},
        WindowsRow {"dialog cancelled", {IDYES, IDNO}, false, false, {QStringLiteral("Unable to find the folder specified in current project."), QStringLiteral("Can't open project file")}}),
    [](const ::testing::TestParamInfo<WindowsRow>& info) {
        std::string name;
        for (const char* c = info.param.what; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST_F(Projects, DamagedProjectIsReportedAndTheWorkspaceKeepsItsFile)
{
    VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(kFixture));
    ASSERT_TRUE(OpenThroughMenu(FixturePath(QString::fromLatin1(kFixture))));
    const QString path = out.filePath(QStringLiteral("damaged.ssp"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<timelines version=\"2\"><timeline><group");
    f.close();
    openAnswers.push_back(path);
    ASSERT_TRUE(ChooseFromFileMenu(ID_LOAD_PROJECT));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Can't open project file\n") + path)) << qPrintable(boxes[0]);
    EXPECT_TRUE(Parts()->Opening().IsFileLoaded());
}

// The program of a recovery test's child: edits a project with backups off, turns them on, and
// once the backup is written says which markers it holds and waits to be killed.
TEST_F(Projects, RecoveryChild)
{
    if (qEnvironmentVariableIsEmpty(kChildVariable))
        GTEST_SKIP() << "run by the recovery test only";
    ASSERT_TRUE(OpenThroughMenu(FixturePath(QString::fromLatin1(kFixture))));
    View().Options().UpdateSettings([&](ViewSettings& o) { o.AutoBackupProjects1 = false; });
    StepAndMark(25, Qt::Key_N);
    StepAndMark(35, Qt::Key_M);
    ASSERT_TRUE(Projects_().GetBackupPath().isEmpty());
    // Ticked on the control page: what is unsaved is backed up then.
    auto* control = qobject_cast<CControlPreferencesDlg*>(View().Options().GetPreferences()->GetPage(CControlPreferencesDlg::IDD));
    ASSERT_NE(control, nullptr);
    control->ExchangeWithOwner(true);
    control->SetAutoBackupProjectsCheck(1);
    control->ExchangeWithOwner(false);
    ASSERT_TRUE(QTest::qWaitFor([] { return QFileInfo::exists(Projects_().GetBackupPath()); }, 10000));
    QStringList times;
    for (int64_t t : MarkerTimes(Slider()))
        times << QString::number(t);
    std::printf("ready %s\n", qPrintable(times.join(u',')));
    std::fflush(stdout);
    for (;;)
        QTest::qWait(1000);
}

TEST_F(Projects, KilledInstanceIsOfferedAtTheNextStartAndItsMarkersComeBack)
{
    VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(kFixture));
    QProcess child;
    QProcessEnvironment env = TestChildEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=Projects.RecoveryChild")});
    ASSERT_TRUE(child.waitForStarted(10000));
    QByteArray said;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        said += child.readAllStandardOutput();
        return said.contains("ready ") && said.indexOf('\n', said.indexOf("ready ")) > 0;
    }, 60000)) << said.constData() << child.readAllStandardError().constData();
    const int at = said.indexOf("ready ") + 6;
    std::vector<int64_t> markers;
    for (const QByteArray& t : said.mid(at, said.indexOf('\n', at) - at).split(','))
        markers.push_back(t.toLongLong());
    ASSERT_EQ(markers.size(), 4u);

    // While the child lives, its backup is its own: nothing is offered.
    Projects_().OfferProjectRecovery();
    EXPECT_TRUE(!Projects_().GetRecoveryDialog() || !Projects_().GetRecoveryDialog()->isVisible());

    child.kill();
    ASSERT_TRUE(child.waitForFinished(10000));
    Projects_().OfferProjectRecovery();
    CDialogProjectFilesRecovery* dialog = Projects_().GetRecoveryDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    ASSERT_EQ(dialog->List().count(), 1);
    EXPECT_EQ(dialog->List().item(0)->text(), QStringLiteral("Project-1.ssp"));
    const QString backup = dialog->GetBackupFiles().at(0);
    if (!qEnvironmentVariableIsEmpty("VANTOREL_SCREENSHOT_DIR"))
        dialog->grab().save(QDir(qEnvironmentVariable("VANTOREL_SCREENSHOT_DIR")).filePath(QStringLiteral("recovery.png")));

    // OPEN: the child's markers come back, as unsaved work.
    QSignalSpy applied(&Projects_(), &CWorkspaceProjects::projectApplied);
    QTest::mouseClick(&dialog->OpenButton(), Qt::LeftButton);
    ASSERT_TRUE(applied.count() > 0 || applied.wait(20000)) << qPrintable(boxes.join(u'|'));
    ASSERT_TRUE(applied.takeFirst().at(0).toBool());
    EXPECT_EQ(MarkerTimes(Slider()), markers);
    EXPECT_TRUE(Projects_().IsModified());
    // The dialog stays. Opening the backup again asks nothing: it replaces nothing, opening in a
    // tab of its own beside the first, which keeps its recovered changes.
    ASSERT_TRUE(dialog->isVisible());
    CProjectTabs& tabs = *Parts()->ProjectTabs();
    const int firstTab = tabs.GetCurrentItem();
    boxes.clear();
    answers = {IDCANCEL};
    QTest::mouseClick(&dialog->OpenButton(), Qt::LeftButton);
    ASSERT_TRUE(applied.count() > 0 || applied.wait(20000)) << qPrintable(boxes.join(u'|'));
    ASSERT_TRUE(applied.takeFirst().at(0).toBool()) << qPrintable(boxes.join(u'|'));
    EXPECT_TRUE(boxes.isEmpty()) << qPrintable(boxes.join(u'|'));
    const std::vector<int> open = tabs.GetEditingItems();
    EXPECT_NE(std::find(open.begin(), open.end(), firstTab), open.end()) << "the first recovered tab was closed";
    EXPECT_NE(tabs.GetCurrentItem(), firstTab);
    EXPECT_EQ(MarkerTimes(Slider()), markers);
    EXPECT_TRUE(Projects_().IsModified());

    // Save Project asks where: the recovered project never goes back into the backup folder.
    const QString kept = out.filePath(QStringLiteral("recovered.ssp"));
    saveAnswers = {kept};
    requests.clear();
    ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_PROJECT));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].initialPath.endsWith(QStringLiteral("Project-1.ssp")));
    EXPECT_FALSE(IsInBackupFolder(requests[0].initialPath));
    ASSERT_TRUE(QFileInfo::exists(kept));
    EXPECT_EQ(Projects_().GetProjectPath(), kept);

    // CANCEL asks about the backups; Yes deletes them. The saved project stays.
    boxes.clear();
    answers = {IDYES};
    QTest::mouseClick(&dialog->CancelButton(), Qt::LeftButton);
    EXPECT_EQ(boxes, QStringList {QStringLiteral("\nWould you like to delete backup project?")});
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(QFileInfo::exists(backup));
    EXPECT_TRUE(QFileInfo::exists(kept));
    std::vector<QVL_TimeLine> written;
    ASSERT_EQ(ReadTimelineList(kept, written), S_OK);
    ASSERT_EQ(written.at(0).view->marker_count(), 4);
}

// Backups of two ended runs: offered only while backups are on; a copy is saved where the user
// asks (never into the backup folder) and the backups stay until the user deletes them.
TEST_F(Projects, RecoveryOfferCopiesABackupWhereTheUserAsksAndKeepsThemWhenTold)
{
    VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(kFixture));
    ASSERT_TRUE(OpenThroughMenu(FixturePath(QString::fromLatin1(kFixture))));
    StepAndMark(5, Qt::Key_N);
    const QString project = out.filePath(QStringLiteral("source.ssp"));
    saveAnswers = {project};
    ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_PROJECT_AS));
    const QString folder = GetBackupFolder(nullptr);
    ASSERT_FALSE(folder.isEmpty());
    // Where Save Media File As proposes to save, asked and cancelled.
    const auto proposedMediaPath = [&] {
        requests.clear();
        saveAnswers = {QString()};
        EXPECT_TRUE(ChooseFromFileMenu(ID_SAVE_MEDIA_FILE_AS));
        // The dialog comes once the open file's frame-accuracy decision has.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !requests.empty(); }, 60000));
        return requests.size() == 1 ? requests[0].initialPath : QString();
    };
    const QString mediaProposal = proposedMediaPath();
    ASSERT_FALSE(mediaProposal.isEmpty());
    const QStringList backups = {folder + QStringLiteral("/Holiday_999999.ssp"), folder + QStringLiteral("/Notes_999998.ssp")};
    for (const QString& b : backups)
        ASSERT_TRUE(QFile::copy(project, b));

    View().Options().UpdateSettings([&](ViewSettings& o) { o.AutoBackupProjects1 = false; });
    Projects_().OfferProjectRecovery();
    EXPECT_TRUE(!Projects_().GetRecoveryDialog() || !Projects_().GetRecoveryDialog()->isVisible());
    View().Options().UpdateSettings([&](ViewSettings& o) { o.AutoBackupProjects1 = true; });
    Projects_().OfferProjectRecovery();
    CDialogProjectFilesRecovery* dialog = Projects_().GetRecoveryDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->List().count(), 2);
    QStringList shown = {dialog->List().item(0)->text(), dialog->List().item(1)->text()};
    shown.sort();
    EXPECT_EQ(shown, (QStringList {QStringLiteral("Holiday.ssp"), QStringLiteral("Notes.ssp")}));

    // A row dragged out is the backup file, copied where it is dropped.
    QListWidgetItem* first = dialog->List().item(0);
    QMimeData* dragged = dialog->List().model()->mimeData({dialog->List().indexFromItem(first)});
    ASSERT_NE(dragged, nullptr);
    EXPECT_EQ(dragged->urls(), QList<QUrl> {QUrl::fromLocalFile(first->data(Qt::UserRole).toString())});
    EXPECT_EQ(dialog->List().defaultDropAction(), Qt::CopyAction);
    delete dragged;

    // The row's context menu: Save As... with the backup's own name proposed.
    auto saveRowAs = [&](const QString& answer) {
        QListWidgetItem* row = dialog->List().findItems(QStringLiteral("Holiday.ssp"), Qt::MatchExactly).at(0);
        const QPoint at = dialog->List().visualItemRect(row).center();
        QStringList items;
        SetPopupMenuRunner([&items](QMenu* menu, QPoint) -> UINT {
            for (QAction* a : menu->actions())
                items << a->text();
            return ID_RECOVERY_MENU_SAVE_AS;
        });
        saveAnswers = {answer};
        requests.clear();
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, dialog->List().viewport()->mapToGlobal(at));
        QApplication::sendEvent(dialog->List().viewport(), &click);
        SetPopupMenuRunner({});
        QTest::qWait(20);
        QCoreApplication::processEvents();
        EXPECT_EQ(items, (QStringList {QStringLiteral("Open"), QStringLiteral("Save As...")}));
    };
    const QString copy = out.filePath(QStringLiteral("kept/Holiday.ssp"));
    ASSERT_TRUE(QDir().mkpath(out.filePath(QStringLiteral("kept"))));
    saveRowAs(copy);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].initialPath.endsWith(QStringLiteral("Holiday.ssp"))) << qPrintable(requests[0].initialPath);
    EXPECT_TRUE(requests[0].filter.startsWith(QStringLiteral("Project Files (*.ssp)"))) << qPrintable(requests[0].filter);
    QFile a(copy), b(backups[0]);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
    EXPECT_TRUE(QFileInfo::exists(backups[0]));

    boxes.clear();
    const QString intoBackups = folder + QStringLiteral("/Holiday.ssp");
    saveRowAs(intoBackups);
    EXPECT_FALSE(QFileInfo::exists(intoBackups));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Backups are deleted from their folder"))) << qPrintable(boxes[0]);

    // CANCEL with two backups asks the plural question; No keeps them for the next start.
    boxes.clear();
    answers = {IDNO};
    QTest::mouseClick(&dialog->CancelButton(), Qt::LeftButton);
    EXPECT_EQ(boxes, QStringList {QStringLiteral("\nWould you like to delete backup projects?")});
    for (const QString& backup : backups)
        EXPECT_TRUE(QFileInfo::exists(backup));
    DeleteBackups(backups);
    // The copies' folders, the refused backup folder least of all, are not where media is saved.
    EXPECT_EQ(proposedMediaPath(), mediaProposal);
}

// Fault: the recovery list offered a dragged row as a move as well as a copy, so a file manager
// could take the backup out of the folder it is offered from; and the selected row had no
// button. The row's button sits at its right edge, opens the row's menu right-aligned under it,
// and a drag only ever copies.
TEST_F(Projects, RecoveryRowButtonOpensTheRowsMenuAndADragOnlyCopies)
{
    VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(kFixture));
    ASSERT_TRUE(OpenThroughMenu(FixturePath(QString::fromLatin1(kFixture))));
    StepAndMark(5, Qt::Key_N);
    const QString project = out.filePath(QStringLiteral("row.ssp"));
    saveAnswers = {project};
    ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_PROJECT_AS));
    const QString folder = GetBackupFolder(nullptr);
    ASSERT_FALSE(folder.isEmpty());
    const QStringList backups = {folder + QStringLiteral("/Alpha_999996.ssp"), folder + QStringLiteral("/Beta_999995.ssp")};
    for (const QString& b : backups)
        ASSERT_TRUE(QFile::copy(project, b));
    Projects_().OfferProjectRecovery();
    CDialogProjectFilesRecovery* dialog = Projects_().GetRecoveryDialog();
    ASSERT_NE(dialog, nullptr);
    CRecoverFilesList& list = dialog->List();
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.model()->supportedDragActions(), Qt::CopyAction);

    CSkinButton& button = dialog->RowButton();
    for (int row : {0, 1}) {
        const QRect r = list.visualItemRect(list.item(row));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, r.center());
        ASSERT_TRUE(button.isVisible()) << row;
        const QRect shown(list.viewport()->mapTo(dialog, r.topLeft()), r.size());
        EXPECT_TRUE(shown.contains(button.geometry())) << row;
        EXPECT_GE(button.geometry().right(), shown.right() - 3) << row;
    }
    QStringList items;
    QPoint at;
    SetPopupMenuRunner([&](QMenu* menu, QPoint p) -> UINT {
        for (QAction* a : menu->actions())
            items << a->text();
        at = p;
        return ID_RECOVERY_MENU_OPEN;
    });
    QSignalSpy applied(&Projects_(), &CWorkspaceProjects::projectApplied);
    boxes.clear();
    QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !items.isEmpty(); }, 5000)) << "no menu";
    SetPopupMenuRunner({});
    EXPECT_EQ(items, (QStringList {QStringLiteral("Open"), QStringLiteral("Save As...")}));
    const QPoint corner = button.mapToGlobal(QPoint(button.width(), button.height()));
    EXPECT_EQ(at.y(), corner.y());
    EXPECT_LT(at.x(), corner.x());
    // Open from the menu opens the second row's backup, unasked.
    ASSERT_TRUE(applied.count() > 0 || applied.wait(20000)) << qPrintable(boxes.join(u'|'));
    EXPECT_TRUE(applied.takeFirst().at(0).toBool());
    EXPECT_TRUE(boxes.isEmpty()) << qPrintable(boxes.join(u'|'));
    CSkinProjectTab* strip = qobject_cast<CSkinProjectTab*>(View().ControlSet().Get(IDC_PROJECT_TABS));
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->GetTabText(strip->GetActiveTab()).toLower(), list.item(1)->text().toLower());

    answers = {IDYES};
    QTest::mouseClick(&dialog->CancelButton(), Qt::LeftButton);
    for (const QString& b : backups)
        EXPECT_FALSE(QFileInfo::exists(b));
}

// Task lists from the workspace: a loaded list becomes the batch, Save Batch List writes the batch
// back to its file unasked, never over the media being edited.
TEST_F(Projects, BatchListIsSavedAsLoadedAndNeverOverTheMedia)
{
    VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(kFixture));
    // A copy: the case tries to write over it.
    const QString source = out.filePath(QStringLiteral("media.mp4"));
    ASSERT_TRUE(QFile::copy(FixturePath(QString::fromLatin1(kFixture)), source));
    ASSERT_TRUE(OpenThroughMenu(source));
    QVL_TimeLines doc;
    for (const char* output : {"first-cut.mp4", "second-cut.mp4"}) {
        QVL_TimeLine t;
        QVL_TimeLineGroup g;
        g.output = out.filePath(QString::fromLatin1(output));
        QVL_TimeLineTrack track;
        QVL_TimeLineClip c;
        c.start = 10000000;
        c.stop = 20000000;
        c.src = source;
        track.clips.push_back(c);
        g.tracks.push_back(track);
        t.groups.push_back(g);
        doc.timelines.push_back(t);
    }
    const QString list = out.filePath(QStringLiteral("tasks.xtl"));
    CXTLParser writer;
    ASSERT_EQ(writer.WriteXTL(list, doc, nullptr, true), S_OK);
    std::vector<QVL_TimeLine> original;
    ASSERT_EQ(ReadTimelineList(list, original), S_OK);

    openAnswers.push_back(list);
    ASSERT_TRUE(ChooseFromFileMenu(ID_LOAD_TASK_LIST));
    ASSERT_EQ(Parts()->SaveCommands()->BatchTasks().count(), 2);

    // Save As asks, starting at the list's file, and the list takes the new name.
    const QString saved = out.filePath(QStringLiteral("batch.xtl"));
    saveAnswers = {saved};
    requests.clear();
    ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_TASK_LIST_AS));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].initialPath, list);
    EXPECT_TRUE(requests[0].filter.startsWith(QStringLiteral("Task List Files (*.xtl)|*.xtl|")));
    const auto sameOutputs = [&](const std::vector<QVL_TimeLine>& written) {
        ASSERT_EQ(written.size(), original.size());
        for (size_t i = 0; i < written.size(); ++i)
            EXPECT_EQ(written[i].groups.at(0).output, original[i].groups.at(0).output) << i;
    };
    std::vector<QVL_TimeLine> written;
    ASSERT_EQ(ReadTimelineList(saved, written), S_OK);
    sameOutputs(written);

    // A list opened by its file replaces the batch; the batch goes back to that file unasked.
    EXPECT_EQ(View().Opening().LoadFile(list, TRUE, TRUE), TRUE);
    requests.clear();
    ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_TASK_LIST));
    EXPECT_TRUE(requests.empty());
    written.clear();
    ASSERT_EQ(ReadTimelineList(list, written), S_OK);
    sameOutputs(written);

    // Save Batch List As never writes over a media file its tasks read, though the list's
    // open closed it in the editor.
    const QByteArray media = [&] { QFile f(source); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    boxes.clear();
    saveAnswers = {source};
    ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_TASK_LIST_AS));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Can't write task list file"))) << qPrintable(boxes[0]);
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), media);

    // A cue sheet whose FILE has no track cannot be read: said, naming the sheet, the line and
    // what is wrong, and the workspace keeps its file.
    const QString cue = out.filePath(QStringLiteral("album.cue"));
    QFile c(cue);
    ASSERT_TRUE(c.open(QIODevice::WriteOnly));
    c.write("FILE \"album.wav\" WAVE\n");
    c.close();
    ASSERT_TRUE(OpenThroughMenu(source));
    boxes.clear();
    EXPECT_EQ(View().Opening().LoadFile(cue, TRUE, TRUE), FALSE);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0], QStringLiteral("Unable to read the CUE sheet album.cue:\nline 1: FILE holds no TRACK"));
    EXPECT_TRUE(Parts()->Opening().IsFileLoaded());
    EXPECT_EQ(Parts()->SaveCommands()->BatchTasks().count(), 2);  // the list stays as it was
}

// Fault: a batch list opened from the recovery offer read as saved: closing never asked about
// it, and its only copy stayed the old run's backup, which the offer deletes when told.
TEST_F(Projects, RecoveredBatchListIsUnsavedWorkThatClosingAsksAbout)
{
    VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(kFixture));
    const QString folder = GetBackupFolder(nullptr);
    ASSERT_FALSE(folder.isEmpty());
    QVL_TimeLines doc;
    for (const char* output : {"first.mp4", "second.mp4"}) {
        QVL_TimeLineClip c;
        c.start = 10000000;
        c.stop = 20000000;
        c.src = FixturePath(QString::fromLatin1(kFixture));
        QVL_TimeLineTrack track;
        track.clips.push_back(c);
        QVL_TimeLineGroup g;
        g.output = out.filePath(QString::fromLatin1(output));
        g.tracks.push_back(track);
        QVL_TimeLine t;
        t.groups.push_back(g);
        doc.timelines.push_back(t);
    }
    // Left by a run that ended: no process has that id.
    const QString left = folder + QStringLiteral("/Trip_999997.xtl");
    CXTLParser writer;
    ASSERT_EQ(writer.WriteXTL(left, doc, nullptr, true), S_OK);
    const QString ours = folder + QStringLiteral("/Last_Project_%1.xtl").arg(QCoreApplication::applicationPid());

    Projects_().OfferProjectRecovery();
    CDialogProjectFilesRecovery* dialog = Projects_().GetRecoveryDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    ASSERT_EQ(dialog->List().count(), 1);
    EXPECT_EQ(dialog->List().item(0)->text(), QStringLiteral("Trip.xtl"));
    QTest::mouseClick(&dialog->OpenButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return Parts()->SaveCommands()->BatchTasks().count() == 2; }, 10000))
        << qPrintable(boxes.join(u'|'));
    // Backed up under this run, before the old run's copy goes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(ours); }, 10000));
    boxes.clear();
    answers = {IDYES};
    QTest::mouseClick(&dialog->CancelButton(), Qt::LeftButton);
    EXPECT_FALSE(QFileInfo::exists(left));

    boxes.clear();
    answers = {IDCANCEL};
    EXPECT_FALSE(Frame().close());
    EXPECT_TRUE(Frame().isVisible());
    ASSERT_EQ(boxes.size(), 1) << qPrintable(boxes.join(u'|'));
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("Do you want to save changes you made to current XTL Batch List?")))
        << qPrintable(boxes[0]);
    EXPECT_TRUE(QFileInfo::exists(ours));

    CTaskListDialog* batch = View().BatchManagerWindow().GetBatchManager();
    batch->ClearTaskList();
    batch->SetSaved(true);
    Projects_().DropBatchListBackup();
    QFile::remove(left);
}

// Fault: a batch list recovered from an ended run's backup, then saved or declined, left that
// backup behind (kept when the offer was closed), so every later start offered it again.
TEST_F(Projects, RecoveredBatchListSavedOrDeclinedTakesItsBackupAlong)
{
    VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(kFixture));
    const QString folder = GetBackupFolder(nullptr);
    ASSERT_FALSE(folder.isEmpty());
    QVL_TimeLines doc;
    QVL_TimeLineClip c;
    c.stop = 10000000;
    c.src = FixturePath(QString::fromLatin1(kFixture));
    QVL_TimeLineGroup& g = doc.timelines.emplace_back().groups.emplace_back();
    g.output = out.filePath(QStringLiteral("first.mp4"));
    g.tracks.emplace_back().clips.push_back(c);
    CTaskListDialog* batch = View().BatchManagerWindow().GetBatchManager();
    ASSERT_NE(batch, nullptr);
    for (const bool save : {true, false}) {
        SCOPED_TRACE(save ? "saved" : "declined");
        // Left by a run that ended: no process has that id.
        const QString left = folder + QStringLiteral("/Trip_999996.xtl");
        CXTLParser writer;
        ASSERT_EQ(writer.WriteXTL(left, doc, nullptr, true), S_OK);
        Projects_().OfferProjectRecovery();
        CDialogProjectFilesRecovery* dialog = Projects_().GetRecoveryDialog();
        ASSERT_TRUE(dialog && dialog->isVisible());
        ASSERT_EQ(dialog->List().count(), 1);
        QTest::mouseClick(&dialog->OpenButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([batch] { return batch->GetTaskCount() == 1; }, 10000)) << qPrintable(boxes.join(u'|'));
        boxes.clear();
        answers = {IDNO};  // the backups are kept
        QTest::mouseClick(&dialog->CancelButton(), Qt::LeftButton);
        ASSERT_TRUE(QFileInfo::exists(left));

        boxes.clear();
        if (save) {
            saveAnswers = {out.filePath(QStringLiteral("trip.xtl"))};
            ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_TASK_LIST));
            ASSERT_TRUE(QFileInfo::exists(out.filePath(QStringLiteral("trip.xtl"))));
        } else {
            answers = {IDNO};  // Don't Save, as the manager's close box asks
            batch->close();
            ASSERT_EQ(boxes.size(), 1) << qPrintable(boxes.join(u'|'));
        }
        EXPECT_FALSE(QFileInfo::exists(left)) << "the ended run's backup is still offered";
        EXPECT_TRUE(QTest::qWaitFor([] { return !Projects_().IsBackupBusy(); }, 10000));
        batch->ClearTaskList();
        batch->SetSaved(true);
        batch->hide();
        Projects_().DropBatchListBackup();
        QFile::remove(left);
    }
}

TEST_F(Projects, EditorItemIsSavedAsAListOfOneWithoutABatch)
{
    VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(kFixture));
    ASSERT_TRUE(OpenThroughMenu(FixturePath(QString::fromLatin1(kFixture))));
    StepAndMark(25, Qt::Key_N);
    View().OpenedFile().SetOutputFileName(out.filePath(QStringLiteral("cut.mp4")));
    const QString list = out.filePath(QStringLiteral("one.xtl"));
    saveAnswers = {list};
    requests.clear();
    ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_TASK_LIST));
    ASSERT_EQ(requests.size(), 1u);
    std::vector<QVL_TimeLine> saved;
    ASSERT_EQ(ReadTimelineList(list, saved), S_OK);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].groups.at(0).output, out.filePath(QStringLiteral("cut.mp4")));
    ASSERT_TRUE(saved[0].view.has_value());
    EXPECT_EQ(saved[0].view->marker_count(), 3);
    requests.clear();
    ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_TASK_LIST));
    EXPECT_TRUE(requests.empty());
}

// Projects of the older form, rooted at a single "timeline".
TEST_F(Projects, OlderSingleTimelineProjectsOpenOrSayWhyNot)
{
    VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(kFixture));
    struct Row {
        const char* what;
        QString text;
        bool applied;
        QStringList boxes;
    };
    const QString output = out.filePath(QStringLiteral("old-cut.mp4"));
    const std::vector<Row> rows = {
        {"empty", QStringLiteral("<timeline></timeline>"), false,
         {QStringLiteral("Project file is empty"), QStringLiteral("Can't open project file")}},
        {"one clip", QStringLiteral("<timeline><group name=\"%1\"><track><clip src=\"%2\" start=\"10000000\" stop=\"20000000\" "
                                    "timeFormat=\"100ns_units\"/></track></group></timeline>")
                         .arg(output, FixturePath(QString::fromLatin1(kFixture))),
         true, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const QString path = out.filePath(QStringLiteral("old.ssp"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(r.text.toUtf8());
        f.close();
        boxes.clear();
        QSignalSpy applied(&Projects_(), &CWorkspaceProjects::projectApplied);
        EXPECT_EQ(View().Opening().LoadFile(path, TRUE, TRUE), r.applied ? TRUE : FALSE);
        if (r.applied) {
            ASSERT_TRUE(applied.wait(20000));
            EXPECT_EQ(MarkerTimes(Slider()), (std::vector<int64_t> {0, 10000000, 20000000, Slider().GetTimelineLength()}));
            EXPECT_EQ(View().OpenedFile().GetOutputFileName(), output);
            // The project's output is shown under Output and proposed by Save Media File As.
            auto* outputLabel = qobject_cast<CSkinStatic*>(View().ControlSet().Get(IDC_OUTPUT_FILE_NAME));
            ASSERT_NE(outputLabel, nullptr);
            EXPECT_EQ(outputLabel->GetText(), QStringLiteral("old-cut.mp4"));
            requests.clear();
            saveAnswers = {QString()};
            ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_MEDIA_FILE_AS));
            // The dialog comes once the file's frame-accuracy decision has.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !requests.empty(); }, 20000));
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].initialPath, output);
            // Accepted as proposed while that file exists: the run asks before replacing it.
            {
                QFile existing(output);
                ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
                existing.write("keep me");
            }
            boxes.clear();
            answers = {IDNO};
            saveAnswers = {output};
            ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_MEDIA_FILE_AS));
            // The save waits for the open file's frame-accuracy decision, made on a worker.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.isEmpty(); }, 60000))
                << "no question before replacing the project's output";
            EXPECT_TRUE(boxes[0].contains(QStringLiteral("old-cut.mp4"))) << qPrintable(boxes[0]);
            QFile existing(output);
            ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
            EXPECT_EQ(existing.readAll(), QByteArray("keep me"));
            boxes.clear();
            continue;
        }
        ASSERT_EQ(boxes.size(), r.boxes.size()) << qPrintable(boxes.join(u'|'));
        for (int i = 0; i < boxes.size(); ++i)
            EXPECT_TRUE(boxes[i].startsWith(r.boxes[i])) << qPrintable(boxes[i]);
    }
}

// Should a pipe still be opened for reading (which waits for a writer), a writer comes by
// after a while and then every second, so that the test ends failing instead of hanging.
class PipeRescue {
public:
    explicit PipeRescue(const QStringList& pipes)
        : m_thread([this, pipes] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (m_wake.wait_for(lock, std::chrono::seconds(30), [this] { return m_bStop; }))
                  return;
              do {
                  for (const QString& p : pipes)
                      if (const int fd = ::open(QFile::encodeName(p).constData(), O_WRONLY | O_NONBLOCK); fd >= 0)
                          ::close(fd);
              } while (!m_wake.wait_for(lock, std::chrono::seconds(1), [this] { return m_bStop; }));
          })
    {
    }
    ~PipeRescue()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bStop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;  // guards m_bStop
    std::condition_variable m_wake;
    bool m_bStop = false;
    std::thread m_thread;  // last: started once the rest is made
};

// Fault: Load Project of a project naming a pipe froze the window for good: the check of the
// files it names opened the pipe on the UI thread, and opening a pipe waits for a writer (a
// file on a network folder that does not answer waits the same way). The files are looked at
// off the UI thread without opening a pipe; a pipe is refused with a message, the project
// itself being one included.
TEST_F(Projects, APipeAProjectNamesIsRefusedWhileTheWindowKeepsAnswering)
{
    QTemporaryDir pipes;
    ASSERT_TRUE(pipes.isValid());
    const QString film = pipes.filePath(QStringLiteral("film.mp4"));
    const QString pipedProject = pipes.filePath(QStringLiteral("piped.ssp"));
    for (const QString& p : {film, pipedProject})
        ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0);
    QVL_TimeLines doc;
    QVL_TimeLine& t = doc.timelines.emplace_back();
    QVL_TimeLineClip clip;
    clip.src = film;
    clip.stop = 10000000;
    t.groups.emplace_back().tracks.emplace_back().clips.push_back(clip);
    t.view.emplace();
    t.view->media_library = QVL_MediaList {{{film, QString()}}, QString()};
    const QString naming = out.filePath(QStringLiteral("names-a-pipe.ssp"));
    CXTLParser writer;
    ASSERT_EQ(writer.WriteXTL(naming, doc, nullptr, true), S_OK);
    const PipeRescue rescue({film, pipedProject});

    const QString notRegular = QStringLiteral("It is not a regular file");
    struct Row {
        const char* what;
        QString path;
        QStringList boxes;  // how each box the load shows begins
    };
    const std::vector<Row> rows = {
        {"a project naming a pipe", naming,
         {QStringLiteral("Unable to find source media file:\r\nfilm.mp4\r\n") + notRegular,
          QStringLiteral("Can't open project file\n") + naming}},
        {"a pipe as the project", pipedProject, {QStringLiteral("Can't open project file\n") + pipedProject + u'\n' + notRegular}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        boxes.clear();
        answers = {IDNO};  // the pipe is not replaced
        openAnswers.push_back(row.path);
        QSignalSpy applied(&Projects_(), &CWorkspaceProjects::projectApplied);
        ASSERT_TRUE(ChooseFromFileMenu(ID_LOAD_PROJECT));
        // The window answers while the files are looked at.
        bool answered = false;
        QTimer::singleShot(0, &View(), [&answered] { answered = true; });
        ASSERT_TRUE(QTest::qWaitFor([&answered] { return answered; }, 60000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.size() >= row.boxes.size(); }, 60000)) << qPrintable(boxes.join(u'|'));
        ASSERT_EQ(boxes.size(), row.boxes.size()) << qPrintable(boxes.join(u'|'));
        for (int i = 0; i < boxes.size(); ++i)
            EXPECT_TRUE(boxes[i].startsWith(row.boxes[i])) << qPrintable(boxes[i]);
        EXPECT_TRUE(applied.isEmpty() || !applied.takeFirst().at(0).toBool());
        EXPECT_FALSE(Parts()->Opening().IsFileLoaded());
    }
}

// Fault: the project load converted an older project's group by code of its own, so a clip in
// the position form (begin to end, as the program writes markers) came in as a clip of no
// length: the whole file cut, and a save wrote start 1 and stop 2 in 100-ns units.
TEST_F(Projects, OlderProjectInPositionFormKeepsTheWholeFileAndSavesItsTimes)
{
    VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(kFixture));
    const QString path = out.filePath(QStringLiteral("whole.ssp"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("<timeline><group name=\"%1\"><track><clip src=\"%2\" start=\"begin\" stop=\"end\" "
                               "timeFormat=\"position\"/></track></group></timeline>")
                    .arg(out.filePath(QStringLiteral("whole-cut.mp4")), FixturePath(QString::fromLatin1(kFixture)))
                    .toUtf8());
    }
    ASSERT_TRUE(LoadThroughMenu(path)) << qPrintable(boxes.join(u'|'));
    const int64_t length = Slider().GetTimelineLength();
    ASSERT_GT(length, 10000000);
    const std::vector<QVL_TimeLineMarker> marks = Slider().GetMarkers();
    ASSERT_EQ(MarkerTimes(Slider()), (std::vector<int64_t> {0, length}));
    EXPECT_TRUE(marks.front().flags & QVL_MARKER_SELECT_INTERVAL) << "the file is cut";

    const QString saved = out.filePath(QStringLiteral("whole-again.ssp"));
    saveAnswers = {saved};
    ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_PROJECT_AS));
    std::vector<QVL_TimeLine> written;
    ASSERT_EQ(ReadTimelineList(saved, written), S_OK);
    const QVL_TimeLineClip& clip = written.at(0).groups.at(0).tracks.at(0).clips.at(0);
    EXPECT_EQ(clip.time_format, QVL_TIME_100NS);
    EXPECT_EQ(clip.start, 0);
    EXPECT_GT(clip.stop, length - 10000000) << "the clip stops at " << clip.stop;
}

// Fault: a task list of 1 MiB or more dropped on the batch manager was taken for media and
// refused as damaged. Its tasks join the batch whatever its size.
TEST_F(Projects, LargeTaskListDroppedOnTheBatchManagerAddsItsTasks)
{
    VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(kFixture));
    QVL_TimeLines doc;
    for (const char* output : {"first-cut.mp4", "second-cut.mp4"}) {
        QVL_TimeLine& t = doc.timelines.emplace_back();
        QVL_TimeLineGroup& g = t.groups.emplace_back();
        g.output = out.filePath(QString::fromLatin1(output));
        QVL_TimeLineClip c;
        c.start = 10000000;
        c.stop = 20000000;
        c.src = FixturePath(QString::fromLatin1(kFixture));
        g.tracks.emplace_back().clips.push_back(c);
    }
    const QString list = out.filePath(QStringLiteral("long.xtl"));
    CXTLParser writer;
    ASSERT_EQ(writer.WriteXTL(list, doc, nullptr, true), S_OK);
    {
        // The writer's own form (UTF-16), grown past 1 MiB by a comment after the root.
        QFile f(list);
        ASSERT_TRUE(f.open(QIODevice::Append));
        const QString comment = QStringLiteral("<!-- ") + QString(600 * 1024, u'x') + QStringLiteral(" -->\r\n");
        f.write(reinterpret_cast<const char*>(comment.utf16()), comment.size() * 2);
    }
    ASSERT_GE(QFileInfo(list).size(), 1048576);
    std::vector<QVL_TimeLine> readBack;
    ASSERT_EQ(ReadTimelineList(list, readBack), S_OK);
    ASSERT_EQ(readBack.size(), 2u);

    ASSERT_TRUE(mainroad::ChooseFromMenu(kControlMenu, ID_SHOW_BATCH_MANAGER));
    CTaskListDialog* batch = View().BatchManagerWindow().GetBatchManager();
    ASSERT_NE(batch, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([batch] { return batch->isVisible(); }, 10000));
    boxes.clear();
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(list)});
    const QPoint at = batch->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &dropped, Qt::LeftButton, {});
    QCoreApplication::sendEvent(batch, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &dropped, Qt::LeftButton, {});
    QCoreApplication::sendEvent(batch, &drop);
    ASSERT_TRUE(QTest::qWaitFor([batch] { return batch->GetTaskCount() == 2; }, 20000))
        << batch->GetTaskCount() << " tasks; " << qPrintable(boxes.join(u'|'));
    EXPECT_TRUE(boxes.isEmpty()) << qPrintable(boxes.join(u'|'));
    const QVL_TimeLine* first = nullptr;
    ASSERT_TRUE(batch->GetTask(0, &first));
    EXPECT_EQ(first->groups.at(0).output, out.filePath(QStringLiteral("first-cut.mp4")));
    // Emptied, the list has no backup: none is left for the cases after this one.
    batch->ClearTaskList();
    batch->hide();
    EXPECT_TRUE(QTest::qWaitFor([] { return !Projects_().IsBackupBusy(); }, 10000));
    EXPECT_FALSE(QFileInfo::exists(Projects_().GetBatchBackupPath()));
}

TEST_F(Projects, AutomaticOutputNamingIsToggledFromTheControlMenu)
{
    QAction* item = FindMenuCommand(View().Menus().GetSubMenu(kControlMenu), ID_AUTO_OUTPUT_NAMING);
    ASSERT_NE(item, nullptr);
    const bool before = item->isChecked();
    for (bool expected : {!before, before}) {
        SetPopupMenuRunner([](QMenu*, QPoint) -> UINT { return ID_AUTO_OUTPUT_NAMING; });
        Frame().GetMenuBar()->OpenItem(4);
        SetPopupMenuRunner({});
        QTest::qWait(20);
        QCoreApplication::processEvents();
        EXPECT_EQ(item->isChecked(), expected);
        EXPECT_EQ(View().Options().Get().BatchAutoFileNaming, expected ? 1 : 0);
    }
}

// A burst of edits while the disk holds the backup writer back: no edit waits for it, only the
// latest state is written once the disk goes on, and that backup holds the last edit's markers.
TEST_F(Projects, BackupAfterABurstOfEditsHoldsTheLatestMarkers)
{
    VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(kFixture));
    ASSERT_TRUE(OpenThroughMenu(FixturePath(QString::fromLatin1(kFixture))));
    std::mutex gate;
    std::atomic<int> writes {0};
    std::unique_lock held(gate);
    CProjectBackupWorker::SetBeforeWriteHook([&] {
        ++writes;
        std::lock_guard pass(gate);
    });
    // On every way out the disk goes on and the hook goes before what it refers to.
    struct Release {
        std::unique_lock<std::mutex>& held;
        ~Release()
        {
            if (held.owns_lock())
                held.unlock();
            WaitForBackup();
            CProjectBackupWorker::SetBeforeWriteHook({});
        }
    } release {held};
    for (int i = 0; i < 12; ++i) {
        for (int f = 0; f < 3; ++f)
            Key(Qt::Key_Right, Qt::ControlModifier);
        Key(i % 2 ? Qt::Key_M : Qt::Key_N);
    }
    std::vector<int64_t> shown = MarkerTimes(Slider());
    ASSERT_EQ(shown.size(), 14u) << "every edit went through while the disk was held";
    EXPECT_TRUE(Projects_().IsBackupBusy());
    held.unlock();
    ASSERT_TRUE(WaitForBackup());
    EXPECT_LE(writes.load(), 2) << "the first write held, then only the latest state";
    const QString backup = Projects_().GetBackupPath();
    ASSERT_TRUE(QFileInfo::exists(backup)) << qPrintable(backup);
    QVL_TimeLines doc;
    ASSERT_EQ(RestoreBackup(backup, doc, nullptr), S_OK);
    ASSERT_EQ(doc.timelines.size(), 1u);
    ASSERT_TRUE(doc.timelines[0].view);
    std::vector<int64_t> stored;
    for (const QVL_TimeLineMarker& m : doc.timelines[0].view->markers)
        stored.push_back(m.time);
    ASSERT_FALSE(stored.empty());
    // The end boundary, which a project stores as the timeline's end.
    stored.pop_back();
    shown.pop_back();
    EXPECT_EQ(stored, shown);
    QCoreApplication::processEvents();  // the outcome comes back by a queued call
    EXPECT_TRUE(boxes.isEmpty()) << qPrintable(boxes.join(u'|'));
}

// Menu options whose items sit in another menu than their stored group: each is read into its
// item's check at start, stored as the user flips it in its menu, and written from it at close.
TEST_F(Projects, MenuOptionsRoundTripThroughTheMenuThatHoldsThem)
{
    struct Row {
        UINT id;
        int menu;  // position in the menu bar
        const char* group;
        const char* name;
    };
    const Row rows[] = {
        {ID_AUTO_OUTPUT_NAMING, 4, "Tools", "BatchAutoFileNaming"},       // in the Control menu
        {ID_SHOW_FORMAT_SWITCH_WARNINGS, 5, "View", "ShowTimeSwitchWarnings1"},    // in the Tools menu
    };
    QTemporaryDir dir;
    XmlSettingsStore store;
    ASSERT_TRUE(OpenStoreOnPreferenceFile(store, dir.filePath(QStringLiteral("options.xml"))));
    View().Options().StoreSettings(store);  // the rest of the options stay as they are
    for (const Row& row : rows) {
        QAction* item = FindMenuCommand(View().Menus().GetSubMenu(row.menu), row.id);
        ASSERT_NE(item, nullptr) << row.id;
        const QString path = ViewSettingPath(row.group, row.name);
        for (DWORD stored : {1u, 0u}) {
            ASSERT_TRUE(store.SetDWORD(path, stored));
            View().Options().LoadSettings(store, true);
            EXPECT_EQ(item->isChecked(), stored == 1) << row.id << " read at start: " << stored;
            const UINT id = row.id;
            SetPopupMenuRunner([id](QMenu*, QPoint) -> UINT { return id; });
            Frame().GetMenuBar()->OpenItem(row.menu);
            SetPopupMenuRunner({});
            QTest::qWait(20);
            QCoreApplication::processEvents();
            DWORD now = 9;
            EXPECT_TRUE(g_SettingsStore.GetDWORD(path, &now));
            EXPECT_EQ(now, stored == 1 ? 0u : 1u) << row.id << " stored at once, not only at close";
            View().Options().StoreSettings(store);
            DWORD written = 9;
            EXPECT_TRUE(store.GetDWORD(path, &written));
            EXPECT_EQ(written, stored == 1 ? 0u : 1u) << row.id << " written at close after the user's change";
        }
    }
}

// A timeline without a media library whose timeline-files list is shorter than its clips: the
// list is rebuilt to one entry per clip, never written past its end.
TEST_F(Projects, TimelineFilesListIsRebuiltToTheClipCount)
{
    VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(kFixture));
    const QString source = FixturePath(QString::fromLatin1(kFixture));
    QVL_TimeLine t;
    QVL_TimeLineGroup g;
    QVL_TimeLineTrack track;
    for (int i = 0; i < 3; ++i) {
        QVL_TimeLineClip c;
        c.start = i * 10000000;
        c.stop = c.start + 5000000;
        c.src = source;
        track.clips.push_back(c);
    }
    g.tracks.push_back(track);
    t.groups.push_back(g);
    t.view.emplace();
    t.view->timeline_files = QVL_MediaList {{{source, QString()}}, QString()};
    ASSERT_TRUE(CWorkspaceProjects::ValidateTimelinePaths(t, &View()));
    ASSERT_TRUE(t.view->timeline_files && t.view->media_library);
    EXPECT_EQ(t.view->timeline_files->count(), 3);
    EXPECT_EQ(t.view->media_library->count(), 3);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_FALSE(CWorkspaceProjects::ValidateTimelinePaths(t, nullptr));
}

// A backup folder that cannot be made is said, not passed over.
TEST_F(Projects, BackupFolderThatCannotBeMadeIsReported)
{
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    const QString blocker = out.filePath(QStringLiteral("a-file"));
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    qputenv("XDG_DATA_HOME", blocker.toLocal8Bit());
    Projects_().OfferProjectRecovery();
    qputenv("XDG_DATA_HOME", saved);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Backups are off: the folder "))) << qPrintable(boxes[0]);
}

// Another media file opens in a tab of its own: the project being edited is replaced by
// nothing, so nothing is asked and its changes stay with its tab. A file added to a library
// out of step with the timeline replaces nothing either.
TEST_F(Projects, OpeningAnotherMediaFileKeepsTheChangedTabUnasked)
{
    VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(kFixture));
    const QString media = FixturePath(QString::fromLatin1(kFixture));
    ASSERT_TRUE(OpenThroughMenu(media));
    StepAndMark(10, Qt::Key_N);
    boxes.clear();
    answers = {IDCANCEL};
    // The same file again would bring up its own tab: another file.
    const QString another = out.filePath(QStringLiteral("another.mp4"));
    ASSERT_TRUE(QFile::copy(media, another));
    ASSERT_TRUE(OpenThroughMenu(another));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(Projects_().IsModified()) << "the first tab keeps its changes";

    const int32_t inStep = View().Options().Get().SyncMedialibraryAndTimeline;
    View().Options().UpdateSettings([](ViewSettings& o) { o.SyncMedialibraryAndTimeline = 0; });
    openAnswers.push_back(media);
    ASSERT_TRUE(ChooseFromFileMenu(ID_OPEN_MEDIA_FILE));
    ASSERT_TRUE(QTest::qWaitFor([] { return !View().Library().LibraryAdding().IsAddingToLibrary(); }, 20000));
    View().Options().UpdateSettings([inStep](ViewSettings& o) { o.SyncMedialibraryAndTimeline = inStep; });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(Projects_().IsModified());
}

// The window's close button with unsaved changes: the question first; Cancel, or a save whose
// dialog is cancelled, keeps the program open with its changes.
TEST_F(Projects, ClosingTheWindowWithChangesAsksAndStaysOpenUnlessAnswered)
{
    VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(kFixture));
    ASSERT_TRUE(OpenThroughMenu(FixturePath(QString::fromLatin1(kFixture))));
    StepAndMark(10, Qt::Key_N);
    for (const std::vector<int>& a : {std::vector<int> {IDCANCEL}, std::vector<int> {IDYES}}) {
        boxes.clear();
        answers.assign(a.begin(), a.end());
        saveAnswers = {QString()};
        EXPECT_FALSE(Frame().close());
        EXPECT_TRUE(Frame().isVisible());
        EXPECT_EQ(boxes, QStringList {QStringLiteral("\n\n") + kQuestion});
        EXPECT_TRUE(Projects_().IsModified());
        EXPECT_TRUE(QFileInfo::exists(Projects_().GetBackupPath()));
    }
}

TEST_F(Projects, FileCloseWithChangesAsksFirst)
{
    VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(kFixture));
    ASSERT_TRUE(OpenThroughMenu(FixturePath(QString::fromLatin1(kFixture))));
    StepAndMark(10, Qt::Key_N);
    const QString backup = Projects_().GetBackupPath();
    answers = {IDCANCEL};
    ASSERT_TRUE(ChooseFromFileMenu(ID_FILE_CLOSE_MEDIA));
    EXPECT_EQ(boxes, QStringList {QStringLiteral("\n\n") + kQuestion});
    EXPECT_TRUE(Parts()->Opening().IsFileLoaded());
    EXPECT_TRUE(Projects_().IsModified());
    answers = {IDNO};
    ASSERT_TRUE(ChooseFromFileMenu(ID_FILE_CLOSE_MEDIA));
    EXPECT_FALSE(Parts()->Opening().IsFileLoaded());
    EXPECT_FALSE(QFileInfo::exists(backup));  // answered: the backup goes with the changes
}

// Project tabs: each keeps its own project file, changes and backup; Save Project As names the
// tab after the file; the save question covers every tab; a loaded project is the one tab left.
TEST_F(Projects, EveryTabKeepsItsOwnProjectAndTheQuestionCoversThemAll)
{
    const QString second = QStringLiteral("mkv_h264_aac_srt.mkv");
    VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(kFixture));
    VANTOREL_REQUIRE_FIXTURE(second);
    auto& strip = *qobject_cast<CSkinProjectTab*>(View().ControlSet().Get(IDC_PROJECT_TABS));
    const auto caption = [&] { return strip.GetTab(strip.FindTab(Parts()->ProjectTabs()->GetCurrentItem()))->GetTooltipText().section(QLatin1Char('\n'), 0, 0); };
    const auto clickTab = [&](int id) {
        QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
        CSkinClosableTab* tab = strip.GetTab(strip.FindTab(id));
        QTest::mouseClick(tab, Qt::LeftButton, {}, QPoint(12, tab->height() / 2));
        return (!opened.isEmpty() || opened.wait(20000)) && opened.takeFirst().at(0).toBool();
    };

    ASSERT_TRUE(OpenThroughMenu(FixturePath(QString::fromLatin1(kFixture))));
    const int first = Parts()->ProjectTabs()->GetCurrentItem();
    StepAndMark(20, Qt::Key_N);
    const QString firstPath = out.filePath(QStringLiteral("first.ssp"));
    saveAnswers.push_back(firstPath);
    ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_PROJECT_AS));
    ASSERT_TRUE(QFileInfo::exists(firstPath));
    EXPECT_EQ(caption(), QStringLiteral("first.ssp")) << "the tab is named after its project";
    const std::vector<int64_t> firstMarkers = MarkerTimes(Slider());

    // A second file in a tab of its own, without a project yet, changed.
    ASSERT_TRUE(OpenThroughMenu(FixturePath(second)));
    const int secondTab = Parts()->ProjectTabs()->GetCurrentItem();
    ASSERT_NE(secondTab, first);
    EXPECT_EQ(caption(), second);
    EXPECT_TRUE(Projects_().GetProjectPath().isEmpty());
    StepAndMark(15, Qt::Key_N);
    const std::vector<int64_t> secondMarkers = MarkerTimes(Slider());
    const QString secondBackup = Projects_().GetBackupPath();
    ASSERT_TRUE(QFileInfo::exists(secondBackup));

    // Back on the first tab: its project file comes back with it; the second tab's changes
    // stay unsaved with their backup while the first is changed too.
    boxes.clear();
    ASSERT_TRUE(clickTab(first));
    EXPECT_TRUE(boxes.isEmpty()) << qPrintable(boxes.join(u'|'));
    EXPECT_EQ(Projects_().GetProjectPath(), firstPath);
    EXPECT_EQ(MarkerTimes(Slider()), firstMarkers);
    EXPECT_TRUE(Projects_().IsModified()) << "the second tab's changes";
    StepAndMark(10, Qt::Key_M);
    const std::vector<int64_t> firstChanged = MarkerTimes(Slider());
    const QString firstBackup = Projects_().GetBackupPath();
    ASSERT_TRUE(QFileInfo::exists(firstBackup));
    EXPECT_NE(firstBackup, secondBackup);
    EXPECT_TRUE(QFileInfo::exists(secondBackup)) << "each tab has a backup of its own";

    // The question covers both tabs: Save writes the first to its file and asks a name for the
    // second, which then shows it.
    boxes.clear();
    requests.clear();
    answers = {IDYES};
    const QString secondPath = out.filePath(QStringLiteral("second.ssp"));
    saveAnswers.push_back(secondPath);
    CSaveAnswers taken;
    EXPECT_TRUE(Projects_().AskSaveProject(taken));
    // One question, naming both changed tabs.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("\n\n") + kQuestion)) << qPrintable(boxes[0]);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("first.ssp")) && boxes[0].contains(second)) << qPrintable(boxes[0]);
    ASSERT_EQ(requests.size(), 1u) << "only the tab never saved is asked for a name";
    EXPECT_FALSE(Projects_().IsModified());
    EXPECT_FALSE(QFileInfo::exists(firstBackup));
    EXPECT_FALSE(QFileInfo::exists(secondBackup));
    std::vector<QVL_TimeLine> written;
    ASSERT_EQ(ReadTimelineList(secondPath, written), S_OK);
    ASSERT_TRUE(written.at(0).view && written[0].view->media_library);
    EXPECT_EQ(written[0].view->media_library->items.at(0).src, FixturePath(second));
    EXPECT_EQ(strip.GetTab(strip.FindTab(secondTab))->GetTooltipText().section(QLatin1Char('\n'), 0, 0), QStringLiteral("second.ssp"));

    // A loaded project replaces the tabs with its own, named after it; the second tab's
    // project holds what that tab showed.
    ASSERT_TRUE(LoadThroughMenu(secondPath)) << qPrintable(boxes.join(u'|'));
    ASSERT_EQ(strip.GetTabCount(), 1);
    EXPECT_EQ(caption(), QStringLiteral("second.ssp"));
    EXPECT_EQ(MarkerTimes(Slider()), secondMarkers);
    ASSERT_TRUE(LoadThroughMenu(firstPath)) << qPrintable(boxes.join(u'|'));
    ASSERT_EQ(strip.GetTabCount(), 1);
    EXPECT_EQ(caption(), QStringLiteral("first.ssp"));
    EXPECT_EQ(MarkerTimes(Slider()), firstChanged);
    EXPECT_NE(firstChanged, firstMarkers);
}

// A project keeps the track's stream choice and the frame-accuracy mode: read back, the file
// plays the chosen audio stream again, the Control menu's item is as it was saved, and a save
// of the loaded project writes both again.
TEST_F(Projects, StreamChoiceAndFrameAccuracyComeBackWithTheProject)
{
    VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(kFixture));
    View().Options().UpdateSettings([&](ViewSettings& o) { o.DefaultTrimmAccuracyMode = 1; });  // what a project loaded earlier left aside
    QSignalSpy ready(Parts()->StreamChoice(), &CWorkspaceStreamChoice::streamsReady);
    ASSERT_TRUE(OpenThroughMenu(FixturePath(QString::fromLatin1(kFixture))));
    ASSERT_TRUE(!ready.isEmpty() || ready.wait(20000));
    QAction* accuracy = FindMenuCommand(View().Menus().GetSubMenu(kControlMenu), ID_FRAME_ACCURACY);
    ASSERT_TRUE(accuracy && accuracy->isEnabled());
    ASSERT_TRUE(accuracy->isChecked()) << "this source is cut frame-accurately by default";
    ASSERT_TRUE(mainroad::ChooseFromMenu(4, ID_FRAME_ACCURACY));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !accuracy->isChecked(); }, 5000));
    {
        QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
        ASSERT_TRUE(Parts()->StreamChange()->ChangeEditingStream(kStreamAudio, 1));
        ASSERT_TRUE(opened.wait(20000) && opened.takeFirst().at(0).toBool());
    }
    StepAndMark(20, Qt::Key_N);
    const std::vector<int64_t> markers = MarkerTimes(Slider());
    const QString path = out.filePath(QStringLiteral("streams.ssp"));
    saveAnswers.push_back(path);
    ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_PROJECT_AS));
    const auto savedTrack = [](const QString& file) {
        std::vector<QVL_TimeLine> read;
        EXPECT_EQ(ReadTimelineList(file, read), S_OK);
        return read.empty() || read[0].groups.empty() || read[0].groups[0].tracks.empty() ? QVL_TimeLineTrack()
                                                                                            : read[0].groups[0].tracks[0];
    };
    QVL_TimeLineTrack track = savedTrack(path);
    EXPECT_EQ(track.audio, 2);
    EXPECT_EQ(track.video, 1);
    EXPECT_EQ(track.accuracy, 0);
    for (const QVL_TimeLineClip& c : track.clips)
        EXPECT_EQ(c.src, FixturePath(QString::fromLatin1(kFixture))) << "the clips name the media, not a timeline file";

    // Another file's defaults in between, then the project again.
    Parts()->Opening().CloseMediaFile();
    View().Options().UpdateSettings([&](ViewSettings& o) { o.DefaultTrimmAccuracyMode = 1; });
    ASSERT_TRUE(LoadThroughMenu(path)) << qPrintable(boxes.join(u'|'));
    const QString edited = Parts()->ProjectTabs()->GetEditedTimelineFile();
    ASSERT_FALSE(edited.isEmpty()) << "the chosen stream plays through the tab's timeline file";
    EXPECT_EQ(savedTrack(edited).audio, 2);
    EXPECT_EQ(MarkerTimes(Slider()), markers);
    EXPECT_TRUE(QTest::qWaitFor([&] { return accuracy->isEnabled() && !accuracy->isChecked(); }, 5000));
    EXPECT_EQ(Projects_().GetProjectPath(), path);
    EXPECT_FALSE(Projects_().IsModified());

    const QString again = out.filePath(QStringLiteral("again.ssp"));
    saveAnswers.push_back(again);
    ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_PROJECT_AS));
    track = savedTrack(again);
    EXPECT_EQ(track.audio, 2);
    EXPECT_EQ(track.accuracy, 0);
    EXPECT_TRUE(boxes.isEmpty()) << qPrintable(boxes.join(u'|'));
    View().Options().UpdateSettings([&](ViewSettings& o) { o.DefaultTrimmAccuracyMode = 1; });
}

} // namespace

namespace {

// The frames of the saved media that are painted with a number in [from, to), in order.
std::vector<int> FramesIn(const std::vector<int>& frames, int from, int to)
{
    std::vector<int> in;
    for (int f : frames)
        if (f >= from && f < to)
            in.push_back(f);
    return in;
}

std::vector<int> Range(int from, int to)
{
    std::vector<int> r;
    for (int f = from; f < to; ++f)
        r.push_back(f);
    return r;
}

class KeptFramesRoundTrip : public Projects {
protected:
    // File > Save Media File As with frame accuracy off (the copy is cut on the key frames the
    // markers sit on); the numbers painted in the written frames.
    std::vector<int> SaveMediaFrames(const QString& name)
    {
        if (QAction* accuracy = FindMenuCommand(View().Menus().GetSubMenu(kControlMenu), ID_FRAME_ACCURACY); accuracy && accuracy->isChecked()) {
            // The item is enabled once the streams of the opened file are known.
            EXPECT_TRUE(QTest::qWaitFor([] { return mainroad::ChooseFromMenu(4, ID_FRAME_ACCURACY); }, 20000));
            EXPECT_TRUE(QTest::qWaitFor([&] { return !accuracy->isChecked(); }, 10000));
        }
        const QString output = out.filePath(name);
        saveAnswers.push_back(output);
        QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
        EXPECT_TRUE(ChooseFromFileMenu(ID_SAVE_MEDIA_FILE_AS));
        if (finished.isEmpty() && !finished.wait(60000)) {
            ADD_FAILURE() << "the save did not end";
            return {};
        }
        EXPECT_EQ(finished.takeFirst().at(0).toInt(), 0) << qPrintable(boxes.join(u'|'));
        const DecodedVideo video = DecodeFrameNumbers(output);
        EXPECT_TRUE(video.opened) << qPrintable(output);
        return video.frames;
    }

    // The two kept pieces, frames 25-49 and 100-124, and nothing cut: a copy without
    // re-encoding may keep up to two pictures after a piece's end that its last frames are
    // decoded from.
    static void ExpectOnlyTheKeptFrames(const std::vector<int>& frames, const char* after)
    {
        EXPECT_EQ(FramesIn(frames, 25, 50), Range(25, 50)) << after;
        EXPECT_EQ(FramesIn(frames, 100, 125), Range(100, 125)) << after;
        EXPECT_TRUE(FramesIn(frames, 0, 25).empty()) << after << ": " << ::testing::PrintToString(frames);
        EXPECT_LE(FramesIn(frames, 50, 100).size(), 2u) << after << ": " << ::testing::PrintToString(frames);
        EXPECT_LE(FramesIn(frames, 125, 250).size(), 2u) << after << ": " << ::testing::PrintToString(frames);
    }

};

// Two pieces kept by marking them cut and inverting, the first fragment cut: the project saved
// and loaded again, and the recovery of its backup, give back exactly those two pieces.
TEST_F(KeptFramesRoundTrip, ALoadedOrRecoveredProjectSavesExactlyTheKeptFrames)
{
    VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(kFixture));
    ASSERT_TRUE(OpenThroughMenu(FixturePath(QString::fromLatin1(kFixture))));
    // N and M around 1-2 s and 4-5 s (key frames of the fixture), both cut; Ctrl+I keeps
    // exactly them; Ctrl+D with the cursor in the first fragment, which is already cut.
    StepAndMark(25, Qt::Key_N);
    StepAndMark(25, Qt::Key_M);
    StepAndMark(50, Qt::Key_N);
    StepAndMark(25, Qt::Key_M);
    Key(Qt::Key_I, Qt::ControlModifier);
    for (int i = 0; i < 6; ++i)
        Key(Qt::Key_Left);
    for (int i = 0; i < 5; ++i)
        Key(Qt::Key_Right, Qt::ControlModifier);
    Key(Qt::Key_D, Qt::ControlModifier);
    ASSERT_TRUE(WaitForBackup());
    ExpectOnlyTheKeptFrames(SaveMediaFrames(QStringLiteral("edited.mp4")), "as edited");

    const QString project = out.filePath(QStringLiteral("two-pieces.ssp"));
    saveAnswers.push_back(project);
    ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_PROJECT));
    ASSERT_TRUE(QFileInfo::exists(project)) << qPrintable(boxes.join(u'|'));
    std::vector<QVL_TimeLine> written;
    ASSERT_EQ(ReadTimelineList(project, written), S_OK);
    ASSERT_EQ(written.at(0).groups.at(0).tracks.at(0).clips.size(), 2u);
    const std::vector<int64_t> markers = MarkerTimes(Slider());

    ASSERT_TRUE(LoadThroughMenu(project)) << qPrintable(boxes.join(u'|'));
    EXPECT_EQ(MarkerTimes(Slider()), markers);
    // The cursor comes back where it was saved, and the position field shows it.
    EXPECT_EQ(Slider().GetCursorTime(), written.at(0).view->slider_time);
    EXPECT_EQ(qobject_cast<CSkinEditFramesEx*>(View().ControlSet().Get(IDC_POSITION_FIELD))->GetTime(),
              Slider().GetCursorTime());
    if (const QString dir = qEnvironmentVariable("VANTOREL_SCREENSHOT_DIR"); !dir.isEmpty()) {
        QTest::qWait(300);
        Frame().grab().save(QDir(dir).filePath(QStringLiteral("project-loaded.png")));
    }
    ExpectOnlyTheKeptFrames(SaveMediaFrames(QStringLiteral("loaded.mp4")), "after Load Project");

    // The same project as the backup of an ended run, opened from the recovery offer.
    const QString folder = GetBackupFolder(nullptr);
    ASSERT_FALSE(folder.isEmpty());
    const QString backup = folder + QStringLiteral("/two-pieces_999997.ssp");
    ASSERT_TRUE(QFile::copy(project, backup));
    Projects_().OfferProjectRecovery();
    CDialogProjectFilesRecovery* dialog = Projects_().GetRecoveryDialog();
    ASSERT_TRUE(dialog && dialog->isVisible());
    QSignalSpy applied(&Projects_(), &CWorkspaceProjects::projectApplied);
    QListWidgetItem* row = dialog->List().findItems(QStringLiteral("two-pieces.ssp"), Qt::MatchExactly).value(0);
    ASSERT_NE(row, nullptr);
    dialog->List().setCurrentItem(row);
    QTest::mouseClick(&dialog->OpenButton(), Qt::LeftButton);
    ASSERT_TRUE(applied.count() > 0 || applied.wait(20000)) << qPrintable(boxes.join(u'|'));
    ASSERT_TRUE(applied.takeFirst().at(0).toBool());
    EXPECT_EQ(MarkerTimes(Slider()), markers);
    ExpectOnlyTheKeptFrames(SaveMediaFrames(QStringLiteral("recovered.mp4")), "after the recovery");
    boxes.clear();
    answers = {IDYES};
    QTest::mouseClick(&dialog->CancelButton(), Qt::LeftButton);
    DeleteBackups({backup});
}

} // namespace
