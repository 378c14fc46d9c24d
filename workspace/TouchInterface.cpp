#include "TouchInterface.h"

#include <QInputDevice>

bool IsTouchInterfaceMode(bool current)
{
    for (const QInputDevice* device : QInputDevice::devices())
        if (device && device->type() == QInputDevice::DeviceType::TouchScreen)
            return true;
    return current;
}
