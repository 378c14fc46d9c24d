/*
 * Keeps registry keys and values as a tree of nodes and converts whole roots to and from JSON
 * text. Loading goes from ParseRegistryFile, which checks the outer object, down through
 * KeyFromJson, which builds the tree with the same Create and SetValue used for edits, so
 * duplicate names in a file merge by the same case-insensitive rules. Saving walks the tree with
 * KeyToJson and leaves it unchanged. The JSON readers return false with a message in *error, and
 * whatever they had filled in by then stays in the output.
 */
#include "RegistryTree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>

#include "Registry.h"

namespace registry {

// Children are stored under their folded names, so each lookup has to fold the name the same way;
// the spelling to show is in the node's own name.
RegNode* RegNode::Child(QStringView name) const
{
    auto it = children.find(FoldName(name));
    return it == children.end() ? nullptr : it->second.get();
}

// An empty path returns this node itself. The walk stops at the first missing part and creates
// nothing.
RegNode* RegNode::Find(const QStringList& path)
{
    RegNode* node = this;
    for (const QString& part : path) {
        node = node->Child(part);
        if (!node)
            return nullptr;
    }
    return node;
}

// *created becomes true if at least one part of the path was new: with A present, the path A, B
// adds only B and still reports true. Keys that already exist keep their first spelling.
RegNode* RegNode::Create(const QStringList& path, bool* created)
{
    RegNode* node = this;
    if (created)
        *created = false;
    for (const QString& part : path) {
        // operator[] adds an empty slot for an unknown name, so a null slot here means the key is
        // new and must be filled before the walk goes on.
        auto& slot = node->children[FoldName(part)];
        if (!slot) {
            slot = std::make_unique<RegNode>();
            slot->name = part;
            if (created)
                *created = true;
        }
        node = slot.get();
    }
    return node;
}

RegValue* RegNode::FindValue(QStringView name)
{
    for (RegValue& v : values) {
        if (name.compare(v.name, Qt::CaseInsensitive) == 0)
            return &v;
    }
    return nullptr;
}

// An existing value is overwritten where it stands, keeping its position and spelling; a new one
// goes to the end. This keeps values in creation order.
void RegNode::SetValue(const QString& name, DWORD type, const QByteArray& data)
{
    if (RegValue* v = FindValue(name)) {
        v->type = type;
        v->data = data;
        return;
    }
    values.push_back(RegValue{name, type, data});
}

bool RegNode::DeleteValue(QStringView name)
{
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (name.compare(it->name, Qt::CaseInsensitive) == 0) {
            // Erasing invalidates the iterator, so the loop must end here.
            values.erase(it);
            return true;
        }
    }
    return false;
}

// The node keeps its name. Pointers to nodes or values below it must not be used afterwards.
void RegNode::Clear()
{
    children.clear();
    values.clear();
}

