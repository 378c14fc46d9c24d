/*
 * Puts the workspace view together and hands its events to the parts that act on them. The
 * constructor makes the batch, join, tool, editing, tray and closing objects in the order their
 * references to each other need. OnCreate then creates the child controls and gives the parts
 * pointers to those they work with, and OnInitialUpdate sets the start state, loads the settings
 * and queues the command-line file. After that, timer, mouse, paint, resize and language events
 * are passed on to the parts. The destructor takes down by hand the parts whose order matters.
 */
#include "VantorelAppView.h"
#include "FloatingWindows.h"
#include "BatchManagerWindow.h"
#include "FileLabelMenu.h"
#include "JoinManagerWindows.h"
#include "WorkspaceTray.h"
#include "WorkspaceEditing.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <tuple>

#include "WorkspaceBitmaps.h"
#include "app/MainFrame.h"
#include "app/Splash.h"
#include "app/UpdateCheck.h"
#include "app/VantorelApp.h"
#include "controls/SkinButton.h"
#include "controls/SkinClosableTab.h"
#include "controls/SkinEdit.h"
#include "controls/SkinEditFrames.h"
#include "controls/SkinSearchCtrl.h"
#include "controls/SkinSliders.h"
#include "controls/SkinStatic.h"
#include "controls/SkinTabs.h"
#include "controls/BitmapPainter.h"
#include "resources/BitmapResourcesEdits.h"
#include "core/ComponentFactory.h"
#include "core/FileHelpers.h"
#include "core/Logger.h"
#include "core/XMLLangTable.h"
#include "platform/win/RegisteredMessages.h"
#include "prefs/CommonPreferencesDialog.h"
#include "batch/TaskListDialog.h"
#include "core/XmlSettingsStore.h"
#include "controls/MessageBoxes.h"
#include "media/IndexFiles.h"
#include "project/ProjectBackups.h"



CVantorelAppView::CVantorelAppView(QWidget* parent) : CShellView(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background before a paint, so paintEvent has to cover the whole area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    DWORD major = 0;
    DWORD minor = 0;
    GetOSVersion(major, minor);
    g_Logger.Write(u"ReadOSVersion ").Write(QString::number(major)).Write(u".").Write(QString::number(minor)).Write(u"\r\n");
    // The callback reads m_pEditing, which is made only further down. It may be stored here but
    // must not be called before the editing object exists.
    m_pBatchWindow = std::make_unique<CBatchManagerWindow>(*this, m_Options,
                                                           [this] { return m_pEditing->IsCurrentTimelineSameAsSelectedTask(); });
    // As with the batch window, the callback reaches m_pEditing only when it runs, so the join
    // windows must not load a file during their construction.
    m_pJoinWindows = std::make_unique<CJoinManagerWindows>(*this, m_Options, m_OutputNames, m_Menus.Items(),
                                                           [this](const QString& path) { m_pEditing->LoadFile(path, TRUE, TRUE); });
    m_pTools = std::make_unique<CViewTools>(*this, m_Menus, m_OpenedFile, m_ControlSet);
    BindOwnCommands();
    // Hosts() dereferences the batch window, the join windows and the tools, so all three have to
    // exist before this line.
    m_pEditing = std::make_unique<CWorkspaceEditing>(Hosts());
    // The tray and the closing object take the saving part, and the latter also the projects, from
    // m_pEditing. They can therefore be made only after it.
    m_pTray = std::make_unique<CWorkspaceTray>(*this, [this](bool show) { m_fnShowMainWindow(show); }, m_pEditing->Saving());
    m_pClosing = std::make_unique<CViewClosing>(*this, m_ControlSet, m_Options, m_Library, *m_pEditing->Projects(),
                                                m_pEditing->Saving(), CViewClosing::Windows {*m_pBatchWindow, *m_pJoinWindows, *m_pTray});
    // The shell's part of a close: the options in the shell's store, then the recent-file list.
    m_pClosing->SetShellPrepareToClose([this] {
        // The options are written into the store before StoreShellOnClose() runs, and the result
        // of that call is the answer of the whole step.
        m_Options.StoreSettings(g_SettingsStore);
        return StoreShellOnClose();
    });
    g_Logger.Write(u"CVantorelAppView::CVantorelAppView\r\n");
}

