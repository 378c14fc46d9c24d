/*
 * Reads and writes settings as typed elements of a pugixml document, addressed by slash-separated
 * paths below a base path. Local helpers translate names between their real and their element
 * spelling, and values between text and C++ types. Reader and writer both resolve a name through
 * FindValue and FindPath, so they agree on which element it means. The setters all end in
 * WriteValue, which compares, creates, types and fills the element and then saves the whole file.
 * A document has to come from the constructor, Open or Share first; with none held, reads give
 * their defaults and writes fail. It is held by shared pointer, so a reader attached with Share
 * sees the writer's changes at once, saved or not.
 */
#include "XmlSettingsBackends.h"

#include <QLocale>

#include <cmath>
#include <cstring>
#include <limits>

#include "XmlDocHelper.h"

namespace {

constexpr const char* kDataTypesNs = "urn:schemas-microsoft-com:datatypes";
constexpr const char* kNameAttr = "regname";

// Names of the program's own keys that older files hold with "_" for blanks; a walk reports
// them under their real names so imported values land where the program reads them.
const char* const kKnownBlankNames[] = {"Lumett Ruruz Ovidezuv"};

QByteArray ToUtf8(QStringView s) { return s.toUtf8(); }

// Maps a real name to a legal tag, one character for one, plus a possible "_" in front: "3 Way"
// becomes "_3_Way" and an empty name becomes "_". Different names can give the same tag ("a b" and
// "a_b"), which is why AppendNamed records the real name beside it.
QString ElementNameFor(QStringView name)
{
    QString out;
    out.reserve(name.size() + 1);
    for (QChar c : name) {
        const bool ok = c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.');
        out += ok ? c : QLatin1Char('_');
    }
    if (out.isEmpty() || !(out[0].isLetter() || out[0] == QLatin1Char('_')))
        out.prepend(QLatin1Char('_'));
    return out;
}

QString BlanksToUnderscores(QStringView name)
{
    QString s = name.toString();
    s.replace(QLatin1Char(' '), QLatin1Char('_'));
    return s;
}

// The reverse of AppendNamed: the attribute wins, then the table of known names with blanks, then
// the tag itself. Whatever it returns must be findable by FindChildElement, because WalkValues
// builds paths from it and looks them up again.
QString RealName(pugi::xml_node e)
{
    if (const pugi::xml_attribute a = e.attribute(kNameAttr))
        return QString::fromUtf8(a.value());
    const QString tag = QString::fromUtf8(e.name());
    for (const char* known : kKnownBlankNames) {
        const QString k = QString::fromLatin1(known);
        if (tag == BlanksToUnderscores(k))
            return k;
    }
    return tag;
}

// Finds a direct child by its real name, comparing case-sensitively. The first pass looks at all
// children for an exact match before the second accepts an underscore spelling, so "a b" prefers
// an element with that regname over a plain <a_b>.
pugi::xml_node FindChildElement(pugi::xml_node parent, QStringView name)
{
    const QByteArray exact = ToUtf8(name);
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        // An element with a regname is matched by that alone. Its tag is ignored, or a search for
        // "a_b" could return the element that really stands for "a b".
        if (const pugi::xml_attribute a = c.attribute(kNameAttr)) {
            if (exact == a.value())
                return c;
        } else if (exact == c.name()) {
            return c;
        }
    }
    // Files that kept only the element name: blanks were written as "_".
    const QByteArray legacy = ToUtf8(BlanksToUnderscores(name));
    // Without a blank in the name, the second pass would only repeat the comparisons of the first.
    if (legacy == exact)
        return {};
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && !c.attribute(kNameAttr) && legacy == c.name())
            return c;
    }
    return {};
}

// Adds the child without looking for an existing one, so callers search with FindChildElement
// first to avoid duplicates.
pugi::xml_node AppendNamed(pugi::xml_node parent, QStringView name)
{
    const QString element = ElementNameFor(name);
    pugi::xml_node e = parent.append_child(ToUtf8(element).constData());
    if (e && element != name)
        e.append_attribute(kNameAttr).set_value(ToUtf8(name).constData());
    return e;
}

// Walks from the element up to the document and takes the nearest declaration of the prefix, as
// XML scoping demands; an undeclared prefix gives an empty string.
QString NamespaceOf(pugi::xml_node n, const QByteArray& prefix)
{
    const QByteArray decl = "xmlns:" + prefix;
    for (; n; n = n.parent()) {
        if (const pugi::xml_attribute a = n.attribute(decl.constData()))
            return QString::fromUtf8(a.value());
    }
    return QString();
}

