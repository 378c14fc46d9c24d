// The application shell driven as a user drives it: start-up and shut-down with settings in a
// temporary home, files from the command line, from a drop and from a second start, the
// language switch, the recent-file list and the questions asked on the way out.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <thread>

#include "app/AboutBox.h"
#include "app/FrameCommands.h"
#include "app/HelpLinks.h"
#include "app/InfoWindow.h"
#include "app/MainFrame.h"
#include "app/RecentFileList.h"
#include "app/ShellView.h"
#include "app/SingleInstance.h"
#include "app/Splash.h"
#include "app/UpdateCheck.h"
#include "app/VantorelApp.h"
#include "controls/BitmapPainter.h"
#include "controls/MessageBoxes.h"
#include "controls/SkinEditFrames.h"
#include "dialogs/DialogCantRender.h"
#include "core/XmlSettingsStore.h"
#include "platform/registry/RegistryStore.h"
#include "platform/win/Menu.h"

namespace {

// Wraps the given Text elements in a whole language document. The first raw string ends just after
// language=" and the escaped quote after the name closes that attribute. The name goes in
// unescaped, so it must be valid inside an XML attribute; it is also the caption that
// LanguageCommand() looks for in the menu.
QByteArray LangFile(const char* language, const char* texts)
{
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?><XMLLang id="0" version="1.0" language=")") + language
        + "\">" + texts + "</XMLLang>";
}

// A file that cannot be opened gives the same empty array as an empty file. Where a test has to
// tell a missing file from an empty one it asks QFile::exists() instead.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ASSERT needs a function returning void and leaves just this function when it fails. The
// calling test runs on with the failure recorded, so it then works with a file that was not
// written.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A view that records the messages the frame sends it and answers the close query as told.
class RecordingView : public CEmptyWorkspaceView {
public:
    // Message and wParam in order of arrival, from the creation of the view until a test clears
    // the list. The order across different messages matters too: one test checks that the pending
    // files are announced before the commands.
    std::vector<std::pair<UINT, WPARAM>> messages;
    // The lParam of each WM_APPFRAME_MOVED, which holds the global position of the frame's client
    // corner as MAKELPARAM(x, y). The messages list keeps no lParam, hence a list of its own.
    std::vector<LPARAM> moves;
    bool joinBusy = false;
    // While this stays false and joinBusy is true, the frame sends the view the command that shows
    // the join manager before it waits for the user's answer to the close question.
    bool joinVisible = false;
    bool refuseClose = false;  // the user cancels a save question
    bool twoCameras = false;
    QSize least {312 + 700, 630};  // the client size the layout needs
    int closeQueries = 0;
    int cameraMoves = 0;
    int maximized = 0;
    int restored = 0;
    int clicks = 0;
    int imports = 0;

    // Gives the wParams of one message in order of arrival, so size() is the number of times it
    // came and the elements are its command words. Nothing is removed from the record: a second
    // call gives the same answer.
    std::vector<WPARAM> Of(UINT message) const
    {
        std::vector<WPARAM> out;
        for (const auto& [m, w] : messages)
            if (m == message)
                out.push_back(w);
        return out;
    }
    // Counts the query before answering it, so a refused close is counted like a granted one. A
    // refusal returns at once without the base class; a consent is left to the base class to give.
    BOOL PrepareToClose() override
    {
        ++closeQueries;
        return refuseClose ? FALSE : CEmptyWorkspaceView::PrepareToClose();
    }
    BOOL IsBusy() const override { return joinBusy; }
    BOOL IsVisible() const override { return joinVisible; }
    BOOL IsTwoCameraLayout() const override { return twoCameras; }
    void MoveExtraCameraWindow() override { ++cameraMoves; }
    int GetMinClientWidth() const override { return least.width(); }
    int GetMinClientHeight() const override { return least.height(); }
    void OnFrameMaximized() override { ++maximized; }
    void OnFrameRestored() override { ++restored; }
    void LoadImportedSettings() override { ++imports; }

protected:
    // Counts the click and leaves out the base class handler. Clicks that the frame swallows while
    // it is busy do not get this far, which is what the busy test relies on.
    void OnLButtonDown(UINT, QPoint) override { ++clicks; }
    // Records a message before the base class handles it, so a message that leads to another one
    // is listed ahead of it. Ordinary window messages below WM_USER, such as mouse and paint, are
    // left out, with WM_COMMAND as the one exception, so that the tests can count exactly.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_APPFRAME_MOVED)
            moves.push_back(lParam);
        if (message >= WM_USER || message == WM_COMMAND)
            messages.emplace_back(message, wParam);
        return CEmptyWorkspaceView::WindowProc(message, wParam, lParam);
    }
};

// A temporary home (configuration, data and runtime folders) and a program folder with an
// English and a German language file.
class AppShell : public ::testing::Test {
protected:
    // The folders and the XDG variables come first, so that paths resolved from them afterwards,
    // in registry::Reset() or in Start(), lie in the temporary home and not in that of the person
    // running the tests. The language files must be there before Start(), which builds its menus
    // from them.
    void SetUp() override
    {
        ASSERT_TRUE(m_Home.isValid());
        const QDir home(m_Home.path());
        for (const char* name : {"config", "data", "runtime", "program/Lang_Splitter"})
            ASSERT_TRUE(home.mkpath(QString::fromLatin1(name)));
        // The runtime folder is open to its owner alone, as programs may demand of
        // XDG_RUNTIME_DIR.
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", home.filePath(QStringLiteral("runtime")).toLocal8Bit());
        registry::Reset();
        m_Program = home.filePath(QStringLiteral("program"));
        // Neither language file has a text for the Edit menu. Its caption therefore stays "&Edit"
        // in English and in German, and the tests expect exactly that between the translated File
        // and View.
        WriteAll(m_Program + QStringLiteral("/Lang_Splitter/eng.xml"),
            LangFile("English", R"(<Text id="spl_file" text="File"/><Text id="spl_view" text="View"/><Text id="spl_exit" text="Exit"/>)"));
        WriteAll(m_Program + QStringLiteral("/Lang_Splitter/ger.xml"),
            LangFile("Deutsch", R"(<Text id="spl_file" text="Datei"/><Text id="spl_view" text="Ansicht"/><Text id="spl_exit" text="Beenden"/>)"));
        // Start() gets its view from here. The fixture keeps a plain pointer and does not delete
        // the view; after a second Start() in one test m_pView is the new view, with its counters
        // back at zero.
        SetShellViewFactory([this] {
            m_pView = new RecordingView;
            return m_pView;
        });
        // Takes the place of showing a modal box, so no test waits for a user. What the tests need
        // is copied out here, while the box still exists. The information and about boxes are
        // answered with IDOK; whatever else comes is taken as a CDlgSmallWnd, its text is added to
        // m_Questions and m_nAnswer is its result.
        SetModalDialogHook([this](CDialog* box) {
            if (auto* info = dynamic_cast<CInfoWindow*>(box)) {
                m_nInfoEntries = info->GetEntryCount();
                return IDOK;
            }
            if (auto* about = dynamic_cast<CAboutDlg*>(box)) {
                ++m_nAboutBoxes;
                // A hidden version line is stored as an empty string, so the about box test fails
                // on a line that has the right text but is not shown.
                m_strAboutVersion = about->m_stVersion.isVisible() ? about->m_stVersion.GetText() : QString();
                m_AboutVersionPicture = about->m_stVersion.grab().toImage();
                return IDOK;
            }
            m_Questions.append(dynamic_cast<CDlgSmallWnd*>(box)->m_strMessageText);
            return m_nAnswer;
        });
    }
    // The program is shut down first, while the hooks are still there to answer a question it
    // might ask. The hooks and the factory capture this fixture, so they must be gone before it is
    // destroyed. Several tests have called ExitInstance() themselves by then, so a second call
    // must do no harm.
    void TearDown() override
    {
        theApp.ExitInstance();
        SetModalDialogHook({});
        SetPopupMenuRunner({});
        SetShellViewFactory({});
        registry::Reset();
    }

