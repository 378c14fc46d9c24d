// The pin questions of the player and its observers.
#include "MpegPlayer.h"

#include "PlayerGraph.h"

using DSUtils::CDSFilter;
using DSUtils::CDSPin;
using namespace PlayerGraph;

// ---- Pin predicates ----
BOOL IsOutputPin(IPin* pin)
{
    PIN_DIRECTION d;
    return pin && SUCCEEDED(pin->QueryDirection(&d)) && d == PINDIR_OUTPUT;
}

BOOL IsInputPin(IPin* pin)
{
    PIN_DIRECTION d;
    return pin && SUCCEEDED(pin->QueryDirection(&d)) && d == PINDIR_INPUT;
}

// Callers rule out a null pin first, because ConnectedTo is called here without a test. The ComPtr
// gives back the reference that ConnectedTo adds.
static bool PinHasPeer(IPin* pin)
{
    ComPtr<IPin> peer;
    return SUCCEEDED(pin->ConnectedTo(peer.GetAddressOf())) && peer;
}

BOOL IsConnectedOutPin(IPin* pin)
{
    return IsOutputPin(pin) && PinHasPeer(pin);
}

BOOL IsUnconnectedOutPin(IPin* pin)
{
    return IsOutputPin(pin) && !PinHasPeer(pin);
}

// Judges the pin by the first media type it offers, so audio listed second does not count;
// IsUnconnectedVideoOutPin looks through the whole list instead.
BOOL IsUnconnectedAudioOutPin(IPin* pin)
{
    return FirstTypeMajorIn(pin, {MEDIATYPE_Audio}) && IsUnconnectedOutPin(pin);
}

BOOL IsUnconnectedTextOutPin(IPin* pin)
{
    return FirstTypeMajorIn(pin, {MEDIATYPE_Text, MEDIATYPE_Subtitle}) && IsUnconnectedOutPin(pin);
}

BOOL IsUnconnectedVideoOutPin(IPin* pin)
{
    if (!IsUnconnectedOutPin(pin))
        return FALSE;
    ComPtr<IEnumMediaTypes> e;
    if (FAILED(pin->EnumMediaTypes(e.GetAddressOf())) || !e)
        return FALSE;
    AM_MEDIA_TYPE* mt = nullptr;
    ULONG n = 0;
    bool video = false;
    // Stops at the first video type. Each type fetched is freed before the next one, as the
    // enumerator hands over ownership.
    while (!video && e->Next(1, &mt, &n) == S_OK && mt) {
        video = mt->majortype == MEDIATYPE_Video;
        DeleteMediaType(mt);
        mt = nullptr;
    }
    return video;
}

bool IsPinConnected(const CDSPin& pin)
{
    return pin.Pin() && PinHasPeer(pin.Pin());
}

// Returns the first offered type of the wanted kind, or null. The caller owns the result and must
// pass it to DeleteMediaType.
AM_MEDIA_TYPE* GetPinMediaTypeOfMajor(IPin* pin, bool video)
{
    ComPtr<IEnumMediaTypes> e;
    if (!pin || FAILED(pin->EnumMediaTypes(e.GetAddressOf())) || !e)
        return nullptr;
    const GUID& want = video ? MEDIATYPE_Video : MEDIATYPE_Audio;
    AM_MEDIA_TYPE* mt = nullptr;
    ULONG n = 0;
    while (e->Next(1, &mt, &n) == S_OK && mt) {
        if (mt->majortype == want)
            return mt;
        DeleteMediaType(mt);
        mt = nullptr;
    }
    return nullptr;
}

// Like GetPinMediaTypeOfMajor, but takes whatever type comes first; the caller frees it.
AM_MEDIA_TYPE* GetPinFirstMediaType(IPin* pin)
{
    ComPtr<IEnumMediaTypes> e;
    if (!pin || FAILED(pin->EnumMediaTypes(e.GetAddressOf())) || !e)
        return nullptr;
    AM_MEDIA_TYPE* mt = nullptr;
    ULONG n = 0;
    if (e->Next(1, &mt, &n) == S_OK && mt)
        return mt;
    return nullptr;
}

