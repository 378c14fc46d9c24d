/*
 * Checks how file types are told from leading bytes, and a few rules on file names. The table of
 * rows hands byte arrays straight to SignatureCheck in memory, while the FileTemp tests first
 * write bytes to a temporary directory because the functions they call take a path. Two helpers
 * build the inputs that are awkward to spell as literals: UTF-16 text and runs of transport stream
 * packets. The camera name test works on strings alone and touches no file.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "media/FileTypeDetection.h"

namespace {

// Writes each 16-bit unit low byte first, so '<' becomes 3C 00, with FF FE in front when a mark is
// wanted. The mark's length is given so that exactly two bytes are taken.
QByteArray Utf16Le(const QString& text, bool bom)
{
    QByteArray out = bom ? QByteArray("\xFF\xFE", 2) : QByteArray();
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

// The filler 0x11 can't be mistaken for the sync byte 0x47, so syncs stand only where they are
// put. For 192-byte packets the sync is at index 4, and dropping the first four bytes of the whole
// run moves the first sync to 0 and the next to 192; 60 packets then give 60 * 192 - 4 = 11516
// bytes. The offset puts zero bytes ahead of the first packet.
QByteArray TransportPackets(int packetSize, int count, int offset = 0)
{
    QByteArray out(offset, '\0');
    for (int i = 0; i < count; ++i) {
        QByteArray packet(packetSize, '\x11');
        packet[packetSize == 192 ? 4 : 0] = '\x47';
        out += packet;
    }
    if (packetSize == 192)
        out.remove(0, 4);  // the 4-byte time code comes before each sync byte
    return out;
}

struct SignatureRow {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    QByteArray bytes;
    int32_t type;
};

class Signatures : public ::testing::TestWithParam<SignatureRow> {};

TEST_P(Signatures, FirstBytesGiveTheType)
{
    const SignatureRow& row = GetParam();
    EXPECT_EQ(SignatureCheck(row.bytes).DetectType(), row.type);
}

const QByteArray kSrt = "1\r\n00:00:01,000 --> 00:00:02,000\r\nHello\r\n";
const QByteArray kSsa = "[Script Info]\r\nTitle: x\r\nScriptType: v4.00+\r\n";

// Literals that contain zero bytes carry their length, since QByteArray would otherwise stop at
// the first zero. "\x18" is closed before "ftypisom" because the f would be read as another hex
// digit. The broken sync row spoils one byte, at 188 * 30 = 5640, the start of the 31st packet,
// and that alone must turn the answer to MFT_NONE.
INSTANTIATE_TEST_SUITE_P(Detection, Signatures, ::testing::Values(
    SignatureRow {"timelines_utf16", Utf16Le("<timelines version=\"2\">", true), MFT_TIMELINES},
    SignatureRow {"timelines_without_bom_is_not", Utf16Le("<timelines version=\"2\">", false), MFT_NONE},
    SignatureRow {"mp4_ftyp", QByteArray("\0\0\0\x18" "ftypisom", 12), MFT_MP4},
    SignatureRow {"mov_moov", QByteArray("\0\0\0\x08" "moov", 8), MFT_MP4},
    SignatureRow {"flv", QByteArray("FLV\x01\x05", 5), MFT_FLV},
    SignatureRow {"flv_wrong_version", QByteArray("FLV\x02\x05", 5), MFT_NONE},
    SignatureRow {"id3", QByteArray("ID3\x03\0", 5), MFT_MPEG_AUDIO},
    SignatureRow {"srt_numbered", kSrt, MFT_SRT},
    SignatureRow {"srt_arrow_unix_lines", QByteArray("5\n00:00:01,000 --> 00:00:02,000\nHi\n"), MFT_SRT},
    SignatureRow {"srt_utf8_bom", QByteArray("\xEF\xBB\xBF") + kSrt, MFT_SRT},
    SignatureRow {"srt_utf16_bom", Utf16Le(QString::fromLatin1(kSrt), true), MFT_SRT},
    SignatureRow {"ssa_plain", kSsa, MFT_SSA},
    SignatureRow {"ssa_utf8_bom", QByteArray("\xEF\xBB\xBF") + kSsa, MFT_SSA},
    SignatureRow {"ssa_utf16_bom", Utf16Le(QString::fromLatin1(kSsa), true), MFT_SSA},
    SignatureRow {"bom_alone_is_not_ssa", QByteArray("\xEF\xBB\xBF" "just some text\r\n"), MFT_NONE},
    SignatureRow {"misspelt_section_is_not_ssa", QByteArray("[Scrip Info]\r\n"), MFT_NONE},
    SignatureRow {"nmea_gprmc", QByteArray("$GPRMC,123519,A,4807.038,N\r\n"), MFT_GPS_TEXT},
    SignatureRow {"nmea_glrmc", QByteArray("$GLRMC,123519,A,4807.038,N\r\n"), MFT_GPS_TEXT},
    SignatureRow {"ebml", QByteArray("\x1A\x45\xDF\xA3\x01", 5), MFT_MATROSKA},
    SignatureRow {"ts_188", TransportPackets(188, 60), MFT_MPEG2_TRANSPORT},
    SignatureRow {"ts_188_after_junk", TransportPackets(188, 60, 7), MFT_MPEG2_TRANSPORT},
    SignatureRow {"ts_192", TransportPackets(192, 60), MFT_MPEG2_TRANSPORT},
    // The zero tail of a short transport stream fails the test; the extension finds it.
    SignatureRow {"ts_short", TransportPackets(188, 20), MFT_NONE},
    SignatureRow {"ts_broken_sync", TransportPackets(188, 60).replace(188 * 30, 1, "\x48"), MFT_NONE},
    SignatureRow {"riff_is_left_to_probes", QByteArray("RIFF\x10\0\0\0" "AVI LIST", 16), MFT_NONE},
    SignatureRow {"empty", QByteArray(), MFT_NONE},
    SignatureRow {"zeros", QByteArray(10000, '\0'), MFT_NONE}),
    [](const auto& info) { return std::string(info.param.name); });

// Each test gets its own fixture object and so its own directory, which QTemporaryDir removes with
// it; file names may repeat between tests.
class FileTemp : public ::testing::Test {
protected:
    // The file is closed, and so flushed, when f leaves scope, before the caller can open the
    // path. A failed open is reported with EXPECT_TRUE because the ASSERT macros can't be used in
    // a function that returns a value.
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QTemporaryDir m_dir;
};

TEST_F(FileTemp, UnreadablePathsGiveNoType)
{
    EXPECT_EQ(DetectTypeBySignature(m_dir.filePath("missing.srt")), MFT_NONE);
    EXPECT_EQ(DetectTypeBySignature(m_dir.path()), MFT_NONE);
    EXPECT_EQ(DetectTypeBySignature(QString()), MFT_NONE);
    // A readable file through the same call shows that the three answers above come from the
    // paths.
    EXPECT_EQ(DetectTypeBySignature(Write("a.srt", kSrt)), MFT_SRT);
}

TEST_F(FileTemp, MpegStreamKindFromBytes)
{
    // ps and system share their first four bytes and are told apart by what follows. m2v and m1v
    // share eight bytes, and only the next start code, B5 or B8, separates kind 4 from kind 14.
    QByteArray ps("\0\0\x01\xBA\x44\0\x04\0\x04\x01", 10);
    QByteArray system("\0\0\x01\xBA\x21\0\x01\0\x01\x80", 10);
    QByteArray m2v = QByteArray("\0\0\x01\xB3\x14\0\xF0\x13", 8) + QByteArray("\0\0\x01\xB5\x14\x8A", 6);
    QByteArray m1v = QByteArray("\0\0\x01\xB3\x14\0\xF0\x13", 8) + QByteArray("\0\0\x01\xB8\0\0", 6);
    QByteArray avc("\0\0\0\x01\x09\xF0\0\0\0\x01\x67\x64", 12);
    QByteArray pes("\0\0\x01\xE0\0\0", 6);
    EXPECT_EQ(ReadMpegStreamKindFromBytes(Write("p.mpg", ps)), 2);
    EXPECT_EQ(ReadMpegStreamKindFromBytes(Write("s.mpg", system)), 1);
    EXPECT_EQ(ReadMpegStreamKindFromBytes(Write("v.m2v", m2v)), 4);
    EXPECT_EQ(ReadMpegStreamKindFromBytes(Write("v.m1v", m1v)), 14);
    EXPECT_EQ(ReadMpegStreamKindFromBytes(Write("v.h264", avc)), 8);
    // Four packets are enough here, whereas SignatureCheck gives MFT_NONE for twenty.
    EXPECT_EQ(ReadMpegStreamKindFromBytes(Write("t.ts", TransportPackets(188, 4))), 3);
    EXPECT_EQ(ReadMpegStreamKindFromBytes(Write("x.mpg", pes)), 0);
    EXPECT_EQ(ReadMpegStreamKindFromBytes(Write("z.mpg", QByteArray())), 0);
    EXPECT_EQ(ReadMpegStreamKindFromBytes(m_dir.filePath("none.mpg")), 0);
    // Kinds 0 and 5 are not in the map, so operator[] adds them with the value 0, which is the
    // type expected for an unknown kind.
    for (int32_t kind : {1, 2, 3, 4, 8, 14, 0, 5})
        EXPECT_EQ(FileTypeForMpegStreamKind(kind),
                  (std::map<int, int> {{1, 7}, {2, 4}, {3, 5}, {4, 6}, {8, 10}, {14, 8}})[kind]) << kind;
}

TEST_F(FileTemp, RandomBytesNeverMatchAFalseSignature)
{
    // Fixed seed: the bytes are the same on every run.
    QRandomGenerator gen(1234);
    // Sizes run from 4096 to 4096 + 19 * 397 = 11639 bytes. The generator carries on from round to
    // round, so repeating a failing round means running those before it.
    for (int round = 0; round < 20; ++round) {
        QByteArray bytes(4096 + round * 397, '\0');
        for (char& c : bytes)
            c = char(gen.bounded(256));
        bytes[0] = char(0x80 | bytes[0]);  // not a printable text start
        const int32_t type = SignatureCheck(bytes).DetectType();
        // A subtitle verdict is let through as well as none; any other type fails.
        EXPECT_TRUE(type == MFT_NONE || type == MFT_SRT) << round << " " << type;
    }
}

TEST_F(FileTemp, NmeaSideText)
{
    EXPECT_TRUE(IsNmeaFile(Write("a.txt", "$GPRMC,1\r\n")));
    EXPECT_TRUE(IsNmeaFile(Write("b.txt", "$GLRMC,1\r\n")));
    EXPECT_FALSE(IsNmeaFile(Write("c.txt", "$GPGGA,1\r\n")));
    // Shorter than the sentence names accepted above, so a matching beginning is not enough.
    EXPECT_FALSE(IsNmeaFile(Write("d.txt", "$GPR")));
    EXPECT_FALSE(IsNmeaFile(m_dir.filePath("none.txt")));
    // Only the last extension is replaced, and the movie need not exist.
    EXPECT_EQ(GetSideTextFileName("/a/b/movie.take.mp4"), "/a/b/movie.take.txt");
}

struct CameraRow {
    const char* path;
    // Equal to path where the file name has nothing to swap.
    const char* paired;
    bool twoCameraName;
};

// In the rows marked true, CAM1 or CAM2 stands between underscores in the file name itself; a
// match in a directory counts for neither function. The two answers are independent: CAM1xCAM2 is
// changed to CAM1xCAM1 yet is not a two-camera name.
TEST(CameraNames, PairedNameSwapsOnlyTheFileName)
{
    const CameraRow rows[] = {
        {"/v/2024_CAM1_0001.mp4", "/v/2024_CAM2_0001.mp4", true},
        {"/v/2024_CAM2_0001.mp4", "/v/2024_CAM1_0001.mp4", true},
        {"/v/CAM1/trip_CAM1_7.avi", "/v/CAM1/trip_CAM2_7.avi", true},
        {"/CAM2/x/trip_CAM2_7.avi", "/CAM2/x/trip_CAM1_7.avi", true},
        {"/v/CAM1xCAM2.mp4", "/v/CAM1xCAM1.mp4", false},
        {"/v/plain.mp4", "/v/plain.mp4", false},
        {"/v/cam1_lower_cam2.mp4", "/v/cam1_lower_cam2.mp4", false},
        {"/v_CAM1_/plain.mp4", "/v_CAM1_/plain.mp4", false},
        {"2024_CAM1_.mp4", "2024_CAM2_.mp4", true},
    };
    for (const CameraRow& row : rows) {
        EXPECT_EQ(GetPairedCameraFileName(row.path), QString(row.paired)) << row.path;
        EXPECT_EQ(IsTwoCameraFileName(row.path), row.twoCameraName) << row.path;
    }
}

} // namespace
