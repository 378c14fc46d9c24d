// Loading side of CXTLParser: text decoding, attribute protection, the DOM and lookups.
#include "XTLParser.h"
#include "EightBitText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <cstring>

#include "core/LenientText.h"

namespace {

// Larger files are refused rather than read whole into memory.
constexpr qint64 kMaxTextFileSize = 256 * 1024 * 1024;

// Indexed by the byte minus 0x80, so the order and the 32 entries must match the range tested in
// FromCp1252.
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Expects one character for each original byte, as fromLatin1 gives. Byte 0x80 takes entry 0 and
// becomes 0x20AC, while 0xE9 is outside the table and keeps its number.
QString FromCp1252(QStringView bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (QChar c : bytes) {
        const char16_t b = c.unicode();
        out += QChar(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b);
    }
    return out;
}

// Comments become spaces, in place; so does any "-->".
void BlankComments(QString& text)
{
    // Has to run before ProtectQuotedRuns, because a lone quote inside a comment would otherwise
    // pair with one in the markup. The length does not change: "a<!--b-->c" becomes a, eight
    // spaces and c.
    bool inComment = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i + 3 <= n; ++i) {
        if (i + 4 <= n && QStringView(text).mid(i, 4) == u"<!--")
            inComment = true;
        if (QStringView(text).mid(i, 3) == u"-->") {
            text[i] = text[i + 1] = text[i + 2] = u' ';
            inComment = false;
        } else if (inComment) {
            text[i] = u' ';
        }
    }
}

// Every double-quoted run goes to the DOM in hex form; an unclosed run is dropped.
template <typename Convert>
QString ProtectQuotedRuns(const QString& text, Convert convertRun)
{
    // Hex form keeps characters such as "<" or a bare "&" in a value from upsetting the XML
    // parser. The run is converted first and encoded after, so a="b" becomes a="#X0062".
    // Single-quoted values are not touched and reach the parser as written.
    QString out;
    out.reserve(text.size() + text.size() / 2);
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text[i];
        if (c != u'"') {
            out += c;
            ++i;
            continue;
        }
        const qsizetype close = text.indexOf(u'"', i + 1);
        if (close < 0)
            break;
        out += u'"';
        out += HexEncodeAttribute(convertRun(QStringView(text).mid(i + 1, close - i - 1)));
        out += u'"';
        i = close + 1;
    }
    return out;
}

// Takes both letter cases, although HexEncodeAttribute writes capitals, and gives -1 for any other
// character.
int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// A colon anywhere counts, which covers drive letters such as C: as well as names with a scheme. A
// leading slash is dealt with in ResolveDocumentPath.
bool IsAbsoluteForm(const QString& path)
{
    return path.contains(u':');
}

} // namespace

// ---- Attribute forms ----

QString HexEncodeAttribute(const QString& text)
{
    // Four digits for each UTF-16 unit, highest first, so "A" gives #X0041 and a character outside
    // the basic plane takes eight digits. An empty text gives the bare mark, which decodes back to
    // empty.
    static const char digits[] = "0123456789ABCDEF";
    QString out;
    out.reserve(2 + text.size() * 4);
    out += u"#X";
    for (QChar c : text) {
        const char16_t u = c.unicode();
        out += QChar(digits[(u >> 12) & 0xF]);
        out += QChar(digits[(u >> 8) & 0xF]);
        out += QChar(digits[(u >> 4) & 0xF]);
        out += QChar(digits[u & 0xF]);
    }
    return out;
}

// Undoes HexEncodeAttribute. Text without the mark comes back unchanged, and one bad digit returns
// the whole input rather than a half-decoded value.
QString HexDecodeAttribute(const QString& text)
{
    if (!text.startsWith(u"#X"))
        return text;
    const qsizetype digits = text.size() - 2;
    // Hand-made values that are not whole groups of hex digits are left as they are.
    if (digits % 4 != 0)
        return text;
    QString out;
    out.reserve(digits / 4);
    for (qsizetype i = 2; i < text.size(); i += 4) {
        int unit = 0;
        for (int k = 0; k < 4; ++k) {
            const int d = HexDigit(text[i + k]);
            if (d < 0)
                return text;
            unit = unit * 16 + d;
        }
        out += QChar(char16_t(unit));
    }
    return out;
}

