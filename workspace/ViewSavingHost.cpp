/*
 * Answers the save commands by passing requests to the menus, the options, the library or the
 * batch manager. The output-name helper is built and owned here, and slicing objects made on
 * request are given it. Window owners are looked up at call time, so they may be filled after
 * construction.
 */
#include "ViewSavingHost.h"

#include "BatchManagerWindow.h"
#include "ViewLibrary.h"
#include "ViewMenus.h"
#include "ViewOptions.h"
#include "ViewSlicing.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"

// The name helper gets the batch owner's smart pointer itself, not the window, which may not exist
// yet. The close callback must hold a callable, since CloseProgramLater invokes it directly.
CViewSavingHost::CViewSavingHost(CWnd& window, CViewMenus& menus, CViewOptions& options, CViewLibrary& library,
                                 CViewOpenedFile& openedFile, Owned owned, std::function<void()> closeProgramLater)
    : m_window(window),
      m_menus(menus),
      m_options(options),
      m_library(library),
      m_owned(owned),
      m_fnCloseProgramLater(std::move(closeProgramLater)),
      m_OutputNames(window, openedFile, owned.batch, options.PreferencesWindow(), options.Values())
{
}

void CViewSavingHost::ShowSaveButton(int choice)
{
    m_menus.ShowSaveButton(choice);
}

const ViewSettings& CViewSavingHost::GetSettings() const
{
    return m_options.Get();
}

void CViewSavingHost::UpdateSettings(const std::function<void(ViewSettings&)>& change)
{
    m_options.UpdateSettings(change);
}

DWORD CViewSavingHost::GetEngineTrackFlags() const
{
    return m_menus.GetEngineTrackFlags();
}

void CViewSavingHost::SetOpenFileIsAvc(bool avc)
{
    m_menus.SetFileIsAvc(avc);
}

MediaLibraryList& CViewSavingHost::GetLibraryItems()
{
    return m_library.GetLibraryItems();
}

void CViewSavingHost::SetLibraryItemAnalysis(const QString& path, const CMediaTypeChecker& analysis)
{
    m_library.SetLibraryItemAnalysis(path, analysis);
}

CTaskListDialog* CViewSavingHost::GetBatchManager() const
{
    return m_owned.batch->GetBatchManager();
}

// Batch manager and tray are both dereferenced, so they must exist by now. The caller owns the
// result.
std::unique_ptr<CViewSlicing> CViewSavingHost::MakeSlicing(ISlicingEditing& editing)
{
    return std::make_unique<CViewSlicing>(editing, m_window, *m_owned.batch, m_options, *m_owned.tray, m_OutputNames);
}
