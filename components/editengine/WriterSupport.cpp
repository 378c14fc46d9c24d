/*
 * Gathers the steps around writing an output: picking streams, reading packets, checking the job,
 * and opening, filling and closing the file. SelectStreams numbers streams by KindOf, and
 * KeepHeldStreams narrows its list to what the muxer takes. Failures travel as an HRESULT with a
 * text, and FFmpeg's codes pass through HResultFromAv. CheckOutputJob has to run before
 * OpenOutputFile, which empties the file it opens, and CloseOutputFile needs the final result to
 * know whether to remove it. State that lasts between calls, such as the damage count and the
 * kernel flag, belongs to the caller.
 */
#include "WriterSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ContainerTable.h"
#include "platform/ffmpeg/FfmpegPtr.h"

namespace editengine {

StreamKind KindOf(const AVStream* st)
{
    switch (st->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        // FFmpeg lists a cover picture as a video stream; left out here, it takes no video number
        // in SelectStreams.
        return (st->disposition & AV_DISPOSITION_ATTACHED_PIC) ? KindCount : KindVideo;
    case AVMEDIA_TYPE_AUDIO: return KindAudio;
    // Subtitle and data streams share one kind and so one numbering.
    case AVMEDIA_TYPE_SUBTITLE:
    case AVMEDIA_TYPE_DATA: return KindText;
    default: return KindCount;
    }
}

// The streams a choice keeps, in file order.
std::vector<int> SelectStreams(const AVFormatContext* ic, const StreamChoice& choice)
{
    std::vector<int> out;
    int ordinal[KindCount] = {0, 0, 0};
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const StreamKind kind = KindOf(ic->streams[i]);
        if (kind == KindCount || ic->streams[i]->codecpar->codec_id == AV_CODEC_ID_NONE)
            continue;
        // Numbers start at 1 within each kind: with one video and two audio streams, audio number
        // 2 is stream index 2.
        const int n = ++ordinal[kind];
        const int32_t first = choice.first[kind];
        // A negative first keeps the whole kind, 0 keeps none of it as n is at least 1, and a
        // positive one keeps that number and those in more.
        bool keep = first < 0 || first == n;
        if (first > 0)
            for (int32_t m : choice.more[kind])
                keep = keep || m == n;
        if (keep)
            out.push_back(int(i));
    }
    return out;
}

// These codes are negated errno values or FFmpeg's own tags. A plain positive errno would fall
// through to E_FAIL; OutputWriteFailed takes those.
HRESULT HResultFromAv(int averr)
{
    switch (averr) {
    case 0: return S_OK;
    case AVERROR(ENOSPC):
    case AVERROR(EDQUOT):
    case AVERROR(EFBIG): return E_DISK_FULL;
    case AVERROR(EACCES):
    case AVERROR(EPERM):
    case AVERROR(EROFS): return E_ACCESSDENIED;
    case AVERROR(ENOENT): return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    case AVERROR(ENOTDIR): return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    case AVERROR(ENOMEM): return E_OUTOFMEMORY;
    case AVERROR_EXIT: return E_ABORT;
    case AVERROR_INVALIDDATA:
    case AVERROR_DEMUXER_NOT_FOUND:
    case AVERROR_STREAM_NOT_FOUND: return VFW_E_INVALID_FILE_FORMAT;
    default: return E_FAIL;
    }
}

HRESULT ReadPacket(AVFormatContext* ic, AVPacket* pkt, const std::atomic<bool>& cancel, const QString& path,
                   int* damaged, QString* why)
{
    for (;;) {
        if (cancel.load(std::memory_order_relaxed)) {
            *why = QStringLiteral("Stopped");
            return E_ABORT;
        }
        const int rc = av_read_frame(ic, pkt);
        if (rc >= 0)
            return S_OK;
        // Going round the loop checks cancel again, so a source that keeps answering EAGAIN can
        // still be stopped.
        if (rc == AVERROR(EAGAIN))
            continue;
        if (rc == AVERROR_EOF || (ic->pb && avio_feof(ic->pb)))
            return S_FALSE;
        // A stop during the read may come back as some other error, so the flag is looked at again
        // before the error is told as a failure.
        if (rc == AVERROR_EXIT || cancel.load()) {
            *why = QStringLiteral("Stopped");
            return E_ABORT;
        }
        // The count runs on through calls that share damaged: the 999th bad packet is still
        // stepped over, the 1000th fails. Other errors fail at once and are not counted.
        if (rc == AVERROR_INVALIDDATA && ++*damaged < 1000)
            continue;
        *why = ff::Error::From(rc, QStringLiteral("av_read_frame"), path).ToString();
        return HResultFromAv(rc);
    }
}

