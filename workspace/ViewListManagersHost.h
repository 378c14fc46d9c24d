#pragma once
// The view's part for the batch and join managers' windows: the view's window as their owner,
// the main menu's check marks, and the lists' side of the editing road.
//
// Threads: UI thread only.
#include "ListManagersHost.h"

class CFrameMenuItems;
class IWorkspaceParts;

class CViewListManagersHost final : public IListManagersHost {
public:
    CViewListManagersHost(CWnd& owner, const CFrameMenuItems& menu, IWorkspaceParts& parts)
        : m_owner(owner), m_menu(menu), m_pParts(&parts)
    {
    }
    // The editing road that keeps the lists; it comes after the view is made.
    void SetParts(IWorkspaceParts& parts) { m_pParts = &parts; }

    CWnd* DialogOwner() override { return &m_owner; }
    void CheckMenuItem(UINT id, bool checked) override;
    bool HasList(ManagedList list) override;
    bool IsListModified(ManagedList list) override;
    void SaveList(ManagedList list) override;
    void DropListChanges(ManagedList list) override;
    void OnBatchListChanged() override;
    bool IsEditSameAsSelectedTask() override;
    void LoadFile(const QString& path) override;
    int AskSaveQuestion(CWnd* owner, const QString& key, const QString& english, int defaultAnswer) override;

private:
    CWnd& m_owner;
    const CFrameMenuItems& m_menu;
    IWorkspaceParts* m_pParts;
};
