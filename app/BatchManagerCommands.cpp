/*
 * A fixed table ties each batch manager command to its menu item and its hot-key line, and one
 * function hands it out. A row carries up to two independent halves: the pop-up with its text,
 * then the hot-key page's place, group, default chord and action name. Because menus and hot keys
 * both come from the same rows, a command's id needs stating only once here.
 */
#include "BatchManagerCommands.h"

namespace {

using enum BatchMenu;
// A default chord is written as {key, modifiers}. Modifiers combine with a bitwise or, as in kExt
// | kShift, and 0 means the bare key.
constexpr WORD kCtrl = KeyModifier::Control;
constexpr WORD kShift = KeyModifier::Shift;
constexpr WORD kExt = KeyModifier::Ext;

// Table order is menu order, while the number after the menu text sets the place on the hot-key
// page, so the two can differ: Save As follows Save here but has place 2 against 3. Rows that stop
// after the text keep place 0 and get no hot-key line.
constexpr BatchCommandRow kRows[] = {
    {ID_BM_LOAD, File, "spl_load_task_list", "Load Task List...\tCtrl + O", 1, HotKeyGroup::File, {'O', kCtrl},
     IDS_HK_LOAD_TASK_LIST, "spl_hk_load_task_list", "Load Batch List"},
    {ID_BM_SAVE, File, "spl_save_task_list", "Save Task List", 3, HotKeyGroup::File, {'S', kCtrl}, IDS_HK_SAVE_TASK_LIST,
     "spl_hk_save_task_list", "Save Batch List"},
    {ID_BM_SAVE_AS, File, "spl_save_task_list_as", "Save Task List As...\tCtrl + S", 2, HotKeyGroup::File, {},
     IDS_HK_SAVE_TASK_LIST_AS, "spl_hk_save_task_list_as", "Save Batch List As..."},
    {ID_BM_OPEN_IN_EDITOR, File, "spl_open_task_list_in_notepad", "Open Task List in Notepad"},
    {ID_BM_HIDE, File, "spl_hide", "Hide"},
    {ID_BM_ADD, Edit, "spl_add_task_to_batch_queue", "Add Task To Batch Queue\tA", 4, HotKeyGroup::Edit, {'A', 0},
     IDS_HK_ADD_TASK, "spl_add_task_to_batch_queue", "Add Task To Batch Queue"},
    {ID_BM_UPDATE, Edit, "spl_update_task", "Update Task\tU", 5, HotKeyGroup::Edit, {'U', 0}, IDS_HK_UPDATE_TASK,
     "spl_update_task", "Update Task"},
    {ID_BM_EDIT, Edit, "spl_edit_task_with_fraxilon", "Edit Task with Fraxilon\tEnter"},
    {ID_BM_DELETE, Edit, "spl_delete_selected_tasks", "Delete Selected Task(s)\tDel", 6, HotKeyGroup::Edit,
     {0x2E, kExt}, IDS_HK_DELETE_SELECTED_TASKS, "spl_delete_selected_tasks", "Delete Selected Task(s)"},
    {ID_BM_DELETE_SELECTED_FRAGMENT, None, nullptr, nullptr, 7, HotKeyGroup::Edit, {0x2E, kExt | kShift},
     IDS_HK_DELETE_SELECTED_FRAGMENT, "spl_delete_selected_fragment", "Delete Selected Fragment"},
    {ID_BM_OUT_FOLDER, Edit, "spl_change_selected_tasks_out_folder", "Change Selected Task(s) Out Folder"},
    {ID_BM_DISABLE_AUDIO, Edit, "spl_audio_selected_tasks", "Disable Audio on Selected Task(s)"},
    {ID_BM_DISABLE_VIDEO, Edit, "spl_video_selected_tasks", "Disable Video on Selected Task(s)"},
    {ID_BM_START, Edit, "spl_start_batch_processing", "Start Batch Processing\tCtrl + T", 8, HotKeyGroup::Edit,
     {'T', kCtrl}, IDS_HK_START_BATCH_PROCESSING, "spl_start_batch_processing", "Start Batch Processing"},
    {ID_BM_START_SELECTED, Edit, "spl_start_batch_processing_for_selected",
     "Start Batch Processing For Selected Task(s)\tShift + T", 9, HotKeyGroup::Edit, {'T', kShift},
     IDS_HK_START_BATCH_SELECTED, "spl_start_batch_processing_for_selected",
     "Start Batch Processing For Selected Task(s)"},
    {ID_BM_PREFERENCES, Edit, "spl_batch_preferences", "Preferences"},
    {ID_BM_SHOW_LOG, Log, "spl_show_log", "Show Log"},
    {ID_BM_WRITE_LOG, Log, "spl_write_log_file", "Write Log File..."},
    {ID_BM_SAVE_LOG, Log, "spl_save_log_as", "Save Log As..."},
    {ID_BM_CLEAR_LOG, Log, "spl_clear_log", "Clear Log"},
};

}  // namespace

std::span<const BatchCommandRow> BatchCommandRows()
{
    // The span points at constant static storage, so it stays valid for the whole run, and its
    // length follows the array.
    return kRows;
}
