// The menus' states as a file opens or closes and the timeline's controls with it.
#include <QMenu>

#include "VantorelAppView.h"
#include "BatchManagerWindow.h"
#include "platform/win/Menu.h"
#include "media/FileTypeDetection.h"

// Grays what needs an open file, by fixed lists of command ids for the Tools, View, Edit and
// Navigation menus. The File menu comes last because its part can return early: a step added after
// it would be skipped whenever the library has items.
void CVantorelAppView::SetNoFileMenuState()
{
    // Nothing to make a task of.
    m_pBatchWindow->OnNoFile();
    for (UINT id : kNoFileToolsGrayed)
        m_Menus.EnableMenuItem(kToolsMenu, id, false);
    m_Menus.EnableMenuItem(kToolsMenu, ID_SHOW_PREVIEW_FILTERS, false);
    m_Menus.EnableMenuItem(kToolsMenu, ID_REPAIR_WINDOWS_MEDIA, false);
    for (UINT id : kZoomItems)
        m_Menus.EnableMenuItem(kViewMenu, id, false);
    for (UINT id : kNoFileEditItems)
        m_Menus.EnableMenuItem(kEditMenu, id, false);
    for (UINT id : kNoFileNavigationItems)
        m_Menus.EnableMenuItem(kNavigationMenu, id, false);
    m_Menus.EnableKFrameAccuracyItems(false);
    m_Menus.EnableIndexMPEG2Item(false);
    // With items in the media library every File item stays as it is.
    QMenu* file = m_Menus.GetSubMenu(kFileMenu);
    if (!file || !m_Library.GetLibraryItems().empty())
        return;
    // Only the menu's direct entries are visited, so commands inside its submenus keep their
    // state.
    for (QAction* a : file->actions()) {
        const UINT id = GetActionCommandId(a);
        if (a->menu() || a->isSeparator())
            continue;
        // The list names the exceptions, so a File command missing from it is grayed here.
        if (std::find(kFileItemsKeptEnabled.begin(), kFileItemsKeptEnabled.end(), id) == kFileItemsKeptEnabled.end())
            a->setEnabled(false);
    }
}

// Reads m_FileCaps for the items that depend on the file, so the capabilities must already
// describe the opened file when this is called.
void CVantorelAppView::EnableEditingMenus()
{
    m_pBatchWindow->OnEditingEnabled();
    for (UINT id : kZoomItems)
        m_Menus.EnableMenuItem(kViewMenu, id, true);
    for (UINT id : kLoadedEditItems)
        m_Menus.EnableMenuItem(kEditMenu, id, true);
    m_Menus.EnableMenuItem(kEditMenu, ID_SET_AUDIO_SILENCE, m_FileCaps.hasAudio);
    EnableButtonById(IDC_AUDIO_SILENCE_BUTTON, m_FileCaps.hasAudio);
    static const std::vector<int32_t> keyFrameTypes = {4, 5, 6, 7, 8, 10, 11, 12};
    // False only for a file with video, without a timeline object and of a type outside the list:
    // type 8 gives true, type 9 false. In the false case the two key frame items keep the state
    // they had, as nothing here grays them.
    const bool keyFrames = m_FileCaps.timelineObject || !m_FileCaps.hasVideo ||
                           std::find(keyFrameTypes.begin(), keyFrameTypes.end(), m_FileCaps.fileType) != keyFrameTypes.end();
    if (keyFrames) {
        m_Menus.EnableMenuItem(kNavigationMenu, ID_NEXT_KFRAME, true);
        m_Menus.EnableMenuItem(kNavigationMenu, ID_PREV_KFRAME, true);
    }
    m_Menus.EnableKFrameAccuracyItems(m_FileCaps.timelineObject);
    for (UINT id : kLoadedNavigationItems)
        m_Menus.EnableMenuItem(kNavigationMenu, id, true);
    m_Menus.EnableMenuItem(kToolsMenu, ID_SHOW_PREVIEW_FILTERS, true);
    // Only a Windows Media source can be repaired.
    m_Menus.EnableMenuItem(kToolsMenu, ID_REPAIR_WINDOWS_MEDIA, m_FileCaps.fileType == MFT_WINDOWS_MEDIA);
    m_Menus.InitSliderContextMenu();
}

// Switches the timeline and its buttons together. The file's capabilities count only when
// enabling; disabling ignores them.
void CVantorelAppView::EnableTimelineControls(bool enable)
{
    if (GetSlider())
        GetSlider()->EnableControl(enable);
    EnableButtonById(IDC_ZOOM_BUTTON, enable);
    // All four go off first, then the pairs the file has streams for come back on. An audio-only
    // file thus ends with the curve buttons enabled, the thumbnail buttons disabled and the time
    // format items off.
    for (int id : {IDC_THUMBNAILS_ON_BUTTON, IDC_THUMBNAILS_OFF_BUTTON, IDC_AUDIO_CURVE_ON_BUTTON,
                   IDC_AUDIO_CURVE_OFF_BUTTON})
        EnableButtonById(id, false);
    if (enable) {
        if (m_FileCaps.hasVideo)
            for (int id : {IDC_THUMBNAILS_ON_BUTTON, IDC_THUMBNAILS_OFF_BUTTON})
                EnableButtonById(id, true);
        if (m_FileCaps.hasAudio)
            for (int id : {IDC_AUDIO_CURVE_ON_BUTTON, IDC_AUDIO_CURVE_OFF_BUTTON})
                EnableButtonById(id, true);
        m_Menus.EnableTimeFormatItems(m_FileCaps.hasVideo);
    } else {
        m_Menus.EnableTimeFormatItems(false);
    }
    for (int id : {IDC_ADD_BEGIN_MARKER_BUTTON, IDC_ADD_END_MARKER_BUTTON, IDC_KEEP_FRAGMENT_BUTTON,
                   IDC_CUT_OUT_FRAGMENT_BUTTON, IDC_CUT_OUT_PREVIOUS_BUTTON, IDC_CUT_OUT_DROPDOWN,
                   IDC_INVERT_FRAGMENTS_BUTTON, IDC_SAVE_BUTTON, IDC_START_PREVIEW_BUTTON, IDC_SAVE_DROPDOWN,
                   IDC_CALC_SIZE_BUTTON, IDC_FRAGMENT_START_FIELD, IDC_FRAGMENT_END_FIELD})
        EnableButtonById(id, enable);
    // The marker mode can be chosen with or without a file, so this ignores the enable argument.
    EnableButtonById(IDC_MARKER_MODE_DROPDOWN, true);
}
