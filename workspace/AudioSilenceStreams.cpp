/*
 * Finds out which audio streams of one source file the silence component accepts and keeps that
 * set until a different file is followed. Follow drops the old set and posts a job that puts one
 * AskComponent question per stream. The finished set comes back in a callback, which marks it
 * known and runs the calls parked by WhenKnown. Follow also clears the format names when the file
 * changes, so SetFormats has to come after it.
 */
#include "AudioSilenceStreams.h"

#include <QFileInfo>

#include "app/AppGlobals.h"
#include "components/editengine/ComponentRecords.h"
#include "components/editengine/EditEngineIds.h"
#include "core/ComponentFactory.h"
#include "core/Logger.h"
#include "media/ProfileParser.h"
#include "platform/com/BStr.h"
#include "platform/com/ModuleConfig.h"

CAudioSilenceStreams::FileKey CAudioSilenceStreams::KeyOf(const QString& path)
{
    const QFileInfo info(path);
    // Size and time are part of the key, so a file rewritten under the same path is asked about
    // again; a missing file gets size -1.
    return {info.absoluteFilePath(), info.exists() ? info.size() : -1, info.lastModified()};
}

HRESULT CAudioSilenceStreams::AskComponent(const QString& source, int stream, const QString& workFolder)
{
    IModuleConfig* raw = nullptr;
    CComponentRequest request;
    request.Init(GUID_NULL, CLSID_QVLSilenceGen, IID_IModuleConfig);
    CComponentResult result(&raw);
    HRESULT hr = CreateComponentObject(request, result);
    if (FAILED(hr) || !raw)
        return FAILED(hr) ? hr : E_NOINTERFACE;
    const ComPtr<IModuleConfig> component = ComPtr<IModuleConfig>::Attach(raw);
    {
        CBStr folder(workFolder);
        VARIANT v {};
        v.vt = VT_BSTR;
        v.bstrVal = folder.Get();
        component->SetValue(&EEP_WorkFolder, &v);
    }
    CBStr path(source), profile(g_EngineProfile.Get()),
        key(GetComponentsKeyPath(GUID_QVLComponents));
    tagAUDIOSILENCEQUERY query;
    query.bstrSource = path.Get();
    query.nAudioStream = stream;
    query.bstrProfile = profile.Get();
    query.bstrComponentsKey = key.Get();
    VARIANT v {};
    // The query travels as a bare pointer in the variant, so it and the strings it points to must
    // live until SetValue returns.
    v.pbVal = reinterpret_cast<BYTE*>(&query);
    return component->SetValue(&ASP_SilenceQuery, &v);
}

void CAudioSilenceStreams::Follow(const QString& source, const QString& workFolder)
{
    const FileKey key = KeyOf(source);
    if (key == m_Key && (m_bKnown || m_worker.IsBusy()))
        return;
    m_Key = key;
    m_bKnown = false;
    m_Streams.clear();
    m_Formats.clear();
    const QString path = key.path;
    m_worker.PostFor(
        this,
        [path, workFolder](const std::atomic<bool>& cancel) {
            std::set<int> streams;
            // The component counts streams from 1, the set from 0. If streams 1 and 3 succeed, 2
            // is unsupported and 4 fails otherwise, the set is {0, 2}.
            for (int i = 0; i < kMaxStreams && !cancel; ++i) {
                const HRESULT hr = AskComponent(path, i + 1, workFolder);
                if (SUCCEEDED(hr))
                    streams.insert(i);
                else if (hr != VFW_E_UNSUPPORTED_STREAM)
                    break;  // no such stream, an unreadable file or no component
            }
            return streams;
        },
        [this](std::set<int> streams) {
            m_Streams = std::move(streams);
            m_bKnown = true;
            g_Logger.Write(u"\tAudio silence streams: ").WriteInt(int(m_Streams.size())).Write(u"\r\n");
            // The list is emptied before the calls run, and m_bKnown is already true, so a call
            // that uses WhenKnown again runs at once and leaves this loop undisturbed.
            for (std::function<void()>& then : std::exchange(m_Waiting, {}))
                then();
        });
}

// Test the optional before its value: nullopt means not answered yet, while false means the stream
// is not in the finished set.
std::optional<bool> CAudioSilenceStreams::IsAvailable(int stream) const
{
    if (!m_bKnown)
        return std::nullopt;
    return m_Streams.count(stream) > 0;
}

void CAudioSilenceStreams::WhenKnown(std::function<void()> then)
{
    if (m_bKnown)
        then();
    else
        m_Waiting.push_back(std::move(then));
}
