#pragma once
// The whole program in one test binary, driven through its main window as a user drives it:
// the menus, hot keys, the file dialogs and message boxes answered, the picture checked.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QScrollBar>
#include <QMouseEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <utility>
#include <gtest/gtest.h>

#include "app/FrameCommands.h"
#include "app/MainFrame.h"
#include "app/MediaGraphComponents.h"
#include "app/VantorelApp.h"
#include "batch/TaskListDialog.h"
#include "components/editengine/EditEngineRegistration.h"
#include "components/filters/PlayerFilters.h"
#include "components/slider/QVLSliderCtrl.h"
#include "components/slider/SliderRecords.h"
#include "components/thumbnail/ThumbNail.h"
#include "controls/MessageBoxes.h"
#include "controls/NewFrameEx.h"
#include "controls/SkinTabs.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "platform/dshow/qt/QtRenderers.h"
#include "platform/registry/RegistryStore.h"
#include "platform/shell/FileDialogs.h"
#include "platform/win/DragDrop.h"
#include "platform/win/Menu.h"
#include "prefs/CommonPreferencesDialog.h"
#include "workspace/BatchManagerWindow.h"
#include "workspace/ProjectTabs.h"
#include "workspace/VantorelAppView.h"
#include "workspace/WorkspaceEditing.h"
#include "workspace/WorkspaceSaveCommands.h"
#include "workspace/WorkspaceStreamChoice.h"

#include "MainWindowDriver.h"