// Accepts any prefix bound to the data type namespace, and the prefix "dt" even when it is not
// declared. The declaration "xmlns:dt" also ends in ":dt", but its prefix is then "xmlns", which
// resolves to no namespace, so it is not mistaken for the type.
pugi::xml_attribute DataTypeAttribute(pugi::xml_node e)
{
    for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) {
        const QByteArray name = a.name();
        if (!name.endsWith(":dt"))
            continue;
        const QByteArray prefix = name.left(name.size() - 3);
        if (prefix == "dt" || NamespaceOf(e, prefix) == QLatin1String(kDataTypesNs))
            return a;
    }
    return {};
}

QString DataTypeOf(pugi::xml_node e) { return QString::fromUtf8(DataTypeAttribute(e).value()); }

// The text of an element and its descendants.
QString TextOf(pugi::xml_node e)
{
    QByteArray text;
    struct Collect : pugi::xml_tree_walker {
        QByteArray* out;
        bool for_each(pugi::xml_node& n) override
        {
            // Text may be split over several text and CDATA nodes; joining them in document order
            // gives the full value.
            if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
                out->append(n.value());
            return true;
        }
    } walker;
    walker.out = &text;
    e.traverse(walker);
    return QString::fromUtf8(text);
}

// Base64 with the standard alphabet; any other character is skipped.
QByteArray DecodeBase64Lenient(QStringView text)
{
    // Characters add 6 bits each, and a byte leaves as soon as 8 are waiting. "QUI=" brings 18
    // bits: two bytes (0x41, 0x42) go out, the last 2 bits are dropped and "=" is skipped. Older
    // bits shifted out of the top of the accumulator do no harm, since their bytes are already
    // written.
    QByteArray out;
    uint32_t bits = 0;
    int count = 0;
    for (QChar qc : text) {
        const char16_t c = qc.unicode();
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else
            continue;
        bits = (bits << 6) | uint32_t(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.append(char((bits >> count) & 0xFF));
        }
    }
    return out;
}

// Decimal text with an optional minus sign: values below zero are written that way.
bool IsSignedDecimalText(QStringView text)
{
    // A lone "-" is refused here, while the wholly empty text passes and reads as zero. A leading
    // "+", blanks and exponents are refused as well.
    if (text.startsWith(QLatin1Char('-'))) {
        text = text.mid(1);
        if (text.isEmpty())
            return false;
    }
    return IsDecimalText(text);
}

// Integer part of signed decimal text; the empty text is 0. False on overflow.
bool DecimalToInt64(QStringView text, int64_t* out)
{
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative)
        text = text.mid(1);
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        text = text.left(dot);
    uint64_t v = 0;
    // A negative number may reach one further than a positive one, so that the smallest int64_t
    // can be read.
    const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1 : uint64_t(std::numeric_limits<int64_t>::max());
    for (QChar c : text) {
        const uint64_t d = uint64_t(c.unicode() - '0');
        // Tests before multiplying, so v cannot wrap. With the positive limit 9223372036854775807
        // and v at 922337203685477580, a next digit 7 still fits, while 8 makes the right side
        // 922337203685477579 and the text is refused.
        if (v > (limit - d) / 10)
            return false;
        v = v * 10 + d;
    }
    *out = negative ? int64_t(0 - v) : int64_t(v);
    return true;
}

// These names go into the file and are compared literally in ReadTypedValue and GetValueSize, so a
// new kind has to be added in all of these places.
const char* DataTypeName(xml_save_t::TypedValue::Kind kind)
{
    switch (kind) {
    case xml_save_t::TypedValue::I4: return "i4";
    case xml_save_t::TypedValue::I8: return "i8";
    case xml_save_t::TypedValue::R8: return "r8";
    case xml_save_t::TypedValue::String: return "string";
    case xml_save_t::TypedValue::Binary: return "bin.base64";
    }
    return "";
}

