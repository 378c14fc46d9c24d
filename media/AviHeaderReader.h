#pragma once
// Reads the RIFF headers of an AVI file: the main AVI header and the stream headers, split
// into video and audio. Its chunk primitives also serve the look past the RIFF chunk for the
// GPS and G-sensor chunks that cameras append.
#include <QFile>
#include <QIODevice>
#include <QString>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/com/HResult.h"
#include "platform/com/WinTypes.h"

// A chunk read or seek that failed; the parse and the camera-chunk test catch it.
class AviChunkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "strh" code and size, then the first 56 bytes of the AVI stream header (zero beyond a
// shorter chunk's data).
struct tagAVISTREAMHEADERRECORD {
    DWORD ckid = 0;
    DWORD cb = 0;
    DWORD fccType = 0;
    DWORD fccHandler = 0;
    DWORD dwFlags = 0;
    WORD wPriority = 0;
    WORD wLanguage = 0;
    DWORD dwInitialFrames = 0;
    DWORD dwScale = 0;
    DWORD dwRate = 0;
    DWORD dwStart = 0;
    DWORD dwLength = 0;
    DWORD dwSuggestedBufferSize = 0;
    DWORD dwQuality = 0;
    DWORD dwSampleSize = 0;
    int16_t rcFrame[4] = {};
};
static_assert(sizeof(tagAVISTREAMHEADERRECORD) == 64);

class AviHeaderReader {
public:
    static constexpr uint32_t kHeaderArea = 56;

    // Parsing form: hr S_OK when the headers were read up to the "movi" list (or the end).
    AviHeaderReader(const QString& path, HRESULT* phr);
    // Plain form: the file open at its start, nothing read.
    explicit AviHeaderReader(const QString& path);
    // Over a seekable device the caller owns; parses when phr is given.
    AviHeaderReader(QIODevice* device, HRESULT* phr);
    ~AviHeaderReader();

    AviHeaderReader(const AviHeaderReader&) = delete;
    AviHeaderReader& operator=(const AviHeaderReader&) = delete;

    // Throws AviChunkError on a short read. RIFF and LIST give their list type and a size
    // without it; other chunks a list type of 0.
    qint64 ReadChunkHeader(DWORD* code, DWORD* size, DWORD* listType);
    // Moves over size bytes rounded up to even, never beyond the end of the file.
    void SkipChunk(DWORD size);

    HRESULT GetVideoStreamHeader(tagAVISTREAMHEADERRECORD* record, int32_t index) const;

    bool HeadersRead() const { return m_bHeadersRead; }
    const std::vector<tagAVISTREAMHEADERRECORD>& VideoStreamHeaders() const { return m_videoHeaders; }
    const std::vector<tagAVISTREAMHEADERRECORD>& AudioStreamHeaders() const { return m_audioHeaders; }
    DWORD MainHeaderCode() const { return m_dwMainHeaderCode; }
    DWORD MainHeaderSize() const { return m_dwMainHeaderSize; }
    const BYTE* MainHeader() const { return m_mainHeader; }
    bool IsOpen() const { return m_pDevice != nullptr; }
    qint64 Position() const { return m_pDevice ? m_pDevice->pos() : -1; }
    qint64 FileSize() const { return m_pDevice ? m_pDevice->size() : -1; }

private:
    bool Parse();
    void SkipBytes(qint64 step);
    void ReadExactOrThrow(void* out, qint64 size);
    void Close();

    std::unique_ptr<QFile> m_pFile;
    QIODevice* m_pDevice = nullptr;  // m_pFile or the caller's device; null when closed
    bool m_bHeadersRead = false;     // set by a completed parse
    std::vector<tagAVISTREAMHEADERRECORD> m_videoHeaders;
    std::vector<tagAVISTREAMHEADERRECORD> m_audioHeaders;
    DWORD m_dwMainHeaderCode = 0;
    DWORD m_dwMainHeaderSize = 0;
    BYTE m_mainHeader[kHeaderArea] = {};
};