// Needed because the XML parser sees hex digits in place of the value and so cannot decode the
// references in it. It is a single pass: "&amp;lt;" becomes "&lt;" and is not decoded again.
QString UnescapeAttributeValue(const QString& value)
{
    if (!value.contains(u'&'))
        return value;
    QString out;
    out.reserve(value.size());
    qsizetype i = 0;
    while (i < value.size()) {
        if (value[i] != u'&') {
            out += value[i++];
            continue;
        }
        // Only a complete reference is decoded; a bare "&" (older raw files) stays.
        const qsizetype semi = value.indexOf(u';', i + 1);
        // The first test rejects "&;" and a missing semicolon, where semi is -1. The limit of 10
        // leaves room for the longest code point, as "&#x10FFFF;" has its semicolon 9 places after
        // the "&".
        if (semi > i + 1 && semi - i <= 10) {
            const QStringView ref = QStringView(value).mid(i + 1, semi - i - 1);
            char32_t code = 0;
            if (ref == u"amp")
                code = u'&';
            else if (ref == u"lt")
                code = u'<';
            else if (ref == u"gt")
                code = u'>';
            else if (ref == u"quot")
                code = u'"';
            else if (ref == u"apos")
                code = u'\'';
            else if (ref.size() > 1 && ref[0] == u'#') {
                const bool hex = ref[1] == u'x' || ref[1] == u'X';
                bool ok = false;
                const uint v = ref.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
                // Zero, surrogates and numbers past the Unicode range leave code at 0, and the
                // reference then stays in the text as written.
                if (ok && v > 0 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF))
                    code = v;
            }
            if (code) {
                // Built from UCS-4 because a code above 0xFFFF needs two UTF-16 units.
                out += QString::fromUcs4(&code, 1);
                i = semi + 1;
                continue;
            }
        }
        out += value[i++];
    }
    return out;
}

// S_FALSE with an empty text means the attribute is missing; an attribute that is present but
// empty gives S_OK.
HRESULT GetXmlAttributeText(XTLElement node, const char* name, QString& text)
{
    text.clear();
    const pugi::xml_attribute attr = node.attribute(name);
    if (!attr)
        return S_FALSE;
    // A value without the mark has already had its references decoded by pugixml, so it is not
    // unescaped a second time.
    const QString raw = QString::fromUtf8(attr.value());
    if (raw.startsWith(u"#X"))
        text = UnescapeAttributeValue(HexDecodeAttribute(raw));
    else
        text = raw;
    return S_OK;
}

// ---- Text ----

bool CXTLParser::IsTimelinesFile(const QString& path)
{
    // The tag has no closing ">", so the root may carry attributes. It must be the very first
    // thing in the file, after the byte-order mark in the UTF-16 case.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(60);
    static const QByteArray utf16Tag("\xFF\xFE<\0t\0i\0m\0e\0l\0i\0n\0e\0s\0", 22);
    return head.startsWith(utf16Tag) || head.startsWith("<timelines");
}

QString CXTLParser::ReadFileText(const QString& path, QString* error)
{
    // An empty string is the sign of failure for the callers; the reason is stored when they
    // passed a place for it.
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return QString();
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot open the file"));
    // Checked before reading, so a file over the limit is refused without its bytes being loaded.
    const qint64 size = file.size();
    if (size <= 0)
        return fail(QStringLiteral("the file is empty"));
    if (size > kMaxTextFileSize)
        return fail(QStringLiteral("the file is too large"));
    const QByteArray bytes = file.readAll();
    if (bytes.size() < size)
        return fail(QStringLiteral("the file cannot be read whole"));
    // These two bytes are the little-endian UTF-16 mark, and DecodeUtf16Text skips them without
    // testing them again.
    if (bytes.size() >= 2 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE)
        return DecodeUtf16Text(bytes);
    return DecodeAnsiText(bytes);
}

QString CXTLParser::DecodeUtf16Text(const QByteArray& bytes)
{
    // An odd trailing byte is not a whole code unit and is dropped.
    const qsizetype units = (bytes.size() - 2) / 2;
    QString text;
    text.resize(units > 0 ? units : 0);
    // Low byte first, put together by hand so that the byte order of the host does not matter. A
    // file of 7 bytes gives (7 - 2) / 2 = 2 units.
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(char16_t(uchar(bytes[2 + 2 * i]) | (uchar(bytes[3 + 2 * i]) << 8)));
    BlankComments(text);
    return ProtectQuotedRuns(text, [](QStringView run) { return run.toString(); });
}

QString CXTLParser::DecodeAnsiText(const QByteArray& bytes)
{
    // Text written by hand on this system is UTF-8: a file that is valid UTF-8 throughout is
    // read as such. Otherwise it is Windows-1252: each byte stands for the character of the
    // same number while the markup is scanned, and quoted values go through the code page.
    auto utf8 = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        BlankComments(text);
        return ProtectQuotedRuns(text, [](QStringView run) { return run.toString(); });
    }
    // Starts again from the raw bytes, one character for each, which is the form FromCp1252
    // expects. Text outside the quotes keeps these plain byte numbers.
    text = QString::fromLatin1(bytes);
    BlankComments(text);
    return ProtectQuotedRuns(text, [](QStringView run) { return FromCp1252(run); });
}

