#pragma once
// Drawing pieces the Windows code expects: colours as COLORREF, fonts from LOGFONTW records,
// bitmaps with a bit depth, and DrawText's flags on QPainter.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

#include "platform/win/WinDefs.h"

class QPainter;

constexpr COLORREF RGB(uint32_t r, uint32_t g, uint32_t b) { return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16); }
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }
constexpr COLORREF CLR_NONE = 0xFFFFFFFF;  // "no colour" (-1 in the program's fields)
// COLORREF is 0x00BBGGRR.
inline QColor ColorFromRef(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline COLORREF RefFromColor(const QColor& c) { return RGB(static_cast<uint32_t>(c.red()), static_cast<uint32_t>(c.green()), static_cast<uint32_t>(c.blue())); }

// Text alignment (SetTextAlign) and DrawText formats.
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_EXPANDTABS = 0x0040;
constexpr UINT DT_TABSTOP = 0x0080;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;

// Font weights and qualities of LOGFONTW.
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_MEDIUM = 500;
constexpr LONG FW_BOLD = 700;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE RUSSIAN_CHARSET = 204;
constexpr BYTE PROOF_QUALITY = 2;
constexpr BYTE CLEARTYPE_QUALITY = 5;
constexpr BYTE VARIABLE_PITCH = 2;
constexpr BYTE FF_SWISS = 0x10;

struct LOGFONTW {
    LONG lfHeight = 0;  // < 0: character height in pixels; > 0: cell height; 0: default
    LONG lfWidth = 0;
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = 0;  // 0 = normal
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    QString lfFaceName;
};

QFont FontFromLogFont(const LOGFONTW& lf);

// A font made from a LOGFONTW; empty until created.
class CFont {
public:
    BOOL CreateFontIndirect(const LOGFONTW* lf);
    void DeleteObject() { m_valid = false; }
    bool IsValid() const { return m_valid; }
    const QFont& Font() const { return m_font; }
    const LOGFONTW& GetLogFont() const { return m_lf; }

private:
    bool m_valid = false;
    LOGFONTW m_lf;
    QFont m_font;
};

// A bitmap with the bit depth it was made with: 24-bit bitmaps are opaque, 32-bit ones carry
// per-pixel alpha (straight, or premultiplied once PremultiplyAlpha ran).
class CBitmap {
public:
    CBitmap() = default;
    // image: Format_RGB32 for 24-bit, Format_ARGB32 for 32-bit (converted when it differs).
    BOOL Create(const QImage& image, int bitsPixel);
    void DeleteObject();
    // Replaces the pixels, keeping width, height and depth (premultiplied as given).
    void Attach(const QImage& image, bool premultiplied);
    bool IsNull() const { return m_image.isNull(); }
    int GetWidth() const { return m_image.width(); }
    int GetHeight() const { return m_image.height(); }
    int GetBitsPixel() const { return m_bpp; }
    // Bytes of one row, padded to an even number as CreateBitmap pads them.
    int GetWidthBytes() const { return ((m_image.width() * m_bpp / 8) + 1) & ~1; }
    bool IsPremultiplied() const { return m_premultiplied; }
    const QImage& Image() const { return m_image; }
    // Changes each time the pixels change, so caches can tell.
    quint64 Generation() const { return m_generation; }

private:
    QImage m_image;
    int m_bpp = 0;
    bool m_premultiplied = false;
    quint64 m_generation = 0;
};

// DrawText on a painter: the alignment, single-line, word-break, tab and prefix flags. With
// DT_CALCRECT nothing is drawn and rect becomes the text's extent (width kept for word
// wrapping). Returns the text height.
int DrawText(QPainter* painter, const QString& text, QRect& rect, UINT format);
