/*
 * Builds output file titles from masks that mix plain text with bracket tokens for the source
 * name, the time and a counter. ParseMask cuts a mask into pieces, and the expansion, the counter
 * test and AddCounterStart all walk those pieces, so they agree on which masks are malformed.
 * Expansion gives an empty text for a malformed mask or a title that cannot name a file, so
 * callers must check for it. Two small helpers for size texts and file paths close the file.
 */
#include "OutputNameTemplate.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace {

// A file title never needs more digits than this; a larger width is a broken mask, not a
// reason to build a huge string.
constexpr int64_t kMaxCounterWidth = 260;

// hasToken tells an empty token "[]" from the tail of the mask, which has no token at all.
struct MaskPiece {
    QString literal; // text before the token
    QString token;   // text between the brackets
    bool hasToken = false;
};

// Splits a mask into literal text and bracket tokens; nullopt when malformed (a "[" without
// a later "]", or a "[" inside a token).
std::optional<std::vector<MaskPiece>> ParseMask(const QString& mask)
{
    std::vector<MaskPiece> pieces;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype open = mask.indexOf(u'[', pos);
        if (open < 0)
            break;
        const qsizetype close = mask.indexOf(u']', open + 1);
        if (close < 0)
            return std::nullopt;
        if (mask.indexOf(u'[', open + 1) >= 0 && mask.indexOf(u'[', open + 1) < close)
            return std::nullopt;
        pieces.push_back({mask.mid(pos, open - pos), mask.mid(open + 1, close - open - 1), true});
        pos = close + 1;
    }
    // The tail is added even when empty, so there is at least one piece. "a[n]b" gives "a" with
    // token "n", then "b" without one; a "]" with no "[" before it is plain text.
    pieces.push_back({mask.mid(pos), QString(), false});
    return pieces;
}

// "n:3,n_start=5" sets width 3, then number 5, and gives "005". A start of -1 keeps the caller's
// counter; any other start replaces it and is not added to it.
QString ExpandCounter(const QString& token, int32_t counter)
{
    int64_t number = counter;
    int64_t width = 0;
    for (const QString& option : token.split(u',', Qt::SkipEmptyParts)) {
        if (option.startsWith(QLatin1String("n_start"))) {
            const qsizetype eq = option.indexOf(u'=');
            const int64_t value = eq < 0 ? 0 : ParseLeadingInteger(option.mid(eq + 1).section(u'=', 0, 0));
            number = value == -1 ? counter
                                 : std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                       std::numeric_limits<int32_t>::max());
            // Options after n_start are not read, so the width has to come before it.
            break;
        }
        if (option.startsWith(u'n') && option.indexOf(u':') == 1)
            width = ParseLeadingInteger(option.mid(2));
    }
    if (width < 1)
        return QString::number(number);
    width = std::min(width, kMaxCounterWidth);
    // The precision is a minimum count of digits: longer numbers are not cut, and a minus sign is
    // not counted, so -5 at width 3 gives "-005".
    return QString::asprintf("%.*lld", static_cast<int>(width), static_cast<long long>(number));
}

// "n:3" splits into "n" and "3" and counts; "n_start=5" alone has no piece that is exactly "n".
bool HasCounterPiece(const QString& token)
{
    static const QRegularExpression separators(QStringLiteral("[,:]"));
    return token.split(separators).contains(QStringLiteral("n"));
}

bool HasStartOption(const QString& token)
{
    for (const QString& piece : token.split(u','))
        if (piece.contains(QLatin1String("n_start")))
            return true;
    return false;
}

// Also refuses characters that Linux allows in names, such as ":" and "?".
bool HasInvalidFileNameCharacter(const QString& text)
{
    static const QString kInvalid = QStringLiteral("/\\:*?\"<>|");
    for (const QChar c : text)
        if (c.unicode() == 0 || kInvalid.contains(c))
            return true;
    return false;
}

} // namespace

QString ExpandOutputNameTemplate(const QString& mask, const COutputNameParams& params)
{
    // The clock is read once, so several [time] tokens in one mask agree.
    return ExpandOutputNameTemplate(mask, params, QDateTime::currentDateTime());
}

QString ExpandOutputNameTemplate(const QString& mask, const COutputNameParams& params, const QDateTime& now)
{
    const auto pieces = ParseMask(mask);
    if (!pieces)
        return QString();
    QString result;
    // Inserted text is not parsed again: a source named "[n]" keeps its brackets. A token that
    // matches no case is copied back with its brackets.
    for (const MaskPiece& piece : *pieces) {
        result += piece.literal;
        if (!piece.hasToken)
            continue;
        if (piece.token == QLatin1String("source"))
            result += params.m_strName;
        else if (piece.token == QLatin1String("time"))
            result += now.toString(QStringLiteral("yyyy_MM_dd_HH_mm_ss"));
        else if (piece.token.startsWith(u'n'))
            result += ExpandCounter(piece.token, params.m_nCounter);
        else
            result += u'[' + piece.token + u']';
    }
    // Nothing expanded (a source-only mask with no source): the mask itself names the file.
    if (result.isEmpty())
        result = mask;
    // "." and ".." are the folders themselves, never a file's title.
    if (HasInvalidFileNameCharacter(result) || result == QLatin1String(".") || result == QLatin1String(".."))
        return QString();
    return result;
}

// A malformed mask counts as having no counter.
bool HasCounterToken(const QString& mask)
{
    const auto pieces = ParseMask(mask);
    if (!pieces)
        return false;
    return std::any_of(pieces->begin(), pieces->end(),
                       [](const MaskPiece& piece) { return piece.hasToken && HasCounterPiece(piece.token); });
}

QString AddCounterStart(const QString& mask, const QString& start)
{
    const auto pieces = ParseMask(mask);
    if (!pieces)
        return QString();
    QString result;
    for (const MaskPiece& piece : *pieces) {
        result += piece.literal;
        if (!piece.hasToken)
            continue;
        result += u'[' + piece.token;
        // The start goes after the existing options because ExpandCounter stops at n_start:
        // "a[n:3]" with start "5" becomes "a[n:3,n_start=5]" and keeps its width. A token that
        // already has a start keeps it.
        if (HasCounterPiece(piece.token) && !HasStartOption(piece.token))
            result += QLatin1String(",n_start=") + start;
        result += u']';
    }
    // Only an empty mask leaves the result empty here.
    return result.isEmpty() ? mask : result;
}

// Tries the units from 3 down to 0 and takes the first for which FormatSizeInUnit gives a text.
QString FormatSizeAuto(int64_t bytes)
{
    for (int unit = 3; unit >= 0; --unit) {
        const QString text = FormatSizeInUnit(bytes, unit);
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

QString RemoveNameSuffix(const QString& path)
{
    QString title = GetFileNamePart(path, true);
    // Only the last underscore counts: the title "film_a_2" becomes "film_a". A title without one
    // stays whole.
    const qsizetype underscore = title.lastIndexOf(u'_');
    if (underscore >= 0)
        title.truncate(underscore);
    return GetFileFolder(path) + title + u'.' + GetFileExtension(path);
}
