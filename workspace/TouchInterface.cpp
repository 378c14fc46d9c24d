#include "TouchInterface.h"

#include <QInputDevice>

namespace {

// Qt makes this pointer itself when the platform has listed none: it tells nothing of the
// devices at hand.
bool IsPlaceholderPointer(const QInputDevice& device)
{
    return device.systemId() == 1 && device.name() == QLatin1String("core pointer");
}

}  // namespace

bool IsTouchInterfaceMode(bool current)
{
    return IsTouchInterfaceMode(current, QInputDevice::devices());
}

bool IsTouchInterfaceMode(bool current, const QList<const QInputDevice*>& devices)
{
    bool pointer = false;
    for (const QInputDevice* device : devices) {
        if (!device)
            continue;
        switch (device->type()) {
        case QInputDevice::DeviceType::TouchScreen:
            return true;
        case QInputDevice::DeviceType::Mouse:
        case QInputDevice::DeviceType::TouchPad:
            pointer = pointer || !IsPlaceholderPointer(*device);
            break;
        default:
            break;
        }
    }
    return pointer ? false : current;
}
