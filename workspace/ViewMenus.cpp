/*
 * Builds the button and context pop-ups from static tables, binds their commands, and keeps the
 * frame menu's items and the view's buttons in step with the options and the open file. A command
 * goes from the table to a handler here, which flips a menu check or an option, refreshes what
 * depends on it and then stores the settings. The pop-ups are built once in the constructor and
 * relabelled later, so a change of language needs no rebuild; the video window's menu is made anew
 * for each call. The button choices and the edit-controls flag are shared state: the button
 * functions read the flag, and EnableEditControls sets it. The frame menu and the controls arrive
 * through setters, and many steps simply skip an item or control that is absent.
 */
#include "ViewMenus.h"

#include <QAction>
#include <QMenu>
#include <tuple>

#include "CommandTable.h"
#include "FileCaps.h"
#include "JoinManagerWindows.h"
#include "ViewControlSet.h"
#include "ViewOptions.h"
#include "WorkspaceLayout.h"
#include "ViewSettings.h"
#include "app/FrameCommands.h"
#include "app/MainFrame.h"
#include "app/ViewControls.h"
#include "app/ViewMenuCommands.h"
#include "components/slider/QVLSliderCtrl.h"
#include "controls/BitmapPainter.h"
#include "controls/MessageBoxes.h"
#include "controls/SkinButton.h"
#include "core/Logger.h"
#include "core/XMLLangTable.h"
#include "platform/win/Menu.h"
#include "platform/win/Wnd.h"
#include "media/FileTypeDetection.h"
#include "resources/BitmapResources.h"

