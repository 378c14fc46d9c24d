#pragma once
// Settings back ends that keep the registry tree inside an XML preference file, below
// "/preferences/RegistrySettings": a key is an element, a value a typed element holding its
// text (data type in the attribute dt:dt of the namespace urn:schemas-microsoft-com:datatypes:
// "i4", "i8", "r8", "string", "bin.base64").
//
// Names: a blank becomes "_" in an element name, and any other character that an element name
// cannot hold becomes "_" too (a leading digit gets a "_" in front). Whenever the element name
// differs from the real name, the real name is kept in the attribute "regname", so every key
// and value reads back, and is walked, under its own name. Files without that attribute (older
// files) are still found by the name with blanks. Paths are walked element by element: a key
// path never reaches a same-named element elsewhere in the file. Inside names, "/" separates
// levels, as "\" does in key paths.
#include <QString>
#include <QStringList>

#include <memory>
#include <pugixml.hpp>

#include "SettingsBackends.h"

constexpr const char* XML_SETTINGS_BASE_PATH = "/preferences/RegistrySettings";

using XmlDocumentPtr = std::shared_ptr<pugi::xml_document>;

// True when every character is a digit or ".", with at most one "."; the empty text counts.
bool IsDecimalText(QStringView text);

class xml_save_t;

// What reader and writer share: the document, its file, and the current and base paths.
class xml_doc_t {
public:
    // Drops the document; the file name stays so the next Open reads the same file again.
    void ReleaseDocument();
    QString GetCurrentPath() const { return m_strCurrentPath; }
    QString GetFileName() const { return m_strFileName; }
    bool HasDocument() const { return m_pDocument != nullptr; }

protected:
    xml_doc_t(XmlDocumentPtr document, const QString& fileName, const QString& keyPath, const QString& basePath);

    // "\" to "/", with one "/" in front.
    static QString ConvertKeyPath(QStringView keyPath);
    // The element at an absolute path, walked name by name from the document.
    pugi::xml_node FindPath(QStringView path) const;
    pugi::xml_node FindValue(QStringView name) const;
    static bool IsValueName(QStringView name);
    QString ValuePath(QStringView name) const;

    XmlDocumentPtr m_pDocument;
    QString m_strFileName;
    QString m_strCurrentPath;
    QString m_strBasePath;
};

class xml_load_t : public base_load_t, public xml_doc_t {
public:
    xml_load_t(XmlDocumentPtr document, const QString& fileName, const QString& keyPath, bool* success,
               const QString& basePath);
    // Opens the file at once; *success receives Open's result.
    xml_load_t(const QString& fileName, const QString& keyPath, bool* success, const QString& basePath);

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

    bool GetText(QStringView name, QString* text) const;
    QString GetDataType(QStringView name) const;
    bool Share(xml_save_t* writer);
    // Paths of all value elements at or below the element at `path` (absolute), in document
    // order, spelled with the real names.
    void WalkValues(QStringList* list, QStringView path) const;
};

class xml_save_t : public base_save_t, public xml_doc_t {
public:
    xml_save_t(XmlDocumentPtr document, const QString& fileName, const QString& keyPath, bool* success,
               const QString& basePath);
    ~xml_save_t() override { Close(); }

    // A missing file starts a new document in memory; a file that exists but cannot be read
    // or parsed fails, and is never overwritten.
    bool Open(QStringView keyPath, QStringView fileName) override;
    bool CreateKey(QStringView keyPath, HKEY root) override;
    // Saves first when the document holds unsaved changes.
    void Close() override;
    void DeleteKey(QStringView name) override;
    bool SetDWORD(QStringView name, DWORD value) override;
    bool SetDouble(QStringView name, double value) override;
    bool SetQWORD(QStringView name, int64_t value) override;
    bool SetBinary(QStringView name, const BYTE* data, DWORD size) override;
    bool SetString(QStringView name, QStringView text) override;

    bool Save();
    // Creates every missing element of a path below the current path (in memory).
    bool CreatePath(QStringView path);

    struct TypedValue {
        enum Kind { I4, I8, R8, String, Binary } kind = String;
        int64_t i = 0;
        double r = 0;
        QString s;
        QByteArray b;
    };
    bool WriteValue(QStringView name, const TypedValue& value, bool setType);

private:
    friend class xml_load_t;
    pugi::xml_node EnsurePath(const QStringList& names);

    bool m_bDirty = false;  // the document differs from the file
};
