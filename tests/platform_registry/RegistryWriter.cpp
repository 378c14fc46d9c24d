// registry_writer <prefix> <count>: writes DWORD values <prefix>0..<prefix>(count-1) = index
// under HKEY_CURRENT_USER\Software\Tesmark\Lumett Ruruz Ovidezuv\Shared, saving after each.
#include <QCoreApplication>

#include "platform/registry/Registry.h"

// The exit code tells what failed: 2 the arguments, 3 the key, 4 a write or its flush.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    const QString prefix = args[1];
    // toInt gives 0 for text that is no number, so nothing is written and the program ends with 0.
    // With prefix v and count 3 the values are v0, v1 and v2.
    const int count = args[2].toInt();
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, u"Software\\Tesmark\\Lumett Ruruz Ovidezuv\\Shared", 0, nullptr, 0,
                       KEY_ALL_ACCESS, nullptr, &key, nullptr) != LONG(ERROR_SUCCESS))
        return 3;
    for (int i = 0; i < count; ++i) {
        const DWORD v = DWORD(i);
        if (RegSetValueEx(key, prefix + QString::number(i), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4) !=
                LONG(ERROR_SUCCESS) ||
            RegFlushKey(key) != LONG(ERROR_SUCCESS))
            return 4;
    }
    RegCloseKey(key);
    return 0;
}
