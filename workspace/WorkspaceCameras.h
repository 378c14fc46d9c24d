#pragma once
// The cameras of the editing road: the partner camera that plays beside the opened file, and the
// link of a second camera's file to a library record (CCameraLinks).
//
// Threads: UI thread only. The link analyses its file on a worker of its own.
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class CCameraLinks;
class CLibraryPreview;
class CPreviewSession;
class CProjectTabs;
class CViewCameras;
class CViewLibrary;

// What the cameras read of the editing road's open file, asked each time it matters.
struct CameraFileState {
    std::function<bool()> loaded;            // a file is in the workspace
    std::function<QString()> inputFile;      // that file; empty when none
    std::function<bool()> busy;              // an open or an engine run is under way
    std::function<QString()> filterProfile;  // the profile a chosen second file is analysed with
    // The library preview while it exists (it goes with the view before the rest).
    std::function<CLibraryPreview*()> libraryPreview;
};

class CWorkspaceCameras final {
public:
    CWorkspaceCameras(CViewCameras& cameras, CViewLibrary& library, CPreviewSession& session,
                      const CProjectTabs& tabs, CameraFileState file);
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
    // A file with both cameras' pictures: the chosen camera's picture goes to the main window,
    // the other one to the second camera's window, both from the live player; after every
    // build of its graph. False for any other file.
    bool UpdateVideoWindows();

private:
    // The file whose partner plays beside the workspace's: a tab's timeline of one camera file
    // over the whole of it plays through its timeline file, and pairs as that file.
    QString PairSource() const;

    CViewCameras& m_cameras;
    CPreviewSession& m_session;
    const CProjectTabs& m_tabs;
    const CameraFileState m_file;
    std::unique_ptr<CCameraLinks> m_pLinks;
    QMetaObject::Connection m_extraResized;
};
