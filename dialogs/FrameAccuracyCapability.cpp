/*
 * Finds out whether a video can be cut frame-accurately by driving a format encoder through
 * IModuleConfig, where settings, commands and results are all values under GUIDs. A use of the
 * encoder runs in a fixed order: common setup, then the source where a check is wanted, then
 * reading the results, and FEC_End last. The decision turns the answer into the states and texts
 * the user interface shows, with an empty reason meaning "offered". The encoder comes from a
 * factory argument, so callers can supply another one. Separate helpers name the components the
 * mode brings itself and blank them in a list of required components.
 */
#include "FrameAccuracyCapability.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include "components/editengine/ComponentRecords.h"
#include "components/editengine/EditEngineIds.h"
#include "core/ComponentFactory.h"
#include "core/XMLLangTable.h"
#include "media/DSUtils.h"
#include "media/H264Sps.h"
#include "media/ProfileParser.h"
#include "platform/com/BStr.h"
#include "platform/com/Variant.h"
#include "platform/dshow/DShowGuids.h"
#include "platform/dshow/MediaType.h"

namespace {

// The variant's type field stays empty; only the string member is filled. The string belongs to
// this function and is freed after the call, whatever SetValue returned.
HRESULT SetText(IModuleConfig* c, const GUID& id, const QString& text)
{
    VARIANT v {};
    v.bstrVal = BStrFromQString(text);
    const HRESULT hr = c->SetValue(&id, &v);
    SysFreeString(v.bstrVal);
    return hr;
}

HRESULT SetNumber(IModuleConfig* c, const GUID& id, int32_t value)
{
    VARIANT v {};
    v.lVal = value;
    return c->SetValue(&id, &v);
}

// Asks twice under the same id: a zeroed variant first brings back the count in lVal, then pbVal
// points at a buffer for that many records. lVal and pbVal share storage in the variant, so the
// vector must be sized before pbVal is set. A failure of either call, or a count of zero or less,
// gives an empty list.
std::vector<tagCODECENTRY> FilterRecords(IModuleConfig* c)
{
    VARIANT v {};
    if (FAILED(c->GetValue(&FEP_FilterList, &v)) || v.lVal <= 0)
        return {};
    std::vector<tagCODECENTRY> records(size_t(v.lVal));
    v.pbVal = reinterpret_cast<BYTE*>(records.data());
    if (FAILED(c->GetValue(&FEP_FilterList, &v)))
        return {};
    return records;
}

// What every use of the encoder starts with: its log folder, the components' key and the
// profile it builds its graphs by.
void SetEncoderSetup(IModuleConfig* c, const QString& workFolder)
{
    SetText(c, EEP_WorkFolder, workFolder);
    // Without a key path the property is left untouched rather than set to an empty text.
    const QString key = GetComponentsKeyPath(GUID_QVLComponents);
    if (!key.isEmpty())
        SetText(c, EEP_ComponentsKey, key);
    SetText(c, EEP_Profile, QString::fromWCharArray(kDefaultFilterProfile));
}

} // namespace

ComPtr<IModuleConfig> CreateFormatEncoderComponent()
{
    IModuleConfig* raw = nullptr;
    CComponentRequest request;
    request.Init(GUID_QVLComponents, CLSID_QVLFormatEncoder, IID_IModuleConfig);
    CComponentResult result(&raw);
    if (FAILED(CreateComponentObject(request, result)))
        return nullptr;
    // Attach takes over the reference the creation handed out, so no further AddRef is due.
    return ComPtr<IModuleConfig>::Attach(raw);
}

std::vector<tagCODECENTRY> ListFrameAccuracyCodecs(const QString& workFolder, const FormatEncoderFactory& factory)
{
    // An empty std::function counts as a missing component; calling it would throw.
    ComPtr<IModuleConfig> encoder = factory ? factory() : nullptr;
    if (!encoder)
        return {};
    SetEncoderSetup(encoder.Get(), workFolder);
    std::vector<tagCODECENTRY> records = FilterRecords(encoder.Get());
    // Ends the use of the encoder only after the records have been copied out.
    SetNumber(encoder.Get(), FEP_Command, FEC_End);
    return records;
}

