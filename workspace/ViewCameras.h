#pragma once
// The view's camera views: the camera tabs over the video, the tab that offers to link the other
// camera's file, the second camera's floating window and its place beside the main window, and
// the camera pair the opened file or the library preview shows in them. The parts take it
// itself.
//
// Threads: UI thread only.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>

#include "app/ShellView.h"

class CCommandTable;
class CDialogCameraExtraView;
class CPreviewSession;
class CSkinMapTab;
class CWnd;
class CViewOpenedFile;
class CViewOptions;
class CViewLibrary;
class CWorkspaceLayout;

// The view's controls the camera views draw.
struct CameraControls {
    QPointer<CWnd> video;          // the main video window
    QPointer<CWnd> secondVideo;    // the view's own second picture, while no floating window exists
    QPointer<CSkinMapTab> tabs;    // the camera tabs over the video
    QPointer<CSkinMapTab> addTab;  // the offer to link the other camera's file
};

class CViewCameras final : public QObject, public IShellCameraWindow {
    Q_OBJECT
public:
    // owner is the view: its window holds the floating window. layout is laid out again when the
    // camera tabs come or go. largeInterface and fullScreen are the view's own flags; openedFile
    // names the file on screen and tells whether it has a picture.
    CViewCameras(CWnd& owner, CWorkspaceLayout& layout, CViewOptions& settings, CViewLibrary& library,
                 const CViewOpenedFile& openedFile, const bool& largeInterface, const bool& fullScreen);
    ~CViewCameras() override;

    void TakeControls(const CameraControls& controls) { m_controls = controls; }
    // The camera tabs' command: the chosen camera goes to the main window.
    void BindCommands(CCommandTable& table);

    // ---- The camera views as the parts use them ----
    // Two cameras on screen: their tabs and the second camera's window; false takes both away.
    bool IsCameraMode() const { return m_bCameraMode; }
    void SetCameraMode(bool twoCameras);
    // The video windows: 0 (and -1) the main one, 1 the second camera's.
    CWnd* GetVideoWindow(int camera) const;
    // The second camera's window shown (where the options allow it) or hidden.
    void ShowExtraCamWindow(bool show);
    // The camera in the main window (0 front, 1 rear), and the choice of it.
    int GetSelectedCamera() const;
    void OnCameraSelected(int camera);
    // slot runs, in context's life, when the user chooses a camera tab.
    QMetaObject::Connection OnCameraSwitched(QObject* context, std::function<void(int camera)> slot);
    // The library record the library preview shows, which the camera buttons follow; -1 none.
    void SetPreviewedItem(int32_t id) { m_nPreviewItem = id; }
    // The offer to link the other camera's file, for the file on screen.
    void UpdateCameraButtons();
    // A file of a camera pair ("_CAM1_"/"_CAM2_") with its partner beside it: the partner joins
    // the session's live player and shows in the second camera's window. A null session ends the
    // pair. Called again for the same file (a new live player), the chosen camera is kept.
    void SetCameraPair(CPreviewSession* session, const QString& path);
    // The file on screen opens again as the other camera's: the tabs and the second camera's
    // window stay while the pair's player is rebuilt. Off again without a pair, they go.
    void SetCameraSwitching(bool switching);
    // The opened file shown with its partner as a camera pair: both files, the front camera's
    // first; false when it is not.
    bool GetCameraPairFiles(QString& front, QString& rear) const;
    // One file with two picture tracks: the camera tabs choose the track, active the one shown;
    // false takes them away. bothPictures: a camera's file with both cameras' pictures (the
    // dual-stream camera format), whose other picture shows in the second camera's window.
    void ShowStreamCameras(bool show, int active = 0, bool bothPictures = false);
    bool HasStreamCameras() const { return m_bStreamCameras; }
    // Both pictures of one file on screen, from one player.
    bool IsStreamPair() const { return m_bStreamPair; }
    // chosen(track) runs on each camera tab the user picks on such a file, while receiver lives.
    void OnStreamCameraChosen(QObject* receiver, std::function<void(int track)> chosen);
    // The grid shows the records of the chosen camera again (a pair was made).
    void RefreshCameraFiles();
    // The first files of a library: a rear camera's file makes the rear camera the chosen one,
    // any other the front camera; the records follow the choice.
    void ChooseCameraOfFirstFile(const QString& path);
    // The second camera's window follows the main window.
    void MoveExtraCameraWindow() override;
    // The second camera has a window of its own: the view never lays two cameras out itself.
    BOOL IsTwoCameraLayout() const override { return FALSE; }

    // The second camera's floating window; null while two cameras are not on screen.
    CDialogCameraExtraView* GetExtraCameraView() const { return m_pExtraCamera.get(); }
    // The floating window back at the place the program chooses for it, unless the user placed
    // it; after every layout.
    void PlaceExtraCameraWindow();
    // The floating window goes; its place and size stay in the options.
    void DestroyExtraCameraView();

signals:
    // The camera tab chosen: the owner of the players switches them.
    void cameraSwitched(int camera);
    // The floating window's video area took a new size: the pictures shown in it fit it again.
    void extraVideoResized();
    // The picture track a camera tab chose on a file with two of them.
    void streamCameraSelected(int track);
    // The library's records were set to the chosen camera's files: the tiles that can join the
    // live timeline are to be marked again.
    void cameraFilesRefreshed();

private:
    void ShowExtraCameraView();
    // The top-left corner on the screen of the place the program chooses for a window of that size.
    QPoint ExtraCameraHome(QSize extent) const;
    void KeepExtraCameraPlace(QPoint offset, QSize size);
    // The partner of a camera's file: its linked record's file, else the other camera's file
    // beside it; empty when none.
    QString FindCameraPartner(const QString& path) const;
    // The add tab for the file on screen: its own camera's tab and the offer for the other one.
    void UpdateCameraTabs(const QString& path);
    // The camera tabs stand over the video while two cameras or two tracks are on screen.
    void ShowCameraTabs();

    CWnd& m_owner;
    CWorkspaceLayout& m_layout;
    CViewOptions& m_settings;
    CViewLibrary& m_library;
    const CViewOpenedFile& m_openedFile;
    const bool& m_bLargeInterface;
    const bool& m_bFullScreen;
    CameraControls m_controls;

    bool m_bCameraMode = false;               // a pair of files on screen
    bool m_bStreamCameras = false;            // one file with two picture tracks: the tabs choose the track
    bool m_bCameraSwitch = false;             // the pair's file opens again as the other camera's
    bool m_bStreamPair = false;               // ... and the other track shows in the floating window
    int m_nCameraIndex = -1;                  // the camera last chosen
    CPreviewSession* m_pPairSession = nullptr;  // the preview that shows both cameras; its owner ends the pair first
    QString m_strPairPath;                    // the opened file of the pair
    int m_nPairMainCamera = 0;                // the camera of the file the player opened
    int32_t m_nPreviewItem = -1;              // the library record the library preview shows, -1 none
    std::unique_ptr<CDialogCameraExtraView> m_pExtraCamera;
};
