/*
 * Reads and writes named settings through a back end chosen at run time, either the registry or
 * XML. The facades load_t and save_t create that back end on SetMode or on the first opening call,
 * forward to it, and keep its mode until Close. Without a back end, reads give the default or -1
 * and writes give false. The registry classes hold one open key at a time, and their value calls
 * work on that key.
 */
#include "SettingsBackends.h"

#include <cstring>
#include <vector>

#include "XmlSettingsBackends.h"

namespace {

// Registry paths are relative to a root key, so "\Software\X" becomes "Software\X"; one backslash
// at most is removed. The result is a view into the caller's text and must not outlive it.
QStringView WithoutLeadingBackslash(QStringView path)
{
    return path.startsWith(QLatin1Char('\\')) ? path.mid(1) : path;
}

} // namespace

// ---- load_t ----

bool load_t::SetMode(int mode)
{
    // A back end is not replaced while it exists; Close has to come first.
    if (m_pBackEnd)
        return false;
    if (mode == SETTINGS_MODE_REGISTRY)
        m_pBackEnd = std::make_unique<reg_load_t>(HKEY_CURRENT_USER);
    else if (mode == SETTINGS_MODE_XML)
        m_pBackEnd = std::make_unique<xml_load_t>(nullptr, QString(), QString(), nullptr, QString::fromLatin1(XML_SETTINGS_BASE_PATH));
    else
        return false;
    // Set only once the back end exists, so a refused mode leaves the facade as it was.
    m_nMode = mode;
    return true;
}

// Points this reader at the writer's settings. A reader without a back end takes over the writer's
// mode, while one already in another mode is refused. If the last step fails, the reader keeps the
// mode it was given here.
bool load_t::ShareDocument(save_t& writer)
{
    if (!writer.GetBackEnd() || writer.GetMode() == SETTINGS_MODE_NONE)
        return false;
    if (m_nMode != SETTINGS_MODE_NONE && m_nMode != writer.GetMode())
        return false;
    if (!m_pBackEnd && !SetMode(writer.GetMode()))
        return false;
    if (m_nMode == SETTINGS_MODE_REGISTRY) {
        // The casts here and below rely on the mode: both facades have the same one by now, and
        // SetMode ties each mode to one concrete class.
        auto* w = static_cast<reg_save_t*>(writer.GetBackEnd());
        return OpenKey(w->GetKeyPath(), w->GetRoot());
    }
    return static_cast<xml_load_t*>(m_pBackEnd.get())->Share(static_cast<xml_save_t*>(writer.GetBackEnd()));
}

void load_t::ReleaseDocument()
{
    // The mode test also rules out a null back end, as the mode is SETTINGS_MODE_NONE without one.
    if (m_nMode == SETTINGS_MODE_XML)
        static_cast<xml_load_t*>(m_pBackEnd.get())->ReleaseDocument();
}

bool load_t::Open(QStringView keyPath, QStringView fileName)
{
    // Opening by file name implies XML mode, so a facade in registry mode is refused before its
    // back end is asked.
    if (m_pBackEnd && m_nMode != SETTINGS_MODE_XML)
        return false;
    if (!m_pBackEnd && !SetMode(SETTINGS_MODE_XML))
        return false;
    return m_pBackEnd->Open(keyPath, fileName);
}

bool load_t::OpenKey(QStringView keyPath, HKEY root)
{
    // The mirror of Open: a key path with a root implies registry mode.
    if (m_pBackEnd && m_nMode != SETTINGS_MODE_REGISTRY)
        return false;
    if (!m_pBackEnd && !SetMode(SETTINGS_MODE_REGISTRY))
        return false;
    return m_pBackEnd->OpenKey(keyPath, root);
}

void load_t::Close()
{
    if (m_pBackEnd)
        m_pBackEnd->Close();
    // Back end and mode are reset together, after which SetMode or an opening call may choose
    // either mode again.
    m_pBackEnd.reset();
    m_nMode = SETTINGS_MODE_NONE;
}

// -1 means that there is no back end; the registry back end itself answers 0 when it has no key or
// the query fails.
int load_t::GetSubKeyCount() { return m_pBackEnd ? m_pBackEnd->GetSubKeyCount() : -1; }

