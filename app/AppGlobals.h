#pragma once
// Process-wide objects built before start-up and destroyed after the application has ended,
// the registered window messages and the fixed text tables. All are defined in one file, in
// the order they must be built (AppGlobals.cpp).
#include <QString>
#include <mutex>

#include "app/FourCC.h"
#include "platform/com/WinTypes.h"

// The filter profile text: rewritten by the view's settings loading, read wherever a graph or
// the engine is set up, also on worker threads.
class CEngineProfile {
public:
    explicit CEngineProfile(QString text) : m_strText(std::move(text)) {}
    QString Get() const
    {
        std::lock_guard guard(m_Lock);
        return m_strText;
    }
    void Set(const QString& text)
    {
        std::lock_guard guard(m_Lock);
        m_strText = text;
    }
    operator QString() const { return Get(); }

private:
    mutable std::mutex m_Lock; // guards m_strText
    QString m_strText;
};

// A tip with the language key it is looked up under (none for separators).
struct CTipEntry {
    const char16_t* m_pszText;
    const char* m_pszKey;
};

extern CEngineProfile g_EngineProfile;
// By MPEG audio channel mode: 0 stereo, 1 joint stereo, 2 dual channel, 3 mono.
extern const QString g_ChannelModeNames[4];
extern const CTipEntry g_JoinerBarTips[6];
extern const CTipEntry g_JoinManagerTips[9];
// The module the control helper prepared last. UI thread.
extern QString g_ControlModulePath;

// The Join Manager toolbar's tip of a button, translated; empty outside the table.
QString GetJoinerBarTip(int index);
// The join manager window's tip by button position, translated; a position without a key
// (the separators) gives entry 2's text unchanged, one outside the table an empty text.
QString GetJoinManagerTip(int index);
// The channel-mode text the join list shows for a stream of that many channels.
QString GetChannelModeName(int channels);

// Registered window messages, registered by name while the globals are built.
extern const UINT WM_CALCULATOR_CMD;
extern const UINT WM_JOINER_CMD;
extern const UINT WM_JOINERBAR_CMD;
extern const UINT WM_TASKLIST_CMD;
extern const UINT WM_TASKLISTCTRL_CMD;
extern const UINT WM_AUDIOLISTCTRL_CMD;
extern const UINT WM_LOGWINDOW_CMD;
extern const UINT WM_MEDIA_LIBRARY_CTRL;
extern const UINT WM_SKIN_LIST_CTRL_CMD;
extern const UINT WM_SMART_TRIMMING_CMD;
extern const UINT WM_MEDIALIB_INDEXATION_FINISHED;
extern const UINT WM_TRAYICON_NOTIFY;

// The RIFF/AVI four-character codes.
extern const DWORD g_fccRIFF;
extern const DWORD g_fccLIST;
extern const DWORD g_fccMovi;
extern const DWORD g_fccAvih;
extern const DWORD g_fccStrh;
extern const DWORD g_fccVids;
extern const DWORD g_fccAuds;
extern const DWORD g_fccIavs;
extern const DWORD g_fccAVI;
