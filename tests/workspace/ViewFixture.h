#pragma once
// A workspace view in a window with the main menu's command ids, and a recorder in place of
// the workspace parts: it takes every command the view leaves to them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

#include "app/FrameCommands.h"
#include "app/MainFrame.h"
#include "controls/DialogBases.h"
#include "controls/NewFrameEx.h"
#include "controls/SkinEditFrames.h"
#include "workspace/VantorelAppView.h"
#include "workspace/WorkspaceEditing.h"
#include "core/XmlSettingsStore.h"
#include "platform/registry/RegistryStore.h"
#include "platform/shell/ColorDialog.h"
#include "platform/shell/FileDialogs.h"
#include "platform/shell/ShellOpen.h"
#include "platform/win/Dialog.h"
#include "platform/win/Menu.h"
#include "platform/win/RegisteredMessages.h"

// The view alone, without its editing road: the parts record what the view asks of them and
// answer the rest as a view without parts gets it.
struct RecordingParts final : CNoWorkspaceParts {
    std::vector<std::pair<CommandOwner, UINT>> commands;
    std::vector<UINT_PTR> ticks;
    std::vector<std::string> calls;
    std::vector<int32_t> appliedIndexIds;  // the ids of the last ApplyFinishedIndexFiles
    bool projectModified = false, batchModified = false, joinModified = false;
    int projectChangesDropped = 0;
    int listChangesDropped = 0;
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
    std::function<void()> ProjectChangesDrop() override
    {
        return [this] { ++projectChangesDropped; };
    }
    void DropBatchListChanges() override { ++listChangesDropped; }
    void DropJoinListChanges() override { ++listChangesDropped; }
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

// The program's own main menu, as the frame builds it from the command table, so the state
// rules are checked against the items and positions users get.
inline std::unique_ptr<QMenu> BuildTestMainMenu()
{
    RegisterMainMenuResource();
    return LoadMenuResource(IDR_MAINFRAME);
}

// The workspace view as the program makes it (its factory, the main menu), made with the options
// prepare sets, updated and shown at 1280x720.
inline void ShowWorkspaceView(std::unique_ptr<QMenu>& menu, std::unique_ptr<CVantorelAppView>& view,
                              const std::function<void(CVantorelAppView&)>& prepare = {})
{
    menu = BuildTestMainMenu();
    view.reset(new CVantorelAppView);
    view->Menus().SetFrameMenu(menu.get());
    view->Closing().SetExitProcess([](int) {});
    view->SetShowMainWindow([](bool) {});
    if (prepare)
        prepare(*view);
    view->resize(1280, 720);
    view->Create(nullptr, QRect(0, 0, 1280, 720), 0xE900);
    view->OnInitialUpdate();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
}

// A check-mark item as the program leaves it once it has marked it: the menu is built unmarked.
inline void SetMark(QMenu* menu, UINT id, bool on)
{
    QAction* item = FindMenuCommand(menu, id);
    ASSERT_NE(item, nullptr) << id;
    item->setCheckable(true);
    item->setChecked(on);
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
        menu = BuildTestMainMenu();
        view = std::make_unique<CVantorelAppView>();
        view->SetParts(&parts);
        view->Menus().SetFrameMenu(menu.get());
        view->Layout().SetLargeInterface(large);
        view->Options().SetSettingsStore(store);
        // Without stored options the views here show the information panel: its Input and
        // Output buttons are among the controls the tests click (a fresh start hides it).
        if (!store)
            view->Options().UpdateSettings([&](ViewSettings& o) { o.ShowInputOutputPanel1 = 1; });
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
    // A camera clip with its GPS track, its GPS stream chosen, so the map pane has something to
    // stand for without a library.
    void OpenFile()
    {
        view->OpenedFile().SetInputFileName(QStringLiteral("/media/clip.mp4"));
        view->Telemetry().SetGpsTrackData(true);
        view->Telemetry().SetGpsStreamChosen(true);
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

// A view whose options go to the program's settings store, in a home of its own, as the
// program keeps them between starts.
class RegistryViewTest : public ViewTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        oldConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
        registry::Reset();
        g_SettingsStore.Open({});
        store = &g_SettingsStore;
        ViewTest::SetUp();
    }
    void TearDown() override
    {
        ViewTest::TearDown();
        SetColorDialogHook(nullptr);
        SetDialogViewQuery(nullptr);
        registry::Reset();
        qputenv("XDG_CONFIG_HOME", oldConfigHome);
    }

    QTemporaryDir home;
    QByteArray oldConfigHome;
};
