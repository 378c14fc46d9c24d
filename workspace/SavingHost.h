#pragma once
// What the save commands use of the view's window: the owner of their dialogs and its controls
// and menus, the edit (timeline, input and output names, options, library records), the batch
// manager, the output naming, the frame-accuracy item's report and options, and closing the
// program after a run. The view implements it; the save commands see no more of it.
//
// Threads: UI thread only.
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "medialib/MediaLibraryItem.h"
#include "platform/win/WinDefs.h"

class CDialogSaveFile;
class CMediaTypeChecker;
class COutputFilesMaskDlg;
class CTaskListDialog;
class CViewSlicing;
class CViewTools;
class CWnd;
class CWorkspaceEditing;
class QMenu;
class QObject;
struct IQVLSliderCtrl;
struct OutputFileParams;
struct ViewSettings;
struct tagCODECENTRY;

class ISavingHost {
public:
    // ---- The window ----
    // The window that owns the dialogs and message boxes.
    virtual CWnd* DialogOwner() = 0;
    // The child control with that id, null when none.
    virtual CWnd* GetControl(int id) const = 0;
    virtual QMenu* GetSubMenu(int position) const = 0;
    virtual void EnableMenuItem(int position, UINT id, bool enable) = 0;
    // The save group shows the button of that choice.
    virtual void ShowSaveButton(int choice) = 0;

    // ---- The edit ----
    virtual IQVLSliderCtrl* GetSlider() const = 0;
    virtual const QString& GetInputFileName() const = 0;
    virtual const QString& GetOutputFileName() const = 0;
    virtual void SetOutputFileName(const QString& path) = 0;
    virtual ViewSettings& GetSettings() = 0;
    virtual CViewTools& GetTools() = 0;
    virtual MediaLibraryList& GetLibraryItems() = 0;
    // The library record of path takes the file's analysis.
    virtual void SetLibraryItemAnalysis(const QString& path, const CMediaTypeChecker& analysis) = 0;
    // Null before it is made.
    virtual CTaskListDialog* GetBatchManager() const = 0;
    // The split dialog's side of the view, for the editing.
    virtual std::unique_ptr<CViewSlicing> MakeSlicing(CWorkspaceEditing& editing) = 0;

    // ---- Output names ----
    virtual QString EnabledOutputMask() const = 0;
    virtual COutputFilesMaskDlg* GetOutputMaskPage() const = 0;
    virtual QString ProposeOutputName(int32_t& counter) const = 0;
    virtual QString MakeTemplateOutputName(const QString& source, const QString& output, int32_t& counter) const = 0;
    virtual QString InitialOutputPath(const QString& proposed) const = 0;
    virtual void SetSaveDialogOptions(CDialogSaveFile& dialog, const OutputFileParams& params, int32_t& counter) = 0;

    // ---- Frame accuracy ----
    virtual int IsFrameAccuracyChecked() const = 0;
    // The preferred decoders (selector true) or encoders of the smart-trimming options.
    virtual QString GetSmartTrimmingSetting(bool selector) const = 0;
    virtual void FillSmartTrimmingDialog(const std::vector<tagCODECENTRY>& codecs) = 0;
    virtual void SetFrameAccuracyReport(const QString& report) = 0;
    virtual void ShowFrameAccuracyReport() = 0;
    // recheck(tellUser) runs each time the decision is asked for again, while receiver lives.
    virtual void OnFrameAccuracyRecheck(QObject* receiver, std::function<void(bool tellUser)> recheck) = 0;
    // The preferences, open on the smart-trimming page.
    virtual void ShowSmartTrimmingPreferences() = 0;

    // ---- The program ----
    // Closes the program once the current message is handled (after a run, when asked to).
    virtual void CloseProgramLater() = 0;

protected:
    ~ISavingHost() = default;
};
