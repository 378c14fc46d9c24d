/*
 * Preferences page for the audio waveform: whether its view follows the slider while it is built,
 * and which folder holds the peaks files. Both values are kept in the settings store and written
 * as soon as the user acts, followed by the m_fnChanged callback, so there is no separate apply
 * step. The path box is read-only and is refilled through ReadPeaksPath after each change, so it
 * shows the folder in effect, default included.
 */
#include "AudioCurveSettingsDlg.h"

#include <QDir>

#include "app/VantorelApp.h"
#include "controls/MessageBoxes.h"
#include "core/XmlSettingsStore.h"
#include "platform/shell/FileDialogs.h"
#include "platform/shell/ShellFolders.h"
#include "platform/shell/ShellOpen.h"

namespace {

// Reads and writes both build their key here, so they cannot drift apart.
QString StorePath(const char* name)
{
    return QStringLiteral("HKEY_CURRENT_USER\\") + QString::fromUtf16(kProductKey) + QLatin1Char('\\') + QLatin1String(name);
}

} // namespace

CAudioCurveSettingsDlg::CAudioCurveSettingsDlg(CWnd* parent) : CColoredPreferencesPage(IDD, parent) {}

// On when nothing is stored yet; any stored value but 0 also counts as on.
bool CAudioCurveSettingsDlg::ReadFollowSlider()
{
    DWORD value = 1;
    if (!g_SettingsStore.GetDWORD(StorePath("AudioCurveFollowSlider"), &value))
        return true;
    return value != 0;
}

// A stored path is returned as it is, without a check that it exists. An absent or empty one means
// the default, the Index folder under the user's data folder, which is created by this call. The
// result is empty when there is no data folder.
QString CAudioCurveSettingsDlg::ReadPeaksPath()
{
    QString path;
    if (g_SettingsStore.GetString(StorePath("AudioCurvePeaksPath"), &path) && !path.isEmpty())
        return path;
    const QString data = GetUserDataFolder();
    if (data.isEmpty())
        return QString();
    const QString folder = QDir::cleanPath(data + QStringLiteral("/Index"));
    QDir().mkpath(folder);
    return folder;
}

BOOL CAudioCurveSettingsDlg::OnInitDialog()
{
    CColoredPreferencesPage::OnInitDialog();
    const LOGFONTW bold = PageFont(true), plain = PageFont(false);
    SetupCheck(m_chkFollow, IDC_FOLLOW_SLIDER, IDB_CHECKBOX, QRect(4, 11, 503, 19), plain, kPageLabelText);
    SetupLabel(m_stPath, IDC_PATH_LABEL, QRect(5, 50, 375, 22), bold, kPageLabelText);
    SetupEdit(m_edPath, IDC_PATH, QRect(6, 73, 554, 22), plain, false);
    m_edPath.SetReadOnly(TRUE);
    SetupButton(m_btnReset, IDC_RESET, IDB_PREFS_RESET_BUTTON, QPoint(6, 104), plain);
    SetupButton(m_btnChange, IDC_CHANGE, IDB_PREFS_SMALL_BUTTON, QPoint(317, 104), plain);
    SetupButton(m_btnOpen, IDC_OPEN, IDB_PREFS_SMALL_BUTTON, QPoint(439, 104), plain);
    m_chkFollow.SetCheck(ReadFollowSlider() ? BST_CHECKED : BST_UNCHECKED);
    m_edPath.SetWindowText(ReadPeaksPath());
    UpdateTexts();
    return TRUE;
}

void CAudioCurveSettingsDlg::UpdateTexts()
{
    // The texts may be asked for before the page has its controls; OnInitDialog calls this again
    // once they exist.
    if (!m_stPath.HasWindow())
        return;
    m_chkFollow.SetWindowText(
        PageText("spl_follow_slider_curve_constructed", "Follow the slider while the waveform is constructed"));
    m_stPath.SetText(PageText("spl_peaks_file_path", "Peaks files path:"));
    m_btnChange.SetWindowText(PageCaps("spl_peaks_file_path_change", "Change"));
    m_btnReset.SetWindowText(PageCaps("spl_peaks_file_path_reset", "Reset to default"));
    m_btnOpen.SetWindowText(PageCaps("spl_peaks_file_path_open", "Open"));
    update();
}

void CAudioCurveSettingsDlg::Changed()
{
    if (m_fnChanged)
        m_fnChanged();
}

BOOL CAudioCurveSettingsDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_FOLLOW_SLIDER:
            g_SettingsStore.SetDWORD(StorePath("AudioCurveFollowSlider"), IsFollowSliderChecked() ? 1 : 0);
            Changed();
            return TRUE;
        case IDC_CHANGE: OnChange(); return TRUE;
        case IDC_RESET: OnReset(); return TRUE;
        case IDC_OPEN:
            // The folder goes to the file manager as one argument, never through a command line.
            OpenFolderInFileManager(ReadPeaksPath());
            return TRUE;
        default: break;
        }
    }
    return CColoredPreferencesPage::OnCommand(wParam, lParam);
}

void CAudioCurveSettingsDlg::OnChange()
{
    const CBrowseFolderParams params(this, ReadPeaksPath(), PageText("spl_select_peak_files_path", "Select waveforms files path"),
                                     PageText("spl_invalid_peak_files_path", "Selected path is invalid!"));
    QString folder;
    // Cancelling changes nothing. An empty folder is turned away because storing it would mean a
    // reset to the default.
    if (BrowseForFolder(params, folder, true) != 1 || folder.isEmpty())
        return;
    g_SettingsStore.SetString(StorePath("AudioCurvePeaksPath"), folder);
    m_edPath.SetWindowText(ReadPeaksPath());
    Changed();
}

void CAudioCurveSettingsDlg::OnReset()
{
    CDlgYesNo ask(this);
    ask.m_strMessageText = PageText("spl_reset_path_question", "Are you sure you want to reset waveforms files path to default?");
    ask.m_strCaption = PageText("spl_reset_path_question_title", "Reset waveforms files path to default");
    ask.m_eIcon = BoxIcon::Question;
    if (ask.DoModal() != IDYES)
        return;
    // Stores an empty path instead of the default folder itself, so ReadPeaksPath works the
    // default out afresh each time.
    g_SettingsStore.SetString(StorePath("AudioCurvePeaksPath"), QString());
    m_edPath.SetWindowText(ReadPeaksPath());
    Changed();
}
