#pragma once
// Time texts typed digit by digit: the caret mask that gives each text position its unit, the
// saturating arithmetic of times read from text, and the selection-keeping text replacement
// shared by the time-code, time and duration fields.
#include <QString>
#include <QStringView>
#include <cstdint>
#include <functional>

#include "platform/com/WinTypes.h"

class CEdit;

constexpr REFERENCE_TIME kUnitsPerSecond = 10000000;
constexpr REFERENCE_TIME kUnitsPerMs = 10000;

// Saturating 64-bit arithmetic: numbers read from text have no range limit of their own.
int64_t SatAdd(int64_t a, int64_t b);
int64_t SatMul(int64_t a, int64_t b);

// The separators a typed digit never overwrites.
bool IsTimeSeparator(QChar c);
// The unit letter of a caret position: the mask's letter there, or the one before it when
// that is not a unit letter; 0 when none (also past the end of the mask).
QChar UnitLetterAtCaret(const QString& mask, int pos, const QString& units = QStringLiteral("hmsd"));
// For a step of direction +1 or -1: the unit letter under the edit's caret (the selection's
// end); false for another direction or a caret past the end of the mask.
bool StepUnitAtCaret(const CEdit* edit, const QString& mask, int direction, QChar* unit,
    const QString& units = QStringLiteral("hmsd"));
// An hour, a minute or a second in 100-ns units for 'h', 'm', 's'; 0 for another letter.
int64_t ClockStep(QChar unit);
// The first position after start whose mask letter is a unit letter, or the end of the mask.
int NextUnitPosition(const QString& mask, int start, const QString& units = QStringLiteral("hmsd"));
// Every non-separator character in [from, to) becomes '0' (positions outside the text are skipped).
QString ZeroDigits(QString text, int from, int to);

// Replaces the edit's text, keeping its selection, and scrolls the caret into view.
void SetTextKeepSel(CEdit* edit, const QString& text);
// Selects the whole field (all mask positions with the unit letter under the caret).
void SelectUnitAtCaret(CEdit* edit, const QString& mask, const QString& units = QStringLiteral("hmsd"));

// Typing over a mask, shared by the fields that take times digit by digit. show reads a text
// and shows the time it gives.
using ShowTimeText = std::function<void(const QString& text)>;
// A digit: a selection is zeroed first and the text shown; then the digit replaces the character
// at the selection start when the mask has a unit there; the caret moves to the next unit
// position.
void TypeTimeDigit(CEdit* edit, const QString& mask, QChar digit, const ShowTimeText& show);
// Backspace: zeroes the selection and the digit before it; the caret goes to the start.
void ZeroBackward(CEdit* edit, const ShowTimeText& show);
// Delete: zeroes the selection and the digit after it; the caret moves one right.
void ZeroForward(CEdit* edit, const QString& mask, const ShowTimeText& show);
