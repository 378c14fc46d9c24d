/*
 * Puts libavformat I/O contexts over a plain file descriptor, with the object that does the
 * reading behind the context's opaque pointer. For a source that is not a regular file, data comes
 * through ReadSlices, which alternates between a short poll and a look at the cancel flag. For a
 * regular file it comes through ReadHollow and SeekHollow, which keep a position of their own.
 * Once Hollow has been called, ReadHollow steps over the given ranges without touching the file.
 * Both kinds share the Reader base, so one close function releases either.
 */
#include "PollingInput.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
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
constexpr int64_t kHollowHead = 16;  // bytes of a hollow range that read as zeros

// The opaque of every reader made here, closed alike.
struct Reader {
    explicit Reader(int file, const std::atomic<bool>* flag) : fd(file), cancel(flag) {}
    // Virtual because ClosePollingInput deletes a HollowSource through a Reader pointer, and its
    // vector has to go with it.
    virtual ~Reader() { ::close(fd); }
    int fd = -1;
    const std::atomic<bool>* cancel = nullptr;
};
using PollingSource = Reader;

struct HollowSource : Reader {
    using Reader::Reader;
    std::vector<ByteRange> hollow;  // sorted, not overlapping
    bool hollowed = false;
    int64_t pos = 0;
    int64_t size = 0;
};

int ReadHollow(void* opaque, uint8_t* buf, int size)
{
    auto* src = static_cast<HollowSource*>(opaque);
    if (src->cancel && src->cancel->load(std::memory_order_relaxed))
        return AVERROR_EXIT;
    if (src->pos >= src->size)
        return AVERROR_EOF;
    int64_t want = std::min<int64_t>(size, src->size - src->pos);
    if (src->hollowed) {
        // Finds the first range that ends after the position. With ranges [100, 200) and [300,
        // 400), position 200 gives the second one, as the end is exclusive. Lying before 300, it
        // is then read from the file, at most 100 bytes, so that the read stops where the hollow
        // range begins.
        const auto r = std::upper_bound(src->hollow.begin(), src->hollow.end(), src->pos,
                                        [](int64_t at, const ByteRange& range) { return at < range.end; });
        if (r != src->hollow.end() && src->pos >= r->begin) {
            // Inside: the range's first bytes read as zeros, so that whoever peeks at a packet's
            // head sees the same each time; the rest of the buffer is left as it is.
            want = std::min(want, r->end - src->pos);
            // With a range beginning at 100, a read at 104 zeroes at most 12 bytes, up to 116; a
            // read at 116 or later zeroes nothing.
            if (src->pos < r->begin + kHollowHead)
                std::memset(buf, 0, size_t(std::min(want, r->begin + kHollowHead - src->pos)));
            src->pos += want;
            return int(want);
        }
        if (r != src->hollow.end())
            want = std::min(want, r->begin - src->pos);
    }
    for (;;) {
        const ssize_t n = ::pread(src->fd, buf, size_t(want), src->pos);
        if (n > 0) {
            src->pos += n;
            return int(n);
        }
        if (n == 0)
            return AVERROR_EOF;
        if (errno != EINTR)
            return AVERROR(errno);
    }
}

int64_t SeekHollow(void* opaque, int64_t offset, int whence)
{
    auto* src = static_cast<HollowSource*>(opaque);
    // AVSEEK_FORCE is a flag that may be set on top of whence, so it is masked off before the
    // comparison. AVSEEK_SIZE asks for the length and must leave the position as it is.
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return src->size;
    case SEEK_SET: break;
    case SEEK_CUR: offset += src->pos; break;
    case SEEK_END: offset += src->size; break;
    default: return AVERROR(EINVAL);
    }
    if (offset < 0)
        return AVERROR(EINVAL);
    // No upper limit is set: a position past the end is kept, and the next ReadHollow answers end
    // of file.
    src->pos = offset;
    return offset;
}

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
        // A timeout or an interrupting signal goes back to the top, where the flag is looked at
        // again, so a cancel is noticed after about 50 ms at most.
        if (ready <= 0)
            continue;
        const ssize_t n = ::read(src->fd, buf, size_t(size));
        if (n > 0)
            return int(n);
        if (n == 0)
            return AVERROR_EOF;
        // The descriptor is non-blocking, so a read can come back with EAGAIN even after poll
        // reported it ready; that means waiting again, not failing.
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
    auto* src = new PollingSource(fd, cancel);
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
    delete static_cast<Reader*>((*pb)->opaque);
    // Freed through the context and not through the pointer first allocated, since libavformat may
    // have put another buffer in its place.
    av_freep(&(*pb)->buffer);
    avio_context_free(pb);
}

AVIOContext* OpenHollowInput(const QString& path, const std::vector<ByteRange>& hollow, const std::atomic<bool>* cancel,
                             Error* error)
{
    const int fd = ::open(path.toUtf8().constData(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        const int err = errno;
        if (fd >= 0)
            ::close(fd);
        if (error)
            *error = Error::From(AVERROR(err), QStringLiteral("open"), path);
        return nullptr;
    }
    auto* src = new HollowSource(fd, cancel);
    src->hollow = hollow;
    std::sort(src->hollow.begin(), src->hollow.end(), [](const ByteRange& a, const ByteRange& b) { return a.begin < b.begin; });
    src->size = st.st_size;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    AVIOContext* pb = buffer ? avio_alloc_context(buffer, kBufferSize, 0, src, ReadHollow, nullptr, SeekHollow) : nullptr;
    if (!pb) {
        av_free(buffer);
        delete src;
        if (error)
            *error = Error::From(AVERROR(ENOMEM), QStringLiteral("avio_alloc_context"), path);
        return nullptr;
    }
    return pb;
}

void Hollow(AVIOContext* pb)
{
    // Comparing the callback tells the kinds apart before the cast; the opaque of a polling
    // context is no HollowSource.
    if (pb && pb->read_packet == ReadHollow)
        static_cast<HollowSource*>(pb->opaque)->hollowed = true;
}

} // namespace ff
