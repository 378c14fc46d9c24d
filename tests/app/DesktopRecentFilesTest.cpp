// The desktop's list of recently used files: an opened file joins it beside the entries of
// other programs, once per file, and a list that cannot be read or written is left alone.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include "app/DesktopRecentFiles.h"

namespace {

// Two moments more than a day apart, so the checks can tell the time of the first add from that of
// the second.
const QDateTime kFirst(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
const QDateTime kLater(QDate(2026, 3, 2), QTime(11, 30), Qt::UTC);

// Another program's list: a bookmark of its own, with its own application and a group.
const char kOthers[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0" xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks" xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info">
  <bookmark href="file:///home/u/letter.odt" added="2025-01-01T00:00:00Z" modified="2025-01-01T00:00:00Z" visited="2025-01-01T00:00:00Z">
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="application/vnd.oasis.opendocument.text"/>
        <bookmark:groups><bookmark:group>Office</bookmark:group></bookmark:groups>
        <bookmark:applications>
          <bookmark:application name="writer" exec="'writer %u'" modified="2025-01-01T00:00:00Z" count="3"/>
        </bookmark:applications>
      </metadata>
    </info>
  </bookmark>
</xbel>
)";

class DesktopRecentFiles : public ::testing::Test {
protected:
    // Lies in a subfolder that the fixture does not create. In the case without a list, the add
    // therefore has to make the folder as well.
    QString List() const { return dir.filePath(QStringLiteral("share/recently-used.xbel")); }
    void WriteList(const QByteArray& text) const
    {
        QDir().mkpath(dir.filePath(QStringLiteral("share")));
        QFile f(List());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QByteArray ReadList() const
    {
        QFile f(List());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The bookmark of path in the list as written; empty when none.
    static pugi::xml_node Bookmark(const pugi::xml_document& doc, const QString& path)
    {
        // Compares encoded URLs, as the list stores them: a file named "ride clip.mp4" is found
        // under "ride%20clip.mp4".
        const std::string href = QUrl::fromLocalFile(path).toEncoded().toStdString();
        for (pugi::xml_node b : doc.child("xbel").children("bookmark"))
            if (href == b.attribute("href").value())
                return b;
        return {};
    }
    static pugi::xml_node OurApplication(pugi::xml_node bookmark)
    {
        // pugixml does not resolve namespaces, so the prefix is part of each element's name. A
        // missing step gives an empty node, and looking further from that gives an empty node
        // again, so the chain needs no checks in between.
        return bookmark.child("info").child("metadata").child("bookmark:applications").find_child_by_attribute(
            "bookmark:application", "name", "vantorel");
    }

    QTemporaryDir dir;
};

TEST_F(DesktopRecentFiles, AFileJoinsTheListOnceBesideOtherProgramsEntries)
{
    // The space in the name makes the percent encoding of the address part of the test.
    const QString clip = dir.filePath(QStringLiteral("ride clip.mp4"));
    const struct {
        const char* name;
        const char* before;   // the list's text before, null when there is none
        int bookmarks;        // in the list after two adds of the clip
    } rows[] = {{"no list yet", nullptr, 1}, {"another program's list", kOthers, 2}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Both rows use the same path, so the list left by the previous row has to go first.
        QFile::remove(List());
        if (row.before)
            WriteList(row.before);
        ASSERT_TRUE(AddToDesktopRecentFiles(clip, List(), kFirst));
        // The same file again at a later time. It must update the existing bookmark, not add a
        // second one.
        ASSERT_TRUE(AddToDesktopRecentFiles(clip, List(), kLater));
        pugi::xml_document doc;
        const QByteArray text = ReadList();
        ASSERT_TRUE(doc.load_buffer(text.constData(), size_t(text.size())));
        const pugi::xml_node xbel = doc.child("xbel");
        EXPECT_STREQ(xbel.attribute("xmlns:bookmark").value(), "http://www.freedesktop.org/standards/desktop-bookmarks");
        // One bookmark when the list was new, two when the other program's letter was already in
        // it. Adding the clip twice raises neither number.
        EXPECT_EQ(std::distance(xbel.children("bookmark").begin(), xbel.children("bookmark").end()), row.bookmarks);
        const pugi::xml_node ours = Bookmark(doc, clip);
        ASSERT_TRUE(ours);
        EXPECT_EQ(QString::fromUtf8(ours.attribute("href").value()), QStringLiteral("file://") + dir.path() + QStringLiteral("/ride%20clip.mp4"));
        EXPECT_STREQ(ours.attribute("added").value(), "2026-03-01T10:00:00.000000Z") << "added when first used";
        EXPECT_STREQ(ours.attribute("modified").value(), "2026-03-02T11:30:00.000000Z");
        EXPECT_STREQ(ours.attribute("visited").value(), "2026-03-02T11:30:00.000000Z");
        EXPECT_STREQ(ours.child("info").child("metadata").child("mime:mime-type").attribute("type").value(), "video/mp4");
        const pugi::xml_node app = OurApplication(ours);
        ASSERT_TRUE(app);
        // One for each add, while the bookmark itself stays single.
        EXPECT_EQ(app.attribute("count").as_int(), 2);
        EXPECT_STREQ(app.attribute("exec").value(), "'vantorel %u'");
        if (row.before) {
            // The letter's entry must come through the rewrite whole: its group is still there,
            // its count is still 3, and no application entry of ours has been put into it.
            const pugi::xml_node letter = Bookmark(doc, QStringLiteral("/home/u/letter.odt"));
            ASSERT_TRUE(letter) << "another program's entry is kept";
            const pugi::xml_node metadata = letter.child("info").child("metadata");
            EXPECT_STREQ(metadata.child("bookmark:groups").child("bookmark:group").text().get(), "Office");
            EXPECT_EQ(metadata.child("bookmark:applications").child("bookmark:application").attribute("count").as_int(), 3);
            EXPECT_FALSE(OurApplication(letter));
        }
    }
}

// Nothing is lost and nothing blocks: a damaged list stays as it is, a list that is a pipe is
// never read, a folder that cannot be written gets nothing.
TEST_F(DesktopRecentFiles, AListThatCannotBeMergedIsLeftAlone)
{
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    // The first 300 bytes end inside the opening tag of the bookmark, so the text is no longer
    // well-formed XML.
    const QByteArray damaged = QByteArray(kOthers).left(300);
    WriteList(damaged);
    EXPECT_FALSE(AddToDesktopRecentFiles(clip, List(), kFirst));
    EXPECT_EQ(ReadList(), damaged);

    ASSERT_TRUE(QFile::remove(List()));
    // Opening a pipe for reading normally waits until someone opens it for writing. No one does so
    // here, so code that simply opened the list would hang the test.
    ASSERT_EQ(mkfifo(QFile::encodeName(List()).constData(), 0600), 0);
    EXPECT_FALSE(AddToDesktopRecentFiles(clip, List(), kFirst)) << "returns at once, never waits for a writer";
    ASSERT_TRUE(QFile::remove(List()));

    if (geteuid() != 0) {  // the superuser writes anywhere
        const QString locked = dir.filePath(QStringLiteral("locked"));
        ASSERT_TRUE(QDir().mkpath(locked));
        // Without the write permission the folder can be entered and listed, but no file can be
        // created in it.
        ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        EXPECT_FALSE(AddToDesktopRecentFiles(clip, locked + QStringLiteral("/recently-used.xbel"), kFirst));
        // Gives the write permission back, so that the temporary folder can be cleared at the end
        // even if a file did get in.
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_FALSE(QFile::exists(locked + QStringLiteral("/recently-used.xbel")));
    }
}

TEST_F(DesktopRecentFiles, TheListLiesInTheUsersDataFolder)
{
    const QByteArray was = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    EXPECT_EQ(DesktopRecentFilesPath(), dir.filePath(QStringLiteral("data/recently-used.xbel")));
    // An empty variable counts as not set, so the path falls back to .local/share in the home
    // folder.
    qputenv("XDG_DATA_HOME", QByteArray());
    EXPECT_EQ(DesktopRecentFilesPath(), QDir::home().filePath(QStringLiteral(".local/share/recently-used.xbel")));
    qputenv("XDG_DATA_HOME", was);
}

} // namespace
