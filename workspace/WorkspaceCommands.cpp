#include "WorkspaceCommands.h"

#include <algorithm>

namespace {

using O = WorkspaceCommandOwner;
namespace R = CommandRule;

// Top-level pop-ups of the main menu, by position.
constexpr int kFile = 0, kEdit = 1, kView = 2, kNavigation = 3, kTools = 5;

// Hot keys of the marker commands: off with the edit controls, and asking the Edit menu first.
constexpr uint32_t kMarkerKey = R::HotKey | R::NeedsEditControls | R::EditMenuGate;
constexpr uint32_t kEditOnFile = R::GrayedWithoutFile | R::EnabledWithFile;

// The view's message map, one row per command.
const std::vector<WorkspaceCommand> kMessageMap = {
    // Markers, fragments, undo and redo.
    {IDC_ADD_BEGIN_MARKER_BUTTON, O::Markers},
    {IDC_ADD_END_MARKER_BUTTON, O::Markers},
    {IDC_REMOVE_MARKERS_BUTTON, O::Markers},
    {IDC_KEEP_FRAGMENT_BUTTON, O::Markers},
    {IDC_INVERT_FRAGMENTS_BUTTON, O::Markers},
    {IDC_AUDIO_SILENCE_BUTTON, O::Markers},
    {IDC_CUT_OUT_FRAGMENT_BUTTON, O::Markers},
    {IDC_CUT_OUT_PREVIOUS_BUTTON, O::Markers},
    {ID_ADD_BEGIN_MARKER, O::Markers, kMarkerKey | kEditOnFile, kEdit, ID_CONTEXT_ADD_BEGIN_MARKER},
    {ID_ADD_END_MARKER, O::Markers, kMarkerKey | kEditOnFile, kEdit, ID_CONTEXT_ADD_END_MARKER},
    {ID_REMOVE_MARKERS, O::Markers, kMarkerKey | R::NotInTimeField | R::GrayedWithoutFile, kEdit,
     ID_CONTEXT_REMOVE_MARKERS},
    {ID_KEEP_SELECTED_FRAGMENT, O::Markers, kMarkerKey | kEditOnFile, kEdit, ID_CONTEXT_KEEP_FRAGMENT},
    {ID_CUT_OUT_SELECTED_FRAGMENT, O::Markers, kMarkerKey | kEditOnFile, kEdit, ID_CONTEXT_CUT_OUT_FRAGMENT},
    {ID_CUT_OUT_PREVIOUS_FRAGMENT, O::Markers, kMarkerKey | kEditOnFile, kEdit, ID_CONTEXT_CUT_OUT_PREVIOUS},
    {ID_CLEAR_ALL_MARKERS, O::Markers, kMarkerKey | kEditOnFile, kEdit, ID_CONTEXT_CLEAR_ALL_MARKERS},
    {ID_INVERT_FRAGMENTS, O::Markers, kMarkerKey | kEditOnFile, kEdit, ID_CONTEXT_INVERT_FRAGMENTS},
    {ID_SET_AUDIO_SILENCE, O::Markers, R::GrayedWithoutFile, kEdit, ID_CONTEXT_SET_AUDIO_SILENCE},
    {ID_SELECT_NEXT_MARKER, O::Markers, R::HotKey | kEditOnFile, kNavigation},
    {ID_SELECT_PREV_MARKER, O::Markers, R::HotKey | kEditOnFile, kNavigation},
    {ID_SELECT_SLIDER_CURSOR, O::Markers, R::HotKey | kEditOnFile, kNavigation},
    {ID_CUT_OUT_MENU_SELECTED, O::Markers},
    {ID_CUT_OUT_MENU_PREVIOUS, O::Markers},
    {ID_MARKERS_MODE_CUT, O::Markers},
    {ID_MARKERS_MODE_KEEP, O::Markers},
    {ID_EDIT_UNDO, O::Markers, R::HotKey},
    {ID_EDIT_REDO, O::Markers, R::HotKey},
    {ID_HISTORY_LIST, O::Markers},

    // Play, pause, stop, stepping and jumps, zoom, volume.
    {IDC_PLAY_BUTTON, O::Playback},
    {IDC_STOP_BUTTON, O::Playback},
    {IDC_PAUSE_BUTTON, O::Playback},
    {IDC_NEXT_KFRAME_BUTTON, O::Playback},
    {IDC_PREV_KFRAME_BUTTON, O::Playback},
    {IDC_PREV_FRAME_BUTTON, O::Playback},
    {IDC_NEXT_FRAME_BUTTON, O::Playback},
    {IDC_MUTE_BUTTON, O::Playback},
    {ID_PLAY, O::Playback, R::HotKey | kEditOnFile, kEdit},
    {ID_PAUSE, O::Playback, kEditOnFile, kEdit},
    {ID_STOP, O::Playback, kEditOnFile, kEdit},
    {ID_NEXT_KFRAME, O::Playback, R::HotKey | R::KeyToTimeField | R::GrayedWithoutFile, kNavigation},
    {ID_PREV_KFRAME, O::Playback, R::HotKey | R::KeyToTimeField | R::GrayedWithoutFile, kNavigation},
    {ID_NEXT_FRAME, O::Playback, R::HotKey | kEditOnFile, kNavigation},
    {ID_PREV_FRAME, O::Playback, R::HotKey | kEditOnFile, kNavigation},
    {ID_JUMP_2MIN_FORWARD, O::Playback, R::HotKey | kEditOnFile, kNavigation},
    {ID_JUMP_2MIN_BACKWARD, O::Playback, R::HotKey | kEditOnFile, kNavigation},
    {ID_JUMP_TWENTIETH_FORWARD, O::Playback, R::HotKey | kEditOnFile, kNavigation},
    {ID_JUMP_TWENTIETH_BACKWARD, O::Playback, R::HotKey | kEditOnFile, kNavigation},
    {ID_JUMP_TO_END, O::Playback, R::HotKey | R::NotInTimeField | kEditOnFile, kNavigation},
    {ID_JUMP_TO_START, O::Playback, R::HotKey | R::NotInTimeField | kEditOnFile, kNavigation},
    {ID_ZOOM_IN, O::Playback, R::HotKey | R::NotInTimeField | R::ZoomItem, kView},
    {ID_ZOOM_OUT, O::Playback, R::HotKey | R::NotInTimeField | R::ZoomItem, kView},
    {ID_MOVE_ZOOM_AREA_RIGHT, O::Playback, R::HotKey | R::ZoomItem, kView},
    {ID_MOVE_ZOOM_AREA_LEFT, O::Playback, R::HotKey | R::ZoomItem, kView},
    {ID_RESET_ZOOM, O::Playback, R::HotKey | R::ZoomItem, kView},
    {ID_MAXIMIZE_ZOOM, O::Playback, R::HotKey | R::ZoomItem, kView},
    {IDC_ZOOM_BUTTON, O::Playback},

    // Panels, splitters, full screen.
    {IDC_AUDIO_CURVE_ON_BUTTON, O::Layout},
    {IDC_AUDIO_CURVE_OFF_BUTTON, O::Layout},
    {IDC_THUMBNAILS_ON_BUTTON, O::Layout},
    {IDC_THUMBNAILS_OFF_BUTTON, O::Layout},
    {IDC_ENTER_FULLSCREEN_BUTTON, O::Layout},
    {IDC_LEAVE_FULLSCREEN_BUTTON, O::Layout},
    {IDC_EXPAND_SENSORS_BUTTON, O::Layout},
    {IDC_COLLAPSE_SENSORS_BUTTON, O::Layout},
    {IDC_CLOSE_MAP_BUTTON, O::Layout},
    {IDC_CLOSE_SENSORS_BUTTON, O::Layout},
    {IDC_LIBRARY_EXTENDED_VIEW, O::Layout},
    {IDC_LIBRARY_SIMPLE_VIEW, O::Layout},
    {IDC_HIDE_LIBRARY_BUTTON, O::Layout},
    {IDC_SHOW_LIBRARY_BUTTON, O::Layout},
    {IDC_COLLAPSE_TIMELINE_BUTTON, O::Layout},
    {IDC_EXPAND_TIMELINE_BUTTON, O::Layout},
    {IDC_EXPAND_MAP_BUTTON, O::Layout},
    {IDC_COLLAPSE_MAP_BUTTON, O::Layout},

    // The view itself.
    {IDC_SAVE_DROPDOWN, O::View},
    {IDC_CUT_OUT_DROPDOWN, O::View},
    {IDC_MARKER_MODE_DROPDOWN, O::View},
    {ID_SHOW_PROGRAM, O::View},
    {ID_SHOW_PROGRESS, O::View},
    {ID_EXIT_PROGRAM, O::View},
    {ID_PASTE_TIME, O::View},
    {IDC_CALC_SIZE_BUTTON, O::View},
    {ID_SHOW_BATCH_MANAGER, O::View},
    {ID_CTRL_B_UNUSED, O::View},
    {ID_INDEX_LIBRARY_MPEG2, O::View, R::FrameMenuCommand},
    {ID_TOGGLE_INFO_PANEL, O::View, R::FrameMenuCommand},
    {ID_TOGGLE_MAP_PANEL, O::View, R::FrameMenuCommand},
    {ID_TOGGLE_SENSORS_PANEL, O::View, R::FrameMenuCommand},
    {IDC_VIDEO_ZOOM_IN_BUTTON, O::View},
    {IDC_VIDEO_ZOOM_OUT_BUTTON, O::View},

    // Tools, help, preferences, logs.
    {ID_HELP_TOPICS, O::Tools},
    {ID_TIME_CALCULATOR, O::Tools},
    {ID_ENABLE_LOGS, O::Tools},
    {ID_BROWSE_LOGS, O::Tools},
    {ID_CLEAR_LOGS, O::Tools},
    {ID_KEYBOARD_SHORTCUTS, O::Tools},
    {ID_BROWSE_INPUT_FOLDER, O::Tools, R::GrayedWithoutFile, kTools},
    {ID_BROWSE_OUTPUT_FOLDER, O::Tools, R::GrayedWithoutFile, kTools},
    {IDC_BROWSE_OUTPUT_BUTTON, O::Tools},
    {ID_SHOW_PREVIEW_FILTERS, O::Tools},
    {ID_INDEX_MPEG_FOLDER, O::View},
    {ID_PREFERENCES, O::Tools, R::HotKey},
    {ID_REPAIR_WINDOWS_MEDIA, O::Tools},
    {IDC_START_PREVIEW_BUTTON, O::Tools},
    {IDC_BROWSE_SCREENSHOTS_BUTTON, O::Tools},
    {ID_ASK_FOR_SUPPORT, O::Tools},
    {ID_ONLINE_FORUM, O::Tools},
    {ID_ONLINE_HOWTO, O::Tools},
    {ID_PRODUCTS_COMPARISON, O::Tools},
    {IDC_PROJECT_TABS, O::Layout},

    // Opening and closing files, the media library.
    {IDC_OPEN_FILE_BUTTON, O::Open},
    {IDC_OPEN_FILE_BUTTON2, O::Open},
    {ID_FILE_CLOSE_MEDIA, O::Open, R::HotKey},
    {ID_OPEN_MEDIA_FILE, O::View, R::HotKey | R::KeptWithoutFile, kFile},
    {IDC_INPUT_BUTTON, O::View},
    {IDC_ADD_LIBRARY_FILES_BUTTON, O::View},
    {ID_LIBRARY_OPEN_MEDIA_FILE, O::View},
    {ID_LIBRARY_DELETE, O::Open},
    {ID_LIBRARY_CLOSE, O::View},
    {ID_LIBRARY_SELECT_ALL, O::View},
    {ID_LIBRARY_BROWSE_FILE, O::View},
    {ID_LIBRARY_INDEX_MPEG, O::View},
    {ID_LIBRARY_COPY_TO_CLIPBOARD, O::View},
    {ID_LIBRARY_LINK_SECOND_CAMERA, O::Open},
    {ID_REMOVE_FILE_FROM_TIMELINE, O::Open, 0, -1, ID_REMOVE_FILE_FROM_TIMELINE},
    {ID_REMOVE_ALL_FILES_FROM_TIMELINE, O::Open, 0, -1, ID_REMOVE_ALL_FILES_FROM_TIMELINE},
    {IDC_LINK_SECOND_CAMERA_BUTTON, O::Open},
    {IDC_MAP_TABS, O::Open},
    {IDC_CAMERA_TABS, O::Open},
    {IDC_CAMERA_ADD_TAB, O::Open},

    // Smart mode and stream selection.
    {ID_FRAME_ACCURACY, O::FrameAccuracy},
    {ID_OBEY_SAMPLE_TIMES, O::FrameAccuracy},
    {ID_STREAM_SELECTION, O::FrameAccuracy},

    // Save runs, output names, batch tasks, slicing, screenshots.
    {IDC_SAVE_BUTTON, O::Save},
    {ID_START_TRIMMING, O::Save, R::HotKey | R::EditMenuGate | kEditOnFile, kEdit},
    {ID_START_BATCH_PROCESSING, O::Save},
    {ID_ADD_EDIT_AS_BATCH_TASK, O::Save, R::HotKey, -1, ID_CONTEXT_ADD_TASK},
    {ID_ADD_EDIT_AS_BATCH_TASK_KEY, O::Save},
    {IDC_ADD_TASK_BUTTON, O::Save},
    {ID_SAVE_MEDIA_FILE_AS, O::Save, R::HotKey},
    {IDC_OUTPUT_BUTTON, O::Save},
    {ID_SAVE_ALL_FRAGMENTS_AS, O::Save, 0, -1, ID_CONTEXT_SAVE_ALL_FRAGMENTS},
    {ID_SAVE_SELECTED_FRAGMENT_AS, O::Save, 0, -1, ID_CONTEXT_SAVE_SELECTED_FRAGMENT},
    {IDC_SAVE_CURRENT_FRAGMENT_BUTTON, O::Save},
    {IDC_SAVE_ALL_FRAGMENTS_BUTTON, O::Save},
    {ID_UPDATE_BATCH_TASK, O::Save},
    {ID_SLICING, O::Save, R::HotKey | R::EditMenuGate | kEditOnFile, kEdit},
    {ID_SLICING_SAVE_MENU, O::Save},
    {IDC_SLICING_BUTTON, O::Save},
    {IDC_SCREENSHOT_BUTTON, O::Save},
    {ID_SAVE_MENU_CALC_SIZE, O::Save},
    {ID_SAVE_MENU_SELECTED_FRAGMENT, O::Save},
    {ID_SAVE_MENU_ALL_FRAGMENTS, O::Save},
    {ID_SAVE_MENU_ADD_TASK, O::Save},
    {ID_SAVE_MENU_SLICING, O::Save},

    // Projects, task lists, join lists.
    {ID_LOAD_PROJECT, O::Lists, R::HotKey | R::KeptWithoutFile, kFile},
    {ID_SAVE_PROJECT, O::Lists, R::HotKey},
    {ID_SAVE_PROJECT_AS, O::Lists, R::HotKey},
    {ID_LOAD_TASK_LIST, O::Lists, R::HotKey | R::KeptWithoutFile, kFile},
    {ID_SAVE_TASK_LIST, O::Lists, R::HotKey},
    {ID_SAVE_TASK_LIST_AS, O::Lists, R::HotKey},
    {ID_UPDATE_TASK, O::Lists},
    {ID_LOAD_JOIN_LIST, O::Lists, R::KeptWithoutFile, kFile},
    {ID_SAVE_JOIN_LIST, O::Lists},
    {ID_SAVE_JOIN_LIST_AS, O::Lists},
    {ID_SHOW_JOIN_MANAGER, O::Lists},
    {ID_JOIN_MANAGER_TOOLBAR, O::Lists},
    {ID_AUTO_OUTPUT_NAMING, O::Lists},
};

// Items the view's message map does not hold: the frame's menu runs them, and the menu states
// rule them.
const std::vector<WorkspaceCommand> kFrameOnly = {
    {ID_TOOLS_NO_FILE_ITEM, O::View, R::GrayedWithoutFile, kTools},
    {ID_APP_EXIT, O::View, R::KeptWithoutFile, kFile},
    {ID_SLIDER_KFRAME_POSITIONING, O::Markers, R::FrameMenuCommand},
    {ID_MARKERS_KFRAME_POSITIONING, O::Markers, R::FrameMenuCommand},
    {ID_IGNORE_TRIMMING_ERRORS, O::View, R::FrameMenuCommand},
    {ID_TIME_AND_FRAMES, O::Playback, R::FrameMenuCommand},
    {ID_TIME_MODE, O::Playback, R::FrameMenuCommand},
    {ID_SHOW_FRAME_THUMBNAILS, O::Layout, R::FrameMenuCommand},
    {ID_SHOW_AUDIO_CURVE, O::Layout, R::FrameMenuCommand},
    {ID_SHOW_FORMAT_SWITCH_WARNINGS, O::View, R::FrameMenuCommand},
    {ID_MAP_GOOGLE, O::Layout, R::FrameMenuCommand},
    {ID_MAP_YANDEX, O::Layout, R::FrameMenuCommand},
};

const WorkspaceCommand* FindIn(const std::vector<WorkspaceCommand>& rows, UINT id)
{
    auto it = std::find_if(rows.begin(), rows.end(), [id](const WorkspaceCommand& c) { return c.id == id; });
    return it != rows.end() ? &*it : nullptr;
}

}  // namespace