// The order counts here: the editing object is told first, while the other parts still live, and
// parts that refer to others go before them.
CVantorelAppView::~CVantorelAppView()
{
    // Takes back the notice that OnInitialUpdate installed, so an index failure reported from now
    // on opens no box through it.
    SetIndexFailureNotice(nullptr);
    m_pEditing->OnViewDestroying();
    // The closing object holds references to the projects and the saving part of m_pEditing, so it
    // has to go before the editing object.
    m_pClosing.reset();
    m_pEditing.reset();
    // Controls lent to the full-screen window go with their owner list, before that window.
    m_Layout.DestroyFullscreenWnd();
    // Detaches the menu that was given to the slider, so that the control does not keep pointing
    // to it while the members are destroyed.
    if (IQVLSliderCtrl* slider = m_ControlSet.Slider())
        slider->SetContextMenu(nullptr);
    // The backup writers have gone with the road: the instance's claim on its backups ends.
    ReleaseBackupInstanceLock();
    g_Logger.Write(u"CVantorelAppView::~CVantorelAppView\r\n");
}

int CVantorelAppView::OnCreate()
{
    // The controls must exist before ConcernControls() looks them up by id. Run the other way
    // round, the parts would be handed null pointers.
    m_ControlSet.Create();
    const WorkspaceControls controls = ConcernControls();
    m_OpenedFile.SetControls(controls.openedFile);
    m_pEditing->TakeControls(controls);
    m_Library.SetControls(controls.library);
    m_Menus.SetControls(controls.menus);
    m_Routing.SetControls(controls.routing);
    // The cameras and the telemetry get their controls directly and are not part of
    // WorkspaceControls. A cast gives null when the control under the id is of another class, so a
    // changed control class shows up here as a null pointer.
    m_Cameras.TakeControls({m_ControlSet.Get(IDC_VIDEO_WINDOW), m_ControlSet.Get(IDC_SECOND_VIDEO_WINDOW),
                            qobject_cast<CSkinMapTab*>(m_ControlSet.Get(IDC_CAMERA_TABS)),
                            qobject_cast<CSkinMapTab*>(m_ControlSet.Get(IDC_CAMERA_ADD_TAB))});
    m_Telemetry.TakeControls({qobject_cast<CMapBrowser*>(m_ControlSet.Get(IDC_MAP_BROWSER)),
                              qobject_cast<CSkinEditCoords*>(m_ControlSet.Get(IDC_GPS_COORDS_FIELD)),
                              qobject_cast<CSkinEditLevel*>(m_ControlSet.Get(IDC_ALTITUDE_FIELD)),
                              qobject_cast<CSkinMapTab*>(m_ControlSet.Get(IDC_MAP_TABS))});
    m_pBatchWindow->Create();
    m_pJoinWindows->Create();
    // Both managers are fetched only after the two Create() calls above, so the tray gets them as
    // they stand once the windows are built.
    m_pTray->SetManagerWindows(m_pBatchWindow->GetBatchManager(), m_pJoinWindows->GetJoinManager());
    return 0;
}

// Shares the timer ticks out by id. Two of the timers serve a second part besides the editing
// object, and that part gets its tick first; ids not listed here go to the base class.
void CVantorelAppView::OnTimer(UINT_PTR id)
{
    switch (id) {
    case TIMER_ENGINE_PROGRESS:
        m_pTray->OnProgressTick();
        m_pEditing->OnTimerTick(id);
        return;
    case TIMER_HIDE_CURSOR:
        m_Layout.OnFullScreenTimer();
        m_pEditing->OnTimerTick(id);
        return;
    case TIMER_PLAYBACK: case TIMER_BACKUP: case TIMER_LIBRARY_PREVIEW:
        m_pEditing->OnTimerTick(id);
        return;
    default:
        CWnd::OnTimer(id);
    }
}

void CVantorelAppView::OnDestroy()
{
    // These are the five ids that OnTimer handles itself. A timer added there belongs in this list
    // too, or it is not stopped here.
    for (UINT_PTR id : {TIMER_ENGINE_PROGRESS, TIMER_HIDE_CURSOR, TIMER_PLAYBACK, TIMER_BACKUP, TIMER_LIBRARY_PREVIEW})
        KillTimer(id);
    CWnd::OnDestroy();
}

