#pragma once
// Whether the workspace takes the large (touch-sized) interface: a touch screen among the input
// devices asks for it. The desktop has no mouse-or-touch mode of its own, so without a touch
// screen the current size stays, as the user chose and stored it.
bool IsTouchInterfaceMode(bool current);
