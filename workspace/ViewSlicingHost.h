#pragma once
// The view's part for the split dialog's side: the view's window as the dialog's owner, the
// batch manager for "start later", the options, and the tray the dialog goes to with the window.
//
// Threads: UI thread only.
#include <memory>

#include "SlicingHost.h"

class CBatchManagerWindow;
class CViewOptions;
class CWorkspaceTray;

class CViewSlicingHost final : public ISlicingHost {
public:
    // The batch manager's window and the tray are the view's, made after this: held by their owners.
    CViewSlicingHost(CWnd& owner, const std::unique_ptr<CBatchManagerWindow>& batch, const CViewOptions& settings,
                     const std::unique_ptr<CWorkspaceTray>& tray)
        : m_owner(owner), m_batch(batch), m_settings(settings), m_tray(tray)
    {
    }

    CWnd* DialogOwner() override { return &m_owner; }
    CTaskListDialog* GetBatchManager() const override;
    const ViewSettings& GetSettings() const override;
    QString GetFilterProfile() const override;
    void SetSplitWindow(QWidget* window) override;
    bool IsInTray() const override;
    void RestoreFromTray() override;

private:
    CWnd& m_owner;
    const std::unique_ptr<CBatchManagerWindow>& m_batch;
    const CViewOptions& m_settings;
    const std::unique_ptr<CWorkspaceTray>& m_tray;
};
