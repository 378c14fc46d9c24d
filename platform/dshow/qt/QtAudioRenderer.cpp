// The audio renderer on QAudioSink, with the graph clock following the sound device.
#include "QtRenderers.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>

#include "platform/dshow/BuiltinFilters.h"
#include "platform/dshow/FilterGraph.h"

namespace {

int64_t SteadyNow100ns()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count() / 100;
}

} // namespace

namespace {

// PCM waiting for the sound device, bounded in bytes; the sink pulls from it.
class CPcmBuffer final : public QIODevice {
public:
    explicit CPcmBuffer(qint64 limit) : m_limit(limit) {}
    void Push(const BYTE* data, qint64 size)
    {
        std::lock_guard lk(m_mutex);
        m_data.insert(m_data.end(), data, data + size);
        // Past the bound the oldest audio goes: the device has fallen behind the clock.
        if (qint64(m_data.size()) > m_limit)
            m_data.erase(m_data.begin(), m_data.begin() + (qint64(m_data.size()) - m_limit));
    }
    void Clear()
    {
        std::lock_guard lk(m_mutex);
        m_data.clear();
    }
    qint64 bytesAvailable() const override
    {
        std::lock_guard lk(m_mutex);
        return qint64(m_data.size()) + QIODevice::bytesAvailable();
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* out, qint64 max) override
    {
        std::lock_guard lk(m_mutex);
        const qint64 n = std::min<qint64>(max, qint64(m_data.size()));
        std::copy(m_data.begin(), m_data.begin() + n, out);
        m_data.erase(m_data.begin(), m_data.begin() + n);
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    mutable std::mutex m_mutex;  // guards m_data
    std::deque<char> m_data;
    qint64 m_limit;
};

} // namespace

// The sound thread: owns the sink (pull mode) and its event loop; started and joined by the
// renderer.
class CAudioOutput final : public QThread {
public:
    CAudioOutput(QAudioDevice device, QAudioFormat format)
        : m_device(std::move(device)), m_format(format), m_buffer(qint64(format.bytesForDuration(2000000)))
    {
        m_buffer.open(QIODevice::ReadOnly);
        m_buffer.moveToThread(this);
    }
    ~CAudioOutput() override { Stop(); }
    void Push(const BYTE* data, qint64 size) { m_buffer.Push(data, size); }
    void Clear() { m_buffer.Clear(); }
    qint64 Queued() const { return m_buffer.bytesAvailable(); }
    // What the device had played (microseconds since it started) and when that was read
    // (steady clock, 100 ns); -1 before the first reading.
    std::pair<int64_t, int64_t> Played() const
    {
        std::lock_guard lk(m_playedMutex);
        return {m_playedUs, m_playedAt};
    }
    void Stop()
    {
        quit();
        if (!wait(2000))
            qWarning("audio renderer: the sound thread did not end within 2000 ms; waiting for it");
        wait();
    }

protected:
    void run() override
    {
        QAudioSink sink(m_device, m_format);
        sink.start(&m_buffer);
        QTimer reading;
        reading.setInterval(50);
        QObject::connect(&reading, &QTimer::timeout, [&] {
            const int64_t us = sink.processedUSecs();
            std::lock_guard lk(m_playedMutex);
            m_playedUs = us;
            m_playedAt = SteadyNow100ns();
        });
        reading.start();
        exec();
        sink.stop();
    }

private:
    mutable std::mutex m_playedMutex;  // guards the two below
    int64_t m_playedUs = -1;
    int64_t m_playedAt = 0;
    QAudioDevice m_device;
    QAudioFormat m_format;
    CPcmBuffer m_buffer;
};

CAudioRenderer::CAudioRenderer() : CBaseRenderer(CLSID_DSoundRender, QStringLiteral("Audio Renderer")) {}

CAudioRenderer::~CAudioRenderer()
{
    std::lock_guard lk(m_outputMutex);
    m_output.reset();
}

HRESULT CAudioRenderer::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IBasicAudio) {
        *ppv = static_cast<IBasicAudio*>(this);
        AddRef();
        return S_OK;
    }
    return CBaseRenderer::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CAudioRenderer::CheckMediaType(const CMediaType* pmt)
{
    if (!(pmt->majortype == MEDIATYPE_Audio) || !(pmt->formattype == FORMAT_WaveFormatEx))
        return VFW_E_TYPE_NOT_ACCEPTED;
    const auto* wfx = pmt->FormatAs<WAVEFORMATEX>();
    if (!wfx || wfx->wFormatTag != WAVE_FORMAT_PCM || wfx->wBitsPerSample != 16 || wfx->nChannels == 0
        || wfx->nSamplesPerSec == 0)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

void CAudioRenderer::OnStreamStart()
{
    const CMediaType mt = GetPin(0)->CurrentMediaType();
    const auto* wfx = mt.FormatAs<WAVEFORMATEX>();
    std::lock_guard lk(m_outputMutex);
    m_output.reset();
    if (!wfx || !QCoreApplication::instance())
        return;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return;  // no sound device: the clock alone paces the samples
    QAudioFormat format;
    format.setSampleRate(int(wfx->nSamplesPerSec));
    format.setChannelCount(wfx->nChannels);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        return;
    m_output = std::make_unique<CAudioOutput>(device, format);
    m_output->start();
    m_pushes.clear();
    m_pushedBytes = 0;
    m_lastPlayedUs = -1;
    m_bytesPerSec = int64_t(wfx->nSamplesPerSec) * wfx->nChannels * 2;
}

void CAudioRenderer::OnStopStreaming()
{
    const ComPtr<IReferenceClock> clock = Clock();  // the filter's lock is not taken under ours
    std::lock_guard lk(m_outputMutex);
    if (auto* c = dynamic_cast<CSystemClock*>(clock.Get()); c && m_output)
        c->SetRateAdjustment(0);
    m_output.reset();
}

REFERENCE_TIME AudioDueAt(const std::deque<CAudioPush>& pushes, int64_t playedBytes, int64_t bytesPerSec)
{
    if (bytesPerSec <= 0)
        return INT64_MIN;
    for (const CAudioPush& p : pushes)
        if (p.endByte >= playedBytes) {
            if (p.dueEnd == INT64_MIN)
                return INT64_MIN;
            return p.dueEnd - (p.endByte - playedBytes) * 10000000 / bytesPerSec;
        }
    return INT64_MIN;
}

void CAudioRenderer::FollowDevice(IReferenceClock* graphClock)
{
    // m_outputMutex is held.
    const auto [playedUs, playedAt] = m_output->Played();
    if (playedUs < 0 || playedUs == m_lastPlayedUs || m_output->Queued() == 0)
        return;  // no new reading, or the device ran dry: nothing to learn from
    m_lastPlayedUs = playedUs;
    const int64_t played = playedUs * m_bytesPerSec / 1000000;
    while (m_pushes.size() > 1 && m_pushes.front().endByte < played)
        m_pushes.pop_front();
    const REFERENCE_TIME due = AudioDueAt(m_pushes, played, m_bytesPerSec);
    auto* clock = dynamic_cast<CSystemClock*>(graphClock);
    if (due == INT64_MIN || !clock)
        return;
    REFERENCE_TIME now = 0;
    clock->GetTime(&now);
    const REFERENCE_TIME late = now - (SteadyNow100ns() - playedAt) - due;
    // Half the error goes per second: the clock slows while the sound is late, and speeds up
    // while it is early.
    clock->SetRateAdjustment(-double(late) / 1e7 * 0.5 * 1e6);
}

REFERENCE_TIME CAudioRenderer::RenderAhead() const
{
    // With a device the samples go out a little before they are due, so the device never
    // runs dry; without one they are due on the clock.
    return m_output ? 2000000 : 0;
}

bool CAudioRenderer::HasDevice() const
{
    return m_output != nullptr;
}

HRESULT CAudioRenderer::DoRenderSample(IMediaSample* pSample)
{
    BYTE* data = nullptr;
    if (FAILED(pSample->GetPointer(&data)))
        return S_OK;
    const LONG len = pSample->GetActualDataLength();
    m_bytes += len;
    int peak = 0;
    const auto* pcm = reinterpret_cast<const int16_t*>(data);
    for (LONG i = 0; i < len / 2; ++i)
        peak = std::max(peak, std::abs(int(pcm[i])));
    for (int seen = m_peak.load(); peak > seen && !m_peak.compare_exchange_weak(seen, peak);) {
    }
    REFERENCE_TIME st = 0, en = 0, dueEnd = INT64_MIN;
    const ComPtr<IReferenceClock> clock = Clock();
    if (SUCCEEDED(pSample->GetTime(&st, &en))) {
        std::lock_guard rk(m_renderMutex);
        if (m_renderState == State_Running && GetPin(0)->SegmentRate() == 1.0)
            dueEnd = m_renderStart + en;
    }
    std::lock_guard lk(m_outputMutex);
    if (!m_output || len <= 0)
        return S_OK;
    m_pushedBytes += len;
    m_pushes.push_back({m_pushedBytes, dueEnd});
    if (m_pushes.size() > 4096)  // no readings come (a stalled device): keep the newest
        m_pushes.pop_front();
    if (dueEnd != INT64_MIN)
        FollowDevice(clock.Get());
    const LONG volume = m_volume;
    if (volume == 0) {
        m_output->Push(data, len);
        return S_OK;
    }
    // Hundredths of a decibel to a linear gain; -10000 is silence.
    const double gain = volume <= -10000 ? 0.0 : std::pow(10.0, double(volume) / 2000.0);
    std::vector<int16_t> scaled(size_t(len) / 2);
    std::memcpy(scaled.data(), data, scaled.size() * 2);
    for (int16_t& s : scaled)
        s = int16_t(std::lround(s * gain));
    m_output->Push(reinterpret_cast<const BYTE*>(scaled.data()), qint64(scaled.size() * 2));
    return S_OK;
}

HRESULT CAudioRenderer::put_Volume(LONG lVolume)
{
    if (lVolume < -10000 || lVolume > 0)
        return E_INVALIDARG;
    m_volume = lVolume;
    return S_OK;
}

HRESULT CAudioRenderer::get_Volume(LONG* plVolume)
{
    if (!plVolume)
        return E_POINTER;
    *plVolume = m_volume;
    return S_OK;
}

HRESULT CAudioRenderer::put_Balance(LONG lBalance)
{
    if (lBalance < -10000 || lBalance > 10000)
        return E_INVALIDARG;
    m_balance = lBalance;
    return S_OK;
}

HRESULT CAudioRenderer::get_Balance(LONG* plBalance)
{
    if (!plBalance)
        return E_POINTER;
    *plBalance = m_balance;
    return S_OK;
}