// Brings the built controls into their start state. The order matters: bitmaps and fonts before
// styling, the no-file state before the settings are loaded, and the layout calculated after the
// controls have been shown or hidden.
void CVantorelAppView::OnInitialUpdate()
{
    g_Logger.Write(u"\r\nCVantorelAppView::OnInitialUpdate()-IN\r\n{\r\n");
    // Creates the window only when that has not been done yet, with the geometry the widget
    // already has.
    if (!HasWindow())
        Create(qobject_cast<CWnd*>(parentWidget()), geometry(), 0x0E900, QString(), true);
    // The check for an existing frame menu also keeps the connection below from being made twice
    // if this method runs again.
    if (auto* frame = qobject_cast<CMainFrame*>(parentWidget()); frame && !m_Menus.GetFrameMenu()) {
        m_Menus.SetFrameMenu(frame->GetMenu());
        // Update Task follows the timeline, which changes without a word to the batch manager:
        // its state is asked again as the menu opens.
        if (QMenu* control = m_Menus.GetSubMenu(kControlMenu))
            connect(control, &QMenu::aboutToShow, this, [this] { m_pBatchWindow->UpdateMenuState(); });
    }
    // The menu starts as the manager stands (no file: nothing to add), not as its resource.
    m_pBatchWindow->UpdateMenuState();
    SwitchResourcesByMode();
    // Nothing has been edited yet, so both items start disabled. A history enables Undo with its
    // first Push.
    m_Menus.EnableMenuItem(kEditMenu, ID_EDIT_UNDO, false);
    m_Menus.EnableMenuItem(kEditMenu, ID_EDIT_REDO, false);

    m_ControlSet.Style();
    // The timeline writes its own log beside the program's while logging is on.
    m_pTools->PassLogFolderToTimeline();

    m_Menus.ShowMarkerMode(m_Menus.GetMarkerMode());
    m_Layout.SetReady();
    // A touch screen attached meanwhile is found when the user comes back to the program.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // The present size is passed in as the answer for the case that the platform lists neither
        // a touch screen nor a pointing device. Without this, the interface could change size on
        // every return to the program.
        if (state == Qt::ApplicationActive && HasWindow())
            m_Layout.SetLargeUI(::IsTouchInterfaceMode(m_Layout.IsLargeUI()));
    });
    m_Menus.InitSliderContextMenu();
    // An index that changed between its check and its reading, on whichever thread read it, is
    // told here in a box of its own.
    SetIndexFailureNotice([](const QString& text, const QString& caption) {
        // The queued call on qApp moves the box to the application's thread, whichever thread
        // reports the failure. The texts are captured by value because the reporting call may have
        // returned by then, and nothing of the view is captured.
        QMetaObject::invokeMethod(
            qApp, [text, caption] { ShowOkBox(nullptr, text, caption, BoxIcon::Warning); }, Qt::QueuedConnection);
    });
    m_ControlSet.Translate();
    // Runs after Translate(), so the labels are laid out with their translated texts.
    m_ControlSet.LayoutInfoLabels(m_Layout.Scale());
    m_Options.CreatePreferencesWindow();

    m_OpenedFile.SetNoFileMenuState();
    m_Menus.ShowChosenButtons();
    m_OpenedFile.EnableTimelineControls(false);
    // These controls start hidden. Showing them is left to later steps, so this must come before
    // anything below that shows a control.
    for (int id : CViewControlSet::LaterIds())
        m_ControlSet.Show(id, false);
    m_Library.CreateGrid();
    m_Layout.CreatePaneWindows();
    // Nothing plays yet: Play shows, Pause waits for a playing file.
    m_ControlSet.Show(IDC_PLAY_BUTTON, true);
    m_ControlSet.Show(IDC_PAUSE_BUTTON, false);
    // Without a store the options keep the values they have. The second argument is false here,
    // while LoadImportedSettings passes true to leave the window where it is.
    if (XmlSettingsStore* store = m_Options.GetSettingsStore())
        m_Options.LoadSettings(*store, false);
    // Before any file the item offers the accuracy the next file is cut with.
    m_FrameAccuracy.ShowStartMode();
    // The marker mode is the start's alone: an import of preferences leaves the open file's.
    m_Menus.ShowMarkerMode(m_Options.Get().SwitchMarkersType == 1 ? 1 : 0);
    m_Menus.CheckPanelMenuItems();
    m_Telemetry.CheckMapsMenu();
    CheckForUpdates();
    // Comes after the controls have been shown or hidden and the settings loaded, so the layout is
    // calculated from the final start state.
    m_Layout.RecalcLayout();

    m_pTray->CreateTrayIconIfAvailable();
    // The editing object is told that the view is built before the command-line file is
    // considered. That file is only queued by the next call, so its loading cannot run in between.
    m_pEditing->OnViewBuilt();
    OpenCommandLineFile();
    g_Logger.Write(u"}\r\nCVantorelAppView::OnInitialUpdate()-OUT\r\n\r\n");
}

