#pragma once
// The state of the cameras beside the video: the camera tabs, the pair of files the preview
// shows and the second camera's window.
#include <QString>

#include <cstdint>
#include <memory>

class CDialogCameraExtraView;
class CPreviewSession;

struct WorkspacePaneState {
    WorkspacePaneState();
    ~WorkspacePaneState();
    WorkspacePaneState(const WorkspacePaneState&) = delete;
    WorkspacePaneState& operator=(const WorkspacePaneState&) = delete;

    // Cameras.
    bool cameraMode = false;
    int cameraIndex = -1;
    CPreviewSession* pairSession = nullptr;  // the preview that shows both cameras; its owner ends the pair first
    QString pairPath;                        // the opened file of the pair
    int pairMainCamera = 0;                // the camera of the file the player opened
    int32_t previewItem = -1;              // the library record the library preview shows, -1 none
    // One file with two picture tracks: the tabs choose the track the preview plays.
    bool streamCameras = false;
    std::unique_ptr<CDialogCameraExtraView> extraCamera;
};
