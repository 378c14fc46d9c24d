// Work collected through the main window and run in one go: tasks added from two files and
// from a third whose source is gone before the run, the batch manager shown, Start, and the
// written files checked by ffprobe and by the frame numbers in their pixels.
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QToolButton>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "Fixtures.h"
#include "MainWindowFixture.h"
#include "MediaOracle.h"
#include "app/AppServices.h"
#include "app/FrameCommands.h"
#include "components/editengine/EditEngineIds.h"
#include "batch/JoinerBarDlg.h"
#include "batch/JointDialog.h"
#include "batch/TaskListCtrl.h"
#include "batch/TaskListDialog.h"
#include "batch/TaskListTexts.h"
#include "controls/BitmapPainter.h"
#include "controls/StandardMessageBox.h"
#include "platform/shell/ShellOpen.h"
#include "resources/BitmapResources.h"
#include "dialogs/SeparateInitialPath.h"
#include "platform/shell/FileDialogs.h"
#include "platform/win/Menu.h"
#include "player/MpegPlayer.h"
#include "project/XTLParser.h"
#include "workspace/ViewCameras.h"
#include "workspace/WorkspaceStreamChoice.h"
#include "saving/EngineConnection.h"
#include "app/RecentFileList.h"
#include "platform/win/RegisteredMessages.h"
#include "prefs/CommonPreferencesDialog.h"
#include "prefs/HotKeyDialog.h"
#include "prefs/ProfileNameDialog.h"
#include "dialogs/DialogProgress.h"
#include "dialogs/RunDialogs.h"
#include "dialogs/SaveRun.h"
#include "workspace/BatchManagerWindow.h"
#include "workspace/JoinManagerWindows.h"
#include "workspace/WorkspaceProjects.h"
#include "workspace/WorkspaceSaveCommands.h"
#include "workspace/WorkspaceStreamChoice.h"

namespace {


class BatchRun : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Opening the next file asks about the project's changes: not saved.
        yesNoAnswer = IDNO;
        // The queue is what these tests look at: the cut fragments stay on the timeline.
        View().Options().UpdateSettings([&](ViewSettings& o) { o.CollapseCutOutIntervals = 0; });
    }
    void TearDown() override
    {
        if (CTaskListDialog* manager = View().BatchManagerWindow().GetBatchManager()) {
            manager->ClearTaskList();
            manager->SetSaved(true);
            manager->hide();
        }
        View().Options().UpdateSettings([&](ViewSettings& o) { o.CollapseCutOutIntervals = ViewSettings().CollapseCutOutIntervals; });
        MainWindowTest::TearDown();
    }

    // Control > Show Batch Manager, then the manager's Edit > Preferences; the window once shown.
    static CPreferencesBatchManagerDialog* OpenManagerPreferences()
    {
        EXPECT_TRUE(ChooseFromMenu(kControlMenu, ID_SHOW_BATCH_MANAGER));
        if (!QTest::qWaitFor([] { return Manager().isVisible(); }, 5000))
            return nullptr;
        EXPECT_TRUE(ChooseFromManagerMenu(1, ID_BM_PREFERENCES)) << "Edit > Preferences is not there or grey";
        CPreferencesBatchManagerDialog* prefs = Manager().Preferences();
        if (!prefs || !QTest::qWaitFor([prefs] { return prefs->isVisible(); }, 5000) || !QTest::qWaitForWindowExposed(prefs))
            return nullptr;
        return prefs;
    }
    static QString ManagerItemText(UINT id)
    {
        const QAction* item = Manager().MenuCommand(id);
        return item ? item->text() : QString();
    }

    // Opens path, cuts the fragment between the steps and adds the task under output.
    void AddTask(const QString& path, const QString& output)
    {
        QSignalSpy analysed(Parts()->StreamChoice(), &CWorkspaceStreamChoice::streamsReady);
        ASSERT_TRUE(OpenThroughMenu(path)) << boxes.join(u'|').toStdString();
        ASSERT_TRUE(!analysed.isEmpty() || analysed.wait(20000));
        MarkFragmentCut(25, 60);
        saveAnswer = output;
        const int before = Manager().GetTaskCount();
        ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_ADD_EDIT_AS_BATCH_TASK));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Manager().GetTaskCount() == before + 1; }, 5000))
            << boxes.join(u'|').toStdString();
    }
};

// The output holds the source's pictures in order, from the first to the last, without the
// cut ones between the key pictures inside the cut.
void ExpectCutCopy(const QString& source, const QString& output)
{
    const ProbedFile probe = Probe(output, false);
    ASSERT_TRUE(probe.ok) << output.toStdString();
    const ProbedFile original = Probe(source, false);
    EXPECT_TRUE(probe.First(QStringLiteral("video")));
    EXPECT_EQ(probe.First(QStringLiteral("audio")) != nullptr, original.First(QStringLiteral("audio")) != nullptr);
    const DecodedVideo all = DecodeFrameNumbers(source);
    const DecodedVideo kept = DecodeFrameNumbers(output);
    ASSERT_TRUE(all.opened && kept.opened);
    ASSERT_FALSE(kept.frames.empty());
    EXPECT_TRUE(std::is_sorted(kept.frames.begin(), kept.frames.end()));
    EXPECT_EQ(kept.frames.front(), all.frames.front());
    EXPECT_EQ(kept.frames.back(), all.frames.back());
    // A cut of 35 pictures over a key picture a second leaves out at least ten of them.
    EXPECT_LE(kept.frames.size() + 10, all.frames.size()) << ::testing::PrintToString(kept.frames);
    EXPECT_EQ(std::count(kept.frames.begin(), kept.frames.end(), 40), 0) << "a picture inside the cut kept";
}

TEST_F(BatchRun, TasksCollectedFromTwoFilesRunAndTheMissingSourceIsReported)
{
    // Both longer than the 60 pictures the marks step over: the end mark stays inside each.
    for (const char* name : {"avi_mpeg4_mp3.avi", "mkv_h264_aac_srt.mkv"})
        VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(name));
    const QString a = FixturePath(QStringLiteral("avi_mpeg4_mp3.avi"));
    const QString b = FixturePath(QStringLiteral("mkv_h264_aac_srt.mkv"));
    const QString gone = out.filePath(QStringLiteral("gone.avi"));
    ASSERT_TRUE(QFile::copy(a, gone));
    // Frame-exact cutting would re-encode around the cut: the checks below read a copy.
    if (QAction* accuracy = FindMenuCommand(View().Menus().GetSubMenu(kControlMenu), ID_FRAME_ACCURACY); accuracy && accuracy->isChecked()) {
        ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_FRAME_ACCURACY));
    }

    const QString outA = out.filePath(QStringLiteral("from-a.avi"));
    const QString outB = out.filePath(QStringLiteral("from-b.mkv"));
    const QString outGone = out.filePath(QStringLiteral("from-gone.avi"));
    AddTask(a, outA);
    AddTask(b, outB);
    AddTask(gone, outGone);
    Parts()->Opening().CloseMediaFile();
    ASSERT_TRUE(QFile::remove(gone));
    // Adding queues: nothing is written yet.
    EXPECT_FALSE(QFile::exists(outA) || QFile::exists(outB));

    // The unsaved list has a backup with its three tasks.
    CWorkspaceProjects* projects = Parts()->Projects();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !projects->IsBackupBusy(); }, 10000));
    const QString backup = projects->GetBatchBackupPath();
    ASSERT_FALSE(backup.isEmpty());
    EXPECT_TRUE(QFileInfo(backup).fileName().startsWith(QStringLiteral("Last_Project"))) << backup.toStdString();
    std::vector<QVL_TimeLine> backedUp;
    ASSERT_EQ(ReadTimelineList(backup, backedUp), S_OK);
    ASSERT_EQ(backedUp.size(), 3u);
    EXPECT_EQ(backedUp[1].groups.front().output, outB);

    ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_SHOW_BATCH_MANAGER));
    CTaskListDialog& manager = Manager();
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.isVisible(); }, 5000));
    ASSERT_EQ(manager.TaskList().GetRowCount(), 3);
    const QString missing = QStringLiteral("Missing source");
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(manager.TaskList().GetItemText(TLC_TYPE, row).contains(missing), row == 2) << row;
    Shot("batch-tasks-several-fragments", &manager);
    if (!qEnvironmentVariable("VANTOREL_SCREENSHOT_DIR").isEmpty()) {
        manager.ShowLog(false);
        Shot("batch-log-hidden", &manager);
        manager.ShowLog(true);
        // Two clicks on the audio cell open its in-place editor; Escape leaves the task alone.
        CTaskListCtrl& table = manager.TaskList();
        QRect cell;
        table.GetCellRect(TLC_AUDIO, 0, &cell);
        QTest::mouseClick(&table, Qt::LeftButton, {}, cell.center());
        QTest::mouseClick(&table, Qt::LeftButton, {}, cell.center());
        if (QComboBox* editor = table.GetEditor()) {
            editor->showPopup();
            Shot("batch-in-place-editor", &manager);
            editor->hidePopup();
            QTest::keyClick(editor, Qt::Key_Escape);
        }
    }

    QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
    constexpr int kManagerEditMenu = 1;
    ASSERT_TRUE(ChooseFromManagerMenu(kManagerEditMenu, ID_BM_START));
    // The run may be short: its state is taken the moment it shows.
    if (const QString dir = qEnvironmentVariable("VANTOREL_SCREENSHOT_DIR");
        !dir.isEmpty() && QTest::qWaitFor([&] { return manager.IsRunning(); }, 5000))
        manager.grab().save(QDir(dir).filePath(QStringLiteral("batch-running.png")));
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(120000))
        << boxes.join(u'|').toStdString() << manager.LogView().GetAllText().toStdString();
    EXPECT_EQ(finished.takeFirst().at(0).toInt(), 0) << manager.LogView().GetAllText().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.IsRunning(); }, 5000));

    ExpectCutCopy(a, outA);
    ExpectCutCopy(b, outB);
    EXPECT_FALSE(QFile::exists(outGone));

    const QString log = manager.LogView().GetAllText();
    EXPECT_EQ(log.count(QStringLiteral("[ERROR]")), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("gone.avi"))) << log.toStdString();
    for (const QString& output : {outA, outB}) {
        bool started = false, done = false;
        for (const QString& line : log.split(QStringLiteral("\r\n"))) {
            started = started || (line.contains(QStringLiteral("[STARTING]")) && line.contains(output));
            done = done || (line.contains(QStringLiteral("[FINISHED]")) && line.contains(output));
        }
        EXPECT_TRUE(started && done) << output.toStdString() << "\n" << log.toStdString();
    }
    // The table takes edits again.
    EXPECT_TRUE(manager.MenuCommand(ID_BM_START)->isEnabled());
    Shot("batch-log-after-run", &manager);
    Shot("batch-main-window", &Frame());  // the look the manager sits beside

    // A saved list needs no backup.
    const QString list = out.filePath(QStringLiteral("queue.xtl"));
    ASSERT_EQ(manager.SaveTaskList(list, false, false, nullptr, false), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !projects->IsBackupBusy(); }, 10000));
    EXPECT_FALSE(QFile::exists(backup));

    manager.ClearTaskList();
    manager.SetSaved(true);
    manager.hide();
}