// Holds the start questions apart from OnInitialUpdate, because they need a visible frame. The
// wizard comes before the offer to recover projects.
void CVantorelAppView::OnFrameShown()
{
    m_Options.ShowTutorialWizard();
    m_pEditing->OfferProjectRecovery();
}

IShellJoinManager& CVantorelAppView::JoinManager()
{
    // The object is made in the constructor, so the reference may be used from then on and must
    // not be kept beyond the view's life.
    return *m_pJoinWindows;
}

// Does nothing when the program was started without a file name. The queued call uses this view as
// its context object, so Qt drops it if the view is destroyed before the event loop gets to it.
void CVantorelAppView::OpenCommandLineFile()
{
    const QString name = theApp.GetCommandLineInfo().m_strFileName;
    if (name.isEmpty())
        return;
    // Resolved now, against the folder the program was started in.
    const QString path = QFileInfo(name).absoluteFilePath();
    g_Logger.Write(u"\tcommand-line file: ").Write(path).Write(u"\r\n");
    // Queued: the open runs from the event loop once the main window is shown and the start
    // questions are answered, so its messages have a visible owner.
    QMetaObject::invokeMethod(this, [this, path] { m_pEditing->LoadFile(path, TRUE, TRUE); }, Qt::QueuedConnection);
}

// Loads what depends on the interface size: the bitmaps and the menu bar follow the
// large-interface flag, the fonts follow the scale. The flag has to be set before the call, since
// it is only read here.
void CVantorelAppView::SwitchResourcesByMode()
{
    g_Logger.Write(u"CVantorelAppView::SwitchResourcesByMode start\r\n");
    // Only the large or normal choice matters for the bitmaps, while the fonts below take the
    // scale itself.
    m_ControlSet.LoadBitmaps(m_Layout.IsLargeUI());
    // The frame's menu bar follows the interface size.
    if (auto* frame = qobject_cast<CMainFrame*>(parentWidget()); frame && frame->GetMenuBar())
        frame->GetMenuBar()->RefreshMenu(m_Layout.IsLargeUI() ? 44 : 29);
    m_ControlSet.CreateFonts(m_Layout.Scale());
    g_Logger.Write(u"CVantorelAppView::SwitchResourcesByMode end\r\n");
}

// Writes the texts of the running program anew after a change of language. Translate() comes first
// because later steps correct what it overwrites, and the editing object is told last, when the
// other parts already show the new language. The preferences window is used without a check, so it
// must have been created before.
void CVantorelAppView::ApplyLanguage()
{
    m_ControlSet.Translate();
    m_Telemetry.CheckMapsMenu();  // the frame built the menu anew
    m_Telemetry.TranslateMapKinds();
    if (auto* media = qobject_cast<CSkinStatic*>(m_ControlSet.Get(IDC_LIBRARY_CAPTION)))
        media->SetText(Lang("spl_medialibrary", "PLAYLIST"));
    if (auto* search = qobject_cast<CSkinSearchCtrl*>(m_ControlSet.Get(IDC_SEARCH_FIELD)))
        search->UpdateTexts();
    // These labels carry context menus of their own, which Translate() does not cover, so each
    // menu is translated through its label. A control that is not a CSkinStatic is passed over.
    for (int id : {IDC_INPUT_FILE_NAME, IDC_OUTPUT_FILE_NAME, IDC_INPUT_INFO_1, IDC_INPUT_INFO_2, IDC_INPUT_INFO_3,
                   IDC_INPUT_INFO_4, IDC_OUTPUT_SIZE, IDC_OUTPUT_INFO})
        if (auto* label = qobject_cast<CSkinStatic*>(m_ControlSet.Get(id)))
            TranslateInputLabelMenu(label->GetContextMenu());
    m_pJoinWindows->ApplyLanguage();
    m_pBatchWindow->ApplyLanguage();
    m_Options.GetPreferences()->UpdateTexts();
    m_Layout.TranslateDropZone();
    // The labels' font follows the language's script.
    m_ControlSet.LayoutInfoLabels(m_Layout.Scale());
    // The timeline's menu is otherwise labelled only when a file opens.
    m_Menus.InitSliderContextMenu();
    // The buttons' tips were written anew with the default keys: the current ones go back.
    m_Options.GetPreferences()->UpdateAllMenus();
    m_pEditing->OnLanguageChanged();
}

