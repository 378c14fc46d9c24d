#pragma once
// The marker commands alone, on a bare timeline without the workspace around them: no player,
// no time fields, no project. Tests of the commands themselves derive their hosts from it and
// override what they watch; the program's own host is the workspace's editing.
#include "workspace/MarkerCommands.h"

struct BareMarkerHost : IMarkerCommandsHost {
    bool IsInputOpen() override { return true; }
    bool IsPlaying() override { return false; }
    void PausePlayer() override {}
    void ResumePlayer() override {}
    void SeekPlayer(int64_t) override {}
    void ForgetActiveMarker() override {}
    void ResetJumpBase() override {}
    void ShowCursorPosition() override {}
    // A bare timeline knows no frames: times stay as they are.
    int64_t NewMarkerTime(int64_t cursor) override { return cursor; }
    int64_t SnapToFrame(int64_t time) override { return time; }
    int64_t PictureBefore(int64_t t) override { return t; }
    bool CollapseCutIntervals() override { return false; }
    bool DontAddMarkerOnMarker() override { return false; }
    void SetCollapseCutIntervals(bool) override {}
    void WhenAudioSilenceKnown(std::function<void(bool)> answer) override { answer(true); }
    void WarnAudioSilenceUnsupported() override {}
    bool CopyFocusedTimeField() override { return false; }
    void UpdateIntervalsInfo(bool) override {}
    void UpdateSelectionFields() override {}
    void UpdateRemoveMarkersState() override {}
    void ShowMarkerMode(int32_t) override {}
    void SetKeyFrameMenuCheck(unsigned, bool) override {}
    void ProjectChanged() override {}
};