QString load_t::GetSubKeyName(int index) { return m_pBackEnd ? m_pBackEnd->GetSubKeyName(index) : QString(); }

int load_t::GetValueSize(QStringView name) { return m_pBackEnd ? m_pBackEnd->GetValueSize(name) : -1; }

DWORD load_t::GetDWORD(QStringView name, DWORD def) { return m_pBackEnd ? m_pBackEnd->GetDWORD(name, def) : def; }

double load_t::GetDouble(QStringView name, double def) { return m_pBackEnd ? m_pBackEnd->GetDouble(name, def) : def; }

int64_t load_t::GetQWORD(QStringView name, int64_t def) { return m_pBackEnd ? m_pBackEnd->GetQWORD(name, def) : def; }

bool load_t::GetBinary(QStringView name, BYTE* buffer, DWORD* size)
{
    return m_pBackEnd && m_pBackEnd->GetBinary(name, buffer, size);
}

QString load_t::GetString(QStringView name, QStringView def)
{
    return m_pBackEnd ? m_pBackEnd->GetString(name, def) : def.toString();
}

// ---- save_t ----

bool save_t::SetMode(int mode)
{
    if (m_pBackEnd)
        return false;
    if (mode == SETTINGS_MODE_REGISTRY)
        m_pBackEnd = std::make_unique<reg_save_t>(HKEY_CURRENT_USER);
    else if (mode == SETTINGS_MODE_XML)
        m_pBackEnd = std::make_unique<xml_save_t>(nullptr, QString(), QString(), nullptr, QString::fromLatin1(XML_SETTINGS_BASE_PATH));
    else
        return false;
    m_nMode = mode;
    return true;
}

void save_t::ReleaseDocument()
{
    if (m_nMode == SETTINGS_MODE_XML)
        static_cast<xml_save_t*>(m_pBackEnd.get())->ReleaseDocument();
}

bool save_t::Open(QStringView keyPath, QStringView fileName)
{
    if (m_pBackEnd && m_nMode != SETTINGS_MODE_XML)
        return false;
    if (!m_pBackEnd && !SetMode(SETTINGS_MODE_XML))
        return false;
    return m_pBackEnd->Open(keyPath, fileName);
}

bool save_t::CreateKey(QStringView keyPath, HKEY root)
{
    if (m_pBackEnd && m_nMode != SETTINGS_MODE_REGISTRY)
        return false;
    if (!m_pBackEnd && !SetMode(SETTINGS_MODE_REGISTRY))
        return false;
    return m_pBackEnd->CreateKey(keyPath, root);
}

void save_t::Close()
{
    if (m_pBackEnd)
        m_pBackEnd->Close();
    m_pBackEnd.reset();
    m_nMode = SETTINGS_MODE_NONE;
}

void save_t::DeleteKey(QStringView name)
{
    // Without a back end the request is dropped silently, as the method has no result.
    if (m_pBackEnd)
        m_pBackEnd->DeleteKey(name);
}

bool save_t::SetDWORD(QStringView name, DWORD value) { return m_pBackEnd && m_pBackEnd->SetDWORD(name, value); }

bool save_t::SetDouble(QStringView name, double value) { return m_pBackEnd && m_pBackEnd->SetDouble(name, value); }

bool save_t::SetQWORD(QStringView name, int64_t value) { return m_pBackEnd && m_pBackEnd->SetQWORD(name, value); }

bool save_t::SetBinary(QStringView name, const BYTE* data, DWORD size)
{
    return m_pBackEnd && m_pBackEnd->SetBinary(name, data, size);
}

bool save_t::SetString(QStringView name, QStringView text) { return m_pBackEnd && m_pBackEnd->SetString(name, text); }

// ---- reg_load_t ----

bool reg_load_t::Open(QStringView, QStringView) { return false; }

// Opens a key for reading in place of the one held so far. A null root means the previous root,
// but only while a key is open; otherwise the call fails. The old key is closed first, so after a
// failure the reader holds no key and its getters give their defaults.
bool reg_load_t::OpenKey(QStringView keyPath, HKEY root)
{
    keyPath = WithoutLeadingBackslash(keyPath);
    if (m_hKey) {
        Close();
        // Close leaves m_hRoot alone, so it can still be read here.
        if (!root)
            root = m_hRoot;
    }
    HKEY key = nullptr;
    if (!root || RegOpenKey(root, keyPath, &key) != LONG(ERROR_SUCCESS))
        return false;
    m_hKey = key;
    m_hRoot = root;
    m_strKeyPath = keyPath.toString();
    m_bOwnsKey = true;
    return true;
}

