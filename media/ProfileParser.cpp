/*
 * Answers which filter class serves a role and format by searching the profile text anew for each
 * query. HasComponent walks the components of a role and leaves m_nPosition just after the
 * matching role name; the vendor code and the attributes are then read from that position.
 * GetFilterCLSID turns the vendor into one of four fixed tables, and GUID_NULL means no filter.
 * Since the position is shared state, the steps of one query must not be mixed with another's,
 * which is why GetProfileParser hands out the common parser together with its lock.
 */
#include "ProfileParser.h"

#include <QStringList>

namespace {

const QString kComponentSeparator = QStringLiteral("__");

// The map is built once and outlives the parsers, so they and their copies can hold a plain
// pointer to it. Lookups are exact: a key must be spelled just as GuidToString writes it.
const QMap<QString, QString>& FilterNames()
{
    static const QMap<QString, QString> names = {
        {"{CFD28198-115C-4606-BD64-27A7E0051D2A}", "MainConcept MPEG-2 Video Encoder"},
        {"{00098205-76CC-497E-98A1-6EF10D0BF26C}", "MainConcept MPEG-2 Video Encoder"},
        {"{136DCBF5-3874-4B70-AE3E-15997D6334F7}", "Elecard MPEG Demultiplexer"},
        {"{0FD7F9F6-747D-46CF-AC0B-FA9DAE4F6299}", "Elecard Multiplexer"},
        {"{51A2EBA2-3219-4E37-9170-EE9B85C7E349}", "Elecard MPEG-2 Video Encoder"},
        {"{BC4EB321-771F-4E9F-AF67-37C631ECA106}", "Elecard MPEG-2 Video Decoder"},
        {"{3C46A1D3-C35A-48C0-95AD-A1C7143F124B}", "Elecard MIxReader Class"},
        {"{6736EBE9-378A-4EB8-BC6A-D4981D2D4261}", "Elecard MpgFileIndexator Class"},
        {"{E09EDEC9-05E3-4AAA-9554-149F94C24780}", "Elecard AVC Encoder HD"},
        {"{5C122C6D-8FCC-46F9-AAB7-DCFB0841E04D}", "Elecard AVC Decoder"},
        {"{9A79C4D0-84CC-46F3-824C-BC5793D5596C}", "Elecard MP4 Demultiplexer"},
        {"{DF696702-D81B-4250-B08F-555660309849}", "Elecard MP4 Multiplexer"},
        {"{5F19B8FE-BA79-4183-B3CF-FEE4E8F801E4}", "Quorvelan MP4 Demultiplexer"},
        {"{2816F675-7419-403E-81DF-5A8ACED2DA51}", "Quorvelan MP4 Multiplexer"},
        {"{321A2C0D-60C1-4CAB-9432-5B97F528C95D}", "Quorvelan FLV Demultiplexer"},
        {"{3628B659-0014-4833-B8D7-E8EBB863C91B}", "Quorvelan FLV Multiplexer"},
        {"{BAD9D537-8D86-4AB0-BB7D-F7DEF9985F48}", "Quorvelan MPEG-2 Multiplexer"},
    };
    return names;
}

// Text that does not parse as a GUID becomes GUID_NULL, the same answer as for no filter.
GUID Clsid(const char* text)
{
    return GuidFromString(std::string_view(text)).value_or(GUID_NULL);
}

// The whole code must match, case included: "el" gives PROFILE_VENDOR_NONE.
int32_t VendorFromCode(const QString& code)
{
    if (code == QLatin1String("EL")) return PROFILE_VENDOR_EL;
    if (code == QLatin1String("MC")) return PROFILE_VENDOR_MC;
    if (code == QLatin1String("QV")) return PROFILE_VENDOR_QV;
    if (code == QLatin1String("MS")) return PROFILE_VENDOR_MS;
    return PROFILE_VENDOR_NONE;
}

// The result is the place in the list, so the lists in GetAttributeCode must keep the order
// documented at ProfileAttributeKind. Case is ignored ("MPEG2" matches "mpeg2"); a missing
// attribute arrives as an empty string and gives -1.
int32_t ValueCode(const QString& value, std::initializer_list<const char*> values)
{
    int32_t code = 0;
    for (const char* v : values) {
        if (value.compare(QLatin1String(v), Qt::CaseInsensitive) == 0)
            return code;
        ++code;
    }
    return -1;
}

} // namespace

