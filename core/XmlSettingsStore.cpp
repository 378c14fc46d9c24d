/*
 * Moves one typed value per call between the caller and either the registry or an XML file. Each
 * accessor splits its path into root, key and value name, opens that key on the reader or the
 * writer, transfers the value and then releases the cached document if reloading is on. The mode
 * chosen in Open decides whether root and key become a registry handle with a subkey or one joined
 * XML path. Getters and setters take the lock themselves; the private helpers do not and rely on
 * the caller holding it.
 */
#include "XmlSettingsStore.h"

#include <cstring>

XmlSettingsStore g_SettingsStore;

namespace {

// Handed to the reader as the default, so getting it back means no value was read. The string
// marker below works the same way.
constexpr DWORD kMissingDWORD = 0xFFFFFFFFu;
constexpr char16_t kMissingString[] = u"#?#?";

} // namespace

XmlSettingsStore::XmlSettingsStore() = default;

XmlSettingsStore::~XmlSettingsStore()
{
    std::lock_guard lk(m_lock);
    m_Reader.Close();
    m_Writer.Close();  // an XML writer with unsaved changes saves them first
}

// Cuts at the first and the last backslash: "HKCU\Software\View\LNG" gives "HKCU",
// "\Software\View" and "LNG". In "HKCU\LNG" both cuts fall at index 4, so the key is empty. A
// trailing backslash gives an empty value name and still succeeds. The outputs are written only
// after every check has passed.
bool XmlSettingsStore::SplitPath(QStringView path, QString* root, QString* key, QString* valueName)
{
    const qsizetype first = path.indexOf(QLatin1Char('\\'));
    if (first < 0)
        return false;
    const qsizetype last = path.lastIndexOf(QLatin1Char('\\'));
    const QStringView r = path.left(first);
    const QStringView k = path.mid(first, last - first);
    const QStringView v = path.mid(last + 1);
    // A part of 259 characters passes and one of 260 is refused; the key's count includes its
    // leading backslash.
    if (r.size() > MaxPartLength || k.size() > MaxPartLength || v.size() > MaxPartLength)
        return false;
    *root = r.toString();
    *key = k.toString();
    *valueName = v.toString();
    return true;
}

