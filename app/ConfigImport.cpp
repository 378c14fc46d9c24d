/*
 * Brings a saved configuration into the running program in two separate ways. Registry values are
 * walked in the mirror file, mapped to store paths by ImportableStorePath and written by type
 * through an IConfigImportTarget. Hot keys and the output mask are instead copied as whole XML
 * elements into preference files. Both ways add to one CConfigImportReport and carry on after a
 * failed item, and the start-up overload finally turns that report into log lines.
 */
#include "ConfigImport.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <pugixml.hpp>

#include "app/AppServices.h"
#include "app/VantorelApp.h"
#include "core/Logger.h"
#include "core/XmlDocHelper.h"
#include "core/XmlSettingsBackends.h"
#include "core/XmlSettingsStore.h"

namespace {

// The reader's base path; the element paths handed to its getters are relative to it.
const char kBasePath[] = "/preferences/RegistrySettings";

} // namespace

QString ImportableStorePath(const QString& relativeName)
{
    const QStringList parts = relativeName.split(QLatin1Char('/'));
    // Root, two vendor levels, product key and at least one name below it make five parts, so the
    // product key by itself is refused. An empty part, as in "A//B", is refused too.
    if (parts.size() < 5 || parts.contains(QString()))
        return {};
    if (parts[0] != QLatin1String("HKEY_CURRENT_USER") && parts[0] != QLatin1String("HKEY_LOCAL_MACHINE"))
        return {};
    if (parts[1] != QLatin1String("Software") || parts[2] != QLatin1String("Tesmark"))
        return {};
    // The mirror writes the product key's blanks as "_".
    if (parts[3] != QLatin1String("Lumett_Ruruz_Ovidezuv") && parts[3] != QLatin1String("Lumett Ruruz Ovidezuv"))
        return {};
    // The middle comes from kProductKey, so both accepted spellings give the same store path.
    // Parts from index 4 on are kept as they are: six parts ending in View/LNG give the key
    // followed by \View\LNG.
    return parts[0] + QLatin1Char('\\') + QString::fromUtf16(kProductKey) + QLatin1Char('\\')
        + parts.mid(4).join(QLatin1Char('\\'));
}

void ImportRegistrySettings(const QString& path, const QString& rootName, IConfigImportTarget& target,
                            CConfigImportReport& report)
{
    bool opened = false;
    xml_load_t reader(path, QString(), &opened, QLatin1String(kBasePath));
    // A file that does not open adds nothing to the report.
    if (!opened)
        return;
    const QString current = reader.GetCurrentPath();
    QStringList values;
    reader.WalkValues(&values, current + rootName);
    for (const QString& valuePath : values) {
        // WalkValues lists full paths. Cutting off the base leaves a path that starts with the
        // root name, which is the form both ImportableStorePath and the reader's getters take.
        const QString relative = valuePath.mid(current.size());
        const QString storePath = ImportableStorePath(relative);
        if (storePath.isEmpty()) {
            report.m_Skipped << relative + QStringLiteral(": not under the program's key");
            continue;
        }
        const QString type = reader.GetDataType(relative);
        bool written = false;
        if (type == QLatin1String("i4")) {
            // The default of -1 makes a number that cannot be read fall under the same test as a
            // negative one. 0 is accepted.
            const int32_t value = reader.GetInt(relative, -1);
            if (value < 0) {
                report.m_Skipped << storePath + QStringLiteral(": value out of range");
                continue;
            }
            written = target.SetDWORD(storePath, DWORD(value));
        } else if (type == QLatin1String("string")) {
            written = target.SetString(storePath, reader.GetString(relative, QString()));
        } else if (type == QLatin1String("bin.base64")) {
            const int capacity = reader.GetValueSize(relative);
            if (capacity <= 0)
                continue;
            QByteArray bytes(capacity, '\0');
            // Goes in as the buffer's capacity and comes back as the number of bytes read. With a
            // capacity of 6 and 4 bytes reported, the array is cut to 4.
            DWORD size = DWORD(capacity);
            if (!reader.GetBinary(relative, reinterpret_cast<BYTE*>(bytes.data()), &size))
                continue;
            // The size is an upper bound until the read reports the real one.
            bytes.truncate(qsizetype(std::min<DWORD>(size, DWORD(capacity))));
            written = target.SetBinary(storePath, bytes);
        } else {
            report.m_Skipped << storePath + QStringLiteral(": type \"") + type + QStringLiteral("\" is not imported");
            continue;
        }
        // Only a write the target accepted counts as imported.
        if (written)
            ++report.m_nValuesImported;
        else
            report.m_Skipped << storePath + QStringLiteral(": the store refused the value");
    }
    reader.Close();
}

