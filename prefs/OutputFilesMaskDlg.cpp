/*
 * Runs the page that composes output file names from a mask and chooses the output folder. Typed
 * text, a picked recent mask or a token button all lead to CheckMask, which expands the text with
 * a sample name and adopts it into m_strMask only when the result is usable. ExpandMask,
 * WarnNoEnumeration and SaveToXML work from that adopted mask, not from the box. The chosen folder
 * is held twice, in m_strFolder and in the read-only edit, and both must change together. While
 * code fills the box, m_bLoading keeps its notifications from being taken for the user's.
 */
#include "OutputFilesMaskDlg.h"

#include <QPainter>
#include <algorithm>
#include <climits>
#include <string_view>

#include "controls/MessageBoxes.h"
#include "core/OutputNameTemplate.h"
#include "core/PathUtils.h"
#include "core/XMLLangTable.h"
#include "core/XmlDocHelper.h"
#include "platform/shell/FileDialogs.h"
#include "platform/win/Edit.h"
#include "resources/BitmapResources.h"

namespace {

constexpr COLORREF kText = RGB(230, 230, 230);
// A name this long or longer cannot be a file name with its folder on most systems.
constexpr int kMaxResultName = 260;
// Numbers of the page's button plates, by size, apart from the numbered resources.
constexpr UINT kPlateBitmapBase = 4160000;

struct Token {
    int id;
    const char* token;
    const char* key;
    const char* english;
};
// The array index is also the index in m_btnTokens and the button's row, while OnCommand finds a
// token by its id.
constexpr Token kTokens[4] = {
    {IDC_MASK_TOKEN_SOURCE, "[source]", "spl_mask_source", "Source file name"},
    {IDC_MASK_TOKEN_NUMBER, "[n]", "spl_mask_number", "Output number (1,2,3...)"},
    {IDC_MASK_TOKEN_NUMBER4, "[n:4]", "spl_mask_number_ext", "Output number (0001,0002,0003...)"},
    {IDC_MASK_TOKEN_TIME, "[time]", "spl_mask_date", "Current date time"},
};
// The order must match kSameAsInput, kLastOutput and kSpecified, because the index of a radio
// stands for its location.
constexpr int kLocationIds[3] = {IDC_MASK_SAVE_WHERE_INPUT, IDC_MASK_SAVE_WHERE_LAST, IDC_MASK_SAVE_WHERE_SPECIFIED};

} // namespace

COutputFilesMaskDlg::COutputFilesMaskDlg(CWnd* parent) : CPreferencesPage(IDD, parent)
{
    m_strSampleName = PageText("spl_mask_sample_file_name", "File name");
    resize(562, 478);  // the preferences window's page area
    // Savers read the page before it was ever shown: its controls exist from the start.
    CreateControls();
}

COutputFilesMaskDlg::~COutputFilesMaskDlg() = default;

