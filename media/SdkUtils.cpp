/*
 * Turns an error's HRESULT and its own text into one readable message. Format asks SystemTextForHr
 * for the wording of the code and writes the result into the caller's buffer; ShowMessage does so
 * with a local buffer and sends it to the Qt warning log.
 */
#include "SdkUtils.h"

#include <QDebug>
#include <chrono>
#include <cstring>

#include "platform/dshow/BaseClasses.h"

namespace SdkUtils {

QString SystemTextForHr(HRESULT hr)
{
    switch (hr) {
    case E_FAIL:
        return QStringLiteral("Unspecified error");
    case E_POINTER:
        return QStringLiteral("Invalid pointer");
    case E_INVALIDARG:
        return QStringLiteral("The parameter is incorrect.");
    case E_OUTOFMEMORY:
        return QStringLiteral("Not enough memory resources are available to complete this operation.");
    case E_NOTIMPL:
        return QStringLiteral("Not implemented");
    case REGDB_E_CLASSNOTREG:
        return QStringLiteral("Class not registered");
    case VFW_E_NOT_CONNECTED:
        return QStringLiteral("The operation cannot be performed because the pins are not connected.");
    case VFW_E_CANNOT_RENDER:
        return QStringLiteral("No combination of filters could be found to render the stream.");
    case VFW_E_WRONG_STATE:
        return QStringLiteral("The operation could not be performed because the filter is in the wrong state.");
    // The empty result tells Format that there is no system wording to add.
    default:
        return {};
    }
}

bool CExc::Format(char16_t* buffer, int size) const
{
    if (!buffer)
        return false;
    const QString sys = SystemTextForHr(GetHr());
    const QString own = GetText() ? QString::fromUtf16(GetText()) : QString();
    // The minimum also keeps size - 1 below from going negative.
    if (size < (sys.isEmpty() ? 4 : 8))
        return false;
    // E_FAIL ends as "(Unspecified error hr = 0x80004005)"; the unsigned cast avoids a minus sign.
    const QString text = sys.isEmpty()
        ? own
        : QStringLiteral("%1\n(%2 hr = 0x%3)\n").arg(own, sys, QString::number(uint32_t(GetHr()), 16));
    // Longer text is cut so that the terminator still fits.
    const int n = std::min<int>(int(text.size()), size - 1);
    std::memcpy(buffer, text.utf16(), size_t(n) * sizeof(char16_t));
    buffer[n] = 0;
    return true;
}

void CExc::ShowMessage() const
{
    char16_t buffer[256];
    if (Format(buffer, 256))
        qWarning().noquote() << "Error!" << QString::fromUtf16(buffer);
}

} // namespace SdkUtils
