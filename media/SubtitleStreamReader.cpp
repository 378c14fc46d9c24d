/*
 * Unpacks one subtitle block into a stream name and raw text bytes, and describes that text as a
 * media type. Parse checks the block and fills the members; Load then works from the stored bytes,
 * so it fails until a Parse has left text behind. Both the kind detection and the script header go
 * through DecodeText, which picks the encoding from the byte order mark.
 */
#include "SubtitleStreamReader.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <cstring>

#include "ByteReading.h"
#include "CodecGuids.h"

using namespace MediaBytes;

namespace {

constexpr uint32_t kNameRecordOffset = 11;
// 520 bytes in all, which is also where the script header starts in the format block.
constexpr uint32_t kSubtitleInfoSize = 4 + 4 + 256 * 2;  // dwOffset, IsoLang[4], TrackName[256]

QString DecodeText(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE).decode(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE).decode(bytes.mid(2));
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    // Without a mark the bytes are taken as UTF-8.
    return QString::fromUtf8(bytes);
}

} // namespace

bool SubtitleStreamReader::Parse(const BYTE* buffer, uint32_t size)
{
    m_bValid = false;
    m_data.clear();
    // 12 bytes cover the fixed fields up to the name length at bytes 7 to 10, which are read
    // before the next size check.
    if (!buffer || size < 12)
        return false;
    if (std::memcmp(buffer, "GAB2", 4) != 0)
        return false;
    if (buffer[4] != 0 || buffer[5] != 2 || buffer[6] != 0)
        return false;
    // 64-bit sums: n and m come from the block and must not wrap past the checks.
    const uint64_t n = Le32(buffer + 7);
    // 17 is the fixed part: 11 bytes before the name, then a 2-byte tag and a 4-byte length after
    // it. With n = 6 the text starts at byte 23, so size must be at least 24.
    if (static_cast<uint64_t>(size) <= n + 17)
        return false;

    // The name is UTF-16 up to its terminator, never beyond its n bytes.
    const BYTE* name = buffer + kNameRecordOffset;
    QString text;
    for (uint64_t i = 0; i + 1 < n; i += 2) {
        const char16_t unit = Le16(name + i);
        if (unit == 0)
            break;
        text += QChar(unit);
    }
    m_strName = text;

    const uint64_t textRecord = kNameRecordOffset + n;
    if (Le16(buffer + textRecord) != 4)
        return false;
    const uint64_t m = Le32(buffer + textRecord + 2);
    if (static_cast<uint64_t>(size) < n + 17 + m)
        return false;
    // A text length of 0 still gives a valid block, but Load then returns E_FAIL.
    m_data = QByteArray(reinterpret_cast<const char*>(buffer + n + 17), static_cast<qsizetype>(m));
    m_bValid = true;
    return true;
}

int32_t DetectSubtitleText(const QByteArray& bytes)
{
    const QString text = DecodeText(bytes);
    if (text.contains(QLatin1String("[Script Info]"), Qt::CaseInsensitive)) {
        // Either mark is enough for kind 3, the styles section or the script type line.
        if (text.contains(QLatin1String("[V4+ Styles]"), Qt::CaseInsensitive)
            || text.contains(QRegularExpression(QStringLiteral("ScriptType:\\s*v4\\.00\\+"),
                                                QRegularExpression::CaseInsensitiveOption)))
            return 3;
        return 2;
    }
    // Multiline mode lets the timing line follow a counter line. "00:00:01,000 --> 00:00:02,500"
    // matches, with a comma or a point before the fraction.
    static const QRegularExpression cue(QStringLiteral(
        "^\\s*\\d+:\\d{1,2}:\\d{1,2}[,.]\\d{1,3}\\s*-->\\s*\\d+:\\d{1,2}:\\d{1,2}[,.]\\d{1,3}"),
        QRegularExpression::MultilineOption);
    return cue.match(text).hasMatch() ? 1 : 0;
}

HRESULT SubtitleStreamReader::Load(tagSUBTITLEMEDIATYPE* mediaType) const
{
    if (m_data.isEmpty())
        return E_FAIL;
    if (!mediaType)
        return E_POINTER;
    const int32_t kind = DetectSubtitleText(m_data);
    if (kind == 0)
        return E_FAIL;

    mediaType->majortype = MediaTables::kMediaTypeSubtitle;
    mediaType->formattype = MediaTables::kFormatSubtitleInfo;
    QByteArray header;
    if (kind == 1) {
        mediaType->subtype = MediaTables::kSubtypeUtf8;
    } else {
        mediaType->subtype = kind == 3 ? MediaTables::kSubtypeAss : MediaTables::kSubtypeSsa;
        // The script header (everything before the events) travels in the format block.
        const QString text = DecodeText(m_data);
        const qsizetype events = text.indexOf(QLatin1String("[Events]"), 0, Qt::CaseInsensitive);
        // A script without an events section goes into the header whole.
        header = (events < 0 ? text : text.left(events)).toUtf8();
    }
    // Zero-filled, so the language and track name fields stay empty; only the offset is written.
    QByteArray format(kSubtitleInfoSize, '\0');
    const uint32_t offset = kSubtitleInfoSize;
    std::memcpy(format.data(), &offset, 4);
    format += header;
    mediaType->format = format;
    return S_OK;
}

HRESULT ShowFilterPropertyPages(IUnknown* filter, void* /*ownerWindow*/)
{
    if (!filter)
        return E_INVALIDARG;
    return E_FAIL;
}