// Takes over imported settings while the program runs. The view's options come from the settings
// store, whereas the two preference dialogs read configuration files of their own and have to be
// told separately.
void CVantorelAppView::LoadImportedSettings()
{
    // The window stays where the user has it.
    m_Options.LoadSettings(g_SettingsStore, true);
    if (CPreferencesDialog* prefs = m_Options.GetPreferences())
        prefs->LoadConfig(QStringLiteral("config.xml"));
    // The batch manager has its own preferences and its own file. Both the manager and its dialog
    // are checked, because either may be null.
    if (CTaskListDialog* batch = m_pBatchWindow->GetBatchManager(); batch && batch->Preferences())
        batch->Preferences()->LoadConfig(QStringLiteral("config_batchManager.xml"));
}

void CVantorelAppView::CheckForUpdates()
{
    g_Logger.Write(u"\r\nCVantorelAppView::CheckForUpdates()-IN\r\n{\r\n");
    // The runner is made at the first call and used again afterwards. Whether a check is due is
    // decided by the runner, so calling this more often does no extra work here.
    if (!m_pUpdateCheck)
        m_pUpdateCheck = new CUpdateCheckRunner(this);
    m_pUpdateCheck->StartIfDue(window());
    g_Logger.Write(u"}\r\nCVantorelAppView::CheckForUpdates()-OUT\r\n\r\n");
}

void CVantorelAppView::resizeEvent(QResizeEvent* e)
{
    // The base class handles the event first. The layout then gets both sizes, so it can work from
    // the change and not just from the new size.
    CWnd::resizeEvent(e);
    m_Layout.OnResize(e->oldSize(), e->size());
}

// ---- The view's mouse and paint: the layout's ----

void CVantorelAppView::OnLButtonDown(UINT flags, QPoint point)
{
    // The layout is asked first and answers true when it has used the click; only then is the base
    // class left out. The other mouse handlers below follow the same rule.
    if (!m_Layout.OnLButtonDown(point))
        CShellView::OnLButtonDown(flags, point);
}

void CVantorelAppView::OnMouseMove(UINT flags, QPoint point)
{
    if (!m_Layout.OnMouseMove(point))
        CShellView::OnMouseMove(flags, point);
}

void CVantorelAppView::OnLButtonUp(UINT flags, QPoint point)
{
    // The release is passed without its point, so the layout has to end what it began from the
    // state it kept itself.
    if (!m_Layout.OnLButtonUp())
        CShellView::OnLButtonUp(flags, point);
}

void CVantorelAppView::OnLButtonDblClk(UINT flags, QPoint point)
{
    if (!m_Layout.OnLButtonDblClk(point))
        CShellView::OnLButtonDblClk(flags, point);
}

// Finds the video window under the pointer and lets it open its own menu. The first match wins if
// the two areas overlap, and a point outside both opens nothing, as the base class is not called.
void CVantorelAppView::OnContextMenu(CWnd*, QPoint screenPoint)
{
    // A video window's place, shown or not, offers that window's menu.
    for (int id : {IDC_VIDEO_WINDOW, IDC_SECOND_VIDEO_WINDOW}) {
        CWnd* video = m_ControlSet.Get(id);
        // geometry() is given in the parent's coordinates, so the screen point is mapped into the
        // parent and not into the video window itself.
        if (video && video->parentWidget() && video->geometry().contains(video->parentWidget()->mapFromGlobal(screenPoint))) {
            // The screen point travels as two 16-bit halves. On a monitor left of the main one x
            // can be -5, which is packed as 65531, so the receiver has to read the halves as
            // signed numbers.
            video->PostMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(GetSafeHwnd()),
                               MAKELPARAM(uint16_t(screenPoint.x()), uint16_t(screenPoint.y())));
            return;
        }
    }
}

void CVantorelAppView::paintEvent(QPaintEvent*)
{
    // The view draws nothing of its own; the layout paints the whole workspace, which the
    // opaque-paint attribute set in the constructor relies on.
    QPainter p(this);
    m_Layout.PaintWorkspace(p);
}

// ---- The concerns' controls ----

