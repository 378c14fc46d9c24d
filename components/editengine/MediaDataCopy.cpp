/*
 * Copies byte ranges between files and gathers a muxer's output in memory. CopyFileRange lets the
 * kernel move the bytes and turns to pread and pwrite for the rest of the call once the kernel
 * declines. COutputBytes needs Open first and Finish last, since its destructor deletes a file
 * that is still open. CSparseBytes takes its I/O context's writes and seeks through one shared
 * position, m_pos, into blocks of 4096 bytes. System call failures that end an operation get their
 * text and HRESULT from SystemError.
 */
#include "MediaDataCopy.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

#include "WriterSupport.h"
#include "platform/ffmpeg/FfmpegPtr.h"

namespace editengine {

namespace {

// Caps one kernel call at 64 MiB; the fallback looks at the flag after each buffer, 1 MiB at most.
constexpr int64_t kCopyStep = 64 << 20;  // between looks at the cancel flag
constexpr size_t kBufferBytes = 1 << 20;

// ORs the bytes together eight at a time, then the tail singly; memcpy keeps the load valid at
// unaligned addresses. An empty range counts as zero.
bool AllZero(const uint8_t* p, size_t n)
{
    uint64_t acc = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        acc |= w;
    }
    for (; i < n; ++i)
        acc |= p[i];
    return acc == 0;
}

} // namespace

// err is a positive errno value; AVERROR turns it into FFmpeg's form, from which both the text and
// the HRESULT are made.
HRESULT SystemError(int err, const char* operation, const QString& path, QString* why)
{
    const ff::Error e = ff::Error::From(AVERROR(err), QString::fromLatin1(operation), path);
    *why = e.ToString();
    return HResultFromAv(e.code);
}

HRESULT CopyFileRange(int in, int64_t at, int out, int64_t to, int64_t size, const std::atomic<bool>& cancel,
                      const std::function<void(int64_t)>& told, const QString& inPath, const QString& outPath,
                      QString* why)
{
    loff_t from = at, dest = to;
    int64_t left = size;
    bool kernel = true;
    std::vector<uint8_t> buffer;
    while (left > 0) {
        if (cancel.load(std::memory_order_relaxed)) {
            *why = QStringLiteral("Stopped");
            return E_ABORT;
        }
        const int64_t step = std::min(left, kCopyStep);
        if (kernel) {
            // The call advances from and dest itself, by the bytes it copied, and leaves the
            // descriptors' own offsets alone.
            const ssize_t done = ::copy_file_range(in, &from, out, &dest, size_t(step), 0);
            if (done > 0) {
                left -= done;
                if (told)
                    told(size - left);
                continue;
            }
            const int err = done < 0 ? errno : 0;
            if (err == EINTR)
                continue;
            // from, dest and left still describe what remains, so the fallback goes on exactly
            // where the kernel stopped.
            if (err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == ENOTSUP || err == EBADF) {
                kernel = false;  // these file systems do not copy for us
                continue;
            }
            // Zero bytes copied while some are still wanted means the source has ended.
            if (err == 0) {
                *why = QStringLiteral("%1 ends at byte %2, before the media data to copy").arg(inPath).arg(from);
                return VFW_E_INVALID_FILE_FORMAT;
            }
            return SystemError(err, "copy_file_range", outPath, why);
        }
        buffer.resize(size_t(std::min<int64_t>(step, int64_t(kBufferBytes))));
        const ssize_t got = ::pread(in, buffer.data(), buffer.size(), from);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return SystemError(errno, "pread", inPath, why);
        if (got == 0) {
            *why = QStringLiteral("%1 ends at byte %2, before the media data to copy").arg(inPath).arg(from);
            return VFW_E_INVALID_FILE_FORMAT;
        }
        // pwrite may take fewer bytes than offered, so dest moves with each write, but from only
        // once the whole buffer is out.
        for (ssize_t w = 0; w < got;) {
            const ssize_t put = ::pwrite(out, buffer.data() + w, size_t(got - w), dest);
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                return SystemError(errno, "pwrite", outPath, why);
            w += put;
            dest += put;
        }
        from += got;
        left -= got;
        if (told)
            told(size - left);
    }
    return S_OK;
}

COutputBytes::~COutputBytes()
{
    // A failed Open leaves m_fd at -1, so a file that could not be opened is not deleted here.
    if (m_fd >= 0) {
        ::close(m_fd);
        QFile::remove(m_path);
    }
}

HRESULT COutputBytes::Open(QString* why)
{
    const QByteArray local = QFile::encodeName(m_path);
    m_fd = ::open(local.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_fd < 0)
        return SystemError(errno, "open", m_path, why);
    return S_OK;
}

