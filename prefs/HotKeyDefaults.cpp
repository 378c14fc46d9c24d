#include "HotKeyDefaults.h"

#include "app/BatchManagerCommands.h"
#include "app/FrameCommands.h"
#include "app/ViewControls.h"
#include "app/ViewMenuCommands.h"
#include "core/XMLLangTable.h"

namespace {

struct ActionText {
    UINT nId;
    const char16_t* pszKey;
    const char16_t* pszText;
};

// The action names of both default tables: string-resource id, language key, English text.
constexpr ActionText kActions[] = {
    {IDS_HK_LOAD_TASK_LIST, u"spl_hk_load_task_list", u"Load Batch List"},
    {IDS_HK_SAVE_TASK_LIST_AS, u"spl_hk_save_task_list_as", u"Save Batch List As..."},
    {IDS_HK_OPEN_MEDIA_FILE, u"spl_hk_open_media_file", u"Open Media File"},
    {IDS_HK_SAVE_MEDIA_FILE_AS, u"spl_hk_save_media_file_as", u"Save Media File As"},
    {IDS_HK_PLAY_PAUSE, u"spl_hk_play_pause", u"Play/Pause"},
    {IDS_HK_ADD_BEGIN_MARKER, u"spl_act_add_marker_begin", u"Add Begin Marker"},
    {IDS_HK_REMOVE_MARKERS, u"spl_delete_marker", u"Remove Marker(s)"},
    {IDS_HK_KEEP_FRAGMENT, u"spl_act_keep_fragment", u"Keep Selected Fragment"},
    {IDS_HK_CUT_OUT_FRAGMENT, u"spl_act_cut_out_fragment", u"Cut Out Selected Fragment"},
    {IDS_HK_CLEAR_ALL_MARKERS, u"spl_act_clear_all_markers", u"Clear All Markers"},
    {IDS_HK_INVERT_FRAGMENTS, u"spl_act_invert_time_line_fragments", u"Invert Time Line Fragments"},
    {IDS_HK_START_TRIMMING, u"spl_start_trimming", u"Start Trimming"},
    {IDS_HK_MOVE_ZOOM_AREA_RIGHT, u"spl_move_scaled_area_right", u"Move Scaled Area Right"},
    {IDS_HK_MOVE_ZOOM_AREA_LEFT, u"spl_move_scaled_area_left", u"Move Scaled Area Left"},
    {IDS_HK_ZOOM_IN, u"spl_move_zoom_in", u"Zoom In"},
    {IDS_HK_ZOOM_OUT, u"spl_move_zoom_out", u"Zoom Out"},
    {IDS_HK_MAXIMIZE_ZOOM, u"spl_maximize_zoom", u"Maximize Zoom"},
    {IDS_HK_RESET_ZOOM, u"spl_reset_zoom", u"Reset Zoom"},
    {IDS_HK_NEXT_KFRAME, u"spl_next_k_frame", u"Next K Frame"},
    {IDS_HK_PREV_KFRAME, u"spl_previous_k_frame", u"Previous K Frame"},
    {IDS_HK_NEXT_FRAME, u"spl_next_frame", u"Next Frame"},
    {IDS_HK_PREV_FRAME, u"spl_previous_frame", u"Previous Frame"},
    {IDS_HK_JUMP_2MIN_FORWARD, u"spl_jump_to_2_min_forward", u"Jump to 2 min Forward"},
    {IDS_HK_JUMP_2MIN_BACKWARD, u"spl_jump_to_2_min_backward", u"Jump to 2 min Backward"},
    {IDS_HK_JUMP_TWENTIETH_FORWARD, u"spl_jump_to_1_20th_forward", u"Jump to 1/20 th Froward"},
    {IDS_HK_JUMP_TWENTIETH_BACKWARD, u"spl_jump_to_1_20th_backward", u"Jump to 1/20 th Backward"},
    {IDS_HK_JUMP_TO_END, u"spl_jump_to_movie_end", u"Jump to Movie End"},
    {IDS_HK_JUMP_TO_START, u"spl_jump_to_movie_start", u"Jump to Movie Start"},
    {IDS_HK_SELECT_NEXT_MARKER, u"spl_select_next_marker", u"Select Next Marker"},
    {IDS_HK_SELECT_PREV_MARKER, u"spl_select_previous_marker", u"Select Previous Marker"},
    {IDS_HK_SELECT_SLIDER_CURSOR, u"spl_select_slider_cursor", u"Select Slider Cursor"},
    {IDS_HK_ADD_TASK, u"spl_add_task_to_batch_queue", u"Add Task To Batch Queue"},
    {IDS_HK_UPDATE_TASK, u"spl_update_task", u"Update Task"},
    {IDS_HK_DELETE_SELECTED_TASKS, u"spl_delete_selected_tasks", u"Delete Selected Task(s)"},
    {IDS_HK_DELETE_SELECTED_FRAGMENT, u"spl_delete_selected_fragment", u"Delete Selected Fragment"},
    {IDS_HK_START_BATCH_PROCESSING, u"spl_start_batch_processing", u"Start Batch Processing"},
    {IDS_HK_START_BATCH_SELECTED, u"spl_start_batch_processing_for_selected", u"Start Batch Processing For Selected Task(s)"},
    {IDS_HK_UNDO, u"spl_undo", u"Undo"},
    {IDS_HK_REDO, u"spl_redo", u"Redo"},
    {IDS_HK_PREFERENCES, u"spl_hk_preferences", u"Preferences"},
    {IDS_HK_SAVE_TASK_LIST, u"spl_hk_save_task_list", u"Save Batch List"},
    {IDS_HK_ADD_END_MARKER, u"spl_add_marker_end", u"Add Marker End"},
    {IDS_HK_CUT_OUT_PREVIOUS, u"spl_cut_out_prev_fragment", u"Cut Out Previous Fragment"},
};

const ActionText* FindAction(UINT id)
{
    for (const ActionText& a : kActions)
        if (a.nId == id)
            return &a;
    return nullptr;
}

constexpr const char16_t* kFile[] = {u"spl_file", u"File"};
constexpr const char16_t* kEdit[] = {u"spl_edit", u"Edit"};
constexpr const char16_t* kZoom[] = {u"spl_zoom", u"Zoom"};
constexpr const char16_t* kNav[] = {u"spl_navigation", u"Navigation"};
constexpr const char16_t* kTools[] = {u"spl_hk_tools", u"Tools"};

const std::vector<HotKeyDefaultRow>& MainRows()
{
    static const std::vector<HotKeyDefaultRow> rows = {
        {kFile[0], kFile[1], IDS_HK_OPEN_MEDIA_FILE, 79, 2, ID_OPEN_MEDIA_FILE, {}, {}},
        {kFile[0], kFile[1], IDS_HK_SAVE_MEDIA_FILE_AS, 83, 2, ID_SAVE_MEDIA_FILE_AS, {}, {}},
        {kEdit[0], kEdit[1], IDS_HK_PLAY_PAUSE, 32, 0, ID_PLAY, {ID_PAUSE}, {IDC_PLAY_BUTTON, IDC_PAUSE_BUTTON}},
        {kEdit[0], kEdit[1], IDS_HK_ADD_BEGIN_MARKER, 78, 0, ID_ADD_BEGIN_MARKER,
         {ID_CONTEXT_ADD_BEGIN_MARKER, ID_MARKER_MENU_ADD_BEGIN}, {IDC_ADD_BEGIN_MARKER_BUTTON}},
        {kEdit[0], kEdit[1], IDS_HK_ADD_END_MARKER, 77, 0, ID_ADD_END_MARKER,
         {ID_CONTEXT_ADD_END_MARKER, ID_MARKER_MENU_ADD_END}, {IDC_ADD_END_MARKER_BUTTON}},
        {kEdit[0], kEdit[1], IDS_HK_REMOVE_MARKERS, 46, 8, ID_REMOVE_MARKERS,
         {ID_CONTEXT_REMOVE_MARKERS}, {IDC_REMOVE_MARKERS_BUTTON}},
        {kEdit[0], kEdit[1], IDS_HK_KEEP_FRAGMENT, 83, 0, ID_KEEP_SELECTED_FRAGMENT,
         {ID_CONTEXT_KEEP_FRAGMENT}, {IDC_KEEP_FRAGMENT_BUTTON}},
        {kEdit[0], kEdit[1], IDS_HK_CUT_OUT_FRAGMENT, 68, 0, ID_CUT_OUT_SELECTED_FRAGMENT,
         {ID_CONTEXT_CUT_OUT_FRAGMENT, ID_CUT_OUT_MENU_SELECTED}, {IDC_CUT_OUT_FRAGMENT_BUTTON}},
        {kEdit[0], kEdit[1], IDS_HK_CUT_OUT_PREVIOUS, 70, 0, ID_CUT_OUT_PREVIOUS_FRAGMENT,
         {ID_CONTEXT_CUT_OUT_PREVIOUS, ID_CUT_OUT_MENU_PREVIOUS}, {IDC_CUT_OUT_PREVIOUS_BUTTON}},
        {kEdit[0], kEdit[1], IDS_HK_CLEAR_ALL_MARKERS, 67, 2, ID_CLEAR_ALL_MARKERS,
         {ID_CONTEXT_CLEAR_ALL_MARKERS}, {}},
        {kEdit[0], kEdit[1], IDS_HK_INVERT_FRAGMENTS, 73, 0, ID_INVERT_FRAGMENTS,
         {ID_CONTEXT_INVERT_FRAGMENTS}, {IDC_INVERT_FRAGMENTS_BUTTON}},
        {kEdit[0], kEdit[1], IDS_HK_START_TRIMMING, 84, 2, ID_START_TRIMMING, {}, {IDC_SAVE_BUTTON}},
        {kEdit[0], kEdit[1], IDS_HK_UNDO, 90, 2, ID_EDIT_UNDO, {}, {}},
        {kEdit[0], kEdit[1], IDS_HK_REDO, 89, 2, ID_EDIT_REDO, {}, {}},
        {kZoom[0], kZoom[1], IDS_HK_MOVE_ZOOM_AREA_RIGHT, 39, 12, ID_MOVE_ZOOM_AREA_RIGHT, {}, {}},
        {kZoom[0], kZoom[1], IDS_HK_MOVE_ZOOM_AREA_LEFT, 37, 12, ID_MOVE_ZOOM_AREA_LEFT, {}, {}},
        {kZoom[0], kZoom[1], IDS_HK_ZOOM_IN, 107, 0, ID_ZOOM_IN, {}, {}},
        {kZoom[0], kZoom[1], IDS_HK_ZOOM_OUT, 109, 0, ID_ZOOM_OUT, {}, {}},
        {kZoom[0], kZoom[1], IDS_HK_MAXIMIZE_ZOOM, 111, 0, ID_MAXIMIZE_ZOOM, {}, {}},
        {kZoom[0], kZoom[1], IDS_HK_RESET_ZOOM, 106, 0, ID_RESET_ZOOM, {}, {}},
        {kNav[0], kNav[1], IDS_HK_NEXT_KFRAME, 39, 8, ID_NEXT_KFRAME, {}, {IDC_NEXT_KFRAME_BUTTON}},
        {kNav[0], kNav[1], IDS_HK_PREV_KFRAME, 37, 8, ID_PREV_KFRAME, {}, {IDC_PREV_KFRAME_BUTTON}},
        {kNav[0], kNav[1], IDS_HK_NEXT_FRAME, 39, 10, ID_NEXT_FRAME, {}, {}},
        {kNav[0], kNav[1], IDS_HK_PREV_FRAME, 37, 10, ID_PREV_FRAME, {}, {}},
        {kNav[0], kNav[1], IDS_HK_JUMP_2MIN_FORWARD, 39, 9, ID_JUMP_2MIN_FORWARD, {}, {}},
        {kNav[0], kNav[1], IDS_HK_JUMP_2MIN_BACKWARD, 37, 9, ID_JUMP_2MIN_BACKWARD, {}, {}},
        {kNav[0], kNav[1], IDS_HK_JUMP_TWENTIETH_FORWARD, 33, 8, ID_JUMP_TWENTIETH_FORWARD, {}, {}},
        {kNav[0], kNav[1], IDS_HK_JUMP_TWENTIETH_BACKWARD, 34, 8, ID_JUMP_TWENTIETH_BACKWARD, {}, {}},
        {kNav[0], kNav[1], IDS_HK_JUMP_TO_END, 35, 8, ID_JUMP_TO_END, {}, {}},
        {kNav[0], kNav[1], IDS_HK_JUMP_TO_START, 36, 8, ID_JUMP_TO_START, {}, {}},
        {kNav[0], kNav[1], IDS_HK_SELECT_NEXT_MARKER, 9, 0, ID_SELECT_NEXT_MARKER, {}, {}},
        {kNav[0], kNav[1], IDS_HK_SELECT_PREV_MARKER, 9, 1, ID_SELECT_PREV_MARKER, {}, {}},
        {kNav[0], kNav[1], IDS_HK_SELECT_SLIDER_CURSOR, 9, 2, ID_SELECT_SLIDER_CURSOR, {}, {}},
        {kTools[0], kTools[1], IDS_HK_PREFERENCES, 80, 2, ID_PREFERENCES, {}, {}},
    };
    return rows;
}

const std::vector<HotKeyDefaultRow>& BatchRows()
{
    static const std::vector<HotKeyDefaultRow> rows = {
        {kFile[0], kFile[1], IDS_HK_LOAD_TASK_LIST, 79, 2, ID_BM_LOAD, {}, {}},
        {kFile[0], kFile[1], IDS_HK_SAVE_TASK_LIST_AS, 0, 0, ID_BM_SAVE_AS, {}, {}},
        {kFile[0], kFile[1], IDS_HK_SAVE_TASK_LIST, 83, 2, ID_BM_SAVE, {}, {}},
        {kEdit[0], kEdit[1], IDS_HK_ADD_TASK, 65, 0, ID_BM_ADD, {}, {}},
        {kEdit[0], kEdit[1], IDS_HK_UPDATE_TASK, 85, 0, ID_BM_UPDATE, {}, {}},
        {kEdit[0], kEdit[1], IDS_HK_DELETE_SELECTED_TASKS, 46, 8, ID_BM_DELETE, {}, {}},
        {kEdit[0], kEdit[1], IDS_HK_DELETE_SELECTED_FRAGMENT, 46, 9, ID_BM_DELETE_SELECTED_FRAGMENT, {}, {}},
        {kEdit[0], kEdit[1], IDS_HK_START_BATCH_PROCESSING, 84, 2, ID_BM_START, {}, {}},
        {kEdit[0], kEdit[1], IDS_HK_START_BATCH_SELECTED, 84, 1, ID_BM_START_SELECTED, {}, {}},
    };
    return rows;
}

QString Lookup(const char16_t* key, const QString& english)
{
    return GetLanguageString(QString::fromUtf16(key), english);
}

// The platform's English name of a key, by virtual key.
QString SystemKeyName(WORD vk)
{
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        return QString(QChar(vk));
    if (vk >= 0x60 && vk <= 0x69)
        return QStringLiteral("Num ") + QChar(u'0' + (vk - 0x60));
    if (vk >= 0x70 && vk <= 0x87)
        return QStringLiteral("F") + QString::number(vk - 0x70 + 1);
    switch (vk) {
    case 0x08: return QStringLiteral("Backspace");
    case 0x09: return QStringLiteral("Tab");
    case 0x0C: return QStringLiteral("Num 5");
    case 0x0D: return QStringLiteral("Enter");
    case 0x10: return QStringLiteral("Shift");
    case 0x11: return QStringLiteral("Ctrl");
    case 0x12: return QStringLiteral("Alt");
    case 0x13: return QStringLiteral("Pause");
    case 0x14: return QStringLiteral("Caps Lock");
    case 0x1B: return QStringLiteral("Esc");
    case 0x20: return QStringLiteral("Space");
    case 0x21: return QStringLiteral("Page Up");
    case 0x22: return QStringLiteral("Page Down");
    case 0x23: return QStringLiteral("End");
    case 0x24: return QStringLiteral("Home");
    case 0x25: return QStringLiteral("Left");
    case 0x26: return QStringLiteral("Up");
    case 0x27: return QStringLiteral("Right");
    case 0x28: return QStringLiteral("Down");
    case 0x2A: return QStringLiteral("Print");
    case 0x2C: return QStringLiteral("Prnt Scrn");
    case 0x2D: return QStringLiteral("Insert");
    case 0x2E: return QStringLiteral("Delete");
    case 0x5B: return QStringLiteral("Left Windows");
    case 0x5D: return QStringLiteral("Application");
    case 0x6A: return QStringLiteral("Num *");
    case 0x6B: return QStringLiteral("Num +");
    case 0x6D: return QStringLiteral("Num -");
    case 0x6E: return QStringLiteral("Num Del");
    case 0x6F: return QStringLiteral("Num /");
    case 0x90: return QStringLiteral("Num Lock");
    case 0x91: return QStringLiteral("Scroll Lock");
    case 0xBA: return QStringLiteral(";");
    case 0xBB: return QStringLiteral("=");
    case 0xBC: return QStringLiteral(",");
    case 0xBD: return QStringLiteral("-");
    case 0xBE: return QStringLiteral(".");
    case 0xBF: return QStringLiteral("/");
    case 0xC0: return QStringLiteral("`");
    case 0xDB: return QStringLiteral("[");
    case 0xDC: return QStringLiteral("\\");
    case 0xDD: return QStringLiteral("]");
    case 0xDE: return QStringLiteral("'");
    default: return QString();
    }
}

// The language key of a key's name, null for keys named by the platform alone.
const char16_t* KeyNameKey(WORD vk)
{
    static constexpr const char16_t* kNum[] = {u"spl_num0", u"spl_num1", u"spl_num2", u"spl_num3", u"spl_num4",
                                                u"spl_num5", u"spl_num6", u"spl_num7", u"spl_num8", u"spl_num9"};
    static constexpr const char16_t* kF[] = {u"spl_f1", u"spl_f2", u"spl_f3", u"spl_f4", u"spl_f5", u"spl_f6",
                                              u"spl_f7", u"spl_f8", u"spl_f9", u"spl_f10", u"spl_f11", u"spl_f12"};
    if (vk >= 96 && vk <= 105)
        return kNum[vk - 96];
    if (vk >= 112 && vk <= 123)
        return kF[vk - 112];
    switch (vk) {
    case 9: return u"spl_tab";
    case 20: return u"spl_capslock";
    case 32: return u"spl_space";
    case 33: return u"spl_pageup";
    case 34: return u"spl_pagedown";
    case 35: return u"spl_end";
    case 36: return u"spl_home";
    case 37: return u"spl_left";
    case 38: return u"spl_up";
    case 39: return u"spl_right";
    case 40: return u"spl_down";
    case 42: return u"spl_print";
    case 44: return u"spl_printscreen";
    case 45: return u"spl_insert";
    case 46: return u"spl_delete";
    case 106: return u"spl_nummult";
    case 107: return u"spl_numadd";
    case 109: return u"spl_numsubst";
    case 110: return u"spl_numdel";
    case 111: return u"spl_numdiv";
    case 144: return u"spl_numlock";
    case 145: return u"spl_scrolllock";
    default: return nullptr;
    }
}

} // namespace