QString H264LevelWarning(const AM_MEDIA_TYPE& video)
{
    // Bytes of MPEG2VIDEOINFO in front of the sequence header. A format block shorter than this is
    // rejected, as the fields read below would lie outside it.
    constexpr size_t kHeader = offsetof(MPEG2VIDEOINFO, dwSequenceHeader);
    if (!DSUtils::IsAVCSubtype(video.subtype) || video.formattype != FORMAT_MPEG2Video || !video.pbFormat
        || video.cbFormat < kHeader)
        return QString();
    const auto* info = reinterpret_cast<const MPEG2VIDEOINFO*>(video.pbFormat);
    // The declared header size is capped by what the block really holds: with 40 bytes behind the
    // fixed part and 60 declared, 40 are parsed.
    const uint32_t size = std::min<uint32_t>(info->cbSequenceHeader, uint32_t(video.cbFormat - kHeader));
    // 'AVC1' carries its parameter sets each behind a two-byte length, others as a byte stream.
    const int32_t prefix = video.subtype == MEDIASUBTYPE_AVC1 ? 2 : 0;
    int32_t level = 0;
    // Width and height go in without sign, since a bitmap header marks a top-down picture with a
    // negative height.
    if (!H264ExceedsDeclaredLevel(video.pbFormat + kHeader, size, prefix, std::abs(int32_t(info->hdr.bmiHeader.biWidth)),
                                  std::abs(int32_t(info->hdr.bmiHeader.biHeight)), &level))
        return QString();
    // The level is held as ten times its number: 41 is shown as 4.1.
    return Lang("spl_warn_h264_level_exceeded", "The frame size or frame rate of this H.264 video is above the limits of its level")
        + QStringLiteral(" %1.%2.\r\n").arg(level / 10).arg(level % 10)
        + Lang("spl_warn_h264_level_changed", "The level will be changed for Frame Accuracy(Smart Mode).");
}

// askPreferences must point to a bool, as it is written before the code is looked at. It stays
// true for unknown codes too.
QString FrameAccuracyFailureReason(HRESULT hr, bool* askPreferences)
{
    *askPreferences = true;
    // The cast lets the signed HRESULT match the unsigned case values, which have their top bit
    // set.
    switch (uint32_t(hr)) {
    case 0x80040255u:
        return Lang("spl_err_apropriate_decoder_not_found", "An appropriate decoder not found.");
    case 0x80040216u:
        return Lang("spl_err_apropriate_encoder_not_found", "An appropriate encoder not found.");
    case 0x80070057u:
        *askPreferences = false;
        return Lang("spl_err_system_configuration_inappropriate_for_trimming", "The system configuration is inappropriate for correct trimming.");
    default:
        return Lang("spl_err_compatible_decoder_encoder_not_found", "Compatible decoder and encoder not found.");
    }
}

void NormaliseDivX3(AM_MEDIA_TYPE& video)
{
    // The lower-case subtype is enough by itself; the upper-case one counts only together with a
    // VIDEOINFOHEADER format.
    const bool div3 = video.subtype == FourCCGuid(MakeFourCC('d', 'i', 'v', '3')) ||
                      (video.formattype == FORMAT_VideoInfo && video.subtype == FourCCGuid(MakeFourCC('D', 'I', 'V', '3')));
    if (!div3)
        return;
    video.subtype = FourCCGuid(MakeFourCC('M', 'P', '4', '3'));
    // The size test keeps the write inside the format block; with a shorter block only the subtype
    // changes.
    if (video.formattype == FORMAT_VideoInfo && video.pbFormat && video.cbFormat >= sizeof(VIDEOINFOHEADER))
        reinterpret_cast<VIDEOINFOHEADER*>(video.pbFormat)->bmiHeader.biCompression = MakeFourCC('M', 'P', '4', '3');
}

