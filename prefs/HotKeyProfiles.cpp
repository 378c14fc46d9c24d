/*
 * Keeps one window's hot keys as named profiles, works on a copy of the selected one in
 * m_vecItems, and moves the profiles to and from XML. CreateDefaultProfile has to run before
 * loading and saving: loading and renaming match items to m_vecDefaultItems by position, and
 * SaveToXML finds its element by the type set there. Positions from FindConflicts can be passed to
 * SetItemKey, which clears them and writes the copy back to the map; FindCommand answers key
 * lookups from the same copy.
 */
#include "HotKeyProfiles.h"

#include <algorithm>

#include "core/Logger.h"
#include "core/PathUtils.h"
#include "core/XmlDocHelper.h"

namespace {

constexpr WORD kKeypadAdd = 107;
constexpr WORD kKeypadSubtract = 109;

QString Attribute(pugi::xml_node node, const char* name)
{
    return QString::fromUtf8(node.attribute(name).value());
}

WORD NumberAttribute(pugi::xml_node node, const char* name)
{
    return static_cast<WORD>(ParseLeadingInteger(Attribute(node, name)));
}

} // namespace

CHotKeyProfiles::CHotKeyProfiles(HotKeyTable table) : m_Table(table) {}

void CHotKeyProfiles::FillDefaultKeys()
{
    m_vecDefaultItems = BuildDefaultHotKeys(m_Table);
}

void CHotKeyProfiles::CreateDefaultProfile()
{
    FillDefaultKeys();
    // An existing entry of that name is kept as it is, so a repeated call refreshes the default
    // items but not the stored default profile.
    m_mapProfiles.try_emplace(GetDefaultProfileName(), m_vecDefaultItems);
    m_strOptionsType = m_Table == HotKeyTable::MainWindow ? QStringLiteral("ALL_HOTKEYS")
                                                          : QStringLiteral("ALL_HOTKEYS_BATCHMANAGER");
}

void CHotKeyProfiles::ResetToDefaultProfile()
{
    m_vecItems = m_vecDefaultItems;
    g_Logger.Write(u"\tHK: Reset\r\n");
    m_strCurProfile = GetDefaultProfileName();
    g_Logger.Write(u"\tHK: Add\r\n");
    g_Logger.Write(u"\tHK: Select\r\n");
}

// m_vecItems serves as the work area for each profile in turn. When the current profile is not
// found it is left empty, with the default profile's name already selected, so the caller has to
// fill it. A null node returns before anything changes.
bool CHotKeyProfiles::LoadFromXML(pugi::xml_node options)
{
    if (!options)
        return false;
    ResetToDefaultProfile();
    const QString current = Attribute(options, "cur_profile");
    // The default profile is never read from a file: its keys are the built-in ones.
    const QString fileDefaultName = LoadResString(IDS_DEFAULT_PROFILE);
    for (pugi::xml_node profile = options.first_child(); profile; profile = profile.next_sibling()) {
        if (profile.type() != pugi::node_element)
            continue;
        const QString name = Attribute(profile, "name");
        if (name == fileDefaultName)
            continue;
        // Blank items have command 0, which leaves the actions this profile does not mention to be
        // filled by CheckProfilesOnDefaultVersionChange.
        m_vecItems.assign(m_vecDefaultItems.size(), tagHOTKEYITEM());
        for (pugi::xml_node action = profile.first_child(); action; action = action.next_sibling()) {
            if (action.type() != pugi::node_element)
                continue;
            const WORD command = NumberAttribute(action, "name");
            const auto it = std::find_if(m_vecDefaultItems.begin(), m_vecDefaultItems.end(),
                                         [command](const tagHOTKEYITEM& item) { return item.wCommand == command; });
            if (it == m_vecDefaultItems.end())
                continue;
            tagHOTKEYITEM& item = m_vecItems[size_t(it - m_vecDefaultItems.begin())];
            // Name, menu commands and buttons come from the default item; the file supplies just
            // the key. An action listed twice ends with the last key.
            item = *it;
            item.wVirtualKeyCode = NumberAttribute(action, "wVirtualKeyCode");
            item.wModifier = NumberAttribute(action, "wModifier");
        }
        // The first profile of a name wins, and one already in the map is not replaced by the
        // file's.
        if (m_mapProfiles.try_emplace(name, m_vecItems).second)
            m_listProfileOrder.append(name);
    }
    CheckProfilesOnDefaultVersionChange();
    m_vecItems.clear();
    return SelectProfile(current);
}

void CHotKeyProfiles::SaveToXML(CXmlDocHelper& doc) const
{
    const QString defaultName = GetDefaultProfileName();
    pugi::xml_node options = doc.SelectOrCreateNode(u"preferences/options", u"type", m_strOptionsType, true);
    if (!options)
        return;
    doc.SetAttribute(options, u"cur_profile", m_strCurProfile);
    // The old children go first, so profiles removed since the last save do not stay in the
    // document.
    doc.RemoveChildren(options);
    for (const auto& [name, items] : m_mapProfiles) {
        if (name == defaultName)
            continue;
        pugi::xml_node profile = doc.AppendElement(options, u"profile");
        doc.SetAttribute(profile, u"name", name);
        for (const tagHOTKEYITEM& item : items) {
            pugi::xml_node action = doc.AppendElement(profile, u"action");
            // Items without a key are written as well: if a cleared action were left out, it would
            // get its default key back at the next load.
            doc.SetAttribute(action, u"name", QString::number(item.wCommand));
            doc.SetAttribute(action, u"wVirtualKeyCode", QString::number(item.wVirtualKeyCode));
            doc.SetAttribute(action, u"wModifier", QString::number(item.wModifier));
        }
    }
}