const std::vector<WorkspaceCommand>& WorkspaceCommandTable()
{
    return kMessageMap;
}

const WorkspaceCommand* FindWorkspaceCommand(UINT id)
{
    const WorkspaceCommand* c = FindIn(kMessageMap, id);
    return c ? c : FindIn(kFrameOnly, id);
}

WorkspaceCommandOwner FindCommandOwner(UINT id, bool* found)
{
    const WorkspaceCommand* c = FindIn(kMessageMap, id);
    if (found)
        *found = c != nullptr;
    return c ? c->owner : WorkspaceCommandOwner::View;
}

bool HasCommandRule(UINT id, uint32_t rule)
{
    const WorkspaceCommand* c = FindWorkspaceCommand(id);
    return c && (c->rules & rule) != 0;
}

std::vector<UINT> CommandsWithRule(uint32_t rule, int menu)
{
    std::vector<UINT> ids;
    for (const auto* rows : {&kMessageMap, &kFrameOnly})
        for (const WorkspaceCommand& c : *rows)
            if ((c.rules & rule) == rule && (menu < 0 || c.menu == menu))
                ids.push_back(c.id);
    return ids;
}

const std::vector<UINT> kNoFileToolsGrayed = CommandsWithRule(R::GrayedWithoutFile, kTools);
const std::vector<UINT> kZoomItems = CommandsWithRule(R::ZoomItem);
const std::vector<UINT> kNoFileEditItems = CommandsWithRule(R::GrayedWithoutFile, kEdit);
const std::vector<UINT> kNoFileNavigationItems = CommandsWithRule(R::GrayedWithoutFile, kNavigation);
const std::vector<UINT> kLoadedEditItems = CommandsWithRule(R::EnabledWithFile, kEdit);
const std::vector<UINT> kLoadedNavigationItems = CommandsWithRule(R::EnabledWithFile, kNavigation);
const std::vector<UINT> kFileItemsKeptEnabled = CommandsWithRule(R::KeptWithoutFile);
const std::vector<UINT> kMarkerHotKeyCommands = CommandsWithRule(R::NeedsEditControls);
const std::vector<UINT> kEditMenuCheckedHotKeys = CommandsWithRule(R::EditMenuGate);
