/*
 * Finds the codec of a source's video and asks the codec table which decoder and encoder would
 * serve for cutting it frame-accurately. Inputs arrive one by one through SetValue and are only
 * stored; the check command then reads them together, and its outcome stays in m_checked, m_codec
 * and m_report for GetValue to answer from. Inputs set after a check leave that outcome as it was
 * until the next check or FEC_End. Both SetValue and GetValue hold the mutex throughout, so a
 * check that is opening a file keeps other callers waiting.
 */
#include "FormatEncoder.h"

#include <vector>

#include "FrameAccurateCodecs.h"
#include "LocalMedia.h"
#include "platform/dshow/DShowGuids.h"
#include "platform/dshow/FfmpegMediaType.h"
#include "platform/dshow/MediaType.h"
#include "platform/ffmpeg/FfmpegPtr.h"

using namespace editengine;

namespace {

// Codec parameters carried by the media type win; its subtype is mapped to a codec only when there
// are none.
AVCodecID CodecOfType(const AM_MEDIA_TYPE& mt)
{
    if (const AVCodecParameters* par = CodecParametersOf(mt))
        return par->codec_id;
    return CodecIdOfSubtype(mt);
}

// The codec of the video the check is about: the file's video stream (the one of the media
// type's subtype when there are several), else the media type's own codec.
HRESULT SourceCodec(const QString& path, const AM_MEDIA_TYPE* mt, AVCodecID* codec)
{
    if (!path.isEmpty()) {
        ff::Error err;
        ff::InputPtr in = OpenLocalMedia(path, &err);
        std::vector<const AVStream*> videos;
        // A file that did not open leaves the list empty, and the media type below decides
        // instead.
        for (unsigned i = 0; in && i < in->nb_streams; ++i) {
            const AVStream* st = in->streams[i];
            // Cover art is also reported as a video stream, so attached pictures are left out.
            if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
                videos.push_back(st);
        }
        if (!videos.empty()) {
            const AVStream* pick = videos.front();
            if (videos.size() > 1 && mt) {
                const AVStream* sameCodec = nullptr;
                const AVCodecID wanted = CodecOfType(*mt);
                // An exact subtype match ends the search, even after a stream of the same codec
                // was noted. With an H.264 and an HEVC stream and an HEVC type whose subtype
                // neither stream builds, the second is picked by its codec; with no match at all
                // the first stream stays.
                for (const AVStream* st : videos) {
                    CMediaType built;
                    if (BuildMediaType(st, in->iformat->name, &built) && built.subtype == mt->subtype) {
                        sameCodec = st;
                        break;
                    }
                    if (!sameCodec && wanted != AV_CODEC_ID_NONE && st->codecpar->codec_id == wanted)
                        sameCodec = st;
                }
                if (sameCodec)
                    pick = sameCodec;
            }
            *codec = pick->codecpar->codec_id;
            return S_OK;
        }
    }
    // An unset major type passes as video, but a subtype is required.
    if (!mt || !(mt->majortype == MEDIATYPE_Video || mt->majortype == GUID_NULL) || mt->subtype == GUID_NULL)
        return E_INVALIDARG;
    *codec = CodecOfType(*mt);  // may be none: a codec nothing here decodes
    return S_OK;
}

} // namespace

// Constructor and destructor are defined here because the header only declares CMediaType, and
// unique_ptr needs the whole type to delete it.
CQVLFormatEncoder::CQVLFormatEncoder() = default;
CQVLFormatEncoder::~CQVLFormatEncoder() = default;

void CQVLFormatEncoder::ResetLocked()
{
    m_checked = false;
    m_codec = AV_CODEC_ID_NONE;
    m_report.clear();
}

HRESULT CQVLFormatEncoder::CheckLocked()
{
    // Cleared first, so that a failing check leaves no earlier report readable.
    ResetLocked();
    AVCodecID codec = AV_CODEC_ID_NONE;
    const HRESULT hr = SourceCodec(m_sourceFile, m_mediaType.get(), &codec);
    if (FAILED(hr))
        return hr;
    // Set before the codecs are chosen: a check that then finds no decoder or encoder still
    // narrows the filter list to this codec.
    m_checked = true;
    m_codec = codec;
    const FrameAccurateChoice choice = ChooseFrameAccurateCodecs(codec, m_smartMode1, m_smartMode2);
    // A codec outside the table that libavcodec decodes lacks an encoder, not a decoder.
    if (!choice.decoder && (codec == AV_CODEC_ID_NONE || !avcodec_find_decoder(codec)))
        return VFW_E_NO_TRANSPORT;
    if (!choice.encoder)
        return VFW_E_NOT_FOUND;
    // Reached when an encoder was chosen and libavcodec can decode the codec, yet the choice holds
    // no decoder.
    if (!choice.decoder)
        return VFW_E_NO_TRANSPORT;
    // The view shows the part before the first "|" and the rest on two lines.
    m_report = QStringLiteral("Decoder: %1 for %2 video|Encoder: %3")
                   .arg(choice.decoder->name, QString::fromLatin1(avcodec_get_name(codec)), choice.encoder->name);
    return S_OK;
}