// The comparison is case-sensitive, so "hkcu" is not found; *root is then left as it was.
bool XmlSettingsStore::RootKeyFromName(QStringView name, HKEY* root)
{
    struct Row {
        const char16_t* name;
        HKEY key;
    };
    const Row rows[] = {
        {u"HKLM", HKEY_LOCAL_MACHINE}, {u"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
        {u"HKCU", HKEY_CURRENT_USER},  {u"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
        {u"HKCR", HKEY_CLASSES_ROOT},  {u"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    };
    for (const Row& row : rows) {
        if (name == QStringView(row.name)) {
            *root = row.key;
            return true;
        }
    }
    return false;
}

bool XmlSettingsStore::Open(QStringView fileName)
{
    std::lock_guard lk(m_lock);
    // Both sides are closed before the mode is chosen, so a failed call does not leave the
    // previous store in use.
    m_Reader.Close();
    m_Writer.Close();
    if (fileName.isEmpty()) {
        if (!m_Writer.SetMode(SETTINGS_MODE_REGISTRY))
            return false;
        m_Reader.SetMode(SETTINGS_MODE_REGISTRY);
        return true;
    }
    // The writer has to come first: the reader shares the document the writer has just opened.
    if (m_Writer.Open(QStringView(), fileName) && m_Reader.ShareDocument(m_Writer)) {
        // The first access after Open reads the file again, whatever the reload flag says.
        m_Writer.ReleaseDocument();
        m_Reader.ReleaseDocument();
        // Kept because every later XML access passes this name to the back end again.
        m_strFileName = fileName.toString();
        return true;
    }
    // Neither side keeps a back end, so every access fails instead of writing elsewhere.
    m_Reader.Close();
    m_Writer.Close();
    return false;
}

// The key still has its leading backslash, so plain joining gives a full XML path: "HKCU" +
// "\Software" is "HKCU\Software". Only registry mode checks the root name; in XML mode "HKCU" and
// "HKEY_CURRENT_USER" are passed on as different paths.
bool XmlSettingsStore::OpenKeyForRead(const QString& root, const QString& key)
{
    switch (m_Reader.GetMode()) {
    case SETTINGS_MODE_REGISTRY: {
        HKEY hRoot = nullptr;
        return RootKeyFromName(root, &hRoot) && m_Reader.OpenKey(key, hRoot);
    }
    case SETTINGS_MODE_XML:
        return m_Reader.Open(root + key, m_strFileName);
    default:
        return false;
    }
}

bool XmlSettingsStore::OpenKeyForWrite(const QString& root, const QString& key)
{
    switch (m_Writer.GetMode()) {
    case SETTINGS_MODE_REGISTRY: {
        HKEY hRoot = nullptr;
        return RootKeyFromName(root, &hRoot) && m_Writer.CreateKey(key, hRoot);
    }
    case SETTINGS_MODE_XML:
        return m_Writer.Open(root + key, m_strFileName);
    default:
        return false;
    }
}

// Any nonzero flag releases the document, so the next XML access reads the file again and picks up
// outside changes. With 0 it is kept between accesses.
void XmlSettingsStore::AfterRead(bool opened)
{
    if (opened && m_nReloadAfterAccess && m_Reader.GetMode() == SETTINGS_MODE_XML)
        m_Reader.ReleaseDocument();
}

void XmlSettingsStore::AfterWrite(bool opened)
{
    if (opened && m_nReloadAfterAccess && m_Writer.GetMode() == SETTINGS_MODE_XML)
        m_Writer.ReleaseDocument();
}

bool XmlSettingsStore::GetDWORD(QStringView path, DWORD* value)
{
    std::lock_guard lk(m_lock);
    QString root, key, name;
    if (!value || !SplitPath(path, &root, &key, &name) || !OpenKeyForRead(root, key))
        return false;
    const DWORD v = m_Reader.GetDWORD(name, kMissingDWORD);
    // Released after the value is copied out but before it is tested, so a missing value releases
    // the document too.
    AfterRead(true);
    if (v == kMissingDWORD)
        return false;
    *value = v;
    return true;
}

// The caller must hold the lock. For a missing value *value ends up holding the marker text, which
// is why both callers pass a local and hand it on only on success.
bool XmlSettingsStore::ReadString(QStringView path, QString* value)
{
    QString root, key, name;
    if (!SplitPath(path, &root, &key, &name) || !OpenKeyForRead(root, key))
        return false;
    *value = m_Reader.GetString(name, kMissingString);
    AfterRead(true);
    return *value != QStringView(kMissingString);
}

bool XmlSettingsStore::GetString(QStringView path, WCHAR* buffer, DWORD* length)
{
    std::lock_guard lk(m_lock);
    if (!length)
        return false;
    if (!buffer) {
        QString root, key, name;
        if (!SplitPath(path, &root, &key, &name) || !OpenKeyForRead(root, key))
            return false;
        const int size = m_Reader.GetValueSize(name);
        AfterRead(true);
        // The size is in bytes, with -1 for no value. Six bytes give 6 / 2 + 1 = 4 characters.
        if (size == -1)
            return false;
        *length = DWORD(size) / 2 + 1;
        return true;
    }
    QString text;
    // Text is never cut short: three characters fit a capacity of 4, but with 3 the test 3 >= 3
    // fails the call and the buffer stays untouched.
    if (!ReadString(path, &text) || DWORD(text.size()) >= *length)
        return false;
    std::memcpy(buffer, text.utf16(), size_t(text.size()) * sizeof(WCHAR));
    buffer[text.size()] = 0;
    return true;
}

bool XmlSettingsStore::GetString(QStringView path, QString* value)
{
    std::lock_guard lk(m_lock);
    QString text;
    if (!value || !ReadString(path, &text))
        return false;
    *value = text;
    return true;
}

bool XmlSettingsStore::GetBinary(QStringView path, BYTE* buffer, DWORD* size)
{
    std::lock_guard lk(m_lock);
    QString root, key, name;
    if (!size || !SplitPath(path, &root, &key, &name) || !OpenKeyForRead(root, key))
        return false;
    bool ok;
    if (!buffer) {
        const int n = m_Reader.GetValueSize(name);
        ok = n != -1;
        if (ok)
            *size = DWORD(n);
    } else {
        ok = m_Reader.GetBinary(name, buffer, size);
    }
    AfterRead(true);
    return ok;
}

bool XmlSettingsStore::SetString(QStringView path, QStringView value)
{
    std::lock_guard lk(m_lock);
    QString root, key, name;
    if (!SplitPath(path, &root, &key, &name) || !OpenKeyForWrite(root, key))
        return false;
    // The result is saved first because the document is released whether or not the write
    // succeeded.
    const bool ok = m_Writer.SetString(name, value);
    AfterWrite(true);
    return ok;
}

bool XmlSettingsStore::SetDWORD(QStringView path, DWORD value)
{
    std::lock_guard lk(m_lock);
    QString root, key, name;
    if (!SplitPath(path, &root, &key, &name) || !OpenKeyForWrite(root, key))
        return false;
    const bool ok = m_Writer.SetDWORD(name, value);
    AfterWrite(true);
    return ok;
}

bool XmlSettingsStore::SetBinary(QStringView path, const BYTE* data, DWORD size)
{
    std::lock_guard lk(m_lock);
    QString root, key, name;
    if (!SplitPath(path, &root, &key, &name) || !OpenKeyForWrite(root, key))
        return false;
    const bool ok = m_Writer.SetBinary(name, data, size);
    AfterWrite(true);
    return ok;
}

void XmlSettingsStore::SetReloadAfterAccess(int flag)
{
    std::lock_guard lk(m_lock);
    m_nReloadAfterAccess = flag;
    // Exactly 1 also drops both documents now, so even the next access rereads the file. Other
    // nonzero values take effect only after that access.
    if (flag == 1) {
        m_Writer.ReleaseDocument();
        m_Reader.ReleaseDocument();
    }
}

QString XmlSettingsStore::GetFileName() const
{
    std::lock_guard lk(m_lock);
    return m_strFileName;
}
