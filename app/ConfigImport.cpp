#include "ConfigImport.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <pugixml.hpp>

#include "app/AppServices.h"

namespace {

const char kBasePath[] = "/preferences/RegistrySettings";

// Sections below the product key that hold the program's user settings.
const char* const kOwnedSections[] = {"View",          "Controls", "Subtitles", "Gif",     "PlayBack",
                                      "SmartTrimming", "Slicing",  "Tools",     "Progress"};
// Values directly below the product key: update reminder, dialog folders, waveform options.
const char* const kOwnedProductValues[] = {"URemainderInterval",         "URemainderLast",
                                           "DLG_OPENSOURCE_KEY",         "DLG_SAVEFILE_KEY",
                                           "DLG_SAVETASKLIST_KEY",       "DLG_EXPORT_PREFERENCES_KEY",
                                           "DLG_IMPORT_PREFERENCES_KEY", "AudioCurveFollowSlider",
                                           "AudioCurvePeaksPath"};

template <size_t N>
bool Contains(const char* const (&list)[N], const QString& name)
{
    for (const char* item : list)
        if (name == QLatin1String(item))
            return true;
    return false;
}

enum class FileState { Ok, Missing, Unreadable, Malformed };

FileState LoadXml(const QString& path, pugi::xml_document& doc, QString* error = nullptr)
{
    QFile file(path);
    if (!file.exists())
        return FileState::Missing;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return FileState::Unreadable;
    }
    const QByteArray bytes = file.readAll();
    const pugi::xml_parse_result result = doc.load_buffer(bytes.constData(), size_t(bytes.size()));
    if (!result) {
        if (error)
            *error = QString::fromUtf8(result.description());
        return FileState::Malformed;
    }
    return FileState::Ok;
}

// The element at an exact slash path from the document (no descent).
pugi::xml_node ElementAt(const pugi::xml_document& doc, const QString& path)
{
    pugi::xml_node node = doc;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        node = node.child(part.toUtf8().constData());
        if (!node)
            return {};
    }
    return node;
}

// The mirror's data type: the attribute dt in the datatypes namespace, whatever its prefix.
QString DataType(const pugi::xml_node& element)
{
    for (const pugi::xml_attribute& attr : element.attributes()) {
        const QByteArray name(attr.name());
        if (name == "dt" || name.endsWith(":dt"))
            return QString::fromUtf8(attr.value());
    }
    return {};
}

// Paths of the value elements at or below element: an element with text is a value.
void WalkValues(const pugi::xml_node& element, const QString& path, std::vector<std::pair<QString, pugi::xml_node>>& out)
{
    for (const pugi::xml_node& child : element.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            out.emplace_back(path, element);
            return;
        }
        if (child.type() == pugi::node_element)
            WalkValues(child, path + QLatin1Char('/') + QString::fromUtf8(child.name()), out);
    }
}

bool IsDecimalText(const QString& text)
{
    int dots = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('.')) {
            if (++dots > 1)
                return false;
        } else if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return true;
}

