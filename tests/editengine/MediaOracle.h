#pragma once
// Independent facts about a media file for checking cuts: the frame numbers painted into the
// fixtures' pictures (decoded here with libavcodec, not through the engine), and ffprobe's
// view of streams and packets.
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

struct DecodedVideo {
    bool opened = false;
    std::vector<int> frames;      // frame numbers read from the pixels, in display order
    std::vector<double> times;    // media time of each (seconds from the file's start time)
    std::vector<bool> key;        // intra-coded
    double firstShown = 0;        // display time of the first picture, seconds on the file's clock
    int errors = 0;           // decoder failures and corrupt frames
};
DecodedVideo DecodeFrameNumbers(const QString& path);

struct ProbedStream {
    QString type;       // "video", "audio", "subtitle", "data"
    QString codec;
    QString tag;        // the container's codec tag as text, "0x0000" when none
    double start = 0;   // start_time in seconds
    double duration = 0;
    int packets = 0;
    int sampleRate = 0;
    bool dtsRising = true;  // decode times rise strictly (equal allowed for sparse streams)
    QStringList hashes;     // md5 of each packet's payload, in file order
};
struct ProbedFile {
    bool ok = false;
    QString format;
    double start = 0;
    double duration = 0;
    std::vector<ProbedStream> streams;
    const ProbedStream* First(const QString& type) const;
};
ProbedFile Probe(const QString& path, bool packets = true);

// The cues of a SubRip file: times as written and the first text line of each.
struct Cue {
    QString start, stop, text;
    bool operator==(const Cue&) const = default;
};
std::vector<Cue> ReadCues(const QString& path);

// Whether needle occurs in hay as one unbroken run.
bool IsContiguousRun(const QStringList& hay, const QStringList& needle);

// ffprobe's JSON answer for a file, with the given options before it; empty when it failed.
QJsonObject ProbeJson(const QString& path, const QStringList& options);

// Every decoded picture and sound frame with its time and a hash of its content, as ffmpeg's
// framehash gives them (murmur3: MD5 took longer than the decoding); one line saying so where
// ffmpeg failed. Decoded on one thread: a damaged picture is concealed from whatever its
// references hold when the decoding threads reach it. complaints, where given, gets what ffmpeg
// said while decoding, as FfmpegComplaints says it, so that one decoding answers both.
QStringList DecodedFrameHashes(const QString& path, QString* complaints = nullptr);

// What ffmpeg says, at its error level, while reading and decoding the pictures and sound of a
// file: empty for a file whose pictures and sound read and decode cleanly.
// The streams read can be named as ffmpeg's -map takes them.
QString FfmpegComplaints(const QString& path, const QStringList& maps = {QStringLiteral("0:v?"), QStringLiteral("0:a?")});

// Whether the packets of a PID in a transport stream part are a run of the source's, byte for
// byte, as a packet copy leaves them (a re-multiplexed part packs its units afresh).
bool IsPacketRun(const QString& source, const QString& part, int pid);

// Where within a memory page the bytes of output from byte at lie, and where the source holds
// them; none where the source does not hold them once. Up to 16 KB are looked for, fewer
// where a copied run ends sooner (at least 256).
std::optional<std::pair<int64_t, int64_t>> PagePhases(const QString& source, const QString& output, int64_t at);
