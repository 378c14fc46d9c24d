#pragma once
// NMEA sentences as a camera writes them beside its video, for logs the tests draw.
#include <QByteArray>

namespace mainroad {

// "$body*XX\r\n" with the body's checksum.
inline QByteArray NmeaSentence(const QByteArray& body)
{
    unsigned char x = 0;
    for (char c : body)
        x ^= static_cast<unsigned char>(c);
    return '$' + body + '*' + QByteArray::number(x, 16).toUpper().rightJustified(2, '0') + "\r\n";
}

} // namespace mainroad
