#pragma once
// Language files: a small DOM reader matched against a fixed schema of tags and attributes,
// and the table of texts by id that the application looks texts up in.
#include <QString>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <pugixml.hpp>

#include "platform/com/HResult.h"

struct CXMLSchemaAttr {
    QString m_strName; // lower-cased
    QString m_strDefault;
    bool m_bRequired = false;
};

struct CXMLSchemaTag {
    QString m_strName; // lower-cased
    std::vector<CXMLSchemaAttr> m_Attrs;
};

// The language file's schema: "xmllang" (language, version) and "text" (count, text).
class CXMLLangSchema {
public:
    CXMLLangSchema();
    const CXMLSchemaTag* FindTag(const QString& lowerTag) const;
    const std::vector<CXMLSchemaTag>& Tags() const { return m_Tags; }

private:
    std::vector<CXMLSchemaTag> m_Tags;
};

struct CXMLAttr {
    QString m_strName; // lower-cased
    QString m_strValue;
};

class CXMLTree;

// Elements handed out one by one, then none.
class CXMLNodeList {
public:
    void Add(CXMLTree* node) { m_Nodes.push_back(node); }
    void Clear() { m_Nodes.clear(); m_nNext = 0; }
    size_t GetCount() const { return m_Nodes.size(); }
    CXMLTree* GetNext() { return m_nNext < m_Nodes.size() ? m_Nodes[m_nNext++] : nullptr; }

private:
    std::vector<CXMLTree*> m_Nodes;
    size_t m_nNext = 0;
};

// One element of a parsed document with the subtree below it; owns its children.
class CXMLTree {
public:
    CXMLTree() = default;
    CXMLTree(QString tag, QString id) : m_strTag(std::move(tag)), m_strId(std::move(id)) {}
    CXMLTree(const CXMLTree&) = delete;
    CXMLTree& operator=(const CXMLTree&) = delete;

    const QString& GetTag() const { return m_strTag; }
    const QString& GetId() const { return m_strId; }
    const std::vector<CXMLAttr>& GetAttributes() const { return m_Attributes; }
    const std::vector<std::unique_ptr<CXMLTree>>& GetChildren() const { return m_Children; }

    // First direct child of that tag and, when id is not empty, that id (both lower-cased).
    CXMLTree* FindChild(const QString& tag, const QString& id) const;
    // Every descendant of that tag, an element before the elements inside it; returns the count.
    size_t SelectNodes(const QString& tag, CXMLNodeList& list) const;
    bool GetAttribute(const QString& name, QString& value) const;

    void AddAttribute(QString name, QString value) { m_Attributes.push_back({std::move(name), std::move(value)}); }
    void AddChild(std::unique_ptr<CXMLTree> child) { m_Children.push_back(std::move(child)); }
    void DeleteChildren() { m_Children.clear(); }

private:
    void CollectNodes(const QString& tag, CXMLNodeList& list) const;

    QString m_strTag;
    QString m_strId;
    std::vector<CXMLAttr> m_Attributes;
    std::vector<std::unique_ptr<CXMLTree>> m_Children;
};

// Reads an XML file into CXMLTree elements checked against a schema (none: attributes are
// taken over unchanged). Error texts stay in the parser.
class CXMLDomParser {
public:
    explicit CXMLDomParser(const CXMLLangSchema* schema);

    HRESULT LoadFile(const QString& path, CXMLTree* parent, const QString& topTag);
    // Builds only the first element of that name, without children or parent.
    HRESULT ParseRootElement(const QString& path, std::unique_ptr<CXMLTree>& element, const QString& topTag);
    const QString& GetError() const { return m_strError; }
    const QString& GetPath() const { return m_strPath; }

    // The walk's steps; results: negative failure, 0 success, 1 node skipped.
    HRESULT ParseXML(const QString& topTag, CXMLTree* parent);
    HRESULT EnumNodes(const pugi::xml_node& node, CXMLTree* parent);
    HRESULT EnumAttributes(const pugi::xml_node& node, QString& tag, std::map<QString, QString>& attrs);
    // Without a parent, the element goes into *first when that is still empty.
    HRESULT OnTagAttr(const QString& tag, const std::map<QString, QString>& attrs, CXMLTree* parent,
                      std::unique_ptr<CXMLTree>* first, CXMLTree** created = nullptr);
    void ReadParseError(const pugi::xml_parse_result& result);

private:
    bool LoadDocument(const QString& path);
    HRESULT ApplySchema(CXMLTree& element, const std::map<QString, QString>& attrs);
    void SetErrorIfNone(const QString& text);

    QString m_strPath;
    QString m_strError;
    pugi::xml_document m_Doc;
    const CXMLLangSchema* m_pSchema = nullptr;
};

// Texts by id of one language file. Built, loaded once, then only read.
class CXMLLangTable {
public:
    bool Load(const QString& path);
    // The stored text of the id (compared without regard to case), or an empty text.
    QString GetText(const QString& id) const;
    // The stored text when there is one and it is not empty, else the default.
    QString GetTextOrDefault(const QString& id, const QString& defaultText) const;
    const QString& GetLastError() const { return m_strLastError; }
    size_t GetTextCount() const { return m_TextMap.size(); }

    bool ParseFile(const QString& path);
    void BuildTextMap();

private:
    std::map<QString, QString> m_TextMap;
    CXMLTree m_Root;
    QString m_strLastError;
};

// The "language" attribute of the file's first "XMLLang" element (empty when absent); false
// when that element cannot be read or fails the schema.
bool GetXMLLangLanguageName(const QString& path, QString& name);

// A to Z become a to z; nothing else changes.
QString AsciiLower(const QString& text);
QString AsciiUpper(const QString& text);

// ---- the language in use ----

// The product's names as texts substitute them: "%1" the full name, "%2" and "%3" the short one.
inline constexpr char16_t kProductFullName[] = u"Lumett Ruruz Ovidezuv";
inline constexpr char16_t kProductShortName[] = u"Ruruz Ovidezuv";
// Message boxes' captions: the full name, and the short one.
inline const QString kCaptionLong = QString::fromUtf16(kProductFullName);
inline const QString kCaptionShort = QString::fromUtf16(kProductShortName);

// Replaces every "%3", then "%2", then "%1" (case-sensitive) by the product's names.
QString SubstituteProductNames(QString text);

// The language table the program's texts come from. It is replaced whole (on the UI thread);
// a reader on any thread holds the table it took until it is done, so a switch never frees a
// table under a reader.
class CLanguageTableHolder {
public:
    std::shared_ptr<const CXMLLangTable> Get() const;
    void Set(std::shared_ptr<const CXMLLangTable> table);
    // The translation (or the default when it is missing or empty; without a default the
    // translation or an empty text), with the product names substituted.
    QString GetString(const QString& key, const QString& defaultText = QString()) const;

private:
    mutable std::mutex m_Lock; // guards m_pTable
    std::shared_ptr<const CXMLLangTable> m_pTable;
};

// The process's one holder; the application object loads tables into it.
CLanguageTableHolder& CurrentLanguage();
// CurrentLanguage().GetString: the text lookup for code that does not reach the application
// object (controls, core).
QString GetLanguageString(const QString& key, const QString& defaultText = QString());
// A text of the language file by its key; the English text, written in the source, where the
// file has none.
inline QString Lang(const char* key, const char* english)
{
    return GetLanguageString(QString::fromLatin1(key), QString::fromUtf8(english));
}
