/*
 * Guesses a media file's type from its first bytes and derives companion file names from a path.
 * SignatureCheck copies the head of a file or byte array into a zero-filled buffer, and DetectType
 * runs its tests on that copy, the first match winning. ReadMpegStreamKindFromBytes reads a longer
 * head for itself and returns a small stream number, which FileTypeForMpegStreamKind turns into an
 * MFT_ value. The name helpers work on the path text alone and do not check that the resulting
 * file exists.
 */
#include "FileTypeDetection.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cstring>

#include "core/PathUtils.h"

namespace {

bool StartsWith(const BYTE* data, int size, const char* text, int n)
{
    return size >= n && std::memcmp(data, text, static_cast<size_t>(n)) == 0;
}

// The text of the bytes read, decoded by their byte-order mark; 8-bit text without a mark ends
// at its first zero byte.
QString TextOfBytes(const BYTE* data, int count)
{
    const auto* chars = reinterpret_cast<const char*>(data);
    // Text after a UTF-8 mark ends at its first zero byte too, so the buffer's zero tail never
    // becomes characters.
    if (count >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
        return QString::fromUtf8(QByteArray(chars + 3, static_cast<int>(strnlen(chars + 3, size_t(count - 3)))));
    if (count >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) {
        QStringDecoder decoder(data[0] == 0xFF ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        // Whole code units only: a file cut in the middle of one must not decode into junk.
        const int even = (count - 2) & ~1;
        return decoder.decode(QByteArrayView(chars + 2, even));
    }
    return QString::fromLatin1(chars, static_cast<int>(strnlen(chars, size_t(count))));
}

bool IsTransportStream(const BYTE* data, int size)
{
    for (int p = 0; p <= 192 && p < size; ++p) {
        if (data[p] != 0x47)
            continue;
        int packet = 0;
        // The gap to the next 0x47 sets the packet length: a first one at 4 followed by one at 196
        // gives 192.
        if (p + 188 < size && data[p + 188] == 0x47)
            packet = 188;
        else if (p + 192 < size && data[p + 192] == 0x47)
            packet = 192;
        else
            return false;
        // Every further step to the end of the data must hit 0x47 as well, so one chance pair at
        // the right distance is not enough.
        for (int q = p; q < size; q += packet)
            if (data[q] != 0x47)
                return false;
        return true;
    }
    return false;
}

} // namespace

SignatureCheck::SignatureCheck(QFile& file) : m_buffer(kBufferSize, 0)
{
    if (file.seek(0)) {
        // Moves the caller's file position. A failed read returns -1, which counts as zero bytes.
        const qint64 n = file.read(reinterpret_cast<char*>(m_buffer.data()), kBufferSize);
        m_nRead = n > 0 ? static_cast<int>(n) : 0;
    }
}

SignatureCheck::SignatureCheck(const QByteArray& bytes) : m_buffer(kBufferSize, 0)
{
    // Bytes beyond kBufferSize are ignored; the cap also keeps the copy inside the buffer.
    m_nRead = static_cast<int>(std::min<qsizetype>(bytes.size(), kBufferSize));
    std::memcpy(m_buffer.data(), bytes.constData(), static_cast<size_t>(m_nRead));
}

int32_t SignatureCheck::DetectType() const
{
    const BYTE* d = m_buffer.data();
    const int n = m_nRead;
    static const char16_t kTimelines[] = u"<timelines";
    // 22 bytes are the 2-byte mark plus ten UTF-16 units of 2 bytes each, compared low byte first.
    if (n >= 22 && d[0] == 0xFF && d[1] == 0xFE) {
        bool same = true;
        for (int i = 0; i < 10 && same; ++i)
            same = d[2 + 2 * i] == (kTimelines[i] & 0xFF) && d[3 + 2 * i] == (kTimelines[i] >> 8);
        if (same)
            return MFT_TIMELINES;
    }
    // The atom name sits at offset 4, after the four-byte atom size, so 8 bytes are needed.
    if (n >= 8) {
        static const char* const kAtoms[] = {"ftyp", "moov", "mdat", "skip", "pnot"};
        for (const char* atom : kAtoms)
            if (std::memcmp(d + 4, atom, 4) == 0)
                return MFT_MP4;
    }
    if (StartsWith(d, n, "FLV\x01", 4))
        return MFT_FLV;
    if (StartsWith(d, n, "ID3", 3))
        return MFT_MPEG_AUDIO;

    // A byte-order mark only says how the text is encoded; the content decides.
    const QString text = TextOfBytes(d, n);
    // The raw test covers unmarked text and the decoded one covers text behind a byte-order mark.
    // An arrow anywhere in the decoded head is enough, whatever the first line holds.
    if (StartsWith(d, n, "1\r\n", 3) || text.startsWith(QLatin1String("1\r\n")) || text.contains(QLatin1String("-->")))
        return MFT_SRT;
    if (text.contains(QLatin1String("[Script Info]")))
        return MFT_SSA;
    if (StartsWith(d, n, "$GLRMC", 6) || StartsWith(d, n, "$GPRMC", 6))
        return MFT_GPS_TEXT;
    if (StartsWith(d, n, "\x1A\x45\xDF\xA3", 4))
        return MFT_MATROSKA;
    // Runs over the whole buffer: the zero tail of a short file fails it on purpose.
    if (IsTransportStream(d, kBufferSize))
        return MFT_MPEG2_TRANSPORT;
    return MFT_NONE;
}

int32_t DetectTypeBySignature(const QString& path)
{
    QFile file(path);
    // A directory, a missing file and one that cannot be opened all give MFT_NONE, the same answer
    // as unknown content.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return MFT_NONE;
    const SignatureCheck check(file);
    return check.DetectType();
}

int32_t ReadMpegStreamKindFromBytes(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = file.read(256 * 1024);
    const auto* d = reinterpret_cast<const BYTE*>(bytes.constData());
    const int n = static_cast<int>(bytes.size());
    if (n >= 3 * 188 && d[0] == 0x47 && d[188] == 0x47 && d[376] == 0x47)
        return 3;
    // Here a four-byte prefix precedes each packet, so the sync bytes lie at 4, 4 + 192 = 196 and
    // 4 + 384 = 388.
    if (n >= 3 * 192 && d[4] == 0x47 && d[196] == 0x47 && d[388] == 0x47)
        return 3;
    // The first start code found decides the result, even when it is of no known kind. The loop
    // bound keeps d[i + 4] readable for the tests below.
    for (int i = 0; i + 4 < n; ++i) {
        if (d[i] != 0 || d[i + 1] != 0 || d[i + 2] != 1)
            continue;
        const BYTE code = d[i + 3];
        if (code == 0xBA)
            return i + 4 < n && (d[i + 4] & 0xC0) == 0x40 ? 2 : (d[i + 4] & 0xF0) == 0x20 ? 1 : 0;
        if (code == 0xB3) {
            // A sequence extension (start code B5, extension id 1) marks MPEG-2 video.
            for (int j = i + 4; j + 4 < n; ++j)
                if (d[j] == 0 && d[j + 1] == 0 && d[j + 2] == 1 && d[j + 3] == 0xB5)
                    return (d[j + 4] >> 4) == 1 ? 4 : 14;
            return 14;
        }
        // The low five bits are the H.264 unit type: 0x67 & 0x1F = 7, a sequence parameter set,
        // gives 8. A set top bit is invalid in H.264 and rules it out.
        const int nalType = code & 0x1F;
        if ((code & 0x80) == 0 && (nalType == 7 || nalType == 9 || nalType == 6 || nalType == 1 || nalType == 5))
            return 8;
        return 0;
    }
    return 0;
}

int32_t FileTypeForMpegStreamKind(int32_t kind)
{
    switch (kind) {
    case 1: return MFT_MPEG1_SYSTEM;
    case 2: return MFT_MPEG2_PROGRAM;
    case 3: return MFT_MPEG2_TRANSPORT;
    case 4: return MFT_MPEG2_VIDEO;
    case 8: return MFT_H264_VIDEO;
    case 14: return MFT_MPEG1_VIDEO;
    default: return MFT_NONE;
    }
}

bool IsNmeaFile(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // The sentence must open the file; a shorter file yields fewer bytes and matches neither name.
    const QByteArray head = file.read(6);
    return head == "$GLRMC" || head == "$GPRMC";
}

QString GetSideTextFileName(const QString& path)
{
    return GetFileFolder(path) + GetFileNamePart(path, true) + QStringLiteral(".txt");
}

QString GetPairedCameraFileName(const QString& path)
{
    const QString folder = GetFileFolder(path);
    // Only the part after the folder is changed, so a folder with CAM1 in its name stays as it is.
    const QString name = path.mid(folder.size());
    QString out = name;
    if (name.contains(QLatin1String("CAM1")))
        out.replace(QLatin1String("CAM1"), QLatin1String("CAM2"));
    // Tests the unchanged name: testing out would turn a CAM2 just written above back into CAM1. A
    // name with neither mark returns the path unaltered.
    if (name.contains(QLatin1String("CAM2")))
        out.replace(QLatin1String("CAM2"), QLatin1String("CAM1"));
    return folder + out;
}

bool IsTwoCameraFileName(const QString& path)
{
    const QString name = GetFileNamePart(path, false);
    // Stricter than the pairing above: the underscores are required, so a_CAM1_b.mp4 matches but
    // CAM1.mp4 does not.
    return name.contains(QLatin1String("_CAM1_")) || name.contains(QLatin1String("_CAM2_"));
}