// The batch manager's state reaches the main window's Control menu, where its commands live:
// Add only with a file open, Start only with tasks, Update only when the timeline differs from
// the selected task; the A key adds a task as the greyable item allows.
TEST_F(BatchRun, ManagerStateReachesTheControlMenu)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("avi_mpeg4_mp3.avi"));
    CTaskListDialog& manager = Manager();
    const auto enabled = [](UINT id) { return View().Menus().IsMenuItemEnabled(kControlMenu, id); };
    const auto menuOpens = [] { QMetaObject::invokeMethod(View().Menus().GetSubMenu(kControlMenu), "aboutToShow"); };
    EXPECT_FALSE(enabled(ID_ADD_EDIT_AS_BATCH_TASK)) << "no file to make a task of";
    EXPECT_FALSE(enabled(ID_START_BATCH_PROCESSING)) << "no task to run";

    QSignalSpy analysed(Parts()->StreamChoice(), &CWorkspaceStreamChoice::streamsReady);
    ASSERT_TRUE(OpenThroughMenu(FixturePath(QStringLiteral("avi_mpeg4_mp3.avi"))));
    ASSERT_TRUE(!analysed.isEmpty() || analysed.wait(20000));
    EXPECT_TRUE(enabled(ID_ADD_EDIT_AS_BATCH_TASK));
    MarkFragmentCut(25, 60);
    saveAnswer = out.filePath(QStringLiteral("by-key.avi"));
    Key(Qt::Key_A);
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.GetTaskCount() == 1; }, 5000)) << boxes.join(u'|').toStdString();
    EXPECT_TRUE(enabled(ID_START_BATCH_PROCESSING));
    // The task holds what the timeline shows: nothing to update.
    menuOpens();
    EXPECT_FALSE(enabled(ID_UPDATE_BATCH_TASK));
    // Another cut: the timeline differs from the task, seen as the menu opens.
    MarkFragmentCut(5, 10);
    menuOpens();
    EXPECT_TRUE(enabled(ID_UPDATE_BATCH_TASK));

    Parts()->Opening().CloseMediaFile();
    EXPECT_FALSE(enabled(ID_ADD_EDIT_AS_BATCH_TASK));
    EXPECT_FALSE(enabled(ID_UPDATE_BATCH_TASK));
    EXPECT_EQ(manager.GetSelectedTaskIndex(), -1);
    manager.ClearTaskList();
    manager.SetSaved(true);
    manager.UpdateMenuState();
    EXPECT_FALSE(enabled(ID_START_BATCH_PROCESSING));
}

// The batch manager's Edit > Preferences shows its own window, finished: the hot-key page alone
// with the manager's nine actions and their keys, the Import, Export and Close buttons. The
// manager's menu shows the keys of its profile, a key given on the page included; an export
// carries the profile with the program's settings, and importing it brings both back.
TEST_F(BatchRun, ManagerPreferencesShowItsKeysAndCarryThemWithTheSettings)
{
    // The keys the menu shows are the profile's: Ctrl+S saves the list, Save As has no key.
    EXPECT_EQ(ManagerItemText(ID_BM_SAVE), QStringLiteral("Save Task List\t") + GetHotKeyText('S', HOTKEYF_CONTROL));
    EXPECT_EQ(ManagerItemText(ID_BM_SAVE_AS), QStringLiteral("Save Task List As...\t"));
    EXPECT_EQ(ManagerItemText(ID_BM_UPDATE), QStringLiteral("Update Task\t") + GetHotKeyText('U', 0));

    CPreferencesBatchManagerDialog* prefs = OpenManagerPreferences();
    ASSERT_TRUE(prefs) << "Edit > Preferences showed no window";
    EXPECT_EQ(prefs->size(), QSize(CCommonPreferencesDialog::kWidth, CCommonPreferencesDialog::kHeight));
    auto* pages = prefs->findChild<CPreferenceTree*>();
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->GetPageCount(), 1);
    EXPECT_TRUE(pages->GetButton(0)->isVisible());
    auto* page = prefs->GetPageAs<CBatchManagerHotKeysDialog>();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(prefs->GetCurrentPage(), page);
    for (UINT id : {CCommonPreferencesDialog::IDC_IMPORT_SETTINGS, CCommonPreferencesDialog::IDC_EXPORT_SETTINGS, UINT(IDCANCEL)}) {
        CWnd* button = prefs->GetDlgItem(int(id));
        ASSERT_TRUE(button) << id;
        EXPECT_TRUE(button->isVisible()) << id;
        EXPECT_FALSE(button->GetWindowText().isEmpty()) << id;
    }
    // Two groups ("Edit", "File") over the nine actions; "Save Batch List As..." has no key.
    CHotKeyListCtrl& list = page->GetList();
    ASSERT_EQ(list.GetCount(), 11);
    const auto rowOf = [&list](const QString& action) {
        for (int row = 0; row < list.GetCount(); ++row)
            if (!list.GetRow(row)->bHeader && list.GetRow(row)->strText == action)
                return row;
        return -1;
    };
    ASSERT_GE(rowOf(QStringLiteral("Save Batch List As...")), 0);
    EXPECT_EQ(list.GetRow(rowOf(QStringLiteral("Save Batch List As...")))->strKey, QString());
    ASSERT_GE(rowOf(QStringLiteral("Save Batch List")), 0);
    EXPECT_EQ(list.GetRow(rowOf(QStringLiteral("Save Batch List")))->strKey, GetHotKeyText('S', HOTKEYF_CONTROL));

    // A profile of the user's, and Ctrl+K for Update Task in it.
    onDialog = [](CDialog* d) {
        auto* names = qobject_cast<CProfileNameDialog*>(d);
        if (!names)
            return int(IDCANCEL);
        QTest::keyClicks(&names->GetNameEdit(), QStringLiteral("Queue"));
        QTest::mouseClick(names->GetDlgItem(IDOK), Qt::LeftButton);
        return int(IDOK);
    };
    QTest::mouseClick(&page->GetSaveAsButton(), Qt::LeftButton);
    onDialog = nullptr;
    ASSERT_EQ(page->GetProfileCombo().GetText(), QStringLiteral("Queue"));
    QApplication::setActiveWindow(prefs);
    list.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.hasFocus(); }, 10000));
    const int update = rowOf(QStringLiteral("Update Task"));
    ASSERT_GE(update, 0);
    list.SetTopIndex(update);
    QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(40, (update - list.GetTopIndex()) * CHotKeyListCtrl::kRowHeight + 12));
    QTest::keyClick(&list, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(list.GetRow(update)->strKey, GetHotKeyText('K', HOTKEYF_CONTROL));
    EXPECT_EQ(prefs->FindHotKeyCommand('K', HOTKEYF_CONTROL), ID_BM_UPDATE);
    EXPECT_EQ(prefs->FindHotKeyCommand('U', 0), 0);
    EXPECT_EQ(ManagerItemText(ID_BM_UPDATE), QStringLiteral("Update Task\t") + GetHotKeyText('K', HOTKEYF_CONTROL));

    // Export: the profile and the program's settings in one file.
    const QString exported = out.filePath(QStringLiteral("batch-keys.xml"));
    saveAnswer = exported;
    QTest::mouseClick(prefs->GetDlgItem(CCommonPreferencesDialog::IDC_EXPORT_SETTINGS), Qt::LeftButton);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(exported.toUtf8().constData())) << "nothing exported";
    const pugi::xml_node root = doc.child("preferences");
    const pugi::xml_node keys = root.find_child_by_attribute("options", "type", "ALL_HOTKEYS_BATCHMANAGER");
    EXPECT_STREQ(keys.attribute("cur_profile").value(), "Queue");
    EXPECT_TRUE(keys.find_child_by_attribute("profile", "name", "Queue"));
    EXPECT_TRUE(root.child("RegistrySettings")) << "the program's settings were not exported";
    // Close writes the manager's own file and hides the window.
    const QString config = GetConfigFilePath(QStringLiteral("config_batchManager.xml"));
    QFile::remove(config);
    QTest::mouseClick(prefs->GetDlgItem(IDCANCEL), Qt::LeftButton);
    EXPECT_FALSE(prefs->isVisible());
    EXPECT_TRUE(QFile::exists(config));

    // Changed after the export: the default keys and another setting; the import brings both back.
    prefs->GetHotKeyPage()->ResetToDefaultProfile();
    prefs->UpdateAllMenus();
    ASSERT_EQ(ManagerItemText(ID_BM_UPDATE), QStringLiteral("Update Task\t") + GetHotKeyText('U', 0));
    View().Options().UpdateSettings([](ViewSettings& o) { o.CollapseCutOutIntervals = 1; });
    ASSERT_TRUE(OpenManagerPreferences());
    openAnswer = exported;
    QTest::mouseClick(prefs->GetDlgItem(CCommonPreferencesDialog::IDC_IMPORT_SETTINGS), Qt::LeftButton);
    EXPECT_EQ(prefs->GetHotKeyPage()->GetCurrentProfileName(), QStringLiteral("Queue"));
    EXPECT_EQ(ManagerItemText(ID_BM_UPDATE), QStringLiteral("Update Task\t") + GetHotKeyText('K', HOTKEYF_CONTROL));
    EXPECT_EQ(View().Options().Get().CollapseCutOutIntervals, 0) << "the settings did not come in";
    QTest::mouseClick(prefs->GetDlgItem(IDCANCEL), Qt::LeftButton);

    // The other tests keep the built-in keys.
    prefs->GetHotKeyPage()->m_mapProfiles.erase(QStringLiteral("Queue"));
    prefs->GetHotKeyPage()->ResetToDefaultProfile();
    prefs->UpdateAllMenus();
    prefs->SaveConfig(prefs->m_strFileName);
    QApplication::setActiveWindow(&Frame());
}

