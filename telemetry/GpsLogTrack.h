#pragma once
// A GPS track read from an NMEA side log, on the log's media times.
#include <QString>
#include <memory>

#include "GPSTrackStore.h"

// Null, with the reason in error, when the log holds no position.
std::unique_ptr<CGPSTrack> ReadNmeaTrack(const QString& path, QString* error = nullptr);
