#pragma once
// The workspace's layout: where each control of the view stands (the header row, the upper area
// with the library, the video and its transport row, the map with its sensors, the timeline bar,
// the timeline, the editing row), the panes and their splitters, full screen with its control
// strip, the windows over the timeline, the interface size and what the view paints between its
// controls. The view hands its mouse, size and paint events on to it.
//
// Threads: UI thread only.
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app/ShellView.h"

class CCommandTable;
class CDialogCameraExtraView;
class CFullscreenWnd;
class CMainFrame;
class CSliderAddFilesWindow;
class CTimelineSliderHintWindow;
class CViewControlSet;
class CViewMenus;
class CViewLibrary;
class CViewCameras;
class CViewOpenedFile;
class CViewOptions;
class CViewTelemetry;
class CWnd;
class QObject;
class QPainter;
class QWidget;
struct FileCaps;
struct ViewSettings;

// Sizes before scaling by the interface size.
constexpr int kDefaultLibraryWidth = 400;
constexpr int kMaxSensorsHeight = 102;
constexpr int kVideoMinWidth = 700;  // beside the library, before scaling
constexpr int kLibraryLeastWidth = 200;  // the library's list and add button in the smallest window, before scaling
constexpr int kFullScreenStripHeight = 323;
constexpr int kPreviewStripHeight = 38;  // with a library preview: the transport row alone
constexpr int kMinUpperAreaHeight = 300;

// The thickness of a thin bar: the height of its frames, whichever way it lies.
int BarThickness(CWnd* wnd);

class CWorkspaceLayout final : public IShellLayout {
public:
    // What the layout reads of the other concerns, and asks of them, when it needs it.
    // What the layout asks of the view and the editing road.
    struct Links {
        std::function<bool()> playing;
        // The controls' bitmaps and fonts for the interface size.
        std::function<void()> switchResources;
        // The library preview's position slider while a preview is shown; else null.
        std::function<QWidget*()> previewSlider;
    };

    // owner is the view's window: the parent of the controls and of the panes' windows. Nothing
    // given is used before the view's initial update.
    CWorkspaceLayout(CWnd& owner, CViewControlSet& controls, CViewMenus& menus, CCommandTable& commands,
                     CViewOptions& options, CViewTelemetry& telemetry, const CViewOpenedFile& openedFile,
                     CViewCameras& cameras, CViewLibrary& library, Links links);
    ~CWorkspaceLayout();
    CWorkspaceLayout(const CWorkspaceLayout&) = delete;
    CWorkspaceLayout& operator=(const CWorkspaceLayout&) = delete;

    // The timeline's, full screen's and the panes' commands.
    void BindCommands();
    // The sensors panel and the windows over the timeline; the bars' and view buttons' images.
    void CreatePaneWindows();
    // From the initial update on, every change lays the controls out again.
    void SetReady() { m_bLayoutReady = true; }

    // ---- Placing the controls (WorkspaceLayout.cpp) ----
    void RecalcLayout();
    // The least client size at which no control of the rows covers another.
    int GetMinClientWidth() const override;
    int GetMinClientHeight() const override;
    // The view's size changed from old: the timeline keeps the height the user gave it.
    void OnResize(QSize old, QSize now);
    // The main window was maximised or restored.
    void OnFrameMaximized() override;
    void OnFrameRestored() override;

    // ---- The interface size ----
    // The large interface doubles sizes and takes the large variants of the images. Chosen
    // before the initial update or read from the options: not stored, and the controls take
    // their images once they exist.
    void SetLargeInterface(bool large);
    bool IsLargeUI() const { return m_bLargeInterface; }
    // The flag itself, for the parts that read it in place.
    const bool& LargeInterfaceFlag() const { return m_bLargeInterface; }
    int Scale() const { return m_bLargeInterface ? 2 : 1; }
    // Switches between the normal and the large interface at run time; stores the choice.
    void SetLargeUI(bool large);
    // The panes after the view page changed the options: before is the options as they were,
    // showLibrary the page's choice for the library pane.
    void ArrangePanes(const ViewSettings& before, bool showLibrary);