HRESULT CQVLFormatEncoder::SetValue(const GUID* parameter, const VARIANT* value)
{
    if (!parameter)
        return E_POINTER;
    const GUID& p = *parameter;
    std::lock_guard lock(m_mutex);
    if (p == FEP_Command) {
        int32_t command = 0;
        if (!ReadVariantNumber(value, command))
            return E_INVALIDARG;
        if (command == FEC_CheckCapability)
            return CheckLocked();
        if (command == FEC_End) {
            ResetLocked();
            return S_OK;
        }
        return E_INVALIDARG;
    }
    if (p == FEP_MediaType) {
        if (!value || (value->vt != VT_EMPTY && value->vt != kVariantByRef))
            return E_INVALIDARG;
        const auto* mt = reinterpret_cast<const AM_MEDIA_TYPE*>(value->pbVal);
        // A null address drops the type kept before.
        m_mediaType = mt ? std::make_unique<CMediaType>(*mt) : nullptr;
        return S_OK;
    }
    QString* target = nullptr;
    if (p == EEP_WorkFolder) target = &m_workFolder;
    else if (p == EEP_ComponentsKey) target = &m_componentsKey;
    else if (p == EEP_Profile) target = &m_profile;
    else if (p == FEP_SourceFile) target = &m_sourceFile;
    else if (p == EEP_SmartModeString1) target = &m_smartMode1;
    else if (p == EEP_SmartModeString2) target = &m_smartMode2;
    if (!target)
        return E_INVALIDARG;
    return ReadVariantString(value, *target) ? S_OK : E_INVALIDARG;
}

// The array's length is not passed in, so it must have room for the count read earlier. A check or
// FEC_End between the two reads can change that count.
HRESULT CQVLFormatEncoder::FilterListLocked(VARIANT* value) const
{
    std::vector<const FrameAccurateCodec*> entries;
    for (const FrameAccurateCodec& e : FrameAccurateCodecs())
        if (!m_checked || e.codec == m_codec)
            entries.push_back(&e);
    if (!value->pbVal) {
        // The count goes into the value field; the type field stays as the caller left it.
        value->llVal = 0;
        value->lVal = int32_t(entries.size());
        return S_OK;
    }
    auto* records = reinterpret_cast<tagCODECENTRY*>(value->pbVal);
    for (size_t i = 0; i < entries.size(); ++i) {
        tagCODECENTRY& r = records[i];
        // Frees the name left by an earlier fill, so the same records can be filled again; a null
        // name is fine here.
        SysFreeString(r.bstrName);
        r.nKind = 3;
        r.clsid = entries[i]->clsid;
        r.bstrName = BStrFromQString(entries[i]->name);
        r.nGroup = entries[i]->encoder ? 1 : 0;
    }
    return S_OK;
}

HRESULT CQVLFormatEncoder::GetValue(const GUID* parameter, VARIANT* value)
{
    if (!parameter || !value)
        return E_POINTER;
    const GUID& p = *parameter;
    std::lock_guard lock(m_mutex);
    if (p == FEP_FilterList)
        return FilterListLocked(value);
    if (p == FEP_Report) {
        if (m_report.isEmpty())
            return VFW_E_WRONG_STATE;  // no successful check
        value->vt = VT_BSTR;
        value->bstrVal = BStrFromQString(m_report);
        return S_OK;
    }
    // These pairs mirror the string parameters SetValue accepts: one added only there could be set
    // but not read back.
    const std::pair<GUID, const QString*> strings[] = {
        {EEP_WorkFolder, &m_workFolder}, {EEP_ComponentsKey, &m_componentsKey}, {EEP_Profile, &m_profile},
        {FEP_SourceFile, &m_sourceFile}, {EEP_SmartModeString1, &m_smartMode1}, {EEP_SmartModeString2, &m_smartMode2},
    };
    return PutTextParameter(strings, p, value) ? S_OK : E_INVALIDARG;
}

HRESULT CQVLFormatEncoder::CommitChanges(VARIANT*)
{
    return S_OK;  // every parameter takes effect when it is set
}

HRESULT CreateFormatEncoder(REFIID riid, void** ppv)
{
    return CreateComponent<CQVLFormatEncoder>(riid, ppv);
}
