#pragma once
// File dialogs that open in the folder last used for their kind of file. The folder lives as
// a string value under the product key of the settings store, without a trailing separator.
#include <QString>
#include <QStringList>

#include "platform/shell/FileDialogs.h"

class XmlSettingsStore;
class QWidget;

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

// The dialog that names the output of a save. It accepts a name that does not exist yet.
class CDialogSaveFile : public CDialogSeparateInitialPath {
public:
    CDialogSaveFile(XmlSettingsStore& store, const QString& defaultExt, const QString& initialFile,
                    const QString& filter, QWidget* parent);
    void SetTitle(const QString& title) { m_request.title = title; }

    // The file name after the save-as type changed to typeText: its extension becomes the one
    // in the type's text between the last "." and the next ")".
    static QString NameForType(const QString& fileName, const QString& typeText);
};
