// Edit > History List over the workspace's timeline histories.
#include <QWindow>

#include "DialogHistoryList.h"
#include "WorkspaceEditing.h"
#include "ViewTaskDialogs.h"

void CWorkspaceEditing::ShowHistoryList()
{
    if (!m_pMarkers)
        return;
    if (!m_pHistoryList) {
        // Not a child of the view: the view's hot keys would take the list's arrows and Enter.
        // It stays above the main window as its transient and goes with the view.
        m_pHistoryList = new CDialogHistoryList(nullptr);
        if (!m_pHistoryList->CreateModeless()) {
            delete m_pHistoryList.data();
            return;
        }
        m_pHistoryList->winId();
        if (QWindow* owner = m_window.window()->windowHandle())
            m_pHistoryList->windowHandle()->setTransientParent(owner);
        m_pHistoryList->SetView(m_pMarkers.get());
        m_pMarkers->SetHistoryList(m_pHistoryList);
    }
    m_pMarkers->OnHistoryList();
    m_pHistoryList->raise();
}

void CWorkspaceEditing::OnLanguageChanged()
{
    if (m_pHistoryList)
        m_pHistoryList->OnLanguageChanged();
    if (m_pTaskDialogs)
        m_pTaskDialogs->OnLanguageChanged();
    m_pSaving->OnLanguageChanged();
    // "from", "to" and "keep" of the fragment under the cursor, in the new words.
    if (m_pOpening->IsFileLoaded())
        UpdateIntervalsInfo(false);
}
