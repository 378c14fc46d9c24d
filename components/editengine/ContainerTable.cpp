/*
 * Decides which FFmpeg muxer writes an output, what that muxer can carry, and how a source's
 * demuxer affects reading. Small tables looked up by format name hold the quirks and extras;
 * ChooseMuxer works from the output type, the source container, the codecs and the path's
 * extension. KeepPrograms and ApplyEngineFlags then carry over transport stream details and
 * collect muxer options. Both refer to output streams by index, so those streams must exist by
 * then, and the options must be ready before the header is written.
 */
#include "ContainerTable.h"

#include <QFileInfo>
#include <algorithm>

#include "EditEngineIds.h"
#include "core/FormatTable.h"
#include "platform/ffmpeg/FfmpegPtr.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace editengine {

namespace {

// FFmpeg gives some formats a comma-separated list of names, such as "mov,mp4,m4a,3gp,3g2,mj2".
// Whole entries are compared, so "mpeg" matches neither "mpegts" nor "mpegvideo". A null list
// matches nothing.
bool NameHas(const char* names, const char* name)
{
    if (!names)
        return false;
    const QByteArray list(names);
    for (const QByteArray& n : list.split(','))
        if (n == name)
            return true;
    return false;
}

// One demuxer's behaviour. preroll is in 100-ns units, so 10000000 is one second; reason is there
// for the reader and is not used by the lookup.
struct QuirkRow {
    const char* demuxer;
    int64_t preroll;
    bool countFrames;
    const char* reason;
};

const QuirkRow kQuirks[] = {
    {"mpegts", 10000000, false, "muxers place audio up to a second ahead of its video"},
    {"mpeg", 10000000, false, "program streams interleave audio ahead of video as well"},
    {"h264", 0, true, "raw AVC has no timestamps"},
    {"hevc", 0, true, "raw HEVC has no timestamps"},
};

// Raw elementary audio: the muxer follows the codec.
const char* RawMuxerFor(AVCodecID codec)
{
    // Covers video and subtitle codecs as well as audio. Null tells ChooseMuxer to try the next
    // codec.
    switch (codec) {
    case AV_CODEC_ID_AAC: return "adts";
    case AV_CODEC_ID_AC3: return "ac3";
    case AV_CODEC_ID_EAC3: return "eac3";
    case AV_CODEC_ID_DTS: return "dts";
    case AV_CODEC_ID_MP3: return "mp3";
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_MP1: return "mp2";  // the mp3 writer refuses layers I and II
    case AV_CODEC_ID_FLAC: return "flac";
    case AV_CODEC_ID_SUBRIP: return "srt";
    case AV_CODEC_ID_ASS: return "ass";
    case AV_CODEC_ID_H264: return "h264";
    case AV_CODEC_ID_HEVC: return "hevc";
    case AV_CODEC_ID_MPEG2VIDEO: return "mpeg2video";
    case AV_CODEC_ID_MPEG1VIDEO: return "mpeg1video";
    default: return nullptr;
    }
}

bool Has(const std::vector<AVCodecID>& codecs, AVCodecID id)
{
    return std::find(codecs.begin(), codecs.end(), id) != codecs.end();
}

// The muxer that writes the source's own container.
const char* SourceMuxer(const AVInputFormat* source, const std::vector<AVCodecID>& codecs, const QString& ext)
{
    const char* names = source ? source->name : nullptr;
    // One demuxer reads the whole MP4 and QuickTime family, so its name cannot tell the members
    // apart and the output's extension decides. Anything other than mov or 3gp, m4a for example,
    // is written as mp4.
    if (NameHas(names, "mov") || NameHas(names, "mp4")) {
        if (ext == QLatin1String("mov"))
            return "mov";
        if (ext == QLatin1String("3gp"))
            return "3gp";
        return "mp4";
    }
    if (NameHas(names, "matroska") || NameHas(names, "webm"))
        return ext == QLatin1String("webm") ? "webm" : "matroska";
    if (NameHas(names, "mpegts"))
        return "mpegts";
    if (NameHas(names, "mpeg"))  // program or system stream: MPEG-1 video keeps the MPEG-1 system layer
        return Has(codecs, AV_CODEC_ID_MPEG1VIDEO) ? "mpeg" : "vob";
    if (NameHas(names, "mpegvideo"))
        return Has(codecs, AV_CODEC_ID_MPEG1VIDEO) ? "mpeg1video" : "mpeg2video";
    // FFmpeg's demuxer for raw AAC is called aac, but the muxer is called adts.
    if (NameHas(names, "aac"))
        return "adts";
    // Formats whose muxer has the same name as the demuxer, so the name found can be returned as
    // it is.
    static const char* const same[] = {"avi", "asf", "flv", "mp3", "wav", "h264", "hevc", "ac3", "eac3",
                                       "flac", "ogg", "srt", "ass", "w64"};
    for (const char* s : same)
        if (NameHas(names, s))
            return s;
    // Not a failure yet: ChooseMuxer goes on to guess from the output path.
    return nullptr;
}

} // namespace