void COutputFilesMaskDlg::CreateControls()
{
    const LOGFONTW normal = PageFont(false);
    const LOGFONTW bold = PageFont(true);
    auto setupCheck = [&](CSkinCheckableButton& box, int id, const QRect& r) {
        box.Create(this, r, UINT(id));
        box.SetBitmaps(box.inherits("CSkinRadioButton") ? IDB_RADIO : IDB_CHECKBOX, FALSE);
        box.resize(r.size());
        box.SetTextFont(&normal);
        box.SetTextAlign(0);
        box.SetBkColor(kPageBackground);
        box.SetTextColor(kText);
    };
    auto setupLabel = [&](CSkinStatic& label, int id, const QRect& r) {
        label.Create(this, r, UINT(id));
        label.SetTextFont(&bold);
        label.SetBkColor(kPageBackground, TRUE);
        label.SetTextColor(kText);
        label.SetSingleLine(TRUE);
    };
    auto setupButton = [&](CSkinButton& button, int id, const QRect& r, bool left) {
        button.Create(this, r, UINT(id));
        // A plate of the button's own size, drawn once for the program.
        const UINT plate = kPlateBitmapBase + UINT(r.width()) * 100 + UINT(r.height());
        // Width times 100 plus height makes the number unique for each size while heights stay
        // below 100: 200 x 30 gives 4160000 + 20030 = 4180030. Buttons of equal size, such as the
        // four tokens, share one plate.
        RegisterBitmapResource(plate, 24, [r] { return DrawGlyphButtonStrip(r.width(), r.height(), SkinGlyph::None, false); });
        button.SetBitmaps(plate, FALSE);
        button.SetTextFont(&normal);
        button.SetTextColor(kText);
        button.SetHoverTextColor(RGB(255, 255, 255));
        button.SetPressedTextColor(RGB(255, 255, 255));
        if (left) {
            button.SetTextAlign(0);
            button.SetTextMargins(8, -1, -1, -1);
        }
    };

    setupCheck(m_chkEnable, IDC_MASK_ENABLE, QRect(6, 8, 540, 20));
    setupLabel(m_stTitle, IDC_MASK_TITLE, QRect(6, 36, 540, 18));
    // An editable skinned combo: the mask typed or picked from the recent masks.
    m_cbMask.SetEditable(TRUE);
    m_cbMask.Create(this, QRect(QPoint(6, 60), QPoint(327, 89)), IDC_MASK_COMBO);
    m_cbMask.SetBitmap(IDB_MASK_COMBO);
    m_cbMask.setGeometry(QRect(QPoint(6, 60), QPoint(327, 89)));
    m_cbMask.Edit().SetTextFont(&normal);
    m_cbMask.SetListFont(normal);
    m_cbMask.SetListItemHeight(30);
    // Without the flag the default text set here could be handled as typing before the sample
    // label exists.
    m_bLoading = true;
    m_cbMask.SetText(QString());
    m_cbMask.SetText(kDefaultOutputMask);
    m_bLoading = false;
    setupButton(m_btnReset, IDC_MASK_RESET, QRect(338, 60, 200, 30), false);
    setupLabel(m_stSample, IDC_MASK_SAMPLE, QRect(6, 98, 540, 18));
    m_stSample.m_bElide = TRUE;
    for (int i = 0; i < 4; ++i)
        setupButton(m_btnTokens[i], kTokens[i].id, QRect(6, 124 + i * 34, 400, 28), true);
    setupLabel(m_stFolderLabel, IDC_MASK_FOLDER_LABEL, QRect(6, 266, 540, 18));
    for (int i = 0; i < 3; ++i)
        setupCheck(m_rbLocations[i], kLocationIds[i], QRect(6, 290 + i * 26, 540, 20));
    m_edFolder.CreateEdit(ES_READONLY | ES_LEFT, QRect(6, 370, 420, 24), this, IDC_MASK_FOLDER_EDIT);
    m_edFolder.SetBkColor(RGB(38, 38, 38));
    m_edFolder.SetBorderColor(RGB(128, 128, 128));
    m_edFolder.SetTextColor(kText);
    m_edFolder.SetTextFont(normal);
    setupButton(m_btnChange, IDC_MASK_FOLDER_CHANGE, QRect(436, 367, 110, 30), false);
    setupCheck(m_chkBrowse, IDC_MASK_BROWSE_OUTPUT, QRect(6, 410, 540, 20));
    // This comes after all controls are created, since it labels them and ends in CheckMask, which
    // reads the mask box and writes the sample.
    UpdateTexts();
    SelectOutputFolderLocation(kLastOutput);
}

BOOL COutputFilesMaskDlg::OnInitDialog()
{
    CPreferencesPage::OnInitDialog();
    return TRUE;
}

void COutputFilesMaskDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(49, 49, 49));
}

CWnd* COutputFilesMaskDlg::Control(int id)
{
    for (CWnd* w : findChildren<CWnd*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->GetDlgCtrlID() == id)
            return w;
    return nullptr;
}

void COutputFilesMaskDlg::UpdateTexts()
{
    m_strSampleName = PageText("spl_mask_sample_file_name", "File name");
    m_stTitle.SetText(PageText("spl_mask_output_file_names", "Mask of output file names:"));
    m_btnReset.SetWindowText(PageText("spl_mask_reset", "Reset to defaults").toUpper());
    for (int i = 0; i < 4; ++i)
        m_btnTokens[i].SetWindowText(QString::fromLatin1(kTokens[i].token) + QStringLiteral(" - ") +
                                     PageText(kTokens[i].key, kTokens[i].english));
    m_chkEnable.SetWindowText(PageText("spl_mask_enable", "Use mask for output file names"));
    m_stFolderLabel.SetText(PageText("spl_mask_output_folder_settings", "Output folder settings") + QLatin1Char(':'));
    m_rbLocations[0].SetWindowText(PageText("spl_mask_outfolder_save_where_input", "Save to the same folder as input file"));
    m_rbLocations[1].SetWindowText(PageText("spl_mask_outfolder_save_where_last_saved", "Save to the last output folder"));
    m_rbLocations[2].SetWindowText(PageText("spl_mask_outfolder_save_where_specified", "Save to the specified folder"));
    m_btnChange.SetWindowText(PageText("spl_peaks_file_path_change", "Change"));
    m_chkBrowse.SetWindowText(PageText("spl_browse_output", "Browse output folder on operation complete"));
    CheckMask();
}

