#pragma once
// The view's part for the frame-accuracy decision: the Control menu's item, the smart-mode
// page (its accuracy radio, its codec lists and the report) and the request to decide again.
// The save commands and the save run's smart mode take it themselves.
//
// Threads: UI thread only.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "FrameAccuracyPage.h"

class CFrameMenuItems;
class CPreferencesDialog;
class CViewOptions;
class CWnd;

class CViewFrameAccuracy final : public QObject {
    Q_OBJECT
public:
    // owner gets the page's notices and the preferences command; inputFile is the open file's
    // name (empty: none).
    CViewFrameAccuracy(CWnd& owner, const CFrameMenuItems& menu, CViewOptions& settings, const QString& inputFile,
                       const std::unique_ptr<CPreferencesDialog>& preferences);

    // ---- The decision as the save commands and the save run see it ----
    // 1 checked, 0 not, -1 without the item.
    int IsFrameAccuracyChecked() const;
    // The smart-trimming page's preferred codecs, the file's codecs and the report on it.
    CFrameAccuracyPage& Page() { return m_Page; }
    const CFrameAccuracyPage& Page() const { return m_Page; }
    // recheck(tellUser) runs each time the decision is asked for again, while receiver lives.
    void OnFrameAccuracyRecheck(QObject* receiver, std::function<void(bool tellUser)> recheck);
    // The preferences, open on the smart-trimming page.
    void ShowSmartTrimmingPreferences();

    // The smart-mode page: its accuracy radio in and out; a changed mode re-decides the item.
    void ConnectPage(CSmartTrimmingDlg& page);
    // The page's first list, from the format encoder, once per run of the program (an encoder
    // missing when the page was made may be there now), and the report on it.
    void RefreshPage();
    // "WM_SMART_TRIMMING_CMD": the preferred list changed.
    void OnSmartTrimmingCommand();
    // Before any file: the item enabled and checked by the stored accuracy.
    void ShowStartMode();

signals:
    // The decision for the open file is asked for again; it reports back through
    // the page (its file codecs and its report).
    void recheckRequested(bool tellUser);

private:
    void LoadOptionsToPage(CSmartTrimmingDlg& page);
    void ApplyMode(CSmartTrimmingDlg& page);
    void OnTrimAccuracyModeChanged();

    CWnd& m_owner;
    const CFrameMenuItems& m_menu;
    CViewOptions& m_settings;
    const QString& m_strInputFile;
    const std::unique_ptr<CPreferencesDialog>& m_preferences;
    CFrameAccuracyPage m_Page;  // the smart-mode page's lists and report
};