QString TextForm(const xml_save_t::TypedValue& v)
{
    switch (v.kind) {
    case xml_save_t::TypedValue::I4: return QString::number(int32_t(v.i));
    case xml_save_t::TypedValue::I8: return QString::number(v.i);
    // The 'f' format avoids an exponent, which the readers would refuse as non-decimal text; the
    // shortest form still converts back to the same double.
    case xml_save_t::TypedValue::R8: return QString::number(v.r, 'f', QLocale::FloatingPointShortest);
    case xml_save_t::TypedValue::String: return v.s;
    case xml_save_t::TypedValue::Binary: return QString::fromLatin1(v.b.toBase64());
    }
    return QString();
}

// The element's typed value, as the DOM would give it; false when its text does not parse.
bool ReadTypedValue(pugi::xml_node e, xml_save_t::TypedValue* out)
{
    // Used by WriteValue to see whether a write would change anything. A false result, for an
    // unknown type or an empty number for instance, makes the caller write the value anew.
    const QString type = DataTypeOf(e);
    const QString text = TextOf(e);
    bool ok = true;
    if (type == QLatin1String("i4")) {
        out->kind = xml_save_t::TypedValue::I4;
        out->i = text.toInt(&ok);
    } else if (type == QLatin1String("i8")) {
        out->kind = xml_save_t::TypedValue::I8;
        out->i = text.toLongLong(&ok);
    } else if (type == QLatin1String("r8")) {
        out->kind = xml_save_t::TypedValue::R8;
        out->r = text.toDouble(&ok);
    } else if (type == QLatin1String("bin.base64")) {
        out->kind = xml_save_t::TypedValue::Binary;
        out->b = DecodeBase64Lenient(text);
    } else if (type.isEmpty() || type == QLatin1String("string")) {
        // An element without a data type counts as a string, so writing a number over an untyped
        // "5" is a change, not a match.
        out->kind = xml_save_t::TypedValue::String;
        out->s = text;
    } else {
        ok = false;
    }
    return ok;
}

bool SameTypedValue(const xml_save_t::TypedValue& a, const xml_save_t::TypedValue& b)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case xml_save_t::TypedValue::I4:
    case xml_save_t::TypedValue::I8: return a.i == b.i;
    // NaN is unequal to itself, so writing it counts as a change each time.
    case xml_save_t::TypedValue::R8: return a.r == b.r;
    case xml_save_t::TypedValue::String: return a.s == b.s;
    case xml_save_t::TypedValue::Binary: return a.b == b.b;
    }
    return false;
}

// Leaves the element with one data type attribute under the prefix "dt", whatever prefixes it
// carried before.
void SetDataType(pugi::xml_node e, const char* type)
{
    // Repeats because an element may carry the type under more than one prefix; a leftover could
    // be found ahead of the new one.
    while (pugi::xml_attribute old = DataTypeAttribute(e))
        e.remove_attribute(old);
    // Declares the namespace on the element itself only if the prefix is unbound or bound to
    // something else in scope; otherwise the declaration of an ancestor serves.
    if (NamespaceOf(e, "dt") != QLatin1String(kDataTypesNs)) {
        pugi::xml_attribute ns = e.attribute("xmlns:dt");
        if (!ns)
            ns = e.append_attribute("xmlns:dt");
        ns.set_value(kDataTypesNs);
    }
    e.append_attribute("dt:dt").set_value(type);
}

// Clears every child first, nested elements included, so a key element written as a value loses
// its subkeys. Empty text leaves no text node, which WalkValues then does not report.
void SetText(pugi::xml_node e, const QString& text)
{
    while (e.first_child())
        e.remove_child(e.first_child());
    if (!text.isEmpty())
        e.append_child(pugi::node_pcdata).set_value(ToUtf8(text).constData());
}

// Takes off one slash because ValuePath and CreatePath put in their own; further slashes vanish
// when the path is split.
QString StripLeadingSlash(QStringView name)
{
    return (name.startsWith(QLatin1Char('/')) ? name.mid(1) : name).toString();
}

} // namespace

