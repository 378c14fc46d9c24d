#pragma once
// The cameras of the editing road: the partner camera that plays beside the opened file, and the
// link of a second camera's file to a library record (CCameraLinks).
//
// Threads: UI thread only. The link analyses its file on a worker of its own.
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "project/TimeLines.h"

class CCameraLinks;
class CLibraryPreview;
class CMediaTypeChecker;
class CMpegPlayerAdv;
class MediaLibraryItem;
class CPreviewSession;
class CProjectTabs;
class CViewCameras;
class CViewLibrary;
class CWorkspaceOpening;

// What the cameras read of the editing road's open file, asked each time it matters.
struct CameraFileState {
    std::function<bool()> loaded;            // a file is in the workspace
    std::function<QString()> inputFile;      // that file; empty when none
    std::function<bool()> busy;              // an open or an engine run is under way
    std::function<QString()> filterProfile;  // the profile a chosen second file is analysed with
    // The library preview while it exists (it goes with the view before the rest).
    std::function<CLibraryPreview*()> libraryPreview;
    // The analysis of the opened file's partner camera file, once made; null before or for
    // another file.
    std::function<const CMediaTypeChecker*(const QString& partner)> partnerAnalysis;
    // The preview plays; it pauses, and plays on.
    std::function<bool()> playing;
    std::function<void()> pause;
    std::function<void()> resume;
};

class CWorkspaceCameras final : public QObject {
    Q_OBJECT
public:
    CWorkspaceCameras(CViewCameras& cameras, CViewLibrary& library, CPreviewSession& session,
                      CProjectTabs& tabs, CWorkspaceOpening& opening, CameraFileState file);
    ~CWorkspaceCameras();
    CWorkspaceCameras(const CWorkspaceCameras&) = delete;
    CWorkspaceCameras& operator=(const CWorkspaceCameras&) = delete;

    // The second camera's link, with its commands.
    CCameraLinks& Links() const { return *m_pLinks; }

    // The file just opened plays beside its partner camera.
    void PairOpenedFile();
    // The preview's player was replaced: the whole source back takes its partner again; the kept
    // fragments play the opened file's camera only.
    void FollowPlayer();
    // The camera chosen by its tab becomes the workspace's source: the tab opens again on that
    // camera's file with its markers and cursor, so the timeline, the information panel, a save
    // and a screenshot take that camera; its partner plays beside it again.
    void SwitchCameraInEditing(int camera);
    // A chosen camera's file is opening.
    // From the tab's click: the old camera's stop, then the open of the chosen one's file.
    bool IsSwitching() const;
    // The opened file's streams and its partner's are analysed: a camera chosen before is taken.
    void OnPartnerAnalysed();
    // A file with both cameras' pictures: the chosen camera's picture goes to the main window,
    // the other one to the second camera's window, both from the live player; after every
    // build of its graph. False for any other file.
    bool UpdateVideoWindows();

private:
    // The file whose partner plays beside the workspace's: a tab's timeline of one camera file
    // over the whole of it plays through its timeline file, and pairs as that file.
    QString PairSource() const;
    // The open of a chosen camera's file has ended (reopened false: it never started, the file
    // of sourceCamera stays); a camera chosen meanwhile is taken now.
    void EndSwitch(bool reopened, int sourceCamera);
    // The record of the partner camera's file, made and linked to the source's record from the
    // partner's analysis; null when that cannot be.
    const MediaLibraryItem* LinkPartnerRecord(const QString& source, const QString& partner);
    // The markers past the end of a shorter camera's file wait for the longer one: taken off
    // the view before it opens, put back when a camera long enough opens again.
    void ParkMarkersPastEnd(QVL_TimeLineView& view, int64_t length);

    CViewCameras& m_cameras;
    CViewLibrary& m_library;
    CPreviewSession& m_session;
    CProjectTabs& m_tabs;
    CWorkspaceOpening& m_opening;
    const CameraFileState m_file;
    std::unique_ptr<CCameraLinks> m_pLinks;
    bool m_bSwitching = false;  // a chosen camera's file opens
    const CMpegPlayerAdv* m_pStopping = nullptr;  // the player that stops for it; null none
    int m_nSwitchTo = -1;       // the camera chosen meanwhile, -1 none
    int m_nWaitingCamera = -1;  // the camera chosen before its partner's analysis, -1 none
    std::vector<QVL_TimeLineMarker> m_Parked;  // markers past the shown camera's end
    int m_nParkedItem = -1;                    // the tab they belong to
    QMetaObject::Connection m_extraResized;
};
