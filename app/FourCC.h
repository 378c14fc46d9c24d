#pragma once
// Four-character codes in the mmioFOURCC byte order: the first character in the low byte.
#include <QString>

#include "platform/com/WinTypes.h"

namespace DShowUtils {
// Thrown by value by the media helpers; carries nothing.
class DSException {};
} // namespace DShowUtils

// Throws DShowUtils::DSException unless the text is exactly four characters long.
DWORD MakeFourCC(const QString& text);
