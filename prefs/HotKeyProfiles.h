#pragma once
// The hot keys of one window without their page: the default items, the named profiles, the
// current items that key translation reads, and the profiles' share of the preference file.
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

#include <pugixml.hpp>

#include "prefs/HotKeyDefaults.h"
#include "prefs/HotKeyItem.h"

class CXmlDocHelper;

class CHotKeyProfiles {
public:
    explicit CHotKeyProfiles(HotKeyTable table);

    // Rebuilds m_vecDefaultItems from the window's table, texts in the current language.
    void FillDefaultKeys();
    // FillDefaultKeys, the default profile unless one of that name exists, and the type key.
    void CreateDefaultProfile();
    // The default items become current and the default profile the selected one.
    void ResetToDefaultProfile();
    // Reads the profiles of the window's "options" element; true when its current profile was
    // found. On false the caller falls back to the default profile.
    bool LoadFromXML(pugi::xml_node options);
    // Writes the window's "options" element with every profile but the default one.
    void SaveToXML(CXmlDocHelper& doc) const;
    // Gives each loaded profile the default item of every action it does not mention.
    void CheckProfilesOnDefaultVersionChange();
    // Makes a profile of the map current; false when there is none of that name.
    bool SelectProfile(const QString& name);

    // Profile names as the page lists them: the default profile's first, then the others in
    // the order they were loaded or added (map order after RefreshItemNames).
    QStringList GetProfileNames() const;
    bool IsDefaultProfileCurrent() const { return m_strCurProfile == GetDefaultProfileName(); }
    // A new profile holding the current items becomes the selected one; false when a profile
    // of that name exists (exact comparison).
    bool AddProfile(const QString& name);
    // Removes a profile other than the default one and selects the default profile when the
    // removed one was selected; false for the default profile and unknown names.
    bool RemoveProfile(const QString& name);
    // Positions of the current items of other commands than item index's that hold exactly
    // this key and modifier word; none for virtual key 0.
    std::vector<size_t> FindConflicts(size_t index, WORD virtualKey, WORD modifier) const;
    // Gives current item index the key, takes the key off the items at the cleared positions,
    // and stores the current items in the selected profile. False for a position beyond them.
    bool SetItemKey(size_t index, WORD virtualKey, WORD modifier, const std::vector<size_t>& cleared = {});
    // After the default items were rebuilt in another language: every current and profile
    // item takes the name of the default item at its position, and the profile stored under
    // oldDefaultName moves to the new default name with the default items.
    void RefreshItemNames(const QString& oldDefaultName);

    // The command of the first current item with that key and modifier word; keypad + and -
    // match whatever the modifiers are. 0 when none.
    WORD FindCommand(WORD virtualKey, WORD modifier) const;

    HotKeyTable GetTable() const { return m_Table; }
    const QString& GetCurrentProfileName() const { return m_strCurProfile; }

    std::vector<tagHOTKEYITEM> m_vecDefaultItems;
    // Ordered by the names' UTF-16 code units; the default profile is always there.
    std::map<QString, std::vector<tagHOTKEYITEM>> m_mapProfiles;
    std::vector<tagHOTKEYITEM> m_vecItems;  // the current items
    QString m_strOptionsType;  // "ALL_HOTKEYS" or "ALL_HOTKEYS_BATCHMANAGER"

private:
    QStringList m_listProfileOrder;  // the names of m_mapProfiles in the order the page lists them
    HotKeyTable m_Table;
    QString m_strCurProfile;  // the selected profile's name
};