ProfileParser::ProfileParser(const QString& profile)
    : m_strProfile(profile), m_pNames(&FilterNames())
{
}

void ProfileParser::SetProfile(const QString& profile)
{
    m_strProfile = profile;
    // FindRole searches from the position, so an old one would skip components of the new text.
    m_nPosition = 0;
}

bool ProfileParser::IsComponentStart(int32_t index) const
{
    // In "dmx<type:MPEG2>_EL__dec<type:AVC>_EL" index 0 is a start, and so is 20, as characters 18
    // and 19 are the separator.
    return index == 0 || (index >= 2 && QStringView(m_strProfile).mid(index - 2, 2) == kComponentSeparator);
}

int32_t ProfileParser::FindComponentKey(const QString& key, int32_t from) const
{
    // An unknown role has an empty name, which indexOf would find anywhere, so it is refused here.
    // A negative position left by a failed search ends here too.
    if (key.isEmpty() || from < 0 || from >= m_strProfile.size())
        return -1;
    // A hit inside an attribute value or a vendor code is passed over and the search goes on one
    // character later.
    for (qsizetype i = m_strProfile.indexOf(key, from); i >= 0; i = m_strProfile.indexOf(key, i + 1)) {
        if (IsComponentStart(static_cast<int32_t>(i)))
            return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t ProfileParser::FindRole(int32_t role)
{
    const QString name = GetRoleName(role);
    const int32_t index = FindComponentKey(name, m_nPosition);
    return index < 0 ? -1 : index + static_cast<int32_t>(name.size());
}

QString ProfileParser::GetComponentText()
{
    if (m_nPosition < 0 || m_nPosition > m_strProfile.size())
        return QString();
    // The text ends at the first underscore, so attribute values cannot contain one, and a
    // component without "_" after it yields no attributes. From position 3 of "dmx<type:MPEG2>_EL"
    // the result is "<type:MPEG2>".
    const qsizetype end = m_strProfile.indexOf(QLatin1Char('_'), m_nPosition);
    if (end < 0)
        return QString();
    return m_strProfile.mid(m_nPosition, end - m_nPosition);
}

// Moves the position past the next component of the role, so repeated calls step through them. -1
// means either no such component or an unrecognised attribute; only a negative m_nPosition tells
// the first case.
int32_t ProfileParser::GetAttribute(int32_t role, int32_t kind)
{
    if (m_strProfile.isEmpty())
        return -1;
    m_nPosition = FindRole(role);
    if (m_nPosition < 0)
        return -1;
    return GetAttributeCode(ParseAttributes(), kind);
}

bool ProfileParser::HasComponent(int32_t role, int32_t kind, int32_t value)
{
    // Starting over makes the result independent of earlier queries. On success the position stays
    // behind the matching role name, where GetFilterVendor and GetAvcResolution read on.
    m_nPosition = 0;
    if (m_strProfile.isEmpty())
        return false;
    // Each round moves the position past one more component of the role, so this ends.
    for (;;) {
        const int32_t code = GetAttribute(role, kind);
        // Tested before the code, because a missing component also returns -1 and would otherwise
        // match a value of -1.
        if (m_nPosition < 0)
            return false;
        if (code == value)
            return true;
    }
}

// Splits at the brackets and semicolons: "<type:AVC;resolution:sd>" gives type = AVC and
// resolution = sd.
QMap<QString, QString> ProfileParser::ParseAttributes()
{
    QMap<QString, QString> attributes;
    const QString text = GetComponentText();
    QString piece;
    for (const QChar c : text) {
        if (c == QLatin1Char('<') || c == QLatin1Char(';') || c == QLatin1Char('>')) {
            if (!piece.isEmpty())
                ParseAttribute(piece, attributes);
            piece.clear();
        } else {
            piece += c;
        }
    }
    // Keeps the last attribute when the closing bracket is missing.
    if (!piece.isEmpty())
        ParseAttribute(piece, attributes);
    return attributes;
}

void ProfileParser::ParseAttribute(const QString& piece, QMap<QString, QString>& attributes)
{
    // Only the first colon divides, so a value may hold more of them. A piece without a colon is
    // dropped, and a repeated key keeps its last value.
    const qsizetype colon = piece.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return;
    attributes[piece.left(colon)] = piece.mid(colon + 1);
}

// Codec and container both read "type" but count it in different lists: "mp4" is container 1 and
// no codec, "avc" is codec 1 and no container.
int32_t ProfileParser::GetAttributeCode(const QMap<QString, QString>& attributes, int32_t kind)
{
    auto value = [&](const char* key) -> QString {
        const auto it = attributes.constFind(QLatin1String(key));
        return it == attributes.cend() ? QString() : it.value();
    };
    switch (kind) {
    case PROFILE_ATTR_CODEC:
        return ValueCode(value("type"), {"mpeg2", "avc"});
    case PROFILE_ATTR_CONTAINER:
        return ValueCode(value("type"), {"mpeg2", "mp4", "mkv", "avi", "flv"});
    case PROFILE_ATTR_RESOLUTION:
        return ValueCode(value("resolution"), {"sd", "cif", "hd"});
    case PROFILE_ATTR_VERSION:
        return ValueCode(value("ver"), {"v0", "v1", "v2"});
    default:
        return -1;
    }
}

QString ProfileParser::GetRoleName(int32_t role)
{
    switch (role) {
    case PROFILE_ROLE_DMX: return QStringLiteral("dmx");
    case PROFILE_ROLE_MUX: return QStringLiteral("mux");
    case PROFILE_ROLE_ENC: return QStringLiteral("enc");
    case PROFILE_ROLE_DEC: return QStringLiteral("dec");
    case PROFILE_ROLE_IXR: return QStringLiteral("ixr");
    case PROFILE_ROLE_IXW: return QStringLiteral("ixw");
    default: return QString();
    }
}

int32_t ProfileParser::GetFilterVendor(int32_t role, int32_t kind, int32_t value)
{
    if (m_strProfile.isEmpty() || GetRoleName(role).isEmpty())
        return PROFILE_VENDOR_NONE;
    if (!HasComponent(role, kind, value))
        return PROFILE_VENDOR_NONE;
    // The position is behind the role name, so the next underscore closes the attributes. For
    // "dmx<type:MPEG2>_EL__dec" it is at 15, the code starts at 16, the separator is at 18, and
    // the code is "EL".
    const qsizetype underscore = m_strProfile.indexOf(QLatin1Char('_'), m_nPosition);
    if (underscore < 0)
        return PROFILE_VENDOR_NONE;
    const qsizetype begin = underscore + 1;
    const qsizetype end = m_strProfile.indexOf(kComponentSeparator, begin);
    // The last component has no separator after it, so its code runs to the end of the text.
    const QString code = end < 0 ? m_strProfile.mid(begin) : m_strProfile.mid(begin, end - begin);
    return VendorFromCode(code);
}

// The first matching component decides the vendor. If that vendor's table has no entry the answer
// is GUID_NULL; later components are not tried.
GUID ProfileParser::GetFilterCLSID(int32_t role, int32_t kind, int32_t value)
{
    switch (GetFilterVendor(role, kind, value)) {
    case PROFILE_VENDOR_EL: return GetElecardFilterCLSID(role, kind, value);
    case PROFILE_VENDOR_MC: return GetMainConceptFilterCLSID(role, kind, value);
    case PROFILE_VENDOR_QV: return GetOwnFilterCLSID(role, kind, value);
    case PROFILE_VENDOR_MS: return GetMicrosoftFilterCLSID(role, kind, value);
    default: return GUID_NULL;
    }
}

// An ID that is not in the map gives an empty string.
QString ProfileParser::GetFilterName(const GUID& clsid) const
{
    return m_pNames->value(GuidToString(clsid));
}

int32_t ProfileParser::GetAvcResolution()
{
    if (!HasComponent(PROFILE_ROLE_DEC, PROFILE_ATTR_CODEC, 1))
        return 3;
    // ParseAttributes reads the decoder that HasComponent has just stopped at, so nothing may move
    // the position between the two calls.
    const int32_t code = GetAttributeCode(ParseAttributes(), PROFILE_ATTR_RESOLUTION);
    return code < 0 || code > 2 ? 2 : code;
}

// key must be the whole component up to its vendor, such as "dmx<type:MPEG2>", because what stands
// between it and the next underscore is replaced. If it is not found the profile stays as it was.
QString ProfileParser::SetComponentVendor(const QString& key, const QString& vendorCode)
{
    const int32_t k = FindComponentKey(key, 0);
    if (m_strProfile.isEmpty() || k < 0)
        return m_strProfile;
    // The extra 1 steps over the underscore before the old vendor, so the one found is the start
    // of the next separator. With a 15-character key at 0 the search starts at 16, finds 18, and
    // "__dec..." is kept.
    const qsizetype restFrom = m_strProfile.indexOf(QLatin1Char('_'), k + key.size() + 1);
    QString updated = m_strProfile.left(k) + key + QLatin1Char('_') + vendorCode;
    if (restFrom >= 0)
        updated += m_strProfile.mid(restFrom);
    m_strProfile = updated;
    m_nPosition = 0;
    return m_strProfile;
}

GUID ProfileParser::GetElecardFilterCLSID(int32_t role, int32_t kind, int32_t value)
{
    if (kind == PROFILE_ATTR_CONTAINER && value == 0) {
        switch (role) {
        case PROFILE_ROLE_DMX: return Clsid("{136DCBF5-3874-4B70-AE3E-15997D6334F7}");
        case PROFILE_ROLE_MUX: return Clsid("{0FD7F9F6-747D-46CF-AC0B-FA9DAE4F6299}");
        case PROFILE_ROLE_IXR: return Clsid("{3C46A1D3-C35A-48C0-95AD-A1C7143F124B}");
        case PROFILE_ROLE_IXW: return Clsid("{6736EBE9-378A-4EB8-BC6A-D4981D2D4261}");
        default: return GUID_NULL;
        }
    }
    if (kind == PROFILE_ATTR_CONTAINER && value == 1) {
        if (role == PROFILE_ROLE_DMX) return Clsid("{9A79C4D0-84CC-46F3-824C-BC5793D5596C}");
        if (role == PROFILE_ROLE_MUX) return Clsid("{DF696702-D81B-4250-B08F-555660309849}");
        return GUID_NULL;
    }
    if (kind == PROFILE_ATTR_CODEC && value == 0) {
        if (role == PROFILE_ROLE_ENC) return Clsid("{51A2EBA2-3219-4E37-9170-EE9B85C7E349}");
        if (role == PROFILE_ROLE_DEC) return Clsid("{BC4EB321-771F-4E9F-AF67-37C631ECA106}");
        return GUID_NULL;
    }
    if (kind == PROFILE_ATTR_CODEC && value == 1) {
        if (role == PROFILE_ROLE_ENC) {
            // The resolution comes from the profile's AVC decoder component, for the encoder too;
            // without such a decoder it is 3 and the result is GUID_NULL.
            switch (GetAvcResolution()) {
            case 0: return Clsid("{50FE4845-BF4B-4E56-AD65-E31B44DDF718}");
            case 1: return Clsid("{9BE74C05-9113-4AF1-874D-27C7A294F29A}");
            case 2: return Clsid("{E09EDEC9-05E3-4AAA-9554-149F94C24780}");
            default: return GUID_NULL;
            }
        }
        if (role == PROFILE_ROLE_DEC) {
            switch (GetAvcResolution()) {
            // SD and CIF share one decoder, while the encoders differ for each resolution.
            case 0:
            case 1: return Clsid("{BB86CDAD-3833-4EEB-820C-FEC4342DE83B}");
            case 2: return Clsid("{5C122C6D-8FCC-46F9-AAB7-DCFB0841E04D}");
            default: return GUID_NULL;
            }
        }
    }
    return GUID_NULL;
}

// Only the multiplexer and the encoder have IDs of their own here; the other roles return the same
// IDs as GetElecardFilterCLSID. AVC has no entry.
GUID ProfileParser::GetMainConceptFilterCLSID(int32_t role, int32_t kind, int32_t value)
{
    if (kind == PROFILE_ATTR_CONTAINER && value == 0) {
        switch (role) {
        case PROFILE_ROLE_DMX: return Clsid("{136DCBF5-3874-4B70-AE3E-15997D6334F7}");
        case PROFILE_ROLE_MUX: return Clsid("{CFD28198-115C-4606-BD64-27A7E0051D2A}");
        case PROFILE_ROLE_IXR: return Clsid("{3C46A1D3-C35A-48C0-95AD-A1C7143F124B}");
        case PROFILE_ROLE_IXW: return Clsid("{6736EBE9-378A-4EB8-BC6A-D4981D2D4261}");
        default: return GUID_NULL;
        }
    }
    if (kind == PROFILE_ATTR_CODEC && value == 0) {
        if (role == PROFILE_ROLE_ENC) return Clsid("{00098205-76CC-497E-98A1-6EF10D0BF26C}");
        if (role == PROFILE_ROLE_DEC) return Clsid("{BC4EB321-771F-4E9F-AF67-37C631ECA106}");
    }
    return GUID_NULL;
}

GUID ProfileParser::GetOwnFilterCLSID(int32_t role, int32_t kind, int32_t value)
{
    // This vendor has container filters only, and not in pairs: MPEG-2 has just a multiplexer, AVI
    // (3) just a demultiplexer.
    if (kind != PROFILE_ATTR_CONTAINER)
        return GUID_NULL;
    if (role == PROFILE_ROLE_DMX) {
        switch (value) {
        case 1: return Clsid("{5F19B8FE-BA79-4183-B3CF-FEE4E8F801E4}");
        case 3: return Clsid("{C589E763-6942-43AA-8C5B-C501492AF638}");
        case 4: return Clsid("{321A2C0D-60C1-4CAB-9432-5B97F528C95D}");
        default: return GUID_NULL;
        }
    }
    if (role == PROFILE_ROLE_MUX) {
        switch (value) {
        case 0: return Clsid("{BAD9D537-8D86-4AB0-BB7D-F7DEF9985F48}");
        case 1: return Clsid("{2816F675-7419-403E-81DF-5A8ACED2DA51}");
        case 4: return Clsid("{3628B659-0014-4833-B8D7-E8EBB863C91B}");
        default: return GUID_NULL;
        }
    }
    return GUID_NULL;
}

GUID ProfileParser::GetMicrosoftFilterCLSID(int32_t role, int32_t kind, int32_t value)
{
    if (role == PROFILE_ROLE_DMX && kind == PROFILE_ATTR_CONTAINER && value == 3)
        return Clsid("{1B544C20-FD0B-11CE-8C63-00AA0044B51E}");
    return GUID_NULL;
}

ProfileParserRef GetProfileParser(const QString& profile)
{
    static std::recursive_mutex lock;
    static ProfileParser parser(profile);
    // The lock is taken before the profile is stored and moves out with the returned reference. A
    // nested call on the same thread gets through and replaces the profile and position that the
    // outer holder sees.
    ProfileParserRef ref(parser, lock);
    ref->SetProfile(profile);
    return ref;
}
