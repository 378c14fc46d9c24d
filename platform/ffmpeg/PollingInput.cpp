#include "PollingInput.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavutil/mem.h>
}

#include "FfmpegPtr.h"

namespace ff {

namespace {

constexpr int kSliceMs = 50;
constexpr int kBufferSize = 64 * 1024;

struct PollingSource {
    int fd = -1;
    const std::atomic<bool>* cancel = nullptr;
};

int ReadSlices(void* opaque, uint8_t* buf, int size)
{
    auto* src = static_cast<PollingSource*>(opaque);
    for (;;) {
        if (src->cancel && src->cancel->load(std::memory_order_relaxed))
            return AVERROR_EXIT;
        pollfd p {src->fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, kSliceMs);
        if (ready < 0 && errno != EINTR)
            return AVERROR(errno);
        if (ready <= 0)
            continue;
        const ssize_t n = ::read(src->fd, buf, size_t(size));
        if (n > 0)
            return int(n);
        if (n == 0)
            return AVERROR_EOF;
        if (errno != EINTR && errno != EAGAIN)
            return AVERROR(errno);
    }
}

} // namespace

AVIOContext* OpenPollingInput(const QString& path, const std::atomic<bool>* cancel, bool* isRegular, Error* error)
{
    const QByteArray local = path.toUtf8();
    struct stat st {};
    *isRegular = ::stat(local.constData(), &st) != 0 || S_ISREG(st.st_mode);
    if (*isRegular)
        return nullptr;  // missing files too: the file protocol names the error
    // Not blocking, so opening a pipe that has no writer yet does not wait for one either.
    const int fd = ::open(local.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = Error::From(AVERROR(errno), QStringLiteral("open"), path);
        return nullptr;
    }
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    auto* src = new PollingSource {fd, cancel};
    AVIOContext* pb = buffer ? avio_alloc_context(buffer, kBufferSize, 0, src, ReadSlices, nullptr, nullptr) : nullptr;
    if (!pb) {
        av_free(buffer);
        ::close(fd);
        delete src;
        if (error)
            *error = Error::From(AVERROR(ENOMEM), QStringLiteral("avio_alloc_context"), path);
        return nullptr;
    }
    return pb;
}

void ClosePollingInput(AVIOContext** pb)
{
    if (!pb || !*pb)
        return;
    auto* src = static_cast<PollingSource*>((*pb)->opaque);
    ::close(src->fd);
    delete src;
    av_freep(&(*pb)->buffer);
    avio_context_free(pb);
}

} // namespace ff
