/*
 * Turns an XML language file into a map from lower-cased id to text, and answers lookups from the
 * table in use. The file is parsed by pugixml, then walked recursively: each element's attributes
 * are gathered, checked against the schema and stored in a CXMLTree under its parent, and the
 * finished tree is flattened into the map. The walk's steps return HRESULTs in which 1 means
 * "skipped" and passes a FAILED test, while the message stays in the parser. Lookups take a shared
 * pointer to the table under a mutex and substitute the product names last.
 */
#include "XMLLangTable.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

QString FromUtf8(const char* text)
{
    return QString::fromUtf8(text);
}

// The name without a namespace prefix, as the DOM's base name.
QString BaseName(const char* name)
{
    const QString full = FromUtf8(name);
    // "a:text" has its colon at 1 and gives "text"; a name without a colon comes back whole.
    const qsizetype colon = full.indexOf(QLatin1Char(':'));
    return colon < 0 ? full : full.mid(colon + 1);
}

// Windows-1252 for the bytes 0x80 to 0x9F; the rest is Latin-1.
QString DecodeWindows1252(const QByteArray& bytes)
{
    // Indexed by the byte minus 0x80, so 0x85 takes entry 5, U+2026. Five entries repeat the
    // byte's own value, so every byte yields exactly one character.
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative and
        // miss the range test below.
        const auto b = static_cast<unsigned char>(c);
        out.append(QChar(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char16_t(b)));
    }
    return out;
}

// The encoding an 8-bit document names in its XML declaration; empty when none.
QString DeclaredEncoding(const QByteArray& bytes)
{
    // The declaration has to begin at the very first byte, and just the first 256 bytes are
    // searched for the encoding.
    const QByteArray head = bytes.left(256);
    if (!head.startsWith("<?xml"))
        return {};
    // Cutting at the end of the declaration keeps an "encoding=" in the document's content from
    // being taken for the declared one.
    const qsizetype end = head.indexOf("?>");
    static const QRegularExpression re(QStringLiteral("encoding\\s*=\\s*[\"']([A-Za-z0-9._:-]+)[\"']"));
    const auto m = re.match(QString::fromLatin1(end < 0 ? head : head.left(end)));
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

} // namespace

// Works on ASCII letters alone ('A' 65 becomes 'a' 97), so the result does not depend on the
// locale. Ids that differ in the case of a non-ASCII letter therefore stay different.
QString AsciiLower(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return out;
}

QString AsciiUpper(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return out;
}

// ---- schema ----

CXMLLangSchema::CXMLLangSchema()
{
    // The last value of each attribute marks it as required. A missing "version" or "text" fails
    // the whole load, while a missing "language" or "count" is added with an empty value. The "id"
    // is not listed because OnTagAttr demands it of every element before the schema is consulted.
    m_Tags.push_back({QStringLiteral("xmllang"),
                      {{QStringLiteral("language"), QString(), false}, {QStringLiteral("version"), QStringLiteral("1.0"), true}}});
    m_Tags.push_back({QStringLiteral("text"),
                      {{QStringLiteral("count"), QString(), false}, {QStringLiteral("text"), QString(), true}}});
}

// The comparison is exact, so the caller passes a lower-cased name. The pointer leads into m_Tags
// and is good only while the schema lives.
const CXMLSchemaTag* CXMLLangSchema::FindTag(const QString& lowerTag) const
{
    for (const CXMLSchemaTag& tag : m_Tags)
        if (tag.m_strName == lowerTag)
            return &tag;
    return nullptr;
}

// ---- tree ----

CXMLTree* CXMLTree::FindChild(const QString& tag, const QString& id) const
{
    // Tags and ids were lower-cased when OnTagAttr built the elements, so lowering the arguments
    // makes the match ignore ASCII case.
    const QString lowerTag = AsciiLower(tag);
    const QString lowerId = AsciiLower(id);
    for (const auto& child : m_Children)
        if (child->m_strTag == lowerTag && (lowerId.isEmpty() || child->m_strId == lowerId))
            return child.get();
    return nullptr;
}

