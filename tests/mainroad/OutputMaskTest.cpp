// The output-name mask from the user's side: set on the output files page, proposed by the save
// dialog of Ctrl+S, written under that name, and still in use after a restart from the same home.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "app/AppServices.h"
#include "app/FrameCommands.h"
#include "core/XmlSettingsStore.h"
#include "batch/TaskListDialog.h"
#include "dialogs/RunDialogs.h"
#include "dialogs/SeparateInitialPath.h"
#include "prefs/CommonPreferencesDialog.h"
#include "platform/win/Edit.h"
#include "prefs/OutputFilesMaskDlg.h"
#include "workspace/BatchManagerWindow.h"

namespace {

// Each test starts and quits the program itself, on a home of its own.
class OutputMask : public MainWindowTest {
protected:
    static void SetUpTestSuite() {}
    static void TearDownTestSuite() {}
    void SetUp() override
    {
        MainWindowTest::SetUp();
        SetFileDialogHook([this](const FileDialogRequest& request, QStringList& chosen) {
            if (request.open) {
                chosen = QStringList {openAnswer};
                return SHELL_IDOK;
            }
            // The user keeps the name the dialog proposes (or types one) and saves into the
            // output folder.
            proposed = request.options ? request.options->FileName() : QFileInfo(request.initialPath).fileName();
            chosen = QStringList {out.filePath(typed.isEmpty() ? proposed : std::exchange(typed, QString()))};
            return SHELL_IDOK;
        });
    }
    void TearDown() override
    {
        if (theApp.GetMainFrame()) {
            if (Parts())
                Parts()->Opening().CloseMediaFile();
            theApp.ExitInstance();
        }
        SetModalDialogHook(nullptr);
        SetFileDialogHook(nullptr);
    }

    bool Start() { return mainroad::StartProgram(home); }
    void Quit()
    {
        // The marks are changes of the project: Don't Save, as the masks are what is tested.
        yesNoAnswer = IDNO;
        Frame().close();
        ASSERT_TRUE(QTest::qWaitFor([] { return !theApp.GetMainFrame() || !theApp.GetMainFrame()->isVisible(); }, 10000));
        theApp.ExitInstance();
    }

    // Ctrl+S (File > Save Media File As on X) on a marked file; the run's outcome.
    int SaveWithCtrlS()
    {
        QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            EXPECT_TRUE(ChooseFromFileMenu(ID_SAVE_MEDIA_FILE_AS));
        else
            Key(Qt::Key_S, Qt::ControlModifier);
        if (finished.isEmpty() && !finished.wait(60000))
            return -1;
        return finished.takeFirst().at(0).toInt();
    }

    // Ticks "Use mask" on the output files page and types mask; Close keeps it.
    void EnableMask(const QString& mask)
    {
        COutputFilesMaskDlg* page = OpenPreferencesPage<COutputFilesMaskDlg>();
        ASSERT_TRUE(page);
        CWnd* enable = page->Control(IDC_MASK_ENABLE);
        if (!page->IsMaskEnableChecked())
            QTest::mouseClick(enable, Qt::LeftButton, Qt::NoModifier, enable->rect().center());
        QCoreApplication::processEvents();
        CEdit* edit = &page->MaskBox().Edit();
        edit->setFocus();
        edit->SetSel(0, -1);
        QTest::keyClicks(edit, mask);
        ASSERT_TRUE(page->IsMaskEnableChecked());
        ClosePreferences();
    }
    int SaveAllFragments()
    {
        QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
        EXPECT_TRUE(ChooseFromFileMenu(ID_SAVE_ALL_FRAGMENTS_AS));
        if (finished.isEmpty() && !finished.wait(60000))
            return -1;
        return finished.takeFirst().at(0).toInt();
    }

    QTemporaryDir home;
    QString proposed;
    QString typed;  // a name the user types over the proposal, once
};

} // namespace

