// Routes the map tests draw.
#pragma once

#include "telemetry/MapBrowser.h"

// An L: 600 m north from 48 N 11 E, then 600 m east.
inline GpsPolyline LRoute()
{
    GpsPolyline line;
    for (int i = 0; i <= 10; ++i)
        line.emplace_back(48 + 0.00054 * i, 11.0);
    for (int i = 1; i <= 10; ++i)
        line.emplace_back(48.0054, 11 + 0.0008 * i);
    return line;
}
