#pragma once
// A workspace view in a window with the main menu's command ids, and a recorder in place of
// the workspace parts: it takes every command the view leaves to them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

#include "app/FrameCommands.h"
#include "controls/SkinEditFrames.h"
#include "workspace/VantorelAppView.h"
#include "core/XmlSettingsStore.h"
#include "platform/shell/FileDialogs.h"
#include "platform/shell/ShellOpen.h"
#include "platform/win/Dialog.h"
#include "platform/win/Menu.h"
#include "platform/win/RegisteredMessages.h"

struct RecordingParts final : IWorkspaceParts {
    std::vector<std::pair<CommandOwner, UINT>> commands;
    std::vector<UINT_PTR> ticks;
    std::vector<std::string> calls;
    std::vector<int32_t> appliedIndexIds;  // the ids of the last ApplyFinishedIndexFiles
    bool projectModified = false, batchModified = false, joinModified = false;
    int projectChangesDropped = 0;
    bool hasBatch = false, hasJoin = false;
    bool engineRunning = false, engineStops = true;
    bool holdStop = false;
    bool playerRunning = false;
    std::function<void(bool)> heldStop;

    // Binds the recorder to every command of the table that nothing bound yet.
    void Record(CCommandTable& table)
    {
        for (const CommandRow& c : WorkspaceCommandTable())
            if (!table.IsBound(c.id))
                table.Bind(this, c.id, [this, owner = c.owner, id = c.id] { commands.emplace_back(owner, id); });
    }
    void OnTimerTick(UINT_PTR id) override { ticks.push_back(id); }
    bool IsPlayerRunning() override { return playerRunning; }
    bool IsProjectModified() override { return projectModified; }
    void DropProjectChanges() override { ++projectChangesDropped; }
    bool SaveProject() override
    {
        calls.push_back("SaveProject");
        return true;
    }
    bool HasBatchManager() override { return hasBatch; }
    bool IsBatchListModified() override { return batchModified; }
    void SaveBatchList() override { calls.push_back("SaveBatchList"); }
    bool HasJoinManager() override { return hasJoin; }
    bool IsJoinListModified() override { return joinModified; }
    void SaveJoinList() override { calls.push_back("SaveJoinList"); }
    bool IsEngineRunning() override { return engineRunning; }
    void StopEngine() override { calls.push_back("StopEngine"); }
    void ApplyFinishedIndexFiles(const std::vector<int32_t>& ids) override
    {
        calls.push_back("ApplyFinishedIndexFiles");
        appliedIndexIds = ids;
    }
    // The run's end answers at once unless a test holds it back to give it later.
    void WhenEngineStopped(int, std::function<void(bool)> then) override
    {
        calls.push_back("WhenEngineStopped");
        if (holdStop)
            heldStop = std::move(then);
        else
            then(engineStops);
    }
    void RemovePartialOutput() override { calls.push_back("RemovePartialOutput"); }
    void AddBatchLogLine(const QString& text, int kind) override
    {
        calls.push_back("Log " + text.toStdString() + " " + std::to_string(kind));
    }
    QString GetProgressSummary() override { return QStringLiteral("Saving 42%"); }

    bool Ran(UINT id) const
    {
        for (const auto& c : commands)
            if (c.second == id)
                return true;
        return false;
    }
};