    // The program name goes in front, as in a real argument list, so callers pass only what
    // follows it. A failed start is recorded but does not end the test; the frame is returned as
    // it is, and a test that needs it to exist checks the pointer.
    CMainFrame* Start(QStringList arguments = {})
    {
        arguments.prepend(QStringLiteral("vantorel"));
        EXPECT_TRUE(theApp.InitInstance(arguments, m_Program, false));
        return theApp.GetMainFrame();
    }
    // Opens a bar item's menu as the user clicks it; chooser picks the command.
    static void ChooseFromBar(CMainFrame* frame, int item, std::function<UINT(QMenu*)> chooser)
    {
        // The runner replaces the popup's own loop: what the chooser returns counts as the command
        // the user picked, and 0 as no choice. Item is the position in the bar: 0 is File, 2 is
        // View and 6 is the menu with Info and About. The runner is removed before the events are
        // processed, which then deliver what the command posted.
        SetPopupMenuRunner([chooser](QMenu* menu, QPoint) { return chooser(menu); });
        frame->GetMenuBar()->OpenItem(item);
        SetPopupMenuRunner({});
        QCoreApplication::processEvents();
    }
    // Reads the captions from the actions of the bar's menu in their order, so index 0 is the
    // leftmost item. The mnemonic sign is part of the text, as in "&Edit".
    static QStringList BarTexts(CMainFrame* frame)
    {
        QStringList texts;
        for (QAction* a : frame->GetMenu()->actions())
            texts.append(a->text());
        return texts;
    }
    // The file in which the recent-file list is stored, below the data folder of the temporary
    // home. It does not exist until the list is first written, and the exit test uses its absence
    // as proof that nothing was stored.
    QString ConfigXml() const { return m_Home.path() + QStringLiteral("/data/Tesmark/Lumett Ruruz Ovidezuv/config.xml"); }

    QTemporaryDir m_Home;
    QString m_Program;
    RecordingView* m_pView = nullptr;
    // The answer to the next questions. It stays in force until a test changes it, so a test that
    // set IDNO has to go back to IDYES before the step that should go through.
    int m_nAnswer = IDYES;
    QStringList m_Questions;
    // -1 means that no information box was opened at all, which 0, an opened but empty box, could
    // not express.
    int m_nInfoEntries = -1;
    int m_nAboutBoxes = 0;
    QString m_strAboutVersion;      // the version line as the box showed it
    QImage m_AboutVersionPicture;
};

// Looks one level down, through every submenu of the given menu, for an item whose whole text
// equals the name, and gives its command. Without a match the result is 0, so the menu closes
// without a choice and the test fails later, on captions that did not change.
UINT LanguageCommand(QMenu* view, const QString& name)
{
    for (QAction* a : view->actions())
        if (a->menu())
            for (QAction* item : a->menu()->actions())
                if (item->text() == name)
                    return GetActionCommandId(item);
    return 0;
}

// Runs the program twice over the same temporary home. Whatever the second run knows of the
// language and the recent files must have come from the files the first one wrote, because
// registry::Reset() between the two drops what was held in memory.
TEST_F(AppShell, StartUpShowsTheFrameAndShutDownStoresWhatTheNextStartReadsBack)
{
    CMainFrame* frame = Start();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Lumett Ruruz Ovidezuv"));
    EXPECT_EQ(BarTexts(frame).mid(0, 3), (QStringList {QStringLiteral("File"), QStringLiteral("&Edit"), QStringLiteral("View")}));
    // The picture is taken before the switch and compared with one taken after it. Captions that
    // changed in the menu but were not repainted on the bar would pass the text checks and fail
    // here.
    const QImage english = frame->grab().toImage();

    // View > Languages > Deutsch, as the user picks it.
    ChooseFromBar(frame, 2, [](QMenu* view) { return LanguageCommand(view, QStringLiteral("Deutsch")); });
    EXPECT_EQ(BarTexts(frame).mid(0, 3), (QStringList {QStringLiteral("Datei"), QStringLiteral("&Edit"), QStringLiteral("Ansicht")}));
    EXPECT_EQ(FindMenuCommand(frame->GetMenu(), ID_APP_EXIT)->text(), QStringLiteral("Beenden"));
    EXPECT_NE(frame->grab().toImage(), english) << "the menu bar shows the new texts";
    EXPECT_EQ(m_pView->Of(WM_APPFRAME_COMMAND).size(), 0u) << "language commands stay with the frame";

    theApp.AddToRecentFileList(QStringLiteral("/media/one.mp4"));
    theApp.AddToRecentFileList(QStringLiteral("/media/two.mkv"));
    // Closing asks the view and hides the frame; the files are looked at after ExitInstance(),
    // which completes the shut-down.
    frame->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(m_pView->closeQueries, 1);
    theApp.ExitInstance();

    EXPECT_TRUE(QFile::exists(registry::UserFilePath()));
    EXPECT_TRUE(ReadAll(ConfigXml()).contains("/media/two.mkv"));

    // The next start reads the language and the list back.
    registry::Reset();
    // From here on frame and m_pView belong to the second run; the pointers of the first are not
    // used again.
    frame = Start();
    EXPECT_TRUE(theApp.GetLanguageFilePath().endsWith(QStringLiteral("/ger.xml")));
    EXPECT_EQ(BarTexts(frame).first(), QStringLiteral("Datei"));
    // The newest entry comes first: two.mkv was added last and stands at 0, one.mp4 at 1. Position
    // 2 is unused and reads as an empty string, which shows that nothing else was restored.
    EXPECT_EQ(theApp.GetRecentFileList()->GetEntries().mid(0, 3),
        (QStringList {QStringLiteral("/media/two.mkv"), QStringLiteral("/media/one.mp4"), QString()}));
    // One command per installed language; the current one is checked.
    const QList<QAction*> languages = frame->GetLanguagesMenu()->actions();
    // Two, because SetUp() wrote two files into the language folder.
    ASSERT_EQ(languages.size(), 2);
    for (QAction* language : languages)
        EXPECT_EQ(language->isChecked(), language->text() == QStringLiteral("Deutsch")) << language->text().toStdString();
}

