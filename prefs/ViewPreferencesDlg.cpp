/*
 * Builds the page from two tables: check boxes, which the base class manages, and three text
 * colours with a swatch and label each. A click on a swatch is posted to the page as WM_COMMAND,
 * and OnCommand opens the colour dialog and stores the choice in that swatch. The swatches hold
 * the page's only copy of the colours, so the getters, setters and the reset all go through them.
 */
#include "ViewPreferencesDlg.h"

#include <QPainter>

#include "core/XMLLangTable.h"
#include "platform/shell/ColorDialog.h"
#include "platform/win/Gdi.h"

namespace {

// The first number in a row is the control id that the header's accessors pass to IsBoxChecked and
// SetBoxCheck, so an id changed here must change there as well.
const PreferenceBoxSpec kViewBoxes[] = {
    {1208, "spl_show_info_panel", "Show info panel", -1},
    {1209, "spl_show_splash", "Show splash screen", -1},
    {1210, "spl_show_info_item_in_sysmenu", "Show info item in system menu", -1},
    {1211, "spl_show_logo_back_ground", "Show logo on video window background", -1},
    {1251, "spl_show_extra_video_wnd", "Show extra view video window on dvr files", -1},
    {1378, "spl_show_tutorial_wizard", "Show tutorial wizard", -1},
    {1393, "spl_show_media_library", "Show media library", 33},
    {1369, "spl_display_extended_playlist", "Display extended playlist", -1},
    {1371, "spl_collapse_intervals_marked_as_cut_out", "Collapse intervals marked as cut out", 11},
    {1223, "spl_show_gps_data_panel", "Show GPS data panel", -1},
    {1224, "spl_show_gps_data_sensors_panel", "Show GPS data sensors panel", -1},
};

struct ColourRow {
    int swatchId;
    int labelId;
    const char* key;
    const char* english;
    COLORREF initial;
};
// The row index ties everything together: it picks the swatch, the label and the position in
// GetTextColors and SetTextColors. Reordering rows would swap colours for callers.
const ColourRow kColourRows[3] = {
    {1292, 1295, "spl_color_mb_main_text", "Message boxes' main", RGB(230, 230, 230)},
    {1293, 1296, "spl_color_mb_hl_text", "Message boxes' highlighted", RGB(251, 164, 50)},
    {1294, 1297, "spl_color_file_info_text", "Input/output information panel", RGB(126, 126, 126)},
};
constexpr int IDC_TEXT_COLOR_TITLE = 1291;

} // namespace

// ---- CColorSwatch ----

CColorSwatch::CColorSwatch(QWidget* parent) : CWnd(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void CColorSwatch::SetColor(COLORREF color)
{
    m_crColor = color;
    update();
}

void CColorSwatch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ColorFromRef(m_crColor));
}

void CColorSwatch::OnLButtonUp(UINT, QPoint point)
{
    // Only a release inside the swatch counts, so dragging off it cancels the click. The message
    // is posted, so this mouse handler returns before the page opens its modal dialog.
    if (rect().contains(point))
        if (CWnd* parent = GetParent())
            parent->PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<uint32_t>(GetDlgCtrlID()), BN_CLICKED),
                                HwndToLParam(GetSafeHwnd()));
}

// ---- CViewPreferencesDlg ----

