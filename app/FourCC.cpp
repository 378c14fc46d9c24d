/*
 * Packs a four-character text into a DWORD, keeping the low eight bits of each character.
 */
#include "FourCC.h"

DWORD MakeFourCC(const QString& text)
{
    if (text.size() != 4)
        throw DShowUtils::DSException();
    DWORD value = 0;
    // Counting down shifts the last character highest: "ABCD" gives 0x44434241.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | (text[i].unicode() & 0xFFu);
    return value;
}