void reg_load_t::Close()
{
    if (m_bOwnsKey && m_hKey)
        RegCloseKey(m_hKey);
    m_hKey = nullptr;
    m_bOwnsKey = false;
    m_strKeyPath.clear();
}

int reg_load_t::GetSubKeyCount()
{
    DWORD count = 0;
    if (!m_hKey || RegQueryInfoKey(m_hKey, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr) != LONG(ERROR_SUCCESS))
        return 0;
    return int(count);
}

QString reg_load_t::GetSubKeyName(int index)
{
    if (!m_hKey || index < 0)
        return QString();
    WCHAR name[1024];
    // Goes in as the buffer's capacity in characters and comes back as the length of the name.
    DWORD cch = 1024;
    if (RegEnumKeyEx(m_hKey, DWORD(index), name, &cch) != LONG(ERROR_SUCCESS))
        return QString();
    return QString::fromUtf16(name, qsizetype(cch));
}

int reg_load_t::GetValueSize(QStringView name)
{
    DWORD size = 0;
    // With no data buffer the query reports just the stored size in bytes, so a five-character
    // text saved by reg_save_t gives 10.
    if (!m_hKey || RegQueryValueEx(m_hKey, name, nullptr, nullptr, nullptr, &size) != LONG(ERROR_SUCCESS))
        return -1;
    return int(size);
}