    // ---- The timeline and its splitter ----
    bool IsTimelineExpanded() const { return m_bTimelineExpanded; }
    void SetTimelineExpanded(bool expanded);
    // Collapsed when the space under the upper area holds no more than the bar.
    void UpdateTimelineExpanded();
    // A collapsed timeline keeps to the view's bottom.
    void FitCollapsedTimeline();
    // The band between the video area and the timeline, in view coordinates.
    QRect GetTimelineSplitterRect() const { return m_rcTimelineSplitter; }
    bool IsOnTimelineSplitter(QPoint point) const;

    // ---- The panes beside the video (WorkspaceLayoutPanes.cpp) ----
    void HideLibraryPane(bool saveWidth);
    void ShowLibraryPane(bool restoreWidth);
    bool IsLibraryShown() const;
    // The library pane with its bar, down to the upper area's bottom; empty for a preview project.
    QRect GetLibraryPaneRect() const;
    void SetLibraryView(bool extended);
    // The map stands for a track of the edited file or of a library preview, while it is enabled.
    bool IsMapVisible() const;
    bool IsMapExpanded() const { return m_Panes.mapExpanded; }
    void CollapseMapPane();
    void ExpandMapPane();
    int GetMapPanelWidth() const;
    void UpdateMapPaneVisibility();
    // Holds the main window to the panes' least size within the screen, moved left where it
    // would grow past the screen's right edge; true when it was resized.
    bool FitFrameToLeast();
    // The frame's least size, held to the screen it is on.
    QSize FrameMinimumOnScreen(const CMainFrame& frame) const;
    void UpdateSensorsWindow();
    void UpdateSensorsButtons();
    CWnd* GetSensorsWindow() const { return m_Panes.sensors.get(); }
    QRect GetMapSplitterRect() const { return m_Panes.mapSplitter; }
    QRect GetSensorsSplitterRect() const { return m_Panes.sensorsSplitter; }
    bool IsOnMapSplitter(QPoint point) const;
    bool IsOnSensorsSplitter(QPoint point) const;
    bool IsOnLibraryRightEdge(QPoint point) const;

    // ---- The windows over the timeline ----
    void ShowSliderInfoWindow(bool show);
    void ShowSliderHintWindow(bool show);
    // Library items dragged over the view: the hint over a timeline that holds files.
    void ShowLibraryDragHint(bool accepted);
    CSliderAddFilesWindow* GetSliderInfoWindow() const { return m_Panes.addFiles.get(); }
    // The drop zone's text in the current language.
    void TranslateDropZone();
    CTimelineSliderHintWindow* GetSliderHintWindow() const { return m_Panes.hint.get(); }

    // ---- The view's mouse: the splitters (WorkspaceLayoutMouse.cpp) ----
    // Each answers true when it took the event; else the view's base class gets it.
    bool OnLButtonDown(QPoint point);
    bool OnMouseMove(QPoint point);
    bool OnLButtonUp();
    bool OnLButtonDblClk(QPoint point);

    // ---- Full screen (WorkspaceLayoutFullScreen.cpp) ----
    bool IsFullScreen() const { return m_bFullScreen; }
    // The flag itself, for the parts that read it in place.
    const bool& FullScreenFlag() const { return m_bFullScreen; }
    void EnterFullScreen();
    void LeaveFullScreen();
    CFullscreenWnd* GetFullscreenWnd() const { return m_pFullscreenWnd.get(); }
    // The full screen window goes with the view; the controls lent to it are dropped first.
    void DestroyFullscreenWnd();
    // Full screen's control strip: the main window as a bar over the screen's bottom.
    void SetControlsVisible(bool show);
    bool AreControlsVisible() const { return m_Panes.controlsVisible; }
    bool IsPointAboveVideoControls(QPoint screenPoint) const;
    void OnFullScreenTimer();
    // The full screen window's mouse: a move shows the strip, a click beside it hides it.
    void OnFullScreenMouse(bool press, QPoint screenPoint);
    void UpdateFullScreenButtons();
    // The active player (the library preview's, else the edited file's) shows a picture.
    bool HasFullScreenVideo() const;

