#pragma once
// The thumbnail library: pictures of a media file at a position, as BGRA pixels or as a
// complete JPEG file. Created by class id through the component factory; the TN* calls are
// the library's entry points, each taking the instance first.
#include <QString>

#include <cstdint>

#include "platform/com/Guid.h"
#include "platform/com/Unknown.h"
#include "platform/dshow/DShow.h"

// {97EDC8DD-AA58-43D3-9DA0-4A0A66E83527}
inline constexpr CLSID CLSID_QVLThumbNail = {0x97EDC8DD, 0xAA58, 0x43D3, {0x9D, 0xA0, 0x4A, 0x0A, 0x66, 0xE8, 0x35, 0x27}};
// {34F46963-CC7F-4CFD-8390-094F4ECE008C}
inline constexpr IID IID_IQVLThumbNail = {0x34F46963, 0xCC7F, 0x4CFD, {0x83, 0x90, 0x09, 0x4F, 0x4E, 0xCE, 0x00, 0x8C}};

// Picture modes of TNSetMode.
enum : int32_t {
    TN_MODE_PIXELS = 0,        // BGRA pixels of the frame at the position
    TN_MODE_KEYFRAME_ONLY = 1, // BGRA pixels of the key frame at or before it: fast, inexact
    TN_MODE_JPEG = 2,          // a complete JPEG file of the frame at the position
};

struct IQVLThumbNail : IUnknown {
    virtual void SetSilentPathVars(const QString& profile, REFGUID kind, int32_t flag) = 0;
    virtual void SetFileName(const QString& path, int32_t fileType) = 0;
    virtual void SetIndexFileName(const QString& path) = 0;
    virtual void SetActiveVStream(int32_t stream) = 0;
    virtual void SetOpenWithShareWriteMode(BOOL on) = 0;
    virtual void SetNavigateToInterlacedFieldsAVC(int32_t on) = 0;
    virtual void SetMode(int32_t mode) = 0;
    virtual void UseInternalResize(BOOL on, int32_t width, int32_t height, BOOL keepAspect) = 0;
    virtual HRESULT RestoreScreenShootGraph() = 0;
    // A buffer the library owns until FreeImageBuffer, null when no picture was made.
    virtual uint8_t* ScreenShot(int64_t position, BITMAPINFOHEADER* header, uint32_t* byteCount) = 0;
    virtual void FreeImageBuffer(uint8_t* buffer) = 0;
    virtual void DestroyScreenShootGraph() = 0;
    // Why the last call failed; empty after a success.
    virtual QString LastError() const = 0;
};

using TNInstance = IQVLThumbNail*;

// Registers the library with the component factory (call once at start-up).
bool RegisterThumbNailComponent();

// A new instance from the component factory; null when the library is missing.
TNInstance TNCreateNewInstance();
void TNSetSilentPathVars(TNInstance instance, const QString& profile, GUID kind, int32_t flag);
void TNSetFileName(TNInstance instance, const QString& path, int32_t fileType);
void TNSetIndexFileName(TNInstance instance, const QString& path);
void TNSetActiveVStream(TNInstance instance, int32_t stream);
void TNSetOpenWithShareWriteMode(TNInstance instance, BOOL on);
void TNSetNavigateToInterlacedFieldsAVC(TNInstance instance, int32_t on);
void TNSetMode(TNInstance instance, int32_t mode);
void TNUseInternalResize(TNInstance instance, BOOL on, int32_t width, int32_t height, BOOL keepAspect);
HRESULT TNRestoreScreenShootGraph(TNInstance instance);
uint8_t* TNScreenShot(TNInstance instance, int64_t position, BITMAPINFOHEADER* header, uint32_t* byteCount);
void TNFreeImageBuffer(TNInstance instance, uint8_t* buffer);
void TNDestroyScreenShootGraph(TNInstance instance);
void TNReleaseInstance(TNInstance instance);