// Control > Update Batch Task writes the edit into the selected task at once: the user named
// the command, nothing is asked, and the task then holds what the timeline shows.
// A task of a dual-stream camera's file is written for that format (its compatibility), a task
// of another file for the original one.
TEST_F(BatchRun, ADualStreamCameraTaskIsWrittenForItsFormat)
{
    struct Row {
        const char* file;
        int32_t compatibility;
    };
    for (const Row& row : {Row {"avi_mpeg4_mp3.avi", QVL_COMPAT_ORIGINAL}, Row {"avi_xblb_two_cameras.avi", QVL_COMPAT_BLUESONIC}}) {
        VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(row.file));
        QSignalSpy analysed(Parts()->StreamChoice(), &CWorkspaceStreamChoice::streamsReady);
        QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
        // File > Recent Files; a dual-stream camera's preview is built again on both pictures
        // once they are known.
        ASSERT_TRUE(mainroad::ChooseRecentFile(FixturePath(QString::fromLatin1(row.file))));
        ASSERT_TRUE(!opened.isEmpty() || opened.wait(20000)) << row.file;
        ASSERT_TRUE(opened.takeFirst().at(0).toBool()) << boxes.join(u'|').toStdString();
        ASSERT_TRUE(!analysed.isEmpty() || analysed.wait(20000)) << row.file;
        // Both cameras' pictures come once the preview is built again on them.
        ASSERT_TRUE(QTest::qWaitFor([] {
            const CMpegPlayerAdv* player = Parts()->Session().Player();
            return !View().Cameras().IsStreamPair() ||
                   (player && !player->IsCreating() && player->ViewState().cameraPairItem && !Parts()->Opening().IsOpening());
        }, 20000)) << row.file;
        MarkFragmentCut(25, 60);
        saveAnswer = out.filePath(QStringLiteral("task_") + QString::fromLatin1(row.file));
        const int before = Manager().GetTaskCount();
        ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_ADD_EDIT_AS_BATCH_TASK));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Manager().GetTaskCount() == before + 1; }, 5000)) << boxes.join(u'|').toStdString();
        const QVL_TimeLine* task = nullptr;
        ASSERT_TRUE(Manager().GetTask(before, &task));
        EXPECT_EQ(task->groups.front().compatibility, row.compatibility) << row.file;
        EXPECT_EQ(task->groups.front().tracks.front().compatibility, row.compatibility) << row.file;
    }
}

TEST_F(BatchRun, UpdateTaskReplacesTheSelectedTaskWithoutAQuestion)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("avi_mpeg4_mp3.avi"));
    AddTask(FixturePath(QStringLiteral("avi_mpeg4_mp3.avi")), out.filePath(QStringLiteral("updated.avi")));
    CTaskListDialog& manager = Manager();
    const QVL_TimeLine* task = nullptr;
    ASSERT_TRUE(manager.GetTask(0, &task));
    const size_t before = task->groups.front().tracks.front().clips.size();
    MarkFragmentCut(5, 10);
    boxes.clear();
    yesNoAnswer = IDNO;  // a question, were one asked, would keep the task as it was
    // The item's state follows the timeline as the menu opens.
    QMetaObject::invokeMethod(View().Menus().GetSubMenu(kControlMenu), "aboutToShow");
    ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_UPDATE_BATCH_TASK));
    // The menu's command reaches the view once the loop runs.
    EXPECT_TRUE(QTest::qWaitFor([] { return Parts()->IsCurrentTimelineSameAsSelectedTask(); }, 5000));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
    ASSERT_TRUE(manager.GetTask(0, &task));
    EXPECT_EQ(task->groups.front().tracks.front().clips.size(), before + 1);
    EXPECT_EQ(task->groups.front().output, out.filePath(QStringLiteral("updated.avi")));
    manager.ClearTaskList();
    manager.SetSaved(true);
}

// Update Task puts the edit in under the current output name, the name the last save or task
// was given, not the replaced task's own.
TEST_F(BatchRun, UpdateTaskTakesTheCurrentOutputName)
{
    for (const char* name : {"avi_mpeg4_mp3.avi", "mkv_h264_aac_srt.mkv"})
        VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(name));
    AddTask(FixturePath(QStringLiteral("avi_mpeg4_mp3.avi")), out.filePath(QStringLiteral("first.avi")));
    AddTask(FixturePath(QStringLiteral("mkv_h264_aac_srt.mkv")), out.filePath(QStringLiteral("second.mkv")));
    CTaskListDialog& manager = Manager();
    manager.SelectTask(0);
    ASSERT_EQ(manager.GetSelectedTaskIndex(), 0);
    MarkFragmentCut(5, 10);
    boxes.clear();
    QMetaObject::invokeMethod(View().Menus().GetSubMenu(kControlMenu), "aboutToShow");
    ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_UPDATE_BATCH_TASK));
    const QVL_TimeLine* task = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.GetTask(0, &task) && task->groups.front().tracks.front().clips.size() == 3; },
                                5000))
        << boxes.join(u'|').toStdString();
    EXPECT_EQ(task->groups.front().output, out.filePath(QStringLiteral("second.mkv")));
    EXPECT_EQ(task->groups.front().tracks.front().clips.front().src, FixturePath(QStringLiteral("mkv_h264_aac_srt.mkv")));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
}

// An output name changed since the task was made (the edit saved under another name) is a change
// of the task: Control > Update Task is offered, and starting the batch first asks whether to
// update the task; No runs it as it is.
TEST_F(BatchRun, AnOutputNameChangedSinceTheTaskIsOfferedToItsTask)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("avi_mpeg4_mp3.avi"));
    const QString queued = out.filePath(QStringLiteral("queued.avi"));
    AddTask(FixturePath(QStringLiteral("avi_mpeg4_mp3.avi")), queued);
    CTaskListDialog& manager = Manager();
    ASSERT_EQ(manager.GetSelectedTaskIndex(), 0);
    const auto updateOffered = [] { return View().Menus().IsMenuItemEnabled(kControlMenu, ID_UPDATE_BATCH_TASK); };
    const auto menuOpens = [] { QMetaObject::invokeMethod(View().Menus().GetSubMenu(kControlMenu), "aboutToShow"); };
    menuOpens();
    EXPECT_FALSE(updateOffered()) << "the edit is the task";

    // The same fragments saved now, under another name.
    const QString saved = out.filePath(QStringLiteral("saved.avi"));
    SetFileDialogHook([saved](const FileDialogRequest& request, QStringList& chosen) {
        if (request.options && request.options->Find(IDC_SAVEFILE_DONT_START_NOW) &&
            request.options->IsChecked(IDC_SAVEFILE_DONT_START_NOW))
            request.options->Click(IDC_SAVEFILE_DONT_START_NOW);
        chosen = QStringList {saved};
        return SHELL_IDOK;
    });
    QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
    ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_MEDIA_FILE_AS));
    ASSERT_TRUE(finished.wait(120000)) << boxes.join(u'|').toStdString();
    ASSERT_TRUE(QFile::exists(saved));
    ASSERT_EQ(manager.GetSelectedTaskIndex(), 0);
    menuOpens();
    EXPECT_TRUE(updateOffered()) << "the task's output name is not the edit's";

    boxes.clear();
    yesNoAnswer = IDNO;
    ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_SHOW_BATCH_MANAGER));
    ASSERT_TRUE(ChooseFromManagerMenu(1, ID_BM_START));
    ASSERT_TRUE(finished.wait(120000)) << boxes.join(u'|').toStdString();
    ASSERT_FALSE(boxes.isEmpty()) << "nothing asked";
    EXPECT_EQ(boxes.front().trimmed(), QStringLiteral("Would you like to update task #1?"));
    const QVL_TimeLine* task = nullptr;
    ASSERT_TRUE(manager.GetTask(0, &task));
    EXPECT_EQ(task->groups.front().output, queued);
    EXPECT_TRUE(QFile::exists(queued)) << "the task did not run";
}

// A task opened from the batch manager and edited there: the main window's Control > Update
// Task is offered as the manager's own Update Task is, and it stores the edit in the task.
TEST_F(BatchRun, ATaskOpenedFromTheManagerAndEditedIsUpdatedFromTheControlMenu)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("avi_mpeg4_mp3.avi"));
    AddTask(FixturePath(QStringLiteral("avi_mpeg4_mp3.avi")), out.filePath(QStringLiteral("reopened.avi")));
    Parts()->Opening().CloseMediaFile();
    ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_SHOW_BATCH_MANAGER));
    CTaskListDialog& manager = Manager();
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.isVisible(); }, 5000));
    const QVL_TimeLine* task = nullptr;
    ASSERT_TRUE(manager.GetTask(0, &task));
    const size_t before = task->groups.front().tracks.front().clips.size();
    CTaskListCtrl& table = manager.TaskList();
    QRect cell;
    table.GetCellRect(TLC_TYPE, 0, &cell);
    QTest::mouseClick(&table, Qt::LeftButton, {}, cell.center());
    QSignalSpy applied(Parts()->Projects(), &CWorkspaceProjects::projectApplied);
    QTest::keyClick(&table, Qt::Key_Return);
    ASSERT_TRUE(!applied.isEmpty() || applied.wait(20000)) << boxes.join(u'|').toStdString();
    ASSERT_TRUE(WaitSettled());
    QApplication::setActiveWindow(&Frame());
    View().ControlSet().SliderWindow()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() == View().ControlSet().SliderWindow(); }, 5000));

    MarkFragmentCut(5, 10);
    const auto updateOffered = [] { return View().Menus().IsMenuItemEnabled(kControlMenu, ID_UPDATE_BATCH_TASK); };
    QMetaObject::invokeMethod(View().Menus().GetSubMenu(kControlMenu), "aboutToShow");
    const QAction* own = manager.MenuCommand(ID_BM_UPDATE);
    ASSERT_TRUE(own);
    EXPECT_TRUE(own->isEnabled());
    EXPECT_TRUE(updateOffered());
    ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_UPDATE_BATCH_TASK));
    EXPECT_TRUE(QTest::qWaitFor([&] { return manager.GetTask(0, &task) && task->groups.front().tracks.front().clips.size() == before + 1; },
                                5000))
        << boxes.join(u'|').toStdString();
}

