/*
 * Takes paths apart as plain text, builds new file names from the pieces, and turns sizes,
 * versions, bytes and dialog filters into text. The path functions rest on SplitPath, so they
 * agree on where a title ends and an extension begins. Numbers inside texts go through
 * ParseLeadingInteger, so a text without digits counts as 0 instead of failing. No path is checked
 * against the disk, and no call depends on an earlier one.
 */
#include "PathUtils.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/FormatTable.h"
#include "core/LanguageNames.h"
#include "platform/shell/ShellFolders.h"

namespace {

// Joining the three fields in order gives the original path back, because the separators stay with
// the folder and the extension.
struct PathParts {
    QString folder;    // with trailing "/"
    QString title;
    QString extension; // with its dot
};

PathParts SplitPath(const QString& path)
{
    PathParts parts;
    // Without a slash lastIndexOf gives -1, so left(0) leaves the folder empty and mid(0) takes
    // the whole text as the name.
    const qsizetype slash = path.lastIndexOf(u'/');
    parts.folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // Only the last dot counts: "film.tar.gz" splits into "film.tar" and ".gz". The test also
    // covers -1, a name with no dot.
    if (dot > 0) {
        parts.title = name.left(dot);
        parts.extension = name.mid(dot);
    } else {
        parts.title = name;
    }
    return parts;
}

// Expects a value of 0 or more, since a minus sign would be counted as a digit. For 1234567 a
// space goes in at i = 1 (6 digits left) and at i = 4 (3 left), giving "1 234 567".
QString GroupDigits(int64_t value)
{
    const QString digits = QString::number(value);
    QString grouped;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            grouped += u' ';
        grouped += digits[i];
    }
    return grouped;
}

} // namespace

int64_t ParseLeadingInteger(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r'
                     || text[i] == u'\v' || text[i] == u'\f'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Accumulate as a negative number so that the minimum fits too.
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    int64_t value = 0;
    bool saturated = false;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const int digit = text[i].unicode() - u'0';
        if (saturated)
            continue;
        // Tested before multiplying, because signed overflow is undefined. The division truncates
        // towards zero, which makes the limit exact: after 922337203685477580 a digit 8 still fits
        // and gives the minimum itself, while a 9 saturates.
        if (value < (kMin + digit) / 10) {
            saturated = true;
            value = kMin;
            continue;
        }
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // The minimum has no positive counterpart, so negating it would overflow; 9223372036854775808
    // without a minus gives the maximum.
    return value == kMin ? std::numeric_limits<int64_t>::max() : -value;
}

QString GetFileFolder(const QString& path)
{
    return SplitPath(path).folder;
}

QString GetFileNamePart(const QString& path, bool withoutExtension)
{
    const PathParts parts = SplitPath(path);
    if (withoutExtension || parts.extension.isEmpty())
        return parts.title;
    return parts.title + parts.extension;
}

QString GetFileExtension(const QString& path)
{
    return SplitPath(path).extension.mid(1);
}

QString MakeProcessUniqueFileName(const QString& path)
{
    // The extension's own dot is dropped because one is always written, so a name without an
    // extension ends in a bare dot.
    const PathParts parts = SplitPath(path);
    return parts.folder + parts.title + u'_' + QString::number(GetCurrentProcessId()) + u'.'
        + parts.extension.mid(1);
}

// With reference "/a/film.mkv", model "/b/film_2.srt" and companion "/c/clip.mp4" the result is
// "/c/clip_2.srt". Each occurrence of the reference's title in the model's title is replaced, and
// case matters.
QString DeriveCompanionFileName(const QString& reference, const QString& model, const QString& companion)
{
    if (companion.isEmpty())
        return QString();
    const PathParts modelParts = SplitPath(model);
    const PathParts companionParts = SplitPath(companion);
    const QString referenceTitle = SplitPath(reference).title;
    QString title = modelParts.title;
    // An empty title would match between every two characters.
    if (!referenceTitle.isEmpty())
        title.replace(referenceTitle, companionParts.title);
    return companionParts.folder + title + u'.' + modelParts.extension.mid(1);
}

