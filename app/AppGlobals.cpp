// The process globals, in the order they are built; they are destroyed in the reverse order.
// The log comes first (its header defines it inline), so the application object can reach it
// from its constructor and destructor.
#include "core/Logger.h" // g_Logger: built before everything defined below

#include "AppGlobals.h"

#include "app/VantorelApp.h"
#include "core/ComponentFactory.h" // kDefaultFilterProfile
#include "core/PerfCounters.h" // g_PerfCounters
#include "core/XMLLangTable.h"
#include "platform/win/RegisteredMessages.h"

// The profile and the channel names below are built after this object and destroyed before it, so
// neither its constructor nor its destructor may use them.
CVantorelAppApp theApp;


CEngineProfile g_EngineProfile {QString::fromWCharArray(kDefaultFilterProfile)};

// g_HyperlinkDefaultText is defined with the links (controls/Hyperlink.cpp).

const QString g_ChannelModeNames[4] = {QStringLiteral("Stereo"), QStringLiteral("Joint Stereo"),
                                       QStringLiteral("Dual Channel"), QStringLiteral("Mono")};

// The position in the table is the index given to GetJoinerBarTip, so moving an entry changes
// which button shows which tip.
const CTipEntry g_JoinerBarTips[6] = {
    {u"Hide Join Manager", "spl_hide_join_manager"}, {u"Cancel", "spl_cancel"},
    {u"Start Joining", "spl_start_joining"},         {u"Show Join Manager", "spl_show_join_manager"},
    {u"Add Media File(s)", "spl_add_media_files"},   {u"Load Join List", "spl_load_join_list"}};

// Entries 2 and 7 are separators with no key. They hold their places so that the entries after
// them keep matching the button positions: "Start Joining" is 8.
const CTipEntry g_JoinManagerTips[9] = {
    {u"Save Join List", "spl_save_join_list_as"},   {u"Load Join List", "spl_load_join_list"},
    {u"SEPARATOR1", nullptr},                       {u"Add Media File(s)", "spl_add_media_files"},
    {u"Delete Selected", "spl_delete_selected"},    {u"Move Selected Up", "spl_move_selected_up"},
    {u"Move Selected Down", "spl_move_selected_down"}, {u"SEPARATOR1", nullptr},
    {u"Start Joining", "spl_start_joining"}};

QString g_ControlModulePath;

// These ids come from a call at run time and are not constant expressions, so they cannot be case
// labels; handlers have to compare them with if. Code that runs while other files' globals are
// being built may still read them as zero.
const UINT WM_CALCULATOR_CMD = RegisterWindowMessage(QStringLiteral("WM_CALCULATOR_CMD"));
const UINT WM_JOINER_CMD = RegisterWindowMessage(QStringLiteral("WM_JOINER_CMD"));
const UINT WM_JOINERBAR_CMD = RegisterWindowMessage(QStringLiteral("WM_JOINERBAR_CMD"));
const UINT WM_TASKLIST_CMD = RegisterWindowMessage(QStringLiteral("WM_TASKLIST_CMD"));
const UINT WM_TASKLISTCTRL_CMD = RegisterWindowMessage(QStringLiteral("WM_TASKLISTCTRL_CMD"));
const UINT WM_AUDIOLISTCTRL_CMD = RegisterWindowMessage(QStringLiteral("WM_AUDIOLISTCTRL_CMD"));
const UINT WM_LOGWINDOW_CMD = RegisterWindowMessage(QStringLiteral("WM_LOGWINDOW_CMD"));
const UINT WM_MEDIA_LIBRARY_CTRL = RegisterWindowMessage(QStringLiteral("WM_MEDIA_LIBRARY_CTRL"));
const UINT WM_SKIN_LIST_CTRL_CMD = RegisterWindowMessage(QStringLiteral("WM_SKIN_LIST_CTRL_CMD"));
const UINT WM_SMART_TRIMMING_CMD = RegisterWindowMessage(QStringLiteral("WM_SMART_TRIMMING_CMD"));
const UINT WM_MEDIALIB_INDEXATION_FINISHED = RegisterWindowMessage(QStringLiteral("WM_MEDIALIB_INDEXATION_FINISHED"));
const UINT WM_TRAYICON_NOTIFY = RegisterWindowMessage(QStringLiteral("WM_TRAYICON_NOTIFY"));

// The codes are case-sensitive: the container tags are in capitals, the stream and header tags in
// small letters.
const DWORD g_fccRIFF = MakeFourCC(QStringLiteral("RIFF"));
const DWORD g_fccLIST = MakeFourCC(QStringLiteral("LIST"));
const DWORD g_fccMovi = MakeFourCC(QStringLiteral("movi"));
const DWORD g_fccAvih = MakeFourCC(QStringLiteral("avih"));
const DWORD g_fccStrh = MakeFourCC(QStringLiteral("strh"));
const DWORD g_fccVids = MakeFourCC(QStringLiteral("vids"));
const DWORD g_fccAuds = MakeFourCC(QStringLiteral("auds"));
const DWORD g_fccIavs = MakeFourCC(QStringLiteral("iavs"));
// The space is the fourth character of the code and must stay.
const DWORD g_fccAVI = MakeFourCC(QStringLiteral("AVI "));

namespace {

// The text is looked up at each call and not kept here, so a tip fetched after a language change
// can follow the new language. The entry needs a key, which GetJoinManagerTip checks before
// calling.
QString Lookup(const CTipEntry& entry)
{
    return theApp.GetString(QString::fromLatin1(entry.m_pszKey), QString::fromUtf16(entry.m_pszText));
}

} // namespace

QString GetJoinerBarTip(int index)
{
    // The size is cast to int to keep the comparison signed; indexes 0 to 5 pass.
    if (index < 0 || index >= int(std::size(g_JoinerBarTips)))
        return {};
    return Lookup(g_JoinerBarTips[index]);
}

QString GetJoinManagerTip(int index)
{
    if (index < 0 || index >= int(std::size(g_JoinManagerTips)))
        return {};
    const CTipEntry& entry = g_JoinManagerTips[index];
    // Tested after the range check, because it reads the entry, and before Lookup, which needs a
    // key. Index 7 ends here, index 8 goes on to Lookup.
    if (!entry.m_pszKey)
        return QString::fromUtf16(g_JoinManagerTips[2].m_pszText);
    return Lookup(entry);
}

QString GetChannelModeName(int channels)
{
    // Only a count of 1 gives "Mono"; 2, and likewise 0 or 6, give "Stereo". The joint stereo and
    // dual channel names are not chosen here, as a channel count cannot tell them from plain
    // stereo.
    return g_ChannelModeNames[channels == 1 ? 3 : 0];
}
