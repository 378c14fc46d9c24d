#pragma once
// What the save commands use of the view beyond its window (IViewAccess), its output naming
// (IOutputNamingHost) and the frame-accuracy choice (IFrameAccuracyHost): the save group's
// button, the options and tools, the library's records, the batch manager, the split dialog's
// side, and closing the program after a run. CViewSavingHost implements it; the save commands
// see no more of it.
//
// Threads: UI thread only.
#include <QString>
#include <functional>
#include <memory>

#include "medialib/MediaLibraryItem.h"

class CMediaTypeChecker;
class CTaskListDialog;
class CViewSlicing;
class CViewTools;
class ISlicingEditing;
struct ViewSettings;

class ISavingHost {
public:
    // The save group shows the button of that choice.
    virtual void ShowSaveButton(int choice) = 0;
    virtual const ViewSettings& GetSettings() const = 0;
    // Every change of an option the concern makes (ISettingsHost's).
    virtual void UpdateSettings(const std::function<void(ViewSettings&)>& change) = 0;
    // The flag word every task's track carries to the engine (the Control menu's ticks and options).
    virtual DWORD GetEngineTrackFlags() const = 0;
    virtual CViewTools& GetTools() = 0;
    virtual MediaLibraryList& GetLibraryItems() = 0;
    // The open file's analysis found an H.264 picture stream (false once it closes).
    virtual void SetOpenFileIsAvc(bool avc) = 0;
    // The library record of path takes the file's analysis.
    virtual void SetLibraryItemAnalysis(const QString& path, const CMediaTypeChecker& analysis) = 0;
    // Null before it is made.
    virtual CTaskListDialog* GetBatchManager() const = 0;
    // The split dialog's side of the view, for the editing.
    virtual std::unique_ptr<CViewSlicing> MakeSlicing(ISlicingEditing& editing) = 0;
    // Closes the program once the current message is handled (after a run, when asked to).
    virtual void CloseProgramLater() = 0;

protected:
    ~ISavingHost() = default;
};
