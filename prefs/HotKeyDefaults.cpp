/*
 * Derives the default hot keys of both windows from the command tables and gives keys and actions
 * their display texts. The rows are built once, on first use, and hold language keys with English
 * texts instead of translations. BuildDefaultHotKeys translates them on each call, so its items
 * follow a change of language while the rows stay as they are. GetKeyName works apart from the
 * tables: it joins modifier names and a key name, each translated where a language key exists.
 */
#include "HotKeyDefaults.h"

#include <algorithm>

#include "app/BatchManagerCommands.h"
#include "app/FrameCommands.h"
#include "core/XMLLangTable.h"

// Modifiers are copied from the command tables without conversion and later tested with the
// HOTKEYF_ bits in GetKeyName. Should the two sets of values drift apart, the build stops here
// instead of showing wrong modifiers.
static_assert(KeyModifier::Shift == HOTKEYF_SHIFT && KeyModifier::Control == HOTKEYF_CONTROL &&
              KeyModifier::Alt == HOTKEYF_ALT && KeyModifier::Ext == HOTKEYF_EXT);

namespace {

// An action's language key and English text; false for an id no table names.
bool FindAction(UINT id, QString* key, QString* text)
{
    // The batch table is searched first, so its text wins for an id that stands in both tables.
    for (const BatchCommandRow& row : BatchCommandRows()) {
        // A zero actionId marks a row without an action. Without the second test, a search for 0
        // would return the first such row.
        if (row.actionId == id && row.actionId != 0) {
            *key = QString::fromLatin1(row.actionKey);
            *text = QString::fromLatin1(row.actionText);
            return true;
        }
    }
    for (const CommandRow& row : CommandRows()) {
        if (row.actionId == id && row.actionId != 0) {
            *key = QString::fromLatin1(row.actionKey);
            *text = QString::fromLatin1(row.actionText);
            return true;
        }
    }
    return false;
}

constexpr const char16_t* kFile[] = {u"spl_file", u"File"};
constexpr const char16_t* kEdit[] = {u"spl_edit", u"Edit"};
constexpr const char16_t* kZoom[] = {u"spl_zoom", u"Zoom"};
constexpr const char16_t* kNav[] = {u"spl_navigation", u"Navigation"};
constexpr const char16_t* kTools[] = {u"spl_hk_tools", u"Tools"};

// The array returned holds the language key at index 0 and the English text at index 1. None gives
// null, and the row builders index the result directly, so a command with a hotKeyOrder above 0
// must also have a group.
const char16_t* const* GroupTexts(HotKeyGroup group)
{
    switch (group) {
    case HotKeyGroup::File: return kFile;
    case HotKeyGroup::Edit: return kEdit;
    case HotKeyGroup::Zoom: return kZoom;
    case HotKeyGroup::Navigation: return kNav;
    case HotKeyGroup::Tools: return kTools;
    case HotKeyGroup::None: break;
    }
    return nullptr;
}

// Drops the unused slots of a fixed-size id array and keeps the order of the rest: {5, 0, 7}
// becomes 5, 7.
template <size_t N, typename T>
std::vector<T> NonZero(const T (&ids)[N])
{
    std::vector<T> out;
    for (T id : ids)
        if (id != 0)
            out.push_back(id);
    return out;
}

// The main window's lines, in the page's order, from the command table.
std::vector<HotKeyDefaultRow> BuildMainRows()
{
    // Pointers into the command table are sorted, not copies of its rows. A command whose
    // hotKeyOrder is 0 or less gets no line.
    std::vector<const CommandRow*> lines;
    for (const CommandRow& row : CommandRows())
        if (row.hotKeyOrder > 0)
            lines.push_back(&row);
    // std::sort keeps no order among equals, so two commands need different hotKeyOrder values for
    // their places to be fixed.
    std::sort(lines.begin(), lines.end(), [](const CommandRow* a, const CommandRow* b) { return a->hotKeyOrder < b->hotKeyOrder; });
    std::vector<HotKeyDefaultRow> rows;
    for (const CommandRow* row : lines) {
        const char16_t* const* group = GroupTexts(row->hotKeyGroup);
        std::vector<WORD> items;
        for (UINT id : NonZero(row->keyTextItems))
            items.push_back(static_cast<WORD>(id));
        // The values follow the member order of HotKeyDefaultRow; reordering the struct means
        // reordering them here and in BatchRows.
        rows.push_back({group[0], group[1], row->actionId, row->hotKey.vk, row->hotKey.modifier,
                        static_cast<WORD>(row->id), std::move(items), NonZero(row->keyTextButtons)});
    }
    return rows;
}

const std::vector<HotKeyDefaultRow>& MainRows()
{
    // Built on the first call and not changed afterwards, which keeps the spans handed out by
    // GetHotKeyDefaultRows valid.
    static const std::vector<HotKeyDefaultRow> rows = BuildMainRows();
    return rows;
}

const std::vector<HotKeyDefaultRow>& BatchRows()
{
    static const std::vector<HotKeyDefaultRow> rows = [] {
        std::vector<const BatchCommandRow*> lines;
        for (const BatchCommandRow& row : BatchCommandRows())
            if (row.hotKeyOrder > 0)
                lines.push_back(&row);
        std::sort(lines.begin(), lines.end(),
                  [](const BatchCommandRow* a, const BatchCommandRow* b) { return a->hotKeyOrder < b->hotKeyOrder; });
        std::vector<HotKeyDefaultRow> v;
        for (const BatchCommandRow* row : lines) {
            const char16_t* const* group = GroupTexts(row->hotKeyGroup);
            // Batch rows carry no menu or tool-button ids, hence the two empty lists at the end.
            v.push_back({group[0], group[1], row->actionId, row->hotKey.vk, row->hotKey.modifier,
                         static_cast<WORD>(row->id), {}, {}});
        }
        return v;
    }();
    return rows;
}

QString Lookup(const char16_t* key, const QString& english)
{
    return GetLanguageString(QString::fromUtf16(key), english);
}

// The platform's English name of a key, by virtual key.
QString SystemKeyName(WORD vk)
{
    // The virtual-key codes of letters and digits equal their character codes, so 0x41 is "A".
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        return QString(QChar(vk));
    // The keypad digits: 0x65 gives "Num 5". The case 0x0C below has the same name, being the code
    // that key sends with Num Lock off.
    if (vk >= 0x60 && vk <= 0x69)
        return QStringLiteral("Num ") + QChar(u'0' + (vk - 0x60));
    // F1 to F24: 0x7B - 0x70 + 1 = 12 gives "F12".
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
    // From here on the names are those of a US keyboard; the active layout is not asked, though it
    // may print other characters on these keys.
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
    // The codes are the ones SystemKeyName uses, written in decimal here: 96 is 0x60 and 112 is
    // 0x70.
    static constexpr const char16_t* kNum[] = {u"spl_num0", u"spl_num1", u"spl_num2", u"spl_num3", u"spl_num4",
                                                u"spl_num5", u"spl_num6", u"spl_num7", u"spl_num8", u"spl_num9"};
    static constexpr const char16_t* kF[] = {u"spl_f1", u"spl_f2", u"spl_f3", u"spl_f4", u"spl_f5", u"spl_f6",
                                              u"spl_f7", u"spl_f8", u"spl_f9", u"spl_f10", u"spl_f11", u"spl_f12"};
    if (vk >= 96 && vk <= 105)
        return kNum[vk - 96];
    // Only F1 to F12 have language keys. F13, code 124, ends at null and keeps its system name.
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
        // The form is "Group : Action". CHotKeyDialog::RefreshList splits it at the first colon
        // and drops one space on each side, so the separator must stay as it is and a group text
        // must hold no colon.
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
    // The fixed texts come before the command tables, so an action id equal to one of these
    // numbers would not be found here.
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
    // Only the English text is returned and the language key is dropped; GetActionName is the one
    // that translates.
    QString key, text;
    return FindAction(id, &key, &text) ? text : QString();
}

QString GetActionName(UINT actionId)
{
    QString key, text;
    // An id in neither command table gives an empty string; the IDS_ texts of LoadResString are
    // not tried.
    return FindAction(actionId, &key, &text) ? GetLanguageString(key, text) : QString();
}

QString GetDefaultProfileName()
{
    return GetLanguageString(QStringLiteral("spl_default_profile"), LoadResString(IDS_DEFAULT_PROFILE));
}

QString GetKeyName(WORD virtualKey, WORD modifier)
{
    // 3 is Cancel and 19 is Pause. Key 0 passes when a modifier is set, so held modifiers can be
    // shown before a key joins them.
    if (virtualKey == 3 || virtualKey == 19 || (virtualKey == 0 && modifier == 0))
        return QString();
    const QString separator = QStringLiteral(" + ");
    QString text;
    // The order Ctrl, Shift, Alt is fixed whatever the bits are: Control and Alt with S read "Ctrl
    // + Alt + S" in English. HOTKEYF_EXT adds nothing to the text.
    if (modifier & HOTKEYF_CONTROL)
        text += GetLanguageString(QStringLiteral("spl_ctrl"), SystemKeyName(0x11)) + separator;
    if (modifier & HOTKEYF_SHIFT)
        text += GetLanguageString(QStringLiteral("spl_shift"), SystemKeyName(0x10)) + separator;
    if (modifier & HOTKEYF_ALT)
        text += GetLanguageString(QStringLiteral("spl_alt"), SystemKeyName(0x12)) + separator;
    // The system name doubles as the default of the translation. It is empty for key 0, so Ctrl
    // alone reads "Ctrl + ".
    const QString system = SystemKeyName(virtualKey);
    const char16_t* key = KeyNameKey(virtualKey);
    return text + (key ? Lookup(key, system) : system);
}
