#include <QtEndian>
#include <cstring>
#include <functional>

#include "Fixtures.h"
#include "ToolProcess.h"
#include "IndexTestSupport.h"
#include "media/AsfObjectReader.h"
#include "media/runs/ASFFileRepairier.h"

namespace {

// The end of the Data Object: everything after it is the index.
qint64 DataEnd(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray head = f.read(24);
    const qint64 headerSize = qint64(qFromLittleEndian<quint64>(head.constData() + 16));
    f.seek(headerSize);
    const QByteArray data = f.read(24);
    return headerSize + qint64(qFromLittleEndian<quint64>(data.constData() + 16));
}

// Frames of the first video stream as ffprobe counts them by decoding; -1 when unreadable.
int DecodedFrames(const QString& path)
{
    CToolProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                                            QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                                            QStringLiteral("stream=nb_read_frames"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        return -1;
    bool ok = false;
    const int frames = probe.readAllStandardOutput().trimmed().toInt(&ok);
    return ok ? frames : -1;
}

// Where the stream byte of each payload lies, for the layout the fixture's muxer writes (error
// correction bytes, byte stream and object numbers, 32-bit offsets, byte replicated lengths).
std::vector<qint64> PayloadStarts(const QByteArray& file)
{
    const auto* b = reinterpret_cast<const uint8_t*>(file.constData());
    const qint64 headerSize = qint64(qFromLittleEndian<quint64>(b + 16));
    const qint64 dataSize = qint64(qFromLittleEndian<quint64>(b + headerSize + 16));
    const qint64 packets = qint64(qFromLittleEndian<quint64>(b + headerSize + 40));
    const qint64 packetSize = (dataSize - 50) / packets;
    const int bytesOf[4] = {0, 1, 2, 4};
    std::vector<qint64> starts;
    for (qint64 n = 0; n < packets; ++n) {
        const qint64 base = headerSize + 50 + n * packetSize;
        qint64 at = base + ((b[base] & 0x80) ? 1 + (b[base] & 0x0F) : 0);
        const uint8_t flags = b[at];
        at += 2 + bytesOf[(flags >> 5) & 3] + bytesOf[(flags >> 1) & 3] + bytesOf[(flags >> 3) & 3] + 6;
        int count = 1, lengthType = 0;
        if (flags & 1) {
            count = b[at] & 0x3F;
            lengthType = b[at] >> 6;
            ++at;
        }
        for (int i = 0; i < count; ++i) {
            starts.push_back(at);
            at += 1 + 1 + 4;
            at += 1 + b[at];
            if (flags & 1) {
                const qint64 length = lengthType == 1 ? b[at] : qFromLittleEndian<quint16>(b + at);
                at += bytesOf[lengthType] + length;
            }
        }
    }
    return starts;
}

class AsfRepairTest : public IndexTestBase {
protected:
    // The fixture as it is, without its index, and cut inside its packets.
    QString Make(const char* variant)
    {
        const QString path = CopyFixture(QStringLiteral("asf_wmv2_wmav2.wmv"), QString::fromLatin1(variant) + QStringLiteral(".wmv"));
        const qint64 end = DataEnd(path);
        if (qstrcmp(variant, "noindex") == 0)
            QFile::resize(path, end);
        else if (qstrcmp(variant, "truncated") == 0)
            QFile::resize(path, end * 6 / 10);
        return path;
    }
};

TEST_F(AsfRepairTest, CheckVerdicts)
{
    VANTOREL_REQUIRE_FIXTURE("asf_wmv2_wmav2.wmv");
    struct Row { const char* variant; uint32_t code; CASFFileRepairier::Verdict verdict; };
    const Row rows[] = {{"good", ASF_CHECK_OK, CASFFileRepairier::Verdict::Good},
                        {"noindex", ASF_CHECK_NO_INDEX, CASFFileRepairier::Verdict::NeedsRepair},
                        {"truncated", ASF_CHECK_TRUNCATED, CASFFileRepairier::Verdict::NeedsRepair}};
    for (const Row& row : rows) {
        CASFFileRepairier repairier;
        int last = -1;
        ASSERT_TRUE(repairier.Open(Make(row.variant), [&](int percent) { last = percent; return false; })) << row.variant;
        EXPECT_GT(repairier.GetDuration(), 0u);
        EXPECT_TRUE(repairier.Check(true));
        while (!repairier.IsDone())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(repairier.GetCheckCode(), row.code) << row.variant;
        EXPECT_EQ(repairier.GetVerdict(), row.verdict) << row.variant;
        if (row.code == ASF_CHECK_OK) {
            EXPECT_EQ(last, 100);
        }
    }
}

TEST_F(AsfRepairTest, OtherWellFormedFilesPass)
{
    for (const char* name : {"asf_wmv1_wmav2.wmv", "asf_wmv2_loop.wmv"}) {
        if (!FixtureExists(QString::fromLatin1(name)))
            continue;
        EXPECT_EQ(CheckAsfIndex(FixturePath(QString::fromLatin1(name)), {}), ASF_CHECK_OK) << name;
    }
}

TEST_F(AsfRepairTest, VideoThatDoesNotStartOnAKeyFrameOrSkipsObjects)
{
    VANTOREL_REQUIRE_FIXTURE("asf_wmv2_wmav2.wmv");
    QFile fixture(FixturePath(QStringLiteral("asf_wmv2_wmav2.wmv")));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray good = fixture.readAll();
    const std::vector<qint64> starts = PayloadStarts(good);
    // The video stream is the one whose first payload is a key frame.
    qint64 firstVideo = -1;
    for (qint64 at : starts)
        if (uint8_t(good[at]) & 0x80) {
            firstVideo = at;
            break;
        }
    ASSERT_GE(firstVideo, 0);
    const uint8_t video = uint8_t(good[firstVideo]) & 0x7F;
    std::vector<qint64> videoPayloads;
    for (qint64 at : starts)
        if ((uint8_t(good[at]) & 0x7F) == video)
            videoPayloads.push_back(at);
    ASSERT_GT(videoPayloads.size(), 20u);

    struct Row { const char* name; std::function<void(QByteArray&)> damage; uint32_t code; };
    const Row rows[] = {
        {"non-key first", [&](QByteArray& f) { f[firstVideo] = char(video); }, ASF_CHECK_NO_KEY_FRAME_FIRST},
        // Objects from the middle on numbered 5 further: a jump the walk cannot accept.
        {"jump", [&](QByteArray& f) {
             for (size_t i = videoPayloads.size() / 2; i < videoPayloads.size(); ++i)
                 f[videoPayloads[i] + 1] = char(uint8_t(f[videoPayloads[i] + 1]) + 5);
         }, ASF_CHECK_OBJECT_NUMBER_JUMP},
        // Numbered 2 further: a dropped object ends the walk without a finding.
        {"step of two", [&](QByteArray& f) {
             for (size_t i = videoPayloads.size() / 2; i < videoPayloads.size(); ++i)
                 f[videoPayloads[i] + 1] = char(uint8_t(f[videoPayloads[i] + 1]) + 1);
         }, ASF_CHECK_OK}};
    for (const Row& row : rows) {
        QByteArray bytes = good;
        row.damage(bytes);
        const QString path = MediaDir() + QStringLiteral("/%1.wmv").arg(QString::fromLatin1(row.name));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        EXPECT_EQ(CheckAsfIndex(path, {}), row.code) << row.name;
    }
}

TEST_F(AsfRepairTest, CancelledCheckIsUnknownNotGood)
{
    VANTOREL_REQUIRE_FIXTURE("asf_wmv2_wmav2.wmv");
    CASFFileRepairier repairier;
    ASSERT_TRUE(repairier.Open(Make("noindex"), [](int) { return true; }));
    EXPECT_FALSE(repairier.Check(false));
    EXPECT_EQ(repairier.GetCheckCode(), ASF_CHECK_CANCELLED);
    EXPECT_EQ(repairier.GetVerdict(), CASFFileRepairier::Verdict::Unknown);
    EXPECT_FALSE(repairier.NeedsRepair());
}

TEST_F(AsfRepairTest, NotAnAsfFileIsRefused)
{
    const QString path = MediaDir() + QStringLiteral("/fake.wmv");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    CASFFileRepairier repairier;
    EXPECT_FALSE(repairier.Open(path));
    EXPECT_EQ(CheckAsfIndex(path, {}), ASF_CHECK_CANNOT_READ);
    EXPECT_EQ(CheckAsfIndex(MediaDir() + QStringLiteral("/missing.wmv"), {}), ASF_CHECK_CANNOT_READ);
}

// A header that names packets larger than the file (a crafted file of a few hundred bytes) once
// had the check allocate a packet buffer of gigabytes, or throw on a worker that caught nothing.
TEST_F(AsfRepairTest, HeaderNamingPacketsLargerThanTheFileIsRefused)
{
    VANTOREL_REQUIRE_FIXTURE("asf_wmv2_wmav2.wmv");
    QFile fixture(FixturePath(QStringLiteral("asf_wmv2_wmav2.wmv")));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray good = fixture.readAll();
    const qint64 headerSize = qint64(qFromLittleEndian<quint64>(good.constData() + 16));
    // The header and the Data Object's head only: no packet follows.
    const QByteArray head = good.left(headerSize + 50);
    QByteArray propsId(16, 0);
    qToLittleEndian<quint32>(ASF_File_Properties_Object.Data1, propsId.data());
    qToLittleEndian<quint16>(ASF_File_Properties_Object.Data2, propsId.data() + 4);
    qToLittleEndian<quint16>(ASF_File_Properties_Object.Data3, propsId.data() + 6);
    memcpy(propsId.data() + 8, ASF_File_Properties_Object.Data4, 8);
    const qsizetype props = head.indexOf(propsId);
    ASSERT_GT(props, 0);

    struct Row { const char* name; quint32 packetSize; quint64 packets; uint32_t code; };
    const Row rows[] = {
        {"4 GB packets, none declared", 0xFFFFFFFFu, 0, ASF_CHECK_CANNOT_READ},
        {"2 GB packets, one declared", 0x80000000u, 1, ASF_CHECK_CANNOT_READ},
        // A count whose product with the size wraps to nothing is still more than the file holds.
        {"wrapping count", 64, quint64(1) << 58, ASF_CHECK_TRUNCATED}};
    for (const Row& row : rows) {
        QByteArray bytes = head;
        qToLittleEndian<quint32>(row.packetSize, bytes.data() + props + 92);
        qToLittleEndian<quint32>(row.packetSize, bytes.data() + props + 96);
        qToLittleEndian<quint64>(50, bytes.data() + headerSize + 16);  // the Data Object ends with its head
        qToLittleEndian<quint64>(row.packets, bytes.data() + headerSize + 40);
        const QString path = MediaDir() + QStringLiteral("/%1.wmv").arg(QString::fromLatin1(row.name));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        EXPECT_EQ(CheckAsfIndex(path, {}), row.code) << row.name;
    }
}

// An object after the data whose size wraps the file offset once sent the walk over the top-level
// objects back to the one before it, for ever.
TEST_F(AsfRepairTest, ObjectSizeThatWrapsTheOffsetEndsTheWalk)
{
    VANTOREL_REQUIRE_FIXTURE("asf_wmv2_wmav2.wmv");
    QFile fixture(FixturePath(QStringLiteral("asf_wmv2_wmav2.wmv")));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray good = fixture.readAll();
    const qint64 headerSize = qint64(qFromLittleEndian<quint64>(good.constData() + 16));
    QByteArray bytes = good.left(headerSize + 50);
    QByteArray propsId(16, 0);
    qToLittleEndian<quint32>(ASF_File_Properties_Object.Data1, propsId.data());
    qToLittleEndian<quint16>(ASF_File_Properties_Object.Data2, propsId.data() + 4);
    qToLittleEndian<quint16>(ASF_File_Properties_Object.Data3, propsId.data() + 6);
    memcpy(propsId.data() + 8, ASF_File_Properties_Object.Data4, 8);
    const qsizetype props = bytes.indexOf(propsId);
    ASSERT_GT(props, 0);
    qToLittleEndian<quint32>(32, bytes.data() + props + 92);  // packets no larger than this small file
    qToLittleEndian<quint32>(32, bytes.data() + props + 96);
    qToLittleEndian<quint64>(50 + 24, bytes.data() + headerSize + 16);  // the data holds one small object
    qToLittleEndian<quint64>(0, bytes.data() + headerSize + 40);
    QByteArray object(24, 0);
    qToLittleEndian<quint64>(24, object.data() + 16);
    bytes += object;  // inside the data, where the walk steps back to
    qToLittleEndian<quint64>(~quint64(0) - 23, object.data() + 16);
    bytes += object;  // after the data: its size steps the walk back by 24 bytes
    const QString path = MediaDir() + QStringLiteral("/wrapping.wmv");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    const uint32_t verdict = CheckAsfIndex(path, {});
    EXPECT_NE(verdict, ASF_CHECK_OK);
}

TEST_F(AsfRepairTest, RepairWritesANewPlayableIndexedFile)
{
    VANTOREL_REQUIRE_FIXTURE("asf_wmv2_wmav2.wmv");
    const QString source = Make("noindex");
    const QByteArray before = [&] { QFile f(source); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    const QString output = MediaDir() + QStringLiteral("/repaired.wmv");
    CASFFileRepairier repairier;
    ASSERT_TRUE(repairier.Open(source));
    EXPECT_TRUE(repairier.Check(false));
    EXPECT_TRUE(repairier.Repair(output, false)) << qPrintable(repairier.GetError());
    EXPECT_TRUE(repairier.RepairSucceeded());
    EXPECT_EQ(CheckAsfIndex(output, {}), ASF_CHECK_OK);
    EXPECT_EQ(DecodedFrames(output), DecodedFrames(FixturePath(QStringLiteral("asf_wmv2_wmav2.wmv"))));
    EXPECT_GT(DecodedFrames(output), 0);
    // The source stays as it was.
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

TEST_F(AsfRepairTest, RepairNeverWritesOverItsSource)
{
    VANTOREL_REQUIRE_FIXTURE("asf_wmv2_wmav2.wmv");
    const QString source = Make("noindex");
    const qint64 size = QFileInfo(source).size();
    CASFFileRepairier repairier;
    ASSERT_TRUE(repairier.Open(source));
    EXPECT_FALSE(repairier.Repair(source, false));
    EXPECT_FALSE(repairier.RepairSucceeded());
    EXPECT_FALSE(repairier.GetError().isEmpty());
    EXPECT_EQ(QFileInfo(source).size(), size);
}

} // namespace

namespace {

QByteArray GuidBytes(const GUID& id)
{
    QByteArray bytes(16, 0);
    qToLittleEndian<quint32>(id.Data1, bytes.data());
    qToLittleEndian<quint16>(id.Data2, bytes.data() + 4);
    qToLittleEndian<quint16>(id.Data3, bytes.data() + 6);
    memcpy(bytes.data() + 8, id.Data4, 8);
    return bytes;
}

// A child object of the Header Object, put at its end: the header's size and count grow.
QByteArray WithHeaderObject(QByteArray file, const GUID& id, const QByteArray& body)
{
    QByteArray object = GuidBytes(id) + QByteArray(8, 0) + body;
    qToLittleEndian<quint64>(quint64(object.size()), object.data() + 16);
    const quint64 headerSize = qFromLittleEndian<quint64>(file.constData() + 16);
    file.insert(qsizetype(headerSize), object);
    qToLittleEndian<quint64>(headerSize + quint64(object.size()), file.data() + 16);
    qToLittleEndian<quint32>(qFromLittleEndian<quint32>(file.constData() + 24) + 1, file.data() + 24);
    return file;
}

// A Marker Object with one nameless marker at a presentation time in 100-ns units.
QByteArray MarkerBody(quint64 time)
{
    QByteArray body(16 + 8, 0);  // reserved GUID, count, reserved, name length 0
    qToLittleEndian<quint32>(1, body.data() + 16);
    QByteArray marker(30, 0);
    qToLittleEndian<quint64>(time, marker.data() + 8);
    qToLittleEndian<quint16>(12, marker.data() + 16);  // send time, flags, description length 0
    return body + marker;
}

// A Script Command Object with one type ("URL") and one command at a time in milliseconds.
QByteArray ScriptCommandBody(quint32 time)
{
    QByteArray body(16 + 4, 0);
    qToLittleEndian<quint16>(1, body.data() + 16);
    qToLittleEndian<quint16>(1, body.data() + 18);
    QByteArray type(2 + 6, 0);
    qToLittleEndian<quint16>(3, type.data());
    memcpy(type.data() + 2, "U\0R\0L\0", 6);
    QByteArray command(8, 0);
    qToLittleEndian<quint32>(time, command.data());
    return body + type + command;
}

} // namespace

// Markers and script commands count their times with the preroll in: one inside the preroll
// points before the file's first sample, and the file is offered for repair.
TEST_F(AsfRepairTest, HeaderEntriesWithinThePrerollAskForARepair)
{
    VANTOREL_REQUIRE_FIXTURE("asf_wmv2_wmav2.wmv");
    const QString fixturePath = FixturePath(QStringLiteral("asf_wmv2_wmav2.wmv"));
    uint64_t duration = 0, preroll = 0;
    ASSERT_TRUE(ReadAsfPlayDuration(fixturePath, duration, &preroll));
    ASSERT_GT(preroll, 0u);
    QFile fixture(fixturePath);
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray good = fixture.readAll();
    const GUID marker {0xF487CD01, 0xA951, 0x11CF, {0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
    const GUID script {0x1EFB1A30, 0x0B62, 0x11D0, {0xA3, 0x9B, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0xF6}};
    struct Row {
        const char* name;
        QByteArray file;
        uint32_t code;
    };
    const Row rows[] = {
        {"marker at the preroll's end", WithHeaderObject(good, marker, MarkerBody(preroll * 10000)), ASF_CHECK_OK},
        {"marker within the preroll", WithHeaderObject(good, marker, MarkerBody(preroll * 10000 - 10000)),
         ASF_CHECK_BELOW_BUFFER_WINDOW},
        {"script command at the preroll's end", WithHeaderObject(good, script, ScriptCommandBody(quint32(preroll))), ASF_CHECK_OK},
        {"script command at 0", WithHeaderObject(good, script, ScriptCommandBody(0)), ASF_CHECK_BELOW_BUFFER_WINDOW},
    };
    for (const Row& row : rows) {
        const QString path = MediaDir() + QStringLiteral("/%1.wmv").arg(QString::fromLatin1(row.name));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(row.file);
        out.close();
        CASFFileRepairier repairier;
        ASSERT_TRUE(repairier.Open(path)) << row.name;
        EXPECT_EQ(repairier.Check(false), row.code != ASF_CHECK_OK) << row.name;
        EXPECT_EQ(repairier.GetCheckCode(), row.code) << row.name;
    }
}
