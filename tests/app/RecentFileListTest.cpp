// The recent-file list: order and limits, menu texts, and how it is kept in "config.xml".
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include "app/RecentFileList.h"
#include "platform/win/Menu.h"

namespace {

// The list used throughout: ten entries and a display limit of 40 characters. Two lists made here
// share the same settings, so one can read what the other wrote.
CRecentFileListAdv MakeList()
{
    return CRecentFileListAdv(0, QStringLiteral("Recent File List"), QStringLiteral("File%d"), 10, 40);
}

// Path of clip n. It is absolute and has no dot segments, so Add stores it unchanged and it can be
// compared directly. The files need not exist.
QString P(int n)
{
    return QStringLiteral("/media/clip%1.mp4").arg(n);
}

// One sequence of additions and the list it leaves. expected has ten numbers, since free places
// count too.
struct AddCase {
    const char* name;
    std::vector<int> added;    // clips added in this order
    std::vector<int> expected; // entries afterwards, most recent first (0 = free)
};

class RecentAdd : public ::testing::TestWithParam<AddCase> {};

TEST_P(RecentAdd, KeepsTheMostRecentFirstWithoutDuplicates)
{
    CRecentFileListAdv list = MakeList();
    for (int n : GetParam().added)
        list.Add(P(n));
    QStringList expected;
    for (int n : GetParam().expected)
        expected.append(n ? P(n) : QString());
    // GetEntries returns the free places as empty strings, so the comparison also covers the
    // length and the unused tail.
    EXPECT_EQ(list.GetEntries(), expected);
}

// In AgainMovesToFront the list reads 6 5 4 3 2 1 before clip 2 comes again; it leaves its place
// and goes to the front, giving 2 6 5 4 3 1. TheLastEntryAgain does this with a full list: clip 1
// moves from the last place to the first, and no other clip may drop out.
INSTANTIATE_TEST_SUITE_P(Cases, RecentAdd,
    ::testing::Values(AddCase {"OneFile", {1}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        AddCase {"AgainMovesToFront", {1, 2, 3, 4, 5, 6, 2}, {2, 6, 5, 4, 3, 1, 0, 0, 0, 0}},
        AddCase {"EleventhDropsTheOldest", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2}},
        AddCase {"TheLastEntryAgain", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1}, {1, 10, 9, 8, 7, 6, 5, 4, 3, 2}},
        AddCase {"FrontAgainChangesNothing", {1, 2, 2}, {2, 1, 0, 0, 0, 0, 0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecentFileList, PathsAreMadeAbsoluteAndRemovalMovesTheRestUp)
{
    CRecentFileListAdv list = MakeList();
    list.Add(QStringLiteral("relative/a.mp4"));
    // A relative path is completed with the current directory at the time of adding, so the entry
    // still leads to the file after the directory changes.
    EXPECT_EQ(list.GetEntry(0), QDir::current().filePath(QStringLiteral("relative/a.mp4")));
    list.Add(QStringLiteral("/media/x/../b.mp4"));
    EXPECT_EQ(list.GetEntry(0), QStringLiteral("/media/b.mp4"));
    list.Remove(0);
    EXPECT_EQ(list.GetEntry(0), QDir::current().filePath(QStringLiteral("relative/a.mp4")));
    EXPECT_EQ(list.GetEntry(1), QString());
    // Valid positions are 0 to 9; the first one past the end gives an empty string.
    EXPECT_EQ(list.GetEntry(10), QString());
}

TEST(RecentFileList, LongPathsAreShortenedInTheMiddle)
{
    // One slash, 35 letters and the four characters of the extension make 40, so a text exactly at
    // the limit must stay whole.
    const QString forty = QStringLiteral("/") + QString(35, QLatin1Char('a')) + QStringLiteral(".mp4");
    ASSERT_EQ(forty.size(), 40);
    EXPECT_EQ(ShortenPathForMenu(forty, 40), forty);
    QString sixty;
    // Running letters make the two ends differ, so a cut one character off shows up.
    for (int i = 0; i < 60; ++i)
        sixty += QChar(QLatin1Char(static_cast<char>('A' + i % 26)));
    const QString shown = ShortenPathForMenu(sixty, 40);
    // The dots take 3 of the 40 characters. The other 37 are split into 18 from the front and 19
    // from the end, so the odd one goes to the file name's side.
    EXPECT_EQ(shown, sixty.left(18) + QStringLiteral("...") + sixty.right(19));
    EXPECT_EQ(shown.size(), 40);
    // A negative limit switches shortening off.
    EXPECT_EQ(ShortenPathForMenu(sixty, -1), sixty);
}

// Builds the pop-up as UpdateMenu expects to find it: one item with the first recent-file command,
// a separator and the clear command. The parent owns the menu, so the caller does not delete it.
QMenu* RecentMenu(QMenu* parent)
{
    auto* menu = new QMenu(parent);
    SetActionCommandId(menu->addAction(QStringLiteral("Recent File")), ID_FILE_MRU_FILE1);
    menu->addSeparator();
    SetActionCommandId(menu->addAction(QStringLiteral("Clear History")), ID_CLEAR_RECENT_HISTORY);
    return menu;
}

TEST(RecentFileList, TheMenuNumbersEntriesAndShowsAmpersands)
{
    QMenu owner;
    QMenu* menu = RecentMenu(&owner);
    CRecentFileListAdv list = MakeList();
    list.UpdateMenu(menu);
    // An empty list keeps one disabled item in place, so the pop-up still has its first command
    // for the next update.
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Recent Files"));
    EXPECT_FALSE(menu->actions()[0]->isEnabled());

    // Added from 10 down to 1, so that clip 1 ends up in front and the clip number equals the menu
    // number.
    for (int n = 10; n >= 1; --n)
        list.Add(n == 1 ? QStringLiteral("/media/Tom & Jerry.mp4") : P(n));
    list.UpdateMenu(menu);
    list.UpdateMenu(menu);  // rebuilt each time the pop-up opens, never doubled
    const QList<QAction*> items = menu->actions();
    // Ten entries, the separator and the clear command.
    ASSERT_EQ(items.size(), 12);
    // A single ampersand marks the shortcut key, so one that belongs to the file name has to be
    // doubled to be shown.
    EXPECT_EQ(items[0]->text(), QStringLiteral("&1 /media/Tom && Jerry.mp4"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("&2 ") + P(2));
    // The tenth entry takes 0 as its shortcut, since 1 already belongs to the first.
    EXPECT_EQ(items[9]->text(), QStringLiteral("1&0 ") + P(10));
    for (int i = 0; i < 10; ++i) {
        // The commands run on without gaps, so the position of an entry follows from its command
        // minus ID_FILE_MRU_FILE1.
        EXPECT_EQ(GetActionCommandId(items[i]), ID_FILE_MRU_FILE1 + static_cast<UINT>(i));
        EXPECT_TRUE(items[i]->isEnabled());
    }
    EXPECT_TRUE(items[10]->isSeparator());
    EXPECT_EQ(GetActionCommandId(items[11]), ID_CLEAR_RECENT_HISTORY);
}

// Gives each test an empty folder, so config.xml exists only if the test or the list writes it.
class RecentStorage : public ::testing::Test {
protected:
    QString File() const { return m_Dir.filePath(QStringLiteral("config.xml")); }
    void Write(const QByteArray& bytes)
    {
        QFile f(File());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Gives empty bytes when the file cannot be opened, so a missing file shows up as a failed
    // comparison.
    QByteArray Read() const
    {
        QFile f(File());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Hidden files are included, so that a temporary or backup file left beside config.xml is
    // noticed.
    QStringList Names() const { return m_Dir.entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir m_Temp;
    // Built from m_Temp and therefore declared after it, because members are initialized in the
    // order of their declaration.
    QDir m_Dir {m_Temp.path()};
};

TEST_F(RecentStorage, AMissingFileIsCreatedWithTheListAloneAndReadsBack)
{
    CRecentFileListAdv list = MakeList();
    list.Add(P(1));
    list.Add(P(2));
    ASSERT_TRUE(list.WriteList(File()));
    const QByteArray xml = Read();
    EXPECT_TRUE(xml.contains("<RecentfileList>"));
    // The file keeps the order of the list, most recent first, so reading it back needs no
    // sorting.
    EXPECT_LT(xml.indexOf(P(2).toUtf8()), xml.indexOf(P(1).toUtf8()));

    CRecentFileListAdv again = MakeList();
    ASSERT_TRUE(again.ReadList(File()));
    EXPECT_EQ(again.GetEntries(), list.GetEntries());
}

TEST_F(RecentStorage, OtherPreferencesInTheFileAreKept)
{
    Write("<?xml version=\"1.0\"?>\n<preferences version=\"1\">\n<options type=\"ALL_HOTKEYS\">\n<key id=\"7\"/>\n</options>\n"
          "<RecentfileList>\n<file name=\"/old.mp4\"/>\n</RecentfileList>\n</preferences>\n");
    CRecentFileListAdv list = MakeList();
    list.Add(P(3));
    ASSERT_TRUE(list.WriteList(File()));
    const QByteArray xml = Read();
    EXPECT_TRUE(xml.contains("<options type=\"ALL_HOTKEYS\">"));
    // The end of the tag is left out of the search, so it does not matter how the writer closes an
    // empty element.
    EXPECT_TRUE(xml.contains("<key id=\"7\""));
    // The stored list is replaced and not merged: this list never read the old file, so the old
    // entry must vanish.
    EXPECT_FALSE(xml.contains("/old.mp4"));
    EXPECT_TRUE(xml.contains(P(3).toUtf8()));
}

TEST_F(RecentStorage, ADamagedFileIsLeftUntouched)
{
    // Cut off in the middle of an attribute, so the text is not well-formed XML, yet its start
    // still shows other preferences worth keeping.
    const QByteArray damaged = "<?xml version=\"1.0\"?>\n<preferences version=\"1\">\n<options type=\"ALL_HOTKEYS\">\n<key id=";
    Write(damaged);
    const QStringList before = Names();
    CRecentFileListAdv list = MakeList();
    list.Add(P(1));
    EXPECT_FALSE(list.ReadList(File()));
    EXPECT_EQ(list.GetEntry(0), P(1)) << "an unreadable file leaves the entries as they were";
    // Writing has to read the file first to keep its other parts. When that fails it must give up,
    // since a fresh file would wipe out the hotkeys.
    EXPECT_FALSE(list.WriteList(File()));
    EXPECT_EQ(Read(), damaged);
    EXPECT_EQ(Names(), before) << "nothing renamed or added beside it";
}

TEST_F(RecentStorage, ReadingStopsAfterTenEntriesAndANamelessEntryIsFree)
{
    // The element without a name comes first, to show that it takes up position 0 and is not
    // skipped.
    QByteArray xml = "<preferences><RecentfileList><file/>";
    // With the nameless one this makes twelve elements. The ten places take the nameless one and
    // clips 2 to 10, so clips 11 and 12 are left out.
    for (int n = 2; n <= 12; ++n)
        xml += "<file name=\"" + P(n).toUtf8() + "\"/>";
    Write(xml + "</RecentfileList></preferences>");
    CRecentFileListAdv list = MakeList();
    ASSERT_TRUE(list.ReadList(File()));
    EXPECT_EQ(list.GetEntry(0), QString());
    EXPECT_EQ(list.GetEntry(1), P(2));
    EXPECT_EQ(list.GetEntry(9), P(10));
    QString shown;
    // A free entry has nothing to show, and the false result tells the caller so.
    EXPECT_FALSE(list.GetDisplayName(&shown, 0));
}

} // namespace