WorkspaceControls CVantorelAppView::ConcernControls() const
{
    // These helpers wrap the controls in QPointer, which turns null by itself when a control is
    // destroyed. label and field also give null when the control is of another class, so users of
    // the result have to expect null.
    auto wnd = [this](int id) { return QPointer<CWnd>(m_ControlSet.Get(id)); };
    auto label = [this](int id) { return QPointer<CSkinStatic>(qobject_cast<CSkinStatic*>(m_ControlSet.Get(id))); };
    auto field = [this](int id) { return QPointer<CSkinEditFramesEx>(qobject_cast<CSkinEditFramesEx*>(m_ControlSet.Get(id))); };
    // One set of the three time fields, shared by several groups below, so they all work on the
    // same position, start and end fields.
    const TimeFieldControls fields {field(IDC_POSITION_FIELD), field(IDC_FRAGMENT_START_FIELD), field(IDC_FRAGMENT_END_FIELD)};

    WorkspaceControls c;
    // The same video window is given to the preview and tab groups as a plain CWnd. Here it has to
    // be a CSkinStatic, or the pointer is null.
    c.editing.video = label(IDC_VIDEO_WINDOW);
    c.editing.position = fields.position;
    c.editing.hiddenCaptions = {wnd(IDC_HIDDEN_CAPTION_1), wnd(IDC_HIDDEN_CAPTION_2)};
    c.editing.inputInfo = {label(IDC_INPUT_INFO_1), label(IDC_INPUT_INFO_2), label(IDC_INPUT_INFO_3), label(IDC_INPUT_INFO_4)};
    c.editing.outputSize = label(IDC_OUTPUT_SIZE);
    c.editing.inputName = label(IDC_INPUT_FILE_NAME);
    c.editing.outputName = label(IDC_OUTPUT_FILE_NAME);

    // A reference into c, so the assignments below fill the result directly. The zoom, preview,
    // file and menu groups use the same pattern.
    NavigationControls& navigation = c.transport.navigation;
    navigation.fields = fields;
    navigation.play = wnd(IDC_PLAY_BUTTON);
    navigation.pause = wnd(IDC_PAUSE_BUTTON);
    navigation.audioSilence = wnd(IDC_AUDIO_SILENCE_BUTTON);
    navigation.markerMode = wnd(IDC_MARKER_MODE_DROPDOWN);
    navigation.mute = qobject_cast<CSkinButton*>(m_ControlSet.Get(IDC_MUTE_BUTTON));
    ZoomControls& zoom = c.transport.zoom;
    zoom.fields = fields;
    zoom.zoomButton = wnd(IDC_ZOOM_BUTTON);
    zoom.durationLabel = label(IDC_DURATION_LABEL);
    // This is the same label as the first entry of editing.inputInfo, so two parts can write to
    // it.
    zoom.lengthInfo = label(IDC_INPUT_INFO_1);

    // Filled by position and not by name, as are the other braced groups below. The values must
    // keep the order in which the members are declared; swapping two of the same type would still
    // compile.
    c.fragments = {fields, label(IDC_OUTPUT_INFO), wnd(IDC_REMOVE_MARKERS_BUTTON)};

    LibraryPreviewControls& preview = c.libraryPreview;
    preview.video = wnd(IDC_VIDEO_WINDOW);
    preview.fields = fields;
    preview.durationLabel = label(IDC_DURATION_LABEL);
    preview.play = wnd(IDC_PLAY_BUTTON);
    preview.pause = wnd(IDC_PAUSE_BUTTON);
    preview.stop = wnd(IDC_STOP_BUTTON);
    // Mind the order: previous and next key frame, then next and previous frame.
    preview.stepButtons = {wnd(IDC_PREV_KFRAME_BUTTON), wnd(IDC_NEXT_KFRAME_BUTTON), wnd(IDC_NEXT_FRAME_BUTTON),
                           wnd(IDC_PREV_FRAME_BUTTON)};
    preview.linkSecondCamera = wnd(IDC_LINK_SECOND_CAMERA_BUTTON);
    preview.cameraTabs = qobject_cast<CSkinMapTab*>(m_ControlSet.Get(IDC_CAMERA_TABS));
    preview.screenshot = wnd(IDC_SCREENSHOT_BUTTON);
    preview.browseScreenshots = wnd(IDC_BROWSE_SCREENSHOTS_BUTTON);

    c.saveCommands = {wnd(IDC_OUTPUT_BUTTON), wnd(IDC_SCREENSHOT_BUTTON), wnd(IDC_BROWSE_SCREENSHOTS_BUTTON),
                      label(IDC_OUTPUT_SIZE)};
    c.tabs = {qobject_cast<CSkinProjectTab*>(m_ControlSet.Get(IDC_PROJECT_TABS)), wnd(IDC_COLLAPSE_TIMELINE_BUTTON),
              wnd(IDC_VIDEO_WINDOW)};
    // Like label and field, this gives null when the control is not a CSkinCheckButton.
    auto check = [this](int id) { return QPointer<CSkinCheckButton>(qobject_cast<CSkinCheckButton*>(m_ControlSet.Get(id))); };
    c.library = {wnd(IDC_MEDIA_LIBRARY), qobject_cast<CSkinSearchCtrl*>(m_ControlSet.Get(IDC_SEARCH_FIELD)),
                 check(IDC_LIBRARY_EXTENDED_VIEW), check(IDC_LIBRARY_SIMPLE_VIEW)};

    // This group has to be filled before the menus and the library group before the routing,
    // because those two copy pointers from them further down.
    OpenedFileControls& file = c.openedFile;
    file.inputName = label(IDC_INPUT_FILE_NAME);
    file.outputName = label(IDC_OUTPUT_FILE_NAME);
    file.audioSilence = wnd(IDC_AUDIO_SILENCE_BUTTON);
    file.zoom = wnd(IDC_ZOOM_BUTTON);
    file.markerMode = wnd(IDC_MARKER_MODE_DROPDOWN);
    // In both pairs the button for switching on comes first and the one for switching off second.
    // The menu group takes the pairs over unchanged.
    file.thumbnails = {wnd(IDC_THUMBNAILS_ON_BUTTON), wnd(IDC_THUMBNAILS_OFF_BUTTON)};
    file.audioCurve = {wnd(IDC_AUDIO_CURVE_ON_BUTTON), wnd(IDC_AUDIO_CURVE_OFF_BUTTON)};
    // The controls are split into an editing and a transport list. One control may also stand in
    // lists of the menu group, so a new button has to be entered in each list that is meant to act
    // on it.
    for (int id : {IDC_ADD_BEGIN_MARKER_BUTTON, IDC_ADD_END_MARKER_BUTTON, IDC_KEEP_FRAGMENT_BUTTON,
                   IDC_CUT_OUT_FRAGMENT_BUTTON, IDC_CUT_OUT_PREVIOUS_BUTTON, IDC_CUT_OUT_DROPDOWN,
                   IDC_INVERT_FRAGMENTS_BUTTON, IDC_SAVE_BUTTON, IDC_START_PREVIEW_BUTTON, IDC_SAVE_DROPDOWN,
                   IDC_CALC_SIZE_BUTTON, IDC_FRAGMENT_START_FIELD, IDC_FRAGMENT_END_FIELD})
        file.editing.push_back(wnd(id));
    for (int id : {IDC_PLAY_BUTTON, IDC_STOP_BUTTON, IDC_NEXT_KFRAME_BUTTON, IDC_PREV_KFRAME_BUTTON, IDC_PREV_FRAME_BUTTON,
                   IDC_NEXT_FRAME_BUTTON, IDC_SAVE_CURRENT_FRAGMENT_BUTTON, IDC_SAVE_ALL_FRAGMENTS_BUTTON,
                   IDC_SLICING_BUTTON, IDC_POSITION_FIELD})
        file.transport.push_back(wnd(id));
    // These two are kept out of the editing and transport lists above and are handed over as a
    // group of their own.
    file.offWithoutFile = {wnd(IDC_REMOVE_MARKERS_BUTTON), wnd(IDC_OUTPUT_BUTTON)};

    MenuControls& menus = c.menus;
    menus.saveDropdown = wnd(IDC_SAVE_DROPDOWN);
    menus.cutOutDropdown = wnd(IDC_CUT_OUT_DROPDOWN);
    menus.markerModeDropdown = wnd(IDC_MARKER_MODE_DROPDOWN);
    menus.calcSize = wnd(IDC_CALC_SIZE_BUTTON);
    menus.saveSelected = wnd(IDC_SAVE_CURRENT_FRAGMENT_BUTTON);
    menus.saveAll = wnd(IDC_SAVE_ALL_FRAGMENTS_BUTTON);
    menus.addTask = wnd(IDC_ADD_TASK_BUTTON);
    menus.slicing = wnd(IDC_SLICING_BUTTON);
    menus.cutOutSelected = wnd(IDC_CUT_OUT_FRAGMENT_BUTTON);
    menus.cutOutPrevious = wnd(IDC_CUT_OUT_PREVIOUS_BUTTON);
    // Two separate lists follow, one of controls to show with editing and one of controls to hide
    // with it. An id must not stand in both, or the outcome would depend on which list is applied
    // last.
    for (int id : {IDC_MARKER_MODE_DROPDOWN, IDC_ADD_BEGIN_MARKER_BUTTON, IDC_ADD_END_MARKER_BUTTON, IDC_SAVE_BUTTON,
                   IDC_BROWSE_OUTPUT_BUTTON, IDC_AUDIO_SILENCE_BUTTON, IDC_FRAGMENT_START_FIELD, IDC_FRAGMENT_END_FIELD})
        menus.shownWithEditing.push_back(wnd(id));
    for (int id : {IDC_KEEP_FRAGMENT_BUTTON, IDC_CUT_OUT_FRAGMENT_BUTTON, IDC_CUT_OUT_PREVIOUS_BUTTON,
                   IDC_CUT_OUT_DROPDOWN, IDC_INVERT_FRAGMENTS_BUTTON, IDC_START_PREVIEW_BUTTON, IDC_SAVE_DROPDOWN,
                   IDC_CALC_SIZE_BUTTON, IDC_REMOVE_MARKERS_BUTTON, IDC_SAVE_CURRENT_FRAGMENT_BUTTON,
                   IDC_SAVE_ALL_FRAGMENTS_BUTTON, IDC_ADD_TASK_BUTTON, IDC_SLICING_BUTTON})
        menus.hiddenWithEditing.push_back(wnd(id));
    // Copies the pairs as they stand now, so the openedFile group has to be complete by this
    // point.
    menus.layers = {file.thumbnails, file.audioCurve};

    // Taken from the library group filled above, so the routing sees the same search field and
    // pane as the library. The slider window comes from its own getter and not from a lookup by
    // id.
    c.routing = {fields, wnd(IDC_GPS_COORDS_FIELD), wnd(IDC_ALTITUDE_FIELD), c.library.search, c.library.pane,
                 m_ControlSet.SliderWindow()};
    return c;
}

