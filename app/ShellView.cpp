#include "ShellView.h"

#include <QFileInfo>
#include <QPainter>

#include "app/VantorelApp.h"
#include "core/XmlSettingsStore.h"

namespace {
QString ProductValue(const char* section, const char* name)
{
    return QStringLiteral("HKEY_CURRENT_USER\\") + QString::fromUtf16(kProductKey) + QLatin1Char('\\')
        + QLatin1String(section) + QLatin1Char('\\') + QLatin1String(name);
}
} // namespace

CShellView::CShellView(QWidget* parent) : CWnd(parent)
{
}

CShellView::~CShellView() = default;

BOOL CShellView::PrepareToClose()
{
    StoreSettings(g_SettingsStore);
    DWORD dontSave = 0;
    if (!g_SettingsStore.GetDWORD(ProductValue("Controls", "DontSaveRecentFileList"), &dontSave) || !dontSave)
        theApp.WriteRecentFileList();
    return TRUE;
}

void CShellView::StoreSettings(XmlSettingsStore& store)
{
    const QString file = theApp.GetLanguageFilePath();
    if (!file.isEmpty())
        store.SetString(ProductValue("View", "LNG"), QFileInfo(file).fileName());
}

BOOL CShellView::LoadFile(const QString&, BOOL, BOOL)
{
    // Opening files is the editing workspace's.
    return FALSE;
}

void CEmptyWorkspaceView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0x1E, 0x1E, 0x1E));
}
