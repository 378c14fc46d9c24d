#pragma once
// What the split dialog's side uses of the view's window: the dialogs' owner, the batch manager
// for "start later", the options, the tray the dialog leaves with the window, and the output
// page's names for the save dialog. The view implements it; the slicing sees no more of it.
//
// Threads: UI thread only.
#include <QString>
#include <cstdint>

class CDialogSaveFile;
class CTaskListDialog;
class CWnd;
class QWidget;
struct OutputFileParams;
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
    // The output page's mask when its "Use mask" is ticked, else empty.
    virtual QString EnabledOutputMask() const = 0;
    // The folder the save dialog opens in by the output page's choice.
    virtual QString GetOutputFolder(const QString& source) const = 0;
    // The save dialog's options from the output page; counter must outlive the dialog.
    virtual void SetSaveDialogOptions(CDialogSaveFile& dialog, const OutputFileParams& params, int32_t& counter) = 0;

protected:
    ~ISlicingHost() = default;
};