namespace {

// One pop-up item: its command id, its language key and its built-in words. A null text makes
// BuildMenu leave the item out, while Localise can still relabel an item with that id by taking
// its present label as the fallback.
struct MenuRow {
    UINT id;
    const char* key;
    const char* text;
};

// The menu becomes the new action's parent and so its owner. The command id set here is what
// Localise and the menu lookups find the item by, since the text changes with the language.
QAction* AddItem(QMenu* menu, UINT id, const QString& text)
{
    QAction* a = menu->addAction(text);
    SetActionCommandId(a, id);
    return a;
}

// Relabels by the menu's key table: the label before the first tab is translated, the
// shortcut after it kept, and a tab written in every case. A key the language lacks takes the
// row's own words, not the last language's.
void Localise(QMenu* menu, const std::vector<MenuRow>& rows)
{
    for (QAction* a : menu->actions()) {
        const UINT id = GetActionCommandId(a);
        // Items are matched by id, not by position, so rows and items need not line up; separators
        // and foreign items fall through untouched.
        auto it = std::find_if(rows.begin(), rows.end(), [id](const MenuRow& r) { return r.id == id; });
        if (it == rows.end() || !id)
            continue;
        const QString text = a->text();
        // For "Stop\tCtrl+S" the tab is at 4, so the label is "Stop" and the shortcut "Ctrl+S".
        // Because just the part before the first tab is replaced, running this again on its own
        // result adds no second tab.
        const int tab = text.indexOf(QLatin1Char('\t'));
        const QString label = tab < 0 ? text : text.left(tab);
        const QString shortcut = tab < 0 ? QString() : text.mid(tab + 1);
        const QString fallback = it->text ? QString::fromLatin1(it->text) : label;
        a->setText(GetLanguageString(QString::fromLatin1(it->key), fallback) + QLatin1Char('\t') + shortcut);
    }
}

// The order of the rows is the order of the items. The two rows with null text make no item, so
// this pop-up is built with three: selected fragment, all fragments and slicing.
const std::vector<MenuRow> kSaveMenu = {
    {ID_SAVE_MENU_CALC_SIZE, "spl_hk_calc_dest_file_size", nullptr}, {ID_SAVE_MENU_SELECTED_FRAGMENT, "spl_save_selected_fragment_as", "Save Selected Fragment As..."},
    {ID_SAVE_MENU_ALL_FRAGMENTS, "spl_save_all_fragments_as", "Save All Fragments As..."}, {ID_SAVE_MENU_ADD_TASK, "spl_add_task_to_batch_queue", nullptr},
    {ID_SAVE_MENU_SLICING, "spl_slicing", "Slicing..."}};
const std::vector<MenuRow> kCutOutMenu = {{ID_CUT_OUT_MENU_SELECTED, "spl_cut_out_fragment", "Cut Out Selected Fragment "},
                                          {ID_CUT_OUT_MENU_PREVIOUS, "spl_cut_out_prev_fragment", "Cut Out Previous Fragment"}};
const std::vector<MenuRow> kMarkerModeMenu = {{ID_MARKERS_MODE_CUT, "spl_marker_cut", "Cut"}, {ID_MARKERS_MODE_KEEP, "spl_marker_keep", "Keep"}};
const std::vector<MenuRow> kSliderMenu = {
    {ID_CONTEXT_ADD_BEGIN_MARKER, "spl_act_add_marker_begin", "Add Begin Marker"}, {ID_CONTEXT_ADD_END_MARKER, "spl_add_marker_end", "Add End Marker"},
    {ID_CONTEXT_REMOVE_MARKERS, "spl_delete_marker", "Remove Marker(s)"}, {ID_CONTEXT_KEEP_FRAGMENT, "spl_act_keep_fragment", "Keep &Selected Fragment"},
    {ID_CONTEXT_CUT_OUT_FRAGMENT, "spl_act_cut_out_fragment", "Cut Out Selecte&d Fragment"},
    {ID_CONTEXT_CUT_OUT_PREVIOUS, "spl_cut_out_prev_fragment", "Cut Out Previous Fragment"},
    {ID_CONTEXT_INVERT_FRAGMENTS, "spl_act_invert_time_line_fragments", "&Invert Time Line Fragments"},
    {ID_CONTEXT_CLEAR_ALL_MARKERS, "spl_clear_all_markers", "Clear All Markers"}, {ID_CONTEXT_SET_AUDIO_SILENCE, "spl_act_set_audio_silence", "Set Audio Silence"},
    {ID_CONTEXT_SAVE_SELECTED_FRAGMENT, "spl_save_selected_fragment_as", "Save Selected Fragment As..."},
    {ID_CONTEXT_SAVE_ALL_FRAGMENTS, "spl_save_all_fragments_as", "Save All Fragments As..."},
    {ID_REMOVE_FILE_FROM_TIMELINE, "spl_delete_file_from_timeline", "Delete Current Video"},
    {ID_REMOVE_ALL_FILES_FROM_TIMELINE, "spl_delete_all_files_from_timeline", "Delete All Videos"}};
const std::vector<MenuRow> kVideoMenu = {
    {ID_VIDEO_ZOOM_IN, "spl_zoom_video_in", "Zoom In"}, {ID_VIDEO_ZOOM_OUT, "spl_zoom_video_out", "Zoom Out"},
    {ID_VIDEO_ZOOM_RESET, "spl_zoom_video_reset", "Reset Zoom"}, {ID_VIDEO_STOP, "spl_stop", "Stop"}, {ID_VIDEO_PLAY, "spl_play", "Play"},
    {ID_VIDEO_PAUSE, "spl_pause", "Pause"}, {ID_VIDEO_OPEN_MEDIA_FILE, "spl_add_media_file", "Open Media File..."},
    {ID_VIDEO_SELECT_STREAMS, "spl_streamselection", "Select Streams..."}, {ID_VIDEO_EXIT, "spl_exit", "Exit"}};

// Builds with the built-in words; translation waits for Localise, which the button handlers run at
// each opening and InitSliderContextMenu runs for the timeline's menu.
std::unique_ptr<QMenu> BuildMenu(const std::vector<MenuRow>& rows)
{
    auto menu = std::make_unique<QMenu>();
    for (const MenuRow& r : rows)
        if (r.text)
            AddItem(menu.get(), r.id, QString::fromLatin1(r.text));
    return menu;
}

}  // namespace

// joinWindows is held as a reference to the caller's pointer, not as the object it points to, so
// the windows may be made or replaced later and are seen at the next use. The referenced objects
// must outlive this one. The pop-ups are widgets, so the application object has to exist first.
CViewMenus::CViewMenus(CWnd& owner, CCommandTable& commands, CViewOptions& settings, const CViewControlSet& controlSet,
                       CWorkspaceLayout& layout, const FileCaps& caps, const std::unique_ptr<CJoinManagerWindows>& joinWindows,
                       std::function<bool()> isEditSameAsSelectedTask)
    : m_owner(owner),
      m_commands(commands),
      m_settings(settings),
      m_controlSet(controlSet),
      m_layout(layout),
      m_caps(caps),
      m_joinWindows(joinWindows),
      m_fnIsEditSameAsSelectedTask(std::move(isEditSameAsSelectedTask)),
      m_pSaveMenu(BuildMenu(kSaveMenu)),
      m_pCutOutMenu(BuildMenu(kCutOutMenu)),
      m_pMarkerModeMenu(BuildMenu(kMarkerModeMenu)),
      m_pSliderMenu(BuildMenu(kSliderMenu))
{
}

