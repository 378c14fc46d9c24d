#pragma once
// The byte-level half of file-type detection: the signature tests over a file's first bytes,
// the MPEG stream kind read from the bytes when a demultiplexer cannot tell it, and the small
// name and text-file tests used for camera pairs and side files. No graph is involved.
#include <QString>
#include <cstdint>
#include <vector>

#include "platform/com/WinTypes.h"

// The file-type numbers that select the analysis graph, the preview graph and the engine
// profile.
enum MediaFileType : int32_t {
    MFT_NONE = 0,
    MFT_AVI = 1,
    MFT_WINDOWS_MEDIA = 2,
    MFT_MPEG_AUDIO = 3,
    MFT_MPEG2_PROGRAM = 4,
    MFT_MPEG2_TRANSPORT = 5,
    MFT_MPEG2_VIDEO = 6,
    MFT_MPEG1_SYSTEM = 7,
    MFT_MPEG1_VIDEO = 8,
    MFT_WAV = 9,
    MFT_H264_VIDEO = 10,
    MFT_MATROSKA = 11,
    MFT_MP4 = 12,
    MFT_TEXT_SIDE_FILE = 13,
    MFT_FLV = 14,
    MFT_SRT = 15,
    MFT_SSA = 16,
    MFT_GPS_TEXT = 17,
    MFT_TIMELINES = 20,
};

// The first bytes of a file, read once: always a 10000-byte buffer, zero past what was read.
class SignatureCheck {
public:
    static constexpr int kBufferSize = 10000;
    // Reads from the start of an open file; the caller keeps and closes the file.
    explicit SignatureCheck(class QFile& file);
    explicit SignatureCheck(const QByteArray& bytes);
    virtual ~SignatureCheck() = default;

    const BYTE* Data() const { return m_buffer.data(); }
    int Size() const { return kBufferSize; }
    int BytesRead() const { return m_nRead; }
    // The signature tests in their fixed order; 0 when none holds.
    int32_t DetectType() const;

private:
    std::vector<BYTE> m_buffer;
    int m_nRead = 0;
};

// Signature tests only; 0 when the file cannot be opened or no test holds.
int32_t DetectTypeBySignature(const QString& path);

// Stream kinds as the MPEG demultiplexer reports them: 1 MPEG-1 system, 2 MPEG-2 program,
// 3 transport, 4 MPEG-2 video, 8 H.264 video, 14 MPEG-1 video; 0 unknown.
int32_t ReadMpegStreamKindFromBytes(const QString& path);
// The demultiplexer's stream kind as a file type (0 for an unknown kind).
int32_t FileTypeForMpegStreamKind(int32_t kind);

// True when the file's first six characters are "$GLRMC" or "$GPRMC".
bool IsNmeaFile(const QString& path);
// Folder and title of the path with ".txt".
QString GetSideTextFileName(const QString& path);
// The other camera's name: every "CAM1" becomes "CAM2" and every "CAM2" "CAM1", in the file
// name only; the folder part is kept as it is.
QString GetPairedCameraFileName(const QString& path);
// The file name (extension included) contains "_CAM1_" or "_CAM2_" (case-sensitive).
bool IsTwoCameraFileName(const QString& path);
