#pragma once
// Lenient readers for the numbers and time texts that "timelines" documents carry.
#include <QString>

#include "platform/com/WinTypes.h"

// "hh:mm:ss.fff" (separators ":", ".", " " or "-", runs count as one) in 100-ns units.
// A two-digit fraction counts hundredths, any other fraction milliseconds.
// Texts shorter than 8 characters or without hours, minutes and seconds give 0.
REFERENCE_TIME TimeStringToRefTime(const QString& text);

// "700 MB", "1g", "4096": digits (spaces skipped) times the unit named by the first other
// character ("k", "m", "g"; anything else 1). No digits give 0.
int64_t SizeStringToBytes(const QString& text);

// Leading white space and a sign allowed, stops at the first non-digit, no digits give 0.
// Values beyond the type's range saturate instead of wrapping.
int64_t LenientInt64(const QString& text);
int32_t LenientInt32(const QString& text);
// Digits, a point, an exponent; anything unreadable gives 0.
double LenientDouble(const QString& text);
