#pragma once
// The queued-call helper lives in platform/com, where the platform layers reach it too.
#include "platform/com/QueuedCall.h"
