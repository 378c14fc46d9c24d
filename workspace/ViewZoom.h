#pragma once
// The timeline's zoom as the workspace commands drive it, the View menu's zoom items, and the
// one time display mode of the timeline and the three time fields.
#include <QString>
#include <functional>
#include <utility>

#include "WorkspaceControls.h"
#include "components/slider/QVLSliderCtrl.h"
#include "platform/win/WinDefs.h"

class CViewMenus;
class CViewOpenedFile;
class CWorkspaceLayout;

class CViewZoom {
public:
    CViewZoom(const CViewMenus& menus, const CViewOpenedFile& openedFile, CWorkspaceLayout& layout, IQVLSliderCtrl& slider);
    void SetControls(const ZoomControls& controls) { m_controls = controls; }

    // The View menu's zoom commands; the items follow what is left to zoom.
    void ZoomIn();
    void ZoomOut();
    void MaximizeZoom();
    void ResetZoom();
    // The zoom button's menu of steps, under the button.
    void ShowZoomMenu();
    bool IsInputOpen() const;
    void EnableZoomItems(bool canZoomIn, bool canZoomOut);
    // The zoom-step slider below the timeline now stands on that tick.
    void OnZoomStepSlider(int tick);
    void SetSliderMode(int mode);
    void UpdateDurationText();
    static QString GetTimeModeName(int mode, bool mask);
    // The fragment texts are rebuilt by the marker code: a change of the time mode calls it.
    void SetUpdateIntervalsInfo(std::function<void()> update) { m_fnUpdateIntervalsInfo = std::move(update); }
    // While the library's preview plays, the length shown is the previewed file's: length
    // answers it, or -1 without a preview.
    void SetPreviewLength(std::function<int64_t()> length) { m_fnPreviewLength = std::move(length); }

private:
    const CViewMenus& m_menus;  // the View menu's zoom items
    const CViewOpenedFile& m_openedFile;
    CWorkspaceLayout& m_layout;
    IQVLSliderCtrl& m_slider;
    ZoomControls m_controls;
    std::function<void()> m_fnUpdateIntervalsInfo;
    std::function<int64_t()> m_fnPreviewLength;
};
