#pragma once
// The "Recent Files" list: the files most recently opened or saved, most recent first, kept in
// the preference file "config.xml" (element "preferences/RecentfileList") and shown in the
// File menu's "Recent Files" pop-up. UI thread only.
#include <QString>
#include <QStringList>

#include "platform/win/WinDefs.h"

class QMenu;

constexpr UINT ID_FILE_MRU_FILE1 = 57616;      // entry i is command 57616 + i
constexpr UINT ID_FILE_MRU_LAST = 57631;
constexpr UINT ID_CLEAR_RECENT_HISTORY = 33176;

// A path of at most limit characters, whole; a longer one as its first limit / 2 - 2
// characters, "..." and its last limit / 2 - 1 characters.
QString ShortenPathForMenu(const QString& path, int limit);

class CRecentFileListAdv {
public:
    CRecentFileListAdv(UINT start, const QString& section, const QString& entryFormat, int size, int maxDisplayLength);

    int GetSize() const { return static_cast<int>(m_arrNames.size()); }
    // The entry's path; empty for a free entry or an index outside the list.
    QString GetEntry(int index) const;
    const QStringList& GetEntries() const { return m_arrNames; }

    // Puts the path (made absolute) in front; an equal path already in the list moves there,
    // otherwise the last entry drops off.
    void Add(const QString& path);
    // Removes the entry; the later ones move up.
    void Remove(int index);

    // Menu text of one entry; false when the entry is empty (or outside the list).
    bool GetDisplayName(QString* out, int index) const;

    // Reads the entries from the preference file; a file that is missing or cannot be read
    // leaves them as they are. False in that case.
    bool ReadList();
    bool ReadList(const QString& file);
    // Stores the entries in the preference file, keeping its other contents. A file that
    // exists but cannot be read or parsed is left as it is and nothing is written (false).
    bool WriteList();
    bool WriteList(const QString& file);

    // Rebuilds the entries' items of the "Recent Files" pop-up: numbered entries in front of
    // the separator and "Clear History", or the disabled placeholder when the list is empty.
    void UpdateMenu(QMenu* menu) const;

private:
    QStringList m_arrNames;
    UINT m_nStart;
    QString m_strSectionName;
    QString m_strEntryFormat;
    int m_nMaxDisplayLength;
};