// A task opened for editing from the manager stands at its first clip's start, whichever way
// the user opens it.
TEST_F(BatchRun, ATaskOpenedForEditingPutsTheCursorAtItsFirstClip)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("avi_mpeg4_mp3.avi"));
    const QString source = FixturePath(QStringLiteral("avi_mpeg4_mp3.avi"));
    QVL_TimeLines doc;
    QVL_TimeLineTrack& track = doc.timelines.emplace_back().groups.emplace_back().tracks.emplace_back();
    doc.timelines.front().groups.front().output = out.filePath(QStringLiteral("middle.avi"));
    track.video = track.audio = 1;
    for (const auto& [start, stop] : {std::pair {3, 5}, std::pair {7, 9}}) {
        QVL_TimeLineClip clip;
        clip.src = source;
        clip.start = start * 10000000LL;
        clip.stop = stop * 10000000LL;
        track.clips.push_back(clip);
    }
    const QString list = out.filePath(QStringLiteral("middle.xtl"));
    ASSERT_TRUE(SUCCEEDED(CXTLParser().WriteXTL(list, doc, nullptr, true)));
    openAnswer = list;
    ASSERT_TRUE(ChooseFromFileMenu(ID_LOAD_TASK_LIST));
    CTaskListDialog& manager = Manager();
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.GetTaskCount() == 1; }, 5000)) << boxes.join(u'|').toStdString();
    ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_SHOW_BATCH_MANAGER));
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.isVisible(); }, 5000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&manager));
    CTaskListCtrl& table = manager.TaskList();
    QRect cell;
    table.GetCellRect(TLC_TYPE, 0, &cell);
    QTest::mouseClick(&table, Qt::LeftButton, {}, cell.center());
    QSignalSpy applied(Parts()->Projects(), &CWorkspaceProjects::projectApplied);
    QTest::keyClick(&table, Qt::Key_Return);
    ASSERT_TRUE(!applied.isEmpty() || applied.wait(20000)) << boxes.join(u'|').toStdString();
    ASSERT_TRUE(applied.takeFirst().at(0).toBool()) << boxes.join(u'|').toStdString();
    ASSERT_TRUE(WaitSettled());
    IQVLSliderCtrl* slider = View().ControlSet().Slider();
    EXPECT_TRUE(QTest::qWaitFor([&] { return slider->GetCursorTime() == slider->MediaToTimeline(3 * 10000000LL); }, 5000))
        << "the cursor stands at " << slider->GetCursorTime();
}

// A task list the engine will not read (a task of a split rule it cannot use) runs nothing:
// the user is told, and the manager's log says the list could not be parsed.
TEST_F(BatchRun, ATaskListTheEngineRefusesIsLoggedAsAParsingError)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("avi_mpeg4_mp3.avi"));
    const QString output = out.filePath(QStringLiteral("split.avi"));
    AddTask(FixturePath(QStringLiteral("avi_mpeg4_mp3.avi")), output);
    CTaskListDialog& manager = Manager();
    const QVL_TimeLine* task = nullptr;
    ASSERT_TRUE(manager.GetTask(0, &task));
    QVL_TimeLine broken = *task;
    QVL_TimeLineTask split;
    split.type = QVL_TASK_AUTOSPLIT;
    split.value = 0;  // parts of no length
    broken.groups.front().tasks.push_back(split);
    ASSERT_EQ(manager.ReplaceTask(0, std::make_unique<QVL_TimeLine>(broken), false), 1);
    ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_SHOW_BATCH_MANAGER));
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.isVisible(); }, 5000));
    boxes.clear();
    QSignalSpy aboutToStart(Parts()->Saving().SaveRun() ? Parts()->Saving().SaveRun() : &Parts()->Saving().PrepareSaveRun(),
                            &engine::CSaveRun::aboutToStart);
    const qsizetype logBefore = manager.LogView().GetAllText().size();
    constexpr int kManagerEditMenu = 1;
    ASSERT_TRUE(ChooseFromManagerMenu(kManagerEditMenu, ID_BM_START));
    // The engine reads the list before the run: it is refused before anything is let go of.
    const QString parsing = QStringLiteral("Error due to parsing source file!");
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.LogView().GetAllText().contains(parsing); }, 10000))
        << manager.LogView().GetAllText().toStdString();
    EXPECT_FALSE(manager.IsRunning());
    EXPECT_EQ(aboutToStart.count(), 0) << "the preview was let go of for a list the engine refused";
    const QString log = manager.LogView().GetAllText().mid(logBefore);
    EXPECT_FALSE(log.contains(QStringLiteral("Trimming..."))) << log.toStdString();
    EXPECT_TRUE(boxes.join(u'|').contains(QStringLiteral("Can`t set trimming parameters"))) << boxes.join(u'|').toStdString();
    EXPECT_FALSE(QFile::exists(output));
}

// A batch list that cannot be written for the engine stops the batch before its run: the log
// says so and nothing is written.
TEST_F(BatchRun, ABatchListThatCannotBeWrittenStopsBeforeTheRun)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("avi_mpeg4_mp3.avi"));
    const QString output = out.filePath(QStringLiteral("unwritten.avi"));
    AddTask(FixturePath(QStringLiteral("avi_mpeg4_mp3.avi")), output);
    CTaskListDialog& manager = Manager();
    ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_SHOW_BATCH_MANAGER));
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.isVisible(); }, 5000));
    // A file where the run's temporary folder goes.
    const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("Quorvel Multimedia"));
    const QString aside = folder + QStringLiteral(".aside");
    const bool hadFolder = QFileInfo(folder).isDir();
    ASSERT_TRUE(!hadFolder || QDir().rename(folder, aside));
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto restore = qScopeGuard([&] {
        QFile::remove(folder);
        if (hadFolder)
            QDir().rename(aside, folder);
    });
    boxes.clear();
    const qsizetype logBefore = manager.LogView().GetAllText().size();
    ASSERT_TRUE(ChooseFromManagerMenu(1, ID_BM_START));
    const QString stopped = QStringLiteral("Trim process stopped.");
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.LogView().GetAllText().mid(logBefore).contains(stopped); }, 10000))
        << manager.LogView().GetAllText().mid(logBefore).toStdString();
    const QString log = manager.LogView().GetAllText().mid(logBefore);
    EXPECT_TRUE(log.contains(QStringLiteral("Write failed."))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Trimming..."))) << log.toStdString();
    EXPECT_FALSE(manager.IsRunning());
    EXPECT_FALSE(QFile::exists(output));
    manager.ClearTaskList();
    manager.SetSaved(true);
}

// Save All Fragments and Save Selected Fragment with the start-later box ticked queue their
// tasks, one per fragment, and write nothing.
TEST_F(BatchRun, DontStartNowQueuesFragmentSaves)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("avi_mpeg4_mp3.avi"));
    QSignalSpy analysed(Parts()->StreamChoice(), &CWorkspaceStreamChoice::streamsReady);
    ASSERT_TRUE(OpenThroughMenu(FixturePath(QStringLiteral("avi_mpeg4_mp3.avi"))));
    ASSERT_TRUE(!analysed.isEmpty() || analysed.wait(20000));
    MarkFragmentCut(25, 60);  // kept, cut, kept: two kept fragments
    QString answer;
    SetFileDialogHook([&](const FileDialogRequest& request, QStringList& chosen) {
        if (request.options && request.options->Find(IDC_SAVEFILE_DONT_START_NOW) &&
            !request.options->IsChecked(IDC_SAVEFILE_DONT_START_NOW))
            request.options->Click(IDC_SAVEFILE_DONT_START_NOW);
        chosen = QStringList {answer};
        return SHELL_IDOK;
    });
    onDialog = [](CDialog*) { return int(IDCANCEL); };
    yesNoAnswer = IDNO;  // the cut fragment stays out
    CTaskListDialog& manager = Manager();
    QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
    struct Step {
        UINT command;
        const char* name;
        int tasksAfter;
    };
    for (const Step& step : {Step {ID_SAVE_ALL_FRAGMENTS_AS, "all.avi", 2}, Step {ID_SAVE_SELECTED_FRAGMENT_AS, "one.avi", 3}}) {
        SCOPED_TRACE(step.name);
        answer = out.filePath(QString::fromLatin1(step.name));
        ASSERT_TRUE(ChooseFromFileMenu(step.command));
        ASSERT_TRUE(QTest::qWaitFor([&] { return manager.GetTaskCount() == step.tasksAfter; }, 5000))
            << manager.GetTaskCount() << " " << boxes.join(u'|').toStdString();
        EXPECT_EQ(manager.GetSelectedTaskIndex(), -1) << "a queued fragment stays selected";
    }
    QTest::qWait(200);
    EXPECT_TRUE(finished.isEmpty()) << "a queued save ran";
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files).isEmpty()) << QDir(out.path()).entryList().join(u' ').toStdString();
    onDialog = nullptr;
    Parts()->SaveCommands()->SetOutputMode(0);  // the box as the next test finds it
    manager.ClearTaskList();
    manager.SetSaved(true);
}

// Queued fragments whose output is a file a queued task reads: the clash question's Yes asks a
// new name for that fragment, which then goes into the queue, and the later fragment follows.
TEST_F(BatchRun, RenameAtTheClashQuestionAsksANameAndQueuesTheFragment)
{
    const QString fixture = QStringLiteral("avi_mpeg4_mp3.avi");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    CTaskListDialog& manager = Manager();
    QStringList answers;  // the save dialogs' names, in turn
    QStringList asked;    // the titles of the save dialogs shown
    SetFileDialogHook([&](const FileDialogRequest& request, QStringList& chosen) {
        if (request.options && request.options->Find(IDC_SAVEFILE_DONT_START_NOW) &&
            !request.options->IsChecked(IDC_SAVEFILE_DONT_START_NOW))
            request.options->Click(IDC_SAVEFILE_DONT_START_NOW);
        asked << request.title;
        yesNoAnswer = IDYES;  // past the cut fragments' question: rename at the clash
        if (answers.isEmpty())
            return SHELL_IDCANCEL;
        chosen = QStringList {out.filePath(answers.takeFirst())};
        return SHELL_IDOK;
    });
    const auto saveAll = [&](const QStringList& names, int tasksAfter) {
        answers = names;
        yesNoAnswer = IDNO;  // the cut fragment stays out
        ASSERT_TRUE(ChooseFromFileMenu(ID_SAVE_ALL_FRAGMENTS_AS));
        ASSERT_TRUE(QTest::qWaitFor([&] { return manager.GetTaskCount() == tasksAfter; }, 5000))
            << manager.GetTaskCount() << " " << boxes.join(u'|').toStdString();
    };
    const auto outputOf = [&](int i) {
        const QVL_TimeLine* task = nullptr;
        return manager.GetTask(i, &task) && task && !task->groups.empty() ? task->groups.front().output : QString();
    };
    // The numbers the next fragments get: past the two of a first series.
    const QString probe = out.filePath(QStringLiteral("probe.avi"));
    ASSERT_TRUE(QFile::copy(FixturePath(fixture), probe));
    ASSERT_TRUE(OpenThroughMenu(probe));
    MarkFragmentCut(25, 60);
    ASSERT_NO_FATAL_FAILURE(saveAll({QStringLiteral("series.avi")}, 2));
    bool numbered = false;
    const int next = QFileInfo(outputOf(1)).completeBaseName().right(4).toInt(&numbered) + 1;
    ASSERT_TRUE(numbered) << outputOf(1).toStdString();
    manager.ClearTaskList();
    // The file opened is the one the second series' first fragment would be written to.
    const QString take = out.filePath(QStringLiteral("take") + QString::asprintf("%04d", next + 2) + QStringLiteral(".avi"));
    ASSERT_TRUE(QFile::copy(FixturePath(fixture), take));
    ASSERT_TRUE(OpenThroughMenu(take));
    MarkFragmentCut(25, 60);
    ASSERT_NO_FATAL_FAILURE(saveAll({QStringLiteral("first.avi")}, 2));
    asked.clear();
    ASSERT_NO_FATAL_FAILURE(saveAll({QStringLiteral("take.avi"), QStringLiteral("renamed.avi")}, 4));
    EXPECT_EQ(asked.size(), 2) << asked.join(u'|').toStdString();
    EXPECT_EQ(outputOf(2), out.filePath(QStringLiteral("renamed.avi")));
    EXPECT_EQ(outputOf(3), out.filePath(QStringLiteral("take") + QString::asprintf("%04d", next + 3) + QStringLiteral(".avi")));
    Parts()->SaveCommands()->SetOutputMode(0);
    manager.ClearTaskList();
    manager.SetSaved(true);
}

