#pragma once
// The view's camera views: the camera tabs over the video, the tab that offers to link the other
// camera's file, the second camera's floating window and its place beside the main window, and
// the camera pair the opened file or the library preview shows in them. The parts reach it as
// ICameraViewsHost.
//
// Threads: UI thread only.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <QSize>
#include <QString>

#include <memory>

#include "CameraViewsHost.h"

class CCommandTable;
class CDialogCameraExtraView;
class CSkinMapTab;
class CViewOpenedFile;
class CViewOptions;
class ILibraryHost;
class IViewAccess;
class IWorkspaceParts;

// The view's controls the camera views draw.
struct CameraControls {
    QPointer<CWnd> video;          // the main video window
    QPointer<CWnd> secondVideo;    // the view's own second picture, while no floating window exists
    QPointer<CSkinMapTab> tabs;    // the camera tabs over the video
    QPointer<CSkinMapTab> addTab;  // the offer to link the other camera's file
};

class CViewCameras final : public QObject, public ICameraViewsHost {
    Q_OBJECT
public:
    // owner is the view: its window holds the floating window. largeInterface and fullScreen are
    // the view's own flags; openedFile tells whether the file on screen has a picture.
    CViewCameras(CWnd& owner, IViewAccess& access, CViewOptions& settings, ILibraryHost& library,
                 const CViewOpenedFile& openedFile, const bool& largeInterface, const bool& fullScreen);
    ~CViewCameras() override;

    void TakeControls(const CameraControls& controls) { m_controls = controls; }
    // The full-screen buttons are camera view controls too; the layout stands them.
    std::function<void()> m_fnUpdateFullScreenButtons;
    void SetParts(IWorkspaceParts& parts) { m_pParts = &parts; }
    // The camera tabs' command: the chosen camera goes to the main window.
    void BindCommands(CCommandTable& table);

    // ---- ICameraViewsHost ----
    bool IsCameraMode() const override { return m_bCameraMode; }
    void SetCameraMode(bool twoCameras) override;
    CWnd* GetVideoWindow(int camera) const override;
    void ShowExtraCamWindow(bool show) override;
    int GetSelectedCamera() const override;
    void OnCameraSelected(int camera) override;
    QMetaObject::Connection OnCameraSwitched(QObject* context, std::function<void(int camera)> slot) override;
    void SetPreviewedItem(int32_t id) override { m_nPreviewItem = id; }
    void UpdateCameraButtons() override;
    void SetCameraPair(CPreviewSession* session, const QString& path) override;
    bool GetCameraPairFiles(QString& front, QString& rear) const override;
    void ShowStreamCameras(bool show, int active = 0) override;
    bool HasStreamCameras() const override { return m_bStreamCameras; }
    void OnStreamCameraChosen(QObject* receiver, std::function<void(int track)> chosen) override;
    void RefreshCameraFiles() override;
    void MoveExtraCameraWindow() override;

    // The second camera's floating window; null while two cameras are not on screen.
    CDialogCameraExtraView* GetExtraCameraView() const { return m_pExtraCamera.get(); }
    // The floating window back at the place the program chooses for it, unless the user placed
    // it; after every layout.
    void PlaceExtraCameraWindow();
    // The floating window goes; its place (the user's) and size stay in the options.
    void DestroyExtraCameraView();

signals:
    // The camera tab chosen: the owner of the players switches them.
    void cameraSwitched(int camera);
    // The picture track a camera tab chose on a file with two of them.
    void streamCameraSelected(int track);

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
    IViewAccess& m_access;
    CViewOptions& m_settings;
    ILibraryHost& m_library;
    const CViewOpenedFile& m_openedFile;
    const bool& m_bLargeInterface;
    const bool& m_bFullScreen;
    IWorkspaceParts* m_pParts = nullptr;
    CameraControls m_controls;

    bool m_bCameraMode = false;               // a pair of files on screen
    bool m_bStreamCameras = false;            // one file with two picture tracks: the tabs choose the track
    int m_nCameraIndex = -1;                  // the camera last chosen
    CPreviewSession* m_pPairSession = nullptr;  // the preview that shows both cameras; its owner ends the pair first
    QString m_strPairPath;                    // the opened file of the pair
    int m_nPairMainCamera = 0;                // the camera of the file the player opened
    int32_t m_nPreviewItem = -1;              // the library record the library preview shows, -1 none
    std::unique_ptr<CDialogCameraExtraView> m_pExtraCamera;
};
