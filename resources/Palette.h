#pragma once
// The colours the drawn images share (COLORREF 0x00BBGGRR written here as RGB).
#include <QColor>

inline const QColor kWindow(0x31, 0x31, 0x31);  // 0x313131 window background
inline const QColor kBand(0x46, 0x46, 0x46);    // 0x464646 button band, idle tab
inline const QColor kCaption(0xF2, 0xF2, 0xF2); // 0xF2F2F2 captions
inline const QColor kKeep(0x5B, 0x88, 0xE6);    // kept fragments
inline const QColor kMarker(0xFB, 0xA4, 0x32);  // markers
