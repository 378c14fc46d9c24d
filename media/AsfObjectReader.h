#pragma once
// Reads the top of an ASF (Windows Media) file: the Header Object and its child objects. The
// file-type probes use it to tell Windows Media files from MPEG audio.
#include <QFile>
#include <QIODevice>
#include <QString>
#include <memory>

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

// {75B22630-668E-11CF-A6D9-00AA0062CE6C}
inline constexpr GUID ASF_Header_Object {0x75B22630, 0x668E, 0x11CF, {0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}};
// {8CABDCA1-A947-11CF-8EE4-00C00C205365}
inline constexpr GUID ASF_File_Properties_Object {0x8CABDCA1, 0xA947, 0x11CF, {0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};

// The 30 bytes at the start of an ASF file.
struct tagASFHEADEROBJECT {
    GUID objectId;
    uint64_t objectSize = 0;
    uint32_t headerObjects = 0;
    uint8_t reserved1 = 0;
    uint8_t reserved2 = 0;
};

class AsfObjectReader {
public:
    static constexpr uint32_t kHeaderObjectSize = 30;
    static constexpr uint32_t kObjectHeaderSize = 24;
    static constexpr uint32_t kFilePropertiesSize = 104;  // fixed size of that object

    // hr: the open error (as a Win32 HRESULT), E_FAIL when the file is no ASF file or its File
    // Properties Object cannot be read, else S_OK.
    AsfObjectReader(const QString& path, HRESULT* phr);
    // Reads an open device the caller owns (in-memory data, already open files).
    AsfObjectReader(QIODevice* device, HRESULT* phr);
    ~AsfObjectReader();

    AsfObjectReader(const AsfObjectReader&) = delete;
    AsfObjectReader& operator=(const AsfObjectReader&) = delete;

    HRESULT IsAsf(bool* pbAsf);
    // Offset of the child object of the Header Object with that id, 0 when absent; the low 32
    // bits of its size go to pSize.
    uint64_t FindHeaderObject(const GUID& objectId, uint32_t* pSize);
    HRESULT ReadHeaderObject(tagASFHEADEROBJECT* header);

    const QString& GetPath() const { return m_strPath; }

private:
    HRESULT Open(HRESULT openResult);

    QString m_strPath;
    std::unique_ptr<QFile> m_pFile;
    QIODevice* m_pDevice = nullptr;  // m_pFile or the caller's device; null when not open
};

// {2211B3FB-BD23-11D2-B4B7-00A0C955FC6E}
inline constexpr GUID ASF_Content_Encryption_Object {0x2211B3FB, 0xBD23, 0x11D2, {0xB4, 0xB7, 0x00, 0xA0, 0xC9, 0x55, 0xFC, 0x6E}};
// {298AE614-2622-4C17-B935-DAE07EE9289C}
inline constexpr GUID ASF_Extended_Content_Encryption_Object {0x298AE614, 0x2622, 0x4C17, {0xB9, 0x35, 0xDA, 0xE0, 0x7E, 0xE9, 0x28, 0x9C}};

// Whether the ASF file's header holds a content-encryption object (DRM-protected content);
// false when it cannot be read or is no ASF file.
bool IsAsfContentProtected(const QString& path);

// The Win32 error an open failure of path would have given, as an HRESULT.
HRESULT OpenErrorForPath(const QString& path);
