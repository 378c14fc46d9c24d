#pragma once
// What the workspace's concerns use of the telemetry beside the video: the GPS track of the
// opened source, or of the library preview while it lasts, in the store, on the map and in the
// readout.
//
// Threads: UI thread only. The logs are read off it.
class QString;

class ITelemetryHost {
public:
    // The GPS side logs of the opened source (a file, or the files of a "timelines" project):
    // read off the UI thread, then the store, the map and the readout.
    virtual void InitGPSParser(const QString& mediaPath) = 0;
    // No track: the store emptied, a read under way dropped, the map reset.
    virtual void ClearGPS() = 0;
    // The track of the preview project's files while the preview lasts; at its end the edited
    // source's track comes back.
    virtual void InitPreviewGPS(const QString& previewProject) = 0;
    virtual void EndPreviewGPS() = 0;
    // The preview's chosen subtitle stream carries GPS data (a camera's GPS stream or its NMEA
    // log): the map may stand for it alone.
    virtual void SetGpsStreamChosen(bool chosen) = 0;

protected:
    ~ITelemetryHost() = default;
};
