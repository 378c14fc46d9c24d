/*
 * Records opened files in the desktop's shared recently-used list, an XBEL file that other
 * programs write too. CDesktopRecentFiles::Add queues a path under a lock and posts a job, and the
 * job calls AddToDesktopRecentFiles for each waiting path. That function reads the whole list,
 * updates or adds one bookmark and replaces the file in a single step. Entries and metadata of
 * other programs are carried through.
 */
#include "DesktopRecentFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QUrl>

#include "core/Logger.h"

#include <pugixml.hpp>
#include <sstream>

namespace {

constexpr char kBookmarkNs[] = "http://www.freedesktop.org/standards/desktop-bookmarks";
constexpr char kMimeNs[] = "http://www.freedesktop.org/standards/shared-mime-info";
constexpr char kOwner[] = "http://freedesktop.org";
// Identifies this program's entry within a bookmark; changing it would start a second entry beside
// the old one.
constexpr char kApplication[] = "vantorel";

std::string Utf8(const QString& s)
{
    return s.toUtf8().toStdString();
}

// Returns the first child of that name, or appends one, so repeated calls do not add duplicates.
pugi::xml_node Child(pugi::xml_node parent, const char* name)
{
    pugi::xml_node node = parent.child(name);
    return node ? node : parent.append_child(name);
}

// The metadata block the desktop's readers look into: the one owned by freedesktop.org.
pugi::xml_node Metadata(pugi::xml_node bookmark)
{
    // Blocks with another owner are passed over and stay as they are.
    pugi::xml_node info = Child(bookmark, "info");
    for (pugi::xml_node m : info.children("metadata"))
        if (std::string(m.attribute("owner").value()) == kOwner)
            return m;
    pugi::xml_node m = info.append_child("metadata");
    m.append_attribute("owner") = kOwner;
    return m;
}

void SetAttribute(pugi::xml_node node, const char* name, const std::string& value)
{
    // A pugixml attribute is a handle into the document, so assigning to the chosen one changes
    // the node itself, whether it was found or just appended.
    pugi::xml_attribute a = node.attribute(name);
    (a ? a : node.append_attribute(name)) = value.c_str();
}

}  // namespace

QString DesktopRecentFilesPath()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME counts as unset: "data" gives .local/share in the home folder.
    if (data.isEmpty() || QDir::isRelativePath(data))
        data = QDir::home().filePath(QStringLiteral(".local/share"));
    return QDir(data).filePath(QStringLiteral("recently-used.xbel"));
}

bool AddToDesktopRecentFiles(const QString& path, const QString& list, const QDateTime& now)
{
    if (path.isEmpty() || list.isEmpty())
        return false;
    // Bookmarks are matched by address, so the path is made absolute and cleaned first: /a/./b and
    // /a/b become one entry. Symbolic links are not resolved.
    const QString full = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const std::string href = QUrl::fromLocalFile(full).toEncoded().toStdString();
    // The literal 000 after the milliseconds gives six decimals: 42 ms is written as .042000. The
    // closing Z holds because the time was converted to UTC.
    const std::string stamp = Utf8(now.toUTC().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz000Z")));

    pugi::xml_document doc;
    const QFileInfo existing(list);
    if (existing.exists()) {
        // Someone else's list: a FIFO or device is never read, an unreadable list never replaced.
        if (!existing.isFile())
            return false;
        QFile in(list);
        if (!in.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = in.readAll();
        // parse_full keeps comments, processing instructions and the doctype, which pugixml's
        // default parsing drops and the rewrite would then lose. An existing file without an xbel
        // root, even an empty one, is refused.
        if (!doc.load_buffer(bytes.constData(), size_t(bytes.size()), pugi::parse_full) ||
            !doc.child("xbel"))
            return false;
    }
    pugi::xml_node xbel = doc.child("xbel");
    // Reached without a root only when no list existed, as an existing one was checked above.
    if (!xbel) {
        pugi::xml_node decl = doc.prepend_child(pugi::node_declaration);
        decl.append_attribute("version") = "1.0";
        decl.append_attribute("encoding") = "UTF-8";
        xbel = doc.append_child("xbel");
        xbel.append_attribute("version") = "1.0";
    }
    // The prefixed elements written below need both namespace declarations; an existing one is not
    // changed.
    if (!xbel.attribute("xmlns:bookmark"))
        xbel.append_attribute("xmlns:bookmark") = kBookmarkNs;
    if (!xbel.attribute("xmlns:mime"))
        xbel.append_attribute("xmlns:mime") = kMimeNs;

    pugi::xml_node bookmark;
    for (pugi::xml_node b : xbel.children("bookmark"))
        if (href == b.attribute("href").value()) {
            bookmark = b;
            break;
        }
    if (!bookmark) {
        bookmark = xbel.append_child("bookmark");
        bookmark.append_attribute("href") = href.c_str();
        // Set only here, so it keeps the time of the first use while the two stamps below move on
        // with each call.
        bookmark.append_attribute("added") = stamp.c_str();
    }
    SetAttribute(bookmark, "modified", stamp);
    SetAttribute(bookmark, "visited", stamp);
    pugi::xml_node metadata = Metadata(bookmark);
    pugi::xml_node mime = Child(metadata, "mime:mime-type");
    // A file of no known type still gets Qt's general default type.
    SetAttribute(mime, "type", Utf8(QMimeDatabase().mimeTypeForFile(full).name()));
    pugi::xml_node applications = Child(metadata, "bookmark:applications");
    pugi::xml_node application;
    for (pugi::xml_node a : applications.children("bookmark:application"))
        if (std::string(a.attribute("name").value()) == kApplication) {
            application = a;
            break;
        }
    if (!application) {
        application = applications.append_child("bookmark:application");
        application.append_attribute("name") = kApplication;
        application.append_attribute("exec") = (std::string("'") + kApplication + " %u'").c_str();
        // Starts at 0 because the increment below also runs for a new entry, making its first
        // count 1; a stored 4 becomes 5.
        application.append_attribute("count") = 0;
    }
    SetAttribute(application, "modified", stamp);
    application.attribute("count") = application.attribute("count").as_int() + 1;

    std::ostringstream text;
    doc.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
    // On a new account the folder may not exist yet; an existing one counts as success.
    if (!QDir().mkpath(existing.absolutePath()))
        return false;
    // QSaveFile writes to a temporary file and puts it in place at commit, so a return before that
    // leaves the old list whole.
    QSaveFile out(list);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const std::string bytes = text.str();
    if (out.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
        return false;
    return out.commit();
}

void CDesktopRecentFiles::Add(const QString& path)
{
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_pending << path;
    }
    // One job takes whatever waits: a job that replaces a waiting one loses no path. Each write
    // is short and whole, so a job asked to stop still ends the paths it took.
    m_worker.Post([this](const std::atomic<bool>&) {
        // Loops until the queue is empty, so paths added during a write are taken in the next
        // round.
        for (;;) {
            QStringList paths;
            {
                const std::lock_guard<std::mutex> lock(m_lock);
                // The swap empties the queue under the lock while the writing happens outside it,
                // so Add does not wait for the disk.
                paths.swap(m_pending);
            }
            if (paths.isEmpty())
                return;
            // A path that fails is logged and dropped, and the rest still go on.
            for (const QString& p : std::as_const(paths))
                if (!AddToDesktopRecentFiles(p))
                    g_Logger.Write(u"the desktop's recent files were not written for ").Write(p).Write(u"\r\n");
        }
    });
}
