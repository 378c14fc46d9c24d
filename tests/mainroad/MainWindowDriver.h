#pragma once
// The whole program in one process, driven as a user drives its main window: a temporary home,
// the built-in components, the main frame with the workspace, the File menu's items picked,
// and whether the video window shows a picture. Shared by the main-road tests and benchmark.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/MainFrame.h"
#include "app/MediaGraphComponents.h"
#include "app/RecentFileList.h"
#include "app/VantorelApp.h"
#include "app/ViewControls.h"
#include "components/editengine/EditEngineRegistration.h"
#include "components/filters/PlayerFilters.h"
#include "components/slider/QVLSliderCtrl.h"
#include "components/thumbnail/ThumbNail.h"
#include "controls/MessageBoxes.h"
#include "platform/dshow/qt/QtRenderers.h"
#include "platform/registry/RegistryStore.h"
#include "platform/win/Menu.h"
#include "workspace/ViewSettings.h"
#include "workspace/VantorelAppView.h"
#include "workspace/WorkspaceEditing.h"
#include "workspace/WorkspaceSaveCommands.h"
#include "workspace/WorkspaceStreamChoice.h"
#include "dialogs/StreamSelection.h"

namespace mainroad {

// Answers every box as a user taking its default (OK, and No to a question) and keeps its text.
inline void AnswerBoxesKeepingTexts(QStringList& texts)
{
    SetModalDialogHook([&texts](CDialog* d) {
        if (auto* box = qobject_cast<CDlgSmallWnd*>(d))
            texts << box->m_strMessageText;
        return qobject_cast<CDlgOK*>(d) ? int(IDOK) : int(IDNO);
    });
}

// Settings, data and caches of the run go under home; then the program starts with its main
// window shown, the arguments after the program's name on its command line. False when it did
// not start. prepare, when given, runs on the fresh settings before the program reads them.
// programFolder stands for the installed program's folder; empty: the test program's own.
inline bool StartProgram(const QString& home, const QStringList& arguments = {},
                         const std::function<void()>& prepare = {}, const QString& programFolder = QString())
{
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, QDir(home).filePath(QString::fromLatin1(name)).toLocal8Bit());
    registry::Reset();
    RegisterEditEngineComponent();
    UseMediaGraphForComponentActivation();
    RegisterPlayerFilters();
    RegisterQtRenderers();
    RegisterSliderComponent();
    RegisterThumbNailComponent();
    SetShellViewFactory([] { return new CVantorelAppView; });
    // No test waits on, or paints, what a tile server sends: the map shows its plain grid.
    g_SettingsStore.SetDWORD(ViewSettingPath("View", "MapTiles"), 0);
    if (prepare)
        prepare();
    if (!theApp.InitInstance(QStringList {QStringLiteral("vantorel")} + arguments, programFolder, false))
        return false;
    theApp.GetMainFrame()->show();
    return QTest::qWaitForWindowExposed(theApp.GetMainFrame());
}

inline bool StartProgram(const QTemporaryDir& home, const QStringList& arguments = {},
                         const std::function<void()>& prepare = {}, const QString& programFolder = QString())
{
    return StartProgram(home.path(), arguments, prepare, programFolder);
}

inline CMainFrame& Frame()
{
    return *theApp.GetMainFrame();
}

inline CVantorelAppView& View()
{
    return *qobject_cast<CVantorelAppView*>(Frame().GetView());
}

inline CWorkspaceEditing* Parts()
{
    return View().findChild<CWorkspaceEditing*>();
}

// The open file's stream window has its streams (built from the analysis that follows an open).
inline bool StreamsListed()
{
    const CDialogStreamSelection* w = Parts()->StreamChoice()->StreamSelection();
    return w && w->AreStreamsSet();
}

// A right click in the middle of the timeline; act gets the menu that opens and clicks in it or
// closes it.
inline void WithTimelineMenu(const std::function<void(QMenu*)>& act)
{
    QWidget* timeline = View().ControlSet().SliderWindow();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        poll.stop();
        act(menu);
    });
    poll.start(20);
    const QPoint at(timeline->width() / 2, timeline->height() / 2);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, timeline->mapToGlobal(at));
    QApplication::sendEvent(timeline, &click);
}

// Opens the bar's menu at position as the user clicks it and picks the item of that command;
// the item must be there and enabled.
inline bool ChooseFromMenu(int position, UINT id)
{
    bool found = false;
    SetPopupMenuRunner([id, &found](QMenu* menu, QPoint) -> UINT {
        for (QAction* a : menu->actions())
            if (GetActionCommandId(a) == id && a->isEnabled())
                found = true;
        return found ? id : 0;
    });
    Frame().GetMenuBar()->OpenItem(position);
    SetPopupMenuRunner({});
    return found;
}

// The same for an item inside one of that menu's pop-ups (View > Time Format > Time).
inline bool ChooseFromSubMenu(int position, UINT id)
{
    bool found = false;
    SetPopupMenuRunner([id, &found](QMenu* menu, QPoint) -> UINT {
        QAction* a = FindMenuCommand(menu, id);
        found = a && a->isEnabled();
        return found ? id : 0;
    });
    Frame().GetMenuBar()->OpenItem(position);
    SetPopupMenuRunner({});
    return found;
}

inline bool ChooseFromFileMenu(UINT id)
{
    return ChooseFromMenu(0, id);
}

// A file opened for editing as the user opens one he had before: File > Recent Files, its
// entry on top. (File > Add Media File only puts a file into the library.)
inline bool ChooseRecentFile(const QString& path)
{
    theApp.AddToRecentFileList(path);
    QMenu* recent = Frame().GetRecentFilesMenu();
    if (!recent)
        return false;
    emit recent->aboutToShow();
    return ChooseFromSubMenu(0, ID_FILE_MRU_FILE1);
}

// The picture the user sees in the video window has something drawn in it.
inline bool VideoShown()
{
    QWidget* video = View().ControlSet().Get(IDC_VIDEO_WINDOW);
    if (!video || !video->isVisible())
        return false;
    const QImage img = video->grab().toImage();
    for (int y = 0; y < img.height(); y += 4)
        for (int x = 0; x < img.width(); x += 4)
            if (qGray(img.pixel(x, y)) > 100)
                return true;
    return false;
}

// The share of a widget's sampled pixels that are not dark.
inline double Lit(QWidget* w)
{
    const QImage img = w->grab().toImage();
    int lit = 0, all = 0;
    for (int y = 0; y < img.height(); y += 3)
        for (int x = 0; x < img.width(); x += 3, ++all)
            lit += qGray(img.pixel(x, y)) > 60;
    return all ? double(lit) / all : 0.0;
}

// The width of a picture's lit part along row y (three quarters down when not given).
inline int PictureWidth(const QImage& img, int y = -1)
{
    if (y < 0)
        y = img.height() * 3 / 4;
    int first = -1, last = -1;
    for (int x = 0; x < img.width(); ++x)
        if (qGray(img.pixel(x, y)) > 60) {
            first = first < 0 ? x : first;
            last = x;
        }
    return first < 0 ? 0 : last - first + 1;
}

// Descriptors of this process open on the file (the player and the timeline's workers read
// through plain descriptors).
inline int DescriptorsOn(const QString& path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    int n = 0;
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::Files | QDir::System))
        if (fd.symLinkTarget() == target)
            ++n;
    return n;
}

} // namespace mainroad