// Defined here because the header only declares QMenu, and the unique_ptr members need the full
// type to delete it.
CViewMenus::~CViewMenus() = default;

void CViewMenus::BindCommands()
{
    // The handlers capture this and are registered under it, so the object must stay alive for as
    // long as the table can run them.
    const auto bind = [this](UINT id, CCommandTable::Handler handler) { m_commands.Bind(this, id, std::move(handler)); };
    bind(IDC_SAVE_DROPDOWN, [this] { OnSaveMenuButton(); });
    bind(IDC_CUT_OUT_DROPDOWN, [this] { OnCutOutMenuButton(); });
    bind(IDC_MARKER_MODE_DROPDOWN, [this] { OnMarkerModeButton(); });
    // The cut-out menu's choice becomes the button shown, then runs.
    for (auto [item, choice, command] : {std::tuple{ID_CUT_OUT_MENU_SELECTED, 0, ID_CUT_OUT_SELECTED_FRAGMENT},
                                         std::tuple{ID_CUT_OUT_MENU_PREVIOUS, 1, ID_CUT_OUT_PREVIOUS_FRAGMENT}})
        bind(item, [this, choice, command] {
            // The choice is recorded and its button shown before the command runs, so what the
            // command does cannot leave the old button standing. The item for the previous
            // fragment, for example, sets choice 1 and then runs ID_CUT_OUT_PREVIOUS_FRAGMENT.
            ShowCutOutButton(choice);
            m_commands.Run(command);
        });
    bind(ID_TOGGLE_INFO_PANEL, [this] { OnToggleInfoPanel(); });
    bind(ID_TOGGLE_MAP_PANEL, [this] { OnToggleMapPanel(); });
    bind(ID_TOGGLE_SENSORS_PANEL, [this] { OnToggleSensorsPanel(); });
    // The checked options: each switches its own item, so it runs only where the item is.
    const auto bindOption = [this](UINT id, CCommandTable::Handler handler) {
        // The item is looked up when the condition is asked, not when it is bound, so the frame
        // menu may be set or replaced after BindCommands.
        m_commands.Bind(this, id, std::move(handler), [this, id] { return m_FrameMenu.FindItem(id) != nullptr; });
    };
    for (UINT id : {ID_SLIDER_KFRAME_POSITIONING, ID_MARKERS_KFRAME_POSITIONING})
        bindOption(id, [this, id] { OnKeyFramePositioning(id); });
    bindOption(ID_IGNORE_TRIMMING_ERRORS, [this] { OnIgnoreTrimmingErrors(); });
    bindOption(ID_SHOW_FORMAT_SWITCH_WARNINGS, [this] {
        m_FrameMenu.FlipCheck(ID_SHOW_FORMAT_SWITCH_WARNINGS);
        m_settings.StoreSettings();
    });
}

void CViewMenus::OnKeyFramePositioning(UINT id)
{
    // The switch is a step of the open file's history.
    emit keyFramePositioningSwitched(id, !m_FrameMenu.FlipCheck(id).value_or(false));
    // Stored after the signal, so slots connected directly have already run. FlipCheck gives the
    // new mark and the signal carries its opposite: switching an unmarked item on emits wasChecked
    // as false.
    m_settings.StoreSettings();
}

void CViewMenus::OnIgnoreTrimmingErrors()
{
    // The check mark rules this run; the next starts keep the option only when asked to.
    bool keep = false;
    // The question comes up only when the option goes on. Switching it off skips the box and
    // leaves keep false, which clears the stored option too.
    if (m_FrameMenu.FlipCheck(ID_IGNORE_TRIMMING_ERRORS).value_or(false)) {
        CDlgYesNo box(&m_owner);
        box.m_strMessageText = Lang("spl_question_value_in_new_program",
                                    "Would you like the value to be set in new program starts ?\nIt is not recommended.");
        box.m_strCaption = QString::fromUtf16(kProductFullName);
        keep = box.DoModal() == IDYES;
    }
    // The stored value can differ from the check mark: on with the answer No writes 0 while the
    // item stays checked. GetEngineTrackFlags therefore reads the mark and not this option.
    m_settings.UpdateSettings([keep](ViewSettings& o) { o.IgnoreTrimErrors = keep ? 1 : 0; });
    m_settings.StoreSettings();
}

