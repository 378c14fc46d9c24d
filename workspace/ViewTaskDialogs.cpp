/*
 * Runs the view's small dialogs. The time calculator is modeless: it is made on first use, then
 * only shown and hidden, with its menu item's tick kept in step. The notices and the filter list
 * are modal objects on the stack, so each call returns after its box closes. A "don't show again"
 * answer is written through the options object, and the time-format warning also unticks the menu
 * item that it tests.
 */
#include "ViewTaskDialogs.h"

#include <QAction>

#include "CommandTable.h"
#include "FrameMenuItems.h"
#include "ViewControlSet.h"
#include "ViewMenus.h"
#include "ViewOptions.h"
#include "ViewSettings.h"
#include "ViewTools.h"
#include "WorkspaceCommands.h"
#include "PreviewSession.h"
#include "components/slider/QVLSliderCtrl.h"
#include "components/slider/SliderRecords.h"
#include "controls/MessageBoxes.h"
#include "core/XMLLangTable.h"
#include "dialogs/DialogCalc.h"
#include "dialogs/DialogCantRender.h"
#include "dialogs/FiltersInfo.h"
#include "dialogs/TaskNotices.h"
#include "platform/win/Menu.h"
#include "player/MpegPlayer.h"

namespace {

QAction* ToolsItem(const CViewMenus& menus, UINT id)
{
    return menus.Items().Item(kToolsMenu, id);
}

} // namespace

CViewTaskDialogs::CViewTaskDialogs(CWnd& owner, const CViewMenus& menus, const CViewControlSet& controls,
                                   CViewOptions& settings, CPreviewSession& session)
    : QObject(&owner), m_owner(owner), m_menus(menus), m_controlSet(controls), m_settingsHost(settings), m_settings(settings.Get()),
      m_session(session)
{
}

CViewTaskDialogs::~CViewTaskDialogs()
{
    // The pointer clears itself if the owner window has already destroyed the calculator, and
    // deleting null does nothing.
    delete m_pCalc.data();
}

void CViewTaskDialogs::BindCommands(CCommandTable& table)
{
    table.Bind(this, ID_TIME_CALCULATOR, [this] { ToggleCalculator(); });
    table.Bind(this, ID_SHOW_PREVIEW_FILTERS, [this] { ShowPreviewFilters(); });
}

void CViewTaskDialogs::OnLanguageChanged()
{
    // Before its first use there is no calculator to translate.
    if (m_pCalc)
        m_pCalc->Relocalize();
}

// ---- Time calculator ----

void CViewTaskDialogs::ToggleCalculator()
{
    if (!m_pCalc) {
        m_pCalc = new CDialogCalc(&m_owner);
        m_pCalc->SetTarget(&m_owner);
        m_pCalc->SetOwner(&m_owner);
        m_pCalc->CreateModeless();
    }
    QAction* item = ToolsItem(m_menus, ID_TIME_CALCULATOR);
    // An item shows a tick only when it is checkable, so this comes before either setChecked call.
    if (item)
        item->setCheckable(true);
    if (m_pCalc->isVisible()) {
        if (item)
            item->setChecked(false);
        m_pCalc->hide();
        return;
    }
    if (item)
        item->setChecked(true);
    if (IQVLSliderCtrl* slider = m_controlSet.Slider()) {
        int32_t first = -1, second = -1;
        slider->GetSelectedMarkers(&first, &second);
        // A negative index or a marker that cannot be read counts as time 0.
        const auto markerTime = [slider](int32_t index) {
            tagSLIDERMARKER m;
            return index >= 0 && slider->GetMarker(index, m) ? m.time : int64_t(0);
        };
        int64_t earlier = 0, later = 0;
        // A selected pair gives both times. Without one, a cursor past marker 0 takes the span
        // from the last marker to the timeline's end; otherwise it is the span from 0 to marker 0.
        // With markers at 10 s and 40 s on a 60 s timeline, a cursor at 50 s gives 40 and 60, and
        // one at 5 s gives 0 and 10. With no markers both fields become 0.
        if (first >= 0 && second >= 0) {
            earlier = markerTime(first);
            later = markerTime(second);
        } else if (slider->GetMarkerCount() > 0 && markerTime(0) < slider->GetCursorTime()) {
            earlier = markerTime(slider->GetMarkerCount() - 1);
            later = slider->GetTimelineLength();
        } else if (slider->GetMarkerCount() > 0) {
            later = markerTime(0);
        }
        // The later time is the first operand, so that the opening subtraction gives the length.
        CDialogCalc::SetFieldTime(m_pCalc->Second(), earlier);
        CDialogCalc::SetFieldTime(m_pCalc->First(), later);
    }
    m_pCalc->Calculate();
    m_pCalc->show();
    m_pCalc->raise();
    m_pCalc->activateWindow();
}

// ---- Notices ----

int CViewTaskDialogs::WarnTimeFormatSwitch(int oldFormat, int newFormat, int buttons)
{
    QAction* item = ToolsItem(m_menus, ID_SHOW_FORMAT_SWITCH_WARNINGS);
    // The tick itself is the switch tested here; a missing item counts as off.
    if (!item || !item->isChecked())
        return 0;
    CDialogTimeModeSwitchInfo warning(&m_owner);
    warning.SetTimeFormats(oldFormat, newFormat, buttons);
    const int answer = int(warning.DoModal());
    if (warning.GetDontShowAnymore()) {
        // The tick stops the next warning in this session, and the option below records the
        // choice. The answer just given still counts.
        item->setChecked(false);
        m_settingsHost.UpdateSettings([](ViewSettings& o) { o.ShowTimeSwitchWarnings1 = 0; });
    }
    return answer;
}

// The option is not tested here, so the notice appears at every call; the caller decides whether
// to ask. Any answer but Yes returns false.
bool CViewTaskDialogs::AskOpenScreenshotFolder()
{
    CDialogScreenShotComplete notice(&m_owner);
    const bool open = notice.DoModal() == IDC_NOTICE_YES;
    if (notice.GetDontShowAnymore())
        m_settingsHost.UpdateSettings([](ViewSettings& o) { o.ShowMessageAfterSavingScreenshot = 0; });
    return open;
}

void CViewTaskDialogs::ShowCantRender(const QString& first, const QString& second, const QString& formatCode)
{
    CDialogCantRender notice(&m_owner);
    notice.SetTexts(first, second, formatCode);
    notice.DoModal();
}

void CViewTaskDialogs::ShowPlayerMessages(const std::vector<CPlayerMessage>& messages)
{
    for (const CPlayerMessage& m : messages) {
        // A non-empty detail is what marks a stream that cannot be rendered. Each box is modal, so
        // the next message waits until this one is closed.
        if (!m.detail.isEmpty()) {
            ShowCantRender(m.text, m.detail, m.formatCode);
            continue;
        }
        CDlgOK box(&m_owner);
        box.m_strMessageText = m.text;
        box.m_strCaption = m.caption.isEmpty() ? QString::fromUtf16(kProductFullName) : m.caption;
        box.DoModal();
    }
}

void CViewTaskDialogs::ShowPreviewFilters()
{
    const CMpegPlayerAdv* player = m_session.Player();
    // A player may exist without a graph, so both are tested before the window is filled.
    if (!player || !player->Graph())
        return;
    CDialogShowFiltersInfo window(&m_owner);
    window.FillFromGraph(player->Graph());
    window.DoModal();
}
