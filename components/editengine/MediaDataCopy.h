#pragma once
// What the media-data copy paths share: runs of a file copied by the kernel, an output written
// by hand that removes itself unless finished, and the bytes a muxer wrote around media data
// that was never read (held sparsely: the zero runs are not kept).
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/com/HResult.h"

struct AVIOContext;

namespace editengine {

// Copies size bytes of in from at to out at to (both file descriptors), by copy_file_range where
// the file systems allow it, else by reading and writing. Checks cancel between steps; told
// (may be empty) hears the bytes done so far. S_OK, E_ABORT when stopped, another failure with why.
HRESULT CopyFileRange(int in, int64_t at, int out, int64_t to, int64_t size, const std::atomic<bool>& cancel,
                      const std::function<void(int64_t)>& told, const QString& inPath, const QString& outPath,
                      QString* why);

// The HRESULT and text for a failed system call on a file.
HRESULT SystemError(int err, const char* operation, const QString& path, QString* why);

// An output written by position. Until Finish it removes the file when destroyed.
class COutputBytes {
public:
    explicit COutputBytes(const QString& path) : m_path(path) {}
    COutputBytes(const COutputBytes&) = delete;
    COutputBytes& operator=(const COutputBytes&) = delete;
    ~COutputBytes();

    HRESULT Open(QString* why);
    HRESULT WriteAt(int64_t at, const void* data, size_t size, QString* why);
    HRESULT Finish(QString* why);
    int handle() const { return m_fd; }
    const QString& path() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
};

// Bytes written at positions, kept in blocks; a block that only ever received zeros is not kept
// and reads as zeros. Serves as a muxer's seekable output through an I/O context.
class CSparseBytes {
public:
    CSparseBytes() = default;
    CSparseBytes(const CSparseBytes&) = delete;
    CSparseBytes& operator=(const CSparseBytes&) = delete;
    ~CSparseBytes();

    void Write(int64_t at, const uint8_t* data, size_t size);
    void Read(int64_t at, uint8_t* out, size_t size) const;
    std::vector<uint8_t> Read(int64_t at, size_t size) const;
    int64_t Size() const { return m_size; }
    size_t KeptBytes() const { return m_blocks.size() * kBlock; }

    // An I/O context writing here (seekable), owned by this object; null when out of memory.
    AVIOContext* Io();

private:
    static constexpr int64_t kBlock = 4096;
    static int WritePacket(void* opaque, uint8_t* buf, int size);
    static int64_t Seek(void* opaque, int64_t offset, int whence);

    std::unordered_map<int64_t, std::unique_ptr<uint8_t[]>> m_blocks;
    int64_t m_size = 0;
    int64_t m_pos = 0;
    AVIOContext* m_io = nullptr;
};

} // namespace editengine
