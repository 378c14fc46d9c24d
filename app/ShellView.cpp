#include "ShellView.h"

#include <QFileInfo>
#include <QPainter>

#include "app/VantorelApp.h"
#include "core/XmlSettingsStore.h"

CShellView::CShellView(QWidget* parent) : CWnd(parent)
{
}

CShellView::~CShellView() = default;

BOOL CShellView::PrepareToClose()
{
    StoreSettings(g_SettingsStore);
    DWORD dontSave = 0;
    if (!g_SettingsStore.GetDWORD(UserSettingPath("Controls", "DontSaveRecentFileList"), &dontSave) || !dontSave)
        theApp.WriteRecentFileList();
    return TRUE;
}

void CEmptyWorkspaceView::StoreSettings(XmlSettingsStore& store)
{
    const QString file = theApp.GetLanguageFilePath();
    if (!file.isEmpty())
        store.SetString(UserSettingPath("View", "LNG"), QFileInfo(file).fileName());
}

void CEmptyWorkspaceView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0x1E, 0x1E, 0x1E));
}