// The save dialog's start-later box: ticked, the save becomes a task in the batch manager and
// nothing is written; the box stays ticked for the next dialog; cleared, the save runs.
TEST_F(BatchRun, DontStartNowQueuesTheSaveInsteadOfRunningIt)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("avi_mpeg4_mp3.avi"));
    QSignalSpy analysed(Parts()->StreamChoice(), &CWorkspaceStreamChoice::streamsReady);
    ASSERT_TRUE(OpenThroughMenu(FixturePath(QStringLiteral("avi_mpeg4_mp3.avi"))));
    ASSERT_TRUE(!analysed.isEmpty() || analysed.wait(20000));
    MarkFragmentCut(25, 60);

    // Each save dialog: whether it offered the box and how it was, then the box set to tick.
    std::vector<std::pair<bool, bool>> offered;
    bool tick = true;
    QString answer;
    SetFileDialogHook([&](const FileDialogRequest& request, QStringList& chosen) {
        const bool has = request.options && request.options->Find(IDC_SAVEFILE_DONT_START_NOW);
        offered.emplace_back(has, has && request.options->IsChecked(IDC_SAVEFILE_DONT_START_NOW));
        if (has && request.options->IsChecked(IDC_SAVEFILE_DONT_START_NOW) != tick)
            request.options->Click(IDC_SAVEFILE_DONT_START_NOW);
        chosen = QStringList {answer};
        return SHELL_IDOK;
    });
    CTaskListDialog& manager = Manager();
    QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
    // Were Save Media File As to ask whether to run the edit or the queue: the edit.
    std::vector<int> askedWithTasks;
    onDialog = [&](CDialog* d) {
        if (!qobject_cast<CDialogAskBeforeTrim*>(d))
            return int(IDCANCEL);
        askedWithTasks.push_back(manager.GetTaskCount());
        Shot("batch-ask-before-trim", d);
        d->SendMessage(WM_COMMAND, IDC_ASK_CURRENT, 0);
        d->SendMessage(WM_COMMAND, IDC_ASK_START, 0);
        return 1;
    };

    struct Step {
        UINT command;
        bool tick;
        const char* name;
        int tasksAfter;
        bool written;
    };
    // Save All Fragments As keeps a box of its own that starts clear: the other saves' box stays
    // as the user left it there.
    yesNoAnswer = IDNO;  // the cut fragment stays out
    const Step steps[] = {{ID_SAVE_MEDIA_FILE_AS, true, "queued1.avi", 1, false},
                          {ID_SAVE_ALL_FRAGMENTS_AS, false, "all.avi", 1, true},
                          {ID_SAVE_MEDIA_FILE_AS, true, "queued2.avi", 2, false},
                          {ID_SAVE_MEDIA_FILE_AS, false, "now.avi", 2, true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        tick = step.tick;
        answer = out.filePath(QString::fromLatin1(step.name));
        ASSERT_TRUE(ChooseFromFileMenu(step.command));
        if (step.written) {
            ASSERT_TRUE(!finished.isEmpty() || finished.wait(60000));
            EXPECT_EQ(finished.takeFirst().at(0).toInt(), 0);
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return manager.GetTaskCount() == step.tasksAfter; }, 5000));
            QTest::qWait(200);
            EXPECT_TRUE(finished.isEmpty()) << "a queued save ran";
            const QVL_TimeLine* task = nullptr;
            ASSERT_TRUE(manager.GetTask(step.tasksAfter - 1, &task));
            EXPECT_EQ(task->groups.front().output, answer);
        }
        EXPECT_EQ(manager.GetTaskCount(), step.tasksAfter);
        if (step.command == ID_SAVE_MEDIA_FILE_AS) {
            EXPECT_EQ(QFile::exists(answer), step.written);
        }
    }
    EXPECT_FALSE(QDir(out.path()).entryList({QStringLiteral("all*.avi")}, QDir::Files).isEmpty());
    // Offered every time; Save As ticked from its first to its second, as the user left it.
    const std::vector<std::pair<bool, bool>> expected {{true, false}, {true, false}, {true, true}, {true, true}};
    EXPECT_EQ(offered, expected);
    EXPECT_TRUE(askedWithTasks.empty()) << "Save Media File As asked whether to run the queue";
    // Start Trimming with tasks waiting asks whether to run the edit or the queue; Cancel leaves
    // everything as it was.
    onDialog = [&](CDialog* d) {
        if (qobject_cast<CDialogAskBeforeTrim*>(d))
            askedWithTasks.push_back(manager.GetTaskCount());
        return 0;
    };
    ASSERT_TRUE(ChooseFromMenu(kEditMenu, ID_START_TRIMMING));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !askedWithTasks.empty(); }, 5000));
    EXPECT_EQ(askedWithTasks, (std::vector<int> {2}));
    QTest::qWait(200);
    EXPECT_TRUE(finished.isEmpty()) << "a run started after Cancel";
    EXPECT_EQ(offered.size(), expected.size()) << "the save dialog opened after Cancel";
    EXPECT_EQ(manager.GetTaskCount(), 2);
    onDialog = nullptr;
    yesNoAnswer = IDNO;

    manager.ClearTaskList();
    manager.SetSaved(true);
}

// Control > Automatically Set Output File Name: Add Task names each task itself, without the
// save dialog, and never twice the same.
TEST_F(BatchRun, AutomaticNamingAddsTasksWithoutTheDialog)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("avi_mpeg4_mp3.avi"));
    QSignalSpy analysed(Parts()->StreamChoice(), &CWorkspaceStreamChoice::streamsReady);
    ASSERT_TRUE(OpenThroughMenu(FixturePath(QStringLiteral("avi_mpeg4_mp3.avi"))));
    ASSERT_TRUE(!analysed.isEmpty() || analysed.wait(20000));
    MarkFragmentCut(25, 60);
    QAction* automatic = FindMenuCommand(View().Menus().GetSubMenu(kControlMenu), ID_AUTO_OUTPUT_NAMING);
    ASSERT_TRUE(automatic);
    ASSERT_FALSE(automatic->isChecked());
    ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_AUTO_OUTPUT_NAMING));
    ASSERT_TRUE(QTest::qWaitFor([&] { return automatic->isChecked(); }, 10000));
    int dialogs = 0;
    SetFileDialogHook([&](const FileDialogRequest&, QStringList&) {
        ++dialogs;
        return SHELL_IDCANCEL;
    });
    CTaskListDialog& manager = Manager();
    for (int n = 1; n <= 2; ++n) {
        ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_ADD_EDIT_AS_BATCH_TASK));
        ASSERT_TRUE(QTest::qWaitFor([&] { return manager.GetTaskCount() == n; }, 5000)) << boxes.join(u'|').toStdString();
    }
    EXPECT_EQ(dialogs, 0);
    const QVL_TimeLine *first = nullptr, *second = nullptr;
    ASSERT_TRUE(manager.GetTask(0, &first) && manager.GetTask(1, &second));
    EXPECT_FALSE(first->groups.front().output.isEmpty());
    EXPECT_NE(first->groups.front().output, second->groups.front().output);
    EXPECT_TRUE(first->groups.front().output.endsWith(QStringLiteral(".avi"))) << first->groups.front().output.toStdString();

    ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_AUTO_OUTPUT_NAMING));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !automatic->isChecked(); }, 10000));
    manager.ClearTaskList();
    manager.SetSaved(true);
}

}  // namespace

namespace {

const QString kBatchQuestion = QStringLiteral("Do you want to save changes you made to current XTL Batch List?");
const QString kJoinQuestion = QStringLiteral("Do you want to save changes you made to current Join List?");

// A list of one task over the whole of source, written as the batch and join lists are.
QString WriteOneTaskList(const QString& path, const QString& source, const QString& output)
{
    QVL_TimeLines doc;
    doc.timelines.resize(1);
    QVL_TimeLineGroup& group = doc.timelines.front().groups.emplace_back();
    group.output = output;
    QVL_TimeLineTrack& track = group.tracks.emplace_back();
    track.video = track.audio = 1;
    QVL_TimeLineClip clip;
    clip.src = source;
    clip.start = 0;
    clip.stop = 10000000;
    track.clips.push_back(clip);
    CXTLParser writer;
    return SUCCEEDED(writer.WriteXTL(path, doc, nullptr, true)) ? path : QString();
}

bool InRecentFiles(const QString& path)
{
    return theApp.GetRecentFileList() && theApp.GetRecentFileList()->GetEntries().contains(path);
}

// The lines of the run log that contain one of the texts, in their order.
QStringList LinesWith(const QString& log, const QStringList& texts)
{
    QStringList found;
    for (const QString& line : log.split(QStringLiteral("\r\n")))
        for (const QString& text : texts)
            if (line.contains(text)) {
                found << text;
                break;
            }
    return found;
}

}  // namespace