// Only ASCII digits pass, which DecimalToInt64 relies on when it subtracts '0'.
bool IsDecimalText(QStringView text)
{
    bool dot = false;
    for (QChar c : text) {
        if (c == QLatin1Char('.')) {
            if (dot)
                return false;
            dot = true;
        } else if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return true;
}

// ---- xml_doc_t ----

xml_doc_t::xml_doc_t(XmlDocumentPtr document, const QString& fileName, const QString& keyPath, const QString& basePath)
    : m_pDocument(std::move(document)), m_strFileName(fileName), m_strCurrentPath(basePath + keyPath),
      m_strBasePath(basePath)
{
}

// Gives up this object's reference without saving; another reader or writer sharing the document
// keeps it alive. The current key is lost, and the next Open sets it again.
void xml_doc_t::ReleaseDocument()
{
    m_pDocument.reset();
    m_strCurrentPath = m_strBasePath;
}

// "Software\App" becomes "/Software/App", and an empty path becomes "/", the form xml_save_t::Open
// tests for to recognise the base key.
QString xml_doc_t::ConvertKeyPath(QStringView keyPath)
{
    QString path = keyPath.toString();
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    return path;
}

// Empty parts are skipped, so doubled or trailing slashes do not matter. A path without names
// gives the document node itself, not a null node, hence the IsValueName check in FindValue.
pugi::xml_node xml_doc_t::FindPath(QStringView path) const
{
    if (!m_pDocument)
        return {};
    pugi::xml_node node = *m_pDocument;
    for (QStringView name : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        node = FindChildElement(node, name);
        if (!node)
            return {};
    }
    return node;
}

QString xml_doc_t::ValuePath(QStringView name) const
{
    return m_strCurrentPath + QLatin1Char('/') + StripLeadingSlash(name);
}

// A value needs a name: an empty one would address the key element itself.
bool xml_doc_t::IsValueName(QStringView name)
{
    return !name.split(QLatin1Char('/'), Qt::SkipEmptyParts).isEmpty();
}

// The name may hold slashes and so reach a value in a subkey of the current key; backslashes are
// not converted here.
pugi::xml_node xml_doc_t::FindValue(QStringView name) const
{
    return IsValueName(name) ? FindPath(ValuePath(name)) : pugi::xml_node();
}

// ---- xml_load_t ----

xml_load_t::xml_load_t(XmlDocumentPtr document, const QString& fileName, const QString& keyPath, bool* success,
                       const QString& basePath)
    : xml_doc_t(std::move(document), fileName, keyPath, basePath)
{
    // Nothing is checked, so even a null document counts as success. The key path was joined to
    // the base path as given and needs its own leading "/", unlike the one passed to Open.
    if (success)
        *success = true;
}

xml_load_t::xml_load_t(const QString& fileName, const QString& keyPath, bool* success, const QString& basePath)
    : xml_doc_t(nullptr, QString(), QString(), basePath)
{
    // The current path stays empty if Open fails; Open sets it on success.
    m_strCurrentPath.clear();
    const bool ok = Open(keyPath, fileName);
    if (success)
        *success = ok;
}

bool xml_load_t::Open(QStringView keyPath, QStringView fileName)
{
    const QString key = ConvertKeyPath(keyPath);
    // With a document already held, Open just moves to another key. An empty file name means the
    // current file; a different one is refused until Close. Whether the key exists is not checked,
    // so reads below a missing key simply yield defaults.
    if (m_pDocument) {
        if (!fileName.isEmpty() && fileName != m_strFileName)
            return false;
        m_strCurrentPath = m_strBasePath + key;
        return true;
    }
    // Loading into a separate document leaves the members untouched on failure.
    auto doc = std::make_shared<pugi::xml_document>();
    if (XmlFile::Load(fileName.toString(), doc.get()) != XmlFile::LoadStatus::Ok)
        return false;
    m_pDocument = std::move(doc);
    m_strFileName = fileName.toString();
    m_strCurrentPath = m_strBasePath + key;
    return true;
}

bool xml_load_t::OpenKey(QStringView, HKEY) { return false; }

void xml_load_t::Close()
{
    m_pDocument.reset();
    m_strFileName.clear();
    m_strCurrentPath.clear();
}

// Counts nodes of every type, comments and text included, to match the indexes GetSubKeyName
// takes; a loop over both must expect names such as "#comment".
int xml_load_t::GetSubKeyCount()
{
    const pugi::xml_node e = FindPath(m_strCurrentPath);
    if (!e)
        return 0;
    int count = 0;
    for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling())
        ++count;
    return count;
}

QString xml_load_t::GetSubKeyName(int index)
{
    const pugi::xml_node e = FindPath(m_strCurrentPath);
    if (!e || index < 0)
        return QString();
    pugi::xml_node c = e.first_child();
    for (int i = 0; c && i < index; ++i)
        c = c.next_sibling();
    // An index past the end leaves a null node, whose type falls to the default and gives a null
    // string.
    switch (c.type()) {
    case pugi::node_element: return RealName(c);
    case pugi::node_pcdata: return QStringLiteral("#text");
    case pugi::node_cdata: return QStringLiteral("#cdata-section");
    case pugi::node_comment: return QStringLiteral("#comment");
    case pugi::node_pi: return QString::fromUtf8(c.name());
    default: return QString();
    }
}

