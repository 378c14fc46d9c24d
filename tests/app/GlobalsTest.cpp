/*
 * Checks constants and small helpers that the whole program shares: packed character codes,
 * registered window messages, text tables, the choice of the configuration folder and the count of
 * used entries. Most checks call a function and compare its value, while the last test sends a
 * posted message through the Qt event queue to a handler. The current language and the current
 * directory belong to the whole process, so the tests that depend on them set them first, and the
 * directory is put back afterwards.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <set>

#include "controls/Hyperlink.h"
#include "app/AppGlobals.h"
#include "app/AppServices.h"
#include "app/VantorelApp.h"
#include "platform/win/RegisteredMessages.h"

namespace {

TEST(Globals, FourCharacterCodes)
{
    // The first character sits in the lowest byte. "RIFF" is 52 49 46 46 in hexadecimal, which
    // reads as 0x46464952. The code for AVI ends in a space, hence the 0x20 in its top byte.
    struct Row { DWORD value; DWORD expected; };
    for (const Row& r : {Row {g_fccRIFF, 0x46464952}, Row {g_fccLIST, 0x5453494C}, Row {g_fccMovi, 0x69766F6D},
                         Row {g_fccAvih, 0x68697661}, Row {g_fccStrh, 0x68727473}, Row {g_fccVids, 0x73646976},
                         Row {g_fccAuds, 0x73647561}, Row {g_fccIavs, 0x73766169}, Row {g_fccAVI, 0x20495641}})
        EXPECT_EQ(r.value, r.expected);
    // A code needs exactly four characters. Three, none and five must throw instead of being
    // padded or cut.
    for (const char* bad : {"AVI", "", "RIFFX"})
        EXPECT_THROW(MakeFourCC(QString::fromLatin1(bad)), DShowUtils::DSException) << bad;
}

TEST(Globals, RegisteredMessagesAgreeWithEveryRegistration)
{
    const std::pair<UINT, const char*> messages[] = {
        {WM_CALCULATOR_CMD, "WM_CALCULATOR_CMD"}, {WM_JOINER_CMD, "WM_JOINER_CMD"},
        {WM_JOINERBAR_CMD, "WM_JOINERBAR_CMD"}, {WM_TASKLIST_CMD, "WM_TASKLIST_CMD"},
        {WM_TASKLISTCTRL_CMD, "WM_TASKLISTCTRL_CMD"}, {WM_AUDIOLISTCTRL_CMD, "WM_AUDIOLISTCTRL_CMD"},
        {WM_LOGWINDOW_CMD, "WM_LOGWINDOW_CMD"}, {WM_MEDIA_LIBRARY_CTRL, "WM_MEDIA_LIBRARY_CTRL"},
        {WM_SKIN_LIST_CTRL_CMD, "WM_SKIN_LIST_CTRL_CMD"}, {WM_SMART_TRIMMING_CMD, "WM_SMART_TRIMMING_CMD"},
        {WM_MEDIALIB_INDEXATION_FINISHED, "WM_MEDIALIB_INDEXATION_FINISHED"}, {WM_TRAYICON_NOTIFY, "WM_TRAYICON_NOTIFY"}};
    std::set<UINT> distinct;
    for (const auto& [number, name] : messages) {
        // Registered messages lie from 0xC000 up, and a failed registration returns 0, so this
        // bound catches that as well.
        EXPECT_GE(number, 0xC000u) << name;
        // A file that registers the name for itself gets the same number.
        EXPECT_EQ(RegisterWindowMessage(QString::fromLatin1(name)), number) << name;
        distinct.insert(number);
    }
    // The set drops duplicates, so the sizes agree only when no two names share a number.
    EXPECT_EQ(distinct.size(), std::size(messages));
}

TEST(Globals, TextTables)
{
    // With no table set, the lookups below fall back to their English defaults, whatever language
    // an earlier test left behind.
    CurrentLanguage().Set(nullptr);
    EXPECT_EQ(g_HyperlinkDefaultText, QStringLiteral("Click here"));
    // The argument is not an index into g_ChannelModeNames: 1 gives "Mono" here, while entry 1 of
    // the table is "Joint Stereo".
    EXPECT_EQ(GetChannelModeName(1), QStringLiteral("Mono"));
    EXPECT_EQ(GetChannelModeName(2), QStringLiteral("Stereo"));
    EXPECT_EQ(g_ChannelModeNames[1], QStringLiteral("Joint Stereo"));
    EXPECT_EQ(g_ChannelModeNames[2], QStringLiteral("Dual Channel"));

    EXPECT_EQ(GetJoinManagerTip(4), QStringLiteral("Delete Selected"));
    EXPECT_EQ(GetJoinManagerTip(8), QStringLiteral("Start Joining"));
    EXPECT_EQ(GetJoinManagerTip(2), QStringLiteral("SEPARATOR1"));
    EXPECT_EQ(GetJoinManagerTip(7), QStringLiteral("SEPARATOR1"));
    // A separator row has a null key, so code that walks the table must check the key before using
    // it.
    EXPECT_EQ(g_JoinManagerTips[2].m_pszKey, nullptr);
    // An index outside the table gives an empty text. The same holds below for 6, the first index
    // past the joiner bar's tips, and for -1.
    EXPECT_EQ(GetJoinManagerTip(9), QString());
    EXPECT_EQ(GetJoinerBarTip(0), QStringLiteral("Hide Join Manager"));
    EXPECT_EQ(GetJoinerBarTip(5), QStringLiteral("Load Join List"));
    EXPECT_EQ(GetJoinerBarTip(6), QString());
    EXPECT_EQ(GetJoinerBarTip(-1), QString());

    // Only the two ends of the long profile text are compared; the first 20 characters are exactly
    // the expected literal.
    EXPECT_EQ(g_EngineProfile.Get().left(20), QStringLiteral("dmx<type:MPEG2>_EL__"));
    EXPECT_TRUE(g_EngineProfile.Get().endsWith(QStringLiteral("__mux<type:FLV>_QV")));
}

TEST(ConfigFilePath, PortableFolderElseUserData)
{
    // The order matters: the first call runs while the portable folder does not exist, and once
    // mkpath has made it, the same call must prefer it over the data folder that now exists too.
    QTemporaryDir dir;
    const QString portable = dir.filePath(QStringLiteral("Data"));
    const QString data = dir.filePath(QStringLiteral("share/Tesmark/Lumett Ruruz Ovidezuv"));
    // No portable folder: the data folder is created.
    EXPECT_EQ(ResolveConfigFilePath(QStringLiteral("config.xml"), portable, data), data + QStringLiteral("/config.xml"));
    EXPECT_TRUE(QFileInfo(data).isDir());
    ASSERT_TRUE(QDir().mkpath(portable));
    EXPECT_EQ(ResolveConfigFilePath(QStringLiteral("config.xml"), portable, data), portable + QStringLiteral("/config.xml"));
    // With neither folder given there is no place for the file, so the result is empty and not a
    // bare file name.
    EXPECT_EQ(ResolveConfigFilePath(QStringLiteral("c.xml"), QString(), QString()), QString());
}

TEST(ConfigFilePath, PortableFolderIsBesideTheProgramNotTheCurrentDirectory)
{
    QTemporaryDir dir;
    // The current directory is shared by the whole process, so it is saved here and restored
    // before the expectations run.
    const QString before = QDir::currentPath();
    // A "../../Data" reachable from the current directory must not be taken.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Data"))));
    // From a/b, "../../Data" leads to the Data folder made above, so a lookup based on the current
    // directory would find it and fail the test.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("a/b"))));
    ASSERT_TRUE(QDir::setCurrent(dir.filePath(QStringLiteral("a/b"))));
    const QString folder = GetPortableDataFolder();
    QDir::setCurrent(before);
    EXPECT_EQ(folder, QDir::cleanPath(AppProgramFolder() + QStringLiteral("/../../Data")) + QLatin1Char('/'));
    EXPECT_FALSE(folder.startsWith(dir.path()));
}

TEST(RecentList, CountNonEmptyEntries)
{
    EXPECT_EQ(CountNonEmptyEntries({}), 0);
    EXPECT_EQ(CountNonEmptyEntries({QStringLiteral("a"), QString(), QStringLiteral("b"), QString()}), 2);
}

} // namespace

#include <QCoreApplication>

#include "platform/win/Wnd.h"

namespace {

// The batch manager posts its command with the shared number; the view registered the name
// for itself and its handler receives it.
TEST(Globals, PostedTaskListCommandReachesAHandlerRegisteredByName)
{
    // A handler bound to a number the window registered itself must still receive the shared
    // constant, because registering the same text twice yields the same number.
    CWnd view;
    const UINT viewsOwnNumber = RegisterWindowMessage(QStringLiteral("WM_TASKLIST_CMD"));
    std::vector<std::pair<WPARAM, LPARAM>> received;
    // The handler keeps a reference to received and runs later, inside processEvents, so the
    // vector has to live until then.
    view.SetMessageHandler(viewsOwnNumber, [&received](WPARAM w, LPARAM l) {
        received.emplace_back(w, l);
        return LRESULT(0);
    });
    ASSERT_TRUE(PostMessage(view.GetSafeHwnd(), WM_TASKLIST_CMD, 5, 3));
    EXPECT_TRUE(received.empty()); // posted: not handled before the queue runs
    QCoreApplication::processEvents();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], std::make_pair(WPARAM(5), LPARAM(3)));
}

} // namespace
