#pragma once
// Records that the format encoder and the audio-silence component exchange with their callers
// by address. Header only, so the workspace and the preferences page can include it without
// linking the engine.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/com/BStr.h"
#include "platform/com/Guid.h"

// One frame-accuracy codec as the format encoder lists it (FEP_FilterList). The caller
// constructs the records it hands over; the component fills them, and destroying a record
// frees its name.
//
// The record was laid out for 32-bit pointers: 428 bytes, the name at offset 20. With 64-bit
// pointers the name needs 8-byte alignment, so explicit padding keeps every offset fixed and
// named instead of leaving it to the compiler: the name sits at 24 and the record is 440 bytes.
struct tagCODECENTRY {
    int32_t nKind = 0;  // 3: the name itself stands for the codec in the preferred lists
    GUID clsid {};
#if UINTPTR_MAX > 0xFFFFFFFFu
    uint32_t padName = 0;
#endif
    BSTR bstrName = nullptr;  // owned
    int32_t nGroup = 2;       // 0 decoders (first preferred list), 1 encoders (second)
    uint8_t reserved[400] = {};  // the component's
#if UINTPTR_MAX > 0xFFFFFFFFu
    uint32_t padEnd = 0;
#endif

    tagCODECENTRY() = default;
    // Copies the four public fields and duplicates the name; the component's bytes stay zero.
    tagCODECENTRY(const tagCODECENTRY& o) : nKind(o.nKind), clsid(o.clsid), bstrName(Dup(o.bstrName)), nGroup(o.nGroup) {}
    tagCODECENTRY& operator=(const tagCODECENTRY& o)
    {
        if (this != &o) {
            BSTR name = Dup(o.bstrName);
            SysFreeString(bstrName);
            nKind = o.nKind;
            clsid = o.clsid;
            bstrName = name;
            nGroup = o.nGroup;
        }
        return *this;
    }
    ~tagCODECENTRY() { SysFreeString(bstrName); }

private:
    static BSTR Dup(BSTR s) { return s ? SysAllocStringLen(s, SysStringLen(s)) : nullptr; }
};
static_assert(std::is_standard_layout_v<tagCODECENTRY>);
#if UINTPTR_MAX > 0xFFFFFFFFu
static_assert(offsetof(tagCODECENTRY, bstrName) == 24 && offsetof(tagCODECENTRY, nGroup) == 32);
static_assert(sizeof(tagCODECENTRY) == 440);
#else
static_assert(offsetof(tagCODECENTRY, bstrName) == 20 && sizeof(tagCODECENTRY) == 428);
#endif

// The question put to the audio-silence component (ASP_SilenceQuery): can silence be put into
// this audio stream? Natural alignment: with 64-bit pointers each string is 8-aligned and the
// record is 40 bytes (six 32-bit fields with 32-bit pointers). The strings stay the caller's.
struct tagAUDIOSILENCEQUERY {
    int32_t nReserved = 0;
    BSTR bstrSource = nullptr;       // media file
    int32_t nAudioStream = 0;        // counted from 1 among the file's audio streams
    int32_t nFileType = 0;           // the analysis's file type; the component probes the file itself
    BSTR bstrProfile = nullptr;      // the filter profile text
    BSTR bstrComponentsKey = nullptr;
};
static_assert(std::is_standard_layout_v<tagAUDIOSILENCEQUERY>);
#if UINTPTR_MAX > 0xFFFFFFFFu
static_assert(sizeof(tagAUDIOSILENCEQUERY) == 40 && offsetof(tagAUDIOSILENCEQUERY, bstrProfile) == 24);
#else
static_assert(sizeof(tagAUDIOSILENCEQUERY) == 24);
#endif
