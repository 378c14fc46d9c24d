#pragma once
// The state of the view's panes beside the video: the media library on the left, the map with
// its sensors panel on the right, their bars and splitters, full screen's control strip and the
// windows over the timeline.
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <memory>

class CWnd;
class QPainter;
class CSliderAddFilesWindow;
class CTimelineSliderHintWindow;

// Sizes before scaling by the interface size.
constexpr int kDefaultLibraryWidth = 400;
constexpr int kMaxSensorsHeight = 102;
constexpr int kVideoMinWidth = 700;       // beside the library, before scaling
constexpr int kFullScreenStripHeight = 323;
constexpr int kMinUpperAreaHeight = 300;

struct WorkspacePaneState {
    WorkspacePaneState();
    ~WorkspacePaneState();
    WorkspacePaneState(const WorkspacePaneState&) = delete;
    WorkspacePaneState& operator=(const WorkspacePaneState&) = delete;

    int libraryWidth = kDefaultLibraryWidth;  // unscaled; not stored
    int savedLibraryWidth = kDefaultLibraryWidth * 1;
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
    bool menuWasShown = false;

    std::unique_ptr<CWnd> sensors;  // the sensors panel
    std::unique_ptr<CSliderAddFilesWindow> addFiles;
    std::unique_ptr<CTimelineSliderHintWindow> hint;
    bool hintAllowed = true;
};

class CVantorelAppView;
// Lets the view follow the mouse over the full screen window and its video.
void WatchFullScreenMouse(CVantorelAppView* view, WorkspacePaneState& panes);
// The thickness of a thin bar: the height of its frames, whichever way it lies.
int BarThickness(CWnd* wnd);
