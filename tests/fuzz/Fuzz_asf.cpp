// The ASF header walk over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include <QBuffer>

#include "media/AsfObjectReader.h"

// Puts the input behind a read-only buffer and runs the format check and two header object
// searches on one reader, ignoring their results.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Wraps the input without copying, so data must outlive the buffer.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    HRESULT hr = S_OK;
    AsfObjectReader reader(&buffer, &hr);
    bool isAsf = false;
    reader.IsAsf(&isAsf);
    uint32_t objectSize = 0;
    reader.FindHeaderObject(ASF_File_Properties_Object, &objectSize);
    reader.FindHeaderObject(GUID_NULL, &objectSize);
    return 0;
}
