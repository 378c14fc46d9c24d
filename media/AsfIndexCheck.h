#pragma once
// Checks the index of a Windows Media (ASF) file: it reads the file's data packets and its
// Simple Index. Each video stream must begin with a key frame, no marker or script command of
// the header may lie within the preroll, every stream's media-object numbers must run on
// without gaps, and a file with video must carry an index that points into its packets.
#include <QIODevice>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

// Result codes of the check.
enum : uint32_t {
    ASF_CHECK_OK = 0,
    ASF_CHECK_NO_KEY_FRAME_FIRST = 0x0E,
    ASF_CHECK_BELOW_BUFFER_WINDOW = 0x13,  // a marker or script command before the preroll ends
    ASF_CHECK_OBJECT_NUMBER_JUMP = 0x21,
    ASF_CHECK_CANNOT_READ = 0x10000001,   // not an ASF file, or it cannot be opened
    ASF_CHECK_NO_INDEX = 0x10000002,      // video without a Simple Index
    ASF_CHECK_TRUNCATED = 0x10000003,     // fewer packets than the file declares
    ASF_CHECK_BAD_INDEX = 0x10000004,     // an index entry points past the packets
    ASF_CHECK_BAD_PACKET = 0x10000005,    // a packet's fields do not fit the packet
    ASF_CHECK_CANCELLED = 0x10000010,
};

// Called on the worker with each new percentage; true asks to cancel.
using AsfProgressFn = std::function<bool(int percent)>;

// The check itself; cancel is read once per packet.
uint32_t CheckAsfIndex(const QString& path, const AsfProgressFn& progress, const std::atomic<bool>* cancel = nullptr);
// The same over an open device (read from where it stands: the file's start).
uint32_t CheckAsfIndex(QIODevice& file, const AsfProgressFn& progress, const std::atomic<bool>* cancel = nullptr);

// The play duration (100-ns units, the preroll included) from the header, and the preroll
// (milliseconds) where asked; false for a file that is not ASF or cannot be read.
bool ReadAsfPlayDuration(const QString& path, uint64_t& duration, uint64_t* preroll = nullptr);