TEST_F(OutputMask, SavesAreNamedByTheMaskAlsoAfterARestart)
{
    const QString fixture = QStringLiteral("mkv_h264_aac.mkv");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    ASSERT_TRUE(Start());
    // On the page: tick "Use mask", type the mask; Close saves the preference file.
    COutputFilesMaskDlg* page = OpenPreferencesPage<COutputFilesMaskDlg>();
    ASSERT_TRUE(page);
    CWnd* enable = page->Control(IDC_MASK_ENABLE);
    QTest::mouseClick(enable, Qt::LeftButton, Qt::NoModifier, enable->rect().center());
    QCoreApplication::processEvents();
    CEdit* edit = &page->MaskBox().Edit();
    edit->setFocus();
    edit->SetSel(0, -1);
    QTest::keyClicks(edit, QStringLiteral("[source]_part[n:2]"));
    ASSERT_TRUE(page->IsMaskEnableChecked());
    ClosePreferences();

    const QString expected = QStringLiteral("mkv_h264_aac_part01.mkv");
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first start" : "second start");
        if (run == 1) {
            Quit();
            ASSERT_TRUE(Start());
            QFile::remove(out.filePath(expected));
        }
        ASSERT_TRUE(OpenThroughMenu(FixturePath(fixture)));
        MarkFragmentCut(20, 40);
        proposed.clear();
        ASSERT_EQ(SaveWithCtrlS(), 0) << boxes.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(proposed, expected);
        EXPECT_TRUE(QFileInfo::exists(out.filePath(expected)));
        Parts()->Opening().CloseMediaFile();
    }
}

TEST_F(OutputMask, TheSaveDialogsBoxesReachThePageAndThePreferenceFile)
{
    const QString fixture = QStringLiteral("mkv_h264_aac.mkv");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    ASSERT_TRUE(Start());
    COutputFilesMaskDlg* page = View().OutputNames().GetOutputMaskPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(OpenThroughMenu(FixturePath(fixture)));

    // The user ticks "Browse output file(s)" and "Use mask" in the dialog, then cancels it.
    QString nameWithMask;
    SetFileDialogHook([&](const FileDialogRequest& request, QStringList&) {
        if (CFileDialogOptions* o = request.options) {
            o->Click(IDC_SAVEFILE_BROWSE_OUTPUT);
            o->Click(IDC_SAVEFILE_USE_MASK);
            nameWithMask = o->FileName();
        }
        return SHELL_IDCANCEL;
    });
    Key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !nameWithMask.isEmpty(); }, 60000));
    EXPECT_EQ(nameWithMask, QStringLiteral("mkv_h264_aac_0001.mkv")) << "the page's default mask";
    EXPECT_TRUE(page->IsMaskEnableChecked());
    EXPECT_TRUE(page->IsBrowseOutputChecked());

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(GetConfigFilePath(QStringLiteral("config.xml")).toLocal8Bit().constData()));
    const pugi::xml_node options =
        doc.child("preferences").find_child_by_attribute("options", "type", "OUTPUT_MASK");
    EXPECT_STREQ(options.attribute("enabled").value(), "1");
    EXPECT_STREQ(options.attribute("browseoutput").value(), "1");
}

TEST_F(OutputMask, TheSaveDialogOpensInTheFolderThePageChose)
{
    const QString fixture = QStringLiteral("mkv_h264_aac.mkv");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    ASSERT_TRUE(Start());
    COutputFilesMaskDlg* page = View().OutputNames().GetOutputMaskPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(OpenThroughMenu(FixturePath(fixture)));
    const QString source = QFileInfo(FixturePath(fixture)).absolutePath() + QLatin1Char('/');
    QTemporaryDir specified;
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("options");
    node.append_attribute("of_path") = specified.path().toUtf8().constData();
    const struct {
        const char* location;
        QString folder;
    } rows[] = {{"0", source}, {"2", specified.path() + QLatin1Char('/')}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.location);
        node.remove_attribute("of_location");
        node.append_attribute("of_location") = row.location;
        ASSERT_TRUE(page->LoadFromXML(node));
        EXPECT_EQ(View().OutputNames().GetOutputFolder(View().OpenedFile().GetInputFileName()), row.folder);
        QString offered;
        SetFileDialogHook([&](const FileDialogRequest& request, QStringList&) {
            offered = request.initialPath;
            return SHELL_IDCANCEL;
        });
        Key(Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !offered.isEmpty(); }, 60000));
        EXPECT_EQ(offered, row.folder + QStringLiteral("mkv_h264_aac_0001.mkv"));
    }
}

