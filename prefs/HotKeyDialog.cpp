/*
 * Shows the hot keys of a CHotKeyProfiles object and changes them at the user's request, without
 * owning that object. Notifications of the combo box, the buttons and the key list arrive in
 * OnCommand; the handlers change the profiles first and then bring the controls in line. Key texts
 * go out to the window through m_fnKeyChanged, so its menus can follow. The profiles may be set
 * before or after the controls exist, because m_bCreated holds refreshes back until then. A new
 * key for the default profile first requires saving a copy under another name.
 */
#include "HotKeyDialog.h"

#include <QPainter>
#include <map>

#include "controls/MessageBoxes.h"
#include "controls/SkinScrollListWnd.h"
#include "app/UpdateDialog.h"
#include "core/XMLLangTable.h"
#include "prefs/CommonPreferencesDialog.h"
#include "prefs/ProfileNameDialog.h"
#include "resources/BitmapResources.h"

namespace {

constexpr UINT IDB_PROFILE_COMBO = 582;
constexpr UINT IDB_ROW_BUTTON = 412;

QString Lookup(const char* key, UINT resourceId)
{
    return GetLanguageString(QString::fromLatin1(key), LoadResString(resourceId));
}

QString ProductName()
{
    return QString::fromUtf16(kProductFullName);
}

} // namespace

CHotKeyDialog::CHotKeyDialog(CWnd* parent) : CPreferencesPage(IDD, parent)
{
}

CHotKeyDialog::~CHotKeyDialog() = default;

void CHotKeyDialog::SetProfiles(CHotKeyProfiles* profiles)
{
    m_pProfiles = profiles;
    // Before creation the pointer is only kept; OnInitDialog does the first refresh.
    if (m_bCreated)
        RefreshFromProfiles();
}

BOOL CHotKeyDialog::OnInitDialog()
{
    CPreferencesPage::OnInitDialog();
    resize(536, 490);
    const LOGFONTW bold = ShellFont("Arial", -12, FW_BOLD);
    const COLORREF text = GetDialogViewInfo().textColor;

    m_stCurrentProfile.Create(this, QRect(16, 5, 504, 16), IDC_CURRENT_PROFILE_LABEL);
    m_stCurrentProfile.SetTextFont(&bold);
    m_stCurrentProfile.SetTextColor(text);
    m_stCurrentProfile.SetBkColor(kPageBackground, TRUE);

    m_comboProfiles.Create(this, QRect(16, 26, 248, 30), IDC_PROFILE_COMBO);
    m_comboProfiles.SetBitmap(IDB_PROFILE_COMBO);
    m_comboProfiles.setGeometry(16, 26, 248, 30);
    const LOGFONTW listFont = ShellFont("Arial", -12, FW_NORMAL);
    m_comboProfiles.SetTextFont(&listFont);
    m_comboProfiles.SetTextColor(text);
    m_comboProfiles.SetListFont(listFont);
    m_comboProfiles.SetListItemHeight(30);

    const LOGFONTW buttonFont = ShellFont("Arial", -11, FW_NORMAL);
    // The two buttons differ only in id and left edge, 272 and 399.
    for (auto [button, id, x] : {std::tuple{&m_btnSaveAs, IDC_SAVE_PROFILE_AS, 272}, std::tuple{&m_btnRemove, IDC_REMOVE_PROFILE, 399}}) {
        button->Create(this, QRect(x, 24, 1, 1), static_cast<UINT>(id));
        button->SetBitmaps(IDB_BUTTON_SECONDARY, FALSE);
        button->SetTextFont(&buttonFont);
        button->SetTextColor(0xF2F2F2);
        button->SetHoverTextColor(0xF2F2F2);
        button->SetPressedTextColor(0xF2F2F2);
    }

    m_list.CreateList(LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, QRect(16, 72, 504, 403), this, IDC_HOTKEY_LIST);
    m_list.SetTextColor(text);
    m_list.Init(IDB_ROW_BUTTON);
    AttachSkinScrollBars(&m_list, IDB_SCROLLBAR);

    SetTexts();
    // Must be set before the next call, as RefreshFromProfiles returns at once while it is false.
    m_bCreated = true;
    RefreshFromProfiles();
    return TRUE;
}

void CHotKeyDialog::SetTexts()
{
    m_stCurrentProfile.SetText(GetLanguageString(QStringLiteral("spl_current_profile"), QStringLiteral("Current Profile:")));
    m_btnSaveAs.SetWindowText(GetLanguageString(QStringLiteral("spl_save_as"), QStringLiteral("Save As...")));
    m_btnRemove.SetWindowText(GetLanguageString(QStringLiteral("spl_remove"), QStringLiteral("Remove")));
    m_btnSaveAs.update();
    m_btnRemove.update();
}