// The whole program once per test binary: a temporary home, the components, the main frame.
class MainWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_home = new QTemporaryDir;
        ASSERT_TRUE(mainroad::StartProgram(*s_home));
    }
    static void TearDownTestSuite()
    {
        theApp.ExitInstance();
        delete s_home;
    }
    void SetUp() override
    {
        SetModalDialogHook([this](CDialog* d) {
            if (onDialog && !qobject_cast<CDlgSmallWnd*>(d))
                return onDialog(d);
            if (auto* box = qobject_cast<CDlgSmallWnd*>(d))
                boxes << box->m_strMessageText;
            return qobject_cast<CDlgOK*>(d) ? int(IDOK) : yesNoAnswer;
        });
        SetFileDialogHook([this](const FileDialogRequest& request, QStringList& out) {
            if (request.open)
                openFilter = request.filter;
            if (request.open && !openAnswers.isEmpty()) {
                out = openAnswers;
                return SHELL_IDOK;
            }
            const QString answer = request.open ? openAnswer : saveAnswer;
            if (answer.isEmpty())
                return SHELL_IDCANCEL;
            out = QStringList {answer};
            return SHELL_IDOK;
        });
    }
    void TearDown() override
    {
        if (Parts()) {
            Parts()->Opening().CloseMediaFile();
            // The next test starts with an empty library: a file joins only a library of its kind.
            if (Parts()->ProjectTabs())
                Parts()->ProjectTabs()->ResetTimelineItems();
        }
        SetModalDialogHook(nullptr);
        SetFileDialogHook(nullptr);
    }

    static CMainFrame& Frame() { return mainroad::Frame(); }
    static CVantorelAppView& View() { return mainroad::View(); }
    static CWorkspaceEditing* Parts() { return mainroad::Parts(); }

    static CMediaLibraryCtrlThumbnails* Grid() { return View().Library().GetLibraryGrid(); }
    static CProjectTabs& Tabs() { return *Parts()->ProjectTabs(); }
    static CSkinProjectTab* Strip() { return qobject_cast<CSkinProjectTab*>(View().ControlSet().Get(IDC_PROJECT_TABS)); }
    // The library and the editing settled: no add, no indexing wait, no open under way.
    static bool Settled()
    {
        return !View().Library().LibraryAdding().IsAddingToLibrary() && !Parts()->Opening().IsOpening() && View().ControlSet().Get(IDC_ADD_LIBRARY_FILES_BUTTON)->isEnabled();
    }
    static bool WaitSettled()
    {
        QTest::qWait(1);
        return QTest::qWaitFor(Settled, 30000);
    }
    // A click on the tab as the user makes it, then the wait for what it opens. A tab
    // scrolled out of the strip is brought back with its arrows first.
    static bool ClickTab(int id)
    {
        CSkinProjectTab* strip = Strip();
        CSkinClosableTab* tab = strip ? strip->GetTab(strip->FindTab(id)) : nullptr;
        if (!tab)
            return false;
        for (int i = 0; !tab->isVisible() && i < 32; ++i) {
            QWidget* arrow = strip->GetScrollButton(strip->FindTab(id) > strip->GetFirstShownTab());
            if (!arrow->isVisible() || !arrow->isEnabled())
                return false;
            QTest::mouseClick(arrow, Qt::LeftButton, {}, arrow->rect().center());
        }
        if (!tab->isVisible())
            return false;
        QTest::mouseClick(tab, Qt::LeftButton, {}, QPoint(12, tab->height() / 2));
        return WaitSettled();
    }

    // The row pressed in the library and moved until the drag starts; the window system's part
    // lets it go over the middle of the timeline.
    static bool DragRowToTimeline(int tile)
    {
        QWidget* timeline = View().ControlSet().SliderWindow();
        const QPoint middle = timeline->mapTo(&View(), timeline->rect().center());
        bool dropped = false;
        SetDragDropRunner([&](QWidget*, const QMimeData& data, DWORD) {
            QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&View(), &enter);
            QDragMoveEvent move(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&View(), &move);
            QDropEvent drop(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&View(), &drop);
            dropped = drop.isAccepted();
            return dropped ? DWORD(DROPEFFECT_COPY) : DWORD(DROPEFFECT_NONE);
        });
        const QRect r = Grid()->GetItem(tile)->GetRects().front();
        Grid()->verticalScrollBar()->setValue(r.top() - 10);
        PressAndMove(Grid()->viewport(), QPoint(r.center().x(), r.top() + 10) - QPoint(0, Grid()->verticalScrollBar()->value()),
                     {4, 12, 30});
        SetDragDropRunner(nullptr);
        return dropped;
    }

    // A press, moves to the right with the button held (far enough for a drag to start), and
    // the release where the last move ended.
    static void PressAndMove(QWidget* w, QPoint from, std::initializer_list<int> steps)
    {
        QTest::mousePress(w, Qt::LeftButton, {}, from);
        QPoint to = from;
        for (int dx : steps) {
            to = from + QPoint(dx, 0);
            QMouseEvent moved(QEvent::MouseMove, to, w->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(w, &moved);
        }
        QTest::mouseRelease(w, Qt::LeftButton, {}, to);
    }

    static bool ChooseFromMenu(int position, UINT id) { return mainroad::ChooseFromMenu(position, id); }
    static bool ChooseFromFileMenu(UINT id) { return ChooseFromMenu(0, id); }
    // A right click in the middle of the timeline, then the item of that command clicked in the
    // menu that opens; false when the menu holds it grayed or not at all.
    static bool ChooseFromTimelineMenu(UINT id)
    {
        bool clicked = false;
        mainroad::WithTimelineMenu([&](QMenu* menu) {
            for (QAction* a : menu->actions())
                if (GetActionCommandId(a) == id && a->isEnabled()) {
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                    clicked = true;
                    return;
                }
            menu->close();
        });
        return clicked;
    }
    static CTaskListDialog& Manager() { return *View().BatchManagerWindow().GetBatchManager(); }
    // A command of the batch manager's own menu bar, chosen as the user chooses it; false when
    // the item is missing or grey.
    static bool ChooseFromManagerMenu(int position, UINT id)
    {
        bool found = false;
        SetPopupMenuRunner([id, &found](QMenu* menu, QPoint) -> UINT {
            const QAction* a = FindMenuCommand(menu, id);
            found = a && a->isEnabled();
            return found ? id : 0u;
        });
        if (NewFrameExMenuBar* bar = Manager().GetMenuBar())
            bar->OpenItem(position);
        SetPopupMenuRunner({});
        return found;
    }

    // The file opened for editing from File > Recent Files; true when the file is in the
    // workspace.
    bool OpenThroughMenu(const QString& path)
    {
        QSignalSpy opened(Parts(), &CWorkspaceEditing::opened);
        EXPECT_TRUE(mainroad::ChooseRecentFile(path));
        if (opened.isEmpty() && !opened.wait(20000))
            return false;
        const bool ok = opened.takeFirst().at(0).toBool();
        if (ok) {
            // The hot keys act on the timeline: it has the focus once the picture is placed.
            EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() == View().ControlSet().SliderWindow(); }, 5000));
            QTest::qWait(50);
            EXPECT_EQ(QApplication::focusWidget(), View().ControlSet().SliderWindow())
                << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "no active window")
                << " / " << (QGuiApplication::focusWindow() ? qPrintable(QGuiApplication::focusWindow()->objectName()) : "no focus window");
        }
        return ok;
    }

    // Opened as OpenThroughMenu, then the open file's frame-accuracy decision made on its worker:
    // a save given before it waits for it, one given after starts at once.
    bool OpenDecided(const QString& path)
    {
        QSignalSpy decided(Parts()->StreamChoice(), &CWorkspaceStreamChoice::streamsReady);
        return OpenThroughMenu(path) && (!decided.isEmpty() || decided.wait(60000));
    }

    static void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : &Frame(), static_cast<Qt::Key>(key), modifiers);
    }

    // Right away, without a click: Ctrl+Right steps frames (25 ms without pictures), N and M
    // place the markers around the fragment between the steps first and second, which the cut
    // mode marks cut. Returns the cut fragment's start and stop in seconds of the source (a
    // fragment collapsed off the timeline keeps its place there).
    static std::pair<double, double> MarkFragmentCut(int first, int second)
    {
        // On X the modifier state is the server's, which synthesized keys leave alone: the
        // screenshot series steps through the Next Frame command that Ctrl+Right sends.
        const auto step = [] {
            if (QGuiApplication::platformName() == QLatin1String("xcb"))
                View().SendMessage(WM_COMMAND, ID_NEXT_FRAME, 0);
            else
                Key(Qt::Key_Right, Qt::ControlModifier);
        };
        for (int i = 0; i < first; ++i)
            step();
        Key(Qt::Key_N);
        for (int i = first; i < second; ++i)
            step();
        Key(Qt::Key_M);
        const std::vector<QVL_TimeLineMarker> marks = View().ControlSet().Slider()->GetMarkers();
        for (size_t i = 0; i + 1 < marks.size(); ++i)
            if (!(marks[i].flags & QVL_MARKER_SELECT_INTERVAL))
                return {double(marks[i].time) / 1e7, double(marks[i + 1].time) / 1e7};
        ADD_FAILURE() << "no fragment was cut";
        return {0.0, 0.0};
    }

    // Tools > Preferences, then the page's entry clicked in the window's page list; the page
    // once it is the one shown, else null.
    template <class Page>
    static Page* OpenPreferencesPage()
    {
        EXPECT_TRUE(ChooseFromMenu(kToolsMenu, ID_PREFERENCES));
        CPreferencesDialog* window = View().Options().GetPreferences();
        if (!window || !QTest::qWaitFor([window] { return window->isVisible(); }, 5000) ||
            !QTest::qWaitForWindowExposed(window)) {
            ADD_FAILURE() << "Tools > Preferences showed no window";
            return nullptr;
        }
        auto* list = window->findChild<CPreferenceTree*>();
        Page* page = window->GetPageAs<Page>();
        if (!list || !page) {
            ADD_FAILURE() << "the window has no page list or no such page";
            return nullptr;
        }
        // The list holds the created entries in the window's order.
        int index = 0;
        for (const PreferencesPageEntry& entry : window->GetPageEntries()) {
            if (entry.pPage == page)
                break;
            index += entry.pPage ? 1 : 0;
        }
        CSkinPushButton* item = list->GetButton(index);
        if (!item)
            return nullptr;
        QTest::mouseClick(item, Qt::LeftButton);
        EXPECT_EQ(window->GetCurrentPage(), page) << "the entry's click did not show its page";
        EXPECT_TRUE(page->isVisible());
        return window->GetCurrentPage() == page && page->isVisible() ? page : nullptr;
    }

    // The window's Close button: the window hides and writes its file.
    static void ClosePreferences()
    {
        CPreferencesDialog* window = View().Options().GetPreferences();
        CWnd* close = window ? window->GetDlgItem(IDCANCEL) : nullptr;
        ASSERT_TRUE(close) << "the preferences window has no Close button";
        QTest::mouseClick(close, Qt::LeftButton);
        EXPECT_FALSE(window->isVisible());
        QApplication::setActiveWindow(&Frame());
    }

    static bool VideoShown() { return mainroad::VideoShown(); }

    // A picture of the window for the screenshot series, when VANTOREL_SCREENSHOT_DIR names
    // a folder (tests/mainroad/take-screenshots.sh).
    static void Shot(const char* name, QWidget* window)
    {
        const QString dir = qEnvironmentVariable("VANTOREL_SCREENSHOT_DIR");
        if (dir.isEmpty() || !window)
            return;
        QTest::qWait(300);  // the picture and the repaint land
        window->grab().save(QDir(dir).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
    }

    static inline QTemporaryDir* s_home = nullptr;
    QTemporaryDir out;
    QStringList boxes;
    QString openAnswer, saveAnswer;
    QStringList openAnswers;  // when set, the files an open dialog selects at once
    QString openFilter;  // the filter the last Open dialog offered

    // Whether the Open dialog's filter row that starts with description lets name through.
    bool OpenFilterShows(const QString& description, const QString& name) const
    {
        const QStringList fields = openFilter.split(QLatin1Char('|'));
        for (int i = 0; i + 1 < fields.size(); i += 2)
            if (fields[i].startsWith(description + QStringLiteral(" (")))
                return QDir::match(fields[i + 1], name);
        return false;
    }
    int yesNoAnswer = IDYES;                     // the answer of every question box
    std::function<int(CDialog*)> onDialog;      // works a dialog other than a box, when set
};

