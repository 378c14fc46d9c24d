/*
 * Returns the build's version macro, which must be a string literal.
 */
#include "ProgramVersion.h"

QString ProgramFileVersion()
{
    return QStringLiteral(VANTOREL_FILE_VERSION);
}
