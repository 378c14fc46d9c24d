#include "SeparateInitialPath.h"

#include "core/XmlSettingsStore.h"

CDialogSeparateInitialPath::CDialogSeparateInitialPath(XmlSettingsStore& store, bool open, const QString& defaultExt,
                                                       const QString& initialFile, const QString& filter,
                                                       QWidget* parent, const QString& valueName, const QString& keyPath)
    : m_store(store), m_strKey(keyPath), m_strValueName(valueName)
{
    m_request.open = open;
    m_request.defaultSuffix = defaultExt;
    m_request.filter = filter;
    m_request.parent = parent;
    m_request.initialPath = initialFile;
    if (m_strKey.isEmpty() || m_strValueName.isEmpty())
        return;
    const QString folder = ReadFolder();
    if (initialFile.isEmpty()) {
        m_request.initialPath = folder;
    } else if (FolderOf(initialFile).isEmpty() && !initialFile.contains(QLatin1Char('\\')) &&
               !initialFile.contains(QLatin1Char('/')) && !folder.isEmpty()) {
        const bool ends = folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/'));
        m_request.initialPath = (folder + (ends ? QString() : QStringLiteral("/")) + initialFile).left(259);
    }
}

QString CDialogSeparateInitialPath::ValuePath() const
{
    return QStringLiteral("HKEY_CURRENT_USER\\") + m_strKey + QLatin1Char('\\') + m_strValueName;
}

QString CDialogSeparateInitialPath::ReadFolder() const
{
    if (m_strKey.isEmpty() || m_strValueName.isEmpty())
        return QString();
    QString folder;
    if (!m_store.GetString(ValuePath(), &folder))
        return QString();
    return folder;
}

QString CDialogSeparateInitialPath::FolderOf(const QString& path)
{
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return slash < 0 ? QString() : path.left(slash);
}

void CDialogSeparateInitialPath::SaveFolderOf(const QString& path)
{
    if (!m_strKey.isEmpty() && !m_strValueName.isEmpty())
        m_store.SetString(ValuePath(), FolderOf(path));
}

int CDialogSeparateInitialPath::DoModal()
{
    QStringList out;
    const int result = RunFileDialog(m_request, out);
    if (result != SHELL_IDOK || out.isEmpty())
        return SHELL_IDCANCEL;
    m_chosen = out;
    SaveFolderOf(out.front());
    return SHELL_IDOK;
}

CDialogOpenSourceFile::CDialogOpenSourceFile(XmlSettingsStore& store, const QString& initialFile, const QString& filter,
                                             QWidget* parent, bool multiSelect)
    : CDialogSeparateInitialPath(store, true, QString(), initialFile, filter, parent, DLG_OPENSOURCE_KEY)
{
    m_request.multiSelect = multiSelect;
}

CDialogSaveFile::CDialogSaveFile(XmlSettingsStore& store, const QString& defaultExt, const QString& initialFile,
                                 const QString& filter, QWidget* parent)
    : CDialogSeparateInitialPath(store, false, defaultExt, initialFile, filter, parent, DLG_SAVEFILE_KEY)
{
}

QString CDialogSaveFile::NameForType(const QString& fileName, const QString& typeText)
{
    const qsizetype dot = typeText.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return fileName;
    const qsizetype close = typeText.indexOf(QLatin1Char(')'), dot);
    const QString ext = close < 0 ? typeText.mid(dot + 1, 3) : typeText.mid(dot + 1, close - dot - 1);
    if (ext.isEmpty() || ext == QLatin1String("*"))
        return fileName;
    const qsizetype slash = std::max(fileName.lastIndexOf(QLatin1Char('\\')), fileName.lastIndexOf(QLatin1Char('/')));
    const qsizetype own = fileName.lastIndexOf(QLatin1Char('.'));
    const QString base = own > slash ? fileName.left(own) : fileName;
    return base + QLatin1Char('.') + ext;
}
