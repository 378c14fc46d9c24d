// The RIFF/AVI header parse and a chunk walk past the RIFF chunk, as the camera-chunk test
// does, over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include <QBuffer>

#include "media/AviHeaderReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        HRESULT hr = S_OK;
        AviHeaderReader reader(&buffer, &hr);
        tagAVISTREAMHEADERRECORD record;
        reader.GetVideoStreamHeader(&record, 0);
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    AviHeaderReader walker(&buffer, nullptr);
    try {
        while (walker.Position() < walker.FileSize()) {
            DWORD code = 0, chunkSize = 0, listType = 0;
            walker.ReadChunkHeader(&code, &chunkSize, &listType);
            walker.SkipChunk(chunkSize);
        }
    } catch (const AviChunkError&) {
    }
    return 0;
}
