#pragma once
// What the workspace shows of the fragment under the cursor and of the selected markers: the
// fragment start and stop fields (1013, 1014), the fragment info label (1029) with its three
// lines, and the state of Remove Marker(s).
#include <cstdint>
#include <functional>

#include "WorkspaceControls.h"
#include "components/slider/QVLSliderCtrl.h"
#include "platform/com/WinTypes.h"

class CFrameTimes;
class CMarkerCommands;
class CViewMenus;
class CViewOpenedFile;
class QWidget;

class CFragmentFields {
public:
    // view: the view's window, which takes the keyboard back from a field turned read-only;
    // openedFile: no file, no fields; menus: Edit > Remove Marker(s).
    CFragmentFields(QWidget& view, const CViewOpenedFile& openedFile, const CViewMenus& menus, IQVLSliderCtrl& slider,
                    CMarkerCommands& markers, CFrameTimes& frames, std::function<bool()> isPlaying);
    void SetControls(const FragmentControls& controls) { m_controls = controls; }

    // The fields and the three lines of the fragment under the cursor; force rewrites the
    // fields even when their times did not change.
    void UpdateIntervalsInfo(bool force);
    // The two fields as the selected marker pair says.
    void UpdateSelectionFields();
    // A marker on its way under the mouse: the field of the selected pair it stands for shows
    // its time, or both fields while no pair is whole.
    void ShowDraggedMarker(int32_t marker, int64_t time);
    // A marker let go while no pair is whole and no fragment is under the cursor: both fields
    // take its backgrounds.
    void ShowDroppedMarker(int32_t marker);
    // The background bitmap of the start or stop field for marker m: by the collapse of m or
    // the marker before it, else by m's kind (a kept fragment begins or ends there) and
    // whether m is one of the timeline's own ends; 0 where neither kind applies.
    UINT GetTimeFieldBitmap(int32_t marker, bool startField);
    void UpdateRemoveMarkersState(int64_t mediaDuration);

private:
    // What the fields show for marker's time on the timeline: its time on the full axis (the
    // source's, for one file), also where a collapsed fragment hides its length.
    int64_t MarkerTime(int32_t marker, int64_t timelineTime);
    void ClearTexts();
    void SetBackgrounds(int32_t startMarker, int32_t stopMarker);

    QWidget& m_view;
    const CViewOpenedFile& m_openedFile;
    const CViewMenus& m_menus;
    FragmentControls m_controls;
    IQVLSliderCtrl& m_slider;
    CMarkerCommands& m_markers;
    CFrameTimes& m_frames;
    std::function<bool()> m_isPlaying;
};
