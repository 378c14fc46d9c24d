#pragma once
// Path, text and size functions shared by every subsystem. Paths are POSIX paths: "/" is the
// only separator and there is no drive part.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include "platform/com/WinTypes.h"

// The arguments of an output name: the source text and the number for counter tokens.
struct COutputNameParams {
    COutputNameParams() = default;
    COutputNameParams(QString name, int32_t counter) : m_strName(std::move(name)), m_nCounter(counter) {}
    explicit COutputNameParams(const std::pair<QString, int32_t>& pair)
        : m_strName(pair.first), m_nCounter(pair.second)
    {
    }

    QString m_strName;
    int32_t m_nCounter = 0;
};

// The folder of path with its trailing "/"; empty for a bare file name.
QString GetFileFolder(const QString& path);
// The file title; with withoutExtension false and an extension present, title + "." + extension.
QString GetFileNamePart(const QString& path, bool withoutExtension);
// The extension without its dot; empty when there is none. A leading dot (".profile") starts a
// hidden name, not an extension.
QString GetFileExtension(const QString& path);
// folder + title + "_" + process id + "." + extension.
QString MakeProcessUniqueFileName(const QString& path);
// The companion's folder + the model's title with the reference's title replaced by the
// companion's title + "." + the model's extension; empty when companion is empty.
QString DeriveCompanionFileName(const QString& reference, const QString& model, const QString& companion);
// The number after the last "_" of the file title; 0 without "_".
int32_t GetTitleNumberSuffix(const QString& path);
// The file extension that goes with a media file-type number; empty for unknown numbers.
QString ExtensionForFileType(int32_t fileType);

// Measures a text in pixels on one line (QFontMetrics::horizontalAdvance in the controls).
using TextWidthFunction = std::function<int(const QString& text)>;
// Shortens name with "..." before its extension until it fits width.
QString FitFileNameToWidth(const TextWidthFunction& measure, int width, const QString& name);

// 1 when a is the newer version, -1 when b is, 0 when equal as far as both go (1.2 = 1.2.5).
int CompareVersionStrings(const QString& a, const QString& b);

// "%.2f" + " " + "GB"/"MB"/"KB"/"Bytes".
QString FormatByteSize(int64_t bytes);
// Unit 0 B, 1 KB, 2 MB, 3 GB (two decimals, cut off); 4 the exact "1 234 B / 1 KB" form.
QString FormatSizeInUnit(int64_t bytes, int unit);
// Each byte as two upper-case hexadecimal digits.
QString BytesToHex(const void* bytes, size_t count);
QString ToUpperCopy(const QString& text);
// The English name of an ISO 639-2 language code; empty when the code is unknown.
QString GetLanguageNameW(const QString& code);
// "description (*.ext)|*.ext|"; an empty extension stands for "*".
QString MakeDialogFilter(const QString& description, const QString& extension = QString());

// Reads a decimal integer as the C runtime's atoi does (leading blanks, a sign, digits up to
// the first other character), saturating instead of overflowing.
int64_t ParseLeadingInteger(const QString& text);
