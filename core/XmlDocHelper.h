#pragma once
// The XML preference files ("config.xml" and friends): load one document, find or create
// elements by a slash-separated path, match elements by an attribute, and save the document
// back, one tag per line. Element handles stay valid until the next Load or destruction.
#include <QString>

#include <memory>
#include <pugixml.hpp>

namespace XmlFile {

enum class LoadStatus { Ok, Missing, Unreadable, Malformed };

// Reads and parses a file; whitespace-only text between tags is dropped.
LoadStatus Load(const QString& file, pugi::xml_document* doc, QString* error = nullptr);

// Writes the document with every tag on its own line and no indentation, atomically: the
// file is either the old one or the complete new one. UTF-16 when the declaration says so,
// else UTF-8.
bool Save(const pugi::xml_document& doc, const QString& file, QString* error = nullptr);

// Renames a file that could not be parsed to "<file>.damaged-<yyyyMMdd-HHmmss>" so that a
// later save does not replace what the user may still want; reports it through qWarning.
QString MoveDamagedFileAside(const QString& file, const QString& reason);

bool IsValidName(QStringView name);

} // namespace XmlFile

class CXmlDocHelper {
public:
    CXmlDocHelper() = default;
    ~CXmlDocHelper() = default;
    CXmlDocHelper(const CXmlDocHelper&) = delete;
    CXmlDocHelper& operator=(const CXmlDocHelper&) = delete;

    // With acceptMissing, a missing file gives an empty document to fill; a file that does not
    // parse is moved aside first (see XmlFile::MoveDamagedFileAside). A file that exists but cannot be
    // read fails either way, so it is never overwritten.
    bool Load(QStringView fileName, bool acceptMissing);
    bool Save();

    pugi::xml_node SelectNode(QStringView path, bool create);
    pugi::xml_node SelectOrCreateNode(QStringView path, QStringView attrName, QStringView attrValue, bool create);
    pugi::xml_node FindChild(pugi::xml_node parent, QStringView name, bool create);
    pugi::xml_node AppendElement(pugi::xml_node parent, QStringView name);
    QString GetAttribute(pugi::xml_node element, QStringView name) const;
    bool SetAttribute(pugi::xml_node element, QStringView name, QStringView text);
    void RemoveChildren(pugi::xml_node element);
    void RemoveNode(QStringView path, QStringView attrName, QStringView attrValue);

    pugi::xml_document* GetDocument() const { return m_pDocument.get(); }
    QString GetFileName() const { return m_strFileName; }

private:
    QString m_strFileName;
    std::unique_ptr<pugi::xml_document> m_pDocument;  // null until Load
};