SourceQuirks QuirksOf(const AVInputFormat* format)
{
    SourceQuirks q;
    if (!format)
        return q;
    // A format without a row, like a null one, keeps the defaults: no preroll and timestamps taken
    // from the packets.
    for (const QuirkRow& row : kQuirks)
        if (NameHas(format->name, row.demuxer)) {
            q.preroll = row.preroll;
            q.countFrames = row.countFrames;
        }
    return q;
}

namespace {
// The four flags of extras follow the order of ContainerExtras: chapters, attachments, covers,
// coversAsAttachments. The matroska row {true, true, false, true} thus means chapters and
// attachments, no cover streams, and covers turned into attachments.
struct ExtrasRow {
    const char* muxer;
    ContainerExtras extras;
    const char* reason;
};

const ExtrasRow kExtras[] = {
    {"matroska", {true, true, false, true}, "FFmpeg's writer would make a cover a video track: it goes in as an attachment"},
    {"webm", {true, false, false, false}, "WebM allows chapters, but no attachments"},
    {"mp4", {true, false, true, false}, "covers go to the item list"},
    {"ipod", {true, false, true, false}, "covers go to the item list"},
    {"mov", {true, false, false, false}, "the QuickTime writer drops covers"},
    {"3gp", {true, false, false, false}, "as QuickTime"},
    {"mp3", {false, false, true, false}, "covers go to the ID3v2 tag"},
    {"flac", {false, false, true, false}, "covers go to a picture block"},
    {"ogg", {true, false, false, false}, "chapters go to the comments"},
};
} // namespace

ContainerExtras ExtrasOf(const AVOutputFormat* muxer)
{
    // The first matching row wins. A muxer without a row, or none at all, gets all flags false, so
    // a new container holds no extras until it is given a row.
    if (muxer)
        for (const ExtrasRow& row : kExtras)
            if (NameHas(muxer->name, row.muxer))
                return row.extras;
    return ContainerExtras {};
}

bool IsSlotTimed(const AVOutputFormat* muxer)
{
    return muxer && NameHas(muxer->name, "avi");
}

namespace {
// Claims every byte as written, so the muxer carries on as if the output had taken it.
int Discard(void*, uint8_t*, int size) { return size; }

// Sets the muxer up with the one stream, writing nowhere: a muxer refuses what it cannot
// hold when it writes its header, before any file exists.
bool TrialHolds(const AVOutputFormat* muxer, const AVCodecParameters* par)
{
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, muxer, nullptr, nullptr) < 0 || !raw)
        return false;
    ff::OutputPtr oc(raw);
    AVStream* st = avformat_new_stream(oc.get(), nullptr);
    if (!st || avcodec_parameters_copy(st->codecpar, par) < 0)
        return false;
    // The tag belongs to the source's container and could make this muxer refuse a codec it can
    // hold; zero lets it choose its own.
    st->codecpar->codec_tag = 0;
    st->time_base = AVRational {1, 90000};
    constexpr int kBuffer = 4096;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBuffer));
    if (!buffer)
        return false;
    oc->pb = avio_alloc_context(buffer, kBuffer, 1, nullptr, nullptr, Discard, nullptr);
    if (!oc->pb) {
        // No AVIOContext took the buffer over, so it has to be freed here.
        av_free(buffer);
        return false;
    }
    oc->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Some muxers look at their streams only when they write the header.
    const int rc = avformat_write_header(oc.get(), nullptr);
    // The order matters: the I/O context is detached first, so that destroying the muxer context
    // does not touch it, and is freed after. The buffer is freed through pb because libavformat
    // may have replaced the one allocated above, and avio_context_free does not free it.
    AVIOContext* pb = oc->pb;
    oc->pb = nullptr;  // ours, not a file to close
    oc.reset();
    av_freep(&pb->buffer);
    avio_context_free(&pb);
    return rc >= 0;
}
} // namespace