// A name given from elsewhere (a project's output) at the first proposal opens the save dialog
// in that name's folder when the page follows the last output's folder; the dialog learns
// whether the source has more than one picture and sound stream.
TEST_F(OutputMask, AGivenNameOpensTheDialogInItsFolderAndTheStreamCountIsPassed)
{
    const struct {
        const char* fixture;
        uint32_t severalStreams;
    } rows[] = {{"mkv_h264_aac.mkv", 1}, {"mp4_h264_anamorphic.mp4", 0}};
    for (const auto& row : rows)
        VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(row.fixture));
    ASSERT_TRUE(Start());
    COutputFilesMaskDlg* page = View().OutputNames().GetOutputMaskPage();
    ASSERT_TRUE(page);
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child("options");
    node.append_attribute("of_location") = "1";
    ASSERT_TRUE(page->LoadFromXML(node));
    // Each dialog is cancelled: the numbering stays at its start.
    yesNoAnswer = IDNO;  // the marks of the first file are not kept as a project
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fixture);
        const QString fixture = QString::fromLatin1(row.fixture);
        // The last save went elsewhere.
        QTemporaryDir last, given;
        CDialogSeparateInitialPath(g_SettingsStore, false, QString(), QString(), QString(), nullptr, DLG_SAVEFILE_KEY)
            .RememberFolder(last.path());
        ASSERT_TRUE(OpenThroughMenu(FixturePath(fixture)));
        MarkFragmentCut(10, 20);
        const QString name = given.filePath(QStringLiteral("given.mkv"));
        View().OpenedFile().SetOutputFileName(name);
        QString offered;
        uint32_t several = 99;
        SetFileDialogHook([&](const FileDialogRequest& request, QStringList&) {
            offered = request.initialPath;
            if (auto* dialog = dynamic_cast<CDialogSaveFile*>(request.options))
                several = dialog->GetSaveOptions().severalStreams;
            return SHELL_IDCANCEL;
        });
        ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_MEDIA_FILE_AS));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !offered.isEmpty(); }, 60000));
        EXPECT_EQ(offered, name);
        EXPECT_EQ(several, row.severalStreams);
    }
}

TEST_F(OutputMask, CustomizeShowsThePageAndTheNameFollowsIt)
{
    const QString fixture = QStringLiteral("mkv_h264_aac.mkv");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    ASSERT_TRUE(Start());
    COutputFilesMaskDlg* page = View().OutputNames().GetOutputMaskPage();
    ASSERT_TRUE(page);
    page->SetMaskEnableCheck(true);
    ASSERT_TRUE(OpenThroughMenu(FixturePath(fixture)));

    // In the page's own window the user types another mask and closes it.
    bool pageShown = false;
    onDialog = [&](CDialog* d) {
        pageShown = d->isAncestorOf(page) && page->isVisible();
        CEdit* edit = &page->MaskBox().Edit();
        edit->setFocus();
        edit->SetSel(0, -1);
        QTest::keyClicks(edit, QStringLiteral("take[n:3]"));
        auto* close = d->findChild<QPushButton*>(QStringLiteral("closeButton"));
        if (close)
            QTest::mouseClick(close, Qt::LeftButton);
        return int(IDOK);
    };
    QString named;
    SetFileDialogHook([&](const FileDialogRequest& request, QStringList&) {
        if (CFileDialogOptions* o = request.options) {
            o->Click(IDC_SAVEFILE_CUSTOMIZE);
            named = o->FileName();
        }
        return SHELL_IDCANCEL;
    });
    Key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !named.isEmpty(); }, 60000));
    onDialog = nullptr;
    EXPECT_TRUE(pageShown);
    EXPECT_EQ(named, QStringLiteral("take001.mkv"));
    EXPECT_EQ(page->GetMask(), QStringLiteral("take[n:3]"));
    EXPECT_FALSE(page->isVisible()) << "the page went back to its window";
}

