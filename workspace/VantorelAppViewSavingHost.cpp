// The view as the host of the save commands: what they use of its window beyond its plain
// accessors.
#include "VantorelAppView.h"

#include "ViewSlicing.h"
#include "app/FrameCommands.h"
#include "prefs/CommonPreferencesDialog.h"
#include "prefs/SmartTrimmingDlg.h"

std::unique_ptr<CViewSlicing> CVantorelAppView::MakeSlicing(CWorkspaceEditing& editing)
{
    return std::make_unique<CViewSlicing>(editing, *this, *this);
}

void CVantorelAppView::OnFrameAccuracyRecheck(QObject* receiver, std::function<void(bool tellUser)> recheck)
{
    connect(this, &CVantorelAppView::frameAccuracyRecheckRequested, receiver, std::move(recheck));
}

void CVantorelAppView::ShowSmartTrimmingPreferences()
{
    if (CPreferencesDialog* prefs = GetPreferences())
        prefs->SelectPageByTemplate(CSmartTrimmingDlg::IDD);
    SendMessage(WM_COMMAND, MAKEWPARAM(ID_PREFERENCES, 0), 0);
}

void CVantorelAppView::CloseProgramLater()
{
    PostMessage(WM_APPVIEW_CLOSE_APP, 0, 0);
}
