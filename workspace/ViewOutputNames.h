#pragma once
// The names the view proposes for outputs: the default name, the output-name mask of the
// output-files page, the folder outputs go to, and the save dialog's options that change them.
// The view's part for the save commands, the split dialog's side and the join manager.
//
// Threads: UI thread only.
#include <QString>

#include <cstdint>
#include <memory>

class CBatchManagerWindow;
class CDialogSaveFile;
class COutputFilesMaskDlg;
class CPreferencesDialog;
class CViewOpenedFile;
class CWnd;
class CWorkspaceSettings;
struct OutputFileParams;

class CViewOutputNames final {
public:
    // window: the dialogs' owner; openedFile: the open and output files; batch: the manager whose
    // tasks' outputs are taken, made after this.
    CViewOutputNames(CWnd& window, CViewOpenedFile& openedFile, const std::unique_ptr<CBatchManagerWindow>& batch,
                     const std::unique_ptr<CPreferencesDialog>& preferences, const CWorkspaceSettings& options)
        : m_window(window), m_openedFile(openedFile), m_batch(batch), m_preferences(preferences), m_options(options)
    {
    }

    // The page's mask when its "Use mask" is ticked, else empty.
    QString EnabledOutputMask() const;
    // Null until the preferences window made the page.
    COutputFilesMaskDlg* GetOutputMaskPage() const;
    // The name a save dialog proposes for the open file, given the current output name; the
    // next name of a series named without a dialog. Both by the enabled mask, else numbered, and
    // never a file that exists or a queued task writes.
    // defaultName: what the save dialog gives back when its mask box is switched off.
    QString ProposeOutputName(const QString& current, int32_t& counter, QString* defaultName = nullptr) const;
    QString NextOutputName(const QString& current, int32_t& counter) const;
    // "<source>_.<ext>" (the mask's name when enabled and noMask is false): the name a save of
    // every fragment proposes, which the fragments' numbers complete.
    QString MakeDefaultOutputName(bool noMask, int32_t& counter) const;
    // The mask's name in the output's folder (the source's without one) that is not taken yet;
    // counter is the fragment counter and moves past the names found taken.
    QString MakeTemplateOutputName(const QString& source, const QString& output, int32_t& counter) const;
    // The proposal placed in the folder the page chooses.
    QString InitialOutputPath(const QString& proposed) const;
    // The folder a save dialog opens in by the page's choice, ending in a separator; empty
    // without the page or a folder.
    QString GetOutputFolder(const QString& source) const;
    // counter must outlive the dialog. The names the dialog builds are the open file's.
    void SetSaveDialogOptions(CDialogSaveFile& dialog, const OutputFileParams& params, int32_t& counter);
    // The same for another file than the open one (the split list's first): the mask expands
    // its name, and params.defaultName is the name without a mask.
    void SetSaveDialogOptionsForFile(const QString& source, CDialogSaveFile& dialog, const OutputFileParams& params,
                                     int32_t& counter);
    // The name a save of every fragment was given (no folder, no extension): the next default
    // name is built on it until another file is opened; empty goes back to the source's name.
    void SetKeptOutputName(const QString& name) { m_strKeptOutputName = name; }

    // The save dialog's boxes change the page and the preference file at once.
    void SetMaskEnableOption(bool on);
    void SetBrowseOutputOption(bool on);
    // The output-files page alone, modal over the save dialog.
    void ShowOutputMaskPageModal();

private:
    void SetCommonSaveDialogOptions(const QString& source, CDialogSaveFile& dialog, const OutputFileParams& params,
                                    int32_t& counter);
    QString MakeTemplateNameForDialog(int32_t& counter) const;
    // An output name already taken: a file on disk, or the output of a task in the batch list.
    bool IsOutputNameTaken(const QString& path) const;
    void SavePreferences() const;

    CWnd& m_window;
    CViewOpenedFile& m_openedFile;
    const std::unique_ptr<CBatchManagerWindow>& m_batch;
    const std::unique_ptr<CPreferencesDialog>& m_preferences;
    const CWorkspaceSettings& m_options;
    QString m_strKeptOutputName;
};
