/*
 * Declares one interface for reading and one for writing named values, implemented by the facades
 * and the back ends alike, so code written against an interface works with either. A facade is
 * first opened or given a mode, then used by value name, then closed, which frees it for another
 * mode. The int and LONG calls are built on the DWORD ones, so a back end has to supply only
 * those. ShareDocument is where a reader meets a writer.
 */
#pragma once
// Reading and writing interfaces of the settings store, the two facades that own one back end
// each, and the registry back ends. The XML back ends are in XmlSettingsBackends.h.
// None of these classes lock: they are used under the lock of the store that owns them.
#include <QString>

#include <memory>

#include "platform/com/WinTypes.h"
#include "platform/registry/Registry.h"

// Facade modes.
constexpr int SETTINGS_MODE_REGISTRY = 0;
constexpr int SETTINGS_MODE_XML = 1;
// The state before a back end exists and after Close; SetMode does not accept it.
constexpr int SETTINGS_MODE_NONE = 2;

// The value getters take a default and return it on failure, so a caller cannot tell a missing
// value from one stored equal to the default. GetValueSize and GetBinary do report a failure.
class base_load_t {
public:
    // Virtual because load_t destroys its back end through a pointer to this base.
    virtual ~base_load_t() = default;
    // Back ends differ in how they are opened: this call takes a file name and OpenKey a root key.
    // The registry reader answers false here.
    virtual bool Open(QStringView keyPath, QStringView fileName) = 0;
    virtual bool OpenKey(QStringView keyPath, HKEY root) = 0;
    virtual void Close() = 0;
    virtual int GetSubKeyCount() = 0;
    virtual QString GetSubKeyName(int index) = 0;
    virtual int GetValueSize(QStringView name) = 0;
    // The cast to DWORD and back keeps the bit pattern, so -1 travels as 0xFFFFFFFF and returns as
    // -1.
    virtual int32_t GetInt(QStringView name, int32_t def) { return int32_t(GetDWORD(name, DWORD(def))); }
    virtual LONG GetLong(QStringView name, LONG def) { return LONG(GetDWORD(name, DWORD(def))); }
    virtual DWORD GetDWORD(QStringView name, DWORD def) = 0;
    virtual double GetDouble(QStringView name, double def) = 0;
    virtual int64_t GetQWORD(QStringView name, int64_t def) = 0;
    // On entry *size is the room in buffer, on success the number of bytes stored for the value.
    virtual bool GetBinary(QStringView name, BYTE* buffer, DWORD* size) = 0;
    virtual QString GetString(QStringView name, QStringView def) = 0;
};

// Each Set method tells by its result whether the value was written; DeleteKey reports nothing.
class base_save_t {
public:
    virtual ~base_save_t() = default;
    virtual bool Open(QStringView keyPath, QStringView fileName) = 0;
    virtual bool CreateKey(QStringView keyPath, HKEY root) = 0;
    virtual void Close() = 0;
    virtual void DeleteKey(QStringView name) = 0;
    // Stores the same bits that base_load_t::GetInt casts back, so negative numbers survive the
    // round trip.
    virtual bool SetInt(QStringView name, int32_t value) { return SetDWORD(name, DWORD(value)); }
    virtual bool SetLong(QStringView name, LONG value) { return SetDWORD(name, DWORD(value)); }
    virtual bool SetDWORD(QStringView name, DWORD value) = 0;
    virtual bool SetDouble(QStringView name, double value) = 0;
    virtual bool SetQWORD(QStringView name, int64_t value) = 0;
    virtual bool SetBinary(QStringView name, const BYTE* data, DWORD size) = 0;
    virtual bool SetString(QStringView name, QStringView text) = 0;
};

// Declared ahead because load_t::ShareDocument takes a writer.
class save_t;

// Reader facade: creates its back end by mode and forwards to it.
class load_t : public base_load_t {
public:
    load_t() = default;
    // Inside a destructor the virtual call resolves to this class's own Close.
    ~load_t() override { Close(); }
    load_t(const load_t&) = delete;
    load_t& operator=(const load_t&) = delete;

    bool SetMode(int mode);
    int GetMode() const { return m_nMode; }
    bool ShareDocument(save_t& writer);
    // XML mode: drop the parsed document so the next access reads the file again.
    void ReleaseDocument();
    // The facade keeps ownership, so the pointer is dead after Close. ShareDocument uses the
    // writer's to reach its concrete class.
    base_load_t* GetBackEnd() const { return m_pBackEnd.get(); }

