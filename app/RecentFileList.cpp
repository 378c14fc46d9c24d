/*
 * Keeps the recent paths in a string list of fixed length, where an empty string marks a free slot
 * and used slots sit at the front. Adding and removing change only this list in memory; the
 * preference file and the menu follow when a caller runs WriteList and UpdateMenu. Reading and
 * writing go through an XML document, and the menu is rebuilt from the list through
 * GetDisplayName, whose false result on an empty slot ends the numbered items.
 */
#include "RecentFileList.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include "app/AppServices.h"
#include "app/VantorelApp.h"
#include "core/Logger.h"
#include "core/XmlDocHelper.h"
#include "platform/win/Menu.h"

namespace {
const QString kListPath = QStringLiteral("preferences/RecentfileList");

QString ConfigFile()
{
    return GetConfigFilePath(QStringLiteral("config.xml"));
}
} // namespace

QString ShortenPathForMenu(const QString& path, int limit)
{
    if (limit < 0 || path.size() <= limit)
        return path;
    // The three dots take the remaining characters: a limit of 40 gives 18 + 3 + 19 = 40, and an
    // odd 41 gives the same 40. The clamps stop tiny limits from turning negative, so a limit of 0
    // still yields the dots alone.
    const int head = std::max(0, limit / 2 - 2);
    const int tail = std::max(0, limit / 2 - 1);
    return path.left(head) + QStringLiteral("...") + path.right(tail);
}

CRecentFileListAdv::CRecentFileListAdv(UINT start, const QString& section, const QString& entryFormat, int size, int maxDisplayLength)
    : m_nStart(start), m_strSectionName(section), m_strEntryFormat(entryFormat), m_nMaxDisplayLength(maxDisplayLength)
{
    // At least one slot exists even for a size of zero or less, because Add writes slot 0 without
    // a check.
    for (int i = 0; i < std::max(size, 1); ++i)
        m_arrNames.append(QString());
}

QString CRecentFileListAdv::GetEntry(int index) const
{
    return index >= 0 && index < GetSize() ? m_arrNames.at(index) : QString();
}

void CRecentFileListAdv::Add(const QString& path)
{
    if (path.isEmpty())
        return;
    // Linux file names are case-sensitive: equal means the same absolute, cleaned path.
    const QString full = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    int at = 0;
    // The search stops before the last slot, so an unknown path ends there and the shift below
    // overwrites that entry. With A, B, C, adding C gives C, A, B, while adding D gives D, A, B.
    for (; at < GetSize() - 1; ++at)
        if (m_arrNames.at(at) == full)
            break;
    for (; at > 0; --at)
        m_arrNames[at] = m_arrNames.at(at - 1);
    m_arrNames[0] = full;
}

void CRecentFileListAdv::Remove(int index)
{
    if (index < 0 || index >= GetSize())
        return;
    m_arrNames.removeAt(index);
    // The free slot at the end keeps the list's length, which GetSize reports as its capacity.
    m_arrNames.append(QString());
}

bool CRecentFileListAdv::GetDisplayName(QString* out, int index) const
{
    const QString entry = GetEntry(index);
    if (entry.isEmpty())
        return false;
    *out = ShortenPathForMenu(entry, m_nMaxDisplayLength);
    return true;
}

bool CRecentFileListAdv::ReadList()
{
    return ReadList(ConfigFile());
}

bool CRecentFileListAdv::ReadList(const QString& file)
{
    CXmlDocHelper doc;
    if (file.isEmpty() || !doc.Load(file, false))
        return false;
    // Clearing waits until the file has loaded, so a failed load keeps the old entries, while a
    // file without the list element empties them and still counts as success.
    for (QString& name : m_arrNames)
        name.clear();
    pugi::xml_node list = doc.SelectNode(kListPath, false);
    if (!list)
        return true;
    pugi::xml_node item = doc.FindChild(list, u"file", false);
    for (int i = 0; item && i < GetSize(); ++i, item = item.next_sibling())
        m_arrNames[i] = doc.GetAttribute(item, u"name");
    return true;
}

bool CRecentFileListAdv::WriteList()
{
    return WriteList(ConfigFile());
}

bool CRecentFileListAdv::WriteList(const QString& file)
{
    if (file.isEmpty())
        return false;
    // Only a missing file starts empty: one that cannot be read keeps the user's other
    // preferences, so it is not replaced by a file holding the list alone.
    pugi::xml_document probe;
    QString error;
    const XmlFile::LoadStatus status = XmlFile::Load(file, &probe, &error);
    if (status != XmlFile::LoadStatus::Ok && status != XmlFile::LoadStatus::Missing) {
        qWarning("the recent-file list is not saved: %s cannot be read (%s)", qPrintable(file), qPrintable(error));
        g_Logger.Write("Recent file list not saved, unreadable preference file: ").Write(file).Write("\r\n");
        return false;
    }
    CXmlDocHelper doc;
    if (!doc.Load(file, true))
        return false;
    pugi::xml_node list = doc.SelectNode(kListPath, true);
    if (!list)
        return false;
    // The old elements go first, otherwise every save would append the entries again.
    doc.RemoveChildren(list);
    for (const QString& name : m_arrNames) {
        if (name.isEmpty())
            continue;
        doc.SetAttribute(doc.AppendElement(list, u"file"), u"name", name);
    }
    return doc.Save();
}

void CRecentFileListAdv::UpdateMenu(QMenu* menu) const
{
    if (!menu)
        return;
    const UINT first = ID_FILE_MRU_FILE1 + m_nStart;
    // actions() returns its own list, so removing items from the menu does not disturb this loop.
    for (QAction* action : menu->actions()) {
        const UINT id = GetActionCommandId(action);
        if (!action->isSeparator() && !action->menu() && id >= first && id < first + 16)
        {
            menu->removeAction(action);
            action->deleteLater();
        }
    }
    if (QAction* clear = FindMenuCommand(menu, ID_CLEAR_RECENT_HISTORY))
        clear->setText(theApp.GetString(QStringLiteral("spl_clear_recent_history"), QStringLiteral("Clear History")));
    // Taken after the old items are gone, this is the first action that stays. Inserting each
    // entry before it keeps them in ascending order; null appends to an empty menu.
    QAction* before = menu->actions().isEmpty() ? nullptr : menu->actions().first();
    QString name;
    if (!GetDisplayName(&name, 0)) {
        auto* placeholder = new QAction(theApp.GetString(QStringLiteral("spl_recent_file"), QStringLiteral("Recent Files")), menu);
        // The placeholder carries the first entry's command, so the next rebuild removes it like
        // any entry.
        SetActionCommandId(placeholder, first);
        placeholder->setEnabled(false);
        menu->insertAction(before, placeholder);
        return;
    }
    for (int i = 0; i < GetSize() && GetDisplayName(&name, i); ++i) {
        // A single ampersand would mark a shortcut key in the menu text; doubling it after
        // shortening leaves the length limit counting real characters.
        name.replace(QLatin1Char('&'), QStringLiteral("&&"));
        const int n = i + 1 + static_cast<int>(m_nStart);
        // The tenth item gets 0 as its shortcut key, since 1 already belongs to the first.
        const QString number = n == 10 ? QStringLiteral("1&0 ") : QStringLiteral("&%1 ").arg(n);
        auto* item = new QAction(number + name, menu);
        SetActionCommandId(item, first + static_cast<UINT>(i));
        menu->insertAction(before, item);
    }
}