DWORD reg_load_t::GetDWORD(QStringView name, DWORD def)
{
    if (!m_hKey)
        return def;
    DWORD value = 0, type = 0, size = sizeof value;
    // A value of another type or one longer than four bytes gives the default, not a partial
    // number.
    if (RegQueryValueEx(m_hKey, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != LONG(ERROR_SUCCESS) ||
        type != REG_DWORD)
        return def;
    return value;
}

bool reg_load_t::GetBinary(QStringView name, BYTE* buffer, DWORD* size)
{
    // The layer never writes past *size: a short buffer gives ERROR_MORE_DATA and the needed size.
    if (!m_hKey || !size)
        return false;
    return RegQueryValueEx(m_hKey, name, nullptr, nullptr, buffer, size) == LONG(ERROR_SUCCESS);
}

double reg_load_t::GetDouble(QStringView name, double def)
{
    BYTE bytes[8];
    DWORD size = 8;
    // GetBinary does not report the type, so the length decides: anything but 8 bytes gives the
    // default. GetQWORD works the same way.
    if (!GetBinary(name, bytes, &size) || size != 8)
        return def;
    double v;
    // Copied bytewise, because a byte array need not be aligned for a double.
    std::memcpy(&v, bytes, 8);
    return v;
}

int64_t reg_load_t::GetQWORD(QStringView name, int64_t def)
{
    BYTE bytes[8];
    DWORD size = 8;
    if (!GetBinary(name, bytes, &size) || size != 8)
        return def;
    int64_t v;
    std::memcpy(&v, bytes, 8);
    return v;
}

QString reg_load_t::GetString(QStringView name, QStringView def)
{
    if (!m_hKey)
        return def.toString();
    DWORD type = 0, size = 0;
    // The first query fetches type and size, the second the text. If the value has grown in
    // between, the second one fails and the default is returned.
    if (RegQueryValueEx(m_hKey, name, nullptr, &type, nullptr, &size) != LONG(ERROR_SUCCESS) || type != REG_SZ)
        return def.toString();
    // An emptied text (size 0) is refused: through the store it reads as missing.
    if (size == 0)
        return def.toString();
    std::vector<WCHAR> buffer(size_t(size) + 1, 0);  // size / 2 characters plus a terminator
    // Limiting the read to size bytes keeps the end of the zero-filled buffer untouched, so a text
    // stored without a terminator still ends: 10 bytes fill 5 of 11 elements.
    DWORD got = size;
    if (RegQueryValueEx(m_hKey, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &got) !=
            LONG(ERROR_SUCCESS) ||
        type != REG_SZ)
        return def.toString();
    return QString::fromUtf16(buffer.data());
}

// ---- reg_save_t ----

bool reg_save_t::Open(QStringView, QStringView) { return false; }

bool reg_save_t::CreateKey(QStringView keyPath, HKEY root)
{
    keyPath = WithoutLeadingBackslash(keyPath);
    // The old key goes first, even if the new call then fails; from then on the Set methods return
    // false until a key is created.
    if (m_hKey)
        Close();
    if (!root)
        return false;
    HKEY key = nullptr;
    // Listing sub-keys is not among these rights; DeleteKeyTree opens each key it has to list with
    // KEY_READ.
    constexpr REGSAM kAccess = 0x20007;  // query, set, create sub-key and the standard read rights
    if (RegCreateKeyEx(root, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, kAccess, nullptr, &key, nullptr) !=
        LONG(ERROR_SUCCESS))
        return false;
    m_hKey = key;
    m_strKeyPath = keyPath.toString();
    m_bOwnsKey = true;
    return true;
}

void reg_save_t::Close()
{
    if (m_bOwnsKey && m_hKey)
        RegCloseKey(m_hKey);
    m_hKey = nullptr;
    m_bOwnsKey = false;
}

namespace {

// Deletes sub-key `name` of `parent` depth-first, as the registry refuses keys with sub-keys.
bool DeleteKeyTree(HKEY parent, const QString& name)
{
    // A key without sub-keys is gone after this one call; the rest is for keys that refuse.
    if (RegDeleteKey(parent, name) == LONG(ERROR_SUCCESS))
        return true;
    HKEY key = nullptr;
    if (RegOpenKeyEx(parent, name, 0, KEY_READ, &key) == LONG(ERROR_SUCCESS)) {
        // Takes index 0 each time, because deleting a child moves the others up: with children a
        // and b, b is at 0 once a is gone. A child that cannot be deleted ends the loop, which
        // would otherwise meet it forever.
        for (;;) {
            DWORD subKeys = 0;
            if (RegQueryInfoKey(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr) != LONG(ERROR_SUCCESS) ||
                subKeys == 0)
                break;
            WCHAR child[1024];
            DWORD cch = 1024;
            if (RegEnumKeyEx(key, 0, child, &cch) != LONG(ERROR_SUCCESS) ||
                !DeleteKeyTree(key, QString::fromUtf16(child, qsizetype(cch))))
                break;
        }
        // Released before the last attempt, so that this function holds no handle on the key it
        // deletes.
        RegCloseKey(key);
    }
    // Succeeds only if the children are gone; a false result also stops the loop of the calling
    // level.
    return RegDeleteKey(parent, name) == LONG(ERROR_SUCCESS);
}

} // namespace

void reg_save_t::DeleteKey(QStringView name)
{
    // An empty name is ignored, since registry functions can take it to mean the open key itself.
    if (m_hKey && !name.isEmpty())
        DeleteKeyTree(m_hKey, name.toString());
}

bool reg_save_t::SetValue(QStringView name, DWORD type, const BYTE* data, DWORD size)
{
    // The Set methods all end here, so a writer without an open key returns false from each of
    // them.
    return m_hKey && RegSetValueEx(m_hKey, name, 0, type, data, size) == LONG(ERROR_SUCCESS);
}

bool reg_save_t::SetDWORD(QStringView name, DWORD value)
{
    return SetValue(name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

bool reg_save_t::SetDouble(QStringView name, double value)
{
    // Stores the value's bytes as they lie in memory; reg_load_t::GetDouble copies the same 8
    // bytes back.
    return SetValue(name, REG_BINARY, reinterpret_cast<const BYTE*>(&value), 8);
}

bool reg_save_t::SetQWORD(QStringView name, int64_t value)
{
    return SetValue(name, REG_BINARY, reinterpret_cast<const BYTE*>(&value), 8);
}

bool reg_save_t::SetBinary(QStringView name, const BYTE* data, DWORD size)
{
    return SetValue(name, REG_BINARY, data, size);
}

bool reg_save_t::SetString(QStringView name, QStringView text)
{
    // The size is in bytes and leaves the terminator out, so "abc" is stored as 6 bytes. A null
    // inside the text is stored too, but GetString stops reading there.
    return SetValue(name, REG_SZ, reinterpret_cast<const BYTE*>(text.utf16()), DWORD(text.size() * 2));
}