bool CopyPreferencesOptions(const QString& source, const QString& type, const QString& targetFile,
                            CConfigImportReport& report)
{
    static constexpr QStringView kOptions = u"preferences/options";
    CXmlDocHelper sourceXml;
    if (!sourceXml.Load(source, false))
        return false;
    // The last argument keeps the source from gaining an empty element: a type it lacks ends the
    // copy quietly, as nothing needs importing. The node belongs to sourceXml, which must
    // therefore live until the copy is made.
    const pugi::xml_node found = sourceXml.SelectOrCreateNode(kOptions, u"type", type, false);
    if (!found)
        return false;
    // Tested after the source, so a missing folder is reported only when there was something to
    // copy.
    if (targetFile.isEmpty()) {
        report.m_Problems << type + QStringLiteral(": no folder for the preference files");
        return false;
    }

    // A target that exists but does not load is left as it is: the user's keys stay theirs.
    CXmlDocHelper targetXml;
    // Loading fails for a missing file as well as for a broken one; the existence test tells them
    // apart, and only the missing one is created.
    if (!targetXml.Load(targetFile, false)) {
        if (QFileInfo::exists(targetFile)) {
            report.m_Problems << targetFile + QStringLiteral(" was not changed: it cannot be read");
            return false;
        }
        targetXml.Load(targetFile, true);
    }
    const pugi::xml_node root = targetXml.GetDocument()->document_element();
    // A readable XML file with another root element is also left unchanged.
    if (root && QByteArrayView(root.name()) != QByteArrayView("preferences")) {
        report.m_Problems << targetFile + QStringLiteral(" was not changed: it is not a preference file");
        return false;
    }
    // The declaration must precede the root element, so it is added before SelectNode creates that
    // root.
    if (!root)
        targetXml.GetDocument()->append_child(pugi::node_declaration).append_attribute("version") = "1.0";
    // The old element goes before the new one is added, because both match the same type.
    // append_copy then makes a deep copy, so the target does not depend on the source document.
    targetXml.RemoveNode(kOptions, u"type", type);
    targetXml.SelectNode(u"preferences", true).append_copy(found);
    QString error;
    if (!XmlFile::Save(*targetXml.GetDocument(), targetFile, &error)) {
        report.m_Problems << targetFile + QStringLiteral(" could not be written: ") + error;
        return false;
    }
    report.m_Copied << type + QStringLiteral(" -> ") + QFileInfo(targetFile).fileName();
    return true;
}

// The results are ignored on purpose of independence: one profile that is absent or fails does not
// stop the next. The first two calls share config.xml, and each loads and saves it in full, so
// they must run one after the other for the second to keep what the first wrote.
void ImportHotKeysAndMasks(const QString& source, CConfigImportReport& report, const QString& preferenceFolder)
{
    // With no folder given, GetConfigFilePath decides; an empty answer is reported by
    // CopyPreferencesOptions.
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
    // Each pass opens the file anew and keeps its root in the store paths, so user and machine
    // values do not overwrite each other.
    ImportRegistrySettings(path, QStringLiteral("HKEY_CURRENT_USER"), target, report);
    ImportRegistrySettings(path, QStringLiteral("HKEY_LOCAL_MACHINE"), target, report);
    ImportHotKeysAndMasks(path, report, preferenceFolder);
    return report;
}

bool CSettingsStoreImportTarget::SetDWORD(const QString& path, DWORD value)
{
    return m_Store.SetDWORD(path, value);
}

bool CSettingsStoreImportTarget::SetString(const QString& path, const QString& text)
{
    return m_Store.SetString(path, text);
}

bool CSettingsStoreImportTarget::SetBinary(const QString& path, const QByteArray& bytes)
{
    // The size is passed along, so zero bytes inside the data are kept.
    return m_Store.SetBinary(path, reinterpret_cast<const BYTE*>(bytes.constData()), DWORD(bytes.size()));
}

CConfigImportReport ImportConfigFile(const QString& path)
{
    CSettingsStoreImportTarget target(g_SettingsStore);
    CConfigImportReport report = ImportConfigFile(path, target);
    // The path is filled in last, so a "%1" within it is not taken for a placeholder.
    g_Logger.Write(QStringLiteral("ImportConfigFile: %1 values imported from %2\r\n").arg(report.m_nValuesImported).arg(path));
    for (const QString& line : report.m_Skipped)
        g_Logger.Write(QStringLiteral("ImportConfigFile: left out ") + line + QStringLiteral("\r\n"));
    // The import runs before the log is opened: problems also go to the console.
    for (const QString& line : report.m_Problems) {
        g_Logger.Write(QStringLiteral("ImportConfigFile: ") + line + QStringLiteral("\r\n"));
        // The text goes through "%s" because a path in it may contain percent signs.
        qWarning("Configuration import: %s", qPrintable(line));
    }
    return report;
}
