// The library preview's stream choice for the previewed file, and the time fields it makes
// read-only while it shows.
#include "LibraryPreview.h"

#include "ViewLibrary.h"
#include "ViewMenus.h"
#include "app/ViewControls.h"
#include "WorkspaceCommands.h"
#include "app/FrameCommands.h"
#include "controls/SkinEditFrames.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "medialib/MediaLibraryItem.h"

// ---- Streams ----

void CLibraryPreview::BuildStreamSelection(const MediaLibraryItem& item)
{
    delete m_pStreams.data();
    m_bStreamsPending = false;
    if (item.m_MediaInfo.GetFileType() != 0) {
        m_pStreams = new CDialogStreamSelection(m_host.LibraryWindow());
        m_pStreams->SetStreams(StreamSelectionFromAnalysis(item.m_MediaInfo, item.m_strPath));
        // The window makes its default choice as it is made; it stays hidden until asked for.
        m_pStreams->CreateModeless();
        m_pStreams->hide();
        // A previewed file is not cut: its window chooses what plays, not what is kept.
        m_pStreams->SetEditingEnabled(false);
        if (auto it = m_SavedStreams.find(item.m_strPath); it != m_SavedStreams.end())
            m_pStreams->SetActiveStreams(it->second[0], it->second[1], it->second[2]);
        m_pStreams->SetChangeHandler([this](int kind, int, int index) {
            // The tiles show the picture of the video stream the preview shows.
            if (kind == 0 && index >= 0)
                if (CMediaLibraryCtrlThumbnails* grid = m_host.GetLibraryGrid())
                    grid->SetThumbnailStream(index);
            OnStreamChoice();
        });
    }
    m_menus.EnableMenuItem(kEditMenu, ID_STREAM_SELECTION, m_pStreams && m_pStreams->AreStreamsSet());
}

void CLibraryPreview::OnStreamChoice()
{
    if (m_pStreams && m_pStreams->isVisible())
        m_bStreamsPending = true;
    else
        QMetaObject::invokeMethod(this, &CLibraryPreview::ReapplyLibraryPreviewStreams, Qt::QueuedConnection);
}

void CLibraryPreview::StoreStreams()
{
    const MediaLibraryItem* played = FindLibraryItemById(m_host.GetLibraryItems(), m_nPlayedId);
    if (!played || !m_pStreams || !m_pStreams->AreStreamsSet())
        return;
    std::array<int, 3> active;
    m_pStreams->GetActiveStreams(active.data());
    m_SavedStreams[played->m_strPath] = active;
}

void CLibraryPreview::ReapplyLibraryPreviewStreams()
{
    if (!m_pPlayer || m_Clips.empty())
        return;
    const int64_t position = IsBuilt() ? m_pPlayer->GetPosition() : m_rtLastScroll;
    StoreStreams();
    DropPlayer();
    // Where it stood and as it went: a playing preview plays on.
    m_bRunWhenBuilt = m_bPlaying;
    m_rtLastScroll = position;
    BuildPlayer(m_Clips, position, false);
}

// ---- The time fields ----

void CLibraryPreview::SetFieldsReadOnly(bool readOnly)
{
    if (!readOnly && !m_bFieldsReadOnly)
        return;
    m_bFieldsReadOnly = readOnly;
    // The fields of the edited timeline: a time typed there would move the timeline behind the preview.
    for (CSkinEditFramesEx* field : m_controls.fields.All())
        if (field)
            field->SetReadOnlyMode(readOnly ? TRUE : FALSE);
}
