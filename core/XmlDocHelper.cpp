/*
 * Reads an XML file into a pugixml document, finds or creates elements in it by slash-separated
 * path, and writes the whole document back. The free functions do the file work and tell a
 * missing, an unreadable and a malformed file apart; the class keeps the file name and document
 * that its other methods share. Load comes first: until then selecting finds nothing and Save
 * returns false. Edits live in memory until Save. Elements are handed out as light handles into
 * the document, so another Load invalidates them.
 */
#include "XmlDocHelper.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>

namespace XmlFile {

namespace {

// pugixml hands over its output in pieces; collecting them lets Save compare the written size with
// the full length before it commits.
struct ByteWriter : pugi::xml_writer {
    QByteArray data;
    void write(const void* bytes, size_t size) override { data.append(static_cast<const char*>(bytes), qsizetype(size)); }
};

bool DeclaresUtf16(const pugi::xml_document& doc)
{
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
        // The first declaration decides, and the prefix test also accepts "utf-16le". It can be
        // found because Load keeps the declaration as a node.
        if (n.type() == pugi::node_declaration)
            return QByteArray(n.attribute("encoding").value()).toLower().startsWith("utf-16");
    }
    return false;
}

} // namespace

// Leaves doc empty for every result but Ok. The error text, if wanted, is set for Unreadable and
// Malformed but not for Missing.
LoadStatus Load(const QString& file, pugi::xml_document* doc, QString* error)
{
    doc->reset();
    QFile f(file);
    if (!f.exists())
        return LoadStatus::Missing;
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return LoadStatus::Unreadable;
    }
    const QByteArray bytes = f.readAll();
    // A read that breaks off returns the bytes so far. Without this check they would pass for a
    // malformed file, which CXmlDocHelper::Load may move aside.
    if (f.error() != QFileDevice::NoError) {
        if (error)
            *error = f.errorString();
        return LoadStatus::Unreadable;
    }
    // parse_declaration keeps the XML declaration, so it is written back and can tell Save the
    // encoding. The default flags do not keep comments or processing instructions.
    const pugi::xml_parse_result r =
        doc->load_buffer(bytes.constData(), size_t(bytes.size()), pugi::parse_default | pugi::parse_declaration);
    if (!r || !doc->document_element()) {
        if (error)
            *error = r ? QStringLiteral("no document element")
                       : QStringLiteral("%1 at offset %2").arg(QString::fromUtf8(r.description())).arg(r.offset);
        // The parser can leave a partial tree behind after an error; dropping it keeps callers
        // from working on half a file.
        doc->reset();
        return LoadStatus::Malformed;
    }
    return LoadStatus::Ok;
}

bool Save(const pugi::xml_document& doc, const QString& file, QString* error)
{
    ByteWriter w;
    // An empty indent puts every tag on its own line without indentation.
    const bool utf16 = DeclaresUtf16(doc);
    doc.save(w, "", pugi::format_indent | (utf16 ? pugi::format_write_bom : 0u),
             utf16 ? pugi::encoding_utf16_le : pugi::encoding_utf8);
    QSaveFile out(file);
    // QSaveFile writes to a temporary file, and commit puts it in place of the old one. The tests
    // run in order, so a failed open or a short write never reaches the commit and the old file
    // stays.
    if (!out.open(QIODevice::WriteOnly) || out.write(w.data) != w.data.size() || !out.commit()) {
        if (error)
            *error = out.errorString();
        qWarning("cannot save %s: %s", qPrintable(file), qPrintable(out.errorString()));
        return false;
    }
    return true;
}

QString MoveDamagedFileAside(const QString& file, const QString& reason)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = file + QStringLiteral(".damaged-") + stamp;
    // Two moves within one second would get the same name, and QFile::rename does not overwrite.
    // The second therefore ends in "-2", the third in "-3".
    for (int n = 2; QFile::exists(aside); ++n)
        aside = file + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(file, aside)) {
        qWarning("%s is damaged (%s) and could not be moved aside", qPrintable(file), qPrintable(reason));
        return QString();
    }
    qWarning("%s is damaged (%s); kept as %s", qPrintable(file), qPrintable(reason), qPrintable(aside));
    return aside;
}

// Letters, "_" and ":" may start a name; digits, "-" and "." may only follow, so "a1" passes and
// "1a" does not. The test goes by UTF-16 unit, so characters that need a surrogate pair are
// refused.
bool IsValidName(QStringView name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool start = c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char(':');
        const bool inner = start || c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('.') ||
                           (c.unicode() >= 0x80 && c.isLetterOrNumber());
        if (i == 0 ? !start : !inner)
            return false;
    }
    return true;
}

} // namespace XmlFile

namespace {

QByteArray Utf8(QStringView s) { return s.toUtf8(); }

} // namespace

bool CXmlDocHelper::Load(QStringView fileName, bool acceptMissing)
{
    // The name is kept whatever the outcome, so after an accepted missing file Save creates it.
    m_strFileName = fileName.toString();
    m_pDocument = std::make_unique<pugi::xml_document>();
    QString error;
    switch (XmlFile::Load(m_strFileName, m_pDocument.get(), &error)) {
    case XmlFile::LoadStatus::Ok:
        return true;
    case XmlFile::LoadStatus::Missing:
        return acceptMissing;
    case XmlFile::LoadStatus::Malformed:
        // Moving the damaged file away first keeps its content from being replaced by the next
        // Save of the now empty document.
        if (acceptMissing)
            XmlFile::MoveDamagedFileAside(m_strFileName, error);
        return acceptMissing;
    // Fails even with acceptMissing: the file exists, and starting empty could end in overwriting
    // it.
    case XmlFile::LoadStatus::Unreadable:
        break;
    }
    qWarning("cannot read %s: %s", qPrintable(m_strFileName), qPrintable(error));
    return false;
}