// The first start and exit run with the setting absent and must not even create the folder. The
// second run has the setting at 1 and must leave a log there.
TEST_F(AppShell, TheLogIsWrittenOnlyWhenSwitchedOn)
{
    // HOME is redirected as well, and the next assertion stops the test if the log folder is not
    // inside the temporary home. Otherwise the check for a missing folder could meet a real log of
    // the person running the tests.
    qputenv("HOME", m_Home.path().toLocal8Bit());
    const QString folder = GetAppLogFolder();
    ASSERT_TRUE(folder.startsWith(m_Home.path())) << folder.toStdString();
    Start();
    theApp.ExitInstance();
    EXPECT_FALSE(QDir(folder).exists());

    // The test opens the store itself, as no program is running at this point. The value has to be
    // there before Start(), since the lines looked for below are written during InitInstance().
    ASSERT_TRUE(g_SettingsStore.Open(QString()));
    ASSERT_TRUE(g_SettingsStore.SetDWORD(UserSettingPath("Tools", "Log"), 1));
    Start();
    theApp.ExitInstance();
    const QByteArray log = ReadAll(folder + QStringLiteral("/Lumett Ruruz Ovidezuv.log"));
    EXPECT_TRUE(log.contains("CVantorelAppApp::InitInstance()-IN"));
    EXPECT_LT(log.indexOf("\tCreate Template"), log.indexOf("CVantorelAppApp::InitInstance()-OUT"));
    // The start names the installed version before anything else it does.
    const qsizetype version = log.indexOf("Installation Version: " + GetInstallationVersionString().toUtf8() + "\r\n");
    // indexOf() gives -1 for a missing text, and -1 would also satisfy the comparison below. The
    // line must therefore be shown to exist before its place is compared.
    EXPECT_GE(version, 0) << log.left(400).toStdString();
    EXPECT_LT(version, log.indexOf("CVantorelAppApp::InitInstance()-IN"));
}

// All four arguments land in the pending list, switches included, so b.mkv is entry 3 and the
// count is 4. The long path has 7 + 300 + 4 = 311 characters. Reading entry 4, one past the end,
// gives an empty string.
TEST_F(AppShell, CommandLineFilesReachThePendingListAndStartCommandsRunInOrder)
{
    // Longer than the 260-character buffers of old: kept whole.
    const QString longPath = QStringLiteral("/media/") + QString(300, QLatin1Char('x')) + QStringLiteral(".mp4");
    CMainFrame* frame = Start({longPath, QStringLiteral("-loadjlist"), QStringLiteral("-openjoinwnd"), QStringLiteral("b.mkv")});
    ASSERT_EQ(frame->GetPendingFileCount(), 4);
    EXPECT_EQ(frame->GetPendingFile(0), longPath);
    EXPECT_EQ(frame->GetPendingFile(3), QStringLiteral("b.mkv"));
    EXPECT_EQ(frame->GetPendingFile(4), QString());
    // With two files on the line, the last one is the file name that is kept.
    EXPECT_EQ(theApp.GetCommandLineInfo().m_strFileName, QStringLiteral("b.mkv"));
    EXPECT_TRUE(m_pView->Of(WM_APPFRAME_FILES_PENDING).empty()) << "the view opens the command line's file itself";

    QCoreApplication::processEvents();
    const std::vector<WPARAM> commands = m_pView->Of(WM_COMMAND);
    ASSERT_EQ(commands.size(), 2u);
    // The order is fixed by the program and not by the command line: -loadjlist was given before
    // -openjoinwnd, yet the manager is shown first and the list is loaded after that.
    EXPECT_EQ(LOWORD(commands[0]), ID_SHOW_JOIN_MANAGER) << "the join manager first";
    EXPECT_EQ(LOWORD(commands[1]), ID_LOAD_JOIN_LIST);
}

// The program starts with old.mp4 pending. After a drop of three files the count is 3 and not 4,
// so the drop replaces the list and does not add to it, and the view gets one notice for the whole
// drop instead of one for each file.
TEST_F(AppShell, DroppedFilesReplaceThePendingListWholeAndTellTheView)
{
    CMainFrame* frame = Start({QStringLiteral("old.mp4")});
    const QString longPath = m_Home.path() + QLatin1Char('/') + QString(280, QLatin1Char('y')) + QStringLiteral(".mkv");
    QStringList dropped {longPath, m_Home.path() + QStringLiteral("/b.avi"), m_Home.path() + QStringLiteral("/c.ts")};
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& f : dropped)
        urls.append(QUrl::fromLocalFile(f));
    data.setUrls(urls);
    const QPoint at(frame->width() / 2, frame->height() / 2);
    // A drag enters the window before it is dropped, so both events are sent in that order, with
    // the same data and at the same point.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(frame, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(frame, &drop);
    QCoreApplication::processEvents();

    ASSERT_EQ(frame->GetPendingFileCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(frame->GetPendingFile(i), dropped[i]);
    EXPECT_EQ(m_pView->Of(WM_APPFRAME_FILES_PENDING).size(), 1u);
}

// The second start is played by a thread of this process. HandOff() waits for an answer that the
// frame's own thread has to give, so it cannot be called from here; the QTRY macros keep the
// events running meanwhile.
TEST_F(AppShell, ASecondStartHandsItsFilesToTheFirst)
{
    CMainFrame* frame = Start();
    ASSERT_TRUE(theApp.ListenForOtherStarts());
    // A space and a letter outside ASCII, to show that a path arrives whole and unaltered.
    const QStringList files {QStringLiteral("/media/a b.mp4"), QStringLiteral("/media/ü.mkv")};
    // -1 while the thread is still waiting, then 1 for taken or 0 for not taken. It is atomic
    // because this thread polls it while the other one writes it.
    std::atomic<int> handed {-1};
    std::thread second([&] { handed = CSingleInstance::HandOff(files, 5000) ? 1 : 0; });
    QTRY_VERIFY_WITH_TIMEOUT(handed != -1, 5000);
    second.join();
    EXPECT_EQ(handed, 1);
    // HandOff() may return before the frame has queued the files, so the count is waited for and
    // not read once.
    QTRY_COMPARE(frame->GetPendingFileCount(), 2);
    EXPECT_EQ(frame->GetPendingFile(1), files[1]);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_pView->Of(WM_APPFRAME_FILES_PENDING).size(), 1u);

    // A start without files leaves the pending files alone.
    handed = -1;
    std::thread third([&] { handed = CSingleInstance::HandOff({}, 5000) ? 1 : 0; });
    QTRY_VERIFY_WITH_TIMEOUT(handed != -1, 5000);
    third.join();
    // An empty hand-over is still answered with success, but it neither clears the two files nor
    // sends the view a second notice.
    EXPECT_EQ(handed, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->GetPendingFileCount(), 2);
    EXPECT_EQ(m_pView->Of(WM_APPFRAME_FILES_PENDING).size(), 1u);
}