void CViewMenus::InitSliderContextMenu()
{
    // Each item's icon from the strip, by its place there; the two without a fixed rule stay
    // as the timeline's menu update leaves them.
    struct IconRow {
        // A false enable means "leave the state alone", not "gray the item": the loop only ever
        // turns items on.
        UINT id;
        int icon;
        bool enable;
    };
    for (const IconRow& row : {IconRow {ID_CONTEXT_CLEAR_ALL_MARKERS, kMenuIconClearAllMarkers, true},
                               IconRow {ID_CONTEXT_ADD_BEGIN_MARKER, kMenuIconAddBeginMarker, true},
                               IconRow {ID_CONTEXT_ADD_END_MARKER, kMenuIconAddEndMarker, true},
                               IconRow {ID_CONTEXT_CUT_OUT_PREVIOUS, kMenuIconCutOutPrevious, true},
                               IconRow {ID_CONTEXT_KEEP_FRAGMENT, kMenuIconKeepFragment, true},
                               IconRow {ID_CONTEXT_CUT_OUT_FRAGMENT, kMenuIconCutOutFragment, true},
                               IconRow {ID_CONTEXT_REMOVE_MARKERS, kMenuIconRemoveMarkers, true},
                               IconRow {ID_CONTEXT_INVERT_FRAGMENTS, kMenuIconInvertFragments, true},
                               IconRow {ID_CONTEXT_SAVE_SELECTED_FRAGMENT, kMenuIconSaveSelectedFragment, true},
                               IconRow {ID_CONTEXT_SAVE_ALL_FRAGMENTS, kMenuIconSaveAllFragments, true},
                               IconRow {ID_CONTEXT_ADD_TASK, kMenuIconAddTask, false},
                               IconRow {ID_CONTEXT_SET_AUDIO_SILENCE, kMenuIconAudioSilence, false},
                               IconRow {ID_REMOVE_FILE_FROM_TIMELINE, kMenuIconRemoveFile, true},
                               IconRow {ID_REMOVE_ALL_FILES_FROM_TIMELINE, kMenuIconRemoveFile, true}})
        if (QAction* item = FindMenuCommand(m_pSliderMenu.get(), row.id)) {
            item->setIcon(LoadMenuIcon(row.icon));
            if (row.enable)
                item->setEnabled(true);
        }
    Localise(m_pSliderMenu.get(), kSliderMenu);
    // The timeline gets a plain pointer while m_pSliderMenu stays the owner, so the menu must not
    // be reset while the timeline may still open it.
    if (IQVLSliderCtrl* slider = m_controlSet.Slider())
        slider->SetContextMenu(m_pSliderMenu.get());
}

// Makes the full menu first and then cuts it down by position. A visible window is left with Stop,
// Play, Pause, a separator, Open, Select Streams, a separator and Exit; a hidden one with Open, a
// separator and Exit. The caller owns the result.
std::unique_ptr<QMenu> CViewMenus::BuildVideoWindowMenu(bool visible)
{
    auto menu = std::make_unique<QMenu>();
    // Items start with empty text and take their words from kVideoMenu below. The order here
    // matters, because the removals at the end go by position: zoom 0 to 2, separator 3, playback
    // 4 to 6, separator 7, Open 8, Select Streams 9, separator 10, Exit 11.
    for (UINT id : {ID_VIDEO_ZOOM_IN, ID_VIDEO_ZOOM_OUT, ID_VIDEO_ZOOM_RESET})
        AddItem(menu.get(), id, QString());
    menu->addSeparator();
    for (UINT id : {ID_VIDEO_STOP, ID_VIDEO_PLAY, ID_VIDEO_PAUSE})
        AddItem(menu.get(), id, QString());
    menu->addSeparator();
    AddItem(menu.get(), ID_VIDEO_OPEN_MEDIA_FILE, QString());
    AddItem(menu.get(), ID_VIDEO_SELECT_STREAMS, QString());
    menu->addSeparator();
    AddItem(menu.get(), ID_VIDEO_EXIT, QString());
    for (QAction* a : menu->actions()) {
        const UINT id = GetActionCommandId(a);
        auto it = std::find_if(kVideoMenu.begin(), kVideoMenu.end(), [id](const MenuRow& r) { return r.id == id; });
        if (it != kVideoMenu.end())
            a->setText(QString::fromLatin1(it->text));
    }
    Localise(menu.get(), kVideoMenu);
    // Each item shows the image of the main window's command it stands for.
    for (const auto& [item, command] : {std::pair {ID_VIDEO_ZOOM_IN, ID_ZOOM_IN}, std::pair {ID_VIDEO_ZOOM_OUT, ID_ZOOM_OUT},
                                        std::pair {ID_VIDEO_ZOOM_RESET, ID_RESET_ZOOM}, std::pair {ID_VIDEO_STOP, ID_STOP},
                                        std::pair {ID_VIDEO_PLAY, ID_PLAY}, std::pair {ID_VIDEO_PAUSE, ID_PAUSE},
                                        std::pair {ID_VIDEO_OPEN_MEDIA_FILE, ID_OPEN_MEDIA_FILE},
                                        std::pair {ID_VIDEO_SELECT_STREAMS, ID_STREAM_SELECTION},
                                        std::pair {ID_VIDEO_EXIT, ID_APP_EXIT}})
        if (const int image = FrameMenuImage(command); image >= 0)
            if (QAction* a = FindMenuCommand(menu.get(), item)) {
                // A negative image number means the command has none, and the item then stays
                // without an icon.
                a->setIcon(LoadMenuIcon(image));
                // Set on each action so that the icon shows even where the application turns menu
                // icons off.
                a->setIconVisibleInMenu(true);
            }
    // Works on the list as it is at that moment and ignores a position past its end. Removing an
    // action does not delete it; it goes with the menu, its parent.
    auto removeAt = [&menu](int position) {
        const QList<QAction*> actions = menu->actions();
        if (position < actions.size())
            menu->removeAction(actions[position]);
    };
    // Positions run from high to low so that a removal never shifts one still to come. Here 9
    // takes Select Streams and 7 to 4 the separator and the playback items, while Open at 8 stays.
    if (!visible)
        for (int position : {9, 7, 6, 5, 4})
            removeAt(position);
    // Applies to both kinds of window: the zoom items and the separator after them go. This must
    // follow the cut above, whose positions count from the full menu.
    for (int position : {3, 2, 1, 0})
        removeAt(position);
    return menu;
}

