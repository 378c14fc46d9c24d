// The view's side of the library's add: its commands go to CLibraryAdding, which reaches the
// editing road and the menus through CViewLibraryAddHost.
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