bool xml_load_t::GetText(QStringView name, QString* text) const
{
    // A missing element returns false and leaves *text alone, while an existing empty one returns
    // true with empty text. GetString therefore uses its default only when the value is absent.
    const pugi::xml_node e = FindValue(name);
    if (!e)
        return false;
    *text = TextOf(e);
    return true;
}

QString xml_load_t::GetDataType(QStringView name) const
{
    const pugi::xml_node e = FindValue(name);
    return e ? DataTypeOf(e) : QString();
}

QString xml_load_t::GetString(QStringView name, QStringView def)
{
    QString text;
    return GetText(name, &text) ? text : def.toString();
}

// The default stands in for a missing value, non-decimal text and overflow alike; an existing
// empty value reads as 0.
int64_t xml_load_t::GetQWORD(QStringView name, int64_t def)
{
    QString text;
    int64_t v = 0;
    if (!GetText(name, &text) || !IsSignedDecimalText(text) || !DecimalToInt64(text, &v))
        return def;
    return v;
}

DWORD xml_load_t::GetDWORD(QStringView name, DWORD def)
{
    // Sign-extends the default and masks the result, so the bits survive both ways: 0xFFFFFFFF is
    // stored as "-1" by SetDWORD, read as -1 and masked back to 0xFFFFFFFF.
    return DWORD(uint64_t(GetQWORD(name, int64_t(int32_t(def)))) & 0xFFFFFFFFu);
}

double xml_load_t::GetDouble(QStringView name, double def)
{
    QString text;
    if (!GetText(name, &text) || !IsSignedDecimalText(text))
        return def;
    if (text.isEmpty() || text == QLatin1String("-"))
        return 0;
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? v : def;
}

// On entry *size is the room in the buffer, on return the full decoded length. With room for 4 and
// 10 bytes stored, 4 are copied and *size becomes 10, so callers compare the two. A null buffer
// only asks for the length.
bool xml_load_t::GetBinary(QStringView name, BYTE* buffer, DWORD* size)
{
    QString text;
    if (!size || !GetText(name, &text))
        return false;
    // Empty text is an empty binary value only when typed so; it reads back as written.
    if (text.isEmpty() && GetDataType(name) != QLatin1String("bin.base64"))
        return false;
    // The copy must come before *size is overwritten, since it still needs the caller's capacity.
    const QByteArray bytes = DecodeBase64Lenient(text);
    if (buffer)
        std::memcpy(buffer, bytes.constData(), std::min<size_t>(size_t(bytes.size()), *size));
    *size = DWORD(bytes.size());
    return true;
}

// Gives a size by stored type, or -1 when the value is missing, untyped or of an unknown type.
int xml_load_t::GetValueSize(QStringView name)
{
    const QString type = GetDataType(name);
    const QString sentinel = QStringLiteral("#?#?");
    if (type == QLatin1String("string")) {
        const QString s = GetString(name, sentinel);
        // Bytes of the text as UTF-16 with its terminator: "abc" gives 2 * 3 + 2 = 8.
        return s != sentinel ? int(2 * s.size() + 2) : -1;
    }
    if (type == QLatin1String("bin.base64")) {
        const QString s = GetString(name, sentinel);
        // Counts the stored base64 characters, an upper bound for the decoded bytes: "QUI=" gives
        // 4 here and 2 bytes from GetBinary.
        return s != sentinel ? int(s.size()) : -1;
    }
    if (type == QLatin1String("i4"))
        return GetDWORD(name, 0x7FFFFFFF) != 0x7FFFFFFF ? 4 : -1;
    if (type == QLatin1String("i8") || type == QLatin1String("r8"))
        return GetQWORD(name, std::numeric_limits<int64_t>::max()) != std::numeric_limits<int64_t>::max() ? 8 : -1;
    return -1;
}

