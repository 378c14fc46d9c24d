#pragma once
// What a stream change uses of the view's window: the camera tabs that choose one of a file's
// two picture tracks or one of a camera pair's files, and the library grid's thumbnails. The
// view implements it; the stream change sees no more of it.
//
// Threads: UI thread only.
#include <QString>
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
    // The opened file shown with its partner as a camera pair: both files, the front camera's
    // first; false when it is not.
    virtual bool GetCameraPairFiles(QString& front, QString& rear) const = 0;
    // The camera of the pair in the main window (0 front, 1 rear), and the choice of it.
    virtual int GetSelectedCamera() const = 0;
    virtual void OnCameraSelected(int camera) = 0;
    // The picture stream the library grid's thumbnails show.
    virtual void UpdateLibraryThumbnailStream(int stream) = 0;

protected:
    ~IStreamChangeHost() = default;
};
