#include "FfmpegPtr.h"

namespace ff {

QString ErrorText(int errnum)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(errnum, buf, sizeof buf) < 0)
        return QStringLiteral("Unknown error %1").arg(errnum);
    return QString::fromUtf8(buf);
}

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
int InterruptCallback(void* opaque)
{
    const auto* cancel = static_cast<const std::atomic<bool>*>(opaque);
    return cancel && cancel->load(std::memory_order_relaxed) ? 1 : 0;
}
} // namespace

InputPtr OpenInput(const QString& path, const std::atomic<bool>* cancel, Error* error, AVDictionary** options,
                   bool findStreamInfo)
{
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) {
        if (error)
            *error = Error::From(AVERROR(ENOMEM), QStringLiteral("avformat_alloc_context"), path);
        return nullptr;
    }
    raw->interrupt_callback.callback = InterruptCallback;
    raw->interrupt_callback.opaque = const_cast<std::atomic<bool>*>(cancel);
    const QByteArray local = path.toUtf8();
    int rc = avformat_open_input(&raw, local.constData(), nullptr, options);
    if (rc < 0) {  // avformat_open_input frees the context on failure
        if (error)
            *error = Error::From(rc, QStringLiteral("avformat_open_input"), path);
        return nullptr;
    }
    InputPtr input(raw);
    if (findStreamInfo) {
        rc = avformat_find_stream_info(input.get(), nullptr);
        if (rc < 0) {
            if (error)
                *error = Error::From(rc, QStringLiteral("avformat_find_stream_info"), path);
            return nullptr;
        }
    }
    if (error)
        *error = Error {};
    return input;
}

} // namespace ff
