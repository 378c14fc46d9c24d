// The menu bars of the batch manager and of the join manager, as data.
#include "JoinManagerCommands.h"
#include "ManagerMenus.h"
#include "app/BatchManagerCommands.h"

const std::vector<ManagerMenuPlan>& BatchManagerMenuPlans()
{
    static const std::vector<ManagerMenuPlan> plans = {
        {"spl_file", "&File",
         {{ID_BM_LOAD, "spl_load_task_list", "Load Task List...\tCtrl + O"},
          {ID_BM_SAVE, "spl_save_task_list", "Save Task List"},
          {ID_BM_SAVE_AS, "spl_save_task_list_as", "Save Task List As...\tCtrl + S"},
          {ID_BM_OPEN_IN_EDITOR, "spl_open_task_list_in_notepad", "Open Task List in Notepad"},
          {ID_BM_HIDE, "spl_hide", "Hide"}}},
        {"spl_edit", "&Edit",
         {{ID_BM_ADD, "spl_add_task_to_batch_queue", "Add Task To Batch Queue\tA"},
          {ID_BM_UPDATE, "spl_update_task", "Update Task\tU"},
          {ID_BM_EDIT, "spl_edit_task_with_fraxilon", "Edit Task with Fraxilon\tEnter"},
          {ID_BM_DELETE, "spl_delete_selected_tasks", "Delete Selected Task(s)\tDel"},
          {ID_BM_OUT_FOLDER, "spl_change_selected_tasks_out_folder", "Change Selected Task(s) Out Folder"},
          {ID_BM_DISABLE_AUDIO, "spl_audio_selected_tasks", "Disable Audio on Selected Task(s)"},
          {ID_BM_DISABLE_VIDEO, "spl_video_selected_tasks", "Disable Video on Selected Task(s)"},
          {ID_BM_START, "spl_start_batch_processing", "Start Batch Processing\tCtrl + T"},
          {ID_BM_START_SELECTED, "spl_start_batch_processing_for_selected",
           "Start Batch Processing For Selected Task(s)\tShift + T"},
          {ID_BM_PREFERENCES, "spl_batch_preferences", "Preferences"}}},
        {"spl_batch_log", "&Log",
         {{ID_BM_SHOW_LOG, "spl_show_log", "Show Log"},
          {ID_BM_WRITE_LOG, "spl_write_log_file", "Write Log File..."},
          {ID_BM_SAVE_LOG, "spl_save_log_as", "Save Log As..."},
          {ID_BM_CLEAR_LOG, "spl_clear_log", "Clear Log"}}},
    };
    return plans;
}

const std::vector<ManagerMenuPlan>& JoinManagerMenuPlans()
{
    static const std::vector<ManagerMenuPlan> plans = {
        {"spl_file", " File",
         {{ID_JM_ADD_FILES, "spl_add_media_files", "Add Media File(s)     \tIns"},
          {ID_JM_SET_OUTPUT, "spl_set_output_file_name", "Set Output File Name"},
          {ID_JM_SAVE, "spl_save_join_list", "Save Join List"},
          {ID_JM_SAVE_AS, "spl_save_join_list_as", "Save Join List As..."},
          {ID_JM_LOAD, "spl_load_join_list", "Load Join List"},
          {0, nullptr, nullptr},
          {ID_JM_START, "spl_start_joining", "Start Joining"}}},
        {"spl_edit", "Edit",
         {{ID_JM_MOVE_UP, "spl_move_up", "Move Up\t PgUp"},
          {ID_JM_MOVE_DOWN, "spl_move_down", "Move Down\t PgDown"},
          {0, nullptr, nullptr},
          {ID_JM_SELECT_ALL, "spl_select_all", "Select All\tCtrl+A"},
          {ID_JM_DELETE, "spl_delete_selected_items", "Delete Selected Items      \t Del"},
          {ID_JM_CLEAR, "spl_clear_list", "Clear List"}}},
    };
    return plans;
}
