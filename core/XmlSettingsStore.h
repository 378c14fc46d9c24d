#pragma once
// The one door to the program's settings. A value is addressed by a registry-style path
// ("HKCU\Software\Tesmark\Lumett Ruruz Ovidezuv\View\LNG": root, key, value name) and typed
// DWORD, string or binary. Registry mode (Open with no file name) reads and writes the
// registry; XML mode (Open with a file name) reads and writes the same tree mirrored in that
// XML file. Getters return false when the value is missing, unreadable or of another type and
// leave the caller's default alone; a stored DWORD 0xFFFFFFFF and a stored string "#?#?" read
// as missing. Every operation is serialised by the store's lock, so any thread may call it.
#include <QString>

#include <mutex>

#include "SettingsBackends.h"

class XmlSettingsStore {
public:
    XmlSettingsStore();
    ~XmlSettingsStore();
    XmlSettingsStore(const XmlSettingsStore&) = delete;
    XmlSettingsStore& operator=(const XmlSettingsStore&) = delete;

    // Empty (or null) file name: registry mode. A file name: XML mode on that file; false when
    // the file exists but cannot be read or is not a settings file (it is left untouched).
    bool Open(QStringView fileName);

    bool GetDWORD(QStringView path, DWORD* value);
    // buffer null: *length receives the size in characters with room for a terminator.
    // Otherwise *length is the buffer's capacity in characters, terminator included.
    bool GetString(QStringView path, WCHAR* buffer, DWORD* length);
    bool GetString(QStringView path, QString* value);
    // buffer null: *size receives the value's size (an upper bound in XML mode).
    bool GetBinary(QStringView path, BYTE* buffer, DWORD* size);
    bool SetString(QStringView path, QStringView value);
    bool SetDWORD(QStringView path, DWORD value);
    bool SetBinary(QStringView path, const BYTE* data, DWORD size);
    void SetReloadAfterAccess(int flag);

    QString GetFileName() const;

    // Path parts are at most this many characters.
    static constexpr qsizetype MaxPartLength = 259;
    // Splits root, key (with its leading backslash, empty for a value under the root) and
    // value name; false without a backslash or with a part longer than MaxPartLength.
    static bool SplitPath(QStringView path, QString* root, QString* key, QString* valueName);
    static bool RootKeyFromName(QStringView name, HKEY* root);

private:
    bool OpenKeyForRead(const QString& root, const QString& key);
    bool OpenKeyForWrite(const QString& root, const QString& key);
    bool ReadString(QStringView path, QString* value);
    void AfterRead(bool opened);
    void AfterWrite(bool opened);

    mutable std::recursive_mutex m_lock;  // guards every field below
    load_t m_Reader;
    save_t m_Writer;
    QString m_strFileName;
    int m_nReloadAfterAccess = 1;
};

// The process-wide store; start-up opens it in registry mode.
extern XmlSettingsStore g_SettingsStore;