bool CXmlDocHelper::Save()
{
    return m_pDocument && XmlFile::Save(*m_pDocument, m_strFileName);
}

pugi::xml_node CXmlDocHelper::SelectNode(QStringView path, bool create)
{
    if (!m_pDocument)
        return {};
    try {
        // The path is tried as XPath first, so predicates work and "a/b" finds a "b" under any
        // "a". A hit on something other than an element falls through to the walk.
        const pugi::xpath_node hit = m_pDocument->select_node(Utf8(path).constData());
        if (hit.node() && hit.node().type() == pugi::node_element)
            return hit.node();
    } catch (const pugi::xpath_exception&) {
        // Not an expression (a name with braces, say): walk the names instead.
    }
    // Empty parts are skipped, so "/a//b" walks like "a/b". The walk enters the first child of
    // each name and does not turn back; with create, missing levels are added on the way.
    const QList<QStringView> names = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (names.isEmpty())
        return {};
    pugi::xml_node node = *m_pDocument;
    for (QStringView name : names) {
        node = FindChild(node, name, create);
        if (!node)
            return {};
    }
    return node;
}

// Finds the element at path whose attribute has the given value, or makes one. For "r/item" with
// id 2, where the items have ids 1 and 3, a third item with id 2 is appended to "r".
pugi::xml_node CXmlDocHelper::SelectOrCreateNode(QStringView path, QStringView attrName, QStringView attrValue,
                                                 bool create)
{
    pugi::xml_node first = SelectNode(path, false);
    if (!first) {
        if (!create)
            return {};
        pugi::xml_node made = SelectNode(path, true);
        if (made)
            SetAttribute(made, attrName, attrValue);
        return made;
    }
    const QByteArray attr = Utf8(attrName);
    const QByteArray value = Utf8(attrValue);
    // Only siblings of the first hit are compared, not elements of that name under other parents.
    for (pugi::xml_node n = first; n; n = n.next_sibling(first.name())) {
        const pugi::xml_attribute a = n.attribute(attr.constData());
        if (a && value == a.value())
            return n;
    }
    if (!create)
        return {};
    // "r/item" splits at 1 into parent "r" and name "item". With no slash, or only a leading one,
    // the parent is the document, which refuses a second document element.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    pugi::xml_node parent = *m_pDocument;
    QStringView name = path;
    if (slash > 0) {
        parent = SelectNode(path.left(slash), true);
        name = path.mid(slash + 1);
    } else if (slash == 0) {
        name = path.mid(1);
    }
    pugi::xml_node made = AppendElement(parent, name);
    if (made)
        SetAttribute(made, attrName, attrValue);
    return made;
}

// Looks at direct children only and compares names exactly, case included.
pugi::xml_node CXmlDocHelper::FindChild(pugi::xml_node parent, QStringView name, bool create)
{
    if (!parent)
        return {};
    const QByteArray n = Utf8(name);
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && n == c.name())
            return c;
    }
    return create ? AppendElement(parent, name) : pugi::xml_node();
}

pugi::xml_node CXmlDocHelper::AppendElement(pugi::xml_node parent, QStringView name)
{
    // pugixml does not check names itself; a bad one would be saved as XML that cannot be read
    // back.
    if (!parent || !XmlFile::IsValidName(name))
        return {};
    // A document holds one document element.
    if (parent.type() == pugi::node_document && parent.find_child([](pugi::xml_node n) {
            return n.type() == pugi::node_element;
        }))
        return {};
    return parent.append_child(Utf8(name).constData());
}

// A missing element, a missing attribute and an empty value all give an empty text.
QString CXmlDocHelper::GetAttribute(pugi::xml_node element, QStringView name) const
{
    if (!element)
        return QString();
    return QString::fromUtf8(element.attribute(Utf8(name).constData()).value());
}

// Overwrites an existing attribute or appends a new one. The text needs no escaping by the caller,
// as pugixml does that on saving.
bool CXmlDocHelper::SetAttribute(pugi::xml_node element, QStringView name, QStringView text)
{
    if (!element || element.type() != pugi::node_element || !XmlFile::IsValidName(name))
        return false;
    const QByteArray n = Utf8(name);
    pugi::xml_attribute a = element.attribute(n.constData());
    if (!a)
        a = element.append_attribute(n.constData());
    return a && a.set_value(Utf8(text).constData());
}

void CXmlDocHelper::RemoveChildren(pugi::xml_node element)
{
    while (element && element.first_child()) {
        // Stopping on a refused removal prevents an endless loop, as the same first child would
        // come up again.
        if (!element.remove_child(element.first_child()))
            break;
    }
}

void CXmlDocHelper::RemoveNode(QStringView path, QStringView attrName, QStringView attrValue)
{
    // Passing false for create means that a missing element is not made just to be removed. One
    // call removes at most one element, with its subtree.
    pugi::xml_node n = SelectOrCreateNode(path, attrName, attrValue, false);
    if (n)
        n.parent().remove_child(n);
}