std::span<const HotKeyDefaultRow> GetHotKeyDefaultRows(HotKeyTable table)
{
    return table == HotKeyTable::MainWindow ? MainRows() : BatchRows();
}

std::vector<tagHOTKEYITEM> BuildDefaultHotKeys(HotKeyTable table)
{
    std::vector<tagHOTKEYITEM> items;
    for (const HotKeyDefaultRow& row : GetHotKeyDefaultRows(table)) {
        tagHOTKEYITEM item;
        item.strName = Lookup(row.pszGroupKey, QString::fromUtf16(row.pszGroupText)) + QStringLiteral(" : ") +
                       GetActionName(row.nActionId);
        item.wCommand = row.wCommand;
        item.wVirtualKeyCode = row.wVirtualKeyCode;
        item.wModifier = row.wModifier;
        item.vecMenuCommands = row.vecMenuCommands;
        item.vecButtons = row.vecButtons;
        items.push_back(std::move(item));
    }
    return items;
}

QString LoadResString(UINT id)
{
    switch (id) {
    case IDS_CLEAR_OLD_HOTKEY: return QStringLiteral("Clear old Hotkey?");
    case IDS_HOTKEY_ATTACHED_TO: return QStringLiteral("This hotkey allready attached to");
    case IDS_DEFAULT_PROFILE: return QStringLiteral("Default");
    case IDS_PROFILE_NAME_EXISTS: return QStringLiteral("This Profile name allready exist");
    case IDS_CANT_DELETE_DEFAULT_PROFILE: return QStringLiteral("Can't Delete Default Profile");
    case IDS_PROFILE_WILL_BE_DELETED: return QStringLiteral(" profile will be deleted. ");
    case IDS_DELETE_PROFILE: return QStringLiteral("Delete Profile");
    case IDS_CHANGE_DEFAULT_PROFILE:
        return QStringLiteral("The selected profile is Default and cannot be modified.\n Would you like to make a copy of this profile?");
    default: break;
    }
    const ActionText* a = FindAction(id);
    return a ? QString::fromUtf16(a->pszText) : QString();
}