// Items sit at the same position as their default. With default commands 10, 20 and 30 and a
// loaded profile that mentions 10 and 30, position 1 is blank, no item has command 20, and the
// default is copied there, key included.
void CHotKeyProfiles::CheckProfilesOnDefaultVersionChange()
{
    const QString defaultName = GetDefaultProfileName();
    for (size_t i = 0; i < m_vecDefaultItems.size(); ++i) {
        const tagHOTKEYITEM& def = m_vecDefaultItems[i];
        for (auto& [name, items] : m_mapProfiles) {
            if (name == defaultName)
                continue;
            const bool mentioned = std::any_of(items.begin(), items.end(),
                                               [&def](const tagHOTKEYITEM& item) { return item.wCommand == def.wCommand; });
            if (mentioned)
                continue;
            if (items.size() < m_vecDefaultItems.size())
                items.resize(m_vecDefaultItems.size());
            items[i] = def;
        }
    }
}

// The items are copied, so later key changes in m_vecItems reach the map only through SetItemKey
// or AddProfile.
bool CHotKeyProfiles::SelectProfile(const QString& name)
{
    const auto it = m_mapProfiles.find(name);
    if (it == m_mapProfiles.end())
        return false;
    m_vecItems = it->second;
    m_strCurProfile = name;
    return true;
}

WORD CHotKeyProfiles::FindCommand(WORD virtualKey, WORD modifier) const
{
    // Unassigned items hold key 0, so without this test key 0 would find the first of them.
    if (virtualKey == 0)
        return 0;
    for (const tagHOTKEYITEM& item : m_vecItems) {
        if (item.wVirtualKeyCode != virtualKey)
            continue;
        // A keypad + pressed with modifier word 8 still finds an item stored with 0. Other keys
        // must match the whole word, and the first match in item order wins.
        if (item.wModifier == modifier || virtualKey == kKeypadAdd || virtualKey == kKeypadSubtract)
            return item.wCommand;
    }
    return 0;
}

QStringList CHotKeyProfiles::GetProfileNames() const
{
    const QString defaultName = GetDefaultProfileName();
    QStringList names{defaultName};
    for (const QString& name : m_listProfileOrder)
        if (name != defaultName && m_mapProfiles.count(name))
            names.append(name);
    for (const auto& entry : m_mapProfiles)
        if (!names.contains(entry.first))
            names.append(entry.first);
    return names;
}

bool CHotKeyProfiles::AddProfile(const QString& name)
{
    if (!m_mapProfiles.try_emplace(name, m_vecItems).second)
        return false;
    m_listProfileOrder.append(name);
    m_strCurProfile = name;
    return true;
}

bool CHotKeyProfiles::RemoveProfile(const QString& name)
{
    // The default name is tested first, so the erase never runs for it and SelectProfile below has
    // a profile to fall back on.
    if (name == GetDefaultProfileName() || m_mapProfiles.erase(name) == 0)
        return false;
    m_listProfileOrder.removeAll(name);
    if (name == m_strCurProfile)
        SelectProfile(GetDefaultProfileName());
    return true;
}

std::vector<size_t> CHotKeyProfiles::FindConflicts(size_t index, WORD virtualKey, WORD modifier) const
{
    std::vector<size_t> conflicts;
    if (virtualKey == 0 || index >= m_vecItems.size())
        return conflicts;
    const WORD command = m_vecItems[index].wCommand;
    for (size_t i = 0; i < m_vecItems.size(); ++i) {
        const tagHOTKEYITEM& item = m_vecItems[i];
        if (item.wCommand != command && item.wVirtualKeyCode == virtualKey && item.wModifier == modifier)
            conflicts.push_back(i);
    }
    return conflicts;
}

bool CHotKeyProfiles::SetItemKey(size_t index, WORD virtualKey, WORD modifier, const std::vector<size_t>& cleared)
{
    if (index >= m_vecItems.size())
        return false;
    // Clearing comes before assigning, so the item at index gets its new key even if cleared
    // contains index too.
    for (size_t i : cleared) {
        if (i < m_vecItems.size()) {
            m_vecItems[i].wVirtualKeyCode = 0;
            m_vecItems[i].wModifier = 0;
        }
    }
    m_vecItems[index].wVirtualKeyCode = virtualKey;
    m_vecItems[index].wModifier = modifier;
    const auto it = m_mapProfiles.find(m_strCurProfile);
    if (it != m_mapProfiles.end())
        it->second = m_vecItems;
    return true;
}

void CHotKeyProfiles::RefreshItemNames(const QString& oldDefaultName)
{
    const auto rename = [this](std::vector<tagHOTKEYITEM>& items) {
        for (size_t i = 0; i < items.size() && i < m_vecDefaultItems.size(); ++i)
            items[i].strName = m_vecDefaultItems[i].strName;
    };
    rename(m_vecItems);
    // After a text update the list follows the map.
    m_listProfileOrder.clear();
    for (auto& entry : m_mapProfiles) {
        rename(entry.second);
        m_listProfileOrder.append(entry.first);
    }
    // m_listProfileOrder may still hold the old default name after this; GetProfileNames skips
    // names missing from the map and puts the new default first.
    const QString newDefaultName = GetDefaultProfileName();
    if (oldDefaultName == newDefaultName)
        return;
    // A user profile that happens to carry the new default name gives way to the defaults.
    m_mapProfiles.erase(oldDefaultName);
    m_mapProfiles.insert_or_assign(newDefaultName, m_vecDefaultItems);
    if (m_strCurProfile == oldDefaultName)
        m_strCurProfile = newDefaultName;
}
