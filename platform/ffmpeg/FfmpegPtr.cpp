/*
 * Opens and closes FFmpeg files and turns error codes into readable values. OpenInput picks the
 * byte source (FFmpeg's own file reading, a polling reader or a hollow one), opens the demuxer on
 * it and hands both over as one InputPtr, whose deleter ends in CloseInput. Inputs and outputs
 * both pass through LocalUrl and a protocol whitelist.
 */
#include "FfmpegPtr.h"
#include "MediaIO.h"

#include "PollingInput.h"

namespace ff {

QString ErrorText(int errnum)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(errnum, buf, sizeof buf) < 0)
        return QStringLiteral("Unknown error %1").arg(errnum);
    return QString::fromUtf8(buf);
}

// Gives, for example, "avformat_open_input (a.mp4): No such file or directory"; an empty file or
// message drops its part.
QString Error::ToString() const
{
    QString s = operation;
    if (!file.isEmpty())
        s += QStringLiteral(" (") + file + QLatin1Char(')');
    if (!message.isEmpty())
        s += QStringLiteral(": ") + message;
    return s;
}

Error Error::From(int code, const QString& operation, const QString& file)
{
    return Error {code, operation, file, code < 0 ? ErrorText(code) : QString()};
}

namespace {
// A path as FFmpeg's file protocol names it, so text before a colon is never taken for
// another protocol.
QByteArray LocalUrl(const QString& path)
{
    // "concat:a" becomes "file:concat:a", a plain file name.
    return path.startsWith(QLatin1String("file:")) ? path.toUtf8() : "file:" + path.toUtf8();
}
} // namespace

void CloseInput(AVFormatContext* ctx)
{
    // Fetched before the close, which frees ctx but leaves a custom reader to its owner.
    AVIOContext* polling = ctx && (ctx->flags & AVFMT_FLAG_CUSTOM_IO) ? ctx->pb : nullptr;
    avformat_close_input(&ctx);
    ClosePollingInput(&polling);
}

InputPtr OpenInput(const QString& path, const std::atomic<bool>* cancel, Error* error, AVDictionary** options,
                   bool findStreamInfo, const AVInputFormat* format, const std::vector<ByteRange>* hollow)
{
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) {
        if (error)
            *error = Error::From(AVERROR(ENOMEM), QStringLiteral("avformat_alloc_context"), path);
        return nullptr;
    }
    raw->interrupt_callback = CancelHook(cancel);
    bool regular = true;
    AVIOContext* polling = OpenPollingInput(path, cancel, &regular, error);
    if (regular && hollow) {
        polling = OpenHollowInput(path, *hollow, cancel, error);
        if (!polling) {
            avformat_free_context(raw);
            return nullptr;
        }
        // Parsers would look into the zeros and complain of every picture.
        raw->flags |= AVFMT_FLAG_NOPARSE;
    }
    // A regular file with no reader is the normal case: pb stays null and FFmpeg opens the path
    // itself.
    if (!regular && !polling) {
        avformat_free_context(raw);
        return nullptr;
    }
    // A non-null pb makes avformat_open_input set AVFMT_FLAG_CUSTOM_IO, the flag CloseInput looks
    // for.
    raw->pb = polling;
    const QByteArray local = LocalUrl(path);
    AVDictionary* own = nullptr;
    if (options && *options)
        av_dict_copy(&own, *options, 0);
    // A whitelist from the caller wins over this default.
    if (!av_dict_get(own, "protocol_whitelist", nullptr, 0))
        av_dict_set(&own, "protocol_whitelist", "file", 0);
    int rc = avformat_open_input(&raw, local.constData(), format, &own);
    if (options) {  // hand back what the demuxer did not take, as avformat_open_input does
        av_dict_free(options);
        *options = own;
    } else {
        av_dict_free(&own);
    }
    if (rc < 0) {  // avformat_open_input frees the context on failure, not a reader of ours
        ClosePollingInput(&polling);
        if (error)
            *error = Error::From(rc, QStringLiteral("avformat_open_input"), path);
        return nullptr;
    }
    // From here the deleter frees the context and its reader, also on the early return below.
    InputPtr input(raw);
    if (findStreamInfo) {
        rc = avformat_find_stream_info(input.get(), nullptr);
        if (rc < 0) {
            if (error)
                *error = Error::From(rc, QStringLiteral("avformat_find_stream_info"), path);
            return nullptr;
        }
    }
    // Must come after probing, which still needs the file's real bytes.
    Hollow(input->pb);
    if (error)
        *error = Error {};
    return input;
}

int OpenOutputFile(AVIOContext** pb, const QString& path, const AVIOInterruptCB* interrupt)
{
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int rc = avio_open2(pb, LocalUrl(path).constData(), AVIO_FLAG_WRITE, interrupt, &options);
    // avio_open2 leaves the entries it did not use in the dictionary, so it is freed on success
    // and failure alike.
    av_dict_free(&options);
    return rc;
}

} // namespace ff