void CViewMenus::OpenButtonMenu(QMenu* menu, CWnd* button)
{
    if (!menu || !button)
        return;
    // Right-aligned at the button's right edge, its bottom 3 pixels below the button's top.
    const QSize hint = menu->sizeHint();
    // The anchor is the pop-up's bottom right corner, so the menu opens upwards. A button 40 wide
    // at screen point (500, 700) gives the anchor (540, 703); a menu of 180 by 120 then has its
    // top left corner at (360, 583).
    const QPoint anchor = button->mapToGlobal(QPoint(button->width(), 3));
    TrackPopupMenu(menu, QPoint(anchor.x() - hint.width(), anchor.y() - hint.height()), &m_owner);
}

void CViewMenus::OnSaveMenuButton()
{
    // Relabelled before opening, both to follow the present language and because OpenButtonMenu
    // places the menu by its size, which depends on the label lengths.
    Localise(m_pSaveMenu.get(), kSaveMenu);
    OpenButtonMenu(m_pSaveMenu.get(), m_controls.saveDropdown);
}

void CViewMenus::OnCutOutMenuButton()
{
    Localise(m_pCutOutMenu.get(), kCutOutMenu);
    OpenButtonMenu(m_pCutOutMenu.get(), m_controls.cutOutDropdown);
}

void CViewMenus::OnMarkerModeButton()
{
    Localise(m_pMarkerModeMenu.get(), kMarkerModeMenu);
    OpenButtonMenu(m_pMarkerModeMenu.get(), m_controls.markerModeDropdown);
}

void CViewMenus::ShowMarkerMode(int mode)
{
    // The mode is kept even when there is no button to caption. Any value but 0 is captioned as
    // Keep.
    m_nMarkerMode = mode;
    const QString text = mode ? Lang("spl_marker_keep", "Keep") : Lang("spl_marker_cut", "Cut");
    if (CWnd* button = m_controls.markerModeDropdown)
        button->SetWindowText(text);
    // The tooltip exists only on the skinned button class, so a plain window gets the caption
    // alone.
    if (auto* button = qobject_cast<CSkinButton*>(m_controls.markerModeDropdown))
        button->SetTooltipText(text);
}

void CViewMenus::EnableSliderContextItem(UINT id, bool enable)
{
    // Does nothing when the menu or the item is absent, so callers need not check first.
    if (QAction* item = m_pSliderMenu ? FindMenuCommand(m_pSliderMenu.get(), id) : nullptr)
        item->setEnabled(enable);
}

void CViewMenus::EnableTimeFormatItems(bool enable) const
{
    m_FrameMenu.Enable(kViewMenu, ID_TIME_AND_FRAMES, enable);
    m_FrameMenu.Enable(kViewMenu, ID_TIME_MODE, enable);
}

