// The telemetry chunks a camera appends behind the RIFF chunk of its AVI file, read from small
// files built here: the samples of each kind in file order, and files whose sizes lie rejected
// without a crash or a sample taken from them.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include "telemetry/CameraTelemetry.h"

namespace {

QByteArray Le32(uint32_t v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// A chunk as RIFF writes it: code, size, data, a pad byte after odd data. statedSize, when set,
// is written in place of the data's real size.
QByteArray Chunk(const char* code, const QByteArray& data, qint64 statedSize = -1)
{
    QByteArray b = QByteArray(code, 4) + Le32(uint32_t(statedSize < 0 ? data.size() : statedSize)) + data;
    if (data.size() % 2)
        b += '\0';
    return b;
}

// n samples of 64 bytes, each filled with its number from first on.
QByteArray Samples(int n, int first)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b += QByteArray(int(kTelemetrySampleSize), char(first + i));
    return b;
}

// A small AVI: the RIFF chunk with a header list and a "movi" list of one frame.
QByteArray Avi()
{
    const QByteArray hdrl = QByteArray("hdrl") + Chunk("avih", QByteArray(56, '\0'));
    const QByteArray movi = QByteArray("movi") + Chunk("00dc", QByteArray(7, 'x'));
    return Chunk("RIFF", QByteArray("AVI ") + Chunk("LIST", hdrl) + Chunk("LIST", movi));
}

std::vector<int> FirstBytes(const TelemetrySampleVector& samples)
{
    std::vector<int> bytes;
    for (const TelemetrySample& s : samples)
        bytes.push_back(s.front());
    return bytes;
}

class CameraTelemetry : public ::testing::Test {
protected:
    QString Write(const QByteArray& bytes)
    {
        const QString path = dir.filePath(QStringLiteral("cam%1.avi").arg(++files));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QTemporaryDir dir;
    int files = 0;
};

TEST_F(CameraTelemetry, TheChunksBehindTheRiffChunkGiveTheirSamplesInFileOrder)
{
    struct Row {
        const char* name;
        QByteArray tail;  // what follows the RIFF chunk
        std::vector<int> gps, gsensor;
        int64_t leftOver;
    };
    const Row rows[] = {
        {"no chunk behind it", {}, {}, {}, 0},
        {"one of each kind", Chunk("gps0", Samples(2, 1)) + Chunk("gsen", Samples(3, 10)), {1, 2}, {10, 11, 12}, 0},
        {"both names of each kind, in file order",
         Chunk("gpsa", Samples(1, 1)) + Chunk("gsea", Samples(1, 10)) + Chunk("gps0", Samples(1, 2)) + Chunk("gsen", Samples(1, 11)),
         {1, 2}, {10, 11}, 0},
        {"another chunk between them is passed over",
         Chunk("gps0", Samples(1, 1)) + Chunk("JUNK", QByteArray(5, 'j')) + Chunk("gps0", Samples(1, 2)), {1, 2}, {}, 0},
        {"a second RIFF chunk (an OpenDML file) is passed over",
         Chunk("RIFF", QByteArray("AVIX") + QByteArray(100, 'm')) + Chunk("gsen", Samples(1, 10)), {}, {10}, 0},
        {"bytes past the last whole sample are left out", Chunk("gps0", Samples(1, 1) + QByteArray(9, 'z')), {1}, {}, 9},
        {"an empty chunk", Chunk("gsen", {}), {}, {}, 0},
        {"a few bytes too short for a chunk header at the end", Chunk("gps0", Samples(1, 1)) + QByteArray(5, 'e'), {1}, {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CCameraTelemetryData data;
        QString error;
        ASSERT_TRUE(ReadCameraTelemetry(Write(Avi() + row.tail), data, &error)) << error.toStdString();
        EXPECT_EQ(FirstBytes(data.gps), row.gps);
        EXPECT_EQ(FirstBytes(data.gsensor), row.gsensor);
        EXPECT_EQ(data.leftOverBytes, row.leftOver);
        // A sample is taken whole: its last byte is its own.
        for (const TelemetrySample& s : data.gps)
            EXPECT_EQ(s.back(), s.front());
    }
}

TEST_F(CameraTelemetry, AFileWhoseSizesLieGivesNoSampleAndSaysWhy)
{
    const QByteArray avi = Avi();
    struct Row {
        const char* name;
        QByteArray bytes;
        const char* says;
    };
    const Row rows[] = {
        {"a chunk that states more than the file holds",
         avi + Chunk("gps0", Samples(1, 1)) + Chunk("gsen", Samples(1, 2), 0xFFFFFFF0u), "states 4294967280 bytes"},
        {"a telemetry chunk one sample short", avi + Chunk("gps0", Samples(2, 1)).chopped(64), "states 128 bytes"},
        {"an unknown chunk that runs past the end", avi + Chunk("idx1", QByteArray(16, 'i'), 1000), "\"idx1\""},
        {"no RIFF file", QByteArray("not a media file at all"), "not a RIFF file"},
        {"an empty file", QByteArray(), "not a RIFF file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CCameraTelemetryData data;
        data.gps.resize(3);  // what was there before goes too
        QString error;
        const QString path = Write(row.bytes);
        EXPECT_FALSE(ReadCameraTelemetry(path, data, &error));
        EXPECT_TRUE(data.IsEmpty());
        EXPECT_TRUE(error.startsWith(path)) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(row.says))) << error.toStdString();
    }
    CCameraTelemetryData data;
    QString error;
    EXPECT_FALSE(ReadCameraTelemetry(dir.filePath(QStringLiteral("missing.avi")), data, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(CameraTelemetry, ClearFreesTheSamples)
{
    CCameraTelemetryData data;
    ASSERT_TRUE(ReadCameraTelemetry(Write(Avi() + Chunk("gps0", Samples(40, 1)) + Chunk("gsen", Samples(40, 1))), data, nullptr));
    ASSERT_EQ(data.gps.size(), 40u);
    data.Clear();
    EXPECT_TRUE(data.IsEmpty());
    EXPECT_EQ(data.gps.capacity(), 0u);
    EXPECT_EQ(data.gsensor.capacity(), 0u);
}

}  // namespace
