/*
 * Builds pages of skinned check boxes and radios from a table of specs, and with it the page of
 * general switches. Each box is stored under its control id together with its spec; reading,
 * setting, relabelling and click handling all go through that id. The controls are made in the
 * constructors, hidden ones included, so values can be set and read before the page is ever shown.
 * A click on Reset calls the page's own ResetToDefaults, while a click on a box goes to
 * OnBoxClicked.
 */
#include "ControlPreferencesDlg.h"

#include <QPainter>

#include "core/XMLLangTable.h"
#include "platform/win/Gdi.h"
#include "resources/BitmapResources.h"

namespace {

constexpr UINT IDB_PREFS_BUTTON = 407;
constexpr int kBoxX = 16;
constexpr int kBoxWidth = 503;
constexpr int kBoxHeight = 19;

// Each row is id, language key, English text and y. The ids are the ones the page's getters and
// setters use, so a change here has to be made there too. Only two rows have a y of 0 or more and
// are visible: at 3 and 24, with a height of 19, the first ends at 22 and leaves a gap of 2 before
// the next.
const PreferenceBoxSpec kControlBoxes[] = {
    {1367, "spl_confirm_delete_file_on_timeline_check", "Confirm deleting file if it is used on timeline", -1},
    {1360, "spl_sync_medialibrary_and_timeline", "Synchronize media library list with files on timeline", -1},
    {1190, "spl_close_app_after_trimm", "Close application after trimming", -1},
    {1212, "spl_ask_output_file_name", "Ask output file name if \"Trim\" pushed", -1},
    {1219, "spl_navigate_to_interlaced_fields", "Navigate to interlaced fields on AVC video", -1},
    {1332, "spl_disable_frame_alignment", "Disable frame alignment", -1},
    {1214, "spl_padding_on_mpeg_ts_files", "Padding on MPEG TS files", -1},
    {1233, "spl_index_mpa_files", "Index MPEG audio files", -1},
    {1298, "spl_index_mpeg_files", "Index MPEG video files", -1},
    {1237, "spl_keep_proj_settings",
     "Keep project settings (intervals, selected streams) for all files within a session", -1},
    {1238, "spl_show_warning_apply_proj_settings", "Show warning when applying project settings", -1},
    {1239, "spl_dont_save_recent_files", "Don't save \"Recent Files\"", -1},
    {1244, "spl_dont_add_marker_same_pos", "Don't duplicate markers at the same position", -1},
    {1304, "spl_show_message_after_saving_screenshot", "Show message after saving screenshot", 24},
    {1306, "spl_autobackup_projects", "Automatically save project's backups", 3},
    {1348, "spl_keep_mpeg_ts_info", "Keep MPEG TS info", -1},
    {1349, "spl_keep_mpeg_closed_captions", "Keep MPEG closed captions", -1},
    {1350, "spl_singlethreadmode_mpeg2encoder", "Enable single thread mode for MPEG2 encoder", -1},
};

} // namespace

// ---- CSwitchesPage ----

CSwitchesPage::CSwitchesPage(UINT templateId, CWnd* parent) : CPreferencesPage(templateId, parent)
{
    // paintEvent fills the whole page itself, so Qt need not fill it beforehand.
    setAutoFillBackground(false);
    m_btnReset.Create(this, QRect(kBoxX, 0, 180, 30), IDC_PREFS_RESET_TO_DEFAULTS);
    m_btnReset.SetBitmaps(IDB_PREFS_BUTTON, FALSE);
    const LOGFONTW font = PageFont(false);
    m_btnReset.SetTextFont(&font);
    // The red, green and blue parts are equal in these greys, so the byte order of the colour
    // makes no difference.
    m_btnReset.SetTextColor(0xF2F2F2);
    m_btnReset.SetHoverTextColor(0xF2F2F2);
    m_btnReset.SetPressedTextColor(0xF2F2F2);
    m_btnReset.SetDisabledTextColor(0x808080);
}

// May be called more than once on a page, for instance for check boxes and then for radios, since
// each call adds to the same maps. An id used twice would replace the earlier box, so ids must be
// unique within a page.
void CSwitchesPage::AddBoxes(const PreferenceBoxSpec* specs, size_t count, bool radio)
{
    const LOGFONTW font = PageFont(false);
    for (size_t i = 0; i < count; ++i) {
        const PreferenceBoxSpec& s = specs[i];
        std::unique_ptr<CSkinCheckableButton> box;
        if (radio)
            box = std::make_unique<CSkinRadioButton>();
        else
            box = std::make_unique<CSkinCheckButton>();
        // A hidden box is created in full, at y 0, because its check state is still read and
        // written.
        const bool shown = s.y >= 0;
        box->Create(this, QRect(kBoxX, shown ? s.y : 0, kBoxWidth, kBoxHeight), UINT(s.id), QString(), shown);
        box->SetBitmaps(radio ? IDB_RADIO : IDB_CHECKBOX, FALSE);
        box->SetTextFont(&font);
        box->SetTextAlign(0);
        box->SetBkColor(kPageBackground);
        box->SetTextColor(0xF2F2F2);
        box->SetHoverTextColor(0xF2F2F2);
        box->SetPressedTextColor(0xF2F2F2);
        box->SetDisabledTextColor(0x808080);
        // Shown boxes start ticked until the view sets their real state.
        box->SetCheck(shown && !radio ? 1 : 0);
        box->setVisible(shown);
        // The spec is kept so that UpdateTexts can look the caption up again in another language.
        m_Specs[s.id] = s;
        m_Boxes[s.id] = std::move(box);
    }
    // The boxes were created with empty captions; this gives them their texts.
    UpdateTexts();
}