void CViewMenus::EnableKFrameAccuracyItems(bool enable) const
{
    g_Logger.Write(u"\r\nCViewMenus::EnableKFrameAccuracyItems-IN\r\n{\r\n");
    m_FrameMenu.Enable(kControlMenu, ID_MARKERS_KFRAME_POSITIONING, enable);
    m_FrameMenu.Enable(kControlMenu, ID_SLIDER_KFRAME_POSITIONING, enable);
    g_Logger.Write(u"}\r\nCViewMenus::EnableKFrameAccuracyItems-OUT\r\n\r\n");
}

void CViewMenus::EnableIndexMPEG2Item(bool enable) const
{
    g_Logger.Write(u"\r\nCViewMenus::EnableIndexMPEG2Item-IN\r\n{\r\n");
    m_FrameMenu.Enable(kToolsMenu, ID_INDEX_LIBRARY_MPEG2, enable);
    g_Logger.Write(u"}\r\nCViewMenus::EnableIndexMPEG2Item-OUT\r\n\r\n");
}

void CViewMenus::EnableEditControls(bool show)
{
    // Kept before any control is touched; ShowSaveButton and ShowCutOutButton use it later to
    // decide whether their chosen button may show.
    m_bEditControlsEnabled = show;
    for (CWnd* control : m_controls.shownWithEditing)
        SetControlShown(control, show);
    // These are hidden whichever way show goes; this function does not bring them back.
    for (CWnd* control : m_controls.hiddenWithEditing)
        SetControlShown(control, false);
    IQVLSliderCtrl* slider = m_controlSet.Slider();
    // With no timeline both layers count as off. While editing is on, one button of each pair
    // shows: thumbnails on shows [0] and hides [1]. With show false all four are hidden, since
    // each condition includes show.
    const bool thumbnails = show && slider && slider->GetThumbnailsShown();
    const bool waveform = show && slider && slider->GetWaveformShown();
    const LayerSwitchControls& layers = m_controls.layers;
    SetControlShown(layers.thumbnails[0], show && thumbnails);
    SetControlShown(layers.thumbnails[1], show && !thumbnails);
    SetControlShown(layers.audioCurve[0], show && waveform);
    SetControlShown(layers.audioCurve[1], show && !waveform);
}

void CViewMenus::ShowThumbnailsSwitch(bool on) const
{
    // Index 0 is the button for a layer that is on and index 1 the one for a layer that is off, so
    // the two swap places.
    SetControlShown(m_controls.layers.thumbnails[0], on);
    SetControlShown(m_controls.layers.thumbnails[1], !on);
}

void CViewMenus::ShowAudioCurveSwitch(bool on) const
{
    SetControlShown(m_controls.layers.audioCurve[0], on);
    SetControlShown(m_controls.layers.audioCurve[1], !on);
}

// RestoreAllControls has to run before this is called again: a second pass would find the controls
// already disabled and record that as the state to go back to.
void CViewMenus::DisableAllControls()
{
    for (int position = 0; position < 7; ++position)
        if (QMenu* menu = m_FrameMenu.Menu(); menu && position < menu->actions().size())
            menu->actions()[position]->setEnabled(false);
    m_SavedControlStates.clear();
    // Only direct children are visited; what lies inside them is grayed along with its parent. A
    // control that was already disabled is recorded too, so that the restore does not enable it.
    for (QObject* child : m_owner.children()) {
        auto* wnd = qobject_cast<CWnd*>(child);
        if (!wnd)
            continue;
        const bool enabled = wnd->isEnabled();
        m_SavedControlStates.emplace_back(wnd, enabled);
        if (enabled)
            wnd->EnableWindow(FALSE);
    }
}

void CViewMenus::RestoreAllControls()
{
    // The top-level menus have no saved state and are simply enabled. The items inside them were
    // not touched by the lock and keep their own.
    for (int position = 0; position < 7; ++position)
        if (QMenu* menu = m_FrameMenu.Menu(); menu && position < menu->actions().size())
            menu->actions()[position]->setEnabled(true);
    // The saved pointers turn null when a control is destroyed during the lock, and such entries
    // are skipped.
    for (auto& [wnd, enabled] : m_SavedControlStates)
        if (wnd)
            wnd->EnableWindow(enabled);
    m_SavedControlStates.clear();
}