// Adds a match before descending into it, which gives document order. The tag must already be
// lower-cased, as SelectNodes passes it, since it is compared as it stands at every level.
void CXMLTree::CollectNodes(const QString& tag, CXMLNodeList& list) const
{
    for (const auto& child : m_Children) {
        if (child->m_strTag == tag)
            list.Add(child.get());
        child->CollectNodes(tag, list);
    }
}

size_t CXMLTree::SelectNodes(const QString& tag, CXMLNodeList& list) const
{
    // Clearing also rewinds the list's read position, so a list can be reused. The pointers it
    // receives are borrowed from this tree and end with its children.
    list.Clear();
    if (tag.isEmpty())
        return 0;
    CollectNodes(AsciiLower(tag), list);
    return list.GetCount();
}

// Returns true for an attribute that is present but empty, including one ApplySchema filled in
// with its default. When the name is absent, value is emptied rather than left as it was.
bool CXMLTree::GetAttribute(const QString& name, QString& value) const
{
    const QString lower = AsciiLower(name);
    for (const CXMLAttr& attr : m_Attributes) {
        if (attr.m_strName == lower) {
            value = attr.m_strValue;
            return true;
        }
    }
    value.clear();
    return false;
}

// ---- parser ----

CXMLDomParser::CXMLDomParser(const CXMLLangSchema* schema) : m_pSchema(schema) {}

// Keeps the first and most specific message: outer steps report a general text through here
// without covering what an inner step has set.
void CXMLDomParser::SetErrorIfNone(const QString& text)
{
    if (m_strError.isEmpty())
        m_strError = text;
}

bool CXMLDomParser::LoadDocument(const QString& path)
{
    m_Doc.reset();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_strError = QStringLiteral("The system cannot open the file: ") + path;
        return false;
    }
    const QByteArray bytes = file.readAll();
    pugi::xml_parse_result result;
    // A byte order mark outranks the declaration: encoding then stays empty and pugixml detects
    // the format itself.
    const bool hasBom = bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    const QString encoding = hasBom ? QString() : DeclaredEncoding(bytes);
    const bool pugiKnows = encoding.isEmpty() || encoding.startsWith(QLatin1String("utf")) ||
                           encoding == QLatin1String("iso-8859-1") || encoding == QLatin1String("latin1");
    if (pugiKnows) {
        result = m_Doc.load_buffer(bytes.constData(), size_t(bytes.size()), pugi::parse_default, pugi::encoding_auto);
    } else {
        // Other 8-bit code pages: decode here and hand the parser UTF-16.
        QString text;
        // The names Qt can decode depend on how it was built, hence the table above as a second
        // choice for windows-1252. An encoding that neither handles fails the load instead of
        // producing garbled texts.
        QStringDecoder decoder(encoding.toLatin1().constData());
        if (decoder.isValid())
            text = decoder.decode(bytes);
        else if (encoding == QLatin1String("windows-1252") || encoding == QLatin1String("cp1252"))
            text = DecodeWindows1252(bytes);
        else {
            m_strError = QStringLiteral("System does not support the specified encoding: ") + encoding;
            return false;
        }
        // The size is in bytes, so 100 UTF-16 units are passed as 200. Naming the encoding keeps
        // the parser from guessing it, since the declaration in the text still names the old code
        // page.
        result = m_Doc.load_buffer(text.utf16(), size_t(text.size()) * sizeof(char16_t), pugi::parse_default,
                                   pugi::encoding_utf16);
    }
    if (!result) {
        ReadParseError(result);
        return false;
    }
    return true;
}

void CXMLDomParser::ReadParseError(const pugi::xml_parse_result& result)
{
    m_strError = FromUtf8(result.description());
    // An offset has a meaning only once there was content to parse, so file errors go without one.
    if (result.status != pugi::status_file_not_found && result.status != pugi::status_io_error)
        m_strError += QStringLiteral(" at offset ") + QString::number(result.offset);
}

HRESULT CXMLDomParser::LoadFile(const QString& path, CXMLTree* parent, const QString& topTag)
{
    m_strPath = path;
    if (!LoadDocument(path))
        return E_FAIL;
    return ParseXML(topTag, parent);
}

