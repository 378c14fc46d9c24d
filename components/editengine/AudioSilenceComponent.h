#pragma once
// The audio-silence component: answers whether the engine can put silence into a given audio
// stream of a file (ASP_SilenceQuery, the value field holding a tagAUDIOSILENCEQUERY's
// address). S_OK when it can; VFW_E_NOT_FOUND when the file has no such audio stream,
// VFW_E_UNSUPPORTED_STREAM when no silence can be made for the stream's codec, the open's
// failure when the file cannot be read, E_POINTER / E_INVALIDARG for a missing record or path.
// EEP_WorkFolder, EEP_ComponentsKey and EEP_Profile are kept and read back.
#include <QString>
#include <mutex>

#include "ComponentRecords.h"
#include "EditEngineInterfaces.h"
#include "ModuleConfigValues.h"

class CQVLSilenceGenerator final : public editengine::CModuleConfigComponent {
public:
    CQVLSilenceGenerator() = default;

    HRESULT SetValue(const GUID* parameter, const VARIANT* value) override;
    HRESULT GetValue(const GUID* parameter, VARIANT* value) override;
    HRESULT CommitChanges(VARIANT* reserved) override;

private:
    ~CQVLSilenceGenerator() override = default;

    mutable std::mutex m_mutex;  // guards the strings
    QString m_workFolder, m_componentsKey, m_profile;
};

// Whether silence can be put into the n-th (from 1) audio stream of path; why says why not.
HRESULT CanSilenceAudioStream(const QString& path, int32_t audioStream, QString* why = nullptr);

HRESULT CreateSilenceGenerator(REFIID riid, void** ppv);
