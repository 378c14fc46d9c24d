#pragma once
// The view's controls that each concern of the workspace draws, typed and by name. The view makes
// its controls once and hands each concern its own set (VantorelAppView.cpp); a concern sees
// no other control of the view. A pointer reads null while its control is not made (a view under
// test without it) and once it is gone.
//
// Threads: UI thread only.
#include <QPointer>

#include <array>
#include <vector>

#include "controls/SkinButton.h"
#include "controls/SkinEditFrames.h"
#include "controls/SkinSearchCtrl.h"
#include "controls/SkinStatic.h"
#include "controls/SkinTabs.h"

// The cursor's position field and the fields of the fragment under the cursor.
struct TimeFieldControls {
    QPointer<CSkinEditFramesEx> position;
    QPointer<CSkinEditFramesEx> fragmentStart;
    QPointer<CSkinEditFramesEx> fragmentEnd;

    // The three in that order; an entry is null where its field is not made.
    std::array<CSkinEditFramesEx*, 3> All() const { return {position.data(), fragmentStart.data(), fragmentEnd.data()}; }
};

struct NavigationControls {
    TimeFieldControls fields;
    QPointer<CWnd> play;
    QPointer<CWnd> pause;
    // Disabled while playing.
    QPointer<CWnd> audioSilence;
    QPointer<CWnd> markerMode;
    QPointer<CSkinButton> mute;
};

struct ZoomControls {
    TimeFieldControls fields;
    QPointer<CWnd> zoomButton;
    // "/ length" beside the position field, and the length in the input's information.
    QPointer<CSkinStatic> durationLabel;
    QPointer<CSkinStatic> lengthInfo;
};

struct TransportControls {
    NavigationControls navigation;
    ZoomControls zoom;
};

struct FragmentControls {
    TimeFieldControls fields;
    QPointer<CSkinStatic> info;  // the fragment's three lines
    QPointer<CWnd> removeMarkers;
};

struct LibraryPreviewControls {
    QPointer<CWnd> video;
    TimeFieldControls fields;
    QPointer<CSkinStatic> durationLabel;
    QPointer<CWnd> play;
    QPointer<CWnd> pause;
    QPointer<CWnd> stop;
    // Previous and next key frame, next and previous frame.
    std::array<QPointer<CWnd>, 4> stepButtons;
    QPointer<CWnd> linkSecondCamera;
    QPointer<CSkinMapTab> cameraTabs;
    // Get and browse screenshot: a preview gives the picture when no file is in editing.
    QPointer<CWnd> screenshot;
    QPointer<CWnd> browseScreenshots;
};

struct SaveCommandControls {
    QPointer<CWnd> output;
    QPointer<CWnd> screenshot;
    QPointer<CWnd> browseScreenshots;
    // The output panel's size line: what the last save wrote.
    QPointer<CSkinStatic> outputSize;
};

struct TabsControls {
    QPointer<CSkinProjectTab> strip;
    // The strip stands above the video and follows it and the timeline's bar.
    QPointer<CWnd> timelineBar;
    QPointer<CWnd> video;
};

// The library pane's own: the pane the grid fills, the search field over it, and the pair of
// view buttons.
struct LibraryControls {
    QPointer<CWnd> pane;
    QPointer<CSkinSearchCtrl> search;
    QPointer<CSkinCheckButton> extendedView;
    QPointer<CSkinCheckButton> simpleView;
};

// What the editing road itself draws: the video pane, the input's and output's information and
// the file-name labels whose menu it runs.
struct EditingControls {
    QPointer<CSkinStatic> video;
    QPointer<CSkinEditFramesEx> position;
    std::array<QPointer<CWnd>, 2> hiddenCaptions;
    // Length, size, video stream, audio stream.
    std::array<QPointer<CSkinStatic>, 4> inputInfo;
    QPointer<CSkinStatic> outputSize;
    QPointer<CSkinStatic> inputName;
    QPointer<CSkinStatic> outputName;
};

// What follows the file in the workspace (the view's CViewOpenedFile): the input's and the
// output's names, and the controls a file enables.
struct OpenedFileControls {
    QPointer<CSkinStatic> inputName;
    QPointer<CSkinStatic> outputName;
    QPointer<CWnd> audioSilence;  // with a file that has sound
    QPointer<CWnd> zoom;
    QPointer<CWnd> markerMode;  // enabled with a file and without
    // On and off.
    std::array<QPointer<CWnd>, 2> thumbnails;
    std::array<QPointer<CWnd>, 2> audioCurve;
    // The markers', fragments', save and preview buttons and the fragment's fields.
    std::vector<QPointer<CWnd>> editing;
    // The transport, the save shortcuts and the position field: nothing to act on without a file.
    std::vector<QPointer<CWnd>> transport;
    // Off without a file; with one, the markers and a save decide.
    std::vector<QPointer<CWnd>> offWithoutFile;
};

// The timeline's layer switches: each an on and an off button, one of them shown.
struct LayerSwitchControls {
    std::array<QPointer<CWnd>, 2> thumbnails;
    std::array<QPointer<CWnd>, 2> audioCurve;
};

// What the view's menus show, hide and open their pop-ups at (the view's CViewMenus).
struct MenuControls {
    // The buttons whose pop-ups open at them.
    QPointer<CWnd> saveDropdown;
    QPointer<CWnd> cutOutDropdown;
    QPointer<CWnd> markerModeDropdown;
    // The save group beside Save: the save menu's last choice shows one of them.
    QPointer<CWnd> calcSize;
    QPointer<CWnd> saveSelected;
    QPointer<CWnd> saveAll;
    QPointer<CWnd> addTask;
    QPointer<CWnd> slicing;
    // The cut-out menu's last choice: the selected fragment or the previous one.
    QPointer<CWnd> cutOutSelected;
    QPointer<CWnd> cutOutPrevious;
    // The edit controls' rule shows the first with the edit controls and hides the second
    // whatever it says (the choices above show theirs again).
    std::vector<QPointer<CWnd>> shownWithEditing;
    std::vector<QPointer<CWnd>> hiddenWithEditing;
    LayerSwitchControls layers;
};

// Where the keyboard is, as the key routing asks it (the view's CViewKeyRouting).
struct RoutingControls {
    TimeFieldControls fields;
    // The GPS readout's fields keep the keys the time fields keep.
    QPointer<CWnd> coords;
    QPointer<CWnd> altitude;
    QPointer<CSkinSearchCtrl> search;
    QPointer<CWnd> library;
    // Takes the keys back from a field the user clicked away from.
    QPointer<QWidget> timeline;
};

// Shows or hides a control of a set; one that is not made is left alone.
inline void SetControlShown(CWnd* control, bool show)
{
    if (control)
        control->setVisible(show);
}

// Every concern's set: the view keeps the open file's, the menus' and the routing's, and hands
// the others to the editing road, which passes each on to the concern it makes.
struct WorkspaceControls {
    EditingControls editing;
    TransportControls transport;
    FragmentControls fragments;
    LibraryPreviewControls libraryPreview;
    SaveCommandControls saveCommands;
    TabsControls tabs;
    OpenedFileControls openedFile;
    LibraryControls library;
    MenuControls menus;
    RoutingControls routing;
};
