#pragma once
// A second camera's file linked by hand to a library record: the rules over the pair's two
// records, and the link command.
//
// Threads: the rules are plain functions over the library list (UI thread). The link analyses
// the chosen file on its own worker; the library list changes only when the result is back on
// the UI thread, and only when the record it was asked for still exists.
#include <QObject>
#include <QString>

#include <memory>

#include "core/JobThread.h"
#include "medialib/MediaLibraryItem.h"
#include "platform/win/WinDefs.h"
#include "WorkspaceCameras.h"

class CCommandTable;
class CViewCameras;
class CViewLibrary;

// Images of the camera tabs: the front camera, the rear camera, the camera not on screen.
constexpr UINT IDB_CAMERA_FRONT_TAB = 457;
constexpr UINT IDB_CAMERA_REAR_TAB = 458;
constexpr UINT IDB_CAMERA_OTHER_TAB = 621;

struct CameraTabChoice {
    UINT first = IDB_CAMERA_FRONT_TAB;
    UINT second = IDB_CAMERA_OTHER_TAB;
    int active = 0;  // the tab of the camera on screen
};
// The tabs for the file on screen: a rear file ("CAM2" without "CAM1") puts its own tab second.
CameraTabChoice ChooseCameraTabs(const QString& path);

// The record's partner in a camera pair; null when it has none or the partner is gone.
MediaLibraryItem* GetPairedRecord(const MediaLibraryList& list, const MediaLibraryItem& record);
// Whether the record plays the front camera of its pair: by "CAM1" in its path, else by "CAM2"
// in its partner's, else by place (a linked rear record stands before its front record).
bool IsFrontCameraRecord(const MediaLibraryList& list, const MediaLibraryItem& record);
// The front (which = 1) or rear (any other which) record of the pair the record belongs to;
// null when the record is no camera of a pair.
MediaLibraryItem* GetCameraRecord(const MediaLibraryList& list, const MediaLibraryItem* record, int which);
// The records of the chosen camera (0 front, 1 rear) are the ones the grid shows: one of each
// pair, every unpaired record.
void SelectCameraFile(MediaLibraryList& list, int camera);

// The open dialog's filter for a second file beside a record of that path.
QString SecondCameraFilter(const QString& candidatePath);
// A chosen second file is taken only with an analysis that found its type and a picture.
bool IsUsableSecondCamera(const CMediaTypeChecker& analysis);

enum class SecondCameraLink { Created, Replaced, Refused, NoRecord };
// Links the chosen file's record to the candidate: a record made for it stands, hidden, right
// before the candidate (at the end without one); a record linked before only takes the new path
// and analysis. A file whose analysis is missing or unusable changes nothing.
SecondCameraLink LinkSecondCameraRecord(MediaLibraryList& list, int32_t candidateId, const QString& path,
                                        const CMediaTypeChecker* analysis, int64_t fileSize);
// Ends the pair of the record: both records stand alone, the partner shows as a file of its
// own. Returns the partner, null when there was none.
MediaLibraryItem* UnlinkCameraPair(MediaLibraryList& list, MediaLibraryItem& record);

// The link command: the library's link button and its menu command link the first selected
// tile's record, the add-camera tab the record of the file on screen.
class CCameraLinks final : public QObject {
    Q_OBJECT
public:
    // The records are the library's; its window owns the link's dialogs. The session and the
    // tabs outlive the link.
    CCameraLinks(CViewCameras& cameras, CViewLibrary& library, CPreviewSession& session, const CProjectTabs& tabs,
                 CameraFileState file);
    ~CCameraLinks() override;

    void BindCommands(CCommandTable& table);
    // Asks for the second camera's file of the record and links it; null does nothing.
    void LinkSecondCameraFile(MediaLibraryItem* record);
    // A link is under way: from the command until its analysis is back.
    bool IsLinking() const { return m_nLinkCandidate >= 0; }

signals:
    // The analysis is back and the link is made (true) or refused (false).
    void linkFinished(bool linked);

private:
    // Another timeline than the file's own uses the record.
    bool IsUsedByEditingTimeline(int32_t id) const;
    void OnAnalysed(const QString& path, std::shared_ptr<CMediaTypeChecker> analysis, int64_t size);

    CViewCameras& m_cameras;
    CViewLibrary& m_library;
    CPreviewSession& m_session;
    const CProjectTabs& m_tabs;
    const CameraFileState m_file;
    int32_t m_nLinkCandidate = -1;  // the record being linked, -1 outside a link
    CJobThread m_worker;            // last: joined before the rest goes
};
