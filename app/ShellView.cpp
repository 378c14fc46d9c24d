/*
 * Saves the shell's settings at close and paints the empty view dark: PrepareToClose stores the
 * chosen language, then StoreShellOnClose writes the recent-file list.
 */
#include "ShellView.h"

#include <QFileInfo>
#include <QPainter>

#include "app/VantorelApp.h"
#include "core/XmlSettingsStore.h"

CShellView::CShellView(QWidget* parent) : CWnd(parent)
{
}

CShellView::~CShellView() = default;

BOOL StoreShellOnClose()
{
    DWORD dontSave = 0;
    // A missing or zero value lets the list be written; only a stored nonzero value stops it.
    if (!g_SettingsStore.GetDWORD(UserSettingPath("Controls", "DontSaveRecentFileList"), &dontSave) || !dontSave)
        theApp.WriteRecentFileList();
    return TRUE;
}

BOOL CEmptyWorkspaceView::PrepareToClose()
{
    // The shell's own settings: the chosen language.
    if (const QString file = theApp.GetLanguageFilePath(); !file.isEmpty())
        g_SettingsStore.SetString(UserSettingPath("View", "LNG"), QFileInfo(file).fileName());
    return StoreShellOnClose();
}

void CEmptyWorkspaceView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0x1E, 0x1E, 0x1E));
}
