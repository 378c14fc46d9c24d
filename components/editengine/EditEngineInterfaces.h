#pragma once
// The editing engine's interfaces. Every operation returns an HRESULT.
#include "EditEngineIds.h"
#include "platform/com/ModuleConfig.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

// Implemented by whoever runs a task. The engine calls it on its own worker thread:
// OnStart once a run begins, OnError for each failure, OnStop when a task ends (once per task
// of a list, and also after Stop). A run ends only through OnStop.
struct ITrimmerObjControlCB : IUnknown {
    virtual HRESULT OnStart() = 0;
    virtual HRESULT OnStop() = 0;
    virtual HRESULT OnNotify() = 0;
    // text is valid for the call only.
    virtual HRESULT OnError(HRESULT code, const WCHAR* text) = 0;
};

struct ITrimmerObjControl : IUnknown {
    // Starts the committed task and returns at once; a negative result means no run began.
    virtual HRESULT Start() = 0;
    // Ends the running task; OnStop still follows.
    virtual HRESULT Stop() = 0;
    // Total percent of the current run, -1 while unknown.
    virtual HRESULT GetProgress(int32_t* percent) = 0;
    // Null detaches. May be called from inside OnStop.
    virtual HRESULT SetCallback(ITrimmerObjControlCB* callback) = 0;
};