// Combines independent bits, so the order of the tests does not matter. With ID_OBEY_SAMPLE_TIMES
// checked, HintRTPOption1 at 1 and the rest off, the result is 0x2 | 0x80000 = 0x80002.
DWORD CViewMenus::GetEngineTrackFlags() const
{
    // A missing item, or no menu at all, counts as unchecked.
    auto checked = [this](UINT id) {
        QAction* a = m_FrameMenu.Item(kControlMenu, id);
        return a && a->isChecked();
    };
    const ViewSettings& settings = m_settings.Get();
    DWORD flags = 0;
    if (checked(ID_OBEY_SAMPLE_TIMES))
        flags |= 0x2;
    if (checked(ID_IGNORE_TRIMMING_ERRORS))
        flags |= 0x100;
    if (settings.NavigateToInterlacedFields)
        flags |= 0x800;
    // Needs the option, an MP4 file and an H.264 picture together. m_bFileIsAvc comes from outside
    // through SetFileIsAvc, so the flags should be read after it is set for the open file.
    if (settings.DisableVideoFrameAlignment && m_caps.fileType == MFT_MP4 && m_bFileIsAvc)
        flags |= 0x400;
    if (settings.SingleThreadModeMPEG2Encoder)
        flags |= 0x4000;
    if (settings.KeepMPEGClosedCaptions)
        flags |= 0x2000;
    if (settings.PaddingOnMpegTS)
        flags |= 0x8000;
    // The two bits exclude each other, and a value other than 0 or 1 sets neither.
    if (settings.HintRTPOption1 == 0)
        flags |= 0x100000;
    else if (settings.HintRTPOption1 == 1)
        flags |= 0x80000;
    if (settings.KeepMPEGTSInfo)
        flags |= 0x200000;
    return flags;
}

void CViewMenus::CheckPanelMenuItems() const
{
    const ViewSettings& settings = m_settings.Get();
    const std::pair<UINT, bool> items[] = {{ID_TOGGLE_INFO_PANEL, settings.ShowInputOutputPanel1},
                                           {ID_TOGGLE_MAP_PANEL, settings.MapEnabled},
                                           {ID_TOGGLE_SENSORS_PANEL, settings.SensorsEnabled}};
    for (const auto& [id, on] : items) {
        if (QAction* a = m_FrameMenu.Item(kViewMenu, id)) {
            // Made checkable first, because an action that is not checkable shows no mark.
            a->setCheckable(true);
            a->setChecked(on);
        }
    }
}

void CViewMenus::TogglePanel(const std::function<void(ViewSettings&)>& flip, bool repaint)
{
    // The option must change first, as CheckPanelMenuItems reads the marks back from the settings.
    // Storing comes last, after the window has been brought up to date.
    m_settings.UpdateSettings(flip);
    CheckPanelMenuItems();
    m_layout.RecalcLayout();
    if (repaint)
        m_owner.update();
    m_settings.StoreSettings();
}

void CViewMenus::OnToggleInfoPanel()
{
    TogglePanel([](ViewSettings& o) { o.ShowInputOutputPanel1 = !o.ShowInputOutputPanel1; }, false);
}

void CViewMenus::OnToggleMapPanel()
{
    TogglePanel([](ViewSettings& o) { o.MapEnabled = !o.MapEnabled; }, true);
}

void CViewMenus::OnToggleSensorsPanel()
{
    TogglePanel([](ViewSettings& o) { o.SensorsEnabled = !o.SensorsEnabled; }, true);
}

void CViewMenus::OnJoinerMenuState(WPARAM flags, LPARAM kind)
{
    // Kind 2 refreshes the bar's buttons and ignores the flags; it must come only once the join
    // windows exist. Kind 1 carries the menu state, and other kinds are dropped.
    if (kind == 2) {
        m_joinWindows->UpdateBarButtons();
        return;
    }
    if (kind != 1)
        return;
    // Bit 0x1 rules loading and 0x2 both save items: flags of 0x2 gray Load and enable Save and
    // Save As.
    m_FrameMenu.Enable(kFileMenu, ID_LOAD_JOIN_LIST, (flags & 0x1) != 0);
    m_FrameMenu.Enable(kFileMenu, ID_SAVE_JOIN_LIST_AS, (flags & 0x2) != 0);
    m_FrameMenu.Enable(kFileMenu, ID_SAVE_JOIN_LIST, (flags & 0x2) != 0);
}