HRESULT CXMLDomParser::ParseXML(const QString& topTag, CXMLTree* parent)
{
    // Every element of that name, at any depth, in document order (as the DOM's search).
    const QByteArray name = topTag.toUtf8();
    // Nodes are light handles into m_Doc, so they hold only until the next LoadDocument resets it.
    std::vector<pugi::xml_node> tops;
    struct Collector : pugi::xml_tree_walker {
        const QByteArray* name;
        std::vector<pugi::xml_node>* out;
        bool for_each(pugi::xml_node& node) override
        {
            // Compares the full name, case and prefix included, unlike the walk below it, which
            // lowers tags and drops prefixes. With topTag "XMLLang", an element "xmllang" is not
            // picked.
            if (node.type() == pugi::node_element && *name == node.name())
                out->push_back(node);
            return true;
        }
    } collector;
    collector.name = &name;
    collector.out = &tops;
    m_Doc.traverse(collector);

    // A document without a matching element succeeds and adds nothing to parent. Otherwise the
    // last element's result is returned, and the first failure ends the loop.
    HRESULT hr = S_OK;
    for (const pugi::xml_node& top : tops) {
        hr = EnumNodes(top, parent);
        if (FAILED(hr)) {
            SetErrorIfNone(QStringLiteral("Exception occurred in ParseXML"));
            return hr;
        }
    }
    return hr;
}

// Returns 1 for anything but an element, such as text, which the walk then passes over.
HRESULT CXMLDomParser::EnumAttributes(const pugi::xml_node& node, QString& tag, std::map<QString, QString>& attrs)
{
    attrs.clear();
    if (node.type() != pugi::node_element)
        return 1;
    tag = BaseName(node.name());
    if (tag.isEmpty())
        return 1;
    // emplace keeps the first entry of a key, so of "a:id" and "id" on one element the earlier one
    // counts.
    for (const pugi::xml_attribute& attr : node.attributes())
        attrs.emplace(BaseName(attr.name()).toLower(), FromUtf8(attr.value()));
    return S_OK;
}

// With a schema, the element gets exactly the attributes listed for its tag, in schema order;
// others in the file are dropped. For id="5" text="Open" on a "text" element, it stores an empty
// "count" and "Open" as "text". An unknown tag returns 1, which makes OnTagAttr discard the
// element.
HRESULT CXMLDomParser::ApplySchema(CXMLTree& element, const std::map<QString, QString>& attrs)
{
    if (!m_pSchema) {
        for (const auto& [name, value] : attrs)
            element.AddAttribute(name, value);
        return S_OK;
    }
    const CXMLSchemaTag* tag = m_pSchema->FindTag(element.GetTag());
    if (!tag)
        return 1;
    for (const CXMLSchemaAttr& desc : tag->m_Attrs) {
        const auto it = attrs.find(desc.m_strName);
        if (it != attrs.end()) {
            element.AddAttribute(desc.m_strName, it->second);
        } else if (desc.m_bRequired) {
            m_strError = QStringLiteral("Required attribute '") + desc.m_strName + QStringLiteral("' is not set in tag '") +
                         element.GetTag() + QStringLiteral("'");
            return E_FAIL;
        } else {
            element.AddAttribute(desc.m_strName, desc.m_strDefault);
        }
    }
    return S_OK;
}

HRESULT CXMLDomParser::OnTagAttr(const QString& tag, const std::map<QString, QString>& attrs, CXMLTree* parent,
                                 std::unique_ptr<CXMLTree>* first, CXMLTree** created)
{
    if (created)
        *created = nullptr;
    // The id is checked before the schema, so even an element with an unknown tag fails the load
    // when it has no id; with one it is merely skipped.
    const auto id = attrs.find(QStringLiteral("id"));
    if (id == attrs.end()) {
        m_strError = QStringLiteral("The tag '") + tag + QStringLiteral("' have not a required attribute 'id'");
        return E_FAIL;
    }
    auto element = std::make_unique<CXMLTree>(AsciiLower(tag), AsciiLower(id->second));
    const HRESULT hr = ApplySchema(*element, attrs);
    if (hr != S_OK) {
        if (FAILED(hr))
            SetErrorIfNone(QStringLiteral("Exception occurred in OnTagAttr"));
        return hr;
    }
    // The pointer is taken before the move. Moving the unique_ptr leaves the element at its
    // address, so the caller can go on adding children to it.
    if (created)
        *created = element.get();
    if (parent)
        parent->AddChild(std::move(element));
    else if (first && !*first)
        *first = std::move(element);
    else
        return E_FAIL; // nowhere to keep it
    return S_OK;
}

