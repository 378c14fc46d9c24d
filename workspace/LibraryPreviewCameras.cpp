// The library preview of a camera pair: the partner's file joins the preview's graph and
// shows in the second camera's window, and the camera tabs choose which picture is the main one.
#include "LibraryPreview.h"

#include <utility>

#include "CameraLinks.h"
#include "ProjectTabs.h"
#include "ViewCameras.h"
#include "ViewLibrary.h"
#include "WorkspaceEditing.h"
#include "controls/SkinTabs.h"
#include "core/Logger.h"
#include "medialib/MediaLibraryItem.h"

void CLibraryPreview::ShowCameraState()
{
    const MediaLibraryList& list = m_host.GetLibraryItems();
    const MediaLibraryItem* played = FindLibraryItemById(list, m_nPlayedId);
    const MediaLibraryItem* partner = played ? GetPairedRecord(list, *played) : nullptr;
    if (!partner || !m_pPlayer->HasVideo()) {
        m_bChooseCamera = false;
        // A single file: no camera tabs, no floating window (also not the edited file's).
        EndCameraState();
        if (m_cameras.IsCameraMode())
            m_cameras.SetCameraMode(false);
        m_cameras.UpdateCameraButtons();
        return;
    }
    const bool first = std::exchange(m_bChooseCamera, false);
    m_bPair = true;
    if (!m_cameras.IsCameraMode())
        m_cameras.SetCameraMode(true);
    // The played file's own camera is on screen when the preview starts; a stream choice
    // keeps the camera chosen since.
    if (first)
        if (CSkinMapTab* tabs = m_controls.cameraTabs)
            tabs->SelectTab(IsFrontCameraRecord(list, *played) ? 0 : 1);
    m_cameras.UpdateCameraButtons();
    const QString second = partner->m_strPath;
    const quint64 generation = m_nGeneration;
    QPointer<CLibraryPreview> self(this);
    m_pPlayer->LoadSecondFileAsync(second, WindowHandle(m_cameras.GetVideoWindow(1)), [self, generation, second](HRESULT hr) {
        if (!self || generation != self->m_nGeneration || !self->m_pPlayer)
            return;
        if (FAILED(hr)) {
            g_Logger.Write(u"CVantorelAppView::CreatePreviewPlayer cannot add the second camera ").Write(second)
                .Write(u" hr = ").Write(HexResult(hr)).Write(u"\r\n");
            self->EndCameraState();
            self->m_cameras.UpdateCameraButtons();
        } else {
            self->m_bTwin = true;
            self->ShowPairCameras();
            self->m_cameras.ShowExtraCamWindow(true);
        }
        // Play or Pause given while the second file joined.
        self->m_bRunWhenBuilt = false;
        if (self->m_bPlaying)
            self->m_pPlayer->Run(FALSE);
        else
            self->m_pPlayer->Pause(FALSE);
    });
}

void CLibraryPreview::ShowPairCameras()
{
    if (!m_bTwin || !IsBuilt())
        return;
    const MediaLibraryList& list = m_host.GetLibraryItems();
    const MediaLibraryItem* played = FindLibraryItemById(list, m_nPlayedId);
    const int own = played && IsFrontCameraRecord(list, *played) ? 0 : 1;
    const bool ownInMain = m_cameras.GetSelectedCamera() == own;
    const OAHWND main = WindowHandle(m_cameras.GetVideoWindow(0)), other = WindowHandle(m_cameras.GetVideoWindow(1));
    CMpegPlayerAdvTwin& twin = m_pPlayer->GetTwinPlayer();
    if (FAILED(m_pPlayer->AttachVideoWindow(ownInMain ? main : other, 0)) || FAILED(twin.AttachVideoWindow(ownInMain ? other : main, 0)))
        g_Logger.Write(u"ShowPairCameras: a camera's picture cannot be moved\r\n");
    m_pPlayer->RepositionVideo();
    twin.RepositionVideo();
}

void CLibraryPreview::RefitPairCameras()
{
    if (!m_bTwin || !IsBuilt())
        return;
    m_pPlayer->RepositionVideo();
    m_pPlayer->GetTwinPlayer().RepositionVideo();
}

void CLibraryPreview::EndCameraState()
{
    if (!std::exchange(m_bPair, false))
        return;
    m_bTwin = false;
    if (m_cameras.IsCameraMode())
        m_cameras.SetCameraMode(false);
}

void CLibraryPreview::OnCameraSelected(int camera)
{
    if (!m_pPlayer || !m_bPair)
        return;
    // The record of the chosen camera is the previewed one: its tile, its name on the tab.
    const MediaLibraryList& list = m_host.GetLibraryItems();
    const MediaLibraryItem* shown = FindLibraryItemById(list, m_nItemId);
    const MediaLibraryItem* partner = shown ? GetPairedRecord(list, *shown) : nullptr;
    if (partner && (IsFrontCameraRecord(list, *shown) ? 0 : 1) != camera) {
        m_nItemId = partner->m_nId;
        m_cameras.SetPreviewedItem(m_nItemId);
        m_tabs.ShowPlayerItem(partner->m_strPath);
    }
    ShowPairCameras();
}