WorkspaceHosts CVantorelAppView::Hosts()
{
    // Designated initializers must follow the order in which WorkspaceHosts declares its members.
    // This runs in the constructor before the tray is made, which is why m_pTray is handed over as
    // it is, while the batch window, join windows and tools are dereferenced and must already
    // exist.
    return WorkspaceHosts {.window = *this,
                           .owner = *this,
                           .controlSet = m_ControlSet,
                           .layout = m_Layout,
                           .commands = m_Commands,
                           .tools = *m_pTools,
                           .options = m_Options,
                           .navigation = {*this, m_Layout.LargeInterfaceFlag(), m_ControlSet, m_Menus, m_OpenedFile, m_Layout,
                                          [this](int64_t time) { m_Telemetry.NotifyMapPosition(time); }},
                           .openedFile = m_OpenedFile,
                           .accuracy = m_FrameAccuracy,
                           .menus = m_Menus,
                           .tray = m_pTray,
                           .closeProgramLater = [this] { PostMessage(WM_APPVIEW_CLOSE_APP, 0, 0); },
                           .naming = m_OutputNames,
                           .menuItems = m_Menus.Items(),
                           .batchWindow = *m_pBatchWindow,
                           .joinWindows = *m_pJoinWindows,
                           .largeInterface = m_Layout.LargeInterfaceFlag(),
                           .sliderWindow = m_ControlSet.SliderWindow(),
                           .clearPreviewPanes =
                               [this] {
                                   // The preview's track and the extra camera view go first; the
                                   // full-screen buttons and the layout are then worked out for
                                   // the panes that remain.
                                   m_Telemetry.EndPreviewGPS();  // the preview's track goes; the edited file's comes back
                                   m_Cameras.DestroyExtraCameraView();
                                   m_Layout.UpdateFullScreenButtons();
                                   m_Layout.RecalcLayout();
                               },
                           .cameras = m_Cameras,
                           .telemetry = m_Telemetry,
                           .library = m_Library};
}