// Does for text in memory what the decoders do for files, and also takes off the byte-order mark
// and the XML declaration. The declaration has to go before the quoting step, which would turn its
// quoted values into hex.
QString CXTLParser::PrepareXmlText(const QString& input)
{
    QString text = input;
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const qsizetype decl = text.indexOf(u"<?xml");
    if (decl >= 0) {
        const qsizetype end = text.indexOf(u"?>");
        if (end > decl)
            text.remove(decl, end + 2 - decl);
    }
    BlankComments(text);
    return ProtectQuotedRuns(text, [](QStringView run) { return run.toString(); });
}

// ---- Loading ----

CXTLParser::CXTLParser() = default;

CXTLParser::~CXTLParser()
{
    ReleaseDocument();
}

// The flag is cleared with the document so that the two agree. Elements handed out earlier point
// into the document and must not be used afterwards.
void CXTLParser::ReleaseDocument()
{
    m_bLoaded = false;
    m_pDocument.reset();
}

// Shared with CXTLGroupParser, so it checks the form but not the name of the root. The error is
// set on each failure. The document may then be partly filled, which is why both callers parse
// into a local one.
HRESULT CXTLParser::ParsePreparedText(const QString& text, pugi::xml_document& doc, QString& error)
{
    const QByteArray utf8 = text.toUtf8();
    // Document type declarations are kept as nodes only to refuse them: no entity or
    // external subset is ever resolved.
    const pugi::xml_parse_result result =
        doc.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default | pugi::parse_doctype,
                        pugi::encoding_utf8);
    if (!result) {
        const qsizetype offset = std::min<qsizetype>(qsizetype(result.offset), utf8.size());
        const qsizetype line = 1 + utf8.left(offset).count('\n');
        error = QStringLiteral("malformed XML at line %1: %2").arg(line).arg(QString::fromUtf8(result.description()));
        return E_FAIL;
    }
    // pugixml accepts several elements at the top level, so the single root has to be checked
    // here.
    int roots = 0;
    for (const pugi::xml_node node : doc.children()) {
        if (node.type() == pugi::node_doctype) {
            error = QStringLiteral("document type declarations are not accepted");
            return E_FAIL;
        }
        if (node.type() == pugi::node_element)
            ++roots;
    }
    if (roots != 1) {
        error = roots ? QStringLiteral("malformed XML: more than one root element") : QStringLiteral("malformed XML: no root element");
        return E_FAIL;
    }
    return S_OK;
}

// The new document is put in place after the last check. A failure leaves the parser without one,
// since both callers release the old document first.
HRESULT CXTLParser::LoadPrepared(const QString& text)
{
    m_warnings.clear();
    auto doc = std::make_unique<pugi::xml_document>();
    if (FAILED(ParsePreparedText(text, *doc, m_strLastError)))
        return E_FAIL;
    if (!doc->child("timelines")) {
        m_strLastError = QStringLiteral("the root element is not \"timelines\"");
        return E_FAIL;
    }
    m_pDocument = std::move(doc);
    m_bLoaded = true;
    m_strLastError.clear();
    return S_OK;
}

HRESULT CXTLParser::LoadXTLFile(const QString& path)
{
    ReleaseDocument();
    if (!IsTimelinesFile(path)) {
        m_strLastError = QFileInfo::exists(path) ? QStringLiteral("not a \"timelines\" file")
                                                 : QStringLiteral("cannot open the file");
        return E_FAIL;
    }
    QString error;
    QString text;
    // Decoding makes further copies of the text, so running out of memory is reported as a load
    // error instead of passing to the caller.
    try {
        text = ReadFileText(path, &error);
    } catch (const std::bad_alloc&) {
        error = QStringLiteral("out of memory");
    }
    if (text.isEmpty()) {
        m_strLastError = error;
        return E_FAIL;
    }
    // Path and text are kept before parsing, so they describe this file even when its XML is
    // refused.
    m_strLoadedPath = path;
    m_strLoadedText = text;
    return LoadPrepared(text);
}

// No path is recorded here, so MakeAbsolutePath goes on using whatever path the object already
// holds.
HRESULT CXTLParser::LoadXTLString(const QString& text)
{
    ReleaseDocument();
    QString prepared;
    try {
        prepared = PrepareXmlText(text);
    } catch (const std::bad_alloc&) {
        m_strLastError = QStringLiteral("out of memory");
        return E_FAIL;
    }
    return LoadPrepared(prepared);
}

// ---- Navigation ----