void CHotKeyDialog::UpdateTexts()
{
    if (!m_pProfiles)
        return;
    // The first combo entry is the default profile under its name in the previous language. It has
    // to be read before RebuildProfileList replaces it; an empty combo falls back to the English
    // name.
    const QString oldDefaultName = m_comboProfiles.GetCount() > 0 ? m_comboProfiles.Popup().List().GetText(0)
                                                                   : LoadResString(IDS_DEFAULT_PROFILE);
    // The default items are rebuilt in the new language first, because RefreshItemNames takes the
    // new names from them.
    m_pProfiles->FillDefaultKeys();
    SetTexts();
    m_pProfiles->RefreshItemNames(oldDefaultName);
    RefreshList(true);
    RebuildProfileList();
    update();
}

void CHotKeyDialog::RefreshFromProfiles()
{
    if (!m_bCreated)
        return;
    RebuildProfileList();
    // No spread: showing the page again changes no key.
    RefreshList(false);
}

void CHotKeyDialog::showEvent(QShowEvent* e)
{
    CPreferencesPage::showEvent(e);
    // The window may have read another file since the page was last shown.
    RefreshFromProfiles();
}

void CHotKeyDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // A COLORREF keeps red in its lowest byte, unlike a QRgb value, so the color is passed channel
    // by channel.
    p.fillRect(rect(), QColor(GetRValue(kPageBackground), GetGValue(kPageBackground), GetBValue(kPageBackground)));
}

void CHotKeyDialog::RebuildProfileList()
{
    // Emptied even without profiles, so that no names of an earlier set remain.
    m_comboProfiles.ResetContent();
    if (!m_pProfiles)
        return;
    const QStringList names = m_pProfiles->GetProfileNames();
    for (const QString& name : names)
        m_comboProfiles.AddString(name);
    // indexOf gives -1 for a name not in the list; max turns that into 0, the default profile.
    m_comboProfiles.SetCurSel(std::max(0, static_cast<int>(names.indexOf(m_pProfiles->GetCurrentProfileName()))));
}

void CHotKeyDialog::RefreshList(bool spread)
{
    m_list.ResetRows();
    if (!m_pProfiles)
        return;
    // Groups and their actions in ordinal order of their texts; of two equal actions the first stays.
    std::map<QString, std::map<QString, HotKeyListRow>> groups;
    const std::vector<tagHOTKEYITEM>& items = m_pProfiles->m_vecItems;
    for (size_t i = 0; i < items.size(); ++i) {
        const tagHOTKEYITEM& item = items[i];
        const QString keyText = GetHotKeyText(item.wVirtualKeyCode, item.wModifier);
        // Runs before the grouping below, so an item whose duplicate name keeps it off the list
        // still reports its key.
        if (spread && m_fnKeyChanged)
            m_fnKeyChanged(i, keyText);
        // In "Edit : Copy" the colon is at 5: left(4) gives "Edit" and mid(7) gives "Copy". A name
        // without a colon goes whole into a group with an empty title. The max guards a colon at
        // 0, since left(-1) would return the entire string.
        const qsizetype colon = item.strName.indexOf(u':');
        const QString group = colon < 0 ? QString() : item.strName.left(std::max<qsizetype>(0, colon - 1));
        const QString action = colon < 0 ? item.strName : item.strName.mid(colon + 2);
        HotKeyListRow row;
        row.strText = action;
        row.strKey = keyText;
        // Numbers start at 1, because OnListKeyChanged takes 0 and below as a row without an item.
        row.nItem = static_cast<int>(i + 1);
        groups[group].try_emplace(action, row);
    }
    for (const auto& [group, rows] : groups) {
        HotKeyListRow header;
        header.bHeader = 1;
        header.strText = group;
        m_list.AddRow(header);
        for (const auto& entry : rows)
            m_list.AddRow(entry.second);
    }
}

// Sends every item's text, not just one, since a single edit can also clear the keys of several
// other actions.
void CHotKeyDialog::SpreadAllKeyTexts()
{
    if (!m_pProfiles || !m_fnKeyChanged)
        return;
    const std::vector<tagHOTKEYITEM>& items = m_pProfiles->m_vecItems;
    for (size_t i = 0; i < items.size(); ++i)
        m_fnKeyChanged(i, GetHotKeyText(items[i].wVirtualKeyCode, items[i].wModifier));
}

BOOL CHotKeyDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == IDC_HOTKEY_LIST && code == 0) {
        OnListKeyChanged();
        return TRUE;
    }
    if (id == IDC_PROFILE_COMBO && code == CBN_SELCHANGE) {
        OnProfileSelChange();
        return TRUE;
    }
    if (id == IDC_SAVE_PROFILE_AS && code == BN_CLICKED) {
        SaveProfileAs();
        return TRUE;
    }
    if (id == IDC_REMOVE_PROFILE && code == BN_CLICKED) {
        OnRemoveProfile();
        return TRUE;
    }
    return CPreferencesPage::OnCommand(wParam, lParam);
}

bool CHotKeyDialog::AskYesNo(const QString& text, const QString& caption)
{
    CDlgYesNo box(this);
    box.m_strMessageText = text;
    box.m_strCaption = caption;
    box.m_eIcon = BoxIcon::Question;
    // Only Yes counts; closing the box in another way is a No.
    return box.DoModal() == IDYES;
}