// Rejected text stays in the box with an error under it, while m_strMask keeps the last good mask.
// The length limit applies to the expanded name before ".avi" is added: 259 characters pass, 260
// do not.
void COutputFilesMaskDlg::CheckMask()
{
    const QString text = m_cbMask.GetText();
    // The sample uses the number 1, so the default mask with the name "File name" shows "File
    // name_0001.avi".
    const QString result = ExpandOutputNameTemplate(text, COutputNameParams(m_strSampleName, 1));
    if (result.isEmpty()) {
        m_stSample.SetTextColor(kMaskErrorColor);
        m_stSample.SetText(PageText("spl_mask_invalid_format", "Invalid mask's format"));
    } else if (result.size() >= kMaxResultName) {
        m_stSample.SetTextColor(kMaskErrorColor);
        m_stSample.SetText(PageText("spl_mask_name_too_long", "Too long result file name"));
    } else {
        m_strMask = text;
        m_stSample.SetTextColor(kMaskSampleColor);
        m_stSample.SetText(result + QStringLiteral(".avi"));
    }
    m_stSample.update();
}

// Works from the adopted mask, so text that CheckMask rejected in the box does not reach the
// result.
QString COutputFilesMaskDlg::ExpandMask(const COutputNameParams& params) const
{
    return ExpandOutputNameTemplate(m_strMask, params);
}

bool COutputFilesMaskDlg::WarnNoEnumeration(CWnd* owner)
{
    // The open prefix covers both number tokens, "[n]" and "[n:4]"; with either present no
    // question is asked.
    if (m_strMask.contains(QLatin1String("[n")))
        return true;
    CDlgYesNo ask(owner ? owner : this);
    ask.m_strMessageText = PageText("spl_warn_mask_without_enumeration", "Mask doesn't contain enumeration entry!") +
                           QStringLiteral("\r\n") + PageText("spl_warn_continue_question", "Continue anyway?");
    ask.m_strCaption = QString::fromUtf16(kProductFullName);
    ask.m_eIcon = BoxIcon::Question;
    return ask.DoModal() == IDYES;
}

bool COutputFilesMaskDlg::IsMaskEnableChecked() const
{
    return m_chkEnable.GetCheck() == BST_CHECKED;
}

void COutputFilesMaskDlg::SetMaskEnableCheck(bool check)
{
    m_chkEnable.SetCheck(check ? BST_CHECKED : BST_UNCHECKED);
}

bool COutputFilesMaskDlg::IsBrowseOutputChecked() const
{
    return m_chkBrowse.GetCheck() == BST_CHECKED;
}

void COutputFilesMaskDlg::SetBrowseOutputCheck(bool check)
{
    m_chkBrowse.SetCheck(check ? BST_CHECKED : BST_UNCHECKED);
}

int COutputFilesMaskDlg::GetOutputFolderLocation() const
{
    if (m_rbLocations[0].GetCheck() == BST_CHECKED)
        return kSameAsInput;
    if (m_rbLocations[1].GetCheck() == BST_CHECKED)
        return kLastOutput;
    if (m_rbLocations[2].GetCheck() == BST_CHECKED)
        return kSpecified;
    return kLastOutput;
}

void COutputFilesMaskDlg::SelectOutputFolderLocation(int location)
{
    // Any value other than 0 and 2 selects the last output folder, so a stray number from a file,
    // such as 7, still checks one radio.
    const int index = location == kSameAsInput ? 0 : location == kSpecified ? 2 : 1;
    for (int i = 0; i < 3; ++i)
        m_rbLocations[i].SetCheck(i == index ? BST_CHECKED : BST_UNCHECKED);
    m_edFolder.EnableWindow(index == 2);
    m_btnChange.EnableWindow(index == 2);
}

