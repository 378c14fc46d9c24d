#include "AsfIndexCheck.h"

#include <QFile>
#include <QFileInfo>

#include <map>
#include <vector>

#include "AsfObjectReader.h"
#include "ByteReading.h"

using MediaBytes::GuidLe;
using MediaBytes::Le16;
using MediaBytes::Le32;
using MediaBytes::Le64;

namespace {

// {75B22636-668E-11CF-A6D9-00AA0062CE6C}
constexpr GUID ASF_Data_Object {0x75B22636, 0x668E, 0x11CF, {0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}};
// {33000890-E5B1-11CF-89F4-00A0C90349CB}
constexpr GUID ASF_Simple_Index_Object {0x33000890, 0xE5B1, 0x11CF, {0x89, 0xF4, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xCB}};
// {B7DC0791-A9B7-11CF-8EE6-00C00C205365}
constexpr GUID ASF_Stream_Properties_Object {0xB7DC0791, 0xA9B7, 0x11CF, {0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
// {BC19EFC0-5B4D-11CF-A8FD-00805F5C442B}
constexpr GUID ASF_Video_Media {0xBC19EFC0, 0x5B4D, 0x11CF, {0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B}};
// {F487CD01-A951-11CF-8EE6-00C00C205365}
constexpr GUID ASF_Marker_Object {0xF487CD01, 0xA951, 0x11CF, {0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
// {1EFB1A30-0B62-11D0-A39B-00A0C90348F6}
constexpr GUID ASF_Script_Command_Object {0x1EFB1A30, 0x0B62, 0x11D0, {0xA3, 0x9B, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0xF6}};

struct AsfLayout {
    uint32_t packetSize = 0;
    uint64_t packetCount = 0;   // as the Data Object declares it
    uint64_t packetsAt = 0;     // offset of the first packet
    uint64_t playDuration = 0;  // 100-ns units, preroll included
    uint64_t preroll = 0;       // milliseconds
    std::vector<uint8_t> videoStreams;
    bool hasIndex = false;
    std::vector<uint32_t> indexPackets;  // packet number of each Simple Index entry
    // Presentation times (milliseconds, the preroll included) of the header's markers and
    // script commands.
    std::vector<uint64_t> headerEntryTimes;
};

// Sizes of the fields whose length a two-bit type gives.
constexpr int kTypeBytes[4] = {0, 1, 2, 4};

uint32_t ReadTyped(const uint8_t* p, int type)
{
    switch (type) {
    case 1: return p[0];
    case 2: return Le16(p);
    case 3: return Le32(p);
    default: return 0;
    }
}

// The markers' presentation times (100-ns units, to milliseconds) of a Marker Object's body.
void ReadMarkerTimes(const uint8_t* p, uint64_t size, std::vector<uint64_t>& times)
{
    if (size < 24)
        return;
    const uint32_t count = Le32(p + 16);
    uint64_t at = 24 + uint64_t(Le16(p + 22));
    // Offset, presentation time and the entry's length of what follows it.
    for (uint32_t i = 0; i < count && at + 18 <= size; ++i) {
        times.push_back(Le64(p + at + 8) / 10000);
        at += 18 + uint64_t(Le16(p + at + 16));
    }
}

// The commands' presentation times (milliseconds) of a Script Command Object's body.
void ReadScriptCommandTimes(const uint8_t* p, uint64_t size, std::vector<uint64_t>& times)
{
    if (size < 20)
        return;
    const uint32_t commands = Le16(p + 16), types = Le16(p + 18);
    uint64_t at = 20;
    for (uint32_t i = 0; i < types && at + 2 <= size; ++i)
        at += 2 + uint64_t(Le16(p + at)) * 2;
    for (uint32_t i = 0; i < commands && at + 8 <= size; ++i) {
        times.push_back(Le32(p + at));
        at += 8 + uint64_t(Le16(p + at + 6)) * 2;
    }
}

// Reads the header, the Data Object's head and the Simple Index. A code on failure.
uint32_t ReadLayout(QIODevice& file, AsfLayout& layout)
{
    const qint64 fileSize = file.size();
    uint8_t head[30];
    if (!MediaBytes::ReadExact(file, head, 30) || GuidLe(head) != ASF_Header_Object)
        return ASF_CHECK_CANNOT_READ;
    const uint64_t headerSize = Le64(head + 16);
    if (headerSize < 30 || headerSize > uint64_t(fileSize) || headerSize > (64u << 20))
        return ASF_CHECK_CANNOT_READ;
    QByteArray header = file.read(qint64(headerSize) - 30);
    if (header.size() != qint64(headerSize) - 30)
        return ASF_CHECK_CANNOT_READ;
    const auto* h = reinterpret_cast<const uint8_t*>(header.constData());
    bool haveProps = false;
    for (qsizetype at = 0; at + 24 <= header.size();) {
        const uint64_t size = Le64(h + at + 16);
        if (size < 24 || size > uint64_t(header.size() - at))
            return ASF_CHECK_CANNOT_READ;
        const GUID id = GuidLe(h + at);
        if (id == ASF_File_Properties_Object && size >= 104) {
            layout.playDuration = Le64(h + at + 64);
            layout.preroll = Le64(h + at + 80);
            const uint32_t minPacket = Le32(h + at + 92), maxPacket = Le32(h + at + 96);
            if (minPacket != maxPacket || minPacket < 32)
                return ASF_CHECK_CANNOT_READ;  // packets of changing size are not ours to check
            layout.packetSize = minPacket;
            haveProps = true;
        }
        else if (id == ASF_Stream_Properties_Object && size >= 78 && GuidLe(h + at + 24) == ASF_Video_Media)
            layout.videoStreams.push_back(uint8_t(Le16(h + at + 72) & 0x7F));
        else if (id == ASF_Marker_Object)
            ReadMarkerTimes(h + at + 24, size - 24, layout.headerEntryTimes);
        else if (id == ASF_Script_Command_Object)
            ReadScriptCommandTimes(h + at + 24, size - 24, layout.headerEntryTimes);
        at += qsizetype(size);
    }
    if (!haveProps)
        return ASF_CHECK_CANNOT_READ;

    uint8_t data[50];
    if (!MediaBytes::ReadExact(file, data, 50) || GuidLe(data) != ASF_Data_Object)
        return ASF_CHECK_CANNOT_READ;
    const uint64_t dataSize = Le64(data + 16);
    layout.packetCount = Le64(data + 40);
    layout.packetsAt = headerSize + 50;
    // A packet larger than the file is a header that lies: its buffer would take gigabytes.
    if (layout.packetSize > uint64_t(fileSize))
        return ASF_CHECK_CANNOT_READ;
    // Packets the file declares but does not hold (divided, so a huge count cannot wrap).
    if (dataSize < 50 || dataSize > uint64_t(fileSize) - headerSize || layout.packetsAt > uint64_t(fileSize) ||
        layout.packetCount > (uint64_t(fileSize) - layout.packetsAt) / layout.packetSize)
        return ASF_CHECK_TRUNCATED;

    // Top-level objects after the data: the Simple Index among them.
    for (uint64_t at = headerSize + dataSize; at + 24 <= uint64_t(fileSize);) {
        uint8_t obj[56];
        if (!file.seek(qint64(at)) || !MediaBytes::ReadExact(file, obj, 24))
            break;
        const uint64_t size = Le64(obj + 16);
        // Compared by subtraction: a size near 2^64 would wrap the sum and walk backwards for ever.
        if (size < 24 || size > uint64_t(fileSize) - at)
            break;
        if (GuidLe(obj) == ASF_Simple_Index_Object && size >= 56 && MediaBytes::ReadExact(file, obj + 24, 32)) {
            const uint32_t entries = Le32(obj + 52);
            if (56 + uint64_t(entries) * 6 > size)
                return ASF_CHECK_BAD_INDEX;
            const QByteArray bytes = file.read(qint64(entries) * 6);
            if (bytes.size() != qint64(entries) * 6)
                return ASF_CHECK_BAD_INDEX;
            layout.hasIndex = true;
            for (uint32_t i = 0; i < entries; ++i)
                layout.indexPackets.push_back(Le32(reinterpret_cast<const uint8_t*>(bytes.constData()) + i * 6));
        }
        at += size;
    }
    return ASF_CHECK_OK;
}

// What the walk over the packets knows of one stream.
struct StreamWalk {
    bool seen = false;
    bool ended = false;     // a +2 step ends the walk without a finding
    uint32_t lastObject = 0;
};

struct Payload {
    uint8_t stream = 0;
    bool keyFrame = false;
    uint32_t object = 0;
    uint32_t offset = 0;
};

// The payloads of one packet; false when its fields do not fit it.
bool ParsePacket(const uint8_t* p, uint32_t size, std::vector<Payload>& payloads)
{
    payloads.clear();
    uint32_t at = 0;
    auto need = [&](uint32_t n) { return at + n <= size; };
    if (!need(1))
        return false;
    if (p[0] & 0x80) {  // error correction data
        const uint32_t length = p[0] & 0x0F;
        at += 1 + length;
    }
    if (!need(2))
        return false;
    const uint8_t lengthFlags = p[at], propertyFlags = p[at + 1];
    at += 2;
    const int packetLengthType = (lengthFlags >> 5) & 3, sequenceType = (lengthFlags >> 1) & 3, paddingType = (lengthFlags >> 3) & 3;
    const int replicatedType = propertyFlags & 3, offsetType = (propertyFlags >> 2) & 3, objectType = (propertyFlags >> 4) & 3;
    if (!need(uint32_t(kTypeBytes[packetLengthType] + kTypeBytes[sequenceType] + kTypeBytes[paddingType] + 6)))
        return false;
    uint32_t packetLength = ReadTyped(p + at, packetLengthType);
    at += uint32_t(kTypeBytes[packetLengthType] + kTypeBytes[sequenceType]);
    const uint32_t padding = ReadTyped(p + at, paddingType);
    at += uint32_t(kTypeBytes[paddingType]) + 6;  // send time and duration
    if (packetLength == 0 || packetLength > size)
        packetLength = size;
    if (padding > packetLength)
        return false;
    const uint32_t end = packetLength - (packetLengthType ? 0 : padding);
    const bool multiple = lengthFlags & 1;
    uint32_t count = 1;
    int payloadLengthType = 0;
    if (multiple) {
        if (!need(1))
            return false;
        count = p[at] & 0x3F;
        payloadLengthType = (p[at] >> 6) & 3;
        ++at;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t fixed = 1 + uint32_t(kTypeBytes[objectType] + kTypeBytes[offsetType] + kTypeBytes[replicatedType]);
        if (at + fixed > end)
            return false;
        Payload payload;
        payload.stream = p[at] & 0x7F;
        payload.keyFrame = p[at] & 0x80;
        ++at;
        payload.object = ReadTyped(p + at, objectType);
        at += uint32_t(kTypeBytes[objectType]);
        payload.offset = ReadTyped(p + at, offsetType);
        at += uint32_t(kTypeBytes[offsetType]);
        const uint32_t replicated = ReadTyped(p + at, replicatedType);
        at += uint32_t(kTypeBytes[replicatedType]);
        const bool compressed = replicated == 1;
        if (at + replicated + (compressed ? 1 : 0) > end)
            return false;
        at += replicated + (compressed ? 1 : 0);
        uint32_t length = end - at;
        if (multiple) {
            if (at + uint32_t(kTypeBytes[payloadLengthType]) > end)
                return false;
            length = ReadTyped(p + at, payloadLengthType);
            at += uint32_t(kTypeBytes[payloadLengthType]);
        }
        if (at + length > end)
            return false;
        if (compressed) {
            // Sub-payloads, each a whole media object of its own.
            payload.offset = 0;
            for (uint32_t sub = 0; sub < length;) {
                const uint32_t subLength = p[at + sub];
                sub += 1 + subLength;
                if (sub > length)
                    return false;
                payloads.push_back(payload);
                ++payload.object;
                payload.keyFrame = false;
            }
        }
        else
            payloads.push_back(payload);
        at += length;
    }
    return true;
}

} // namespace

uint32_t CheckAsfIndex(const QString& path, const AsfProgressFn& progress, const std::atomic<bool>* cancel)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ASF_CHECK_CANNOT_READ;
    return CheckAsfIndex(file, progress, cancel);
}

uint32_t CheckAsfIndex(QIODevice& file, const AsfProgressFn& progress, const std::atomic<bool>* cancel)
{
    AsfLayout layout;
    if (const uint32_t code = ReadLayout(file, layout))
        return code;
    if (!file.seek(qint64(layout.packetsAt)))
        return ASF_CHECK_TRUNCATED;

    bool objectJump = false;
    std::map<uint8_t, StreamWalk> walks;
    std::map<uint8_t, bool> firstIsKey;
    std::vector<uint8_t> packet(layout.packetSize);
    std::vector<Payload> payloads;
    int lastPercent = 0;
    const uint64_t fileSize = uint64_t(file.size());
    for (uint64_t n = 0; n < layout.packetCount; ++n) {
        if (cancel && cancel->load())
            return ASF_CHECK_CANCELLED;
        if (!MediaBytes::ReadExact(file, packet.data(), layout.packetSize))
            return ASF_CHECK_TRUNCATED;
        if (!ParsePacket(packet.data(), layout.packetSize, payloads))
            return ASF_CHECK_BAD_PACKET;
        for (const Payload& payload : payloads) {
            StreamWalk& walk = walks[payload.stream];
            if (!walk.seen) {
                walk.seen = true;
                walk.lastObject = payload.object;
                firstIsKey[payload.stream] = payload.keyFrame && payload.offset == 0;
                continue;
            }
            if (walk.ended || payload.object == walk.lastObject)
                continue;  // the next fragment of the same object
            const uint32_t step = (payload.object - walk.lastObject) & 0xFF;
            if (step == 2)
                walk.ended = true;
            else if (step != 1) {
                objectJump = true;
                walk.ended = true;
            }
            walk.lastObject = payload.object;
        }
        const int percent = fileSize ? int((layout.packetsAt + (n + 1) * layout.packetSize) * 100 / fileSize) : 0;
        if (percent != lastPercent) {
            lastPercent = percent;
            if (progress && progress(percent))
                return ASF_CHECK_CANCELLED;
        }
    }
    if (lastPercent != 100 && progress)
        progress(100);  // the index after the packets is read at once
    // The last finding wins: key frames, then the header's times, then the object numbers.
    uint32_t code = ASF_CHECK_OK;
    for (uint8_t stream : layout.videoStreams)
        if (firstIsKey.count(stream) && !firstIsKey[stream])
            code = ASF_CHECK_NO_KEY_FRAME_FIRST;
    // Presentation times count the preroll in: an entry before it points before the first sample.
    for (uint64_t time : layout.headerEntryTimes)
        if (time < layout.preroll)
            code = ASF_CHECK_BELOW_BUFFER_WINDOW;
    if (objectJump)
        code = ASF_CHECK_OBJECT_NUMBER_JUMP;
    if (!layout.videoStreams.empty()) {
        if (!layout.hasIndex || layout.indexPackets.empty())
            return ASF_CHECK_NO_INDEX;
        for (uint32_t entry : layout.indexPackets)
            if (entry >= layout.packetCount)
                return ASF_CHECK_BAD_INDEX;
    }
    return code;
}

bool ReadAsfPlayDuration(const QString& path, uint64_t& duration, uint64_t* preroll)
{
    QFile file(path);
    AsfLayout layout;
    if (!file.open(QIODevice::ReadOnly) || ReadLayout(file, layout) == ASF_CHECK_CANNOT_READ)
        return false;
    duration = layout.playDuration;
    if (preroll)
        *preroll = layout.preroll;
    return true;
}
