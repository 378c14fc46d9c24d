#pragma once
// The view's side of the task dialogs: Tools > Time Calculator and View > Show Preview Filters,
// the screenshot and time-format notices, and the notice of a stream the preview cannot render.
//
// Threads: UI thread only.
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <vector>

#include "dialogs/DialogCalc.h"
#include "platform/win/WinDefs.h"

class CCommandTable;
struct CPlayerMessage;
class CPreviewSession;
class CViewControlSet;
class CViewMenus;
class CWnd;
class CViewOptions;
struct ViewSettings;

class CViewTaskDialogs final : public QObject {
    Q_OBJECT
public:
    // owner: the view's window, which owns the boxes; settings: the view's options, which the
    // notices' boxes switch off.
    CViewTaskDialogs(CWnd& owner, const CViewMenus& menus, const CViewControlSet& controls, CViewOptions& settings,
                     CPreviewSession& session);
    ~CViewTaskDialogs() override;

    void BindCommands(CCommandTable& table);
    void OnLanguageChanged();

    // Shows the calculator with the times of the selected marker pair, or hides it.
    void ToggleCalculator();
    CDialogCalc* Calculator() const { return m_pCalc; }

    // The time-format warning when "Show Format Switch Warnings" is checked: its answer (6, 7 or
    // 1), or 0 when the item is off and nothing was shown. Its box unchecks the item.
    int WarnTimeFormatSwitch(int oldFormat, int newFormat, int buttons);
    // After a written screenshot: true when the user wants its folder. Its box switches the
    // notice off in the view's options.
    bool AskOpenScreenshotFolder();
    // The player's message about a stream it cannot render; the stream's format code goes into
    // the help link.
    void ShowCantRender(const QString& first, const QString& second, const QString& formatCode);
    // What a graph's build collected for the user, one message after another: a stream that
    // cannot be rendered in its notice, any other in a box under its caption.
    void ShowPlayerMessages(const std::vector<CPlayerMessage>& messages);

    // The preview graph's filters in their window; nothing without a preview.
    void ShowPreviewFilters();

private:
    CWnd& m_owner;
    const CViewMenus& m_menus;  // the Tools menu's items
    const CViewControlSet& m_controlSet;  // the timeline
    CViewOptions& m_settingsHost;  // every change of an option goes through it
    const ViewSettings& m_settings;
    CPreviewSession& m_session;
    QPointer<CDialogCalc> m_pCalc;
};