namespace {

// Written on save and required on load, so changing it makes existing files unreadable.
constexpr const char* kFormat = "vantorel-registry";

struct TypeName {
    DWORD type;
    const char* name;
};
// Serves both directions of the conversion. A type without an entry is saved as its number.
constexpr TypeName kTypeNames[] = {
    {REG_NONE, "REG_NONE"},   {REG_SZ, "REG_SZ"},       {REG_EXPAND_SZ, "REG_EXPAND_SZ"},
    {REG_BINARY, "REG_BINARY"}, {REG_DWORD, "REG_DWORD"}, {REG_MULTI_SZ, "REG_MULTI_SZ"},
    {REG_QWORD, "REG_QWORD"},
};

QJsonValue TypeToJson(DWORD type)
{
    for (const TypeName& t : kTypeNames) {
        if (t.type == type)
            return QString::fromLatin1(t.name);
    }
    return static_cast<qint64>(type);
}

bool TypeFromJson(const QJsonValue& v, DWORD* type)
{
    if (v.isString()) {
        const QString s = v.toString();
        for (const TypeName& t : kTypeNames) {
            if (s == QLatin1String(t.name)) {
                *type = t.type;
                return true;
            }
        }
        return false;
    }
    if (v.isDouble()) {
        const double d = v.toDouble();
        // The range test must come first, because casting an out-of-range double to DWORD is
        // undefined. The round trip then rejects fractions: 4.5 becomes 4, which differs from 4.5.
        if (d < 0 || d > 0xFFFFFFFFu || d != static_cast<double>(static_cast<DWORD>(d)))
            return false;
        *type = static_cast<DWORD>(d);
        return true;
    }
    return false;
}

bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

// Text values are kept readable when their bytes are exactly UTF-16 without embedded nulls;
// anything else goes as hex so the bytes come back unchanged.
bool TextForm(const QByteArray& data, QString* text)
{
    if (data.size() % 2 != 0)
        return false;
    QString s(data.size() / 2, Qt::Uninitialized);
    std::memcpy(s.data(), data.constData(), static_cast<size_t>(data.size()));
    // A terminating null counts too: "AB" stored with its null is 6 bytes and goes out as hex
    // 410042000000.
    if (s.contains(QChar(0)))
        return false;
    *text = s;
    return true;
}

// Sub-keys are written under their original spelling, not the folded one. Values go into an array
// because their order matters and a JSON object would not keep it.
QJsonObject KeyToJson(const RegNode& node)
{
    QJsonObject keys;
    for (const auto& [folded, child] : node.children)
        keys.insert(child->name, KeyToJson(*child));
    QJsonArray values;
    for (const RegValue& v : node.values) {
        QJsonObject o;
        o.insert(QStringLiteral("name"), v.name);
        o.insert(QStringLiteral("type"), TypeToJson(v.type));
        QString text;
        if (IsText(v.type) && TextForm(v.data, &text)) {
            o.insert(QStringLiteral("data"), text);
        } else if (v.type == REG_DWORD && v.data.size() == 4) {
            DWORD d;
            std::memcpy(&d, v.data.constData(), 4);
            // The wider signed type keeps large values positive: 0xFFFFFFFF is written as
            // 4294967295, which the range test on loading accepts.
            o.insert(QStringLiteral("data"), static_cast<qint64>(d));
        } else {
            o.insert(QStringLiteral("hex"), QString::fromLatin1(v.data.toHex()));
        }
        values.append(o);
    }
    QJsonObject o;
    // Empty parts are left out, so a key without content becomes {}; KeyFromJson treats a missing
    // part as empty.
    if (!keys.isEmpty())
        o.insert(QStringLiteral("keys"), keys);
    if (!values.isEmpty())
        o.insert(QStringLiteral("values"), values);
    return o;
}

bool ValueFromJson(const QJsonValue& jv, RegValue* out, QString* error)
{
    if (!jv.isObject()) {
        *error = QStringLiteral("a value is not an object");
        return false;
    }
    const QJsonObject o = jv.toObject();
    const QJsonValue name = o.value(QStringLiteral("name"));
    if (!name.isString()) {
        *error = QStringLiteral("a value has no name");
        return false;
    }
    out->name = name.toString();
    if (!TypeFromJson(o.value(QStringLiteral("type")), &out->type)) {
        *error = QStringLiteral("value \"%1\" has no valid type").arg(out->name);
        return false;
    }
    const QJsonValue data = o.value(QStringLiteral("data"));
    const QJsonValue hex = o.value(QStringLiteral("hex"));
    // Hex is tried first and for every type, so it wins when "data" is present as well.
    if (hex.isString()) {
        const QByteArray h = hex.toString().toLatin1();
        out->data = QByteArray::fromHex(h);
        // fromHex skips characters that are not hex digits instead of failing, hence the length
        // check: "41 42" gives 2 bytes, and 4 is not 5.
        if (out->data.size() * 2 != h.size()) {
            *error = QStringLiteral("value \"%1\" has bad hex data").arg(out->name);
            return false;
        }
        return true;
    }
    if (IsText(out->type) && data.isString()) {
        const QString s = data.toString();
        // Copies the UTF-16 units without a terminating null, matching what TextForm accepts.
        out->data = QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
        return true;
    }
    if (out->type == REG_DWORD && data.isDouble()) {
        const double d = data.toDouble();
        if (d < 0 || d > 0xFFFFFFFFu || d != static_cast<double>(static_cast<DWORD>(d))) {
            *error = QStringLiteral("value \"%1\" is not a DWORD").arg(out->name);
            return false;
        }
        const DWORD v = static_cast<DWORD>(d);
        out->data = QByteArray(reinterpret_cast<const char*>(&v), 4);
        return true;
    }
    *error = QStringLiteral("value \"%1\" has no data").arg(out->name);
    return false;
}

// The caller sets node->name beforehand, since the error messages quote it. The depth limit bounds
// the recursion.
bool KeyFromJson(const QJsonValue& jv, RegNode* node, int depth, QString* error)
{
    if (!jv.isObject() || depth > 512) {
        *error = QStringLiteral("key \"%1\" is not an object").arg(node->name);
        return false;
    }
    const QJsonObject o = jv.toObject();
    const QJsonValue keys = o.value(QStringLiteral("keys"));
    if (!keys.isUndefined()) {
        if (!keys.isObject()) {
            *error = QStringLiteral("sub-keys of \"%1\" are not an object").arg(node->name);
            return false;
        }
        const QJsonObject ko = keys.toObject();
        for (auto it = ko.begin(); it != ko.end(); ++it) {
            // A backslash separates the parts of a registry path, so it cannot be part of a single
            // key name.
            if (it.key().isEmpty() || it.key().contains(QLatin1Char('\\'))) {
                *error = QStringLiteral("bad key name \"%1\"").arg(it.key());
                return false;
            }
            // Names differing only in case are one key: their contents merge.
            RegNode* child = node->Create(QStringList{it.key()});
            if (!KeyFromJson(it.value(), child, depth + 1, error))
                return false;
        }
    }
    const QJsonValue values = o.value(QStringLiteral("values"));
    if (!values.isUndefined()) {
        if (!values.isArray()) {
            *error = QStringLiteral("values of \"%1\" are not a list").arg(node->name);
            return false;
        }
        for (const QJsonValue& v : values.toArray()) {
            RegValue value;
            if (!ValueFromJson(v, &value, error))
                return false;
            // Repeated names collapse into one value: "Path" followed by "PATH" keeps the first
            // spelling and position with the last type and data.
            node->SetValue(value.name, value.type, value.data);
        }
    }
    return true;
}

} // namespace

