#pragma once
// The key-frame manager filter. The program creates it once at start-up only to learn that
// it is there; the engine finds key frames itself, so the filter has no pins.
#include "platform/dshow/BaseClasses.h"

class CKeyFrameManagerFilter final : public CBaseFilter {
public:
    CKeyFrameManagerFilter();
    int GetPinCount() override { return 0; }
    CBasePin* GetPin(int) override { return nullptr; }

private:
    CCritSec m_lock;
};
