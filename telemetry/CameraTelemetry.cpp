/*
 * Walks the chunks behind an AVI file's RIFF chunk and gathers the raw telemetry samples into two
 * vectors. ReadCameraTelemetry hops from header to header by the stated sizes, SamplesOf picks the
 * vector for a chunk's code, and chunks of other codes are stepped over. Each failure after the
 * initial clearing leaves through Fail, which empties the result, so a caller never sees half a
 * file.
 */
#include "CameraTelemetry.h"

#include <QFile>

#include "media/ByteReading.h"

void ClearTelemetrySampleVector(TelemetrySampleVector& samples)
{
    // The temporary takes over the old buffer and frees it at the end of the statement; clear()
    // would keep the capacity.
    TelemetrySampleVector().swap(samples);
}

void CCameraTelemetryData::Clear()
{
    ClearTelemetrySampleVector(gps);
    ClearTelemetrySampleVector(gsensor);
    leftOverBytes = 0;
}

namespace {

struct ChunkHeader {
    uint32_t code = 0;
    uint32_t size = 0;
};

// On success the file stands right behind the 8 header bytes, where the sample reads start.
bool ReadChunkHeader(QFile& file, ChunkHeader& header)
{
    BYTE bytes[8];
    if (!MediaBytes::ReadExact(file, bytes, sizeof bytes))
        return false;
    header.code = MediaBytes::Le32(bytes);
    header.size = MediaBytes::Le32(bytes + 4);
    return true;
}

// The lowest byte comes first: 0x61737067 gives "gpsa". Bytes outside printable ASCII become "?",
// so a damaged code cannot put control characters into the error text.
QString CodeText(uint32_t code)
{
    QString text;
    for (int i = 0; i < 4; ++i) {
        const char c = char((code >> (8 * i)) & 0xFF);
        text += c >= 0x20 && c < 0x7F ? QLatin1Char(c) : QLatin1Char('?');
    }
    return text;
}

TelemetrySampleVector* SamplesOf(CCameraTelemetryData& data, uint32_t code)
{
    using MediaBytes::FourCC;
    if (code == FourCC("gpsa") || code == FourCC("gps0"))
        return &data.gps;
    if (code == FourCC("gsea") || code == FourCC("gsen"))
        return &data.gsensor;
    return nullptr;
}

// Returns false so that a caller can clear, report and leave in one statement; error may be null.
bool Fail(CCameraTelemetryData& data, QString* error, const QString& path, const QString& why)
{
    data.Clear();
    if (error)
        *error = path + QStringLiteral(": ") + why;
    return false;
}

}  // namespace

bool ReadCameraTelemetry(const QString& path, CCameraTelemetryData& data, QString* error)
{
    data.Clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(data, error, path, file.errorString());
    const qint64 fileSize = file.size();
    ChunkHeader riff;
    if (!ReadChunkHeader(file, riff) || riff.code != MediaBytes::FourCC("RIFF"))
        return Fail(data, error, path, QStringLiteral("not a RIFF file"));
    // The chunks come after the RIFF chunk; a file cut inside it has none.
    qint64 at = 8 + qint64(riff.size) + (riff.size & 1);
    // Fewer than 8 bytes at the end cannot hold a header and end the walk as a success.
    while (at + 8 <= fileSize) {
        ChunkHeader chunk;
        if (!file.seek(at) || !ReadChunkHeader(file, chunk))
            return Fail(data, error, path, QStringLiteral("cannot read the chunk at %1").arg(at));
        const qint64 held = fileSize - at - 8;
        if (qint64(chunk.size) > held)
            return Fail(data, error, path,
                        QStringLiteral("the chunk \"%1\" at %2 states %3 bytes, the file holds %4 after it")
                            .arg(CodeText(chunk.code))
                            .arg(at)
                            .arg(chunk.size)
                            .arg(held));
        if (TelemetrySampleVector* samples = SamplesOf(data, chunk.code)) {
            // Whole samples only: a chunk of 200 bytes gives 3 samples and adds 8 to
            // leftOverBytes.
            const size_t count = chunk.size / kTelemetrySampleSize;
            // Subtracting cannot wrap, since this check keeps the vector within the bound. The
            // bound covers all chunks that feed the same vector, not each chunk alone.
            if (count > kMaxTelemetrySamples - samples->size())
                return Fail(data, error, path,
                            QStringLiteral("more than %1 samples of \"%2\"").arg(kMaxTelemetrySamples).arg(CodeText(chunk.code)));
            const size_t first = samples->size();
            samples->resize(first + count);
            for (size_t i = 0; i < count; ++i)
                if (!MediaBytes::ReadExact(file, (*samples)[first + i].data(), qint64(kTelemetrySampleSize)))
                    return Fail(data, error, path, QStringLiteral("cannot read the samples of \"%1\"").arg(CodeText(chunk.code)));
            data.leftOverBytes += chunk.size % kTelemetrySampleSize;
        }
        // Chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14. The 64-bit
        // sum cannot wrap for a size near 4 GB, and each pass advances by at least 8, so the loop
        // ends.
        at += 8 + qint64(chunk.size) + (chunk.size & 1);
    }
    return true;
}