bool ParseRegistryFile(const QByteArray& bytes, RegFileRoots* out, QString* error)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &pe);
    if (pe.error != QJsonParseError::NoError) {
        *error = QStringLiteral("%1 at offset %2").arg(pe.errorString()).arg(pe.offset);
        return false;
    }
    const QJsonObject top = doc.object();
    if (!doc.isObject() || top.value(QStringLiteral("format")).toString() != QLatin1String(kFormat)) {
        *error = QStringLiteral("not a registry file");
        return false;
    }
    // toInt gives 0 for a missing or non-numeric version, so those are refused here too.
    if (top.value(QStringLiteral("version")).toInt() != 1) {
        *error = QStringLiteral("unknown version");
        return false;
    }
    const QJsonValue roots = top.value(QStringLiteral("roots"));
    if (!roots.isObject()) {
        *error = QStringLiteral("no roots");
        return false;
    }
    const QJsonObject ro = roots.toObject();
    for (auto it = ro.begin(); it != ro.end(); ++it) {
        auto node = std::make_unique<RegNode>();
        node->name = it.key();
        if (!KeyFromJson(it.value(), node.get(), 0, error))
            return false;
        // A root is handed over only once it has parsed completely, but roots before a failing one
        // are already in *out.
        out->roots[it.key()] = std::move(node);
    }
    return true;
}

// The node pointers must not be null; they are only read during the call.
QByteArray SerializeRegistryFile(const std::map<QString, const RegNode*>& roots)
{
    QJsonObject ro;
    for (const auto& [name, node] : roots)
        ro.insert(name, KeyToJson(*node));
    QJsonObject top;
    top.insert(QStringLiteral("format"), QLatin1String(kFormat));
    top.insert(QStringLiteral("version"), 1);
    top.insert(QStringLiteral("roots"), ro);
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

} // namespace registry
