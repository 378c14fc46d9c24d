#pragma once
#include <QString>

#include "platform/com/WinTypes.h"

// A 100-ns time as hours:minutes:seconds:hundredths ("%.2u:%.2u:%.2u:%.2u"), or with the
// milliseconds as the last field when withMilliseconds is set. Hours are not reduced to a day.
// A negative time is shown with a leading "-".
QString FormatTime100ns(REFERENCE_TIME time, bool withMilliseconds);
