/*
 * Turns the user's options into the values the editing engine takes and sends them through its
 * configuration interface. HandEngineOptions sends the flag words first and the common settings
 * only if all of them were accepted.
 */
#include "EngineOptions.h"

#include <algorithm>

#include "platform/com/Variant.h"

std::array<EngineFlagWord, 6> EngineFlagWords(const EngineOptions& o)
{
    // The hint option drives two words: 0 sets the keep word, 1 sets the write word, and any other
    // value clears both. The encoder's word must stay last, because a join leaves it out by
    // sending only the first five.
    return {{{EEF_PaddingOnMpegTS, o.PaddingOnMpegTS != 0},
             {EEF_KeepRtpHintTracks, o.HintRTPOption1 == 0},
             {EEF_WriteRtpHintTracks, o.HintRTPOption1 == 1},
             {EEF_KeepMpegTSInfo, o.KeepMPEGTSInfo != 0},
             {EEF_KeepClosedCaptions, o.KeepMPEGClosedCaptions != 0},
             {EEF_SingleThreadMpeg2Encoder, o.SingleThreadModeMPEG2Encoder != 0}}};
}

tagEECommonSettings EngineCommonSettings(const EngineOptions& o)
{
    tagEECommonSettings record {};
    record.GifExportMode = o.GifExportMode;
    record.GifFps = o.GifFps;
    record.GifMaxFrames = o.GifMaxFrames;
    record.GifDelay = o.GifDelay;
    return record;
}

HRESULT HandEngineFlags(IModuleConfig* config, const EngineOptions& options, size_t wordCount)
{
    if (!config)
        return E_POINTER;
    const auto words = EngineFlagWords(options);
    HRESULT first = S_OK;
    for (size_t i = 0; i < std::min(wordCount, words.size()); ++i) {
        CVariant value = CVariant::FromUI4(words[i].bits);
        const HRESULT hr = config->SetValue(words[i].set ? &EEP_SetFlags : &EEP_ClearFlags, &value);
        // A failure does not end the loop: the remaining words are still sent, and the first
        // failure is returned.
        if (SUCCEEDED(first) && FAILED(hr))
            first = hr;
    }
    return first;
}

HRESULT HandEngineOptions(IModuleConfig* config, const EngineOptions& options)
{
    // Also catches a null config, which is used without a check below.
    HRESULT hr = HandEngineFlags(config, options);
    if (FAILED(hr))
        return hr;
    tagEECommonSettings record = EngineCommonSettings(options);
    CVariant value = CVariant::FromPointer(&record);
    return config->SetValue(&EEP_CommonSettings, &value);
}
