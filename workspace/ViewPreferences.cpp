// The view's side of its preferences window: the command that shows it, and the view's settings
// written into an exported preference file and read back from an imported one.
#include "VantorelAppView.h"

#include "app/ConfigImport.h"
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
    CPreferencesDialog& prefs = *m_pPreferences;
    prefs.m_fnExportSettings = [this](const QString& path) {
        XmlSettingsStore store;
        if (store.Open(path))
            StoreSettings(store);
    };
    // Only the values the program owns come in, into the settings store, and the view takes
    // them from there as from a start.
    prefs.m_fnImportSettings = [this](const QString& path) {
        XmlSettingsStore* store = GetSettingsStore();
        if (!store)
            return;
        CSettingsStoreImportTarget target(*store);
        CConfigImportReport report;
        ImportRegistrySettings(path, QStringLiteral("HKEY_CURRENT_USER"), target, report);
        LoadSettings(*store, true);
    };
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
