/*
 * Walks the chunks of an AVI file in order and collects the main header and the video and audio
 * stream headers. Parse drives the walk: ReadChunkHeader takes a chunk's code and size, then the
 * body is copied, skipped or, for a list, entered. The read and skip helpers throw instead of
 * returning an error. Reaching the movie data or the end of the file closes the reader, and from
 * then on only the collected headers are of use.
 */
#include "AviHeaderReader.h"

#include <cstring>

#include "ByteReading.h"

using MediaBytes::FourCC;

namespace {

constexpr DWORD kRiff = FourCC("RIFF");
constexpr DWORD kAvi = FourCC("AVI ");
constexpr DWORD kList = FourCC("LIST");
constexpr DWORD kMovi = FourCC("movi");
constexpr DWORD kAvih = FourCC("avih");
constexpr DWORD kStrh = FourCC("strh");
constexpr DWORD kVids = FourCC("vids");
constexpr DWORD kIavs = FourCC("iavs");
constexpr DWORD kAuds = FourCC("auds");

} // namespace

AviHeaderReader::AviHeaderReader(const QString& path, HRESULT* phr)
    : m_pFile(std::make_unique<QFile>(path))
{
    HRESULT hr = E_FAIL;
    if (m_pFile->open(QIODevice::ReadOnly)) {
        m_pDevice = m_pFile.get();
        hr = Parse() ? S_OK : E_FAIL;
    } else {
        m_pFile.reset();
    }
    if (phr)
        *phr = hr;
}

// Parse is not run here, so the position stays at the first byte and no headers are collected.
AviHeaderReader::AviHeaderReader(const QString& path)
    : m_pFile(std::make_unique<QFile>(path))
{
    if (m_pFile->open(QIODevice::ReadOnly))
        m_pDevice = m_pFile.get();
    else
        m_pFile.reset();
}

AviHeaderReader::AviHeaderReader(QIODevice* device, HRESULT* phr)
{
    if (device && device->isOpen() && !device->isSequential())
        m_pDevice = device;
    if (phr)
        *phr = m_pDevice && Parse() ? S_OK : E_FAIL;
}

AviHeaderReader::~AviHeaderReader() = default;

// Only a file the reader owns is closed; a caller's device is let go and stays open.
void AviHeaderReader::Close()
{
    if (m_pFile)
        m_pFile->close();
    m_pFile.reset();
    m_pDevice = nullptr;
}

void AviHeaderReader::ReadExactOrThrow(void* out, qint64 size)
{
    if (!m_pDevice || !MediaBytes::ReadExact(*m_pDevice, out, size))
        throw AviChunkError("short read");
}

qint64 AviHeaderReader::ReadChunkHeader(DWORD* code, DWORD* size, DWORD* listType)
{
    BYTE bytes[8];
    ReadExactOrThrow(bytes, 8);
    DWORD c = MediaBytes::Le32(bytes);
    DWORD s = MediaBytes::Le32(bytes + 4);
    DWORD type = 0;
    // These two carry a type in the first four bytes of their body, so the reported size shrinks
    // to match: 100 becomes 96, and a size below 4 becomes 0 instead of wrapping.
    if (c == kList || c == kRiff) {
        BYTE t[4];
        ReadExactOrThrow(t, 4);
        type = MediaBytes::Le32(t);
        s = s >= 4 ? s - 4 : 0;
    }
    if (code) *code = c;
    if (size) *size = s;
    if (listType) *listType = type;
    return m_pDevice->pos();
}

void AviHeaderReader::SkipChunk(DWORD size)
{
    // Chunks are padded to an even length, so a size of 5 skips 6 bytes. Widening first keeps
    // 0xFFFFFFFF plus its pad byte from wrapping to 0.
    SkipBytes(static_cast<qint64>(size) + (size & 1u));
}

void AviHeaderReader::SkipBytes(qint64 step)
{
    if (!m_pDevice)
        throw AviChunkError("no file");
    const qint64 end = m_pDevice->size();
    const qint64 target = m_pDevice->pos() + step;
    // A size larger than the file ends the walk at the end of the file.
    if (!m_pDevice->seek(target < end ? target : end))
        throw AviChunkError("seek failed");
}

bool AviHeaderReader::Parse()
{
    try {
        DWORD code = 0, size = 0, type = 0;
        ReadChunkHeader(&code, &size, &type);
        if (code != kRiff || type != kAvi)
            return false;
        for (;;) {
            // A file that ends without a movi list still succeeds, even when no stream header was
            // found.
            if (m_pDevice->atEnd() || m_pDevice->pos() >= m_pDevice->size()) {
                Close();
                m_bHeadersRead = true;
                return true;
            }
            ReadChunkHeader(&code, &size, &type);
            if (code == kList) {
                if (type == kMovi) {
                    if (m_videoHeaders.empty() && m_audioHeaders.empty())
                        return false;
                    Close();
                    m_bHeadersRead = true;
                    return true;
                }
                continue;  // the list's children follow
            }
            if (code == kAvih) {
                const DWORD take = size < kHeaderArea ? size : kHeaderArea;
                // A chunk shorter than the buffer leaves zeros behind it. For a longer one, the
                // skip below passes the rest and the pad byte, so the next read starts on a chunk
                // header.
                std::memset(m_mainHeader, 0, sizeof m_mainHeader);
                ReadExactOrThrow(m_mainHeader, take);
                SkipBytes(static_cast<qint64>(size) + (size & 1u) - take);
                m_dwMainHeaderCode = code;
                m_dwMainHeaderSize = size;
                continue;
            }
            if (code == kStrh) {
                tagAVISTREAMHEADERRECORD record;
                BYTE area[kHeaderArea] = {};
                const DWORD take = size < kHeaderArea ? size : kHeaderArea;
                ReadExactOrThrow(area, take);
                SkipBytes(static_cast<qint64>(size) + (size & 1u) - take);
                // The chunk body lacks the code and size, so it lands 8 bytes into the record, and
                // those two fields are filled in separately.
                std::memcpy(reinterpret_cast<BYTE*>(&record) + 8, area, kHeaderArea);
                record.ckid = code;
                record.cb = size;
                if (record.fccType == kVids || record.fccType == kIavs)
                    m_videoHeaders.push_back(record);
                else if (record.fccType == kAuds)
                    m_audioHeaders.push_back(record);
                continue;
            }
            SkipChunk(size);
        }
    } catch (const std::exception&) {
        return false;
    }
}

HRESULT AviHeaderReader::GetVideoStreamHeader(tagAVISTREAMHEADERRECORD* record, int32_t index) const
{
    if (!record)
        return E_POINTER;
    // Parse sets this flag only where it returns true, so headers gathered before a failed parse
    // are not handed out.
    if (!m_bHeadersRead)
        return S_FALSE;
    if (index < 0 || static_cast<size_t>(index) >= m_videoHeaders.size())
        return E_INVALIDARG;
    *record = m_videoHeaders[static_cast<size_t>(index)];
    return S_OK;
}
