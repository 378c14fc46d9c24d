/*
 * Checks how GPS positions are read out of NMEA text at three levels: the time of one sentence,
 * the full parse of one position sentence, and a whole log turned into timed fixes and then into a
 * track. Sentence() builds lines with a matching checksum, so a row can be wrong in one chosen way
 * while its sum stays right. The log tests go through a temporary directory, where Write() stores
 * the bytes and the readers open them by path. Times are counts of 100 ns, so one second is
 * 10000000.
 */
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

#include "media/NmeaLog.h"
#include "telemetry/GpsLogTrack.h"

namespace {

// The checksum is the XOR of the characters between '$' and '*', written as two upper-case hex
// digits. The padding matters for small sums: 0x0A prints as "a" and has to become "0A".
QByteArray Sentence(const QByteArray& body)
{
    unsigned char x = 0;
    for (char c : body)
        x ^= static_cast<unsigned char>(c);
    return '$' + body + '*' + QByteArray::number(x, 16).toUpper().rightJustified(2, '0') + "\r\n";
}

TEST(NmeaLog, SentenceTimes)
{
    const struct {
        QByteArray line;
        double seconds;  // negative: no time
    } rows[] = {
        {Sentence("GPRMC,235959.25,A,4807.038,N,01131.000,E,0.0,0.0,311226,,,A"), 86399.25},
        {Sentence("GNGGA,000001,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), 1.0},
        {Sentence("GPGLL,4807.038,N,01131.000,E,101010.5,A,A"), 36610.5},
        {"$GPZDA,120000.00,01,01,2026,00,00\n", 43200.0},  // no checksum: taken as it is
        {Sentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1"), -1},
        {Sentence("GPRMC,,V,,,,,,,,,,N"), -1},
        {Sentence("GPRMC,246000.00,A,4807.038,N,01131.000,E,0.0,0.0,311226,,,A"), -1},
        {"$GPRMC,120000.00,A*7\r\n", -1},
        {"GPRMC,120000.00,A\r\n", -1},
        {"$", -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line.toStdString());
        const std::optional<int64_t> t = NmeaTimeOfDay(row.line);
        if (row.seconds < 0) {
            EXPECT_FALSE(t.has_value());
        } else {
            // Ends the test here if there is no time, before the empty optional would be
            // dereferenced.
            ASSERT_TRUE(t.has_value());
            // For 101010.5 the row holds 10 * 3600 + 10 * 60 + 10.5 = 36610.5 s, so 366105000000
            // is expected.
            EXPECT_EQ(*t, llround(row.seconds * 1e7));
        }
    }
}

TEST(NmeaLog, PositionSentences)
{
    const QByteArray rmc = Sentence("GPRMC,120000.50,A,4807.038,N,01131.000,E,10.0,84.4,311226,,,A");
    QByteArray wrongSum = rmc;
    // The line ends in two hex digits, CR and LF, so size - 3 is the last checksum digit. A '0'
    // turns into '1' and anything else into '0', which makes the sum wrong whatever it was.
    wrongSum[wrongSum.size() - 3] = wrongSum[wrongSum.size() - 3] == '0' ? '1' : '0';
    const struct {
        const char* name;
        QByteArray line;
        // Rows with false here leave the later fields at their defaults, because the loop moves on
        // before comparing them.
        bool parsed;
        bool isRmc = false;
        double latitude = 0, longitude = 0, course = 0, speed = 0, altitude = 0;
        bool courseGiven = false;  // a heading, not a course left empty
    } rows[] = {
        {"Rmc", rmc, true, true, 48.1173, 11.516666666666667, 84.4, 18.52, 0, true},
        {"GlonassRmcSouthWest", Sentence("GLRMC,000000,A,3351.000,S,15112.600,W,0.5,359.9,010127,,"), true, true,
         -33.85, -151.21, 359.9, 0.926, 0, true},
        {"RmcStandingStillWithoutCourse", Sentence("GPRMC,000000,A,0000.000,N,00000.000,E,,,010127,,"), true, true, 0,
         0, 0, 0, 0},
        {"Gga", Sentence("GPGGA,120000,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"), true, false, 48.1173,
         11.516666666666667, 0, 0, 545.4},
        {"VoidRmc", Sentence("GPRMC,120000,V,4807.038,N,01131.000,E,10.0,84.4,311226,,,A"), false},
        {"GgaWithoutFix", Sentence("GPGGA,120000,4807.038,N,01131.000,E,0,00,,,M,,M,,"), false},
        {"ChecksumWrong", wrongSum, false},
        {"TornLine", "$GPRMC,120000.50,A,4807.0", false},
        {"TornChecksummedLine", Sentence("GPRMC,120000.50,A,4807.038,N"), false},
        {"Empty", "", false},
        {"MinutesPastSixty", Sentence("GPRMC,120000,A,4875.000,N,01131.000,E,1.0,1.0,311226,,"), false},
        {"NoHemisphere", Sentence("GPRMC,120000,A,4807.038,,01131.000,E,1.0,1.0,311226,,"), false},
        {"TextSpeed", Sentence("GPRMC,120000,A,4807.038,N,01131.000,E,fast,1.0,311226,,"), false},
        {"OtherSentence", Sentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1"), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<NmeaSentence> s = ParseNmeaSentence(row.line);
        ASSERT_EQ(s.has_value(), row.parsed);
        if (!s)
            continue;
        EXPECT_EQ(s->isRmc, row.isRmc);
        // Degrees and minutes become decimal degrees, south and west negative: 4807.038 N is 48 +
        // 7.038 / 60 = 48.1173, and 15112.600 W is -(151 + 12.6 / 60) = -151.21.
        EXPECT_NEAR(s->fix.latitude, row.latitude, 1e-9);
        EXPECT_NEAR(s->fix.longitude, row.longitude, 1e-9);
        EXPECT_NEAR(s->fix.course, row.course, 1e-9);
        // Knots in the sentence, km/h in the fix: 10.0 * 1.852 = 18.52.
        EXPECT_NEAR(s->fix.speed, row.speed, 1e-9);
        EXPECT_NEAR(s->fix.altitude, row.altitude, 1e-9);
        EXPECT_EQ(s->fix.courseGiven, row.courseGiven);
    }
    EXPECT_EQ(ParseNmeaSentence(rmc)->timeOfDay, (12 * 3600) * 10000000LL + 5000000);
}

class NmeaLogFile : public ::testing::Test {
protected:
    // The name is fixed, so a second call in one test replaces the first log. The file is flushed
    // and closed when f goes out of scope, before the caller passes the path to a reader.
    QString Write(const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("log.txt"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QTemporaryDir m_dir;
};

TEST_F(NmeaLogFile, FixesTimedFromTheFirstSentenceWithTheirAltitude)
{
    // The first GGA sets time zero at 23:59:59 and gives the first fix its altitude. The RMC at
    // 000000 is one second later, not a day earlier, and takes 12.5 from the GGA that follows it.
    // The torn line and the repeated time add no fix, and the last RMC, at 2.5 s, keeps 12.5.
    const QByteArray log = Sentence("GPGGA,235959,0000.000,N,00000.000,E,1,08,0.9,10.0,M,0,M,,")
                           + Sentence("GPRMC,235959,A,0000.000,N,00000.000,E,0.0,0.0,311226,,")
                           + Sentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1")
                           + Sentence("GPRMC,000000,A,0000.600,N,00000.000,E,1.0,0.0,010127,,")  // past midnight
                           + Sentence("GPGGA,000000,0000.600,N,00000.000,E,1,08,0.9,12.5,M,0,M,,")
                           + "$GPRMC,000001,A,0001.2\r\n"                                       // torn
                           + Sentence("GPRMC,000000,A,0009.000,N,00000.000,E,1.0,0.0,010127,,")  // same time
                           + Sentence("GPRMC,000001.5,A,0001.200,N,00000.000,E,2.0,5.0,010127,,");
    QString error;
    const std::vector<NmeaFix> fixes = ReadNmeaLog(Write(log), &error);
    EXPECT_TRUE(error.isEmpty());
    ASSERT_EQ(fixes.size(), 3u);
    const struct {
        int64_t time;
        double latitude, altitude;
    } expected[] = {{0, 0, 10.0}, {10000000, 0.01, 12.5}, {25000000, 0.02, 12.5}};
    for (size_t i = 0; i < fixes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fixes[i].time, expected[i].time);
        EXPECT_NEAR(fixes[i].latitude, expected[i].latitude, 1e-12);
        EXPECT_DOUBLE_EQ(fixes[i].altitude, expected[i].altitude);
    }
    // Reads the same log.txt again, which the Write() call above left in the directory.
    const std::unique_ptr<CGPSTrack> track = ReadNmeaTrack(m_dir.filePath(QStringLiteral("log.txt")));
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(track->Positions().size(), 3u);
    EXPECT_DOUBLE_EQ(track->Positions().at(25000000).speed, 2 * 1.852);
    EXPECT_DOUBLE_EQ(track->Positions().at(25000000).course, 5);
}

TEST_F(NmeaLogFile, NothingReadableSaysWhy)
{
    for (const QByteArray& log : {QByteArray(), QByteArray("$GPRMC,1\r\nnot a log at all\r\n")}) {
        // Declared inside the loop so that the first log's message cannot pass for the second's.
        QString error;
        EXPECT_TRUE(ReadNmeaLog(Write(log), &error).empty());
        EXPECT_TRUE(error.contains(QStringLiteral("log.txt"))) << error.toStdString();
    }
    QString error;
    EXPECT_EQ(ReadNmeaTrack(m_dir.filePath(QStringLiteral("missing.txt")), &error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("missing.txt"))) << error.toStdString();
}

} // namespace
