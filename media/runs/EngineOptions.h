#pragma once
// The user's options that a run of the editing engine reads, and the one way they reach it:
// the Control page's switches as flag words (EEP_SetFlags, EEP_ClearFlags) and the GIF page's
// values as the common settings record (EEP_CommonSettings). The workspace fills the record
// from its options at each start; every run hands it over from here.
#include <array>
#include <cstdint>

#include "components/editengine/EditEngineIds.h"
#include "components/editengine/EditEngineInterfaces.h"

struct EngineOptions {
    // Section "Controls"; the defaults are the program's.
    int32_t PaddingOnMpegTS = 0;
    int32_t HintRTPOption1 = 0;
    int32_t KeepMPEGTSInfo = 0;
    int32_t KeepMPEGClosedCaptions = 0;
    int32_t SingleThreadModeMPEG2Encoder = 0;
    // Section "Gif".
    int32_t GifExportMode = 2;
    int32_t GifFps = 10;
    int32_t GifMaxFrames = 200;
    int32_t GifDelay = 100;
};

// One flag word: set goes to EEP_SetFlags, otherwise to EEP_ClearFlags.
struct EngineFlagWord {
    uint32_t bits = 0;
    bool set = false;
    bool operator==(const EngineFlagWord&) const = default;
};

// Every word, in the order the engine receives them; each is sent either way, so nothing an
// earlier run raised stays raised.
std::array<EngineFlagWord, 6> EngineFlagWords(const EngineOptions& options);
// A join sends the first five: its engine keeps the MPEG-2 encoder's word as it is.
inline constexpr size_t kJoinFlagWordCount = 5;
tagEECommonSettings EngineCommonSettings(const EngineOptions& options);

// The flag words, then the common settings record; the first failure's result.
HRESULT HandEngineFlags(IModuleConfig* config, const EngineOptions& options, size_t wordCount = 6);
HRESULT HandEngineOptions(IModuleConfig* config, const EngineOptions& options);
