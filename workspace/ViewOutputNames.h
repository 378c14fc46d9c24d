#pragma once
// The names the view proposes for outputs: the default name, the output-name mask of the
// output-files page, the folder outputs go to, and the save dialog's options that change them.
// The view's part for the save commands, the split dialog's side and the join manager.
//
// Threads: UI thread only.
#include <memory>

#include "OutputNamingHost.h"

class CBatchManagerWindow;
class CPreferencesDialog;
class CViewOpenedFile;
class CWnd;
class CWorkspaceSettings;

class CViewOutputNames final : public IOutputNamingHost {
public:
    // window: the dialogs' owner; openedFile: the open and output files; batch: the manager whose
    // tasks' outputs are taken, made after this.
    CViewOutputNames(CWnd& window, CViewOpenedFile& openedFile, const std::unique_ptr<CBatchManagerWindow>& batch,
                     const std::unique_ptr<CPreferencesDialog>& preferences, const CWorkspaceSettings& options)
        : m_window(window), m_openedFile(openedFile), m_batch(batch), m_preferences(preferences), m_options(options)
    {
    }

    QString EnabledOutputMask() const override;
    COutputFilesMaskDlg* GetOutputMaskPage() const override;
    QString ProposeOutputName(const QString& current, int32_t& counter) const override;
    QString NextOutputName(const QString& current, int32_t& counter) const override;
    QString MakeDefaultOutputName(bool noMask, int32_t& counter) const override;
    // The mask's name in the output's folder (the source's without one) that is not taken yet;
    // counter is the fragment counter and moves past the names found taken.
    QString MakeTemplateOutputName(const QString& source, const QString& output, int32_t& counter) const override;
    // The proposal placed in the folder the page chooses.
    QString InitialOutputPath(const QString& proposed) const override;
    QString GetOutputFolder(const QString& source) const override;
    void SetSaveDialogOptions(CDialogSaveFile& dialog, const OutputFileParams& params, int32_t& counter) override;
    void SetOutputFileName(const QString& path) override;
    void SetKeptOutputName(const QString& name) override { m_strKeptOutputName = name; }

    // The save dialog's boxes change the page and the preference file at once.
    void SetMaskEnableOption(bool on);
    void SetBrowseOutputOption(bool on);
    // The output-files page alone, modal over the save dialog.
    void ShowOutputMaskPageModal();

private:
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
