#pragma once
// The fonts text is drawn with on Linux. The windows name Windows faces (Arial, Verdana,
// Tahoma...) that Linux maps to whatever look-alike is installed; each gets a fixed
// metric-compatible family instead, so the windows look the same on every machine.
#include <QFont>
#include <QString>

// The family a face is drawn with: the fixed family of a Windows face, an installed family as
// it is, a Swiss stand-in for anything else.
QString ProgramFontFamily(const QString& face);
QFont ProgramFont(const QString& face, int pixelSize, int weight = QFont::Normal);
// For the whole application: the Windows faces substituted for any QFont that names one, the
// default family fixed, and a warning when a family is not installed. Once, after the
// QApplication is made.
void UseProgramFonts();