int64_t FrameDuration(const AVStream* st, const AVPacket* pkt)
{
    if (pkt && pkt->duration > 0)
        return ff::ToRefTime(pkt->duration, st->time_base);
    const AVCodecParameters* par = st->codecpar;
    // For example, 1024 samples at 48000 Hz last 213333 units, about 21.3 ms.
    if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->frame_size > 0 && par->sample_rate > 0)
        return int64_t(par->frame_size) * 10000000 / par->sample_rate;
    // The average rate goes first; a rate that is unset or 1000 and above is passed over.
    // 30000/1001 gives 333667 units.
    for (AVRational r : {st->avg_frame_rate, st->r_frame_rate})
        if (r.num > 0 && r.den > 0 && av_q2d(r) < 1000)
            return av_rescale(10000000, r.den, r.num);
    return 400000;
}

bool IsSameFile(const QString& a, const QString& b)
{
    struct stat sa {}, sb {};
    // Device and inode together identify a file, so symbolic and hard links to it are seen as the
    // same.
    if (::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // An output that does not exist yet has no inode, so the cleaned absolute paths are compared;
    // links are not followed here.
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

bool KeepHeldStreams(const AVFormatContext* ic, const QString& path, const AVOutputFormat* muxer, const StreamChoice& choice,
                     std::vector<int>* selected, WriteResult* result)
{
    std::vector<int> held;
    for (int in : *selected) {
        const AVStream* st = ic->streams[in];
        if (MuxerCanHold(muxer, st->codecpar)) {
            held.push_back(in);
            continue;
        }
        const QString what = QStringLiteral("The %1 stream %2 of %3 cannot be written to %4")
                                 .arg(QString::fromLatin1(avcodec_get_name(st->codecpar->codec_id))).arg(in)
                                 .arg(path, QString::fromLatin1(muxer->name));
        const StreamKind kind = KindOf(st);
        // A positive first means the streams of this kind were picked by number, so losing one
        // fails the output and selected stays as it was.
        if (kind != KindCount && choice.first[kind] > 0) {
            *result = WriteResult {VFW_E_UNSUPPORTED_STREAM, what, QString()};
            return false;
        }
        result->warning = what + QStringLiteral("; it is left out");
    }
    *selected = held;
    // The new result is built before it is assigned, so the warning about streams left out is
    // carried over.
    if (held.empty()) {
        *result = WriteResult {VFW_E_UNSUPPORTED_STREAM, QStringLiteral("No chosen stream of %1 fits the output %2")
                                                             .arg(path, QString::fromLatin1(muxer->name)), result->warning};
        return false;
    }
    return true;
}

WriteResult FailedWith(const ff::Error& error)
{
    return WriteResult {HResultFromAv(error.code), error.ToString(), QString()};
}

bool CheckOutputJob(const OutputJob& job, WriteResult* result)
{
    auto fail = [result](const QString& text) {
        *result = WriteResult {E_INVALIDARG, text, QString()};
        return false;
    };
    if (job.clips.empty())
        return fail(QStringLiteral("The task names no kept interval"));
    if (job.path.isEmpty())
        return fail(QStringLiteral("The task names no output file"));
    // Opening the output truncates it, which would destroy a source of the same file before it is
    // read.
    for (const ClipJob& clip : job.clips)
        if (IsSameFile(clip.source, job.path))
            return fail(QStringLiteral("The output %1 would overwrite its source").arg(job.path));
    return true;
}

HRESULT OutputWriteFailed(const QString& outName, int err, QString* why)
{
    *why = QStringLiteral("The output %1 cannot be written: %2").arg(outName, QString::fromLocal8Bit(std::strerror(err)));
    // err is a positive errno here, not an FFmpeg code.
    return err == ENOSPC || err == EDQUOT || err == EFBIG ? E_DISK_FULL : E_FAIL;
}

HRESULT CopyStopped(QString* why)
{
    *why = QStringLiteral("Stopped");
    return E_ABORT;
}

bool OpenOutputFile(QFile& out, WriteResult* result)
{
    // With no buffer in QFile, bytes written through it cannot land after later ones written
    // straight to its descriptor.
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return true;
    *result = WriteResult {out.error() == QFileDevice::PermissionsError ? E_ACCESSDENIED : E_FAIL,
                           QStringLiteral("The output %1 cannot be written: %2").arg(out.fileName(), out.errorString()), QString()};
    return false;
}

void CloseOutputFile(QFile& out, WriteResult* result)
{
    out.close();
    // A failed close counts only when nothing failed before, so the first reason is the one told.
    if (SUCCEEDED(result->hr) && out.error() != QFileDevice::NoError) {
        result->hr = E_FAIL;
        result->message = QStringLiteral("The output %1 cannot be written: %2").arg(out.fileName(), out.errorString());
    }
    if (FAILED(result->hr))
        QFile::remove(out.fileName());
}

int64_t PagePhasePad(int64_t out, int64_t in, int64_t least)
{
    constexpr int64_t kPage = 4096;
    // The second modulo keeps the pad in 0 to 4095: out 5000 and in 100 give 3292, and 8292 lies
    // 100 bytes into its page, as in does.
    int64_t pad = ((in - out) % kPage + kPage) % kPage;
    // Whole pages keep the position within the page, so a pad too small for a filler element grows
    // by them: 4 with least 8 becomes 4100. A pad of 0 needs no filler.
    while (pad != 0 && pad < least)
        pad += kPage;
    return pad;
}

bool PlainlyOtherContainer(const QString& path, const char* demuxer)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;  // the source's open says why
    constexpr int kHead = 64 << 10;
    QByteArray head = file.read(kHead);
    const int size = int(head.size());
    // FFmpeg's probing may read past the data, so zero padding follows it; size was taken before
    // and leaves the padding out.
    head.append(QByteArray(AVPROBE_PADDING_SIZE, '\0'));
    AVProbeData probe {};
    probe.filename = "";
    probe.buf = reinterpret_cast<unsigned char*>(head.data());
    probe.buf_size = size;
    int score = 0;
    const AVInputFormat* format = av_probe_input_format3(&probe, 1, &score);
    // Only a score above half the maximum counts, so an unclear or unknown beginning gives false.
    // The name is compared whole, so demuxer must be FFmpeg's full name, commas included.
    return format && score > AVPROBE_SCORE_MAX / 2 && std::strcmp(format->name, demuxer) != 0;
}

HRESULT CopyFileBytes(int in, const QString& inName, int64_t at, int64_t size, int out, const QString& outName, bool* kernel,
                      QString* why)
{
    auto writeFailed = [&](int err) { return OutputWriteFailed(outName, err, why); };
    auto endedEarly = [&](int64_t where) {
        *why = QStringLiteral("%1 cannot be read at byte %2").arg(inName).arg(where);
        return E_FAIL;
    };
    loff_t from = at;
    int64_t left = size;
    while (left > 0 && *kernel) {
        // The call moves from itself and leaves the position of in alone; with a null offset, out
        // is written at its own position, which moves along.
        const ssize_t done = ::copy_file_range(in, &from, out, nullptr, size_t(left), 0);
        if (done > 0) {
            left -= done;
            continue;
        }
        const int err = done < 0 ? errno : 0;
        if (err == EINTR)
            continue;
        // from and left already count what the kernel copied, so the loop below goes on from there
        // without repeating bytes.
        if (err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == ENOTSUP || err == EBADF) {
            *kernel = false;  // these file systems do not copy for us
            break;
        }
        // 0 bytes with some still left means the source ended before at + size.
        if (err == 0)
            return endedEarly(from);
        return writeFailed(err);
    }
    constexpr size_t kWindow = 1 << 20;
    std::vector<uint8_t> buffer;
    while (left > 0) {
        buffer.resize(size_t(std::min<int64_t>(left, kWindow)));
        const ssize_t got = ::pread(in, buffer.data(), buffer.size(), from);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return endedEarly(from);
        // write may take only part of the buffer, so the rest is offered again before the next
        // read.
        for (ssize_t done = 0; done < got;) {
            const ssize_t n = ::write(out, buffer.data() + done, size_t(got - done));
            if (n < 0 && errno == EINTR)
                continue;
            // A write of 0 bytes is told as EIO, as trying again could loop without end.
            if (n <= 0)
                return writeFailed(n < 0 ? errno : EIO);
            done += n;
        }
        from += got;
        left -= got;
    }
    return S_OK;
}

} // namespace editengine