CViewPreferencesDlg::CViewPreferencesDlg(CWnd* parent) : CSwitchesPage(IDD, parent)
{
    AddBoxes(kViewBoxes, std::size(kViewBoxes));
    const LOGFONTW bold = PageFont(true);
    const LOGFONTW normal = PageFont(false);
    m_Title = std::make_unique<CSkinStatic>();
    m_Title->Create(this, QRect(16, 65, 503, 16), IDC_TEXT_COLOR_TITLE);
    m_Title->SetTextFont(&bold);
    m_Title->SetBkColor(kPageBackground, TRUE);
    m_Title->SetTextColor(0xF2F2F2);
    m_Title->SetSingleLine(TRUE);
    for (int i = 0; i < 3; ++i) {
        const ColourRow& row = kColourRows[i];
        // Rows stand 20 pixels apart, at 85, 105 and 125; the last label ends at 141, above the
        // reset button placed at 165.
        const int y = 85 + 20 * i;
        m_Swatches[i] = std::make_unique<CColorSwatch>();
        // The frame is drawn around the swatch, one pixel outside its 25 x 15 fill.
        m_Swatches[i]->Create(this, QRect(16, y, 25, 15), UINT(row.swatchId));
        m_Swatches[i]->SetColor(row.initial);
        m_Labels[i] = std::make_unique<CSkinStatic>();
        m_Labels[i]->Create(this, QRect(45, y, 474, 16), UINT(row.labelId));
        m_Labels[i]->SetTextFont(&normal);
        m_Labels[i]->SetBkColor(kPageBackground, TRUE);
        m_Labels[i]->SetTextColor(0xF2F2F2);
        m_Labels[i]->SetSingleLine(TRUE);
    }
    PlaceResetButton(165);
    // This comes last because UpdateTexts writes to all three labels once the title exists.
    UpdateTexts();
}

void CViewPreferencesDlg::UpdateTexts()
{
    // The constructor makes the title before the labels, so a null title means there are no labels
    // to fill yet.
    if (m_Title) {
        m_Title->SetText(PageText("spl_color_settings", "Text color settings:"));
        for (int i = 0; i < 3; ++i)
            m_Labels[i]->SetText(PageText(kColourRows[i].key, kColourRows[i].english));
    }
    CSwitchesPage::UpdateTexts();
}

void CViewPreferencesDlg::GetTextColors(COLORREF& first, COLORREF& second, COLORREF& third) const
{
    first = m_Swatches[0]->GetColor();
    second = m_Swatches[1]->GetColor();
    third = m_Swatches[2]->GetColor();
}

void CViewPreferencesDlg::SetTextColors(COLORREF first, COLORREF second, COLORREF third)
{
    m_Swatches[0]->SetColor(first);
    m_Swatches[1]->SetColor(second);
    m_Swatches[2]->SetColor(third);
    update();
}

void CViewPreferencesDlg::paintEvent(QPaintEvent* e)
{
    // The base paints first, so the frames drawn afterwards stay on top.
    CSwitchesPage::paintEvent(e);
    QPainter p(this);
    p.setPen(Qt::black);
    // The page draws the frames because they lie outside the swatches, where a child cannot paint.
    // For the first swatch the rectangle is (15, 84) with size 26 x 16, and a one-pixel pen covers
    // columns 15 to 41 around the fill's 16 to 40.
    for (const auto& swatch : m_Swatches)
        p.drawRect(swatch->geometry().adjusted(-1, -1, 0, 0));
}

BOOL CViewPreferencesDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    for (auto& swatch : m_Swatches) {
        if (swatch->GetDlgCtrlID() != id)
            continue;
        QColor chosen;
        // A cancelled dialog leaves the swatch's colour as it was; the command still counts as
        // handled.
        if (ChooseColorDialog(this, ColorFromRef(swatch->GetColor()), chosen))
            swatch->SetColor(RefFromColor(chosen));
        update();
        return TRUE;
    }
    return CSwitchesPage::OnCommand(wParam, lParam);
}

void CViewPreferencesDlg::ResetToDefaults()
{
    SetShowInfoPanelCheck(0);
    SetShowSplashCheck(1);
    SetShowInfoItemInSysMenuCheck(1);
    SetShowLogoBackgroundCheck(1);
    SetShowGPSDataPanelCheck(1);
    SetShowGPSDataSensorsPanelCheck(1);
    SetShowExtraVideoWndCheck(1);
    // The table's initial colours serve both construction and reset, so a new default needs
    // changing only there.
    SetTextColors(kColourRows[0].initial, kColourRows[1].initial, kColourRows[2].initial);
    SetDisplayExtendedPlaylistCheck(1);
    SetCollapseIntervalsMarkedAsCutOutCheck(1);
    SetShowTutorialWizardCheck(0);
    // "Show media library" keeps its state.
    update();
}