TEST_F(AppShell, FilesOfAStartThatGaveUpWaitingAreNotOpenedByTheFirstToo)
{
    CMainFrame* frame = Start();
    ASSERT_TRUE(theApp.ListenForOtherStarts());
    // The first program's loop is held (a busy machine) past the start's bound: the start
    // opens its files itself, so the late answer must not open them here as well.
    bool handed = true;
    // The bound is 300 ms, and join() blocks this thread for all that time without processing
    // events, so the request cannot be answered and HandOff() returns false. A plain bool will do
    // here, as it is read after the join.
    std::thread late([&] { handed = CSingleInstance::HandOff({QStringLiteral("/media/late.mp4")}, 300); });
    late.join();
    EXPECT_FALSE(handed);

    // A start answered in time still hands over; only its files reach the frame.
    const QStringList files {QStringLiteral("/media/next.mkv")};
    std::atomic<int> next {-1};
    std::thread second([&] { next = CSingleInstance::HandOff(files, 5000) ? 1 : 0; });
    QTRY_VERIFY_WITH_TIMEOUT(next != -1, 5000);
    second.join();
    EXPECT_EQ(next, 1);
    // The event loop has run by now and had its chance to act on the abandoned request. A count of
    // 1, with next.mkv as the entry, proves that late.mp4 was dropped.
    QTRY_COMPARE(frame->GetPendingFileCount(), 1);
    EXPECT_EQ(frame->GetPendingFile(0), files[0]);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_pView->Of(WM_APPFRAME_FILES_PENDING).size(), 1u);
}