// The main menu by position with the items the view's state rules address.
inline std::unique_ptr<QMenu> BuildTestMainMenu()
{
    const std::vector<std::vector<UINT>> items = {
        {ID_OPEN_MEDIA_FILE, ID_LOAD_PROJECT, ID_SAVE_PROJECT, ID_SAVE_PROJECT_AS, ID_SAVE_MEDIA_FILE_AS,
         ID_FILE_CLOSE_MEDIA, ID_LOAD_TASK_LIST, ID_SAVE_TASK_LIST, ID_SAVE_TASK_LIST_AS, ID_LOAD_JOIN_LIST,
         ID_SAVE_JOIN_LIST, ID_SAVE_JOIN_LIST_AS, ID_APP_EXIT},
        {ID_EDIT_UNDO, ID_EDIT_REDO, ID_ADD_BEGIN_MARKER, ID_ADD_END_MARKER, ID_REMOVE_MARKERS,
         ID_KEEP_SELECTED_FRAGMENT, ID_CUT_OUT_SELECTED_FRAGMENT, ID_CUT_OUT_PREVIOUS_FRAGMENT, ID_CLEAR_ALL_MARKERS,
         ID_INVERT_FRAGMENTS, ID_SET_AUDIO_SILENCE, ID_SLICING, ID_START_TRIMMING, ID_STOP, ID_PLAY, ID_PAUSE},
        {ID_MOVE_ZOOM_AREA_RIGHT, ID_MOVE_ZOOM_AREA_LEFT, ID_ZOOM_IN, ID_ZOOM_OUT, ID_MAXIMIZE_ZOOM, ID_RESET_ZOOM,
         ID_TIME_AND_FRAMES, ID_TIME_MODE, ID_SHOW_FORMAT_SWITCH_WARNINGS, ID_SHOW_FRAME_THUMBNAILS,
         ID_SHOW_AUDIO_CURVE, ID_TOGGLE_INFO_PANEL, ID_TOGGLE_MAP_PANEL, ID_TOGGLE_SENSORS_PANEL},
        {ID_NEXT_KFRAME, ID_PREV_KFRAME, ID_NEXT_FRAME, ID_PREV_FRAME, ID_JUMP_2MIN_FORWARD, ID_JUMP_2MIN_BACKWARD,
         ID_JUMP_TWENTIETH_FORWARD, ID_JUMP_TWENTIETH_BACKWARD, ID_JUMP_TO_END, ID_JUMP_TO_START,
         ID_SELECT_NEXT_MARKER, ID_SELECT_PREV_MARKER, ID_SELECT_SLIDER_CURSOR},
        {ID_ADD_EDIT_AS_BATCH_TASK, ID_UPDATE_BATCH_TASK, ID_START_BATCH_PROCESSING, ID_FRAME_ACCURACY,
         ID_OBEY_SAMPLE_TIMES, ID_IGNORE_TRIMMING_ERRORS, ID_SLIDER_KFRAME_POSITIONING, ID_MARKERS_KFRAME_POSITIONING,
         ID_STREAM_SELECTION},
        {ID_LOAD_JOIN_LIST, ID_SAVE_JOIN_LIST, ID_SAVE_JOIN_LIST_AS, ID_JOIN_MANAGER_TOOLBAR, ID_AUTO_OUTPUT_NAMING,
         ID_INDEX_LIBRARY_MPEG2, ID_BROWSE_INPUT_FOLDER, ID_BROWSE_OUTPUT_FOLDER, ID_TOOLS_NO_FILE_ITEM,
         ID_SHOW_PREVIEW_FILTERS, ID_ENABLE_LOGS, ID_PREFERENCES},
        {ID_HELP_TOPICS},
    };
    auto menu = std::make_unique<QMenu>();
    const char* names[] = {"File", "Edit", "View", "Navigation", "Control", "Tools", "Help"};
    for (size_t i = 0; i < items.size(); ++i) {
        QMenu* sub = menu->addMenu(QString::fromLatin1(names[i]));
        for (UINT id : items[i]) {
            QAction* a = sub->addAction(QString::number(id));
            SetActionCommandId(a, id);
            if (i == 4 || id == ID_TOGGLE_INFO_PANEL || id == ID_TOGGLE_MAP_PANEL || id == ID_TOGGLE_SENSORS_PANEL)
                a->setCheckable(true);
        }
    }
    return menu;
}

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Nothing of the desktop opens or starts from a test.
        SetShellOpenHook([this](const QUrl& url) {
            openedUrls.push_back(url);
            return true;
        });
        SetShellStartHook([this](const QString& program, const QStringList& arguments) {
            started.push_back(QStringList{program} + arguments);
            return true;
        });
        // No real file dialog opens: a test that wants one answered sets its own hook.
        SetFileDialogHook([this](const FileDialogRequest& request, QStringList&) {
            fileDialogs.push_back(request.open);
            return SHELL_IDCANCEL;
        });
        Build(false);
    }

    void Build(bool large)
    {
        view.reset();
        menu = makeMenu();
        view = std::make_unique<CVantorelAppView>();
        view->SetParts(&parts);
        view->Menus().SetFrameMenu(menu.get());
        view->SetLargeInterface(large);
        view->Options().SetSettingsStore(store);
        // Without stored options the views here show the information panel: its Input and
        // Output buttons are among the controls the tests click (a fresh start hides it).
        if (!store)
            view->UpdateSettings([&](ViewSettings& o) { o.ShowInputOutputPanel1 = 1; });
        view->Closing().SetExitProcess([this](int code) { exitCodes.push_back(code); });
        view->SetShowMainWindow([](bool) {});
        view->Closing().SetShellPrepareToClose([this] {
            parts.calls.push_back("ShellClose");
            return TRUE;
        });
        view->resize(large ? 2200 : 1280, large ? 1400 : 720);
        view->Create(nullptr, QRect(0, 0, view->width(), view->height()), 0xE900);
        view->OnInitialUpdate();
        parts.Record(view->Commands());
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    // The state after a file with video and audio is open.
    // A camera clip with its GPS track, so the map pane has something to stand for.
    void OpenFile()
    {
        view->OpenedFile().SetInputFileName(QStringLiteral("/media/clip.mp4"));
        view->Telemetry().SetGpsTrackData(true);
        view->OpenedFile().EnableEditingMenus();
        view->OpenedFile().EnableTimelineControls(true);
    }

    void TearDown() override
    {
        SetModalDialogHook(nullptr);
        SetPopupMenuRunner(nullptr);
        view.reset();
        SetShellOpenHook(nullptr);
        SetShellStartHook(nullptr);
        SetFileDialogHook(nullptr);
    }

    RecordingParts parts;
    // The frame's menu the view gets; a test of the real menu sets its own.
    std::function<std::unique_ptr<QMenu>()> makeMenu = BuildTestMainMenu;
    XmlSettingsStore* store = nullptr;  // the options' store at start and close
    std::unique_ptr<QMenu> menu;
    std::unique_ptr<CVantorelAppView> view;
    std::vector<int> exitCodes;
    std::vector<QUrl> openedUrls;
    std::vector<QStringList> started;
    std::vector<bool> fileDialogs;  // the file dialogs asked for: true for an open dialog
};

// A view whose options live in a file of its own, read at the start and written at close.
class StoredViewTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        ASSERT_TRUE(optionsDir.isValid());
        ASSERT_TRUE(options.Open(optionsDir.filePath("options.xml")));
        store = &options;
        Build(false);
    }
    void TearDown() override
    {
        ViewTest::TearDown();
        store = nullptr;
    }
    QTemporaryDir optionsDir;
    XmlSettingsStore options;
};
