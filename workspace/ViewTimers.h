#pragma once
// The view's timers by id: the view routes their ticks to the part that set them.
#include "platform/win/WinDefs.h"

constexpr UINT_PTR TIMER_ENGINE_PROGRESS = 2;
constexpr UINT_PTR TIMER_HIDE_CURSOR = 3;
constexpr UINT_PTR TIMER_PLAYBACK = 4;
constexpr UINT_PTR TIMER_BACKUP = 5;
constexpr UINT_PTR TIMER_LIBRARY_PREVIEW = 6;
