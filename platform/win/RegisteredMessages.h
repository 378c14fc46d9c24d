#pragma once
#include <QString>

#include "platform/com/WinTypes.h"

// Registered window messages: the same name always gives the same number, numbers start at
// 0xC000 and stay below 0x10000; names compare without regard to case. Thread-safe.
// Returns 0 for an empty name or when the range is used up.
UINT RegisterWindowMessage(const QString& name);
// The name of a registered number, empty when unknown.
QString GetRegisteredMessageName(UINT message);
