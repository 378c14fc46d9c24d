#pragma once
// Whether the workspace takes the large (touch-sized) interface. The desktop has no
// mouse-or-touch mode of its own; the input devices stand for it: a touch screen among them
// asks for the large interface, pointing devices without one for the normal interface. When the
// platform lists no device of either kind the current size stays.
#include <QList>

class QInputDevice;

bool IsTouchInterfaceMode(bool current);
// The same answer for the devices given.
bool IsTouchInterfaceMode(bool current, const QList<const QInputDevice*>& devices);
