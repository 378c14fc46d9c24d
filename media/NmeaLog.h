#pragma once
// NMEA 0183 text logs as action cameras write them beside their videos: the sentence checks,
// the time of day a sentence carries and the positions of a whole log. Used by the GPS log
// writer of the engine and by the telemetry store.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// The UTC time of day a sentence carries (100-ns units from midnight), when it has one and its
// checksum, if any, holds. line may end with its line break.
std::optional<int64_t> NmeaTimeOfDay(const QByteArray& line);

// A log's media time, sentence by sentence: 0 at its first timed sentence, running on across
// midnight (a time of day half a day before the last one is taken as the next day's).
class CNmeaClock {
public:
    // The media time of a sentence at this time of day.
    int64_t Next(int64_t timeOfDay);

private:
    std::optional<int64_t> m_origin, m_last;
    int64_t m_day = 0;
};

// One position of a log. time is media time: 0 is the log's first timed sentence and times run
// on across midnight, as for the log's lines cut by the engine.
struct NmeaFix {
    int64_t time = 0;
    double latitude = 0;   // degrees, north positive
    double longitude = 0;  // degrees, east positive
    double course = 0;     // degrees from north
    bool courseGiven = false;  // the sentence names the course (a logger may leave it empty)
    double speed = 0;      // km/h
    double altitude = 0;   // metres, from the GGA sentence of the same second
};

// The parsed fields of one "RMC" (position, course, speed) or "GGA" (position, altitude)
// sentence, any talker; nothing for other sentences, void fixes, torn lines and wrong checksums.
struct NmeaSentence {
    bool isRmc = false;
    int64_t timeOfDay = 0;
    NmeaFix fix;  // time left 0
};
std::optional<NmeaSentence> ParseNmeaSentence(const QByteArray& line);

// Reads every position of a log, in file order with times strictly increasing (a repeated or
// earlier time keeps the first fix). error tells why nothing could be read; a log with lines
// that do not parse still gives the fixes of the lines that do.
std::vector<NmeaFix> ReadNmeaLog(const QString& path, QString* error = nullptr);
