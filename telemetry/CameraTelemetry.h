#pragma once
// The telemetry an action camera appends to its AVI file behind the RIFF chunk: "gpsa" and
// "gps0" chunks of GPS samples, "gsea" and "gsen" chunks of G-sensor samples, each sample 64
// bytes. The reader takes the chunks apart and keeps the samples as they are: the fields inside
// a sample are the camera maker's, and no position or sensor value is read out of them here.
//
// A file is outside input: every size a chunk states is checked against what the file holds,
// and the samples one file may give are bounded.
//
// Threads: any; a read touches only its file and its result.
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t kTelemetrySampleSize = 64;
using TelemetrySample = std::array<uint8_t, kTelemetrySampleSize>;
using TelemetrySampleVector = std::vector<TelemetrySample>;

// The most samples one file gives, of each kind (64 MB of them).
constexpr size_t kMaxTelemetrySamples = 1u << 20;

// Frees the vector's memory, not only its samples.
void ClearTelemetrySampleVector(TelemetrySampleVector& samples);

struct CCameraTelemetryData {
    TelemetrySampleVector gps;      // "gpsa", "gps0"
    TelemetrySampleVector gsensor;  // "gsea", "gsen"
    // A chunk's bytes past its last whole sample, over all chunks: read and left out.
    int64_t leftOverBytes = 0;

    void Clear();
    bool IsEmpty() const { return gps.empty() && gsensor.empty(); }
};

// Reads the telemetry chunks that follow the file's first RIFF chunk (and any RIFF chunk after
// it). True when the file was walked to its end, with or without telemetry; false with the
// reason in error for a file that cannot be read, is no RIFF file, or states a chunk larger than
// what follows it or more samples than the bound: data is then left empty.
bool ReadCameraTelemetry(const QString& path, CCameraTelemetryData& data, QString* error);
