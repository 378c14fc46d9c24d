// The view's side of the library's add: its commands go to CLibraryAdding, which reaches the
// editing road and the menus through these.
#include "VantorelAppView.h"

void CVantorelAppView::BindLibraryAddCommands()
{
    m_LibraryAdding.BindCommands(m_Commands);
}

void CVantorelAppView::MediaLibraryOpenFiles()
{
    m_LibraryAdding.AddFilesFromDialog(false);
}

void CVantorelAppView::OnFilesPending()
{
    m_LibraryAdding.OnFilesPending();
}

void CVantorelAppView::NotifyLibrarySelectionChanged()
{
    m_pParts->OnLibrarySelectionChanged();
}

void CVantorelAppView::PrepareWindowsMediaFile(const QString& path, std::function<void(const QString&, bool)> done)
{
    m_pParts->PrepareWindowsMediaFile(path, std::move(done));
}

void CVantorelAppView::UpdateIndexMpeg2Item()
{
    EnableIndexMPEG2Item(IsFirstLibraryItemMpegVideo());
}
