#pragma once
// Helpers of the media table tests: a bit writer for hand-made parameter sets, byte builders
// for container headers, and ffprobe as the independent oracle.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <cstdint>
#include <vector>

class BitWriter {
public:
    void Bits(uint64_t value, int n);
    void Bit(int b) { Bits(static_cast<uint64_t>(b & 1), 1); }
    void UE(uint32_t value);
    void SE(int32_t value);
    // rbsp_trailing_bits, then the bytes.
    std::vector<uint8_t> Finish();

private:
    std::vector<uint8_t> m_bytes;
    int m_nBit = 0;
};

// NAL header byte, emulation prevention, and an Annex B start code of startCodeZeros zero bytes.
std::vector<uint8_t> MakeNal(uint8_t header, const std::vector<uint8_t>& rbsp, int startCodeZeros = 3);

QByteArray ReadWholeFile(const QString& path);

// Entries of one stream as ffprobe reports them ("width", "height", ...); empty when ffprobe
// is missing or fails.
QMap<QString, QString> ProbeStream(const QString& path, const QString& selector, const QString& entries,
                                   bool countPackets = false);
QMap<QString, QString> ProbeFormat(const QString& path, const QString& entries);
bool HaveFfprobe();

// Little-endian byte building.
void PutLe16(QByteArray& out, uint16_t v);
void PutLe32(QByteArray& out, uint32_t v);
void PutLe64(QByteArray& out, uint64_t v);
void PutFourCC(QByteArray& out, const char* code);