// A list loaded over a batch list with changes asks about them first, whichever way it comes:
// Cancel keeps the list as it was, Don't Save loads the new one.
TEST_F(BatchRun, LoadingABatchListOverChangesAsksFirstFromEveryWay)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("avi_mpeg4_mp3.avi"));
    const QString source = FixturePath(QStringLiteral("avi_mpeg4_mp3.avi"));
    const QString list = WriteOneTaskList(out.filePath(QStringLiteral("other.xtl")), source, out.filePath(QStringLiteral("o.avi")));
    ASSERT_FALSE(list.isEmpty());
    std::vector<QVL_TimeLine> changed;
    ASSERT_EQ(ReadTimelineList(WriteOneTaskList(out.filePath(QStringLiteral("mine.xtl")), source,
                                                out.filePath(QStringLiteral("mine.avi"))),
                               changed),
              S_OK);
    CTaskListDialog& manager = Manager();
    View().Options().UpdateSettings([](ViewSettings& o) { o.AutoBackupProjects1 = 1; });  // the questions' option
    struct Way {
        const char* name;
        std::function<bool()> load;
    };
    const std::vector<Way> ways = {
        {"File > Load Batch List", [] { return ChooseFromFileMenu(ID_LOAD_TASK_LIST); }},
        {"recent list", [&] { return mainroad::ChooseRecentFile(list); }},
        {"the manager's Load", [] { return ChooseFromManagerMenu(0, ID_BM_LOAD); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        manager.ClearTaskList();
        manager.SetTaskListFileName(QString());
        ASSERT_EQ(manager.AddTask(changed.front()), 1);
        ASSERT_FALSE(manager.IsSaved());
        openAnswer = list;
        for (const int answer : {IDCANCEL, IDNO}) {
            boxes.clear();
            yesNoAnswer = answer;
            ASSERT_TRUE(way.load());
            ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.isEmpty(); }, 5000)) << "nothing asked";
            if (answer == IDNO) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return manager.GetTaskListFileName() == list; }, 5000));
            }
            ASSERT_EQ(boxes.size(), 1) << boxes.join(u'|').toStdString();
            EXPECT_EQ(boxes.front().trimmed(), kBatchQuestion);
            if (answer == IDCANCEL) {
                EXPECT_TRUE(manager.GetTaskListFileName().isEmpty()) << "cancelled, yet loaded";
                EXPECT_EQ(manager.GetTaskCount(), 1);
            }
        }
        EXPECT_TRUE(InRecentFiles(list));
    }
    manager.ClearTaskList();
    manager.SetSaved(true);
    manager.hide();
    yesNoAnswer = IDNO;
}

// The selected task is open in the editor and its edit changed: starting the batch, or loading
// another list, first offers to store the edit into the task. Yes stores it, No keeps the task.
TEST_F(BatchRun, AChangedEditOfTheSelectedTaskIsOfferedToItsTaskFirst)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("avi_mpeg4_mp3.avi"));
    const QString source = FixturePath(QStringLiteral("avi_mpeg4_mp3.avi"));
    const QString list = WriteOneTaskList(out.filePath(QStringLiteral("other.xtl")), source, out.filePath(QStringLiteral("o.avi")));
    ASSERT_FALSE(list.isEmpty());
    struct Row {
        const char* way;
        int answer;
    };
    int n = 0;
    for (const Row row : {Row {"start", IDYES}, Row {"start", IDNO}, Row {"load", IDYES}}) {
        SCOPED_TRACE(std::string(row.way) + (row.answer == IDYES ? " yes" : " no"));
        CTaskListDialog& manager = Manager();
        manager.ClearTaskList();
        manager.SetSaved(true);
        // Each row edits a file of its own: the same file again would only bring up its tab.
        const QString edited = out.filePath(QStringLiteral("source%1.avi").arg(++n));
        ASSERT_TRUE(QFile::copy(source, edited));
        AddTask(edited, out.filePath(QStringLiteral("kept%1.avi").arg(n)));
        manager.SelectTask(0);
        const QVL_TimeLine* task = nullptr;
        ASSERT_TRUE(manager.GetTask(0, &task));
        const size_t before = task->groups.front().tracks.front().clips.size();
        MarkFragmentCut(5, 10);
        boxes.clear();
        yesNoAnswer = row.answer;
        QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
        if (QString::fromLatin1(row.way) == QLatin1String("start")) {
            ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_SHOW_BATCH_MANAGER));
            ASSERT_TRUE(ChooseFromManagerMenu(1, ID_BM_START));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.isEmpty(); }, 5000)) << "nothing asked";
            EXPECT_EQ(boxes.front().trimmed(), QStringLiteral("Would you like to update task #1?"));
            ASSERT_TRUE(manager.GetTask(0, &task));
            EXPECT_EQ(task->groups.front().tracks.front().clips.size(), row.answer == IDYES ? before + 1 : before);
            ASSERT_TRUE(!finished.isEmpty() || finished.wait(120000)) << boxes.join(u'|').toStdString();
        } else {
            // Yes to both: the task takes the edit, then the list is saved before the other loads.
            openAnswer = list;
            saveAnswer = out.filePath(QStringLiteral("mine.xtl"));
            ASSERT_TRUE(ChooseFromFileMenu(ID_LOAD_TASK_LIST));
            ASSERT_TRUE(QTest::qWaitFor([&] { return manager.GetTaskListFileName() == list; }, 5000))
                << boxes.join(u'|').toStdString();
            ASSERT_GE(boxes.size(), 2) << boxes.join(u'|').toStdString();
            EXPECT_EQ(boxes[0].trimmed(), QStringLiteral("Would you like to update task #1?"));
            EXPECT_EQ(boxes[1].trimmed(), kBatchQuestion);
            std::vector<QVL_TimeLine> saved;
            ASSERT_EQ(ReadTimelineList(saveAnswer, saved), S_OK);
            ASSERT_EQ(saved.size(), 1u);
            EXPECT_EQ(saved.front().groups.front().tracks.front().clips.size(), before + 1);
        }
    }
    yesNoAnswer = IDNO;
}

// File > Load Batch List offers task lists with CUE sheets, CUE sheets alone and all files,
// and a list it loads joins the recent list.
TEST_F(BatchRun, LoadBatchListOffersListsAndCueSheetsAndRemembersTheList)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("avi_mpeg4_mp3.avi"));
    const QString list = WriteOneTaskList(out.filePath(QStringLiteral("remembered.xtl")),
                                          FixturePath(QStringLiteral("avi_mpeg4_mp3.avi")), out.filePath(QStringLiteral("r.avi")));
    ASSERT_FALSE(list.isEmpty());
    ASSERT_FALSE(InRecentFiles(list));
    openAnswer = list;
    ASSERT_TRUE(ChooseFromFileMenu(ID_LOAD_TASK_LIST));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Manager().GetTaskListFileName() == list; }, 5000));
    EXPECT_EQ(openFilter, QStringLiteral("Task List Files (*.xtl)|*.xtl;*.cue|CUE Files (*.cue)|*.cue|All files (*.*)|*.*||"));
    EXPECT_EQ(Manager().GetTaskCount(), 1);
    EXPECT_TRUE(InRecentFiles(list));
    Manager().ClearTaskList();
    Manager().SetSaved(true);
    Manager().hide();
}

// File > Load Batch List with a CUE sheet: the sheet's file becomes one task whose fragments are
// its tracks, the last one to the file's end; the list keeps no name, so a save never writes over
// the sheet; opened for editing, the timeline keeps every track, each between its markers.
TEST_F(BatchRun, ACueSheetLoadsAsATaskKeepingEachTrackAsAFragment)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    const QString media = FixturePath(QStringLiteral("mp4_h264_2aac.mp4"));
    const QString sheet = out.filePath(QStringLiteral("disc.cue"));
    QFile f(sheet);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("PERFORMER \"Test\"\r\nFILE \"%1\" WAVE\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
                           "  TRACK 02 AUDIO\r\n    INDEX 01 00:01:00\r\n  TRACK 03 AUDIO\r\n    INDEX 01 00:02:00\r\n")
                .arg(media)
                .toUtf8());
    f.close();
    openAnswer = sheet;
    boxes.clear();
    ASSERT_TRUE(ChooseFromFileMenu(ID_LOAD_TASK_LIST));
    CTaskListDialog& manager = Manager();
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.GetTaskCount() == 1; }, 5000)) << boxes.join(u'|').toStdString();
    CTaskListCtrl& table = manager.TaskList();
    EXPECT_EQ(table.GetItemText(TLC_INTERVALS, 0),
              QStringLiteral("00:00:00:00 - 00:00:01:00\n00:00:01:00 - 00:00:02:00\n00:00:02:00 - end"));
    EXPECT_EQ(table.GetItemText(TLC_FRAGMENTS, 0), QStringLiteral("3"));
    EXPECT_EQ(table.GetItemText(TLC_FULL_TIME, 0), QStringLiteral("Unknown"));
    EXPECT_TRUE(manager.GetTaskListFileName().isEmpty());

    ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_SHOW_BATCH_MANAGER));
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.isVisible(); }, 5000));
    QRect cell;
    table.GetCellRect(TLC_TYPE, 0, &cell);
    QTest::mouseClick(&table, Qt::LeftButton, {}, cell.center());
    QSignalSpy applied(Parts()->Projects(), &CWorkspaceProjects::projectApplied);
    QTest::keyClick(&table, Qt::Key_Return);
    ASSERT_TRUE(!applied.isEmpty() || applied.wait(20000)) << boxes.join(u'|').toStdString();
    ASSERT_TRUE(applied.takeFirst().at(0).toBool());
    ASSERT_TRUE(WaitSettled());
    const std::vector<QVL_TimeLineMarker> marks = View().ControlSet().Slider()->GetMarkers();
    std::vector<int64_t> times;
    for (const QVL_TimeLineMarker& m : marks) {
        times.push_back(m.time);
        if (&m != &marks.back()) {
            EXPECT_TRUE(m.flags & QVL_MARKER_SELECT_INTERVAL) << "the track at " << m.time << " is not kept";
        }
    }
    ASSERT_EQ(times.size(), 4u);
    EXPECT_EQ(std::vector<int64_t>(times.begin(), times.end() - 1), (std::vector<int64_t> {0, 10000000, 20000000}));
    EXPECT_GT(times.back(), 20000000);
    manager.ClearTaskList();
    manager.SetSaved(true);
    manager.hide();
}