void CViewMenus::OnTaskListCommand(WPARAM flags, LPARAM kind)
{
    switch (kind) {
    // Each bit rules its own items, and a clear bit grays them. Flags of 0x19 enable both save
    // items, adding a task and starting the batch, and gray loading and updating.
    case 6: {
        // The list items live in File, the batch commands in Control (the Part's Tools menu).
        m_FrameMenu.Enable(kFileMenu, ID_LOAD_TASK_LIST, (flags & 0x4) != 0);
        m_FrameMenu.Enable(kFileMenu, ID_SAVE_TASK_LIST, (flags & 0x8) != 0);
        m_FrameMenu.Enable(kFileMenu, ID_SAVE_TASK_LIST_AS, (flags & 0x8) != 0);
        m_FrameMenu.Enable(kControlMenu, ID_ADD_EDIT_AS_BATCH_TASK, (flags & 0x1) != 0);
        // Updating a task with the edit it already holds writes nothing: offered only when
        // the workspace's timeline differs from the selected task.
        const bool update = (flags & 0x2) != 0 && !m_fnIsEditSameAsSelectedTask();
        m_FrameMenu.Enable(kControlMenu, ID_UPDATE_BATCH_TASK, update);
        m_FrameMenu.Enable(kControlMenu, ID_START_BATCH_PROCESSING, (flags & 0x10) != 0);
        return;
    }
    // Kinds 1 to 4 run the main command of the same meaning through the command table, so there is
    // one handler for both ways in; the flags are not used.
    case 1: m_commands.Run(ID_ADD_EDIT_AS_BATCH_TASK); return;
    case 2: m_commands.Run(ID_LOAD_TASK_LIST); return;
    case 3: m_commands.Run(ID_SAVE_TASK_LIST); return;
    case 4: m_commands.Run(ID_SAVE_TASK_LIST_AS); return;
    // These requests are passed on with code and argument unchanged for the signal's receiver to
    // carry out. Unknown kinds are ignored.
    case 0: case 5: case 7: case 8: case 9: emit batchRequested(static_cast<int>(kind), flags); return;
    default: return;
    }
}

void CViewMenus::ShowSaveButton(int choice)
{
    const MenuControls& c = m_controls;
    // The whole group is hidden first, so that at most one of its buttons shows afterwards. The
    // size and add-task buttons are in this list but are never the one chosen below.
    for (CWnd* button : {c.calcSize.data(), c.saveSelected.data(), c.saveAll.data(), c.addTask.data(), c.slicing.data()})
        SetControlShown(button, false);
    // The save group stands beside Save; the edit controls' rule may hide it again.
    SetControlShown(choice == 0 ? c.saveSelected : choice == 3 ? c.slicing : c.saveAll, m_bEditControlsEnabled);
    // Choice 2 shows the all-fragments button just as 1 does and is recorded as 1, so the stored
    // index also changes from 2 to 1.
    m_nSaveGroupChoice = choice == 2 ? 1 : choice;
    // The choice is the user's for the next starts too.
    m_settings.UpdateSettings([choice = m_nSaveGroupChoice](ViewSettings& o) { o.EditPanelVisibleButtonIndex = choice; });
}

void CViewMenus::ShowCutOutButton(int choice)
{
    // Both are hidden first, so switching from one to the other never leaves the two showing. A
    // choice other than 0 or 1 leaves both hidden but is still recorded.
    SetControlShown(m_controls.cutOutSelected, false);
    SetControlShown(m_controls.cutOutPrevious, false);
    if (choice == 0)
        SetControlShown(m_controls.cutOutSelected, m_bEditControlsEnabled);
    else if (choice == 1)
        SetControlShown(m_controls.cutOutPrevious, m_bEditControlsEnabled);
    m_nCutOutChoice = choice;
    m_settings.UpdateSettings([choice](ViewSettings& o) { o.DeselectVisibleButtonIndex = choice; });
}

void CViewMenus::ShowChosenButtons()
{
    // The chosen buttons come first and the edit controls' rule last, so that its lists have the
    // final word on a control that both touch.
    ShowSaveButton(m_nSaveGroupChoice);
    ShowCutOutButton(m_nCutOutChoice);
    EnableEditControls(m_bEditControlsEnabled);
}

void CViewMenus::ShowStoredChoices(const ViewSettings& o)
{
    // Both members are set before ShowChosenButtons, which takes the choices from them and writes
    // them back to the options.
    m_nSaveGroupChoice = o.EditPanelVisibleButtonIndex;
    m_nCutOutChoice = o.DeselectVisibleButtonIndex;
    ShowChosenButtons();
    g_Logger.Write(u"\tLoadSettings: BarState=").Write(QString::number(o.JoinerBarState)).Write(u"\r\n");
    // ToggleBar switches between open and closed, so it is called only while the bar is hidden;
    // otherwise it would close a bar that should stay open. A stored state of 0 leaves the bar as
    // it is.
    if (o.JoinerBarState && m_joinWindows && !m_joinWindows->IsBarVisible())
        m_joinWindows->ToggleBar();
}