// With the mask on, the name the last file was saved under (typed by the user) is no proposal for
// the next file: its name comes from the mask too, and a save of every fragment names each file
// by the mask.
TEST_F(OutputMask, TheNextFilesProposalsComeFromTheMaskNotTheLastOutput)
{
    const QString first = QStringLiteral("mkv_h264_aac.mkv"), second = QStringLiteral("mkv_h264_ac3.mkv");
    VANTOREL_REQUIRE_FIXTURE(first);
    VANTOREL_REQUIRE_FIXTURE(second);
    ASSERT_TRUE(Start());
    EnableMask(QStringLiteral("[source]_part[n:2]"));
    ASSERT_TRUE(OpenThroughMenu(FixturePath(first)));
    MarkFragmentCut(20, 40);
    typed = QStringLiteral("reloaded.mkv");
    ASSERT_EQ(SaveWithCtrlS(), 0) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(proposed, QStringLiteral("mkv_h264_aac_part01.mkv"));
    ASSERT_TRUE(QFileInfo::exists(out.filePath(QStringLiteral("reloaded.mkv"))));

    ASSERT_TRUE(OpenThroughMenu(FixturePath(second)));
    MarkFragmentCut(20, 40);
    ASSERT_EQ(SaveWithCtrlS(), 0) << boxes.join(QLatin1Char('|')).toStdString();
    // The numbering goes on across files.
    EXPECT_EQ(proposed, QStringLiteral("mkv_h264_ac3_part02.mkv")) << "the last output was proposed";
    EXPECT_TRUE(QFileInfo::exists(out.filePath(QStringLiteral("mkv_h264_ac3_part02.mkv"))));

    yesNoAnswer = IDNO;  // the cut fragment stays out
    ASSERT_EQ(SaveAllFragments(), 0) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(proposed.startsWith(QStringLiteral("mkv_h264_ac3_part"))) << proposed.toStdString();
    QStringList parts = QDir(out.path()).entryList({QStringLiteral("mkv_h264_ac3_part*.mkv")}, QDir::Files, QDir::Name);
    EXPECT_EQ(parts.size(), 3) << parts.join(QLatin1Char(' ')).toStdString();  // the save's, then one per kept fragment
    Parts()->Opening().CloseMediaFile();
}

// Without the mask a save of every fragment proposes "<source>_" and numbers the files after it:
// "mkv_h264_aac_0001.mkv", never the source's name run into its number.
TEST_F(OutputMask, EveryFragmentsFilesAreNumberedAfterTheSourcesName)
{
    const QString fixture = QStringLiteral("mkv_h264_aac.mkv");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(OpenThroughMenu(FixturePath(fixture)));
    MarkFragmentCut(20, 40);
    yesNoAnswer = IDNO;
    ASSERT_EQ(SaveAllFragments(), 0) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(proposed, QStringLiteral("mkv_h264_aac_.mkv"));
    const QStringList files = QDir(out.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files, (QStringList {QStringLiteral("mkv_h264_aac_0001.mkv"), QStringLiteral("mkv_h264_aac_0002.mkv")}));
    Parts()->Opening().CloseMediaFile();
}

// Fault: with the mask on, the edit added to the batch a second time was proposed the name the
// first task already writes.
TEST_F(OutputMask, AnEditAddedToTheBatchAgainIsProposedANameNoTaskWrites)
{
    const QString fixture = QStringLiteral("mkv_h264_aac.mkv");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    ASSERT_TRUE(Start());
    EnableMask(QStringLiteral("[source]_part[n:2]"));
    ASSERT_TRUE(OpenThroughMenu(FixturePath(fixture)));
    MarkFragmentCut(20, 40);
    CTaskListDialog* batch = View().BatchManagerWindow().GetBatchManager();
    ASSERT_TRUE(batch);
    QStringList proposals;
    for (int i = 1; i <= 2; ++i) {
        proposed.clear();
        ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_ADD_EDIT_AS_BATCH_TASK));
        ASSERT_TRUE(QTest::qWaitFor([&] { return batch->GetTaskCount() == i; }, 5000)) << boxes.join(u'|').toStdString();
        proposals << proposed;
    }
    EXPECT_EQ(proposals.at(0), QStringLiteral("mkv_h264_aac_part01.mkv"));
    EXPECT_NE(proposals.at(1), proposals.at(0)) << "the second task would overwrite the first one's file";
    const QVL_TimeLine* tasks[2] = {};
    ASSERT_TRUE(batch->GetTask(0, &tasks[0]) && batch->GetTask(1, &tasks[1]) && tasks[0] && tasks[1]);
    EXPECT_NE(tasks[0]->groups.front().output, tasks[1]->groups.front().output);
    batch->ClearTaskList();
}

