#pragma once
// Growable byte buffer holding written "timelines" text: the engine's task text, and the
// images compared before a backup is rewritten.
#include <QString>

#include <cstdint>
#include <vector>

#include "platform/com/HResult.h"

class QSaveFile;

// Opens a replacement of the file at the path: written beside it and renamed over it by
// commit(), so a failed write leaves the old file as it was. A file without write permission
// is not replaced. The HRESULT carries the Win32 error of a file that cannot be created.
HRESULT OpenForReplace(QSaveFile& file, const QString& path);
// Puts the replacement in place only when all `written` bytes reached the disk: a write cut
// short (a full disk, a size limit) can still commit without an error, leaving a cut file.
bool CommitReplace(QSaveFile& file, qint64 written);

class CXTLBuffer {
public:
    CXTLBuffer();
    CXTLBuffer(const CXTLBuffer& other) { Assign(other); }
    CXTLBuffer& operator=(const CXTLBuffer& other);

    // Always true; grows by at least 1024 bytes when the bytes do not fit.
    bool Append(const void* bytes, uint32_t n);
    void Assign(const CXTLBuffer& other);
    bool IsEqual(const CXTLBuffer& other) const;
    bool IsDifferent(const CXTLBuffer& other) const { return !IsEqual(other); }

    const uint8_t* GetData() const { return m_data.data(); }
    uint32_t GetSize() const { return m_size; }
    uint32_t GetCapacity() const { return static_cast<uint32_t>(m_data.size()); }

    // The held UTF-16LE text (a leading byte-order mark is dropped).
    QString GetText() const;

    // Replaces the file atomically; false (old file untouched) when it cannot be written.
    bool WriteToFile(const QString& path) const;

private:
    std::vector<uint8_t> m_data;  // capacity bytes; bytes past m_size are zero after Append
    uint32_t m_size = 0;
};
