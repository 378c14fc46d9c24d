#pragma once
// The parameter interface that the maker's components share: GUID-named values set and read
// through VARIANTs.
#include "Unknown.h"
#include "Variant.h"

inline constexpr IID IID_IModuleConfig = {0x486F726E, 0x4D43, 0x49B9, {0x8A, 0x0C, 0xC2, 0x2A, 0x2B, 0x05, 0x24, 0xE8}};

struct IModuleConfig : IUnknown {
    // Strings travel as a BSTR in the value field whatever the type field says; the component
    // keeps its own copy.
    virtual HRESULT SetValue(const GUID* parameter, const VARIANT* value) = 0;
    virtual HRESULT GetValue(const GUID* parameter, VARIANT* value) = 0;
    // 0 when the parameters set so far form a valid task.
    virtual HRESULT CommitChanges(VARIANT* reserved) = 0;
};