// Each name the user accepts moves the numbering on: the next proposal is the mask's next number,
// never the one just offered again.
TEST_F(OutputMask, AnAcceptedNameMovesTheNumberingOn)
{
    const QString fixture = QStringLiteral("mkv_h264_aac.mkv");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    ASSERT_TRUE(Start());
    EnableMask(QStringLiteral("[source]_part[n:2]"));
    ASSERT_TRUE(OpenThroughMenu(FixturePath(fixture)));
    MarkFragmentCut(20, 40);
    CTaskListDialog* batch = View().BatchManagerWindow().GetBatchManager();
    ASSERT_TRUE(batch);
    // File > Save Media File As: the dialog comes each time.
    const auto saveAs = [this] {
        QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
        EXPECT_TRUE(ChooseFromFileMenu(ID_SAVE_MEDIA_FILE_AS));
        return (!finished.isEmpty() || finished.wait(60000)) ? finished.takeFirst().at(0).toInt() : -1;
    };
    QStringList proposals;
    for (const char* name : {"one.mkv", "two.mkv"}) {
        typed = QString::fromLatin1(name);
        ASSERT_EQ(saveAs(), 0) << boxes.join(QLatin1Char('|')).toStdString();
        proposals << proposed;
    }
    typed = QStringLiteral("three.mkv");
    ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_ADD_EDIT_AS_BATCH_TASK));
    ASSERT_TRUE(QTest::qWaitFor([&] { return batch->GetTaskCount() == 1; }, 5000)) << boxes.join(u'|').toStdString();
    proposals << proposed;
    // The task's accepted name moved the numbering on too. Were the save to ask whether to run
    // the edit or the queue, with the task waiting: the edit.
    onDialog = [](CDialog* d) {
        if (!qobject_cast<CDialogAskBeforeTrim*>(d))
            return int(IDCANCEL);
        d->SendMessage(WM_COMMAND, IDC_ASK_CURRENT, 0);
        d->SendMessage(WM_COMMAND, IDC_ASK_START, 0);
        return 1;
    };
    typed = QStringLiteral("four.mkv");
    ASSERT_EQ(saveAs(), 0) << boxes.join(QLatin1Char('|')).toStdString();
    proposals << proposed;
    EXPECT_EQ(proposals, (QStringList {QStringLiteral("mkv_h264_aac_part01.mkv"), QStringLiteral("mkv_h264_aac_part02.mkv"),
                                       QStringLiteral("mkv_h264_aac_part03.mkv"), QStringLiteral("mkv_h264_aac_part04.mkv")}));
    batch->ClearTaskList();
    batch->SetSaved(true);
}

// Save Selected Fragment As: each accepted name moves the numbering on, so the second save is
// proposed a new name, and the file is numbered past the name it was proposed.
TEST_F(OutputMask, SavingTheSelectedFragmentTwiceIsProposedTwoNames)
{
    const QString fixture = QStringLiteral("mkv_h264_aac.mkv");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(OpenThroughMenu(FixturePath(fixture)));
    MarkFragmentCut(20, 40);
    Key(Qt::Key_Right, Qt::ControlModifier);  // one frame into the last fragment
    QStringList proposals;
    for (int i = 0; i < 2; ++i) {
        QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
        ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_SELECTED_FRAGMENT_AS));
        ASSERT_TRUE(!finished.isEmpty() || finished.wait(60000)) << boxes.join(u'|').toStdString();
        ASSERT_EQ(finished.first().at(0).toInt(), 0) << boxes.join(u'|').toStdString();
        proposals << proposed;
    }
    EXPECT_EQ(proposals, (QStringList {QStringLiteral("mkv_h264_aac_0001.mkv"), QStringLiteral("mkv_h264_aac_0002.mkv")}));
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files, QDir::Name),
              (QStringList {QStringLiteral("mkv_h264_aac_00010002.mkv"), QStringLiteral("mkv_h264_aac_00020003.mkv")}));
    Parts()->Opening().CloseMediaFile();
}