void COutputFilesMaskDlg::OnFolderChoice(int id)
{
    // The choice before this click, so that a cancelled picker can go back to it.
    const int clicked = id == IDC_MASK_SAVE_WHERE_INPUT ? kSameAsInput : id == IDC_MASK_SAVE_WHERE_SPECIFIED ? kSpecified : kLastOutput;
    int before = kLastOutput;
    // The clicked radio is left out, since it may already be checked by the click itself; this has
    // to run before SelectOutputFolderLocation rewrites the group.
    for (int i = 0; i < 3; ++i)
        if (kLocationIds[i] != id && m_rbLocations[i].GetCheck() == BST_CHECKED)
            before = i == 0 ? kSameAsInput : i == 2 ? kSpecified : kLastOutput;
    m_nPrevLocation = before == clicked ? clicked : before;
    SelectOutputFolderLocation(clicked);
    // A specified folder needs a path, so the picker opens at once when there is none; if it is
    // cancelled, the edit is still empty and ValidateFolderChoice undoes the choice.
    if (clicked == kSpecified && m_edFolder.GetWindowText().isEmpty()) {
        OnChangeFolder();
        ValidateFolderChoice();
    }
}

// Keeps the specified folder from standing without a path. With location 2, previous location 0
// and an empty edit, it selects 0 again and resets the previous location to 1; if the previous one
// was 2 as well, it selects the last output folder.
void COutputFilesMaskDlg::ValidateFolderChoice()
{
    if (GetOutputFolderLocation() != kSpecified && m_nPrevLocation != kSpecified)
        return;
    if (m_edFolder.GetWindowText().isEmpty()) {
        SelectOutputFolderLocation(m_nPrevLocation == kSpecified ? kLastOutput : m_nPrevLocation);
        m_nPrevLocation = kLastOutput;
    }
}

void COutputFilesMaskDlg::OnChangeFolder()
{
    CBrowseFolderParams params(this, m_edFolder.GetWindowText(),
                               PageText("spl_mask_default_out_folder", "Choose default output folder."),
                               PageText("spl_err_invalid_folder", "Invalid folder specified!"));
    QString folder;
    // A cancelled or failed picker returns before either copy of the path is touched.
    if (BrowseForFolder(params, folder, true) != SHELL_IDOK)
        return;
    // The edit is what the folder checks read and m_strFolder is what gets saved, so both are set.
    m_strFolder = folder;
    m_edFolder.SetWindowText(folder);
}

// The token goes to the end of the text, not to the caret: "clip" and "[n]" become "clip[n]".
void COutputFilesMaskDlg::AppendToken(const QString& token)
{
    m_cbMask.SetText(m_cbMask.GetText() + token);
    CheckMask();
}

// Restores the mask and the folder choice only; the enable and browse boxes and the recent masks
// stay as they are.
void COutputFilesMaskDlg::ResetToDefaults()
{
    m_cbMask.SetText(kDefaultOutputMask);
    SelectOutputFolderLocation(kLastOutput);
    m_strFolder.clear();
    m_edFolder.SetWindowText(QString());
    CheckMask();
}

BOOL COutputFilesMaskDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    for (const Token& t : kTokens)
        if (t.id == id) {
            AppendToken(QString::fromLatin1(t.token));
            return TRUE;
        }
    switch (id) {
    case IDC_MASK_COMBO:
        // Typing and a pick from the recent masks: the picked entry is the box's text.
        if ((HIWORD(wParam) == CBN_EDITCHANGE || HIWORD(wParam) == CBN_SELCHANGE) && !m_bLoading)
            CheckMask();
        return TRUE;
    case IDC_MASK_RESET:
        ResetToDefaults();
        return TRUE;
    case IDC_MASK_SAVE_WHERE_INPUT:
    case IDC_MASK_SAVE_WHERE_LAST:
    case IDC_MASK_SAVE_WHERE_SPECIFIED:
        OnFolderChoice(id);
        return TRUE;
    case IDC_MASK_FOLDER_CHANGE:
        OnChangeFolder();
        return TRUE;
    case IDC_MASK_ENABLE:
    case IDC_MASK_BROWSE_OUTPUT:
        return TRUE;  // the boxes keep their own state
    default:
        return CPreferencesPage::OnCommand(wParam, lParam);
    }
}

