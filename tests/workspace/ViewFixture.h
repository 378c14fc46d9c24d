#pragma once
// The program's workspace view with its editing road, in a window with the main menu's command
// ids; a recorder can take the road's commands in place of the road.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

#include "PreferenceFile.h"
#include "Fixtures.h"
#include "OpenedFile.h"
#include "PlayerTestSupport.h"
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

// The commands that reach the editing road, recorded in place of running them: each row the
// road bound is bound again to the recorder with the rule the road gave it, so a command is
// recorded exactly when the program would have run it.
struct CommandRecorder {
    std::vector<std::pair<CommandOwner, UINT>> commands;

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
        view.reset(new CVantorelAppView);
        editing = view->findChild<CWorkspaceEditing*>();
        ASSERT_NE(editing, nullptr);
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
            ++shellCloses;
            return TRUE;
        });
        view->resize(large ? 2200 : 1280, large ? 1400 : 720);
        view->Create(nullptr, QRect(0, 0, view->width(), view->height()), 0xE900);
        view->OnInitialUpdate();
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

    // A fixture opened as the user opens it, the test going on once the road has shown it.
    void OpenFixture(const QString& name)
    {
        VANTOREL_REQUIRE_FIXTURE(name);
        SetUpMediaGraph();
        OpenFixtureInView(*view, *editing, name);
    }

    // The view's own objects run these: the road's recorder leaves them alone.
    bool RunsInTheView(UINT id) const
    {
        const CCommandTable& table = view->Commands();
        for (const void* binder : {static_cast<const void*>(view.get()), static_cast<const void*>(&view->KeyRouting()),
                                   static_cast<const void*>(&view->Library()), static_cast<const void*>(&view->Menus()),
                                   static_cast<const void*>(&view->Options()), static_cast<const void*>(&view->GetTools()),
                                   static_cast<const void*>(&view->Cameras()), static_cast<const void*>(&view->Telemetry()),
                                   static_cast<const void*>(&view->Layout())})
            if (table.IsBoundBy(binder, id))
                return true;
        return false;
    }
    // From here on the road's commands go to the recorder instead of the road.
    void RecordRoadCommands()
    {
        CCommandTable& table = view->Commands();
        for (const CommandRow& c : WorkspaceCommandTable())
            if (table.IsBound(c.id) && !RunsInTheView(c.id) && !table.IsBoundBy(&recorder, c.id))
                table.Bind(&recorder, c.id, [this, owner = c.owner, id = c.id] { recorder.commands.emplace_back(owner, id); },
                           table.RuleOf(c.id));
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

    CommandRecorder recorder;
    CWorkspaceEditing* editing = nullptr;  // the view's own road
    int shellCloses = 0;  // the shell's part of closing, run at the end of a close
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
        ASSERT_TRUE(OpenStoreOnPreferenceFile(options, optionsDir.filePath("options.xml")));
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