    bool Open(QStringView keyPath, QStringView fileName) override;
    bool OpenKey(QStringView keyPath, HKEY root) override;
    void Close() override;
    int GetSubKeyCount() override;
    QString GetSubKeyName(int index) override;
    int GetValueSize(QStringView name) override;
    DWORD GetDWORD(QStringView name, DWORD def) override;
    double GetDouble(QStringView name, double def) override;
    int64_t GetQWORD(QStringView name, int64_t def) override;
    bool GetBinary(QStringView name, BYTE* buffer, DWORD* size) override;
    QString GetString(QStringView name, QStringView def) override;

private:
    std::unique_ptr<base_load_t> m_pBackEnd;
    int m_nMode = SETTINGS_MODE_NONE;  // SETTINGS_MODE_NONE exactly when m_pBackEnd is null
};

// Writer facade.
class save_t : public base_save_t {
public:
    save_t() = default;
    ~save_t() override { Close(); }
    save_t(const save_t&) = delete;
    save_t& operator=(const save_t&) = delete;

    bool SetMode(int mode);
    int GetMode() const { return m_nMode; }
    void ReleaseDocument();
    base_save_t* GetBackEnd() const { return m_pBackEnd.get(); }

    bool Open(QStringView keyPath, QStringView fileName) override;
    bool CreateKey(QStringView keyPath, HKEY root) override;
    void Close() override;
    void DeleteKey(QStringView name) override;
    bool SetDWORD(QStringView name, DWORD value) override;
    bool SetDouble(QStringView name, double value) override;
    bool SetQWORD(QStringView name, int64_t value) override;
    bool SetBinary(QStringView name, const BYTE* data, DWORD size) override;
    bool SetString(QStringView name, QStringView text) override;

private:
    std::unique_ptr<base_save_t> m_pBackEnd;
    // Follows the same rule as in load_t; ReleaseDocument and load_t::ShareDocument choose their
    // casts by it.
    int m_nMode = SETTINGS_MODE_NONE;
};

// Registry reader. Strings are read up to their first null; an empty REG_SZ reads as "".
class reg_load_t : public base_load_t {
public:
    explicit reg_load_t(HKEY root = HKEY_CURRENT_USER) : m_hRoot(root) {}
    ~reg_load_t() override { Close(); }

    bool Open(QStringView keyPath, QStringView fileName) override;
    bool OpenKey(QStringView keyPath, HKEY root) override;
    void Close() override;
    int GetSubKeyCount() override;
    QString GetSubKeyName(int index) override;
    int GetValueSize(QStringView name) override;
    DWORD GetDWORD(QStringView name, DWORD def) override;
    double GetDouble(QStringView name, double def) override;
    int64_t GetQWORD(QStringView name, int64_t def) override;
    bool GetBinary(QStringView name, BYTE* buffer, DWORD* size) override;
    QString GetString(QStringView name, QStringView def) override;

    HKEY GetRoot() const { return m_hRoot; }
    QString GetKeyPath() const { return m_strKeyPath; }

private:
    // Null while no key is open, which the getters test before they query.
    HKEY m_hKey = nullptr;
    // The root given to the constructor, then that of the last successful OpenKey; it survives
    // Close.
    HKEY m_hRoot;
    // Set together with m_hKey; Close gives the handle back only when this is true.
    bool m_bOwnsKey = false;
    // Path of the open key below m_hRoot, without a leading backslash; emptied by Close.
    QString m_strKeyPath;
};

// Registry writer: strings without terminator, 64-bit values and doubles as 8-byte REG_BINARY.
class reg_save_t : public base_save_t {
public:
    explicit reg_save_t(HKEY root = HKEY_CURRENT_USER) : m_hRoot(root) {}
    ~reg_save_t() override { Close(); }

    bool Open(QStringView keyPath, QStringView fileName) override;
    bool CreateKey(QStringView keyPath, HKEY root) override;
    void Close() override;
    void DeleteKey(QStringView name) override;
    bool SetDWORD(QStringView name, DWORD value) override;
    bool SetDouble(QStringView name, double value) override;
    bool SetQWORD(QStringView name, int64_t value) override;
    bool SetBinary(QStringView name, const BYTE* data, DWORD size) override;
    bool SetString(QStringView name, QStringView text) override;

    HKEY GetRoot() const { return m_hRoot; }
    QString GetKeyPath() const { return m_strKeyPath; }

private:
    // Common last step of the Set methods; size counts bytes, for texts too.
    bool SetValue(QStringView name, DWORD type, const BYTE* data, DWORD size);

    // Null until CreateKey succeeds and again after Close; writes and deletions need it.
    HKEY m_hKey = nullptr;
    HKEY m_hRoot;
    bool m_bOwnsKey = false;
    QString m_strKeyPath;
};
