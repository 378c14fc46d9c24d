// Broken media must give a clean failure value: truncated files, sizes and counts from the
// file that point past its end, and byte noise over the headers.
#include <gtest/gtest.h>

#include <QBuffer>
#include <functional>
#include <random>

#include "Fixtures.h"
#include "TestSupport.h"
#include "media/AsfObjectReader.h"
#include "media/AviHeaderReader.h"
#include "media/H264Sps.h"
#include "media/ParseFrame.h"
#include "media/SubtitleStreamReader.h"

namespace {

enum class Reader { Asf, Avi };

// Runs one reader over a private copy of the bytes and returns its open result. The expectations
// inside are non-fatal, so the result still reaches the caller, which judges it separately.
HRESULT RunReader(Reader kind, QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    HRESULT hr = E_UNEXPECTED;
    if (kind == Reader::Asf) {
        AsfObjectReader reader(&buffer, &hr);
        bool isAsf = false;
        reader.IsAsf(&isAsf);
        uint32_t size = 0;
        const uint64_t offset = reader.FindHeaderObject(ASF_File_Properties_Object, &size);
        // Holds for a failed lookup too, because that answers 0.
        EXPECT_LE(offset, static_cast<uint64_t>(bytes.size()));
    } else {
        AviHeaderReader reader(&buffer, &hr);
        // Every stored header came from a chunk of at least 8 bytes in the file.
        const size_t stored = reader.VideoStreamHeaders().size() + reader.AudioStreamHeaders().size();
        EXPECT_LE(stored * 8, static_cast<size_t>(bytes.size()));
    }
    return hr;
}

// Overwrites in place and stops at the end of the array, so a value written near the end is cut
// short and the size never changes. The position must not be negative.
void PutLe32At(QByteArray& bytes, qsizetype at, uint32_t v)
{
    for (int i = 0; i < 4 && at + i < bytes.size(); ++i)
        bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Gives the first occurrence, so "strh" means the first stream's header. A missing code gives -1,
// and the rows below add offsets without checking for it.
qsizetype Find(const QByteArray& bytes, const char* what)
{
    return bytes.indexOf(what);
}

} // namespace

struct CorruptRow {
    const char* name;
    const char* fixture;
    Reader reader;
    // Edits the loaded fixture in place before the reader sees it.
    std::function<void(QByteArray&)> damage;
    HRESULT expected;
};

class CorruptInput : public ::testing::TestWithParam<CorruptRow> {};

TEST_P(CorruptInput, FailsCleanly)
{
    const CorruptRow& row = GetParam();
    VANTOREL_REQUIRE_FIXTURE(QString::fromLatin1(row.fixture));
    QByteArray bytes = ReadWholeFile(FixturePath(QString::fromLatin1(row.fixture)));
    ASSERT_FALSE(bytes.isEmpty());
    row.damage(bytes);
    EXPECT_EQ(RunReader(row.reader, bytes), row.expected);
}

// ASF offsets start from the 30-byte header object: its child count is at 24, and the first
// child's 64-bit size is at 46, written as two 32-bit halves. Cutting at 30 + 24 + 50 leaves 50 of
// the 80 field bytes. In AVI a chunk's size follows its code, hence the + 4, and cutting at + 20
// keeps the 8-byte chunk header and 12 bytes of data. Renaming the first strl to movi ends the
// walk before any stream header has been stored.
INSTANTIATE_TEST_SUITE_P(Media, CorruptInput, ::testing::Values(
    CorruptRow {"asf_intact", "asf_wmv2_wmav2.wmv", Reader::Asf, [](QByteArray&) {}, S_OK},
    CorruptRow {"asf_empty", "asf_wmv2_wmav2.wmv", Reader::Asf, [](QByteArray& b) { b.clear(); }, E_FAIL},
    CorruptRow {"asf_cut_inside_header_object", "asf_wmv2_wmav2.wmv", Reader::Asf,
                [](QByteArray& b) { b.truncate(29); }, E_FAIL},
    CorruptRow {"asf_cut_inside_file_properties", "asf_wmv2_wmav2.wmv", Reader::Asf,
                [](QByteArray& b) { b.truncate(30 + 24 + 50); }, E_FAIL},
    // The writer puts File Properties first among the header's children.
    CorruptRow {"asf_file_properties_size_zero", "asf_wmv2_wmav2.wmv", Reader::Asf,
                [](QByteArray& b) { PutLe32At(b, 30 + 16, 0); PutLe32At(b, 30 + 20, 0); }, E_FAIL},
    CorruptRow {"asf_file_properties_size_huge", "asf_wmv2_wmav2.wmv", Reader::Asf,
                [](QByteArray& b) { PutLe32At(b, 30 + 16, 0xFFFFFFF0u); PutLe32At(b, 30 + 20, 0xFFFFFFFFu); }, E_FAIL},
    CorruptRow {"asf_file_properties_id_damaged_later_child_size_huge", "asf_wmv2_wmav2.wmv", Reader::Asf,
                [](QByteArray& b) {
                    // Flipping the first id byte hides File Properties, so the open has nothing to
                    // validate and the walk goes on to the next child.
                    b[30] = static_cast<char>(b[30] ^ 0xFF);
                    // File Properties takes 104 bytes, so the second child starts at 134 and its
                    // size field at 150.
                    PutLe32At(b, 30 + 104 + 16, 0xFFFFFFF0u);
                }, S_OK},
    CorruptRow {"asf_object_count_huge", "asf_wmv2_wmav2.wmv", Reader::Asf,
                [](QByteArray& b) { b.truncate(2000); PutLe32At(b, 24, 0xFFFFFFFFu); }, S_OK},
    CorruptRow {"avi_intact", "avi_mpeg4_mp3.avi", Reader::Avi, [](QByteArray&) {}, S_OK},
    CorruptRow {"avi_cut_in_riff_header", "avi_mpeg4_mp3.avi", Reader::Avi,
                [](QByteArray& b) { b.truncate(11); }, E_FAIL},
    CorruptRow {"avi_cut_in_first_stream_header", "avi_mpeg4_mp3.avi", Reader::Avi,
                [](QByteArray& b) { b.truncate(Find(b, "strh") + 20); }, E_FAIL},
    CorruptRow {"avi_strh_size_huge", "avi_mpeg4_mp3.avi", Reader::Avi,
                [](QByteArray& b) { PutLe32At(b, Find(b, "strh") + 4, 0xFFFFFFFFu); }, S_OK},
    CorruptRow {"avi_avih_size_huge", "avi_mpeg4_mp3.avi", Reader::Avi,
                [](QByteArray& b) { PutLe32At(b, Find(b, "avih") + 4, 0xFFFFFFFEu); }, S_OK},
    CorruptRow {"avi_strl_marked_movi", "avi_mpeg4_mp3.avi", Reader::Avi,
                [](QByteArray& b) { b.replace(Find(b, "strl"), 4, "movi"); }, E_FAIL}),
    [](const ::testing::TestParamInfo<CorruptRow>& info) { return std::string(info.param.name); });

// Random damage over the header bytes: any outcome is fine as long as it is a clean value.
TEST(CorruptInput, ByteNoiseOverHeadersNeverEscapesTheReaders)
{
    struct Source {
        const char* fixture;
        int kind;  // 0 ASF, 1 AVI, 2 MPEG audio, 3 H.264, 4 GAB2 (built)
    };
    const Source sources[] = {{"asf_wmv2_wmav2.wmv", 0}, {"avi_mpeg4_mp3.avi", 1}, {"audio_plain.mp3", 2},
                              {"video_h264.h264", 3}};
    // A fixed seed makes failures repeatable. The generator is shared by all sources, so a skipped
    // fixture changes the damage done to the ones after it.
    std::mt19937 random(20261212);
    for (const Source& source : sources) {
        if (!FixtureExists(source.fixture))
            continue;
        const QByteArray original = ReadWholeFile(FixturePath(source.fixture)).left(16384);
        for (int round = 0; round < 300; ++round) {
            QByteArray bytes = original;
            const int edits = 1 + static_cast<int>(random() % 8);
            // Keeps the edits within the first 1024 bytes, where the headers are. It is used as a
            // divisor below, so a fixture must not be empty.
            const qsizetype span = std::min<qsizetype>(bytes.size(), 1024);
            for (int e = 0; e < edits; ++e) {
                const qsizetype at = static_cast<qsizetype>(random() % static_cast<uint32_t>(span));
                // Values at the edges of size checks: 23 and 24 lie on either side of the ASF
                // child header size, and 0x7FFFFFFF and 0x80000000 on either side of the signed
                // limit.
                static const uint32_t extremes[] = {0, 1, 3, 23, 24, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
                if (random() & 1)
                    bytes[at] = static_cast<char>(random());
                else
                    PutLe32At(bytes, at, extremes[random() % 8]);
            }
            // The + 1 lets the new length be anything from 0 up to the full size.
            bytes.truncate(static_cast<qsizetype>(random() % static_cast<uint32_t>(bytes.size() + 1)));
            // Taken after the last change to bytes, since editing a QByteArray can move its
            // storage.
            const BYTE* data = reinterpret_cast<const BYTE*>(bytes.constData());
            const uint32_t size = static_cast<uint32_t>(bytes.size());
            switch (source.kind) {
            case 0:
            case 1: {
                const HRESULT hr = RunReader(source.kind == 0 ? Reader::Asf : Reader::Avi, bytes);
                EXPECT_TRUE(hr == S_OK || hr == E_FAIL) << source.fixture << " round " << round;
                break;
            }
            case 2: {
                CParseFrame frame;
                tagMPAFRAMEINFO info;
                int32_t at = 0;
                // Walks from frame to frame over the damaged data. The counter bounds the loop,
                // although each step should already move forward.
                for (int guard = 0; guard < 100000 && at < static_cast<int32_t>(size); ++guard) {
                    frame.FindFrame(info, data, static_cast<int32_t>(size), at, tagMPAFRAMEINFO {});
                    if (info.offset < 0)
                        break;
                    // A reported frame must have its four header bytes inside the buffer, though
                    // its body may run past the end.
                    ASSERT_LE(info.offset + 4, static_cast<int32_t>(size));
                    // A length of zero would leave the search on the same frame.
                    ASSERT_GT(info.frameLength, 0);
                    at = info.offset + info.frameLength;
                }
                break;
            }
            case 3: {
                tagH264SPS sps = MakeEmptyH264Sps();
                const HRESULT hr = ParseSpsFromBuffer(data, size, &sps, 0);
                EXPECT_TRUE(hr == S_OK || hr == E_FAIL);
                int64_t duration = 0;
                const HRESULT d = GetFrameDurationFromSps(data, size, &duration);
                EXPECT_TRUE(d == S_OK || d == E_FAIL);
                // The duration is judged only when the call reports success.
                if (d == S_OK) {
                    EXPECT_GE(duration, 0);
                }
                break;
            }
            }
        }
    }
}

TEST(CorruptInput, TruncatedGab2BlocksAreRefused)
{
    QByteArray block = "GAB2";
    block.append("\0\2\0", 3);
    // Four bytes hold "ab" in UTF-16 without a terminator.
    PutLe32(block, 4);
    block.append("a\0b\0", 4);
    PutLe16(block, 4);
    const QByteArray text = "1\n00:00:01,000 --> 00:00:02,000\nHi\n";
    PutLe32(block, static_cast<uint32_t>(text.size()));
    block += text;
    SubtitleStreamReader reader;
    // Tries each proper prefix, from empty to one byte short. A cut inside the text is refused as
    // well, because the declared text size then runs past the buffer.
    for (qsizetype cut = 0; cut < block.size(); ++cut) {
        EXPECT_FALSE(reader.Parse(reinterpret_cast<const BYTE*>(block.constData()), static_cast<uint32_t>(cut))) << cut;
        EXPECT_TRUE(reader.GetData().isEmpty());
    }
    // The whole block parses with the same reader, so the refusals came from the cuts and the
    // earlier failures do not block a later success.
    EXPECT_TRUE(reader.Parse(reinterpret_cast<const BYTE*>(block.constData()), static_cast<uint32_t>(block.size())));
}