// An "i4" value as the mirror's reader gives it: -1 for text that is not decimal.
int32_t ReadI4(const QString& text)
{
    if (!IsDecimalText(text))
        return -1;
    const QString whole = text.section(QLatin1Char('.'), 0, 0);
    bool ok = false;
    const qint64 value = whole.isEmpty() ? 0 : whole.toLongLong(&ok);
    if (!whole.isEmpty() && !ok)
        return -1;
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

bool SaveXml(const pugi::xml_document& doc, const QString& path, QString& error)
{
    struct Writer : pugi::xml_writer {
        QByteArray bytes;
        void write(const void* data, size_t size) override { bytes.append(static_cast<const char*>(data), qsizetype(size)); }
    } writer;
    // One tag per line, no indentation.
    doc.save(writer, "", pugi::format_indent, pugi::encoding_utf8);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(writer.bytes) != writer.bytes.size() || !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

pugi::xml_node FindOptions(const pugi::xml_document& doc, const QString& type)
{
    const QByteArray wanted = type.toUtf8();
    const pugi::xml_node preferences = doc.child("preferences");
    for (pugi::xml_node options = preferences.child("options"); options; options = options.next_sibling("options"))
        if (wanted == options.attribute("type").value())
            return options;
    return {};
}

} // namespace

QString ImportableStorePath(const QString& relativeName)
{
    const QStringList parts = relativeName.split(QLatin1Char('/'));
    if (parts.size() < 5 || parts.contains(QString()))
        return {};
    if (parts[0] != QLatin1String("HKEY_CURRENT_USER") || parts[1] != QLatin1String("Software") ||
        parts[2] != QLatin1String("Tesmark"))
        return {};
    // The mirror writes the product key's blanks as "_".
    if (parts[3] != QLatin1String("Lumett_Ruruz_Ovidezuv") && parts[3] != QLatin1String("Lumett Ruruz Ovidezuv"))
        return {};
    const QString productKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Tesmark\\Lumett Ruruz Ovidezuv\\");
    if (parts.size() == 5 && Contains(kOwnedProductValues, parts[4]))
        return productKey + parts[4];
    if (parts.size() == 6 && Contains(kOwnedSections, parts[4]))
        return productKey + parts[4] + QLatin1Char('\\') + parts[5];
    return {};
}

void ImportRegistrySettings(const QString& path, const QString& rootName, IConfigImportTarget& target,
                            CConfigImportReport& report)
{
    pugi::xml_document doc;
    if (LoadXml(path, doc) != FileState::Ok)
        return;
    const QString rootPath = QLatin1String(kBasePath) + QLatin1Char('/') + rootName;
    const pugi::xml_node root = ElementAt(doc, rootPath);
    if (!root)
        return;
    std::vector<std::pair<QString, pugi::xml_node>> values;
    WalkValues(root, rootName, values);
    for (const auto& [relative, element] : values) {
        const QString storePath = ImportableStorePath(relative);
        if (storePath.isEmpty()) {
            report.m_Skipped << relative + QStringLiteral(": not a setting the program owns");
            continue;
        }
        const QString type = DataType(element);
        const QString text = QString::fromUtf8(element.text().get());
        bool written = false;
        if (type == QLatin1String("i4")) {
            const int32_t value = ReadI4(text);
            if (value < 0) {
                report.m_Skipped << storePath + QStringLiteral(": value out of range");
                continue;
            }
            written = target.SetDWORD(storePath, DWORD(value));
        } else if (type == QLatin1String("string")) {
            written = target.SetString(storePath, text);
        } else if (type == QLatin1String("bin.base64")) {
            const QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
            if (bytes.isEmpty())
                continue;
            written = target.SetBinary(storePath, bytes);
        } else {
            report.m_Skipped << storePath + QStringLiteral(": type \"") + type + QStringLiteral("\" is not imported");
            continue;
        }
        if (written)
            ++report.m_nValuesImported;
        else
            report.m_Skipped << storePath + QStringLiteral(": the store refused the value");
    }
}

bool CopyPreferencesOptions(const QString& source, const QString& type, const QString& targetFile,
                            CConfigImportReport& report)
{
    pugi::xml_document sourceDoc;
    if (LoadXml(source, sourceDoc) != FileState::Ok)
        return false;
    const pugi::xml_node found = FindOptions(sourceDoc, type);
    if (!found)
        return false;
    if (targetFile.isEmpty()) {
        report.m_Problems << type + QStringLiteral(": no folder for the preference files");
        return false;
    }

    pugi::xml_document targetDoc;
    QString error;
    switch (LoadXml(targetFile, targetDoc, &error)) {
    case FileState::Ok:
    case FileState::Missing:
        break;
    case FileState::Unreadable:
    case FileState::Malformed:
        report.m_Problems << targetFile + QStringLiteral(" was not changed: it cannot be read (") + error + QLatin1Char(')');
        return false;
    }
    pugi::xml_node preferences = targetDoc.child("preferences");
    if (!preferences) {
        if (targetDoc.document_element()) {
            report.m_Problems << targetFile + QStringLiteral(" was not changed: it is not a preference file");
            return false;
        }
        auto decl = targetDoc.append_child(pugi::node_declaration);
        decl.append_attribute("version") = "1.0";
        preferences = targetDoc.append_child("preferences");
    }
    // Written back as UTF-8 whatever the file was read as.
    if (pugi::xml_node decl = targetDoc.first_child(); decl.type() == pugi::node_declaration && decl.attribute("encoding"))
        decl.attribute("encoding") = "UTF-8";
    if (const pugi::xml_node old = FindOptions(targetDoc, type))
        preferences.remove_child(old);
    preferences.append_copy(found);
    if (!SaveXml(targetDoc, targetFile, error)) {
        report.m_Problems << targetFile + QStringLiteral(" could not be written: ") + error;
        return false;
    }
    report.m_Copied << type + QStringLiteral(" -> ") + QFileInfo(targetFile).fileName();
    return true;
}

void ImportHotKeysAndMasks(const QString& source, CConfigImportReport& report, const QString& preferenceFolder)
{
    const auto targetOf = [&preferenceFolder](const QString& name) {
        return preferenceFolder.isEmpty() ? GetConfigFilePath(name) : preferenceFolder + QLatin1Char('/') + name;
    };
    const QString config = QStringLiteral("config.xml");
    CopyPreferencesOptions(source, QStringLiteral("ALL_HOTKEYS"), targetOf(config), report);
    CopyPreferencesOptions(source, QStringLiteral("OUTPUT_MASK"), targetOf(config), report);
    CopyPreferencesOptions(source, QStringLiteral("ALL_HOTKEYS_BATCHMANAGER"), targetOf(QStringLiteral("config_batchManager.xml")),
                           report);
}

CConfigImportReport ImportConfigFile(const QString& path, IConfigImportTarget& target, const QString& preferenceFolder)
{
    CConfigImportReport report;
    ImportRegistrySettings(path, QStringLiteral("HKEY_CURRENT_USER"), target, report);
    // The machine root holds the installer's values: an import never writes it.
    ImportRegistrySettings(path, QStringLiteral("HKEY_LOCAL_MACHINE"), target, report);
    ImportHotKeysAndMasks(path, report, preferenceFolder);
    return report;
}
