#pragma once
// Text of a file without byte-order mark: UTF-8 when it is valid UTF-8 throughout, else the
// Windows-1252 code page, as the program reads 8-bit lists.
#include <QByteArray>
#include <QString>

QString DecodeEightBitText(const QByteArray& bytes);
