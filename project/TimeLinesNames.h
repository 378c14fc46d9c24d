#pragma once
// The name tables of the "timelines" text: numbers of the records to the names written, and
// the reader's conversions back.
#include <QString>

#include "platform/com/WinTypes.h"

// Writer direction. An empty text means the number has no name (nothing is written).
QString OutTypeName(int32_t outType);          // 1..19
QString CompatibilityName(int32_t variant);    // 0..3
QString TaskTypeName(int32_t type);            // 0..6
QString TimeFormatName(int32_t format);        // 0..4
QString PositionName(int64_t code);            // 1 "begin", 2 "end"
QString AccuracyName(int32_t accuracy);        // 0 "gop", 1 "frame"
QString TrimTypeName(int32_t trimType);        // 0..2

// Track flag names in ascending bit order.
struct QVL_FlagName {
    DWORD bit;
    const char16_t* name;
    bool inFlags;  // written inside the "flags" attribute
};
extern const QVL_FlagName g_TrackFlagNames[21];

// Reader direction: whole text, exact and case-sensitive, defaults as noted.
int32_t OutTypeFromName(const QString& name);        // other: 13 ("raw")
int32_t LegacyOutTypeFromName(const QString& name);  // other: 13
int32_t TaskTypeFromName(const QString& name);       // other: 0
int32_t TimeFormatFromName(const QString& name);     // other or missing: 1
int32_t BeginEndFromName(const QString& name);       // other: 0
// -1 when the text is none of the four names (the field is then left as it was).
int32_t CompatibilityFromName(const QString& name);
