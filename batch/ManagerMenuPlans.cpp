// The menu bars of the batch manager and of the join manager, as data.
#include "JoinManagerCommands.h"
#include "ManagerMenus.h"
#include "app/BatchManagerCommands.h"

const std::vector<ManagerMenuPlan>& BatchManagerMenuPlans()
{
    // Built on the first call and kept for the life of the program, so callers may hold the
    // returned reference.
    static const std::vector<ManagerMenuPlan> plans = [] {
        std::vector<ManagerMenuPlan> menus = {
            {"spl_file", "&File", {}}, {"spl_edit", "&Edit", {}}, {"spl_batch_log", "&Log", {}}};
        // Table order becomes menu order. A row with menu None is skipped before the index is
        // formed; for the others the enum value less one picks the menu, so value 1 lands in
        // menus[0], "&File". The enum's values must keep to the order of the three menus above, or
        // the index goes wrong.
        for (const BatchCommandRow& row : BatchCommandRows())
            if (row.menu != BatchMenu::None)
                menus[static_cast<size_t>(row.menu) - 1].items.push_back({row.id, row.textKey, row.text});
        return menus;
    }();
    return plans;
}

const std::vector<ManagerMenuPlan>& JoinManagerMenuPlans()
{
    // An entry with id 0 carries null texts, which is allowed because AddMenuCommand tests the id
    // before it reads them.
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
