#include "HotKeyDefaults.h"

#include "core/XMLLangTable.h"

namespace {

struct ActionText {
    UINT nId;
    const char16_t* pszKey;
    const char16_t* pszText;
};

// The action names of both default tables: string-resource id, language key, English text.
constexpr ActionText kActions[] = {
    {129, u"spl_hk_load_task_list", u"Load Batch List"},
    {130, u"spl_hk_save_task_list_as", u"Save Batch List As..."},
    {133, u"spl_hk_open_media_file", u"Open Media File"},
    {134, u"spl_hk_save_media_file_as", u"Save Media File As"},
    {135, u"spl_hk_play_pause", u"Play/Pause"},
    {137, u"spl_act_add_marker_begin", u"Add Begin Marker"},
    {138, u"spl_delete_marker", u"Remove Marker(s)"},
    {139, u"spl_act_keep_fragment", u"Keep Selected Fragment"},
    {140, u"spl_act_cut_out_fragment", u"Cut Out Selected Fragment"},
    {141, u"spl_act_clear_all_markers", u"Clear All Markers"},
    {142, u"spl_act_invert_time_line_fragments", u"Invert Time Line Fragments"},
    {144, u"spl_start_trimming", u"Start Trimming"},
    {145, u"spl_move_scaled_area_right", u"Move Scaled Area Right"},
    {146, u"spl_move_scaled_area_left", u"Move Scaled Area Left"},
    {147, u"spl_move_zoom_in", u"Zoom In"},
    {148, u"spl_move_zoom_out", u"Zoom Out"},
    {149, u"spl_maximize_zoom", u"Maximize Zoom"},
    {150, u"spl_reset_zoom", u"Reset Zoom"},
    {151, u"spl_next_k_frame", u"Next K Frame"},
    {152, u"spl_previous_k_frame", u"Previous K Frame"},
    {153, u"spl_next_frame", u"Next Frame"},
    {154, u"spl_previous_frame", u"Previous Frame"},
    {155, u"spl_jump_to_2_min_forward", u"Jump to 2 min Forward"},
    {156, u"spl_jump_to_2_min_backward", u"Jump to 2 min Backward"},
    {157, u"spl_jump_to_1_20th_forward", u"Jump to 1/20 th Froward"},
    {158, u"spl_jump_to_1_20th_backward", u"Jump to 1/20 th Backward"},
    {159, u"spl_jump_to_movie_end", u"Jump to Movie End"},
    {160, u"spl_jump_to_movie_start", u"Jump to Movie Start"},
    {161, u"spl_select_next_marker", u"Select Next Marker"},
    {162, u"spl_select_previous_marker", u"Select Previous Marker"},
    {163, u"spl_select_slider_cursor", u"Select Slider Cursor"},
    {182, u"spl_add_task_to_batch_queue", u"Add Task To Batch Queue"},
    {183, u"spl_update_task", u"Update Task"},
    {184, u"spl_delete_selected_tasks", u"Delete Selected Task(s)"},
    {185, u"spl_delete_selected_fragment", u"Delete Selected Fragment"},
    {186, u"spl_start_batch_processing", u"Start Batch Processing"},
    {187, u"spl_start_batch_processing_for_selected", u"Start Batch Processing For Selected Task(s)"},
    {188, u"spl_undo", u"Undo"},
    {189, u"spl_redo", u"Redo"},
    {199, u"spl_hk_preferences", u"Preferences"},
    {201, u"spl_hk_save_task_list", u"Save Batch List"},
    {202, u"spl_add_marker_end", u"Add Marker End"},
    {203, u"spl_cut_out_prev_fragment", u"Cut Out Previous Fragment"},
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

// Tool buttons of the workspace.
constexpr UINT kPlayButton = 141, kPauseButton = 1001, kAddBeginButton = 1005, kAddEndButton = 1326,
               kRemoveMarkersButton = 1007, kKeepButton = 1006, kCutOutButton = 1017, kCutPreviousButton = 1328,
               kInvertButton = 1008, kSaveButton = 1009, kNextKeyFrameButton = 139, kPreviousKeyFrameButton = 200;

const std::vector<HotKeyDefaultRow>& MainRows()
{
    static const std::vector<HotKeyDefaultRow> rows = {
        {kFile[0], kFile[1], 133, 79, 2, 33122, {}, {}},
        {kFile[0], kFile[1], 134, 83, 2, 32772, {}, {}},
        {kEdit[0], kEdit[1], 135, 32, 0, 32794, {32795}, {kPlayButton, kPauseButton}},
        {kEdit[0], kEdit[1], 137, 78, 0, 33234, {33048, 33230}, {kAddBeginButton}},
        {kEdit[0], kEdit[1], 202, 77, 0, 33235, {33239, 33231}, {kAddEndButton}},
        {kEdit[0], kEdit[1], 138, 46, 8, 33018, {32783}, {kRemoveMarkersButton}},
        {kEdit[0], kEdit[1], 139, 83, 0, 32797, {33012}, {kKeepButton}},
        {kEdit[0], kEdit[1], 140, 68, 0, 33011, {33010, 33232}, {kCutOutButton}},
        {kEdit[0], kEdit[1], 203, 70, 0, 33237, {33241, 33233}, {kCutPreviousButton}},
        {kEdit[0], kEdit[1], 141, 67, 2, 32773, {32790}, {}},
        {kEdit[0], kEdit[1], 142, 73, 0, 32799, {32784}, {kInvertButton}},
        {kEdit[0], kEdit[1], 144, 84, 2, 32800, {}, {kSaveButton}},
        {kEdit[0], kEdit[1], 188, 90, 2, 57643, {}, {}},
        {kEdit[0], kEdit[1], 189, 89, 2, 57644, {}, {}},
        {kZoom[0], kZoom[1], 145, 39, 12, 32954, {}, {}},
        {kZoom[0], kZoom[1], 146, 37, 12, 32955, {}, {}},
        {kZoom[0], kZoom[1], 147, 107, 0, 1019, {}, {}},
        {kZoom[0], kZoom[1], 148, 109, 0, 1020, {}, {}},
        {kZoom[0], kZoom[1], 149, 111, 0, 32969, {}, {}},
        {kZoom[0], kZoom[1], 150, 106, 0, 32968, {}, {}},
        {kNav[0], kNav[1], 151, 39, 8, 33045, {}, {kNextKeyFrameButton}},
        {kNav[0], kNav[1], 152, 37, 8, 33047, {}, {kPreviousKeyFrameButton}},
        {kNav[0], kNav[1], 153, 39, 10, 32948, {}, {}},
        {kNav[0], kNav[1], 154, 37, 10, 33046, {}, {}},
        {kNav[0], kNav[1], 155, 39, 9, 32950, {}, {}},
        {kNav[0], kNav[1], 156, 37, 9, 32951, {}, {}},
        {kNav[0], kNav[1], 157, 33, 8, 32832, {}, {}},
        {kNav[0], kNav[1], 158, 34, 8, 32833, {}, {}},
        {kNav[0], kNav[1], 159, 35, 8, 32972, {}, {}},
        {kNav[0], kNav[1], 160, 36, 8, 32973, {}, {}},
        {kNav[0], kNav[1], 161, 9, 0, 32976, {}, {}},
        {kNav[0], kNav[1], 162, 9, 1, 32977, {}, {}},
        {kNav[0], kNav[1], 163, 9, 2, 32981, {}, {}},
        {kTools[0], kTools[1], 199, 80, 2, 33042, {}, {}},
    };
    return rows;
}

const std::vector<HotKeyDefaultRow>& BatchRows()
{
    static const std::vector<HotKeyDefaultRow> rows = {
        {kFile[0], kFile[1], 129, 79, 2, 32848, {}, {}},
        {kFile[0], kFile[1], 130, 0, 0, 33213, {}, {}},
        {kFile[0], kFile[1], 201, 83, 2, 33054, {}, {}},
        {kEdit[0], kEdit[1], 182, 65, 0, 32859, {}, {}},
        {kEdit[0], kEdit[1], 183, 85, 0, 32873, {}, {}},
        {kEdit[0], kEdit[1], 184, 46, 8, 32857, {}, {}},
        {kEdit[0], kEdit[1], 185, 46, 9, 32855, {}, {}},
        {kEdit[0], kEdit[1], 186, 84, 2, 32854, {}, {}},
        {kEdit[0], kEdit[1], 187, 84, 1, 33000, {}, {}},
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
