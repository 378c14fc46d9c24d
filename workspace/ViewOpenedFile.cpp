/*
 * Switches the menus, the timeline controls and the shown names between having a file and having
 * none. Enabling the editing menus and the timeline controls reads the stored file capabilities,
 * so SetFileCaps has to come before both. The input and output names are kept side by side because
 * the output folder command depends on the two together. Controls arrive through SetControls after
 * construction; until then the control lists have nothing to switch.
 */
#include "ViewOpenedFile.h"

#include <QMenu>

#include <algorithm>

#include "BatchManagerWindow.h"
#include "ViewLibrary.h"
#include "ViewControlSet.h"
#include "WorkspaceLayout.h"
#include "ViewMenus.h"
#include "WorkspaceCommands.h"
#include "components/slider/QVLSliderCtrl.h"
#include "controls/SkinSliders.h"
#include "core/PathUtils.h"
#include "media/FileTypeDetection.h"
#include "platform/win/Menu.h"

namespace {

// A null control is passed over, so callers can hand in optional controls without a check of their
// own.
void Enable(CWnd* control, bool enable)
{
    if (control)
        control->EnableWindow(enable);
}

}  // namespace

CViewOpenedFile::CViewOpenedFile(CWnd& owner, const CViewControlSet& controls, CWorkspaceLayout& layout, CViewMenus& menus,
                                 const std::unique_ptr<CBatchManagerWindow>& batch, CViewLibrary& library)
    : m_owner(owner), m_controlSet(controls), m_layout(layout), m_menus(menus), m_batch(batch), m_library(library)
{
}

// The label shows what follows the last slash and the tooltip the full path: "D:/clips/a.mp4"
// shows as "a.mp4". An empty path clears both.
void CViewOpenedFile::SetInputFileName(const QString& path)
{
    m_strInputFileName = path;
    if (CSkinStatic* name = m_controls.inputName) {
        name->SetText(path.section(QLatin1Char('/'), -1));
        name->SetTooltipText(path);
    }
    // Tools > Input shows where the source lives; Output offers the same folder until a save
    // names one of its own.
    m_menus.EnableMenuItem(kToolsMenu, ID_BROWSE_INPUT_FOLDER, !GetFileFolder(path).isEmpty());
    // Either folder is enough. SetOutputFileName applies the same rule from its side, so the two
    // conditions must stay alike.
    m_menus.EnableMenuItem(kToolsMenu, ID_BROWSE_OUTPUT_FOLDER,
                           !GetFileFolder(path).isEmpty() || !GetFileFolder(m_strOutputFileName).isEmpty());
    m_layout.RecalcLayout();  // the full-screen button shows with a file
}

void CViewOpenedFile::SetOutputFileName(const QString& path)
{
    m_strOutputFileName = path;
    if (CSkinStatic* name = m_controls.outputName) {
        name->SetText(path.section(QLatin1Char('/'), -1));
        name->SetTooltipText(path);
    }
    m_menus.EnableMenuItem(kToolsMenu, ID_BROWSE_OUTPUT_FOLDER,
                           !GetFileFolder(path).isEmpty() || !GetFileFolder(m_strInputFileName).isEmpty());
}

// The batch window must exist by now, since m_batch is used without a check; EnableEditingMenus
// needs the same.
void CViewOpenedFile::SetNoFileMenuState()
{
    // Nothing to make a task of.
    m_batch->OnNoFile();
    for (UINT id : kNoFileToolsGrayed)
        m_menus.EnableMenuItem(kToolsMenu, id, false);
    m_menus.EnableMenuItem(kViewMenu, ID_SHOW_PREVIEW_FILTERS, false);
    m_menus.EnableMenuItem(kToolsMenu, ID_REPAIR_WINDOWS_MEDIA, false);
    for (UINT id : kZoomItems)
        m_menus.EnableMenuItem(kViewMenu, id, false);
    for (UINT id : kNoFileEditItems)
        m_menus.EnableMenuItem(kEditMenu, id, false);
    for (UINT id : kNoFileNavigationItems)
        m_menus.EnableMenuItem(kNavigationMenu, id, false);
    m_menus.EnableKFrameAccuracyItems(false);
    m_menus.EnableIndexMPEG2Item(false);
    for (CWnd* control : m_controls.transport)
        Enable(control, false);
    for (CWnd* control : m_controls.offWithoutFile)
        Enable(control, false);
    Enable(m_controls.audioSilence, false);
    // With items in the media library every File item stays as it is.
    QMenu* file = m_menus.GetSubMenu(kFileMenu);
    // This return skips only the File menu, so a state that must change whether or not the library
    // is empty belongs above it.
    if (!file || !m_library.GetLibraryItems().empty())
        return;
    for (QAction* a : file->actions()) {
        const UINT id = GetActionCommandId(a);
        // Disabling an action that holds a submenu would close off everything in it, even commands
        // meant to stay available.
        if (a->menu() || a->isSeparator())
            continue;
        // Commands in the kept list are left as they are, not switched on; the rest of the plain
        // items go off.
        if (std::find(kFileItemsKeptEnabled.begin(), kFileItemsKeptEnabled.end(), id) == kFileItemsKeptEnabled.end())
            a->setEnabled(false);
    }
}

