#pragma once
// What the preview player reads from the view and the stream selection, and what it tells them
// back (the clamped active streams, the rendered stream numbers). The view fills it before
// CreateGraph and reads it afterwards; the player keeps its own copy.
#include <QString>

#include "platform/dshow/PlayerClassIds.h"

struct CPlayerViewState {
    // Stream selection: the chosen stream per kind, -1 none.
    int activeVideoStream = 0;
    int activeAudioStream = 0;
    int activeSubtitleStream = -1;
    // The name the selection holds for the chosen subtitle stream: a side file's path when the
    // stream is not one of the file's own. A GPS stream is never drawn.
    QString subtitleStreamName;
    bool subtitleIsGps = false;
    // How the overlay draws plain subtitles; kept for every graph built.
    SubtitleOverlayStyle subtitleStyle;

    // View.
    int knownFileType = 0;  // the view's own analysis of the file
    bool cameraPairItem = false;
    int selectedCamera = 0;
    int videoRendererSetting = 0;  // "VideoRenderer" of "PlayBack": 1 VMR-7, 2 VMR-9, 3 EVR, other automatic
    int monitorCount = 1;
    int osMajorVersion = 10;
    bool navigateToInterlacedFields = false;
    bool restoreFramesWithErrorAVC = false;
    bool frameAlignmentDisabled = false;
    bool mpegIndexing = false;
    bool altMpegSource = false;  // MPEG files through the maker's source instead of File Source (Async.)
    bool mpaIndexing = false;
    QString mpaIndexFile;  // the MPEG-audio index of the media file, named by its indexer
    QString profile;        // the engine's filter profile
    QString componentsKey;  // the components registry key
    QString moduleDataFolder;

    // Written by the player.
    int renderedVideoStream = -1;
    int renderedAudioStream = -1;
};