// The two early returns leave check at S_FALSE and message empty, even when the user has
// frame-accurate mode on. After them, an empty reason is the sign of success, so every failing
// path has to set one.
FrameAccuracyDecision DecideFrameAccuracy(const FrameAccuracyQuery& q, const FormatEncoderFactory& factory)
{
    FrameAccuracyDecision d;
    if (q.previewProjectOpened) {
        d.reason = Lang("spl_err_smart_trimming_preview_project", "Frame accuracy is not available for preview projects.");
        return d;
    }
    if (!q.video) {
        d.reason = Lang("spl_err_smart_trimming_no_video", "No video stream is chosen for the output.");
        return d;
    }
    CMediaType copy;
    copy = *q.video;
    // Works on the local media type, the one that the encoder and later the level warning both
    // get.
    NormaliseDivX3(copy);
    ComPtr<IModuleConfig> encoder = factory ? factory() : nullptr;
    if (!encoder) {
        // Without the component nothing can cut frame-accurately: never offer the mode then.
        d.check = E_FAIL;
        d.reason = Lang("spl_err_smart_trimming_component_missing", "The frame-accuracy component is missing.");
    } else {
        SetEncoderSetup(encoder.Get(), q.workFolder);
        SetText(encoder.Get(), FEP_SourceFile, q.path);
        {
            VARIANT v {};
            v.pbVal = reinterpret_cast<BYTE*>(static_cast<AM_MEDIA_TYPE*>(&copy));
            encoder->SetValue(&FEP_MediaType, &v);
        }
        if (!q.preferredDecoders.isEmpty())
            SetText(encoder.Get(), EEP_SmartModeString1, q.preferredDecoders);
        if (!q.preferredEncoders.isEmpty())
            SetText(encoder.Get(), EEP_SmartModeString2, q.preferredEncoders);
        // Source, media type and preferred filters must be set by now, because this command starts
        // the check on them.
        d.check = SetNumber(encoder.Get(), FEP_Command, FEC_CheckCapability);
        if (SUCCEEDED(d.check)) {
            // Codecs and report are fetched before FEC_End closes the check; a report that cannot
            // be read just stays empty and does not change the answer.
            d.codecs = FilterRecords(encoder.Get());
            CVariant report;
            if (SUCCEEDED(encoder->GetValue(&FEP_Report, &report)))
                d.report = report.AsString();
        } else {
            bool ask = false;
            d.reason = FrameAccuracyFailureReason(d.check, &ask);
            d.askPreferences = ask;
        }
        SetNumber(encoder.Get(), FEP_Command, FEC_End);
    }
    d.offered = d.reason.isEmpty();
    d.checked = d.offered && q.trimAccuracyMode == 1;
    if (d.checked)
        d.levelWarning = H264LevelWarning(copy);
    // Only a user who asked for the mode is told. With mode 0 a failed check still fills reason,
    // but message stays empty and askPreferences is cleared below, so no question is asked.
    if (!d.offered && q.trimAccuracyMode == 1) {
        d.message = Lang("spl_err_smart_trimming_is_not_possible_for_video_format", "Frame Accuracy(Smart Mode) is not possible for video format")
            + QLatin1Char(' ') + q.codecName + QStringLiteral("\r\n") + d.reason + QStringLiteral("\r\n")
            + Lang("spl_err_trimming_in_gop_mode", "Trimming will be in GOP(K-Frame) mode.");
        if (d.askPreferences)
            d.message += QStringLiteral("\r\n")
                + Lang("spl_err_would_you_like_to_open_preferences_window", "Would you like to open Preferences window to see filters settings?");
    } else {
        d.askPreferences = false;
    }
    return d;
}

int RemoveSmartModeComponents(tagEEComponentListRequest& list, const std::vector<QString>& smartModeNames)
{
    if (!list.entries || list.count <= 0)
        return 0;
    // Only the first three entries are the program's to list; a shorter list is not read past
    // its end.
    list.count = std::min<int32_t>(list.count, 3);
    int blanked = 0;
    for (int32_t i = 0; i < list.count; ++i) {
        tagEEComponentEntry& e = list.entries[i];
        // At most the first 100 characters of a name take part in the comparison.
        const QString name = QString::fromUtf16(e.name, int(std::char_traits<char16_t>::length(e.name) < 100 ? std::char_traits<char16_t>::length(e.name) : 100));
        if (name.isEmpty())
            continue;
        if (std::find(smartModeNames.begin(), smartModeNames.end(), name) != smartModeNames.end()) {
            // The entry is emptied in place: the others keep their positions and the count is not
            // lowered for it.
            e = tagEEComponentEntry {};
            ++blanked;
        }
    }
    return blanked;
}

std::vector<QString> SmartModeComponentNames()
{
    std::vector<QString> names {QStringLiteral("MPEG2 Frame Accuracy Trimmer Filter")};
    ProfileParser profile(QString::fromWCharArray(kDefaultFilterProfile));
    // Each role with its format number. The same number means different things by role: 1 is a
    // container for the demultiplexer and multiplexer, but a codec for the index reader.
    const std::pair<int32_t, int32_t> roles[] = {{PROFILE_ROLE_DMX, 1}, {PROFILE_ROLE_MUX, 1}, {PROFILE_ROLE_ENC, 0},
                                                 {PROFILE_ROLE_DEC, 0}, {PROFILE_ROLE_IXR, 1}};
    for (const auto& [role, format] : roles) {
        // Containers name the formats of the demultiplexer and multiplexer, codecs the others'.
        const int32_t kind = role <= PROFILE_ROLE_MUX ? PROFILE_ATTR_CONTAINER : PROFILE_ATTR_CODEC;
        // A role for which the profile yields no filter name is left out of the result.
        const QString name = profile.GetFilterName(profile.GetFilterCLSID(role, kind, format));
        if (!name.isEmpty())
            names.push_back(name);
    }
    return names;
}
