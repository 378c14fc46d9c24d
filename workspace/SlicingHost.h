#pragma once
// What the split dialog's side uses of the view's window: the dialogs' owner, the batch manager
// for "start later", the options, and the tray the dialog leaves with the window. The output
// page's names for its save dialog are IOutputNamingHost's. The view implements it; the slicing
// sees no more of it.
//
// Threads: UI thread only.
class CTaskListDialog;
class CWnd;
class QWidget;
struct ViewSettings;

class ISlicingHost {
public:
    // The window that owns the split dialog and its boxes.
    virtual CWnd* DialogOwner() = 0;
    // Null before the batch manager is made.
    virtual CTaskListDialog* GetBatchManager() const = 0;
    virtual const ViewSettings& GetSettings() const = 0;
    // The split dialog goes to the tray with the window and comes back with it; null: none.
    virtual void SetSplitWindow(QWidget* window) = 0;
    virtual bool IsInTray() const = 0;
    virtual void RestoreFromTray() = 0;

protected:
    ~ISlicingHost() = default;
};