// Fault: a second start handed only its files; its switches were dropped (or, had they been
// handed, would have been opened as files).
TEST_F(AppShell, ASecondStartsSwitchesActInTheRunningProgramAndNothingElseIsRun)
{
    CMainFrame* frame = Start();
    ASSERT_TRUE(theApp.ListenForOtherStarts());
    QCoreApplication::processEvents();
    // One hand-over and what it must lead to. The expected noHistory is the state of the
    // CMDLINE_NO_HISTORY flag after the hand-over.
    struct Row {
        QStringList arguments;
        QStringList files;           // what the frame queues for the view
        std::vector<UINT> commands;  // posted to the view, in this order
        bool noHistory;
    };
    // The commands come in the program's own order: in the second row /saveprojectas is given
    // first, but the folder index command runs first. A slash can begin a switch as well as a
    // path, so /saveprojectas is recognised as a switch while /media/x.mp4 stays a file.
    const Row rows[] = {
        {{QStringLiteral("-loadjlist"), QStringLiteral("/media/x.mp4"), QStringLiteral("-openjoinwnd")},
            {QStringLiteral("/media/x.mp4")}, {ID_SHOW_JOIN_MANAGER, ID_LOAD_JOIN_LIST}, false},
        {{QStringLiteral("/saveprojectas"), QStringLiteral("-idxmpegsfolder")}, {}, {ID_INDEX_MPEG_FOLDER, ID_SAVE_PROJECT_AS}, false},
        {{QStringLiteral("-nohistory"), QStringLiteral("/media/y.mkv")}, {QStringLiteral("/media/y.mkv")}, {}, true},
        // Without a file there is nothing for it to keep out: the user's next open is listed.
        {{QStringLiteral("-nohistory"), QStringLiteral("-openjoinwnd")}, {}, {ID_SHOW_JOIN_MANAGER}, false},
        // Unknown switches, another letter case and a folder switch's value: nothing of them
        // runs or opens.
        {{QStringLiteral("-Openjoinwnd"), QStringLiteral("-exec"), QStringLiteral("/media/z.mp4"), QStringLiteral("-settingsdir"),
             QStringLiteral("/tmp")},
            {QStringLiteral("/media/z.mp4")}, {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments.join(u' ').toStdString());
        // All rows share one running program. Without these three steps the flag set by the third
        // row would still be set in the fourth, which expects it clear, and files and messages of
        // earlier rows would be counted again.
        theApp.SetCommandLineFlag(CMDLINE_NO_HISTORY, false);
        frame->ClearPendingFiles();
        m_pView->messages.clear();
        std::atomic<int> handed {-1};
        std::thread second([&] { handed = CSingleInstance::HandOff(row.arguments, 5000) ? 1 : 0; });
        QTRY_VERIFY_WITH_TIMEOUT(handed != -1, 5000);
        second.join();
        ASSERT_EQ(handed, 1);
        // Every row leads to at least one command or one files notice, and the first of them ends
        // the wait. A new row that expects neither would run into the timeout here. The events
        // processed next deliver the rest.
        QTRY_VERIFY(!m_pView->Of(WM_COMMAND).empty() || !m_pView->Of(WM_APPFRAME_FILES_PENDING).empty());
        QCoreApplication::processEvents();
        QStringList pending;
        for (int i = 0; i < frame->GetPendingFileCount(); ++i)
            pending << frame->GetPendingFile(i);
        EXPECT_EQ(pending, row.files);
        std::vector<UINT> commands;
        for (const auto& [message, wParam] : m_pView->messages) {
            if (message == WM_COMMAND) {
                // The command id is the low word of wParam. Collecting the ids while walking
                // through the mixed record also gives the check below its meaning: a files notice
                // must find no command collected before it.
                commands.push_back(LOWORD(wParam));
            } else if (message == WM_APPFRAME_FILES_PENDING) {
                EXPECT_TRUE(commands.empty()) << "the files are opened before the commands run, as at a start";
            }
        }
        EXPECT_EQ(commands, row.commands);
        EXPECT_EQ((theApp.GetCommandLineInfo().m_dwFlags & CMDLINE_NO_HISTORY) != 0, row.noHistory);
    }
    // No row handed over a configuration, so the import of the last part starts from a count of 0.
    EXPECT_EQ(m_pView->imports, 0);

    // A configuration handed by a relative name: its values reach the running program, whose
    // menus then speak the imported language.
    const QString config = m_Home.path() + QStringLiteral("/settings.xml");
    // The elements repeat the path of the user settings, with underscores where the program's name
    // has spaces. The LNG value is the file name of a language in the program's language folder,
    // and the i4 value is read back below as a DWORD.
    WriteAll(config, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<preferences xmlns:dt=\"urn:schemas-microsoft-com:datatypes\">"
                     "<RegistrySettings><HKEY_CURRENT_USER><Software><Tesmark><Lumett_Ruruz_Ovidezuv><View>"
                     "<LNG dt:dt=\"string\">ger.xml</LNG><ShowMenu dt:dt=\"i4\">0</ShowMenu></View>"
                     "</Lumett_Ruruz_Ovidezuv></Tesmark></Software></HKEY_CURRENT_USER></RegistrySettings></preferences>\n");
    // A relative name means something only in the folder of the start that was given it, so
    // HandedArguments() has to make it absolute before it is handed on. The current folder is
    // changed for that one call and put back at once. The program name is left out of the result.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_Home.path()));
    const QStringList handedLine = HandedArguments({QStringLiteral("vantorel"), QStringLiteral("-config"), QStringLiteral("settings.xml")});
    QDir::setCurrent(before);
    EXPECT_EQ(handedLine, (QStringList {QStringLiteral("-config"), config}));
    std::atomic<int> handed {-1};
    std::thread second([&] { handed = CSingleInstance::HandOff(handedLine, 5000) ? 1 : 0; });
    QTRY_VERIFY_WITH_TIMEOUT(handed != -1, 5000);
    second.join();
    ASSERT_EQ(handed, 1);
    // The view is told once the settings are in. Waiting for that makes the captions and the
    // stored value below safe to read.
    QTRY_COMPARE(m_pView->imports, 1);
    EXPECT_EQ(BarTexts(frame).first(), QStringLiteral("Datei"));
    // Starts at 1, so the 0 checked below must have been read from the store.
    DWORD showMenu = 1;
    EXPECT_TRUE(g_SettingsStore.GetDWORD(UserSettingPath("View", "ShowMenu"), &showMenu));
    EXPECT_EQ(showMenu, 0u);
}

// The help pages follow the interface language: its name picks the section of the site.
TEST(HelpLinks, TheLanguageNamePicksTheSectionTheFirstListedNameWins)
{
    // The name is searched for known language names without regard to case: "SWISS GERMAN" gives
    // de. "GERMAN RUSSIAN" holds two of them and gives ru, so the order of the program's list
    // decides and not the order within the name. A language that is not listed, and an empty name,
    // fall back to en.
    const std::pair<QString, const char*> rows[] = {
        {QStringLiteral("English"), "en"},          {QStringLiteral("Deutsch"), "de"},
        {QStringLiteral("SWISS GERMAN"), "de"},     {QStringLiteral("Русский"), "ru"},
        {QStringLiteral("Chinese (Simplified)"), "zh"}, {QStringLiteral("JAPANESE"), "ja"},
        {QStringLiteral("Italiano"), "it"},         {QStringLiteral("Português"), "en"},
        {QStringLiteral("Spanish"), "es"},          {QStringLiteral("GERMAN RUSSIAN"), "ru"},
        {QString(), "en"},
    };
    for (const auto& [name, section] : rows)
        EXPECT_EQ(LanguageSection(name), QString::fromLatin1(section)) << name.toStdString();
    EXPECT_NE(FaqPreviewUrl(QStringLiteral("de")), FaqPreviewUrl(QStringLiteral("en")));
    EXPECT_NE(SupportUrl(QStringLiteral("ru")), SupportUrl(QStringLiteral("en")));
    EXPECT_NE(HowToUrl(QStringLiteral("es")), HowToUrl(QStringLiteral("it")));
}

// Fault: the can't-render notice linked the English help page whatever the language.
TEST_F(AppShell, TheCantRenderNoticeLinksTheHelpPageOfTheChosenLanguage)
{
    CMainFrame* frame = Start();
    const QUrl english(CDialogCantRender::LinkAddress(QString()));
    ChooseFromBar(frame, 2, [](QMenu* view) { return LanguageCommand(view, QStringLiteral("Deutsch")); });
    // The same call as before the switch now gives another address, so the language is looked up
    // at the time of the call and not fixed at start-up.
    const QUrl german(CDialogCantRender::LinkAddress(QString()));
    EXPECT_EQ(german.scheme(), QStringLiteral("https"));
    EXPECT_EQ(german.path(), QUrl(FaqPreviewUrl(QStringLiteral("de"))).path());
    EXPECT_NE(german.path(), english.path());
}

// Fault: the main window's menu items carried no images.
TEST_F(AppShell, MenuItemsCarryTheirOwnImages)
{
    CMainFrame* frame = Start();
    // The images of the commands checked so far. Each new one is compared with all of these, so
    // ten commands make 45 comparisons and two commands that share an image are found wherever
    // they stand in the list.
    std::vector<std::pair<UINT, QImage>> seen;
    for (UINT id : {ID_OPEN_MEDIA_FILE, ID_SAVE_MEDIA_FILE_AS, ID_APP_EXIT, ID_PLAY, ID_PAUSE, ID_EDIT_UNDO, ID_EDIT_REDO,
                    ID_ZOOM_IN, ID_ZOOM_OUT, ID_SHOW_JOIN_MANAGER}) {
        SCOPED_TRACE(id);
        QAction* item = FindMenuCommand(frame->GetMenu(), id);
        ASSERT_NE(item, nullptr);
        ASSERT_FALSE(item->icon().isNull());
        // Drawn at 21 by 20 and brought to ARGB32, so that the alpha of a pixel can be read and
        // two images differ by their pixels and not by their format.
        const QImage image = item->icon().pixmap(QSize(21, 20)).toImage().convertToFormat(QImage::Format_ARGB32);
        int opaque = 0, clear = 0;
        // Sorts the pixels into fully transparent and everything else. An item needs more than ten
        // of both: a blank image has too few of the one, a solid rectangle too few of the other.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ++(qAlpha(image.pixel(x, y)) == 0 ? clear : opaque);
        EXPECT_GT(opaque, 10) << "an empty image";
        EXPECT_GT(clear, 10) << "the magenta key was not made transparent";
        for (const auto& [other, picture] : seen)
            EXPECT_NE(image, picture) << "the same image as command " << other;
        seen.emplace_back(id, image);
    }
    // An item the list names no image for has none.
    QAction* about = FindMenuCommand(frame->GetMenu(), ID_APP_ABOUT);
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->icon().isNull());
}

// No program was started and nothing listens, so HandOff() returns false within its bound of 500
// ms. That result tells the caller to open the files itself.
TEST_F(AppShell, WithoutARunningProgramAStartKeepsItsFiles)
{
    EXPECT_FALSE(CSingleInstance::HandOff({QStringLiteral("/media/a.mp4")}, 500));
}