bool MuxerCanHold(const AVOutputFormat* muxer, const AVCodecParameters* par)
{
    if (par->codec_id == AV_CODEC_ID_NONE)
        return false;
    // The answer is positive for yes, 0 for no and negative when FFmpeg cannot tell; only the last
    // case is worth the cost of a trial header.
    const int known = avformat_query_codec(muxer, par->codec_id, FF_COMPLIANCE_NORMAL);
    return known < 0 ? TrialHolds(muxer, par) : known > 0;
}

bool KeepPrograms(const AVFormatContext* source, const std::vector<int>& selected, AVFormatContext* output)
{
    // With a single program, or an output that is not a transport stream, there is nothing to
    // keep, and that counts as success.
    if (source->nb_programs < 2 || !NameHas(output->oformat->name, "mpegts"))
        return true;
    for (unsigned p = 0; p < source->nb_programs; ++p) {
        const AVProgram* from = source->programs[p];
        AVProgram* to = nullptr;
        for (size_t o = 0; o < selected.size(); ++o) {
            // Looks for the output stream's source among the program's streams. With selected {0,
            // 3, -1} and programs holding streams {0, 1} and {2, 3}, the first gets output stream
            // 0, the second gets output stream 1, and the -1 entry joins neither. A stream that
            // several programs share is added to each of them.
            if (selected[o] < 0 || std::find(from->stream_index, from->stream_index + from->nb_stream_indexes, unsigned(selected[o]))
                                       == from->stream_index + from->nb_stream_indexes)
                continue;
            // The output program is made when its first stream turns up, so a source program with
            // no selected stream leaves no empty program behind.
            if (!to) {
                to = av_new_program(output, from->id);
                if (!to || av_dict_copy(&to->metadata, from->metadata, 0) < 0)
                    return false;
            }
            av_program_add_stream_index(output, to->id, unsigned(o));
        }
    }
    return true;
}

void ApplyEngineFlags(uint32_t flags, const AVFormatContext* source, const std::vector<int>& selected,
                      AVFormatContext* output, AVDictionary** options)
{
    const char* muxer = output->oformat->name;
    if (NameHas(muxer, "mpegts")) {
        // When the container states no rate, the average is worked out from file size and
        // duration, the latter in microseconds: 75,000,000 bytes over 60 s give 10,000,000 bit/s,
        // and a muxrate of 15,000,000 below. A rate of 500,000 would give 750,000 and is raised to
        // the 1,000,000 minimum. If the size cannot be had, avio_size returns a negative value and
        // the rate > 0 test drops the option.
        int64_t rate = source->bit_rate;
        if (rate <= 0 && source->duration > 0 && source->pb)
            rate = av_rescale(avio_size(source->pb), 8 * AV_TIME_BASE, source->duration);
        if ((flags & EEF_PaddingOnMpegTS) && rate > 0) {
            // A constant multiplex rate, filled with null packets, well above the source's rate.
            av_dict_set_int(options, "muxrate", std::max<int64_t>(rate * 3 / 2, 1000000), 0);
        }
        if ((flags & EEF_KeepMpegTSInfo) && NameHas(source->iformat->name, "mpegts")) {
            // Here selected is used as an index without a test, so each entry must name a real
            // input stream, in the order of the output's streams.
            for (size_t o = 0; o < selected.size(); ++o)
                output->streams[o]->id = source->streams[selected[o]]->id;
            // Takes the first program that contains the first selected stream; its numbers and
            // names stand for the output's service.
            const AVProgram* program = nullptr;
            for (unsigned p = 0; p < source->nb_programs && !program; ++p)
                for (unsigned k = 0; k < source->programs[p]->nb_stream_indexes && !program; ++k)
                    if (!selected.empty() && int(source->programs[p]->stream_index[k]) == selected.front())
                        program = source->programs[p];
            if (program) {
                av_dict_set_int(options, "mpegts_service_id", program->program_num, 0);
                // A PMT PID of 0 means the source's is not known; the muxer then keeps its own
                // default.
                if (program->pmt_pid > 0)
                    av_dict_set_int(options, "mpegts_pmt_start_pid", program->pmt_pid, 0);
                // The service names travel as metadata of the output, not as muxer options.
                for (const char* key : {"service_name", "service_provider"})
                    if (const AVDictionaryEntry* e = av_dict_get(program->metadata, key, nullptr, 0))
                        av_dict_set(&output->metadata, key, e->value, 0);
            }
        }
    }
    if (NameHas(muxer, "mp4") || NameHas(muxer, "mov") || NameHas(muxer, "3gp")) {
        // Hint tracks are recognised by their "rtp " tag. The keep flag has an effect only if the
        // source has such a track, while the write flag asks for them regardless.
        bool sourceHinted = false;
        for (unsigned i = 0; i < source->nb_streams; ++i)
            sourceHinted = sourceHinted || source->streams[i]->codecpar->codec_tag == MKTAG('r', 't', 'p', ' ');
        if ((flags & EEF_WriteRtpHintTracks) || ((flags & EEF_KeepRtpHintTracks) && sourceHinted))
            av_dict_set(options, "movflags", "+rtphint", AV_DICT_APPEND);
    }
}