// The same for the join list: File > Load Join List, the recent list, the join manager's own
// Load and its tool bar's Load button.
TEST_F(BatchRun, LoadingAJoinListOverChangesAsksFirstFromEveryWay)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("avi_mpeg4_mp3.avi"));
    const QString list = WriteOneTaskList(out.filePath(QStringLiteral("other.jxtl")),
                                          FixturePath(QStringLiteral("avi_mpeg4_mp3.avi")), out.filePath(QStringLiteral("j.avi")));
    ASSERT_FALSE(list.isEmpty());
    CJointDialog* join = View().JoinManagerWindows().GetJoinManager();
    ASSERT_TRUE(join);
    View().Options().UpdateSettings([](ViewSettings& o) { o.AutoBackupProjects1 = 1; });  // the questions' option
    if (!View().JoinManagerWindows().IsBarVisible()) {
        ASSERT_TRUE(mainroad::ChooseFromSubMenu(2, ID_JOIN_MANAGER_TOOLBAR));
    }
    ASSERT_TRUE(QTest::qWaitFor([] { return View().JoinManagerWindows().IsBarVisible(); }, 5000));
    CJoinerBarDlg* bar = View().JoinManagerWindows().GetJoinerBar();
    const auto fromManagerMenu = [join] {
        bool found = false;
        SetPopupMenuRunner([&found](QMenu* menu, QPoint) -> UINT {
            const QAction* a = FindMenuCommand(menu, ID_JM_LOAD);
            found = a && a->isEnabled();
            return found ? UINT(ID_JM_LOAD) : 0u;
        });
        if (NewFrameExMenuBar* menuBar = join->GetMenuBar())
            menuBar->OpenItem(0);
        SetPopupMenuRunner({});
        return found;
    };
    struct Way {
        const char* name;
        std::function<bool()> load;
    };
    const std::vector<Way> ways = {
        {"File > Load Join List", [] { return ChooseFromFileMenu(ID_LOAD_JOIN_LIST); }},
        {"recent list", [&] { return mainroad::ChooseRecentFile(list); }},
        {"the manager's Load", fromManagerMenu},
        {"the bar's Load", [bar] {
             QToolButton* load = bar->SlotButton(3);
             if (!load || !load->isEnabled())
                 return false;
             QTest::mouseClick(load, Qt::LeftButton, {}, QPoint(8, load->height() / 2));
             return true;
         }},
    };
    // The list's rows are what a changed list has.
    ASSERT_TRUE(SUCCEEDED(join->LoadJoinList(list)));
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(QTest::qWaitFor([join] { return join->IsIdle() && join->GetRowCount() > 0; }, 20000));
        join->SetJoinListFileName(QString());
        join->SetModified(true);
        openAnswer = list;
        for (const int answer : {IDCANCEL, IDNO}) {
            boxes.clear();
            yesNoAnswer = answer;
            ASSERT_TRUE(way.load());
            ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.isEmpty(); }, 5000)) << "nothing asked";
            if (answer == IDNO) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return join->GetJoinListFileName() == list; }, 5000));
            }
            EXPECT_EQ(boxes.front().trimmed(), kJoinQuestion);
            if (answer == IDCANCEL) {
                EXPECT_TRUE(join->GetJoinListFileName().isEmpty()) << "cancelled, yet loaded";
            }
        }
        EXPECT_TRUE(InRecentFiles(list));
    }
    ASSERT_TRUE(QTest::qWaitFor([join] { return join->IsIdle(); }, 20000));
    join->List().DeleteAll();
    join->SetModified(false);
    join->hide();
    if (View().JoinManagerWindows().IsBarVisible())
        mainroad::ChooseFromSubMenu(2, ID_JOIN_MANAGER_TOOLBAR);
    yesNoAnswer = IDNO;
}

// A click on an interval of the task open in the editor, in the batch manager's table, moves
// the player to that clip's start; no question, nothing opened again.
TEST_F(BatchRun, AClickOnAnIntervalOfTheTaskInTheEditorMovesThePlayerThere)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("avi_mpeg4_mp3.avi"));
    AddTask(FixturePath(QStringLiteral("avi_mpeg4_mp3.avi")), out.filePath(QStringLiteral("interval.avi")));
    CTaskListDialog& manager = Manager();
    manager.SelectTask(0);
    const QVL_TimeLine* task = nullptr;
    ASSERT_TRUE(manager.GetTask(0, &task));
    const std::vector<QVL_TimeLineClip>& clips = task->groups.front().tracks.front().clips;
    ASSERT_EQ(clips.size(), 2u);
    const int64_t second = clips[1].start;
    View().SendMessage(WM_COMMAND, ID_JUMP_TO_START, 0);
    ASSERT_TRUE(QTest::qWaitFor([] { return View().ControlSet().Slider()->GetCursorTime() == 0; }, 5000));
    ASSERT_GT(second, 10000000) << "the second clip starts too near the first";
    QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
    boxes.clear();
    yesNoAnswer = IDNO;
    // The second line of the task's "Interval(s)" cell, clicked in the shown manager.
    ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_SHOW_BATCH_MANAGER));
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.isVisible(); }, 5000));
    CTaskListCtrl& table = manager.TaskList();
    QRect cell;
    table.GetCellRect(TLC_INTERVALS, 0, &cell);
    const int spacing = QFontMetrics(table.CellFont()).lineSpacing();
    QTest::mouseClick(&table, Qt::LeftButton, {}, QPoint(cell.center().x(), cell.top() + 2 + spacing + spacing / 2));
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::llabs(View().ControlSet().Slider()->GetCursorTime() - second) < 500000; }, 5000))
        << View().ControlSet().Slider()->GetCursorTime() << " " << second << " " << boxes.join(u'|').toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
    EXPECT_TRUE(opened.isEmpty()) << "the task was opened again";
    manager.ClearTaskList();
    manager.SetSaved(true);
    manager.hide();
}

// Enter on a task in the manager opens it for editing in a tab of its own: the tabs and the
// library files open before all stay, and nothing is asked, as nothing is replaced.
TEST_F(BatchRun, EditTaskOpensTheTaskBesideTheOpenTabsAndTheLibrary)
{
    for (const char* name : {"avi_mpeg4_mp3.avi", "mkv_h264_aac.mkv"})
        VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(name));
    const QString a = FixturePath(QStringLiteral("avi_mpeg4_mp3.avi"));
    AddTask(a, out.filePath(QStringLiteral("edited.avi")));
    ASSERT_TRUE(OpenThroughMenu(FixturePath(QStringLiteral("mkv_h264_aac.mkv"))));
    const std::vector<int> before = Tabs().GetEditingItems();
    ASSERT_EQ(before.size(), 2u);
    const int files = Grid()->GetItemCount();
    ASSERT_EQ(files, 2);

    ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_SHOW_BATCH_MANAGER));
    CTaskListDialog& manager = Manager();
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.isVisible(); }, 5000));
    CTaskListCtrl& table = manager.TaskList();
    QRect cell;
    table.GetCellRect(TLC_TYPE, 0, &cell);
    QTest::mouseClick(&table, Qt::LeftButton, {}, cell.center());
    QSignalSpy applied(Parts()->Projects(), &CWorkspaceProjects::projectApplied);
    boxes.clear();
    QTest::keyClick(&table, Qt::Key_Return);
    ASSERT_TRUE(!applied.isEmpty() || applied.wait(20000)) << boxes.join(u'|').toStdString();
    EXPECT_TRUE(applied.takeFirst().at(0).toBool());
    ASSERT_TRUE(WaitSettled());

    const std::vector<int> after = Tabs().GetEditingItems();
    for (int id : before)
        EXPECT_NE(std::find(after.begin(), after.end(), id), after.end()) << "tab " << id << " was closed";
    EXPECT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(std::find(before.begin(), before.end(), Tabs().GetCurrentItem()), before.end()) << "the task's tab is edited";
    EXPECT_EQ(Grid()->GetItemCount(), files);
    const QVL_TimeLine live = Tabs().GetSliderTimeline();
    ASSERT_FALSE(live.groups.empty() || live.groups[0].tracks.empty() || live.groups[0].tracks[0].clips.empty());
    EXPECT_EQ(live.groups[0].tracks[0].clips[0].src, a);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
    manager.hide();
}

// A batch run of a named list shows the list's name, the task it is at of how many and the
// file it reads; the log gets each task's start and end.
TEST_F(BatchRun, TheBatchRunsProgressWindowFollowsTheTasksAndTheLogTellsEach)
{
    for (const char* name : {"avi_mpeg4_mp3.avi", "mkv_h264_aac.mkv"})
        VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(name));
    const QString a = FixturePath(QStringLiteral("avi_mpeg4_mp3.avi"));
    const QString b = FixturePath(QStringLiteral("mkv_h264_aac.mkv"));
    const QString outA = out.filePath(QStringLiteral("first.avi"));
    const QString outB = out.filePath(QStringLiteral("second.mkv"));
    AddTask(a, outA);
    AddTask(b, outB);
    Parts()->Opening().CloseMediaFile();
    CTaskListDialog& manager = Manager();
    const QString list = out.filePath(QStringLiteral("named.xtl"));
    ASSERT_EQ(manager.SaveTaskList(list, false, false, nullptr, false), 1);
    manager.SetTaskListFileName(list);
    ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_SHOW_BATCH_MANAGER));

    engine::CSaveRun& run = Parts()->Saving().PrepareSaveRun();
    CDialogProgress& progress = run.Progress();
    // Short tasks end before the progress timer ticks: the window names each file all the same.
    Parts()->Saving().Engine()->Run().SetProgressInterval(3600 * 1000);
    struct Seen {
        QString list, summary, input;
    };
    std::vector<Seen> seen;
    const QMetaObject::Connection watch = QObject::connect(&run, &engine::CSaveRun::taskEnded, &run, [&] {
        seen.push_back({progress.GetBatchListName(), progress.GetProgressSummary(), progress.GetInputFileText()});
    });
    QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
    const qsizetype logBefore = manager.LogView().GetAllText().size();
    engine::CEngineConnection& engine = *Parts()->Saving().Engine();
    QSignalSpy started(&engine, &engine::CEngineConnection::started);
    ASSERT_TRUE(ChooseFromManagerMenu(1, ID_BM_START));
    ASSERT_TRUE(!started.isEmpty() || started.wait(60000));
    // A busy UI thread learns of the first task's end only once the engine has run the whole
    // list and no longer names a file.
    const auto runOver = [&engine] {
        int32_t total = 0;
        QString source;
        return SUCCEEDED(engine.GetInt(EEP_TotalProgress, &total)) && total == 100
            && SUCCEEDED(engine.GetString(EEP_SourceFile, &source)) && source.isEmpty();
    };
    for (QDeadlineTimer until(60000); !runOver() && !until.hasExpired();)
        QThread::msleep(5);
    ASSERT_TRUE(runOver());
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(120000)) << manager.LogView().GetAllText().toStdString();
    QObject::disconnect(watch);
    Parts()->Saving().Engine()->Run().SetProgressInterval(100);
    ASSERT_EQ(seen.size(), 1u) << "one task ended before the last";
    EXPECT_EQ(seen[0].list, list);
    EXPECT_TRUE(seen[0].summary.contains(QStringLiteral("Processing task: 2/2"))) << seen[0].summary.toStdString();
    EXPECT_EQ(seen[0].input, QFileInfo(b).fileName());
    EXPECT_TRUE(progress.GetBatchListName().isEmpty()) << "the name outlived the run";

    const QString log = manager.LogView().GetAllText().mid(logBefore);
    const QString started1 = QStringLiteral("Started task #1 (Result file name : ") + outA + u')';
    const QString started2 = QStringLiteral("Started task #2 (Result file name : ") + outB + u')';
    const QString done = QStringLiteral("Trim finished.");
    EXPECT_EQ(LinesWith(log, {started1, started2, done}), (QStringList {started1, done, started2, done}))
        << log.toStdString();
    // The run is bracketed by its own lines, in the order the run goes.
    const QString starting = QStringLiteral("Starting trim process..."), dropping = QStringLiteral("Dropping temporary file..."),
                  trimming = QStringLiteral("Trimming..."), over = QStringLiteral("Trim process finished.");
    EXPECT_EQ(LinesWith(log, {starting, dropping, trimming, started1, started2, over}),
              (QStringList {starting, dropping, trimming, started1, started2, over}))
        << log.toStdString();
    manager.ClearTaskList();
    manager.SetSaved(true);
    manager.hide();
}

