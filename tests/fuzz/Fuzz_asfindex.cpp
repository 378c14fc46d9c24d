// The Windows Media index check over arbitrary bytes: header, packets and Simple Index.
#include <cstddef>
#include <cstdint>

#include <QBuffer>

#include "media/AsfIndexCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    CheckAsfIndex(buffer, {});
    return 0;
}