// Each write names its position, so parts can be written in any order; the loop finishes short
// writes.
HRESULT COutputBytes::WriteAt(int64_t at, const void* data, size_t size, QString* why)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t put = ::pwrite(m_fd, p, size, at);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return SystemError(errno, "pwrite", m_path, why);
        p += put;
        at += put;
        size -= size_t(put);
    }
    return S_OK;
}

HRESULT COutputBytes::Finish(QString* why)
{
    const int fd = m_fd;
    // Cleared before the close, so that the destructor neither closes the descriptor again nor
    // removes the finished file.
    m_fd = -1;
    if (::close(fd) != 0) {
        // errno is read before the remove, which could change it.
        const HRESULT hr = SystemError(errno, "close", m_path, why);
        QFile::remove(m_path);
        return hr;
    }
    return S_OK;
}

CSparseBytes::~CSparseBytes()
{
    // The buffer is freed through the context, as FFmpeg may have replaced the one given to it,
    // and avio_context_free does not release it.
    if (m_io)
        av_freep(&m_io->buffer);
    avio_context_free(&m_io);
}

// Splits the data at block borders: 200 bytes at 4000 put 96 into block 0 and 104 into block 1.
void CSparseBytes::Write(int64_t at, const uint8_t* data, size_t size)
{
    const int64_t end = at + int64_t(size);
    for (int64_t b = at / kBlock; b * kBlock < end; ++b) {
        const int64_t from = std::max(at, b * kBlock), to = std::min(end, (b + 1) * kBlock);
        const uint8_t* part = data + (from - at);
        auto it = m_blocks.find(b);
        // Zeros may be skipped only where no block exists; in a kept block they must overwrite
        // what was there.
        if (it == m_blocks.end()) {
            if (AllZero(part, size_t(to - from)))
                continue;
            it = m_blocks.emplace(b, std::make_unique<uint8_t[]>(size_t(kBlock))).first;  // zeroed
        }
        std::memcpy(it->second.get() + (from - b * kBlock), part, size_t(to - from));
    }
    // Skipped zeros count towards the size too.
    m_size = std::max(m_size, end);
}

// Nothing is checked against m_size: positions past the end read as zeros.
void CSparseBytes::Read(int64_t at, uint8_t* out, size_t size) const
{
    const int64_t end = at + int64_t(size);
    for (int64_t b = at / kBlock; b * kBlock < end; ++b) {
        const int64_t from = std::max(at, b * kBlock), to = std::min(end, (b + 1) * kBlock);
        const auto it = m_blocks.find(b);
        if (it == m_blocks.end())
            std::memset(out + (from - at), 0, size_t(to - from));
        else
            std::memcpy(out + (from - at), it->second.get() + (from - b * kBlock), size_t(to - from));
    }
}

std::vector<uint8_t> CSparseBytes::Read(int64_t at, size_t size) const
{
    std::vector<uint8_t> bytes(size);
    Read(at, bytes.data(), size);
    return bytes;
}

AVIOContext* CSparseBytes::Io()
{
    if (m_io)
        return m_io;
    constexpr int kIoBuffer = 64 << 10;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBuffer));
    if (!buffer)
        return nullptr;
    m_io = avio_alloc_context(buffer, kIoBuffer, 1, this, nullptr, &CSparseBytes::WritePacket, &CSparseBytes::Seek);
    if (!m_io) {
        // Without a context nothing else owns the buffer yet.
        av_free(buffer);
        return nullptr;
    }
    m_io->seekable = AVIO_SEEKABLE_NORMAL;
    m_io->direct = 1;  // a packet's payload arrives whole, without a copy through the buffer
    return m_io;
}

int CSparseBytes::WritePacket(void* opaque, uint8_t* buf, int size)
{
    auto* self = static_cast<CSparseBytes*>(opaque);
    self->Write(self->m_pos, buf, size_t(size));
    self->m_pos += size;
    return size;
}

int64_t CSparseBytes::Seek(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<CSparseBytes*>(opaque);
    // AVSEEK_FORCE is only a flag beside the mode; AVSEEK_SIZE reports the size without moving
    // m_pos.
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return self->m_size;
    case SEEK_SET: self->m_pos = offset; break;
    case SEEK_CUR: self->m_pos += offset; break;
    // A position past the end is accepted; m_size grows only with the next write.
    case SEEK_END: self->m_pos = self->m_size + offset; break;
    default: return AVERROR(EINVAL);
    }
    return self->m_pos;
}

} // namespace editengine