// Fault: a run of several outputs that met a full disk deleted every output of the run, the
// finished ones included, though the log said "Trim finished." for them, and the file the first
// task replaced kept its old content. The finished outputs stay, a replaced one with what the
// run wrote; only the one the disk could not take goes.
TEST_F(BatchRun, AFullDiskInTheLastTaskKeepsTheTasksFinishedBefore)
{
    const QString fixture = QStringLiteral("mp4_h264_2aac.mp4");
    VANTOREL_REQUIRE_FIXTURE(fixture);
    const QString replaced = out.filePath(QStringLiteral("replaced.mp4"));
    const QString fresh = out.filePath(QStringLiteral("fresh.mp4"));
    const QString full = out.filePath(QStringLiteral("full.mp4"));
    if (!QFile::link(QStringLiteral("/dev/full"), full))
        GTEST_SKIP() << "no /dev/full";
    const QByteArray old = "the user's old file";
    {
        QFile f(replaced);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    const QString source = FixturePath(fixture);
    AddTask(source, replaced);
    for (const QString& output : {fresh, full}) {
        saveAnswer = output;
        const int before = Manager().GetTaskCount();
        ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_ADD_EDIT_AS_BATCH_TASK));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Manager().GetTaskCount() == before + 1; }, 5000))
            << boxes.join(u'|').toStdString();
    }
    Parts()->Opening().CloseMediaFile();
    ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_SHOW_BATCH_MANAGER));
    CTaskListDialog& manager = Manager();
    yesNoAnswer = IDYES;  // the existing outputs may be replaced
    boxes.clear();
    QSignalSpy finished(&Parts()->Saving(), &CWorkspaceSaving::saveFinished);
    ASSERT_TRUE(ChooseFromManagerMenu(1, ID_BM_START));
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(120000)) << manager.LogView().GetAllText().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.join(u'|').contains(QStringLiteral("not enough space")); }, 10000))
        << boxes.join(u'|').toStdString();
    for (const QString& kept : {replaced, fresh}) {
        SCOPED_TRACE(kept.toStdString());
        const ProbedFile probed = Probe(kept, false);
        ASSERT_TRUE(probed.ok) << "a finished output was deleted or kept its old content";
        EXPECT_TRUE(probed.First(QStringLiteral("video")));
    }
    EXPECT_FALSE(QFileInfo(full).exists() || QFileInfo(full).isSymLink()) << "the output the disk could not take stays";
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList {QStringLiteral("fresh.mp4"), QStringLiteral("replaced.mp4")}))
        << "nothing is left beside them";
}

namespace {

// The image an item shows against the strip's own, pixel by pixel.
bool ShowsStripImage(const QAction* item, int position)
{
    return item && !item->icon().isNull() &&
           item->icon().pixmap(QSize(kMenuIconWidth, kMenuIconHeight)).toImage().convertToFormat(QImage::Format_ARGB32) ==
               LoadMenuIcon(position).pixmap(QSize(kMenuIconWidth, kMenuIconHeight)).toImage().convertToFormat(QImage::Format_ARGB32);
}

QVL_TimeLine OneClipTask(const QString& source, const QString& output)
{
    QVL_TimeLine task;
    QVL_TimeLineTrack& track = task.groups.emplace_back().tracks.emplace_back();
    task.groups.front().output = output;
    track.clips.push_back({});
    track.clips.back().src = source;
    track.clips.back().stop = 10000000;
    return task;
}

}  // namespace

// The menus the user opens in the batch manager carry the images of the tool-bar strip: its
// menu bar, the task list's right click (with the copy item it adds for a source cell) and the
// log's right click.
TEST_F(BatchRun, TheManagersMenusCarryTheStripsImages)
{
    CTaskListDialog& manager = Manager();
    ASSERT_EQ(manager.AddTask(OneClipTask(FixturePath(QStringLiteral("mp4_h264_2aac.mp4")), out.filePath(QStringLiteral("o.mp4")))), 1);
    ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_SHOW_BATCH_MANAGER));
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.isVisible(); }, 5000));
    manager.ShowLog(true);
    struct Case {
        const char* where;
        int menu;  // the bar's menu; -1 the table's right click, -2 the log's
        UINT id;
        int image;
    };
    const Case cases[] = {
        {"File > Load Task List", 0, ID_BM_LOAD, 6},
        {"File > Save Task List As", 0, ID_BM_SAVE_AS, 7},
        {"Edit > Add Task", 1, ID_BM_ADD, 29},
        {"Edit > Edit Task", 1, ID_BM_EDIT, 11},
        {"Edit > Delete", 1, ID_BM_DELETE, 10},
        {"table: Load Task List", -1, ID_TL_LOAD, 3},
        {"table: Save Task List As", -1, ID_TL_SAVE_AS, 4},
        {"table: Copy Source File Name", -1, ID_TL_COPY, 8},
        {"table: Delete", -1, ID_TL_DELETE, 10},
        {"table: Edit Task", -1, ID_TL_EDIT, 11},
        {"log: Save Log As", -2, ID_LOG_SAVE_AS, 3},
        {"log: Copy Log To Clipboard", -2, ID_LOG_COPY, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        bool shown = false;
        SetPopupMenuRunner([&](QMenu* menu, QPoint) -> UINT {
            shown = true;
            EXPECT_TRUE(ShowsStripImage(FindMenuCommand(menu, c.id), c.image));
            return 0;
        });
        if (c.menu >= 0) {
            manager.GetMenuBar()->OpenItem(c.menu);
        } else {
            CWnd* target = c.menu == -1 ? static_cast<CWnd*>(&manager.TaskList()) : static_cast<CWnd*>(&manager.LogView());
            QPoint at(10, 10);
            if (c.menu == -1) {
                QRect cell;
                manager.TaskList().GetCellRect(TLC_SOURCE, 0, &cell);
                at = cell.center();
            }
            QContextMenuEvent click(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
            QCoreApplication::sendEvent(target, &click);
        }
        SetPopupMenuRunner({});
        EXPECT_TRUE(shown);
    }
}

// The manager's confirmations and load errors are the desktop's own message boxes, under the
// program's title: the rename question of a clashing task, the save question before the list
// opens in the editor, and a list that cannot be loaded.
TEST_F(BatchRun, TheManagersQuestionsAndLoadErrorAreTheDesktopsBoxes)
{
    CTaskListDialog& manager = Manager();
    const QString source = FixturePath(QStringLiteral("mp4_h264_2aac.mp4"));
    ASSERT_EQ(manager.AddTask(OneClipTask(source, out.filePath(QStringLiteral("o.mp4")))), 1);
    const QString list = out.filePath(QStringLiteral("list.xtl"));
    ASSERT_EQ(manager.SaveTaskList(list, false, false), 1);
    ASSERT_TRUE(ChooseFromMenu(kControlMenu, ID_SHOW_BATCH_MANAGER));
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.isVisible(); }, 5000));
    struct Asked {
        QString text;
        QString caption;
        CStandardMessageBox::Buttons buttons;
    };
    std::vector<Asked> asked;
    int answer = IDNO;
    onDialog = [&](CDialog* d) {
        auto* box = qobject_cast<CStandardMessageBox*>(d);
        EXPECT_TRUE(box) << "not the desktop's box";
        if (box)
            asked.push_back({box->m_strMessageText, box->windowTitle(), box->GetButtons()});
        return answer;
    };
    std::vector<QUrl> opened;
    SetShellOpenHook([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    const QString title = QString::fromUtf16(kProductFullName);

    // A task written over the listed source: Cancel leaves the list as it was.
    answer = IDCANCEL;
    EXPECT_EQ(manager.AddTask(OneClipTask(source, source)), -1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].buttons, CStandardMessageBox::Buttons::YesNoCancel);
    EXPECT_TRUE(asked[0].text.startsWith(QStringLiteral("Output file name matches with the list task 1 file name"))) << asked[0].text.toStdString();
    EXPECT_EQ(asked[0].caption, title);
    EXPECT_EQ(manager.GetTaskCount(), 1);

    // Changed since it was saved: File > Open Task List in Notepad asks first; No opens it as it is.
    ASSERT_EQ(manager.AddTask(OneClipTask(source, out.filePath(QStringLiteral("p.mp4")))), 1);
    answer = IDNO;
    ASSERT_TRUE(ChooseFromManagerMenu(0, ID_BM_OPEN_IN_EDITOR));
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.size() == 2 && !opened.empty(); }, 5000)) << asked.size();
    EXPECT_EQ(asked[1].buttons, CStandardMessageBox::Buttons::YesNo);
    EXPECT_EQ(asked[1].text, QStringLiteral("Do you want to save changes into \"list.xtl\" before opening?"));
    EXPECT_EQ(asked[1].caption, title);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(list));
    EXPECT_FALSE(manager.IsSaved());

    // A file that is no task list.
    const QString broken = out.filePath(QStringLiteral("broken.xtl"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a list");
    file.close();
    answer = IDOK;
    EXPECT_TRUE(FAILED(manager.LoadTaskList(broken)));
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[2].buttons, CStandardMessageBox::Buttons::Ok);
    EXPECT_EQ(asked[2].text, QStringLiteral("Unable to load Task List. The file may be corrupted or invalid."));
    SetShellOpenHook({});
    onDialog = {};
}
