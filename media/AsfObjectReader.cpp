/*
 * Walks the objects at the top of an ASF file, either a file opened by path or a device the caller
 * lends. Both constructors set m_pDevice and then run Open, which checks the header's id and that
 * a File Properties Object, if present, can be read. Lookups go through ReadHeaderObject first, so
 * each one starts again at offset 0 and moves the device's position. IsAsfContentProtected runs
 * its lookups on a temporary reader.
 */
#include "AsfObjectReader.h"

#include <QDir>
#include <QFileInfo>

#include "ByteReading.h"

using namespace MediaBytes;

namespace {
constexpr DWORD kErrorOpenFailed = 110;  // ERROR_OPEN_FAILED
}

// The error is worked out from the state of the path after the failure, not taken from the failed
// open. A missing file gives file-not-found when its folder exists and path-not-found otherwise.
HRESULT OpenErrorForPath(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return HRESULT_FROM_WIN32(info.absoluteDir().exists() ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
    if (info.isDir() || !info.isReadable())
        return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    return HRESULT_FROM_WIN32(kErrorOpenFailed);
}

AsfObjectReader::AsfObjectReader(const QString& path, HRESULT* phr)
    : m_strPath(path)
{
    HRESULT hr = S_OK;
    m_pFile = std::make_unique<QFile>(path);
    if (!m_pFile->open(QIODevice::ReadOnly)) {
        hr = OpenErrorForPath(path);
        // m_pDevice stays null, so later header reads return E_FAIL and lookups return 0.
        m_pFile.reset();
    } else {
        m_pDevice = m_pFile.get();
        hr = Open(hr);
    }
    if (phr)
        *phr = hr;
}

AsfObjectReader::AsfObjectReader(QIODevice* device, HRESULT* phr)
{
    HRESULT hr = S_OK;
    // Header reads and lookups seek, which a sequential device cannot do.
    if (!device || !device->isOpen() || device->isSequential())
        hr = E_INVALIDARG;
    else {
        m_pDevice = device;
        hr = Open(hr);
    }
    if (phr)
        *phr = hr;
}

AsfObjectReader::~AsfObjectReader() = default;

HRESULT AsfObjectReader::Open(HRESULT hr)
{
    tagASFHEADEROBJECT header;
    if (FAILED(ReadHeaderObject(&header)))
        return E_FAIL;
    if (!(header.objectId == ASF_Header_Object))
        return E_FAIL;
    uint32_t size = 0;
    const uint64_t offset = FindHeaderObject(ASF_File_Properties_Object, &size);
    // A header without this object still opens, since both constructors pass S_OK in.
    if (offset == 0)
        return hr;
    // Only the fixed part is read: the declared size must lie inside the file, but it never
    // decides how much memory is taken.
    if (size < kFilePropertiesSize || offset + size > static_cast<uint64_t>(m_pDevice->size()))
        return E_FAIL;
    if (!m_pDevice->seek(static_cast<qint64>(offset)))
        return E_FAIL;
    BYTE object[kFilePropertiesSize];
    // The bytes are dropped; the read only proves that all 104 are there.
    return ReadExact(*m_pDevice, object, sizeof object) ? S_OK : E_FAIL;
}

HRESULT AsfObjectReader::ReadHeaderObject(tagASFHEADEROBJECT* header)
{
    if (!header)
        return E_POINTER;
    if (!m_pDevice)
        return E_FAIL;
    if (!m_pDevice->seek(0))
        return HRESULT_FROM_WIN32(ERROR_READ_FAULT);
    BYTE bytes[kHeaderObjectSize];
    if (!ReadExact(*m_pDevice, bytes, sizeof bytes))
        return E_FAIL;
    header->objectId = GuidLe(bytes);
    header->objectSize = Le64(bytes + 16);
    header->headerObjects = Le32(bytes + 24);
    header->reserved1 = bytes[28];
    header->reserved2 = bytes[29];
    return S_OK;
}

HRESULT AsfObjectReader::IsAsf(bool* pbAsf)
{
    if (!pbAsf)
        return E_POINTER;
    *pbAsf = false;
    tagASFHEADEROBJECT header;
    const HRESULT hr = ReadHeaderObject(&header);
    if (SUCCEEDED(hr))
        *pbAsf = header.objectId == ASF_Header_Object;
    return hr;
}

uint64_t AsfObjectReader::FindHeaderObject(const GUID& objectId, uint32_t* pSize)
{
    tagASFHEADEROBJECT header;
    if (FAILED(ReadHeaderObject(&header)))
        return 0;
    const uint64_t fileSize = static_cast<uint64_t>(m_pDevice->size());
    uint64_t offset = kHeaderObjectSize;
    // Every child takes at least 24 bytes of the file, so the walk ends with the file even
    // when the declared object count is absurd.
    for (uint32_t i = 0; i < header.headerObjects; ++i) {
        if (offset + kObjectHeaderSize > fileSize || !m_pDevice->seek(static_cast<qint64>(offset)))
            return 0;
        BYTE bytes[kObjectHeaderSize];
        if (!ReadExact(*m_pDevice, bytes, sizeof bytes))
            return 0;
        const GUID id = GuidLe(bytes);
        const uint64_t size = Le64(bytes + 16);
        // A match returns before its size is checked, so a caller that reads the object must check
        // the size, as Open does.
        if (id == objectId) {
            if (pSize)
                *pSize = static_cast<uint32_t>(size);
            return offset;
        }
        // A size of 0 would leave offset in place, and comparing with the remainder keeps a huge
        // size from wrapping the sum. From offset 30, a 104-byte child leads to 134.
        if (size < kObjectHeaderSize || size > fileSize - offset)
            return 0;
        offset += size;
    }
    return 0;
}

bool IsAsfContentProtected(const QString& path)
{
    HRESULT hr = S_OK;
    AsfObjectReader reader(path, &hr);
    if (FAILED(hr))
        return false;
    uint32_t size = 0;
    // Either object is enough; the second walk runs only when the first finds nothing.
    return reader.FindHeaderObject(ASF_Content_Encryption_Object, &size) != 0 ||
           reader.FindHeaderObject(ASF_Extended_Content_Encryption_Object, &size) != 0;
}