void CHotKeyDialog::Tell(const QString& text)
{
    CDlgOK box(this);
    box.m_strMessageText = text;
    box.m_strCaption = ProductName();
    box.DoModal();
}

bool CHotKeyDialog::SaveProfileAs()
{
    if (!m_pProfiles)
        return false;
    // Asks again after each refused name, and ends with an accepted one or with Cancel.
    // OnListKeyChanged relies on the result: false means there is no copy to edit.
    for (;;) {
        CProfileNameDialog dialog(this);
        if (dialog.DoModal() != IDOK)
            return false;
        if (m_pProfiles->AddProfile(dialog.GetName())) {
            RebuildProfileList();
            return true;
        }
        Tell(Lookup("spl_err_profile_name_exists", IDS_PROFILE_NAME_EXISTS));
    }
}

void CHotKeyDialog::OnRemoveProfile()
{
    if (!m_pProfiles)
        return;
    // Taken before the removal, since both the question and RemoveProfile need the name.
    const QString name = m_pProfiles->GetCurrentProfileName();
    if (m_pProfiles->IsDefaultProfileCurrent()) {
        Tell(Lookup("spl_err_delete_default_profile", IDS_CANT_DELETE_DEFAULT_PROFILE));
        return;
    }
    const QString question = Lookup("spl_wr_delete_frofile", IDS_PROFILE_WILL_BE_DELETED) + QStringLiteral(" \"") + name +
                             QStringLiteral("\"");
    if (!AskYesNo(question, Lookup("spl_delete_frofile", IDS_DELETE_PROFILE)))
        return;
    m_pProfiles->RemoveProfile(name);
    RebuildProfileList();
    // Another profile is current now, so its keys also go out to the window.
    RefreshList(true);
}

void CHotKeyDialog::OnProfileSelChange()
{
    if (!m_pProfiles)
        return;
    QString name;
    m_comboProfiles.GetLBText(m_comboProfiles.GetCurSel(), &name);
    // When the selection is refused, the list and the window's menus keep the keys they show.
    if (m_pProfiles->SelectProfile(name))
        RefreshList(true);
}

void CHotKeyDialog::OnListKeyChanged()
{
    if (!m_pProfiles)
        return;
    // The key and the row are read before any box opens, and the steps below work on these copies.
    const HotKeyStroke key = m_list.GetEditedKey();
    const int itemNumber = m_list.GetRowItemNumber(m_list.GetCurSel());
    if (itemNumber <= 0 || static_cast<size_t>(itemNumber) > m_pProfiles->m_vecItems.size())
        return;
    const size_t position = static_cast<size_t>(itemNumber - 1);
    // The same key again needs no copy, so nothing is asked. Otherwise the user must agree and
    // save a new profile; declining either step leaves the items untouched. The position is used
    // again afterwards, so AddProfile must keep the order of m_vecItems.
    if (m_pProfiles->IsDefaultProfileCurrent()) {
        const tagHOTKEYITEM& item = m_pProfiles->m_vecItems[position];
        if (item.wVirtualKeyCode == key.wVirtualKeyCode && item.wModifier == key.wModifier)
            return;
        if (!AskYesNo(Lookup("spl_wr_change_default_profile", IDS_CHANGE_DEFAULT_PROFILE), ProductName()))
            return;
        if (!SaveProfileAs())
            return;
    }
    // One question per action holding the key; No stops there and keys cleared before stay cleared.
    bool cleared = false;
    for (size_t i : m_pProfiles->FindConflicts(position, key.wVirtualKeyCode, key.wModifier)) {
        const QString question = Lookup("spl_hotkey_attached_to", IDS_HOTKEY_ATTACHED_TO) + QStringLiteral("\n\"") +
                                 m_pProfiles->m_vecItems[i].strName + QStringLiteral("\"\n\n") +
                                 Lookup("spl_clear_old_horkey", IDS_CLEAR_OLD_HOTKEY);
        if (!AskYesNo(question, GetLanguageString(QStringLiteral("spl_hotkey"), QStringLiteral("Hotkey")))) {
            // The menus show no key that is gone.
            if (cleared)
                SpreadAllKeyTexts();
            return;
        }
        // Key 0 with modifier 0 means no key. If the item at index 7 held the key, it loses it
        // here, and its row is found by number 8.
        m_pProfiles->SetItemKey(i, 0, 0);
        m_list.SetRowKeyText(m_list.FindItemRow(static_cast<int>(i + 1)), QString());
        cleared = true;
    }
    // Written only after every conflict is settled, so a No above leaves this action's old key in
    // the profile.
    m_pProfiles->SetItemKey(position, key.wVirtualKeyCode, key.wModifier);
    m_list.SetRowKeyText(m_list.FindItemRow(itemNumber), GetHotKeyText(key.wVirtualKeyCode, key.wModifier));
    // One pass at the end covers both the new key and the ones cleared in the loop.
    SpreadAllKeyTexts();
}
