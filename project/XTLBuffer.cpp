/*
 * Collects bytes in a growing array and can compare them, decode them as UTF-16 text or save them
 * to disk. The array is usually longer than its content, so m_size, not the array's length, marks
 * the end of valid data. Saving goes through a temporary file that replaces the target only at
 * commit, so a failed write leaves the old file whole.
 */
#include "XTLBuffer.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstring>

CXTLBuffer::CXTLBuffer() : m_data(1024, 0) {}

CXTLBuffer& CXTLBuffer::operator=(const CXTLBuffer& other)
{
    if (this != &other)
        Assign(other);
    return *this;
}

// Grows by 1024 bytes or to the needed size, whichever is larger: 24 bytes added to 1000 of 1024
// give 2048. The 64-bit sum cannot wrap; past the 32-bit limit it throws. The source must not lie
// in this buffer, as resizing may move it.
bool CXTLBuffer::Append(const void* bytes, uint32_t n)
{
    const uint64_t needed = uint64_t(m_size) + n;
    if (needed >= m_data.size()) {
        const uint64_t grown = std::max<uint64_t>(m_data.size() + 1024, needed);
        if (grown > UINT32_MAX)
            throw std::bad_alloc();
        m_data.resize(static_cast<size_t>(grown), 0);
    }
    if (n)
        std::memcpy(m_data.data() + m_size, bytes, n);
    m_size += n;
    return true;
}

void CXTLBuffer::Assign(const CXTLBuffer& other)
{
    m_data.assign(other.m_data.begin(), other.m_data.begin() + other.m_size);
    m_size = other.m_size;
}

bool CXTLBuffer::IsEqual(const CXTLBuffer& other) const
{
    return m_size == other.m_size && std::memcmp(m_data.data(), other.m_data.data(), m_size) == 0;
}

// Joins byte pairs low byte first, after skipping an FF FE mark. FF FE 41 00 gives "A"; an odd
// last byte is dropped.
QString CXTLBuffer::GetText() const
{
    uint32_t offset = 0;
    if (m_size >= 2 && m_data[0] == 0xFF && m_data[1] == 0xFE)
        offset = 2;
    QString text;
    text.resize((m_size - offset) / 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const uint32_t at = offset + 2 * uint32_t(i);
        text[i] = QChar(char16_t(m_data[at] | (m_data[at + 1] << 8)));
    }
    return text;
}

HRESULT OpenForReplace(QSaveFile& file, const QString& path)
{
    if (path.isEmpty())
        return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    const QFileInfo info(path);
    if (!info.absoluteDir().exists())
        return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    if (info.isDir() || (info.exists() && !(info.permissions() & QFileDevice::WriteOwner)))
        return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    file.setFileName(path);
    // If opening fails in a writable folder the cause is unknown, hence E_FAIL.
    if (!file.open(QIODevice::WriteOnly))
        return QFileInfo(info.absolutePath()).isWritable() ? E_FAIL : HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    return S_OK;
}

bool CommitReplace(QSaveFile& file, qint64 written)
{
    // Flushing comes first so that the size includes buffered bytes.
    if (!file.flush() || file.size() != written) {
        file.cancelWriting();  // the temporary file goes with the object; the old file stays
        return false;
    }
    return file.commit();
}

bool CXTLBuffer::WriteToFile(const QString& path) const
{
    QSaveFile file;
    if (FAILED(OpenForReplace(file, path)))
        return false;
    if (m_size && file.write(reinterpret_cast<const char*>(m_data.data()), m_size) != qint64(m_size)) {
        file.cancelWriting();
        return false;
    }
    return CommitReplace(file, qint64(m_size));
}