TEST_F(AppShell, LanguageCommandsAndInfoEntriesOutsideTheirListsAreIgnored)
{
    CMainFrame* frame = Start();
    const QString before = theApp.GetLanguageFilePath();
    const QStringList texts = BarTexts(frame);
    // Two languages: entry 5 does not exist, neither does the last command of the range.
    for (UINT id : {ID_LANGUAGE_FIRST + 5, ID_LANGUAGE_LAST})
        frame->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
    EXPECT_EQ(theApp.GetLanguageFilePath(), before);
    EXPECT_EQ(BarTexts(frame), texts);

    // Index 99 is still taken, while 100 and -1 are refused and change nothing. The count
    // afterwards is 99.
    EXPECT_TRUE(frame->SetInfoEntry(99, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")));
    EXPECT_FALSE(frame->SetInfoEntry(100, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")));
    EXPECT_FALSE(frame->SetInfoEntry(-1, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")));
    EXPECT_EQ(frame->GetInfoEntryCount(), 99);
}

TEST_F(AppShell, TheInfoItemListsTheEntriesUpToTheHighestAndFollowsItsSetting)
{
    CMainFrame* frame = Start();
    // Entry 1 is left unset on purpose. The box still gets three entries, because the count
    // follows the highest index set, 2, and not the number of calls.
    frame->SetInfoEntry(0, QStringLiteral("File"), QStringLiteral("a.mp4"), QString());
    frame->SetInfoEntry(2, QStringLiteral("Video"), QStringLiteral("H.264"), QStringLiteral("1920x1080"));
    ChooseFromBar(frame, 6, [](QMenu*) { return ID_SHOW_INFO; });
    EXPECT_EQ(m_nInfoEntries, 3);
    EXPECT_TRUE(m_pView->Of(WM_APPFRAME_COMMAND).empty());

    QAction* info = FindMenuCommand(frame->GetMenu(), ID_SHOW_INFO);
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->isVisible());
    // Changing the setting does not touch the menu by itself; RebuildSystemMenu() applies it. The
    // action fetched before the call is used after it, so the rebuild has to hide the existing
    // item and not replace it with a new one.
    g_SettingsStore.SetDWORD(UserSettingPath("View", "ShowInfoItemSystemMenu"), 0);
    frame->RebuildSystemMenu();
    EXPECT_FALSE(info->isVisible());
}

TEST_F(AppShell, ClosingWhileAJoinRunsAsksAndNoKeepsTheProgramOpen)
{
    CMainFrame* frame = Start();
    m_pView->joinBusy = true;
    // With No the close stops before the view is asked, so closeQueries stays 0. The question
    // about unsaved work comes only after the one about the running join.
    m_nAnswer = IDNO;
    frame->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame->isVisible());
    ASSERT_EQ(m_Questions.size(), 1);
    EXPECT_TRUE(m_Questions[0].startsWith(QStringLiteral("The joining task is in progress.")));
    EXPECT_EQ(m_pView->closeQueries, 0);
    ASSERT_EQ(m_pView->Of(WM_COMMAND).size(), 1u) << "the hidden join manager is shown";
    EXPECT_EQ(LOWORD(m_pView->Of(WM_COMMAND)[0]), ID_SHOW_JOIN_MANAGER);

    // The join is still running, so the question is asked again and this time answered with Yes;
    // the view is then queried once and the frame closes.
    m_nAnswer = IDYES;
    frame->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(m_pView->closeQueries, 1);
}

// The missing file after the refused exit shows that the recent list is written once the view has
// agreed, and not before. The second exit differs only in the view's consent and does write it.
TEST_F(AppShell, ExitWithACancelledSaveQuestionKeepsEverythingAndTheRecentListUnwritten)
{
    CMainFrame* frame = Start();
    theApp.AddToRecentFileList(QStringLiteral("/media/one.mp4"));
    m_pView->refuseClose = true;
    ChooseFromBar(frame, 0, [](QMenu*) { return ID_APP_EXIT; });
    EXPECT_EQ(m_pView->closeQueries, 1);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(QFile::exists(ConfigXml()));

    m_pView->refuseClose = false;
    ChooseFromBar(frame, 0, [](QMenu*) { return ID_APP_EXIT; });
    EXPECT_FALSE(frame->isVisible());
    EXPECT_TRUE(QFile::exists(ConfigXml()));
}

TEST_F(AppShell, SessionEndAsksAndStoresButClosesOnlyWhenTheSessionEnds)
{
    CMainFrame* frame = Start();
    theApp.AddToRecentFileList(QStringLiteral("/media/one.mp4"));
    m_pView->refuseClose = true;
    // The refusal of the view becomes the answer to the session. The frame stays open, just as
    // after a refused close.
    EXPECT_FALSE(frame->QueryEndSession()) << "the user cancelled: the session end is refused";
    EXPECT_TRUE(frame->isVisible());

    m_pView->refuseClose = false;
    EXPECT_TRUE(frame->QueryEndSession());
    EXPECT_TRUE(frame->isVisible()) << "the session may still be cancelled by another program";
    EXPECT_TRUE(ReadAll(ConfigXml()).contains("/media/one.mp4"));

    // The view is not asked again: closeQueries remains at 2, one for each QueryEndSession()
    // above.
    frame->CloseWithoutQuestions();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(m_pView->closeQueries, 2);
}

TEST_F(AppShell, ABusyFrameDropsInputButStillPassesCommandsToTheView)
{
    CMainFrame* frame = Start();
    // While busy, the click is thrown away for good and does not arrive later. The menu command is
    // different: it reaches the view, exactly once, with the id in the low word of wParam.
    frame->SetBusy(TRUE);
    QTest::mouseClick(m_pView, Qt::LeftButton, {}, QPoint(20, 20));
    ChooseFromBar(frame, 0, [](QMenu*) { return UINT(ID_OPEN_MEDIA_FILE); });
    EXPECT_EQ(m_pView->clicks, 0);
    frame->SetBusy(FALSE);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_pView->Of(WM_APPFRAME_COMMAND), std::vector<WPARAM> {MAKEWPARAM(ID_OPEN_MEDIA_FILE, 0)});
    // The same click as before, now counted. This proves that the first one was lost because of
    // the busy state and not because it missed the view.
    QTest::mouseClick(m_pView, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(m_pView->clicks, 1);
}

// The view hears of every move, in the two-camera layout too (a progress window follows the main
// window there); only the second camera's own window is left where it is in that layout.
TEST_F(AppShell, MovingTheFrameTellsTheViewAndMovesTheSecondCameraUnlessItShowsTwoCameras)
{
    CMainFrame* frame = Start();
    // Showing the frame can cause moves of its own. They are delivered first and then cleared
    // away, so that the counts below come from the test's moves alone.
    QCoreApplication::processEvents();
    m_pView->moves.clear();
    m_pView->cameraMoves = 0;
    frame->move(frame->pos() + QPoint(30, 20));
    QCoreApplication::processEvents();
    ASSERT_EQ(m_pView->moves.size(), 1u);
    const QPoint client = frame->mapToGlobal(QPoint(0, 0));
    // The view is given the client corner in global coordinates, x in the low word and y in the
    // high one, and not the position of the frame with its border.
    EXPECT_EQ(m_pView->moves[0], MAKELPARAM(static_cast<uint32_t>(client.x()), static_cast<uint32_t>(client.y())));

    EXPECT_EQ(m_pView->cameraMoves, 1) << "the second camera's window follows";

    m_pView->twoCameras = true;
    frame->move(frame->pos() + QPoint(30, 20));
    QCoreApplication::processEvents();
    ASSERT_EQ(m_pView->moves.size(), 2u) << "no notice in the two-camera layout";
    const QPoint moved = frame->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(m_pView->moves[1], MAKELPARAM(static_cast<uint32_t>(moved.x()), static_cast<uint32_t>(moved.y())));
    EXPECT_EQ(m_pView->cameraMoves, 1);
}

TEST_F(AppShell, TheFrameIsSizedByTheViewsLayoutAndTellsItWhenMaximisedOrRestored)
{
    // Replaces the factory of SetUp() before Start(), because the frame asks the view for its
    // least size while it starts. The result is the client size plus the frame's margins: left and
    // right are added to 1300, top to 700.
    SetShellViewFactory([this] {
        m_pView = new RecordingView;
        m_pView->least = QSize(1300, 700);
        return m_pView;
    });
    CMainFrame* frame = Start();
    const QMargins margins = frame->contentsMargins();
    EXPECT_EQ(frame->minimumSize(), QSize(margins.left() + margins.right() + 1300, margins.top() + 700));

    // Start-up may already have moved the camera window, so the check is made against this value.
    // How many moves a change of state causes is left open; there must be at least one more.
    int cameraMoves = m_pView->cameraMoves;
    frame->setWindowState(Qt::WindowMaximized);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_pView->maximized, 1);
    EXPECT_EQ(m_pView->restored, 0);
    EXPECT_GT(m_pView->cameraMoves, cameraMoves) << "the second camera's window follows";
    frame->setWindowState(Qt::WindowNoState);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_pView->maximized, 1);
    EXPECT_EQ(m_pView->restored, 1);
    // Minimised is neither: the layout keeps what it had.
    frame->setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_pView->maximized, 1);
    EXPECT_EQ(m_pView->restored, 1);
    // A view that lays both cameras out itself has no window to move.
    m_pView->twoCameras = true;
    cameraMoves = m_pView->cameraMoves;
    // Coming back from minimised counts as restored, so the counter goes from 1 to 2, although
    // minimising itself told the view nothing.
    frame->setWindowState(Qt::WindowNoState);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_pView->restored, 2);
    EXPECT_EQ(m_pView->cameraMoves, cameraMoves);
}