void CSwitchesPage::PlaceResetButton(int y)
{
    m_btnReset.move(kBoxX, y);
    m_btnReset.show();
}

void CSwitchesPage::UpdateTexts()
{
    for (auto& [id, box] : m_Boxes) {
        // Both maps are filled together in AddBoxes, so the lookup finds an existing spec and adds
        // none.
        const PreferenceBoxSpec& s = m_Specs[id];
        box->SetWindowText(PageText(s.key, s.english));
    }
    // Upper case is applied after the translation, so it holds for every language.
    m_btnReset.SetWindowText(PageText("spl_reset_to_defaults", "Reset to Defaults").toUpper());
    update();
}

// The page keeps ownership of the box. Null for an id it lacks, which IsBoxChecked reports as
// unticked and SetBoxCheck ignores.
CSkinCheckableButton* CSwitchesPage::GetBox(int id) const
{
    const auto it = m_Boxes.find(id);
    return it == m_Boxes.end() ? nullptr : it->second.get();
}

bool CSwitchesPage::IsBoxChecked(int id) const
{
    const CSkinCheckableButton* box = GetBox(id);
    return box && box->GetCheck() == BST_CHECKED;
}

void CSwitchesPage::SetBoxCheck(int id, BOOL check)
{
    // Any nonzero value becomes BST_CHECKED, so a caller's BOOL need not be exactly 1.
    if (CSkinCheckableButton* box = GetBox(id))
        box->SetCheck(check ? BST_CHECKED : BST_UNCHECKED);
}

void CSwitchesPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ColorFromRef(kPageBackground));
}

BOOL CSwitchesPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    // The Reset button is tested before the boxes and reacts to BN_CLICKED alone; commands that
    // belong to neither go to the base class.
    if (id == IDC_PREFS_RESET_TO_DEFAULTS && HIWORD(wParam) == BN_CLICKED) {
        ResetToDefaults();
        return TRUE;
    }
    if (GetBox(id)) {
        OnBoxClicked(id);
        return TRUE;
    }
    return CPreferencesPage::OnCommand(wParam, lParam);
}

// ---- CControlPreferencesDlg ----

CControlPreferencesDlg::CControlPreferencesDlg(CWnd* parent) : CSwitchesPage(IDD, parent)
{
    AddBoxes(kControlBoxes, std::size(kControlBoxes));
    // Leaves 15 pixels below the lower visible box, which ends at 24 + 19 = 43.
    PlaceResetButton(58);
}

void CControlPreferencesDlg::SetKeepProjectSettingsCheck(BOOL c)
{
    SetBoxCheck(1237, c);
    // The warning option only matters while project settings are kept, so its box is enabled and
    // disabled along with this one.
    if (CSkinCheckableButton* warning = GetBox(1238))
        warning->EnableWindow(c ? TRUE : FALSE);
}

void CControlPreferencesDlg::OnBoxClicked(int id)
{
    // The box already shows its new state; passing it through the setter again brings the warning
    // box in line with it.
    if (id == 1237)
        SetKeepProjectSettingsCheck(IsKeepProjectSettingsChecked());
}

// Sets every box of the table, hidden ones included, so a new row needs a line here as well. It
// changes the boxes only and writes nothing to the settings store.
void CControlPreferencesDlg::ResetToDefaults()
{
    SetSyncMediaLibraryAndTimelineCheck(1);
    SetConfirmDeleteFileOnTimelineCheck(1);
    SetDontSaveRecentFilesCheck(0);
    // This disables the warning box, and the next line still ticks it: the tick is kept and
    // applies once project settings are switched on again.
    SetKeepProjectSettingsCheck(0);
    SetShowWarningApplyProjSettingsCheck(1);
    SetDontAddMarkerSamePosCheck(0);
    SetCloseAppAfterTrimCheck(0);
    SetAskOutputFileNameCheck(1);
    SetNavigateToInterlacedFieldsCheck(1);
    SetPaddingOnMPEGTSFilesCheck(0);
    SetIndexMPAFilesCheck(1);
    SetIndexMPEGFilesCheck(1);
    SetKeepMPEGTSInfoCheck(0);
    SetKeepMPEGClosedCaptionsCheck(0);
    SetShowMessageAfterScreenshotCheck(1);
    SetAutoBackupProjectsCheck(1);
    SetDisableFrameAlignmentCheck(0);
    SetSingleThreadModeMPEG2EncoderCheck(0);
}
