#pragma once
// The parameter interface of the engine, its components and the demultiplexer's pins: values
// by GUID in a VARIANT.
#include "Guid.h"
#include "Unknown.h"
#include "Variant.h"

inline constexpr IID IID_IModuleConfig = {0x486F726E, 0x4D43, 0x49B9, {0x8A, 0x0C, 0xC2, 0x2A, 0x2B, 0x05, 0x24, 0xE8}};

struct IModuleConfig : IUnknown {
    // Strings travel as a BSTR in the value field whatever the type field says; the engine
    // keeps its own copy.
    virtual HRESULT SetValue(const GUID* parameter, const VARIANT* value) = 0;
    virtual HRESULT GetValue(const GUID* parameter, VARIANT* value) = 0;
    // 0 when the parameters set so far form a valid task.
    virtual HRESULT CommitChanges(VARIANT* reserved) = 0;
};

// A video pin's sample times (100-ns media times from its index): read with the value word 0
// it gives their number; read again with the address of as many 64-bit entries, it fills them.
inline constexpr GUID MDP_SampleTimes = {0x213C115D, 0xE22E, 0x4A98, {0x9F, 0x96, 0xC9, 0x61, 0x8A, 0x08, 0xC4, 0xB1}};

// A pin's source file, when its data stops short of the length its headers state: that stated
// length (100-ns units) in the value word, 0 for a whole file. The pin's stream then ends where
// the data does, and so does the duration its filter reports.
inline constexpr GUID MDP_StatedDuration = {0x5B0C7E21, 0x3F4A, 0x4C6D, {0x9E, 0x1B, 0x72, 0xD4, 0x0A, 0x58, 0xE3, 0x96}};
