#pragma once
// The batch manager's menu commands by name. Here rather than in batch/ because the default hot
// keys (prefs) name them.
#include "platform/win/WinDefs.h"

constexpr UINT ID_BM_LOAD = 32848;
constexpr UINT ID_BM_SAVE = 33054;
constexpr UINT ID_BM_SAVE_AS = 33213;
constexpr UINT ID_BM_OPEN_IN_EDITOR = 32905;
constexpr UINT ID_BM_HIDE = 32850;
constexpr UINT ID_BM_ADD = 32859;
constexpr UINT ID_BM_UPDATE = 32873;
constexpr UINT ID_BM_EDIT = 32922;
constexpr UINT ID_BM_DELETE = 32857;
constexpr UINT ID_BM_DELETE_SELECTED_FRAGMENT = 32855;  // a hot key only: no menu item, no handler
constexpr UINT ID_BM_OUT_FOLDER = 32926;
constexpr UINT ID_BM_DISABLE_AUDIO = 33162;
constexpr UINT ID_BM_DISABLE_VIDEO = 33163;
constexpr UINT ID_BM_START = 32854;
constexpr UINT ID_BM_START_SELECTED = 33000;
constexpr UINT ID_BM_PREFERENCES = 33052;
constexpr UINT ID_BM_SHOW_LOG = 32867;
constexpr UINT ID_BM_WRITE_LOG = 32868;
constexpr UINT ID_BM_SAVE_LOG = 32866;
constexpr UINT ID_BM_CLEAR_LOG = 32865;
