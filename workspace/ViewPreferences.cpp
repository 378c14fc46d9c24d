// The view's side of its preferences window: the command that shows it; the pages' link carries
// the options into exported preference files and back from imported ones.
#include "VantorelAppView.h"

#include "app/FrameCommands.h"
#include "core/XmlSettingsStore.h"
#include "dialogs/SeparateInitialPath.h"
#include "prefs/CommonPreferencesDialog.h"

namespace {

// The import and export dialogs open in the folder last used for each.
QString ChoosePreferencesFile(bool import, const QString& filter, QWidget* owner)
{
    CDialogSeparateInitialPath dialog(g_SettingsStore, import, QString(), QString(), filter, owner,
                                      import ? DLG_IMPORT_PREFERENCES_KEY : DLG_EXPORT_PREFERENCES_KEY);
    return dialog.DoModal() == SHELL_IDOK ? dialog.GetPathName() : QString();
}

} // namespace

void CVantorelAppView::ConnectPreferencesWindow()
{
    SetPreferencesFileChooser(ChoosePreferencesFile);
    m_PagesLink.ConnectWindow(*m_pPreferences);
    m_Commands.Bind(this, ID_PREFERENCES, [this] { ShowPreferences(); });
}

void CVantorelAppView::ShowPreferences(UINT templateId)
{
    CPreferencesDialog& prefs = *m_pPreferences;
    // The smart-mode page's codec lists are refreshed here, before the window shows them.
    if (templateId)
        prefs.SelectPageByTemplate(templateId);
    prefs.show();
    prefs.raise();
    prefs.activateWindow();
}
