/*
 * Keeps the frame accuracy option, its menu check mark and the smart trimming page in step. A
 * choice on the page goes through ApplyMode into the settings and then to
 * OnTrimAccuracyModeChanged, which either sets the mark directly or, with a file open, emits
 * recheckRequested. Whoever subscribed through OnFrameAccuracyRecheck carries out the recheck.
 */
#include "ViewFrameAccuracy.h"

#include <QAction>
#include <QMenu>

#include "FrameMenuItems.h"
#include "ViewOptions.h"
#include "ViewSettings.h"
#include "app/FrameCommands.h"
#include "platform/win/Menu.h"
#include "platform/win/Wnd.h"
#include "prefs/CommonPreferencesDialog.h"
#include "prefs/SmartTrimmingDlg.h"

namespace {

QAction* FrameAccuracyItem(const CFrameMenuItems& menu)
{
    QMenu* control = menu.SubMenu(kControlMenu);
    return control ? FindMenuCommand(control, ID_FRAME_ACCURACY) : nullptr;
}

} // namespace

CViewFrameAccuracy::CViewFrameAccuracy(CWnd& owner, const CFrameMenuItems& menu, CViewOptions& settings,
                                       const QString& inputFile, const std::unique_ptr<CPreferencesDialog>& preferences)
    : m_owner(owner),
      m_menu(menu),
      m_settings(settings),
      m_strInputFile(inputFile),
      m_preferences(preferences)
{
}

// Three answers: 1 checked, 0 unchecked, -1 when the menu or its item can't be found.
int CViewFrameAccuracy::IsFrameAccuracyChecked() const
{
    QAction* a = FrameAccuracyItem(m_menu);
    return a ? (a->isChecked() ? 1 : 0) : -1;
}

void CViewFrameAccuracy::OnFrameAccuracyRecheck(QObject* receiver, std::function<void(bool tellUser)> recheck)
{
    connect(this, &CViewFrameAccuracy::recheckRequested, receiver, std::move(recheck));
}

void CViewFrameAccuracy::ShowSmartTrimmingPreferences()
{
    // m_preferences refers to the owner's pointer, so a dialog made later is seen here. The page
    // is selected before the command is sent; without a dialog only the command goes out.
    if (m_preferences)
        m_preferences->SelectPageByTemplate(CSmartTrimmingDlg::IDD);
    m_owner.SendMessage(WM_COMMAND, MAKEWPARAM(ID_PREFERENCES, 0), 0);
}

void CViewFrameAccuracy::ConnectPage(CSmartTrimmingDlg& page)
{
    m_Page.Connect(page);
    page.m_pNotifyWnd = &m_owner;
    CSmartTrimmingDlg* smart = &page;
    // The callbacks capture this object and the page by pointer, so both must be alive whenever
    // the page calls them.
    page.m_fnAccuracyClicked = [this, smart] { ApplyMode(*smart); };
    page.m_fnExchange = [this](CPreferencesPage& p, bool toPage) {
        auto& s = static_cast<CSmartTrimmingDlg&>(p);
        toPage ? LoadOptionsToPage(s) : ApplyMode(s);
    };
    RefreshPage();
}

void CViewFrameAccuracy::RefreshPage()
{
    m_Page.InitFiltersList();
    m_Page.ShowReport();
}

void CViewFrameAccuracy::LoadOptionsToPage(CSmartTrimmingDlg& page)
{
    page.SetTrimmingAccuracy(m_settings.Get().DefaultTrimmAccuracyMode == 1);
}

void CViewFrameAccuracy::ApplyMode(CSmartTrimmingDlg& page)
{
    const int mode = page.GetTrimmingAccuracy();
    // Neither radio checked leaves the option as it is: -1 could not be stored.
    if (mode >= 0 && mode != m_settings.Get().DefaultTrimmAccuracyMode) {
        m_settings.UpdateSettings([mode](ViewSettings& o) { o.DefaultTrimmAccuracyMode = mode; });
        OnTrimAccuracyModeChanged();
    }
    // Runs even when the mode did not change. With 0 stored, choosing 1 updates, notifies and
    // stores; choosing 0 again only stores.
    m_settings.StoreSettings();
}

void CViewFrameAccuracy::OnTrimAccuracyModeChanged()
{
    QAction* item = FrameAccuracyItem(m_menu);
    if (item)
        item->setCheckable(true);
    const int mode = m_settings.Get().DefaultTrimmAccuracyMode;
    // With no file there is nothing to recheck, so the mark simply mirrors the option.
    if (m_strInputFile.isEmpty()) {
        if (item)
            item->setChecked(mode == 1);
        return;
    }
    // Turning the mode on leaves the mark alone here and asks for a recheck, even if the menu item
    // is missing; turning it off clears the mark at once.
    if (mode == 1) {
        emit recheckRequested(true);
        m_Page.ShowReport();
    } else if (mode == 0 && item) {
        item->setChecked(false);
    }
}

void CViewFrameAccuracy::ShowStartMode()
{
    if (QAction* item = FrameAccuracyItem(m_menu)) {
        item->setCheckable(true);
        item->setEnabled(true);
        item->setChecked(m_settings.Get().DefaultTrimmAccuracyMode != 0);
    }
}

void CViewFrameAccuracy::OnSmartTrimmingCommand()
{
    // The preferred codecs changed: the report follows the new choice once the decision is back.
    if (!m_strInputFile.isEmpty()) {
        // The old report is emptied before the request so that it can't pass for the new choice's
        // result.
        m_Page.SetReport(QString());
        emit recheckRequested(false);
    }
    RefreshPage();
}