// Takes the writer's document and a copy of its paths. Later edits show up here, but a later
// change of the writer's key does not. The writer must not be null.
bool xml_load_t::Share(xml_save_t* writer)
{
    m_pDocument = writer->m_pDocument;
    m_strCurrentPath = writer->m_strCurrentPath;
    m_strBasePath = writer->m_strBasePath;
    m_strFileName = writer->m_strFileName;
    return true;
}

void xml_load_t::WalkValues(QStringList* list, QStringView path) const
{
    const pugi::xml_node e = FindPath(path);
    if (!e)
        return;
    // A value element without text is not collected: an import leaves that setting alone.
    for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling()) {
        // The first text node marks the element as a value and ends the walk at this level. This
        // depends on the loader dropping whitespace between tags, or line breaks would make keys
        // look like values.
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
            list->append(path.toString());
            return;
        }
        if (c.type() == pugi::node_element)
            WalkValues(list, path.toString() + QLatin1Char('/') + RealName(c));
    }
}

// ---- xml_save_t ----

xml_save_t::xml_save_t(XmlDocumentPtr document, const QString& fileName, const QString& keyPath, bool* success,
                       const QString& basePath)
    : xml_doc_t(std::move(document), fileName, keyPath, basePath)
{
    if (success)
        *success = true;
}

bool xml_save_t::Open(QStringView keyPath, QStringView fileName)
{
    const QString key = ConvertKeyPath(keyPath);
    if (m_pDocument) {
        if (!fileName.isEmpty() && fileName != m_strFileName)
            return false;
        m_strCurrentPath = m_strBasePath + key;
        return true;
    }
    auto doc = std::make_shared<pugi::xml_document>();
    QString error;
    // Only Ok continues below the switch; the other outcomes return from inside it.
    switch (XmlFile::Load(fileName.toString(), doc.get(), &error)) {
    case XmlFile::LoadStatus::Ok:
        break;
    case XmlFile::LoadStatus::Missing: {
        // A new file holds an empty settings document: it opens at the empty key, but nothing
        // below the base path can be made in it, so every write fails and nothing is written.
        pugi::xml_node decl = doc->append_child(pugi::node_declaration);
        decl.append_attribute("version").set_value("1.0");
        decl.append_attribute("encoding").set_value("UTF-8");
        doc->append_child("XMLSettings").append_attribute("version").set_value("1.0");
        m_pDocument = std::move(doc);
        m_bDirty = false;
        m_strFileName = fileName.toString();
        m_strCurrentPath = m_strBasePath;
        // CreatePath needs the document and works below the current path, so both are set before
        // this call and undone if it fails.
        if (key == QLatin1String("/") || CreatePath(key)) {
            m_strCurrentPath = m_strBasePath + key;
            return true;
        }
        m_pDocument.reset();
        m_strFileName.clear();
        m_strCurrentPath.clear();
        return false;
    }
    case XmlFile::LoadStatus::Unreadable:
    case XmlFile::LoadStatus::Malformed:
        qWarning("settings file %s cannot be used (%s); it is left as it is", qPrintable(fileName.toString()),
                 qPrintable(error));
        return false;
    }
    m_pDocument = std::move(doc);
    m_bDirty = false;
    // The base path must fit the document: a file of another kind is not written into.
    const QString first = m_strBasePath.section(QLatin1Char('/'), 1, 1);
    // For "/preferences/RegistrySettings" the first name is "preferences". Another document
    // element is refused here, because EnsurePath could not add a second one beside it. A document
    // without any element passes.
    const pugi::xml_node root = m_pDocument->document_element();
    if (root && !first.isEmpty() && !FindChildElement(*m_pDocument, first)) {
        qWarning("settings file %s holds no <%s> document", qPrintable(fileName.toString()), qPrintable(first));
        m_pDocument.reset();
        return false;
    }
    // File name and path are set only after the check, so a refused file leaves them as they were.
    m_strFileName = fileName.toString();
    m_strCurrentPath = m_strBasePath + key;
    return true;
}

bool xml_save_t::CreateKey(QStringView, HKEY) { return false; }

void xml_save_t::Close()
{
    // The destructor runs this too, so elements made in memory by CreatePath still reach the file.
    // The result of the save is not passed on; a caller who needs it calls Save first.
    if (m_pDocument && m_bDirty)
        Save();
    m_pDocument.reset();
    m_strFileName.clear();
    m_strCurrentPath.clear();
    m_bDirty = false;
}