TEST_F(AppShell, ClearHistoryAsksAndYesEmptiesTheStoredList)
{
    CMainFrame* frame = Start();
    CRecentFileListAdv* list = theApp.GetRecentFileList();
    list->Add(QStringLiteral("/media/a.mp4"));
    list->Add(QStringLiteral("/media/c.mp4"));
    // Written by hand so that the file exists and can be compared byte for byte after the answer
    // No.
    ASSERT_TRUE(list->WriteList());
    const QByteArray stored = ReadAll(ConfigXml());

    m_nAnswer = IDNO;
    ChooseFromBar(frame, 0, [](QMenu*) { return ID_CLEAR_RECENT_HISTORY; });
    ASSERT_EQ(m_Questions.size(), 1);
    EXPECT_EQ(m_Questions[0], QStringLiteral("Are you sure you would like to clear recent file list?"));
    EXPECT_EQ(ReadAll(ConfigXml()), stored);
    // c.mp4 was added last and therefore stands at the top; it still being there shows that the
    // list in memory was kept as well.
    EXPECT_EQ(list->GetEntry(0), QStringLiteral("/media/c.mp4"));

    m_nAnswer = IDYES;
    ChooseFromBar(frame, 0, [](QMenu*) { return ID_CLEAR_RECENT_HISTORY; });
    EXPECT_EQ(list->GetEntry(0), QString());
    EXPECT_FALSE(ReadAll(ConfigXml()).contains("/media/"));
    // The menu then offers the disabled placeholder.
    QMenu* recent = frame->GetRecentFilesMenu();
    // The menu is filled by this call, which the test makes itself because it does not open the
    // submenu.
    theApp.UpdateRecentFileMenu(recent);
    EXPECT_EQ(recent->actions().first()->text(), QStringLiteral("Recent Files"));
    EXPECT_FALSE(recent->actions().first()->isEnabled());
}

