#pragma once
// What the save commands and the split dialog's side use of the view's output naming: the
// output-files page and its mask, the folder and the names a save dialog proposes, the dialog's
// options, and the output name chosen. CViewOutputNames implements it.
//
// Threads: UI thread only.
#include <QString>
#include <cstdint>

class CDialogSaveFile;
class COutputFilesMaskDlg;
struct OutputFileParams;

class IOutputNamingHost {
public:
    // The page's mask when its "Use mask" is ticked, else empty.
    virtual QString EnabledOutputMask() const = 0;
    // Null until the preferences window made the page.
    virtual COutputFilesMaskDlg* GetOutputMaskPage() const = 0;
    // The name a save dialog proposes for the open file, given the current output name; the
    // next name of a series named without a dialog. Both by the enabled mask, else numbered, and
    // never a file that exists or a queued task writes.
    virtual QString ProposeOutputName(const QString& current, int32_t& counter) const = 0;
    virtual QString NextOutputName(const QString& current, int32_t& counter) const = 0;
    // "<source>_.<ext>" (the mask's name when enabled and noMask is false): the name a save of
    // every fragment proposes, which the fragments' numbers complete.
    virtual QString MakeDefaultOutputName(bool noMask, int32_t& counter) const = 0;
    virtual QString MakeTemplateOutputName(const QString& source, const QString& output, int32_t& counter) const = 0;
    virtual QString InitialOutputPath(const QString& proposed) const = 0;
    // The folder a save dialog opens in by the page's choice, ending in a separator; empty
    // without the page or a folder.
    virtual QString GetOutputFolder(const QString& source) const = 0;
    // counter must outlive the dialog.
    virtual void SetSaveDialogOptions(CDialogSaveFile& dialog, const OutputFileParams& params, int32_t& counter) = 0;
    // Shown under Output as its file name.
    virtual void SetOutputFileName(const QString& path) = 0;
    // The name a save of every fragment was given (no folder, no extension): the next default
    // name is built on it until another file is opened; empty goes back to the source's name.
    virtual void SetKeptOutputName(const QString& name) = 0;

protected:
    ~IOutputNamingHost() = default;
};
