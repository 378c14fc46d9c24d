/*
 * Edits a time text in place with the help of a mask, a string whose character at each index names
 * the unit of the text character at the same index. The typing functions read the selection,
 * change a copy of the text, hand it to the show callback and only then place the caret, since
 * showing may replace the edit's text. Separators stay where they are, so text and mask keep
 * matching positions.
 */
#include "TimeText.h"

#include <limits>

#include "platform/win/Edit.h"

// A sum overflows only when both operands have the same sign, so the sign of b alone picks the
// limit: max + 1 gives max, min + (-1) gives min.
int64_t SatAdd(int64_t a, int64_t b)
{
    int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return r;
}

// An overflowing product has no zero factor, so comparing the signs is enough: different signs
// saturate to min, equal signs to max.
int64_t SatMul(int64_t a, int64_t b)
{
    int64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r))
        return ((a < 0) != (b < 0)) ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return r;
}

bool IsTimeSeparator(QChar c)
{
    return c == u':' || c == u'.' || c == u';' || c == u',';
}

QChar UnitLetterAtCaret(const QString& mask, int pos, const QString& units)
{
    if (pos < 0 || pos > mask.size())
        return QChar();
    QChar letter = pos < mask.size() ? mask[pos] : QChar();
    // With the mask "hh:mm:ss", position 2 is a colon and gives the 'h' before it; position 8, the
    // end, gives the 's' at 7.
    if (!units.contains(letter) || letter.isNull()) {
        if (pos == 0)
            return QChar();
        letter = mask[pos - 1];
    }
    return units.contains(letter) ? letter : QChar();
}

bool StepUnitAtCaret(const CEdit* edit, const QString& mask, int direction, QChar* unit, const QString& units)
{
    if (direction != 1 && direction != -1)
        return false;
    int start = 0;
    int pos = 0;
    edit->GetSel(start, pos);
    if (pos > mask.size())
        return false;
    *unit = UnitLetterAtCaret(mask, pos, units);
    // True does not promise a unit: *unit can be a null QChar, for which ClockStep returns 0.
    return true;
}

int64_t ClockStep(QChar unit)
{
    switch (unit.unicode()) {
    case u'h': return int64_t{3600} * kUnitsPerSecond;
    case u'm': return int64_t{60} * kUnitsPerSecond;
    case u's': return kUnitsPerSecond;
    default: return 0;
    }
}

int NextUnitPosition(const QString& mask, int start, const QString& units)
{
    int pos = start + 1;
    while (pos < mask.size() && !units.contains(mask[pos]))
        ++pos;
    // The clamp matters when start is already at or past the end, where start + 1 would exceed the
    // mask.
    return std::min<int>(pos, static_cast<int>(mask.size()));
}

QString ZeroDigits(QString text, int from, int to)
{
    // "12:34:56" with the range 1 to 4 becomes "10:04:56".
    for (int i = std::max(0, from); i < to && i < text.size(); ++i)
        if (!IsTimeSeparator(text[i]))
            text[i] = u'0';
    return text;
}

void SetTextKeepSel(CEdit* edit, const QString& text)
{
    int start = 0;
    int end = 0;
    edit->GetSel(start, end);
    const int caret = edit->GetCaretPos();
    edit->SetWindowText(text);
    // The caret stays at the end the user moved.
    if (caret == start && start != end)
        edit->SetSel(end, start);
    else
        edit->SetSel(start, end);
    edit->SendMessage(EM_SCROLLCARET);
}

void SelectUnitAtCaret(CEdit* edit, const QString& mask, const QString& units)
{
    int start = 0;
    int pos = 0;
    edit->GetSel(start, pos);
    if (pos > mask.size())
        return;
    // At the end of the mask or on a separator the unit to the left counts. An empty mask gives -1
    // here, which the next check catches.
    if (pos == mask.size() || !units.contains(mask[pos]))
        --pos;
    if (pos < 0 || !units.contains(mask[pos]))
        return;
    const QChar letter = mask[pos];
    int from = pos;
    int to = pos + 1;
    while (from > 0 && mask[from - 1] == letter)
        --from;
    while (to < mask.size() && mask[to] == letter)
        ++to;
    edit->SetSel(from, to);
    edit->SendMessage(EM_SCROLLCARET);
}

void TypeTimeDigit(CEdit* edit, const QString& mask, QChar digit, const ShowTimeText& show)
{
    QString text = edit->GetWindowText();
    int start = 0;
    int end = 0;
    edit->GetSel(start, end);
    if (end > start)
        text = ZeroDigits(text, start, end);
    show(text);
    // On a separator the digit is dropped, but the caret still moves on. Typing 7 over the
    // selected "12" of "12:34:56" shows "00:34:56", then "70:34:56", and puts the caret at 1.
    if (start < text.size() && start < mask.size() && QStringLiteral("hmsd").contains(mask[start])) {
        text[start] = digit;
        show(text);
    }
    const int next = NextUnitPosition(mask, start);
    edit->SetSel(next, next);
    edit->SendMessage(EM_SCROLLCARET);
}

void ZeroBackward(CEdit* edit, const ShowTimeText& show)
{
    int start = 0;
    int end = 0;
    edit->GetSel(start, end);
    show(ZeroDigits(edit->GetWindowText(), std::max(0, start - 1), end));
    edit->SetSel(start, start);
    edit->SendMessage(EM_SCROLLCARET);
}

void ZeroForward(CEdit* edit, const QString& mask, const ShowTimeText& show)
{
    int start = 0;
    int end = 0;
    edit->GetSel(start, end);
    // The range end is exclusive, so end + 1 takes in one character after the selection. With the
    // caret at 3, "12:34:56" becomes "12:04:56" and the caret goes to 4.
    show(ZeroDigits(edit->GetWindowText(), start, end + 1));
    if (start + 1 <= mask.size())
        edit->SetSel(start + 1, start + 1);
    edit->SendMessage(EM_SCROLLCARET);
}