// Type 0 follows the source container and falls back to a guess from the path; other types take
// their writer from the format table, adjusted by codecs and extension. When why is given, it is
// filled on the paths that return null and left alone on success.
const AVOutputFormat* ChooseMuxer(int outType, const AVInputFormat* source, const std::vector<AVCodecID>& codecs,
                                  const QString& outputPath, QString* why)
{
    // The part after the last dot, in lower case, so "clip.final.MOV" gives "mov" and compares
    // equal below.
    const QString ext = QFileInfo(outputPath).suffix().toLower();
    const char* name = nullptr;
    if (outType == 0) {
        name = SourceMuxer(source, codecs, ext);
        if (!name) {
            const QByteArray local = outputPath.toUtf8();
            // Last resort for a source container that SourceMuxer does not know: FFmpeg picks a
            // muxer by the output's extension.
            if (const AVOutputFormat* guessed = av_guess_format(nullptr, local.constData(), nullptr))
                return guessed;
            if (why)
                *why = QStringLiteral("No writer for the source container %1").arg(QString::fromUtf8(source ? source->name : "?"));
            return nullptr;
        }
    } else {
        const FormatRow* row = FindFormat(outType);
        if (!row || (!row->muxer && !row->muxerByCodec)) {
            if (why)
                *why = QStringLiteral("Output type %1 is not supported").arg(outType);
            return nullptr;
        }
        name = row->muxer;
        // The assignment inside the condition is intended: name takes each codec's result in turn
        // and the loop stops at the first that is not null. For VP9 followed by AAC, VP9 gives
        // null and AAC gives "adts". If no codec has a raw writer, name ends up null and the check
        // below reports it.
        if (row->muxerByCodec)  // raw: the first codec that has a raw writer
            for (AVCodecID id : codecs)
                if ((name = RawMuxerFor(id)))
                    break;
        // MPEG audio of layer I or II goes out raw as itself; the mp3 writer takes layer III only.
        if (name && outType == 3 && !Has(codecs, AV_CODEC_ID_MP3)
            && (Has(codecs, AV_CODEC_ID_MP2) || Has(codecs, AV_CODEC_ID_MP1)))
            name = "mp2";
        if (name && outType == 11 && ext == QLatin1String("webm"))
            name = "webm";
        if (!name) {
            if (why)
                *why = QStringLiteral("No raw writer for the chosen streams");
            return nullptr;
        }
    }
    // Looks the muxer up by name alone; the result is null when the FFmpeg libraries in use were
    // built without it.
    const AVOutputFormat* muxer = av_guess_format(name, nullptr, nullptr);
    if (!muxer && why)
        *why = QStringLiteral("The writer %1 is not available").arg(QString::fromLatin1(name));
    return muxer;
}

} // namespace editengine
