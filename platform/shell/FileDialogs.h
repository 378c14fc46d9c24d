#pragma once
// The open and save dialogs and the folder picker, as small functions over Qt's dialogs.
// Tests install answer hooks so that no dialog is shown.
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// The dialog results of the Windows code (IDOK, IDCANCEL).
// The results of the Windows dialogs (IDOK, IDCANCEL), named apart from platform/win's.
inline constexpr int SHELL_IDOK = 1;
inline constexpr int SHELL_IDCANCEL = 2;

// One open or save dialog. The filter uses the program's "desc|pattern;pattern|...|" form
// (MakeDialogFilter); an empty filter shows all files.
struct FileDialogRequest {
    bool open = true;
    QString title;
    QString initialPath;   // a folder, or a file to preselect
    QString filter;
    QString defaultSuffix; // without dot; appended on save when the name has none
    bool multiSelect = false;
    QWidget* parent = nullptr;
};

// The request of a folder picker.
struct CBrowseFolderParams {
    CBrowseFolderParams() = default;
    CBrowseFolderParams(QWidget* owner, QString initialFolder, QString title, QString invalidFolderMessage)
        : m_strInitialFolder(std::move(initialFolder)), m_strTitle(std::move(title)),
          m_strInvalidFolderMessage(std::move(invalidFolderMessage)), m_pOwner(owner)
    {
    }

    QString m_strInitialFolder;
    QString m_strTitle;
    QString m_strInvalidFolderMessage;
    QWidget* m_pOwner = nullptr;
};

// Runs a file dialog; SHELL_IDOK with the chosen paths in out, else SHELL_IDCANCEL.
int RunFileDialog(const FileDialogRequest& request, QStringList& out);

// The dialog of a single file, all file types: open or save by the flag, starting at path.
// 1 when the user confirmed (out set), otherwise the dialog's result.
int ShowFileDialog(const QString& path, bool open, QWidget* parent, QString& out);

// Folder picker: 1 with the chosen folder in out, 2 when cancelled. With validate set, a
// folder that does not exist is answered with an error box (the request's message under its
// title) and the picker stays open.
int BrowseForFolder(const CBrowseFolderParams& params, QString& out, bool validate);

// "desc|*.a;*.b|desc2|*.*||" to Qt's name filters ("desc (*.a *.b)", "desc2 (*)").
QStringList DialogFilterToNameFilters(const QString& filter);

// Test hooks. A file-dialog hook returns SHELL_IDOK or SHELL_IDCANCEL and fills out; a folder hook returns
// the folder chosen or a null QString for cancel; the error hook receives caption and text.
using FileDialogHook = std::function<int(const FileDialogRequest& request, QStringList& out)>;
using FolderPickerHook = std::function<QString(const CBrowseFolderParams& params)>;
using ErrorBoxHook = std::function<void(const QString& caption, const QString& text)>;
void SetFileDialogHook(FileDialogHook hook);
void SetFolderPickerHook(FolderPickerHook hook);
void SetErrorBoxHook(ErrorBoxHook hook);
