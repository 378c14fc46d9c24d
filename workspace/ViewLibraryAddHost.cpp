/*
 * Passes each call of the library's add on to the workspace parts m_pParts points at, so SetParts
 * redirects all later ones; the done callback is moved along, not copied.
 */
#include "ViewLibraryAddHost.h"

#include "WorkspaceParts.h"

BOOL CViewLibraryAddHost::LoadFile(const QString& path, BOOL askToSave, BOOL addToRecent)
{
    return m_pParts->LoadFile(path, askToSave, addToRecent);
}

void CViewLibraryAddHost::NotifyLibrarySelectionChanged()
{
    m_pParts->OnLibrarySelectionChanged();
}

void CViewLibraryAddHost::PrepareWindowsMediaFile(const QString& path, std::function<void(const QString&, bool)> done)
{
    m_pParts->PrepareWindowsMediaFile(path, std::move(done));
}

void CViewLibraryAddHost::SelectTimelineItemInLibrary()
{
    m_pParts->SelectTimelineItemInLibrary();
}