// Builds the element for node under parent, then recurses with the new element as parent. A
// skipped node takes its whole subtree with it.
HRESULT CXMLDomParser::EnumNodes(const pugi::xml_node& node, CXMLTree* parent)
{
    if (!node) {
        m_strError = QStringLiteral("pNode == NULL in EnumNodes");
        return E_FAIL;
    }
    QString tag;
    std::map<QString, QString> attrs;
    HRESULT hr = EnumAttributes(node, tag, attrs);
    if (FAILED(hr)) {
        SetErrorIfNone(QStringLiteral("Exception occurred in EnumNodes"));
        return hr;
    }
    if (hr == 1)
        return 1;
    // Without a parent the element is held here just for the walk.
    std::unique_ptr<CXMLTree> detached;
    CXMLTree* element = nullptr;
    hr = OnTagAttr(tag, attrs, parent, &detached, &element);
    if (hr != S_OK)
        return hr;
    // A child's failure ends the walk at once, but a result of 1 does not. The last child's result
    // is what returns, so an element ending in plain text gives 1; callers must test with FAILED,
    // not against S_OK.
    for (const pugi::xml_node& child : node.children()) {
        hr = EnumNodes(child, element);
        if (FAILED(hr))
            return hr;
    }
    return hr;
}

HRESULT CXMLDomParser::ParseRootElement(const QString& path, std::unique_ptr<CXMLTree>& element, const QString& topTag)
{
    element.reset();
    m_strPath = path;
    if (!LoadDocument(path))
        return E_FAIL;
    const QByteArray name = topTag.toUtf8();
    pugi::xml_node top;
    struct Finder : pugi::xml_tree_walker {
        const QByteArray* name;
        pugi::xml_node* found;
        bool for_each(pugi::xml_node& node) override
        {
            if (node.type() == pugi::node_element && *name == node.name()) {
                *found = node;
                // Returning false stops the traversal, so the first match in document order is
                // kept.
                return false;
            }
            return true;
        }
    } finder;
    finder.name = &name;
    finder.found = &top;
    m_Doc.traverse(finder);
    if (!top) {
        m_strError = QStringLiteral("No element '") + topTag + QStringLiteral("' in the file");
        return E_FAIL;
    }
    QString tag;
    std::map<QString, QString> attrs;
    HRESULT hr = EnumAttributes(top, tag, attrs);
    // A skipped element counts as a failure here, because the caller would otherwise get success
    // without an element.
    if (hr != S_OK)
        return FAILED(hr) ? hr : E_FAIL;
    // With no parent, the element lands in the caller's pointer, which the reset at the start has
    // made empty.
    hr = OnTagAttr(tag, attrs, nullptr, &element, nullptr);
    if (hr != S_OK || !element)
        return FAILED(hr) ? hr : E_FAIL;
    return S_OK;
}

// ---- table ----

bool CXMLLangTable::Load(const QString& path)
{
    // A missing file returns false without setting an error text. The map is rebuilt only after a
    // successful parse, so a failed load leaves the earlier texts in place.
    if (path.isEmpty() || !QFile::exists(path))
        return false;
    if (!ParseFile(path))
        return false;
    BuildTextMap();
    return true;
}

