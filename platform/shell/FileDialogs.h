#pragma once
// The open and save dialogs and the folder picker, as small functions over Qt's dialogs.
// Tests install answer hooks so that no dialog is shown.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QWidget;

// The dialog results of the Windows code (IDOK, IDCANCEL).
// The results of the Windows dialogs (IDOK, IDCANCEL), named apart from platform/win's.
inline constexpr int SHELL_IDOK = 1;
inline constexpr int SHELL_IDCANCEL = 2;

// A box or button a file dialog shows below its own controls.
struct FileDialogOption {
    int id = 0;
    QString text;
    bool checkBox = true;  // false: a push button
    bool checked = false;
    bool enabled = true;
    // Where it stands below the dialog's controls: its line, and in it the left or right half,
    // or the whole width.
    int line = 0;
    int column = 0;
    bool wholeLine = false;
};

// The live state of a file dialog with options: its name field, its selected type and its
// boxes. The dialog window, or a test's hook acting as the user, works it through the calls
// below, which run the owner's reactions; the window shows the state again after each.
class CFileDialogOptions {
public:
    virtual ~CFileDialogOptions() = default;
    // A click on a box (which flips it first) or on a button.
    virtual void Click(int id) = 0;
    // The user chose the save-as type with that 1-based number.
    virtual void SelectType(int typeNumber) = 0;
    // The user typed a name.
    void TypeFileName(const QString& name) { m_strFileName = name; }

    const FileDialogOption* Find(int id) const;
    bool IsChecked(int id) const;
    const std::vector<FileDialogOption>& Options() const { return m_options; }
    QString FileName() const { return m_strFileName; }
    int TypeNumber() const { return m_nTypeNumber; }
    // Set by the dialog window: the state changed from the owner's side.
    std::function<void()> m_fnChanged;

protected:
    FileDialogOption* FindOption(int id);
    void Changed()
    {
        if (m_fnChanged)
            m_fnChanged();
    }

    std::vector<FileDialogOption> m_options;
    QString m_strFileName;  // the name field: the file's name without its folder
    int m_nTypeNumber = 1;
};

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
    int minimumWidth = 0;  // the narrowest the window may be, in pixels; 0 the toolkit's own
    // The boxes, name and type of a dialog with options; null for a plain dialog. Not owned.
    CFileDialogOptions* options = nullptr;
};

// The request of a folder picker.
struct CBrowseFolderParams {
    CBrowseFolderParams() = default;
    CBrowseFolderParams(QWidget* owner, QString initialFolder, QString title, QString invalidFolderMessage,
                        QString invalidFolderCaption = QString())
        : m_strInitialFolder(std::move(initialFolder)), m_strTitle(std::move(title)),
          m_strInvalidFolderMessage(std::move(invalidFolderMessage)),
          m_strInvalidFolderCaption(std::move(invalidFolderCaption)), m_pOwner(owner)
    {
    }

    QString m_strInitialFolder;
    QString m_strTitle;
    QString m_strInvalidFolderMessage;
    QString m_strInvalidFolderCaption;  // the error box's caption; empty: the picker's title
    QWidget* m_pOwner = nullptr;
};

// Runs a file dialog; SHELL_IDOK with the chosen paths in out, else SHELL_IDCANCEL.
int RunFileDialog(const FileDialogRequest& request, QStringList& out);

// The dialog of a single file, all file types: open or save by the flag, starting at path.
// 1 when the user confirmed (out set), otherwise the dialog's result.
int ShowFileDialog(const QString& path, bool open, QWidget* parent, QString& out);

// Folder picker: 1 with the chosen folder in out, 2 when cancelled. With validate set, a
// folder that does not exist is answered with an error box (the request's message under its
// caption, else its title) and the picker stays open.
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
