/*
 * Answers whether silence can be put into an audio stream by opening the file and running
 * CAudioSilence::Prepare on that stream as a trial. The component reaches this through SetValue,
 * where the query's answer is the returned HRESULT itself. Its other parameters are three strings,
 * stored and read back under one mutex.
 */
#include "AudioSilenceComponent.h"

#include <atomic>

#include "AudioSilence.h"
#include "LocalMedia.h"
#include "StreamCopyWriter.h"
#include "platform/ffmpeg/FfmpegPtr.h"

using namespace editengine;

HRESULT CanSilenceAudioStream(const QString& path, int32_t audioStream, QString* why)
{
    QString local;
    // Gives the code below a place to write its reason even when the caller passed no string.
    QString& reason = why ? *why : local;
    if (path.isEmpty()) {
        reason = QStringLiteral("No media file named");
        return E_INVALIDARG;
    }
    ff::Error err;
    ff::InputPtr in = OpenLocalMedia(path, &err);
    if (!in) {
        reason = err.ToString();
        const HRESULT hr = HResultFromAv(err.code);
        // A failed open must not be reported as success, so a mapped code that is not a failure
        // becomes E_FAIL.
        return FAILED(hr) ? hr : E_FAIL;
    }
    int32_t seen = 0;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVCodecParameters* par = in->streams[i]->codecpar;
        // The count goes up for audio streams only, because the type test comes first. With video,
        // audio, audio and audioStream 2, seen is 1 at index 1 and 2 at index 2, which is the
        // match. Zero or a negative number matches nothing and ends in VFW_E_NOT_FOUND.
        if (par->codec_type != AVMEDIA_TYPE_AUDIO || ++seen != audioStream)
            continue;
        CAudioSilence silence;
        return silence.Prepare(par, &reason) ? S_OK : VFW_E_UNSUPPORTED_STREAM;
    }
    reason = QStringLiteral("%1 has no audio stream %2").arg(path).arg(audioStream);
    return VFW_E_NOT_FOUND;
}

HRESULT CQVLSilenceGenerator::SetValue(const GUID* parameter, const VARIANT* value)
{
    if (!parameter || !value)
        return E_POINTER;
    const GUID& p = *parameter;
    // Answered before the mutex is taken, since opening a file and trying an encoder can take long
    // and touches none of the strings.
    if (p == ASP_SilenceQuery) {
        const auto* query = reinterpret_cast<const tagAUDIOSILENCEQUERY*>(value->pbVal);
        if (!query)
            return E_POINTER;
        return CanSilenceAudioStream(query->bstrSource ? QStringFromBStr(query->bstrSource) : QString(), query->nAudioStream);
    }
    QString* target = nullptr;
    std::lock_guard lock(m_mutex);
    if (p == EEP_WorkFolder) target = &m_workFolder;
    else if (p == EEP_ComponentsKey) target = &m_componentsKey;
    else if (p == EEP_Profile) target = &m_profile;
    if (!target || (value->vt != VT_EMPTY && value->vt != VT_BSTR))
        return E_INVALIDARG;
    *target = value->bstrVal ? QStringFromBStr(value->bstrVal) : QString();
    return S_OK;
}

HRESULT CQVLSilenceGenerator::GetValue(const GUID* parameter, VARIANT* value)
{
    if (!parameter || !value)
        return E_POINTER;
    const GUID& p = *parameter;
    std::lock_guard lock(m_mutex);
    // The table points at the members themselves, so the lock has to last until PutTextParameter
    // is done with them.
    const std::pair<GUID, const QString*> strings[] = {
        {EEP_WorkFolder, &m_workFolder}, {EEP_ComponentsKey, &m_componentsKey}, {EEP_Profile, &m_profile}};
    return PutTextParameter(strings, p, value) ? S_OK : E_INVALIDARG;
}

// SetValue stores its strings at once, so nothing is left to commit.
HRESULT CQVLSilenceGenerator::CommitChanges(VARIANT*)
{
    return S_OK;
}

HRESULT CreateSilenceGenerator(REFIID riid, void** ppv)
{
    return CreateComponent<CQVLSilenceGenerator>(riid, ppv);
}
