/*
 * Passes what the list managers' windows ask for on to the parts that keep the lists, to the frame
 * menu or to a message box. No list state is kept here, so an answer is as fresh as the parts
 * object last given through the constructor or SetParts.
 */
#include "ViewListManagersHost.h"

#include "FrameMenuItems.h"
#include "WorkspaceParts.h"
#include "core/XMLLangTable.h"

void CViewListManagersHost::CheckMenuItem(UINT id, bool checked)
{
    m_menu.Check(id, checked);
}

bool CViewListManagersHost::HasList(ManagedList list)
{
    // Any value other than Batch is answered as the join list, here and in the list calls below.
    return list == ManagedList::Batch ? m_pParts->HasBatchManager() : m_pParts->HasJoinManager();
}

bool CViewListManagersHost::IsListModified(ManagedList list)
{
    return list == ManagedList::Batch ? m_pParts->IsBatchListModified() : m_pParts->IsJoinListModified();
}

void CViewListManagersHost::SaveList(ManagedList list)
{
    if (list == ManagedList::Batch)
        m_pParts->SaveBatchList();
    else
        m_pParts->SaveJoinList();
}

void CViewListManagersHost::DropListChanges(ManagedList list)
{
    if (list == ManagedList::Batch)
        m_pParts->DropBatchListChanges();
    else
        m_pParts->DropJoinListChanges();
}

void CViewListManagersHost::OnBatchListChanged()
{
    m_pParts->OnBatchListChanged();
}

bool CViewListManagersHost::IsEditSameAsSelectedTask()
{
    return m_pParts->IsCurrentTimelineSameAsSelectedTask();
}

void CViewListManagersHost::LoadFile(const QString& path)
{
    m_pParts->LoadFile(path, TRUE, TRUE);
}

int CViewListManagersHost::AskSaveQuestion(CWnd* owner, const QString& key, const QString& english, int defaultAnswer)
{
    // A null owner falls back to the view's window, so the box has a parent.
    return AskSaveChangesBox(owner ? owner : &m_owner, GetLanguageString(key, english), defaultAnswer);
}
