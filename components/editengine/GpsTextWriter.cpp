/*
 * Copies the lines of NMEA logs that fall within the job's clips into one text file. The stream
 * choice and then every clip's source are checked before the output is opened, so an unsuitable
 * later clip fails the job before anything is written. A second pass reads each source line by
 * line, lets a clock turn sentence times into media time and writes the lines in range. The output
 * is put in place by the commit at the end, so each earlier return leaves a file already at the
 * job's path as it was.
 */
#include "GpsTextWriter.h"

#include <QFile>
#include <QList>
#include <QSaveFile>
#include <algorithm>

#include "SubtitleWriter.h"
#include "media/FileTypeDetection.h"
#include "media/NmeaLog.h"

namespace editengine {

namespace {

// Lines are read in pieces of at most this size: a log without line breaks cannot fill memory.
constexpr qint64 kMaxLine = 4096;

} // namespace

WriteResult WriteGpsText(const OutputJob& job, const std::atomic<bool>& cancel)
{
    WriteResult r;
    auto fail = [&r](HRESULT hr, const QString& message) {
        r.hr = hr;
        r.message = message;
        return r;
    };
    if (job.clips.empty())
        return fail(E_INVALIDARG, QStringLiteral("No clips for %1").arg(job.path));
    // A log is one text stream: the choice keeps it, keeps nothing, or asks for a stream it lacks.
    const StreamChoice& choice = job.streams;
    const int32_t first = choice.first[KindText];
    // Decided ahead of the source checks, so a job that keeps no text gives S_FALSE even when a
    // source is missing.
    if (first == 0) {
        r.hr = S_FALSE;
        return r;
    }
    // Streams count from 1 and a log has just that one: a first of 2 is still kept if the further
    // choices hold 1, otherwise the loop below fails the job.
    const bool kept = first < 0 || first == 1
                      || std::find(choice.more[KindText].begin(), choice.more[KindText].end(), 1) != choice.more[KindText].end();
    for (const ClipJob& clip : job.clips) {
        if (IsSameFile(clip.source, job.path))
            return fail(E_INVALIDARG, QStringLiteral("The output %1 would overwrite its source").arg(job.path));
        if (!QFile::exists(clip.source))
            return fail(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), QStringLiteral("%1 does not exist").arg(clip.source));
        if (!IsNmeaFile(clip.source))
            return fail(VFW_E_UNSUPPORTED_STREAM,
                        QStringLiteral("%1 is not an NMEA text log; only such logs are written to %2 (GPS data inside "
                                       "media files is not)").arg(clip.source, job.path));
        if (!kept)
            return fail(VFW_E_UNSUPPORTED_STREAM, QStringLiteral("%1 has no text stream %2").arg(clip.source).arg(first));
    }

    QSaveFile out(job.path);
    if (!out.open(QIODevice::WriteOnly))
        return fail(OpenFailure(job.path), QStringLiteral("Cannot write %1: %2").arg(job.path, out.errorString()));
    for (const ClipJob& clip : job.clips) {
        QFile in(clip.source);
        if (!in.open(QIODevice::ReadOnly))
            return fail(E_ACCESSDENIED, QStringLiteral("Cannot read %1: %2").arg(clip.source, in.errorString()));
        // New for each clip, as media time starts over with each source's first timed sentence.
        CNmeaClock clock;
        int64_t now = 0;  // media time of the line's sentence group
        QByteArray lineEnd;
        for (qint64 n = 0; !in.atEnd(); ++n) {
            if ((n & 1023) == 0 && cancel.load(std::memory_order_relaxed))
                return fail(E_ABORT, QStringLiteral("Stopped"));
            QByteArray line = in.readLine(kMaxLine);
            if (line.isEmpty()) {
                if (in.error() != QFileDevice::NoError)
                    return fail(E_FAIL, QStringLiteral("Cannot read %1: %2").arg(clip.source, in.errorString()));
                break;
            }
            if (lineEnd.isEmpty() && line.endsWith('\n'))
                lineEnd = line.endsWith("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
            // The clock is fed before the range test because it must also see the lines passed
            // over: its zero point and midnight crossings depend on them.
            if (const std::optional<int64_t> tod = NmeaTimeOfDay(line))
                now = clock.Next(*tod);
            // With clips 0 to 10 s and 10 to 20 s of one log, a sentence at 10 s goes to the
            // second only.
            if (now < (clip.mediaBegin != kUnsetTime ? clip.mediaBegin : clip.start) || now >= clip.stop)
                continue;
            if (!line.endsWith('\n') && in.atEnd())  // the log's last line: the next clip's lines follow it
                line += lineEnd.isEmpty() ? QByteArray("\r\n") : lineEnd;
            if (out.write(line) != line.size())
                return fail(E_FAIL, QStringLiteral("Cannot write %1: %2").arg(job.path, out.errorString()));
        }
    }
    if (!out.commit())
        return fail(E_FAIL, QStringLiteral("Cannot write %1: %2").arg(job.path, out.errorString()));
    return r;
}

} // namespace editengine
