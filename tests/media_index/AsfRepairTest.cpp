#include <QProcess>
#include <QtEndian>

#include "Fixtures.h"
#include "IndexTestSupport.h"
#include "media/ASFFileRepairier.h"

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
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                                            QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                                            QStringLiteral("stream=nb_read_frames"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        return -1;
    bool ok = false;
    const int frames = probe.readAllStandardOutput().trimmed().toInt(&ok);
    return ok ? frames : -1;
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
