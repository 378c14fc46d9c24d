#pragma once
// What a stream change uses of the view's window: the camera tabs that choose one of a file's
// two picture tracks. The view implements it; the stream change sees no more of it.
//
// Threads: UI thread only.
#include <functional>

class QObject;

class IStreamChangeHost {
public:
    // One file with two picture tracks: the camera tabs choose the track, active the one shown;
    // false takes them away.
    virtual void ShowStreamCameras(bool show, int active) = 0;
    virtual bool HasStreamCameras() const = 0;
    // chosen(track) runs on each camera tab the user picks on such a file, while receiver lives.
    virtual void OnStreamCameraChosen(QObject* receiver, std::function<void(int track)> chosen) = 0;

protected:
    ~IStreamChangeHost() = default;
};