void CViewOpenedFile::EnableEditingMenus()
{
    m_batch->OnEditingEnabled();
    // Zoom Out and Reset Zoom only with something to zoom out of.
    IQVLSliderCtrl* slider = m_controlSet.Slider();
    // A zoom of 1.0 greys Zoom Out and Reset Zoom, 1.5 enables them; without a slider they count
    // as not zoomed. The other zoom items come on regardless.
    const bool zoomedIn = slider && slider->GetZoom() > 1.0;
    for (UINT id : kZoomItems)
        m_menus.EnableMenuItem(kViewMenu, id, id == ID_ZOOM_OUT || id == ID_RESET_ZOOM ? zoomedIn : true);
    for (UINT id : kLoadedEditItems)
        m_menus.EnableMenuItem(kEditMenu, id, true);
    m_menus.EnableMenuItem(kEditMenu, ID_SET_AUDIO_SILENCE, m_FileCaps.hasAudio);
    Enable(m_controls.audioSilence, m_FileCaps.hasAudio);
    for (CWnd* control : m_controls.transport)
        Enable(control, true);
    static const std::vector<int32_t> keyFrameTypes = {4, 5, 6, 7, 8, 10, 11, 12};
    // One of three conditions is enough: a timeline object, no video, or a listed type. Type 9
    // with video and no timeline object fails all three, and the two key-frame items then stay as
    // they were.
    const bool keyFrames = m_FileCaps.timelineObject || !m_FileCaps.hasVideo ||
                           std::find(keyFrameTypes.begin(), keyFrameTypes.end(), m_FileCaps.fileType) != keyFrameTypes.end();
    if (keyFrames) {
        m_menus.EnableMenuItem(kNavigationMenu, ID_NEXT_KFRAME, true);
        m_menus.EnableMenuItem(kNavigationMenu, ID_PREV_KFRAME, true);
    }
    m_menus.EnableKFrameAccuracyItems(m_FileCaps.timelineObject);
    for (UINT id : kLoadedNavigationItems)
        m_menus.EnableMenuItem(kNavigationMenu, id, true);
    m_menus.EnableMenuItem(kViewMenu, ID_SHOW_PREVIEW_FILTERS, true);
    // Only a Windows Media source can be repaired.
    m_menus.EnableMenuItem(kToolsMenu, ID_REPAIR_WINDOWS_MEDIA, m_FileCaps.fileType == MFT_WINDOWS_MEDIA);
    m_menus.InitSliderContextMenu();
}

void CViewOpenedFile::EnableTimelineControls(bool enable)
{
    if (IQVLSliderCtrl* slider = m_controlSet.Slider())
        slider->EnableControl(enable);
    Enable(m_controls.zoom, enable);
    Enable(m_controlSet.Step().get(), enable);
    // Both button groups go off first and come back below by what the file has. Without this, a
    // silent video opened after one with sound would keep its audio curve buttons enabled.
    for (const auto& layer : {m_controls.thumbnails, m_controls.audioCurve})
        for (CWnd* button : layer)
            Enable(button, false);
    // The timeline's rows follow the file: a sound gets no row of pictures it cannot have, a
    // silent video no waveform.
    if (IQVLSliderCtrl* slider = m_controlSet.Slider()) {
        // Both rows are also unavailable while the controls are off, whatever the capabilities
        // still say.
        slider->SetThumbnailsAvailable(enable && m_FileCaps.hasVideo);
        slider->SetWaveformAvailable(enable && m_FileCaps.hasAudio);
    }
    if (enable) {
        if (m_FileCaps.hasVideo)
            for (CWnd* button : m_controls.thumbnails)
                Enable(button, true);
        if (m_FileCaps.hasAudio)
            for (CWnd* button : m_controls.audioCurve)
                Enable(button, true);
        // The time format items need pictures, so a sound file leaves them off even with the
        // timeline enabled.
        m_menus.EnableTimeFormatItems(m_FileCaps.hasVideo);
    } else {
        m_menus.EnableTimeFormatItems(false);
    }
    for (CWnd* control : m_controls.editing)
        Enable(control, enable);
    // The marker mode stays usable without a file, so it ignores the enable argument. Coming after
    // the loop, it wins even if the editing list holds the same control.
    Enable(m_controls.markerMode, true);
}

void CViewOpenedFile::ShowPreviewProject(bool shown)
{
    // Asking for the state already shown changes nothing and saves a new layout and repaint.
    if (m_bPreviewProject == shown)
        return;
    // Set before the layout runs, so code asking IsPreviewProject during it gets the new state.
    m_bPreviewProject = shown;
    m_menus.EnableEditControls(!shown && (m_layout.IsFullScreen() || m_layout.IsTimelineExpanded()));
    m_layout.RecalcLayout();
    m_owner.update();
}