int32_t GetTitleNumberSuffix(const QString& path)
{
    const QString title = SplitPath(path).title;
    const qsizetype underscore = title.lastIndexOf(u'_');
    if (underscore < 0)
        return 0;
    const int64_t value = ParseLeadingInteger(title.mid(underscore + 1));
    // Clamped before the cast, so a long run of digits gives the int32_t limit instead of a
    // wrapped number. "film_12b.mp4" gives 12 and "film_b.mp4" gives 0.
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

QString ExtensionForFileType(int32_t fileType)
{
    const FormatRow* row = FindFormat(fileType);
    return row ? QString::fromLatin1(row->extension) : QString();
}

QString FitFileNameToWidth(const TextWidthFunction& measure, int width, const QString& name)
{
    if (!measure || measure(name) <= width)
        return name;
    // If even this short sample is too wide, cutting is not attempted and the full name goes back.
    if (measure(QStringLiteral("a...mp4")) > width)
        return name;
    const qsizetype extensionLength = GetFileExtension(name).size();
    // The "..." takes the place of the title's last three characters and the dot; a name too
    // short for that keeps no title at all.
    qsizetype keep = std::max<qsizetype>(0, name.size() - extensionLength - 4);
    const QString tail = QStringLiteral("...") + name.right(extensionLength);
    QString result = name.left(keep) + tail;
    // "holiday.mp4" starts with keep = 4 as "holi...mp4" and loses one title character per round.
    // At keep = 0 the loop ends even if the text is still wider than width.
    while (keep > 0 && measure(result) > width) {
        --keep;
        result = name.left(keep) + tail;
    }
    return result;
}

int CompareVersionStrings(const QString& a, const QString& b)
{
    static const QRegularExpression separators(QStringLiteral("[.,]"));
    const QStringList ta = a.split(separators, Qt::SkipEmptyParts);
    const QStringList tb = b.split(separators, Qt::SkipEmptyParts);
    // Only the tokens both texts have are compared: 1.2 and 1.2.5 are equal.
    const qsizetype n = std::min(ta.size(), tb.size());
    for (qsizetype i = 0; i < n; ++i) {
        // Compared as numbers, not as text, so 1.10 is newer than 1.9.
        const int64_t va = ParseLeadingInteger(ta[i]);
        const int64_t vb = ParseLeadingInteger(tb[i]);
        if (va != vb)
            return va > vb ? 1 : -1;
    }
    return 0;
}

QString FormatByteSize(int64_t bytes)
{
    constexpr int64_t kKB = 1024, kMB = 1048576, kGB = 1073741824;
    const double value = static_cast<double>(bytes);
    // The limits are exclusive: exactly 1024 gives "1024.00 Bytes", while 1536 gives "1.50 KB".
    if (bytes > kGB)
        return QString::asprintf("%.2f GB", value / kGB);
    if (bytes > kMB)
        return QString::asprintf("%.2f MB", value / kMB);
    if (bytes > kKB)
        return QString::asprintf("%.2f KB", value / kKB);
    return QString::asprintf("%.2f Bytes", value);
}

QString FormatSizeInUnit(int64_t bytes, int unit)
{
    if (bytes < 0 || unit < 0 || unit > 4)
        return QString();
    if (unit == 4) {
        // 1234567 gives "1 234 567 B / 1 205 KB / 1 MB"; each part is a whole-number division, and
        // a part that would be 0 is left out.
        QString text = GroupDigits(bytes) + QLatin1String(" B");
        if (bytes / 1024 != 0)
            text += QLatin1String(" / ") + GroupDigits(bytes / 1024) + QLatin1String(" KB");
        if (bytes / 1048576 != 0)
            text += QLatin1String(" / ") + GroupDigits(bytes / 1048576) + QLatin1String(" MB");
        return text;
    }
    static const char* const kUnits[] = {" B", " KB", " MB", " GB"};
    const double value = static_cast<double>(bytes) / std::pow(1024.0, unit);
    // An empty text tells the caller that the unit is too large for the size: 983 bytes are just
    // under 0.96 KB and give nothing, while 1000 bytes give "0.97 KB".
    if (unit != 0 && value < 0.96)
        return QString();
    // Cut to two decimals, after rounding to six so that 1.4999999 reads 1.50.
    QString text = QString::asprintf("%.6f", value);
    const qsizetype point = text.indexOf(u'.');
    if (point >= 0)
        text.truncate(point + 3);
    return text + QLatin1String(kUnits[unit]);
}

QString BytesToHex(const void* bytes, size_t count)
{
    QString text;
    if (!bytes)
        return text;
    const auto* p = static_cast<const uint8_t*>(bytes);
    static const char kDigits[] = "0123456789ABCDEF";
    text.reserve(static_cast<qsizetype>(count * 2));
    for (size_t i = 0; i < count; ++i) {
        text += QLatin1Char(kDigits[p[i] >> 4]);
        text += QLatin1Char(kDigits[p[i] & 0xF]);
    }
    return text;
}

QString ToUpperCopy(const QString& text)
{
    return text.toUpper();
}

QString GetLanguageNameW(const QString& code)
{
    const QByteArray narrow = code.toUtf8();
    // The lookup takes a C string, which would end at an embedded null and match a shorter code
    // than the one given.
    if (narrow.contains('\0'))
        return QString();
    return QString::fromUtf8(GetLanguageNameFromISO639(narrow.constData()));
}

QString MakeDialogFilter(const QString& description, const QString& extension)
{
    const QString ext = extension.isEmpty() ? QStringLiteral("*") : extension;
    return description + QLatin1String(" (*.") + ext + QLatin1String(")|*.") + ext + u'|';
}