TEST(SplashScreen, ShowsOnTheUserInterfaceThreadAboveAllAndAnyTimerClosesIt)
{
    // A QPointer becomes null when its object is destroyed, so the last check proves that the
    // splash was deleted and not merely hidden.
    QPointer<SplashDlg> splash = ShowSplashDialog();
    ASSERT_TRUE(splash);
    EXPECT_EQ(splash->thread(), QCoreApplication::instance()->thread());
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(splash->size(), QSize(425, 159));
    EXPECT_TRUE(splash->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(splash->HasTimer(kSplashTimer));
    splash->SendMessage(WM_TIMER, 77);
    QCoreApplication::processEvents();
    // processEvents() does not carry out deletions requested with deleteLater(), so they are sent
    // explicitly. Without this the pointer would still be set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(splash);
}

// Records every message that reaches it.
class OwnerWnd : public CWnd {
public:
    std::vector<UINT> messages;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        messages.push_back(message);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST(FullscreenWindow, HandsMouseInputToItsOwnerAndReusesItsWindow)
{
    OwnerWnd owner;
    CFullscreenWnd full(&owner);
    // Constructing the object makes no window; the first ShowFullscreen() does.
    EXPECT_FALSE(full.IsCreated());
    full.ShowFullscreen();
    ASSERT_TRUE(full.IsCreated());
    // Kept for comparison: hiding and showing again must give the same handle, so HideFullscreen()
    // may not destroy the window.
    const HWND first = full.GetSafeHwnd();
    EXPECT_TRUE(full.IsCursorVisible());

    QTest::mouseDClick(&full, Qt::LeftButton, {}, QPoint(10, 10));
    // An angle of 120 is one notch of a usual wheel.
    QWheelEvent wheel(QPointF(10, 10), QPointF(full.mapToGlobal(QPoint(10, 10))), QPoint(), QPoint(0, 120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&full, &wheel);
    EXPECT_TRUE(owner.messages.empty()) << "posted, not sent";
    QCoreApplication::processEvents();
    EXPECT_NE(std::find(owner.messages.begin(), owner.messages.end(), WM_LBUTTONDBLCLK), owner.messages.end());
    EXPECT_NE(std::find(owner.messages.begin(), owner.messages.end(), WM_MOUSEWHEEL), owner.messages.end());

    full.HideFullscreen();
    EXPECT_FALSE(full.isVisible());
    full.ShowFullscreen();
    EXPECT_EQ(full.GetSafeHwnd(), first);
    full.SetCursorVisible(FALSE);
    EXPECT_EQ(full.cursor().shape(), Qt::BlankCursor);
}

} // namespace

// The box shows the version the installed machine settings hold, not "Unknown".
TEST_F(AppShell, HelpAboutOpensTheAboutBoxWithTheInstalledVersion)
{
    // The machine settings the build writes beside the program, as an installed program reads them.
    const QString machineFile = QStringLiteral(VANTOREL_BIN_DIR "/machine-registry.json");
    // Replaces the reset done in SetUp(), this time with the machine settings file. It has to come
    // before Start(), so that the program finds the version when it opens the box.
    registry::Reset({}, machineFile);
    QFile machine(machineFile);
    ASSERT_TRUE(machine.open(QIODevice::ReadOnly));
    // Takes the expected version from the file itself, so the test need not change with each
    // version. The match is asserted, because without one captured(1) would be empty and the
    // comparison would mean nothing.
    const QRegularExpressionMatch installed =
        QRegularExpression(QStringLiteral(R"re("name":\s*"Version",\s*"type":\s*"REG_SZ",\s*"data":\s*"([^"]+)")re"))
            .match(QString::fromUtf8(machine.readAll()));
    ASSERT_TRUE(installed.hasMatch());
    CMainFrame* frame = Start();
    ChooseFromBar(frame, 6, [](QMenu*) { return ID_APP_ABOUT; });
    EXPECT_EQ(m_nAboutBoxes, 1);
    EXPECT_EQ(m_strAboutVersion, QStringLiteral("Installed version: ") + installed.captured(1));
    // Drawn: the white text on the box's blue.
    int white = 0;
    // Each pixel with a lightness above 200 of 255 adds 1. More than 20 are needed, which a line
    // that has its text but is painted in the background colour would not reach.
    for (int y = 0; y < m_AboutVersionPicture.height(); ++y)
        for (int x = 0; x < m_AboutVersionPicture.width(); ++x)
            white += m_AboutVersionPicture.pixelColor(x, y).lightness() > 200;
    EXPECT_GT(white, 20);
}

// The menus as the shipped English file names them: no caption twice in one menu, one tick's
// worth of items under Time Format, no placeholder images, and Info greyed while it has nothing
// to list.
TEST_F(AppShell, ShippedEnglishMenusNameEachItemOnceAndShowNothingEmpty)
{
    const QString shipped = QFileInfo(QStringLiteral(VANTOREL_EXE)).absolutePath() + QStringLiteral("/Lang_Splitter/eng.xml");
    ASSERT_TRUE(QFile::exists(shipped)) << shipped.toStdString();
    // QFile::copy() does not overwrite an existing file, so the short English file written by
    // SetUp() has to go first. The copy must be in place before Start() builds the menus.
    QFile::remove(m_Program + QStringLiteral("/Lang_Splitter/eng.xml"));
    ASSERT_TRUE(QFile::copy(shipped, m_Program + QStringLiteral("/Lang_Splitter/eng.xml")));
    CMainFrame* frame = Start();

    // Position 58 of the strip belongs to no command: it holds the placeholder glyph.
    const QImage placeholder = LoadMenuIcon(58).pixmap(QSize(21, 20)).toImage();
    // Held in a std::function and captured by reference so that it can call itself for submenus.
    // The captions are collected anew for each menu, so the same caption may appear in two
    // different menus. Separators and hidden items are skipped, and a hidden item's submenu with
    // them.
    std::function<void(QMenu*)> walk = [&walk, &placeholder](QMenu* menu) {
        QStringList captions;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            EXPECT_FALSE(captions.contains(a->text())) << a->text().toStdString() << " twice in " << menu->title().toStdString();
            captions << a->text();
            if (!a->icon().isNull()) {
                EXPECT_NE(a->icon().pixmap(QSize(21, 20)).toImage(), placeholder) << a->text().toStdString();
            }
            if (a->menu())
                walk(a->menu());
        }
    };
    walk(frame->GetMenu());

    QAction* saveAs = FindMenuCommand(frame->GetMenu(), ID_SAVE_JOIN_LIST_AS);
    ASSERT_NE(saveAs, nullptr);
    EXPECT_EQ(saveAs->text(), QStringLiteral("Save Join List As..."));

    QMenu* view = frame->GetMenu()->actions().at(2)->menu();
    ASSERT_NE(view, nullptr);
    QMenu* timeFormat = view->actions().at(1)->menu();
    ASSERT_NE(timeFormat, nullptr);
    EXPECT_EQ(timeFormat->title(), QStringLiteral("Time Format"));
    std::vector<UINT> ids;
    // Every action is taken, so the comparison fails on an additional item or a changed order and
    // not just on a missing one.
    for (QAction* a : timeFormat->actions())
        ids.push_back(GetActionCommandId(a));
    EXPECT_EQ(ids, (std::vector<UINT>{ID_TIME_MODE, ID_TIME_AND_FRAMES}));
    QAction* thumbnails = FindMenuCommand(view, ID_SHOW_FRAME_THUMBNAILS);
    ASSERT_NE(thumbnails, nullptr);
    EXPECT_EQ(thumbnails->text(), QStringLiteral("Frames Thumbnails"));

    // Pictures are written only when the variable names a folder; without it the test leaves
    // nothing behind. The number in the file name is the position in the bar.
    if (const QString dir = qEnvironmentVariable("VANTOREL_SCREENSHOT_DIR"); !dir.isEmpty()) {
        const QList<QAction*> top = frame->GetMenu()->actions();
        for (int i : {0, 2, 6})
            top.at(i)->menu()->grab().save(QDir(dir).filePath(QStringLiteral("menu-%1.png").arg(i)));
        timeFormat->grab().save(QDir(dir).filePath(QStringLiteral("menu-time-format.png")));
    }
    // The help links that open nothing are not offered.
    for (UINT link : {ID_ASK_FOR_SUPPORT, ID_ONLINE_FORUM, ID_ONLINE_HOWTO, ID_PRODUCTS_COMPARISON})
        EXPECT_EQ(FindMenuCommand(frame->GetMenu(), link), nullptr) << link;
    QAction* info = FindMenuCommand(frame->GetMenu(), ID_SHOW_INFO);
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->isEnabled());
    // The runner returns the command without regard to the greyed item, so this checks the frame
    // itself: with no entries it must not open the box.
    ChooseFromBar(frame, 6, [](QMenu*) { return ID_SHOW_INFO; });
    EXPECT_EQ(m_nInfoEntries, -1) << "no empty box";
    frame->SetInfoEntry(0, QStringLiteral("File"), QStringLiteral("a.mp4"), QString());
    // Setting the first entry enables the item at once; no RebuildSystemMenu() is needed for that.
    EXPECT_TRUE(info->isEnabled());
}
