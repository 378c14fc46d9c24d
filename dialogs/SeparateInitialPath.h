#pragma once
// File dialogs that open in the folder last used for their kind of file. The folder lives as
// a string value under the product key of the settings store, without a trailing separator.
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/shell/FileDialogs.h"

class COutputFilesMaskDlg;
class XmlSettingsStore;
class QWidget;
namespace engine {
struct SaveFilterMap;
}

inline const QString kDialogFolderKey = QStringLiteral("Software\\Tesmark\\Lumett Ruruz Ovidezuv");
inline const QString DLG_OPENSOURCE_KEY = QStringLiteral("DLG_OPENSOURCE_KEY");
inline const QString DLG_SAVEFILE_KEY = QStringLiteral("DLG_SAVEFILE_KEY");
inline const QString DLG_SAVETASKLIST_KEY = QStringLiteral("DLG_SAVETASKLIST_KEY");
inline const QString DLG_EXPORT_PREFERENCES_KEY = QStringLiteral("DLG_EXPORT_PREFERENCES_KEY");
inline const QString DLG_IMPORT_PREFERENCES_KEY = QStringLiteral("DLG_IMPORT_PREFERENCES_KEY");

class CDialogSeparateInitialPath {
public:
    // filter in the "desc|pattern|...||" form; an empty valueName remembers nothing.
    CDialogSeparateInitialPath(XmlSettingsStore& store, bool open, const QString& defaultExt,
                               const QString& initialFile, const QString& filter, QWidget* parent,
                               const QString& valueName, const QString& keyPath = kDialogFolderKey);
    virtual ~CDialogSeparateInitialPath() = default;

    // SHELL_IDOK or SHELL_IDCANCEL; an accepted dialog stores the folder of its (first) file.
    virtual int DoModal();
    QString GetPathName() const { return m_chosen.isEmpty() ? QString() : m_chosen.front(); }
    QStringList GetPathNames() const { return m_chosen; }
    // The stored folder; empty when nothing is stored.
    QString ReadFolder() const;
    void SaveFolderOf(const QString& path);
    // Puts back a folder read before DoModal: a choice the caller refused is not remembered.
    void RememberFolder(const QString& folder);
    void SetTitle(const QString& title) { m_request.title = title; }
    const FileDialogRequest& Request() const { return m_request; }

    // "D:\Clips\a.mp4" -> "D:\Clips"; a name without a separator gives "".
    static QString FolderOf(const QString& path);

protected:
    FileDialogRequest m_request;

private:
    QString ValuePath() const;
    XmlSettingsStore& m_store;
    QString m_strKey;
    QString m_strValueName;
    QStringList m_chosen;
};

// The dialog that opens media files.
class CDialogOpenSourceFile : public CDialogSeparateInitialPath {
public:
    CDialogOpenSourceFile(XmlSettingsStore& store, const QString& initialFile, const QString& filter, QWidget* parent,
                          bool multiSelect = false);
};

// What the view hands the save dialog, and what it reads back.
struct OutputFileParams {
    uint32_t mode = 1;            // nonzero: the extended options (templates 567, 568); 0: template 366
    uint32_t reserved = 0;
    uint32_t severalStreams = 0;  // the source has two or more video and audio streams together
    QString caption;              // the window title when not empty
    int32_t filterIndex = -1;     // 1-based save-as type to preselect; -1 keeps the first
    uint32_t dontStartNow = 0;
    uint32_t maskEnabled = 0;     // initial state of "Use mask"
    QString defaultName;          // the name put back when neither the mask nor a fragments box is on
    QString sourceName;           // the mask's arguments: source name without folder and extension,
    int32_t counter = 1;          // and the fragment counter
    uint32_t browseOutput = 0;
    uint32_t saveOptions = 1;     // nonzero: template 567 with the two fragments boxes; 0: 568
    uint32_t saveKeptFragments = 0;
    uint32_t saveCutFragments = 0;
    const engine::SaveFilterMap* pFilterMap = nullptr;  // the filter's types; not owned
    bool offerStartLater = false;  // the extended templates show the start-later box
};

