#pragma once
#include "platform/com/WinTypes.h"

// Commands of the join manager's menu and tool bar.
enum : UINT {
    ID_JM_ADD_FILES = 33070,
    ID_JM_ADD_FOLDER = 33072,
    ID_JM_SET_OUTPUT = 33088,
    ID_JM_SAVE = 33218,
    ID_JM_SAVE_AS = 33058,
    ID_JM_LOAD = 33061,
    ID_JM_START = 33059,
    ID_JM_MOVE_UP = 40001,
    ID_JM_MOVE_DOWN = 33078,
    ID_JM_SELECT_ALL = 33102,
    ID_JM_DELETE = 33080,
    ID_JM_CLEAR = 33079,
    ID_JM_INPUT_FOLDER = 33099,
    ID_JM_OUTPUT_FOLDER = 33100,
    ID_JM_CANCEL = 32953,  // the join tool bar's slot 0 while a join runs
};