bool CXMLLangTable::ParseFile(const QString& path)
{
    // Loading appends to m_Root, so without this a second load would mix both files' elements.
    m_Root.DeleteChildren();
    CXMLLangSchema schema;
    CXMLDomParser parser(&schema);
    const HRESULT hr = parser.LoadFile(path, &m_Root, QStringLiteral("XMLLang"));
    if (FAILED(hr)) {
        m_strLastError = parser.GetError();
        return false;
    }
    return true;
}

void CXMLLangTable::BuildTextMap()
{
    m_TextMap.clear();
    // Texts are taken only from a top element whose id is "0"; without one the map stays empty.
    const CXMLTree* top = m_Root.FindChild(QStringLiteral("XMLLang"), QStringLiteral("0"));
    if (!top)
        return;
    CXMLNodeList list;
    top->SelectNodes(QStringLiteral("text"), list);
    while (const CXMLTree* node = list.GetNext()) {
        QString text;
        if (!node->GetAttribute(QStringLiteral("text"), text))
            continue;
        // The file writes a line break as a backslash and an "n", since an XML parser turns a real
        // break inside an attribute into a space.
        text.replace(QLatin1String("\\n"), QLatin1String("\n"));
        m_TextMap.emplace(node->GetId(), text); // the first of an id wins
    }
}

// An unknown id and a stored empty text both come back empty, which is why GetTextOrDefault
// replaces either with the default.
QString CXMLLangTable::GetText(const QString& id) const
{
    const auto it = m_TextMap.find(AsciiLower(id));
    return it == m_TextMap.end() ? QString() : it->second;
}

QString CXMLLangTable::GetTextOrDefault(const QString& id, const QString& defaultText) const
{
    const QString text = GetText(id);
    return text.isEmpty() ? defaultText : text;
}

// Builds just the top element and none of the texts, though the whole file is still read and
// parsed. The schema applies, so a top element without an id or "version" gives false.
bool GetXMLLangLanguageName(const QString& path, QString& name)
{
    name.clear();
    CXMLLangSchema schema;
    CXMLDomParser parser(&schema);
    std::unique_ptr<CXMLTree> top;
    if (FAILED(parser.ParseRootElement(path, top, QStringLiteral("XMLLang"))) || !top)
        return false;
    top->GetAttribute(QStringLiteral("language"), name);
    return true;
}

// ---- the language in use ----

QString SubstituteProductNames(QString text)
{
    // These are plain text replacements: "%10" becomes the full name followed by "0". A text that
    // is later filled in with QString::arg has to number its own places from %4.
    const QString shortName = QString::fromUtf16(kProductShortName);
    text.replace(QLatin1String("%3"), shortName);
    text.replace(QLatin1String("%2"), shortName);
    text.replace(QLatin1String("%1"), QString::fromUtf16(kProductFullName));
    return text;
}

std::shared_ptr<const CXMLLangTable> CLanguageTableHolder::Get() const
{
    std::lock_guard guard(m_Lock);
    return m_pTable;
}

void CLanguageTableHolder::Set(std::shared_ptr<const CXMLLangTable> table)
{
    std::shared_ptr<const CXMLLangTable> old;
    {
        std::lock_guard guard(m_Lock);
        old = std::exchange(m_pTable, std::move(table));
    }
    // The old table goes here, outside the lock, unless a reader still holds it.
}

QString CLanguageTableHolder::GetString(const QString& key, const QString& defaultText) const
{
    // The local copy keeps the table alive through the lookup, even if Set replaces it meanwhile.
    const std::shared_ptr<const CXMLLangTable> table = Get();
    QString text;
    // Null and empty defaults differ only in the route taken. Without a table the key is not used,
    // and the default goes through the name substitution like any translation.
    if (table)
        text = defaultText.isNull() ? table->GetText(key) : table->GetTextOrDefault(key, defaultText);
    else
        text = defaultText;
    return SubstituteProductNames(std::move(text));
}

CLanguageTableHolder& CurrentLanguage()
{
    // Constructed on the first call, which C++ makes safe across threads, and so usable from other
    // static initialisers too.
    static CLanguageTableHolder holder;
    return holder;
}

QString GetLanguageString(const QString& key, const QString& defaultText)
{
    return CurrentLanguage().GetString(key, defaultText);
}