QString GetActionName(UINT actionId)
{
    const ActionText* a = FindAction(actionId);
    return a ? Lookup(a->pszKey, LoadResString(actionId)) : LoadResString(actionId);
}

QString GetDefaultProfileName()
{
    return GetLanguageString(QStringLiteral("spl_default_profile"), LoadResString(IDS_DEFAULT_PROFILE));
}

QString GetKeyName(WORD virtualKey, WORD modifier)
{
    if (virtualKey == 3 || virtualKey == 19 || (virtualKey == 0 && modifier == 0))
        return QString();
    const QString separator = QStringLiteral(" + ");
    QString text;
    if (modifier & HOTKEYF_CONTROL)
        text += GetLanguageString(QStringLiteral("spl_ctrl"), SystemKeyName(0x11)) + separator;
    if (modifier & HOTKEYF_SHIFT)
        text += GetLanguageString(QStringLiteral("spl_shift"), SystemKeyName(0x10)) + separator;
    if (modifier & HOTKEYF_ALT)
        text += GetLanguageString(QStringLiteral("spl_alt"), SystemKeyName(0x12)) + separator;
    const QString system = SystemKeyName(virtualKey);
    const char16_t* key = KeyNameKey(virtualKey);
    return text + (key ? Lookup(key, system) : system);
}
