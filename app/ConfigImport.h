#pragma once
// The configuration import of the "config" switch: settings values of a mirror file go into
// the settings store, hot-key profiles and the output mask into the user's preference files.
//
// Only what the program owns is taken: every value below the product key, in the user root and
// in the machine root; values under any other key are left out and reported. A preference file
// that exists but cannot be read or parsed is left as it is and reported, never replaced.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/com/WinTypes.h"

// Where imported settings values go (the settings store at start-up).
class IConfigImportTarget {
public:
    virtual ~IConfigImportTarget() = default;
    virtual bool SetDWORD(const QString& path, DWORD value) = 0;
    virtual bool SetString(const QString& path, const QString& text) = 0;
    virtual bool SetBinary(const QString& path, const QByteArray& bytes) = 0;
};

struct CConfigImportReport {
    int m_nValuesImported = 0;
    QStringList m_Skipped;  // store paths of values left out, with the reason
    QStringList m_Problems; // preference files not written, with the reason
    QStringList m_Copied;   // "type -> file" for every options element copied
};

// Reads the values below /preferences/RegistrySettings/<rootName> of the file and writes those
// below the product key to target. Values under other keys are only reported.
void ImportRegistrySettings(const QString& path, const QString& rootName, IConfigImportTarget& target,
                            CConfigImportReport& report);

// Copies the first "preferences/options" element of that type from source into targetFile,
// replacing the target's element of that type. A missing target is created; one that exists
// but does not parse is left alone and reported. True when the target was written.
bool CopyPreferencesOptions(const QString& source, const QString& type, const QString& targetFile,
                            CConfigImportReport& report);

// The hot keys and output mask into "config.xml", the batch manager's hot keys into
// "config_batchManager.xml", both in preferenceFolder (GetConfigFilePath's folder when empty).
void ImportHotKeysAndMasks(const QString& source, CConfigImportReport& report,
                           const QString& preferenceFolder = QString());

// The whole import of the "config" switch.
CConfigImportReport ImportConfigFile(const QString& path, IConfigImportTarget& target,
                                     const QString& preferenceFolder = QString());

class XmlSettingsStore;

// Writes imported values through a settings store.
class CSettingsStoreImportTarget : public IConfigImportTarget {
public:
    explicit CSettingsStoreImportTarget(XmlSettingsStore& store) : m_Store(store) {}
    bool SetDWORD(const QString& path, DWORD value) override;
    bool SetString(const QString& path, const QString& text) override;
    bool SetBinary(const QString& path, const QByteArray& bytes) override;

private:
    XmlSettingsStore& m_Store;
};

// Start-up's import: into g_SettingsStore and the user's preference files; what was left out
// is written to the log, preference files left unchanged also to the console.
CConfigImportReport ImportConfigFile(const QString& path);

// The store path an element path of the mirror stands for ("HKEY_CURRENT_USER/Software/
// Tesmark/Lumett_Ruruz_Ovidezuv/View/LNG" -> "HKEY_CURRENT_USER\Software\Tesmark\Lumett Ruruz
// Ovidezuv\View\LNG"), or empty when the value lies outside the product key of the user or
// machine root. Only the product key's "_" become blanks again.
QString ImportableStorePath(const QString& relativeName);