    // ---- Painting (WorkspaceLayoutDrawing.cpp) ----
    // The background, the separators between the panes, the picture in place of a hidden
    // video, the band above the video, the map pane's message and the panel's captions.
    void PaintWorkspace(QPainter& p) const;

private:
    void PlaceControl(int id, int x, int y, int cw, int ch) const;
    QSize ControlSize(int id) const;
    void BindPaneCommands();
    void ShowTimelineLayer(bool waveform, bool on);
    // The upper area's height from the stored option and the space the window has.
    int UpperAreaHeight(int lowest, int bar) const;
    void LayoutUpperArea(int top, int height, int width);
    // Steps of the upper area; each places one pane and answers where the next one starts.
    int LayoutInputColumn();
    int LayoutLibraryPane(int top, int height, int width, int column, int mapWidth);
    void LayoutLibraryHeader(int top, int column, int library);
    void LayoutMapPane(int top, int height, int mapLeft, int mapWidth);
    void LayoutVideoArea(int top, int height, int left, int right);
    void LayoutStrip(int top);
    // Full screen's strip: the preview's slider over the transport row, or the main player's rows.
    void LayoutFullScreenStrip();
    void LayoutEditingRow(int bottom);
    int TransportRowWidth() const;
    int EditingRowWidth() const;
    int VideoAreaMinWidth() const;
    int LibraryLeastWidth() const;
    // The header row whole: the search field at its least width, the two view buttons, the
    // add-files button and the hide bar.
    int LibraryHeaderLeastWidth() const;
    int SearchFieldLeastWidth() const;
    int HeaderHeight(int fallback) const;
    void DragSplitter(QPoint point);
    void PaintPanelCaptions(QPainter& p) const;
    void WatchFullScreenMouse();

    CWnd& m_owner;
    CViewControlSet& m_controls;
    CViewMenus& m_menus;
    CCommandTable& m_commands;
    CViewOptions& m_options;  // the options; the panes' sizes and choices are among them
    CViewTelemetry& m_telemetry;  // the track and the map's content, whose pane this places
    const CViewOpenedFile& m_openedFile;
    CViewCameras& m_cameras;  // two-camera mode and the second camera's window
    CViewLibrary& m_library;  // its pane's buttons and its adds
    Links m_links;

    bool m_bLayoutReady = false;
    bool m_bLargeInterface = false;
    bool m_bFullScreen = false;
    int m_nPanelBottom = 0;  // the upper area's bottom in the last layout

    // The timeline and the drag of its splitter.
    bool m_bTimelineExpanded = true;
    bool m_bFrameMaximized = false;
    QRect m_rcTimelineSplitter;
    bool m_bTimelineDrag = false;
    int m_nDragStartY = 0;
    int m_nDragStartHeight = 0;

    // Full screen: the picture's window, and what leaving gives back.
    std::unique_ptr<CFullscreenWnd> m_pFullscreenWnd;
    int m_nSavedLibraryHeight = 0;
    std::vector<std::pair<QPointer<QWidget>, bool>> m_SavedVisibility;  // the view's children

    struct Panes {
        Panes();
        ~Panes();
        int libraryWidth = kDefaultLibraryWidth;  // unscaled; not stored
        int savedLibraryWidth = kDefaultLibraryWidth;
        bool mapExpanded = true;
        bool mapWasVisible = false;
        int savedMapWidth = 0;
        bool mapRowFits[2] = {true, true};  // the altitude field and the map kinds found room
        QRect library;                      // the library window's rectangle of the last layout
        QRect map;                          // the map pane
        QRect mapSplitter, sensorsSplitter;

        enum Drag { None, Map, Sensors, LibraryEdge };
        Drag drag = None;
        QPoint dragStart;
        int dragStartValue = 0;

        // Full screen's control strip.
        bool controlsVisible = false;
        QPoint lastCursor;
        QSize stripSize;  // the main window's size as the strip: a resize from it is no user's
        std::unique_ptr<QObject> fullScreenMouse;  // watches the full screen window's mouse
        QRect savedTopGeometry;
        Qt::WindowFlags savedTopFlags;
        QSize savedTopMinimum;
        bool wasMaximized = false;
        // The library preview's slider over the strip's transport row; null with the main player.
        QPointer<QWidget> previewSlider;

        std::unique_ptr<CWnd> sensors;  // the sensors panel
        std::unique_ptr<CSliderAddFilesWindow> addFiles;
        std::unique_ptr<CTimelineSliderHintWindow> hint;
    } m_Panes;
};
