/*
 * Makes test input bit by bit and asks ffprobe what it sees in a file. BitWriter packs fields into
 * bytes, and the bytes from Finish are the payload that MakeNal escapes and puts behind a start
 * code. The PutLe functions build on each other, the low half going first. ProbeStream and
 * ProbeFormat differ only in their arguments and share RunProbe.
 */
#include "TestSupport.h"

#include <QFile>
#include <QStandardPaths>

#include "ToolProcess.h"

void BitWriter::Bits(uint64_t value, int n)
{
    for (int i = n - 1; i >= 0; --i) {
        // m_nBit counts the bits used in the last byte; 0 means that byte is full or none exists
        // yet, so a new one is begun.
        if (m_nBit == 0)
            m_bytes.push_back(0);
        if ((value >> i) & 1u)
            m_bytes.back() |= static_cast<uint8_t>(0x80u >> m_nBit);
        m_nBit = (m_nBit + 1) & 7;
    }
}

void BitWriter::UE(uint32_t value)
{
    // 64 bits wide, so that adding 1 to 0xFFFFFFFF does not wrap to 0. For value 3, v is 4 and
    // bits ends at 2, which writes 00 and then 100.
    const uint64_t v = static_cast<uint64_t>(value) + 1;
    int bits = 0;
    while ((v >> bits) > 1)
        ++bits;
    Bits(0, bits);
    Bits(v, bits + 1);
}

void BitWriter::SE(int32_t value)
{
    // Positive values take the odd codes, zero and negative ones the even codes: 1 gives 1, -1
    // gives 2, 2 gives 3.
    UE(value > 0 ? static_cast<uint32_t>(2 * value - 1) : static_cast<uint32_t>(-2 * static_cast<int64_t>(value)));
}

std::vector<uint8_t> BitWriter::Finish()
{
    // Call once per payload: on a byte boundary this still adds a whole 0x80 byte.
    Bit(1);
    while (m_nBit != 0)
        Bit(0);
    return m_bytes;
}

std::vector<uint8_t> MakeNal(uint8_t header, const std::vector<uint8_t>& rbsp, int startCodeZeros)
{
    std::vector<uint8_t> out(static_cast<size_t>(startCodeZeros), 0);
    out.push_back(1);
    out.push_back(header);
    int zeros = 0;
    for (uint8_t b : rbsp) {
        // The payload 00 00 01 becomes 00 00 03 01, so it cannot pass for a start code. The count
        // restarts after the inserted 3.
        if (zeros >= 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

QByteArray ReadWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool HaveFfprobe()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty();
}

namespace {

QMap<QString, QString> RunProbe(const QStringList& args)
{
    QMap<QString, QString> values;
    CToolProcess probe;
    probe.start(QStringLiteral("ffprobe"), args);
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        return values;
    const QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Splits at the first '=', so a value may hold more of them; lines without a key are
        // dropped.
        if (eq > 0)
            values.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return values;
}

} // namespace

QMap<QString, QString> ProbeStream(const QString& path, const QString& selector, const QString& entries,
                                   bool countPackets)
{
    QStringList args {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), selector,
                      QStringLiteral("-show_entries"), QStringLiteral("stream=") + entries,
                      QStringLiteral("-of"), QStringLiteral("default=nw=1"), path};
    if (countPackets)
        args.prepend(QStringLiteral("-count_packets"));
    return RunProbe(args);
}

QMap<QString, QString> ProbeFormat(const QString& path, const QString& entries)
{
    return RunProbe({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                     QStringLiteral("format=") + entries, QStringLiteral("-of"), QStringLiteral("default=nw=1"), path});
}

void PutLe16(QByteArray& out, uint16_t v)
{
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>(v >> 8));
}

void PutLe32(QByteArray& out, uint32_t v)
{
    PutLe16(out, static_cast<uint16_t>(v & 0xFFFF));
    PutLe16(out, static_cast<uint16_t>(v >> 16));
}

void PutLe64(QByteArray& out, uint64_t v)
{
    PutLe32(out, static_cast<uint32_t>(v));
    PutLe32(out, static_cast<uint32_t>(v >> 32));
}

void PutFourCC(QByteArray& out, const char* code)
{
    // Takes exactly four characters, so code must hold at least that many.
    out.append(code, 4);
}
