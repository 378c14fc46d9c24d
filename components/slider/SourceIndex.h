#pragma once
// Where the frames and key frames of a video stream lie, read from the demultiplexer's packets
// without decoding; and the control's parameter object that answers from it.
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/com/ModuleConfig.h"

namespace slider {

struct SourceIndex {
    QString path;
    int32_t videoStream = 0;  // among the file's video streams
    int64_t duration = 0;     // 100-ns units
    double aspect = 16.0 / 9.0;  // display width over height
    // Media times (from the file's start) of every frame and of the key frames, ascending.
    std::vector<int64_t> frames;
    std::vector<int64_t> keys;

    // -1 when there is none.
    static int64_t After(const std::vector<int64_t>& v, int64_t t);    // first > t
    static int64_t Before(const std::vector<int64_t>& v, int64_t t);   // last < t
    static int64_t AtOrBefore(const std::vector<int64_t>& v, int64_t t);
    std::vector<int64_t> FramesIn(int64_t from, int64_t to) const;     // [from, to)
    // Typical distance between key frames and between frames, 0 when unknown.
    int64_t KeyInterval() const;
    int64_t FrameInterval() const;
};

// Reads the packets of the file's video stream. Null with the reason on failure or cancel.
std::shared_ptr<const SourceIndex> BuildSourceIndex(const QString& path, int32_t videoStream,
                                                    const std::atomic<bool>& cancel, QString* why);

// The index the parameter object answers from; shared between the control (UI thread), its
// index worker and any thread that asks the parameter object.
class CIndexHolder {
public:
    std::shared_ptr<const SourceIndex> Get() const
    {
        std::lock_guard lock(m_mutex);
        return m_index;
    }
    void Set(std::shared_ptr<const SourceIndex> index)
    {
        std::lock_guard lock(m_mutex);
        m_index = std::move(index);
    }
    std::atomic<bool> keyFramePositioning {false};
    std::atomic<bool> navigateToFields {false};

private:
    mutable std::mutex m_mutex;  // guards m_index
    std::shared_ptr<const SourceIndex> m_index;
};

class CSliderModuleConfig final : public IModuleConfig {
public:
    explicit CSliderModuleConfig(std::shared_ptr<CIndexHolder> holder) : m_holder(std::move(holder)) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return m_ref.AddRefImpl(); }
    ULONG Release() override { return m_ref.ReleaseImpl(this); }
    HRESULT SetValue(const GUID* parameter, const VARIANT* value) override;
    HRESULT GetValue(const GUID* parameter, VARIANT* value) override;
    HRESULT CommitChanges(VARIANT*) override { return S_OK; }

private:
    ~CSliderModuleConfig() override = default;
    friend class ::CRefCounted;
    CRefCounted m_ref;
    std::shared_ptr<CIndexHolder> m_holder;
};

} // namespace slider
