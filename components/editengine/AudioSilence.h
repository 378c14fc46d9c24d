#pragma once
// Silence in a stream's own coding, put in place of a clip's audio packets so that timing,
// packet count and the stream's header stay exactly as they were.
#include <QByteArray>
#include <QString>

struct AVCodecParameters;
struct AVPacket;

namespace editengine {

class CAudioSilence {
public:
    // Learns the stream; false with a reason when no silence can be made for its codec.
    bool Prepare(const AVCodecParameters* par, QString* why);
    // Replaces the packet's payload by silence of the same duration.
    bool Apply(AVPacket* pkt) const;

private:
    bool m_pcm = false;
    uint8_t m_pcmFill = 0;
    QByteArray m_frame;  // one encoded silent frame
};

} // namespace editengine