bool xml_save_t::Save()
{
    if (!m_pDocument || m_strFileName.isEmpty())
        return false;
    const bool ok = XmlFile::Save(*m_pDocument, m_strFileName);
    // A failed save leaves the document marked as changed, so Close or the next WriteValue, even
    // one with an equal value, tries again.
    m_bDirty = !ok;
    return ok;
}

// Walks the names from the document down and adds what is missing, marking the document changed
// only when something was added. It does not save; that is left to the caller.
pugi::xml_node xml_save_t::EnsurePath(const QStringList& names)
{
    if (!m_pDocument)
        return {};
    pugi::xml_node node = *m_pDocument;
    for (const QString& name : names) {
        pugi::xml_node child = FindChildElement(node, name);
        if (!child) {
            // A document holds one document element.
            if (node.type() == pugi::node_document && m_pDocument->document_element())
                return {};
            child = AppendNamed(node, name);
            if (!child)
                return {};
            m_bDirty = true;
        }
        node = child;
    }
    return node;
}

// The path is taken below the current one, and the new elements stay in memory until the next save
// or Close.
bool xml_save_t::CreatePath(QStringView path)
{
    if (!m_pDocument || path.isEmpty())
        return false;
    return bool(EnsurePath((m_strCurrentPath + QLatin1Char('/') + StripLeadingSlash(path))
                               .split(QLatin1Char('/'), Qt::SkipEmptyParts)));
}

bool xml_save_t::WriteValue(QStringView name, const TypedValue& value, bool setType)
{
    if (!m_pDocument || !IsValueName(name))
        return false;
    QStringList names = ValuePath(name).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (names.isEmpty())
        return false;
    // An equal value of the same type causes no file access, unless earlier changes are still
    // unsaved. With setType false a differing data type attribute is left as it is, but the kind
    // read from it must still match.
    pugi::xml_node e = FindValue(name);
    if (e) {
        TypedValue old;
        if (ReadTypedValue(e, &old) && SameTypedValue(old, value) && (!setType || DataTypeOf(e) == QLatin1String(DataTypeName(value.kind))))
            return m_bDirty ? Save() : true;
    } else {
        // Taking off the last name leaves the path of the parent key, whose missing levels are
        // created first.
        const QString last = names.takeLast();
        const pugi::xml_node parent = EnsurePath(names);
        if (!parent)
            return false;
        e = AppendNamed(parent, last);
        if (!e)
            return false;
    }
    if (setType)
        SetDataType(e, DataTypeName(value.kind));
    SetText(e, TextForm(value));
    m_bDirty = true;
    // Each change writes the whole file at once. If that fails, false is returned, but the new
    // value stays in the document.
    return Save();
}

// Removes a key with everything below it, or a single value. An empty name finds nothing, so the
// current key cannot delete itself this way.
void xml_save_t::DeleteKey(QStringView name)
{
    const pugi::xml_node current = FindPath(m_strCurrentPath);
    const pugi::xml_node child = FindValue(name);
    // The name may lead into a subkey, so the element is removed from its own parent rather than
    // from the current key.
    if (current && child && child.parent().remove_child(child)) {
        m_bDirty = true;
        Save();
    }
}

bool xml_save_t::SetDWORD(QStringView name, DWORD value)
{
    TypedValue v;
    v.kind = TypedValue::I4;
    // Stored as signed, so 0x80000000 is written as "-2147483648".
    v.i = int32_t(value);
    return WriteValue(name, v, true);
}

bool xml_save_t::SetDouble(QStringView name, double value)
{
    TypedValue v;
    v.kind = TypedValue::R8;
    v.r = value;
    return WriteValue(name, v, true);
}

bool xml_save_t::SetQWORD(QStringView name, int64_t value)
{
    TypedValue v;
    v.kind = TypedValue::I8;
    v.i = value;
    return WriteValue(name, v, true);
}

bool xml_save_t::SetBinary(QStringView name, const BYTE* data, DWORD size)
{
    // A null pointer is accepted with size 0 and stores an empty value; its type "bin.base64" lets
    // GetBinary tell it from an element that merely has no text.
    if (!data && size)
        return false;
    TypedValue v;
    v.kind = TypedValue::Binary;
    v.b = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    return WriteValue(name, v, true);
}

bool xml_save_t::SetString(QStringView name, QStringView text)
{
    TypedValue v;
    v.kind = TypedValue::String;
    v.s = text.toString();
    return WriteValue(name, v, true);
}