// The name a save of every fragment was given is the next such save's proposal for that file;
// the next file opened is proposed its own name again, numbered on from the last.
TEST_F(OutputMask, ASeriesNameIsProposedAgainUntilAnotherFileIsOpened)
{
    const QString first = QStringLiteral("mkv_h264_aac.mkv"), second = QStringLiteral("mkv_h264_ac3.mkv");
    VANTOREL_REQUIRE_FIXTURE(first);
    VANTOREL_REQUIRE_FIXTURE(second);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(OpenThroughMenu(FixturePath(first)));
    MarkFragmentCut(20, 40);
    yesNoAnswer = IDNO;  // the cut fragment stays out
    QStringList proposals;
    typed = QStringLiteral("trip.mkv");
    ASSERT_EQ(SaveAllFragments(), 0) << boxes.join(QLatin1Char('|')).toStdString();
    proposals << proposed;
    ASSERT_EQ(SaveAllFragments(), 0) << boxes.join(QLatin1Char('|')).toStdString();
    proposals << proposed;
    EXPECT_EQ(QDir(out.path()).entryList({QStringLiteral("trip*.mkv")}, QDir::Files, QDir::Name),
              (QStringList {QStringLiteral("trip0001.mkv"), QStringLiteral("trip0002.mkv"), QStringLiteral("trip0003.mkv"),
                            QStringLiteral("trip0004.mkv")}));
    ASSERT_TRUE(OpenThroughMenu(FixturePath(second)));
    MarkFragmentCut(20, 40);
    ASSERT_EQ(SaveAllFragments(), 0) << boxes.join(QLatin1Char('|')).toStdString();
    proposals << proposed;
    EXPECT_EQ(proposals, (QStringList {QStringLiteral("mkv_h264_aac_.mkv"), QStringLiteral("trip.mkv"),
                                       QStringLiteral("mkv_h264_ac3_.mkv")}));
    // The numbers keep rising across files: the next file's pieces are not numbered from 1 again.
    EXPECT_EQ(QDir(out.path()).entryList({QStringLiteral("mkv_h264_ac3_*.mkv")}, QDir::Files, QDir::Name),
              (QStringList {QStringLiteral("mkv_h264_ac3_0005.mkv"), QStringLiteral("mkv_h264_ac3_0006.mkv")}));
    Parts()->Opening().CloseMediaFile();
}

// Fault: a name given from elsewhere gave way to the mask at the first proposal; unticking "Use
// mask" gave the mask's name back instead of the numbered one, and ticking it again gave the
// mask's name at the dialog's first number, taken or not.
TEST_F(OutputMask, TheMaskBoxGivesTheNumberedNameBackAndTicksToTheNextFreeName)
{
    const QString fixture = QStringLiteral("mkv_h264_aac.mkv");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    ASSERT_TRUE(Start());
    EnableMask(QStringLiteral("[source]_part[n:2]"));
    ASSERT_TRUE(OpenThroughMenu(FixturePath(fixture)));
    MarkFragmentCut(20, 40);
    const auto touch = [this](const char* name) {
        QFile f(out.filePath(QString::fromLatin1(name)));
        return f.open(QIODevice::WriteOnly);
    };

    // The first name, given by a project: kept as it is, mask or not.
    View().OpenedFile().SetOutputFileName(out.filePath(QStringLiteral("given.mkv")));
    ASSERT_EQ(SaveWithCtrlS(), 0) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(proposed, QStringLiteral("given.mkv"));

    // The next: the mask's first free name; the box off gives the numbered name, on again the
    // mask's next free name.
    ASSERT_TRUE(touch("mkv_h264_aac_part02.mkv"));
    ASSERT_TRUE(touch("mkv_h264_aac_part03.mkv"));
    QStringList names;
    SetFileDialogHook([&](const FileDialogRequest& request, QStringList&) {
        CFileDialogOptions* o = request.options;
        if (!o)
            return SHELL_IDCANCEL;
        names << o->FileName();
        o->Click(IDC_SAVEFILE_USE_MASK);
        names << o->FileName();
        EXPECT_TRUE(touch("mkv_h264_aac_part04.mkv"));
        o->Click(IDC_SAVEFILE_USE_MASK);
        names << o->FileName();
        return SHELL_IDCANCEL;
    });
    ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_MEDIA_FILE_AS));
    ASSERT_TRUE(QTest::qWaitFor([&] { return names.size() == 3; }, 60000));
    EXPECT_EQ(names, (QStringList {QStringLiteral("mkv_h264_aac_part04.mkv"), QStringLiteral("given_0002.mkv"),
                                   QStringLiteral("mkv_h264_aac_part05.mkv")}));
}