// Templates and controls of the save dialog's options.
constexpr int IDD_SAVEFILE_PLAIN = 366;
constexpr int IDD_SAVEFILE_FRAGMENTS = 567;
constexpr int IDD_SAVEFILE_EXTENDED = 568;
constexpr int IDC_SAVEFILE_BROWSE_OUTPUT = 1377;
constexpr int IDC_SAVEFILE_SAVE_ALL_KEEP = 1378;
constexpr int IDC_SAVEFILE_SAVE_ALL_CUT = 1233;
constexpr int IDC_SAVEFILE_USE_MASK = 1190;
constexpr int IDC_SAVEFILE_CUSTOMIZE = 1125;
constexpr int IDC_SAVEFILE_SELECT_STREAMS = 1322;
constexpr int IDC_SAVEFILE_DONT_START_NOW = 1376;
constexpr int kRussianSaveDialogWidth = 750;

// The dialog that names the output of a save. It accepts a name that does not exist yet. With
// save options it offers the output-name mask, the output's folder in the file manager, one file
// per fragment and the stream selection below the standard controls.
class CDialogSaveFile : public CDialogSeparateInitialPath, public CFileDialogOptions {
public:
    CDialogSaveFile(XmlSettingsStore& store, const QString& defaultExt, const QString& initialFile,
                    const QString& filter, QWidget* parent);

    // Before DoModal: takes the record, its preselected type and its template. maskPage may be
    // null (no mask then).
    void SetSaveOptions(const OutputFileParams& params, COutputFilesMaskDlg* maskPage);
    int DoModal() override;
    int GetTemplate() const { return m_nTemplate; }
    const OutputFileParams& GetSaveOptions() const { return m_params; }
    // The start-later box as the user left it; the record's value where the template has none.
    uint32_t GetDontStartNow() const
    {
        return Find(IDC_SAVEFILE_DONT_START_NOW) ? uint32_t(IsChecked(IDC_SAVEFILE_DONT_START_NOW)) : m_params.dontStartNow;
    }
    bool GetSaveKeptFragments() const { return IsChecked(IDC_SAVEFILE_SAVE_ALL_KEEP); }
    bool GetSaveCutFragments() const { return IsChecked(IDC_SAVEFILE_SAVE_ALL_CUT); }
    // The 1-based save-as type chosen last.
    int GetTypeNumber() const { return TypeNumber(); }

    // The view's side, set before DoModal; each may be left empty.
    std::function<void(bool)> m_fnMaskEnableChanged;  // "Use mask" changed: the page's box and the file
    std::function<void(bool)> m_fnBrowseChanged;      // "Browse output file(s)" changed
    std::function<void()> m_fnCustomize;              // shows the mask page modally
    std::function<QString()> m_fnMaskName;            // the name the mask gives the source now
    std::function<QString()> m_fnDefaultOutputName;   // the view's default output name
    // Shows the stream selection; answers the type number to select afterwards, or 0.
    std::function<int(int typeNumber)> m_fnSelectStreams;
    // The save-as type became typeNumber (forced: as the dialog opens): the streams kept follow it.
    std::function<void(int typeNumber, bool force)> m_fnTypeChanged;
    // The interface language's name: the Russian texts need a wider window.
    QString m_strLanguageName;

    void Click(int id) override;
    void SelectType(int typeNumber) override;

    // The file name after the save-as type changed to typeText: its extension becomes the one
    // in the type's text between the last "." and the next ")".
    static QString NameForType(const QString& fileName, const QString& typeText);

private:
    void OnUseMask();
    void OnCustomize();
    void OnFragmentsBox(int id);
    void RebuildFileName();
    void TypeChanged(bool force);
    QString MaskExpansion() const;
    void SetOption(int id, bool checked, bool enabled);

    OutputFileParams m_params;
    COutputFilesMaskDlg* m_pMaskPage = nullptr;
    int m_nTemplate = 0;
    QString m_strTypedWhileMask;       // the typed name while the mask is on
    QString m_strTypedWhileFragments;  // the typed name while a fragments box is on
    bool m_bHasOptions = false;
};
