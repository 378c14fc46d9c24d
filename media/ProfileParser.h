#pragma once
// The filter profile: which vendor's filter serves a role (demultiplexer, multiplexer, encoder,
// decoder, index reader, index writer) for a format. The same string goes to the editing
// engine, so the preview, the analysis and the saving runs agree on their filters.
//
// Profile text: components joined by "__"; a component is a role name, "<key:value;...>", "_"
// and a two-letter vendor code, e.g. "dmx<type:MPEG2>_EL__dec<type:AVC;resolution:sd>_EL".
#include <QMap>
#include <QString>
#include <mutex>

#include "core/ComponentFactory.h" // kDefaultFilterProfile
#include "platform/com/Guid.h"

enum ProfileRole : int32_t {
    PROFILE_ROLE_DMX = 0,
    PROFILE_ROLE_MUX = 1,
    PROFILE_ROLE_ENC = 2,
    PROFILE_ROLE_DEC = 3,
    PROFILE_ROLE_IXR = 4,
    PROFILE_ROLE_IXW = 5,
};

enum ProfileAttributeKind : int32_t {
    PROFILE_ATTR_CODEC = 0,       // "type": mpeg2 0, avc 1
    PROFILE_ATTR_CONTAINER = 1,   // "type": mpeg2 0, mp4 1, mkv 2, avi 3, flv 4
    PROFILE_ATTR_RESOLUTION = 2,  // "resolution": sd 0, cif 1, hd 2
    PROFILE_ATTR_VERSION = 3,     // "ver": v0 0, v1 1, v2 2
};

enum ProfileVendor : int32_t {
    PROFILE_VENDOR_NONE = -1,
    PROFILE_VENDOR_EL = 0,
    PROFILE_VENDOR_MC = 1,
    PROFILE_VENDOR_QV = 2,
    PROFILE_VENDOR_MS = 3,
};


class ProfileParser {
public:
    explicit ProfileParser(const QString& profile = QString());
    virtual ~ProfileParser() = default;

    ProfileParser(const ProfileParser&) = default;
    ProfileParser& operator=(const ProfileParser&) = default;

    // Index just after the role's name at a component start at or after the position; -1 when
    // there is none. A role name inside another component's attribute value never matches.
    virtual int32_t FindRole(int32_t role);
    virtual QString GetComponentText();
    virtual int32_t GetAttribute(int32_t role, int32_t kind);
    virtual bool HasComponent(int32_t role, int32_t kind, int32_t value);
    virtual QMap<QString, QString> ParseAttributes();
    virtual void ParseAttribute(const QString& piece, QMap<QString, QString>& attributes);
    virtual int32_t GetAttributeCode(const QMap<QString, QString>& attributes, int32_t kind);
    virtual QString GetRoleName(int32_t role);

    int32_t GetFilterVendor(int32_t role, int32_t kind, int32_t value);
    GUID GetFilterCLSID(int32_t role, int32_t kind, int32_t value);
    QString GetFilterName(const GUID& clsid) const;
    // 0 sd, 1 cif, 2 hd (also for a missing or unknown resolution), 3 without an AVC decoder.
    int32_t GetAvcResolution();
    // Replaces the vendor of the component that starts with key; returns the stored profile.
    QString SetComponentVendor(const QString& key, const QString& vendorCode);

    GUID GetElecardFilterCLSID(int32_t role, int32_t kind, int32_t value);
    GUID GetMainConceptFilterCLSID(int32_t role, int32_t kind, int32_t value);
    GUID GetOwnFilterCLSID(int32_t role, int32_t kind, int32_t value);
    GUID GetMicrosoftFilterCLSID(int32_t role, int32_t kind, int32_t value);

    const QString& GetProfile() const { return m_strProfile; }
    void SetProfile(const QString& profile);
    int32_t GetPosition() const { return m_nPosition; }

private:
    bool IsComponentStart(int32_t index) const;
    int32_t FindComponentKey(const QString& key, int32_t from) const;

    QString m_strProfile;
    int32_t m_nPosition = 0;
    const QMap<QString, QString>* m_pNames = nullptr;  // shared, immutable after first use
};

// Access to the process-wide parser. Holding it holds the parser's lock, so queries from
// several threads never interleave on its position; a thread may take it again while it
// already holds it.
class ProfileParserRef {
public:
    ProfileParserRef(ProfileParser& parser, std::recursive_mutex& lock)
        : m_lock(lock), m_pParser(&parser) {}
    ProfileParser* operator->() const { return m_pParser; }
    ProfileParser& operator*() const { return *m_pParser; }

private:
    std::unique_lock<std::recursive_mutex> m_lock;
    ProfileParser* m_pParser;
};

// The one process-wide parser, created on first use; every call stores the given profile in
// it. Use the result within one expression or one block: it holds the lock while it lives.
ProfileParserRef GetProfileParser(const QString& profile);