QStringList COutputFilesMaskDlg::RecentMasks() const
{
    QStringList list;
    for (int i = 0; i < m_cbMask.GetCount(); ++i) {
        QString entry;
        m_cbMask.GetLBText(i, &entry);
        list.append(entry);
    }
    return list;
}

// Loads in a fixed order: the switches and current mask first, then the recent list, and last the
// mask text again. m_bLoading must stay set until the final SetText.
bool COutputFilesMaskDlg::LoadFromXML(pugi::xml_node options)
{
    if (!options)
        return false;
    // pugixml gives an empty string for an absent attribute, so missing and empty settings are
    // treated alike below.
    auto attribute = [&](const char* name) { return QString::fromUtf8(options.attribute(name).value()); };
    m_bLoading = true;
    m_cbMask.ResetContent();
    const QString mask = attribute("cur_mask"), enabled = attribute("enabled"), location = attribute("of_location"),
                  path = attribute("of_path"), browse = attribute("browseoutput");
    // A missing browse setting leaves the box as it was, whereas a missing enabled setting clears
    // its box.
    if (!browse.isEmpty())
        SetBrowseOutputCheck(browse == QLatin1String("1"));
    // The saved mask is adopted without a test; if it expands to nothing, CheckMask shows the
    // error and m_strMask still holds it.
    if (!mask.isEmpty()) {
        m_strMask = mask;
        m_cbMask.SetText(mask);
    }
    SetMaskEnableCheck(enabled == QLatin1String("1"));
    CheckMask();
    // Read as the C runtime reads a number: "2x" is 2, a text without digits 0.
    SelectOutputFolderLocation(location.isEmpty() ? kLastOutput
                                                  : int(std::clamp<int64_t>(ParseLeadingInteger(location), INT_MIN, INT_MAX)));
    m_strFolder = path;
    m_edFolder.SetWindowText(path);
    for (pugi::xml_node recent : options.children()) {
        if (std::string_view(recent.name()) != "recent")
            continue;
        const QString entry = QString::fromUtf8(recent.attribute("mask").value());
        if (!entry.isEmpty())
            m_cbMask.AddString(entry);
    }
    // Filling the list may have put its first entry into the box.
    if (!mask.isEmpty()) {
        m_strMask = mask;
        m_cbMask.SetText(mask);
    } else {
        m_cbMask.SetText(m_strMask);
    }
    m_bLoading = false;
    return true;
}

void COutputFilesMaskDlg::SaveToXML(CXmlDocHelper& doc)
{
    // Runs first so that a specified folder without a path is not written.
    ValidateFolderChoice();
    m_bLoading = true;
    QString first;
    // The comma operator fills first before the comparison, and the count test keeps entry 0 from
    // being read in an empty list. A mask already at the top is not inserted again.
    if (m_cbMask.GetCount() == 0 || (m_cbMask.GetLBText(0, &first), first != m_strMask))
        m_cbMask.InsertAndSelect(0, m_strMask);
    // Drops the oldest from the end: an insertion into a full list makes 11, and the entry at
    // index 10 goes.
    while (m_cbMask.GetCount() > kMaxRecentMasks)
        m_cbMask.DeleteString(m_cbMask.GetCount() - 1);
    // Puts the adopted mask back in the box, replacing any rejected text; the sample is then
    // refreshed by hand because notifications were ignored meanwhile.
    m_cbMask.SetText(m_strMask);
    m_bLoading = false;
    CheckMask();

    pugi::xml_node node = doc.SelectOrCreateNode(u"preferences/options", u"type", m_strType, true);
    if (!node)
        return;
    doc.SetAttribute(node, u"cur_mask", m_strMask);
    doc.SetAttribute(node, u"enabled", IsMaskEnableChecked() ? u"1" : u"0");
    doc.SetAttribute(node, u"browseoutput", IsBrowseOutputChecked() ? u"1" : u"0");
    doc.SetAttribute(node, u"of_location", QString::number(GetOutputFolderLocation()));
    doc.SetAttribute(node, u"of_path", m_strFolder);
    // Old recent elements must go before the list is written, or each save would add another set.
    // The attributes set above are not children and remain.
    doc.RemoveChildren(node);
    for (const QString& mask : RecentMasks()) {
        pugi::xml_node recent = doc.AppendElement(node, u"recent");
        doc.SetAttribute(recent, u"mask", mask);
    }
}