HRESULT CXTLParser::FindElement(XTLElement node, const char* name, int index, XTLElement& element)
{
    // The start node itself is not matched. If the root holds an element a with an x inside it,
    // followed by an x of its own, index 0 is the root's x and index 1 the one inside a.
    element = XTLElement();
    if (!node || index < 0)
        return E_FAIL;
    // All matching children of a node come before any deeper match, and a child's whole
    // subtree before the next child's. Iterative, so nesting depth cannot exhaust the stack.
    int count = 0;
    std::vector<XTLElement> pending{node};
    while (!pending.empty()) {
        const XTLElement current = pending.back();
        pending.pop_back();
        for (XTLElement child = current.first_child(); child; child = child.next_sibling()) {
            if (child.type() == pugi::node_element && std::strcmp(child.name(), name) == 0) {
                if (count == index) {
                    element = child;
                    return S_OK;
                }
                ++count;
            }
        }
        // Pushed from last to first, because the stack hands back the latest entry: the first
        // child's subtree is then searched before the second's.
        for (XTLElement child = current.last_child(); child; child = child.previous_sibling())
            if (child.type() == pugi::node_element)
                pending.push_back(child);
    }
    return E_FAIL;
}

HRESULT CXTLParser::GetChildElement(const char* name, int index, XTLElement& element) const
{
    element = XTLElement();
    if (!m_pDocument)
        return E_FAIL;
    const XTLElement root = m_pDocument->child("timelines");
    if (!root)
        return E_FAIL;
    // The root is not among its own descendants, so it is answered here, whatever the index.
    if (std::strcmp(name, "timelines") == 0) {
        element = root;
        return S_OK;
    }
    return FindElement(root, name, index, element);
}

// Appends in the same order as FindElement, so entry i of a list that was empty is the element
// found there under index i. The two walks have to change together.
void CXTLParser::CollectElements(const char* name, std::vector<XTLElement>& list) const
{
    if (!m_pDocument)
        return;
    const XTLElement root = m_pDocument->child("timelines");
    if (!root)
        return;
    if (std::strcmp(name, "timelines") == 0) {
        list.push_back(root);
        return;
    }
    std::vector<XTLElement> pending{root};
    while (!pending.empty()) {
        const XTLElement current = pending.back();
        pending.pop_back();
        for (XTLElement child = current.first_child(); child; child = child.next_sibling())
            if (child.type() == pugi::node_element && std::strcmp(child.name(), name) == 0)
                list.push_back(child);
        for (XTLElement child = current.last_child(); child; child = child.previous_sibling())
            if (child.type() == pugi::node_element)
                pending.push_back(child);
    }
}

// Counts matches at any depth, unlike CountDirectChildren.
int CXTLParser::CountChildElements(const char* name) const
{
    // Same count as looking up 0, 1, 2, ... until one fails, in one walk.
    std::vector<XTLElement> list;
    CollectElements(name, list);
    return static_cast<int>(list.size());
}

HRESULT CXTLParser::CountDirectChildren(XTLElement node, const char* name, int& count)
{
    count = 0;
    if (!node)
        return E_FAIL;
    for (XTLElement child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && std::strcmp(child.name(), name) == 0)
            ++count;
    return S_OK;
}

// The target keeps its value when the attribute is missing or empty, so callers can set a default
// first. S_OK therefore does not prove that a number was stored.
HRESULT CXTLParser::ReadIntAttribute(XTLElement node, const char* name, int32_t& target)
{
    QString text;
    const HRESULT hr = GetXmlAttributeText(node, name, text);
    if (!text.isEmpty())
        target = LenientInt32(text);
    return hr;
}

// Same choice as in DecodeAnsiText, but for plain text: nothing is blanked or encoded. A single
// invalid sequence switches the whole text to Windows-1252.
QString DecodeEightBitText(const QByteArray& bytes)
{
    auto utf8 = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? FromCp1252(QString::fromLatin1(bytes)) : text;
}

QString ResolveDocumentPath(const QString& path, const QString& documentPath)
{
    // Names with a colon are returned as they are, backslashes included, and without a document
    // path there is no folder to start from.
    if (path.isEmpty() || IsAbsoluteForm(path) || documentPath.isEmpty())
        return path;
    // Lists written on Windows separate folders with backslashes.
    QString value = path;
    value.replace(u'\\', u'/');
    if (value.startsWith(u'/'))
        return value;
    // The cleaning folds "..": for a list in /data/lists, "..\v\a.mpg" becomes /data/v/a.mpg.
    return QDir::cleanPath(QFileInfo(documentPath).absolutePath() + u'/' + value);
}

void CXTLParser::MakeAbsolutePath(QString& path) const
{
    path = ResolveDocumentPath(path, m_strLoadedPath);
}
