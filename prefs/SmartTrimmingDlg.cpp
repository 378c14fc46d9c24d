/*
 * Runs a page where the user picks the default trimming accuracy and builds an ordered list of
 * preferred codecs. SetCodecList brings in two entry tables, and the left list box shows names
 * from one of them, as m_bShowFileCodecs decides. OnCommand sends clicks to handlers that change
 * the right list box, which is itself the store of the preferences, and PreferredChanged then
 * posts a message to the notify window. GetPreferredCodecs looks the names up in m_AllCodecs, so
 * that table has to be filled before it is called.
 */
#include "SmartTrimmingDlg.h"

#include <QPainter>

#include "app/AppGlobals.h"
#include "controls/DialogBases.h"
#include "controls/SkinScrollListWnd.h"
#include "resources/BitmapResources.h"
#include "platform/win/Clipboard.h"

namespace {

constexpr COLORREF kInfoText = 0x67CC8D;  // RGB (141, 204, 103)
constexpr int kItemHeight = 25;
constexpr int kListFrameHeight = 290;

// The system's wrapper of video compressors: its entries name a compressor that has no
// counterpart here, so they contribute nothing.
constexpr GUID kAviCompressorWrapper = {0xD76E2820, 0x1563, 0x11CF, {0xAC, 0x98, 0x00, 0xAA, 0x00, 0x4C, 0x0F, 0xA9}};

QString Name(const tagCODECENTRY& e)
{
    return QStringFromBStr(e.bstrName);
}

} // namespace

CSmartTrimmingDlg::CSmartTrimmingDlg(CWnd* parent) : CColoredPreferencesPage(IDD, parent) {}

BOOL CSmartTrimmingDlg::OnInitDialog()
{
    CColoredPreferencesPage::OnInitDialog();
    const LOGFONTW bold = PageFont(true), plain = PageFont(false);
    const COLORREF text = GetDialogViewInfo().textColor;
    SetupLabel(m_stAccuracy, IDC_ACCURACY_TITLE, QRect(7, 7, 270, 18), bold, text);
    SetupCheck(m_rbFrame, IDC_ACCURACY_FRAME, IDB_RADIO, QRect(8, 30, 86, 22), plain, text);
    SetupCheck(m_rbGop, IDC_ACCURACY_GOP, IDB_RADIO, QRect(96, 30, 180, 22), plain, text);
    SetupLabel(m_stAvailable, IDC_AVAILABLE_TITLE, QRect(11, 75, 270, 18), bold, text);
    SetupList(m_lbAvailable, IDC_AVAILABLE_LIST, QRect(1, 100, 278, 288), true);
    SetupLabel(m_stPreferred, IDC_PREFERRED_TITLE, QRect(292, 75, 270, 18), bold, text);
    SetupList(m_lbPreferred, IDC_PREFERRED_LIST, QRect(283, 100, 278, 214), false);
    SetupButton(m_btnDelete, IDC_DELETE, IDB_PREFS_DELETE_BUTTON, QPoint(285, 316), plain);
    SetupButton(m_btnClear, IDC_CLEAR, IDB_PREFS_LIST_BUTTON, QPoint(321, 316), plain);
    SetupButton(m_btnUp, IDC_UP, IDB_PREFS_UP_BUTTON, QPoint(489, 316), plain);
    SetupButton(m_btnDown, IDC_DOWN, IDB_PREFS_DOWN_BUTTON, QPoint(525, 316), plain);
    SetupButton(m_btnCopy, IDC_COPY_INFO, IDB_PREFS_WIDE_BUTTON, QPoint(285, 352), plain);
    SetupCheck(m_chkFileCodecs, IDC_SHOW_FILE_CODECS, IDB_CHECKBOX, QRect(10, 399, 274, 36), plain, text);
    SetupLabel(m_stChosen, IDC_CHOSEN_TITLE, QRect(292, 399, 270, 18), plain, text);
    SetupLabel(m_stInfo, IDC_INFO, QRect(292, 420, 270, 80), plain, kInfoText);
    m_stInfo.m_bFormatted = TRUE;
    m_stInfo.m_bClipToWidth = FALSE;
    m_stInfo.SetText(QStringLiteral("Filter"));
    SetupButton(m_btnForce, IDC_FORCE, IDB_PREFS_LIST_BUTTON, QPoint(10, 442), plain);
    SetupButton(m_btnProperties, IDC_PROPERTIES, IDB_PREFS_LIST_BUTTON, QPoint(132, 442), plain);
    // Codecs here are libavcodec's: they have no property pages to show.
    m_btnProperties.EnableWindow(FALSE);
    UpdateTexts();
    return TRUE;
}

void CSmartTrimmingDlg::SetupList(CSkinListBox& list, int id, const QRect& rect, bool sorted)
{
    // Only the available list is sorted. The preferred list keeps the order of insertion, which
    // OnMove changes and GetPreferredCodecs passes on.
    list.CreateList(LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | (sorted ? LBS_SORT : 0), rect, this,
                    static_cast<UINT>(id));
    list.SetItemHeight(kItemHeight);
    list.SetColors(kPageBackground, kPageBackground, kPageBand);
    list.SetTextColor(GetDialogViewInfo().textColor);
    list.SetFrameColor(kPageFrame);
    list.SetListFont(PageFont(false));
    AttachSkinScrollBars(&list, IDB_SCROLLBAR);
}

void CSmartTrimmingDlg::UpdateTexts()
{
    // Without the controls there is nothing to label; OnInitDialog calls this again after creating
    // them.
    if (!m_stAccuracy.HasWindow())
        return;
    m_stAccuracy.SetText(PageText("spl_default_trimm_accuracy", "Default Trimming Accuracy"));
    m_rbFrame.SetWindowText(PageText("spl_default_trimm_accuracy_frame", "Frame"));
    m_rbGop.SetWindowText(PageText("spl_default_trimm_accuracy_gop", "GOP(K-frame)"));
    m_stAvailable.SetText(PageText("spl_available_encoders_and_decoders", "Available Encoders / Decoders"));
    m_stPreferred.SetText(PageText("spl_preferred_codecs", "Preferred Codecs"));
    m_btnClear.SetWindowText(PageCaps("spl_clear_forced", "Clear List"));
    m_btnCopy.SetWindowText(PageCaps("spl_copy_info_to_clipboard", "Copy info to clipboard"));
    m_chkFileCodecs.SetWindowText(PageText("spl_show_filters_for_current_format", "Show filters for current file's format"));
    m_stChosen.SetText(PageText("spl_chosen_codecs", "Chosen Codecs:"));
    m_btnForce.SetWindowText(PageCaps("spl_force_selected", "Force Selected"));
    m_btnProperties.SetWindowText(PageCaps("spl_show_properties", "Show Properties"));
    for (CSkinButton* b : {&m_btnDelete, &m_btnUp, &m_btnDown})
        b->SetWindowText(QString());
    update();
}

void CSmartTrimmingDlg::paintEvent(QPaintEvent* e)
{
    // The base class fills the whole page, so it has to paint before the frames and the band.
    CColoredPreferencesPage::paintEvent(e);
    QPainter p(this);
    const QColor frame = ColorFromRef(kPageFrame);
    for (const CSkinListBox* list : {&m_lbAvailable, &m_lbPreferred}) {
        if (!list->HasWindow())
            continue;
        const QRect g = list->geometry();
        p.setPen(frame);
        // A one-pixel outline covers one pixel more than the rectangle's width and height, hence
        // the + 1. For a list at y 100 it runs from y 99 to 390 and encloses 290 rows, whatever
        // the list's own height.
        p.drawRect(QRect(g.left() - 1, g.top() - 1, g.width() + 1, kListFrameHeight + 1));
    }
    if (m_lbPreferred.HasWindow()) {
        // The band under the preferred list holds its buttons.
        const QRect g = m_lbPreferred.geometry();
        // QRect::bottom() is the last row inside, so the band begins one below it. With a list 214
        // high at y 100, it starts at 314 and is 290 - 214 = 76 high, which takes in the button
        // rows at 316 and 352.
        p.fillRect(QRect(g.left(), g.bottom() + 1, g.width(), kListFrameHeight - g.height()), ColorFromRef(kPageBand));
    }
}

bool CSmartTrimmingDlg::IsCodecListEmpty(int which) const
{
    // 0 means the full table, and any other value the table of the current file.
    return (which == 0 ? m_AllCodecs : m_FileCodecs).empty();
}

void CSmartTrimmingDlg::SetCodecList(const tagCODECENTRY* entries, int count, bool all)
{
    // The copy is complete before the old table is replaced, so the entries may even point into
    // that table. A null pointer or a count of zero or less leaves the table empty.
    std::vector<tagCODECENTRY> copy;
    if (entries && count > 0)
        copy.assign(entries, entries + count);
    (all ? m_AllCodecs : m_FileCodecs) = std::move(copy);
    // True just when the replaced table is the one on display: all with the flag off, or the
    // file's with the flag on. A change to the hidden table leaves the list box alone.
    if (all != m_bShowFileCodecs)
        FillAvailableList(all ? m_AllCodecs : m_FileCodecs);
}

// Empties the table only; the list box keeps its names until it is next filled.
void CSmartTrimmingDlg::ClearCodecList(int which)
{
    (which == 0 ? m_AllCodecs : m_FileCodecs).clear();
}

void CSmartTrimmingDlg::MergeFileCodecs()
{
    // File entries replace the first full-table entry of the same name, and those without a
    // namesake are not added. The table keeps its size and order, and since the names are equal
    // the list box needs no refill.
    for (const tagCODECENTRY& file : m_FileCodecs)
        for (tagCODECENTRY& e : m_AllCodecs)
            if (Name(e) == Name(file)) {
                e = file;
                break;
            }
}

const tagCODECENTRY* CSmartTrimmingDlg::FindCodecEntry(const QString& name, const GUID* clsid) const
{
    // Either match is enough, and the first entry in table order wins. An empty name matches
    // nothing. The result points into m_AllCodecs, so it must not be kept across a call that
    // replaces or clears that table.
    for (const tagCODECENTRY& e : m_AllCodecs)
        if ((clsid && e.clsid == *clsid) || (!name.isEmpty() && Name(e) == name))
            return &e;
    return nullptr;
}

QString CSmartTrimmingDlg::GetPreferredCodecs(bool selector) const
{
    QString result;
    for (const QString& item : GetPreferredItems()) {
        const tagCODECENTRY* e = FindCodecEntry(item);
        // The selector flag picks group 0 when true and group 1 when false. Names not found in the
        // full table are passed over too.
        if (!e || !((e->nGroup == 1 && !selector) || (e->nGroup == 0 && selector)))
            continue;
        QString piece;
        switch (e->nKind) {
        case 1:
        case 4: piece = GuidToString(e->clsid).toUpper(); break;
        // The wrapper's class id stands for no single codec, so its piece stays empty and is
        // dropped below.
        case 2: piece = e->clsid == kAviCompressorWrapper ? QString() : GuidToString(e->clsid).toUpper(); break;
        case 3: piece = Name(*e); break;
        default: break;
        }
        if (piece.isEmpty())
            continue;
        // The separator goes in only between pieces that are kept: with A, a skipped item and B
        // the result is "A|B", with no doubled or trailing bar.
        if (!result.isEmpty())
            result += QLatin1Char('|');
        result += piece;
    }
    return result;
}

int CSmartTrimmingDlg::GetTrimmingAccuracy() const
{
    if (m_rbFrame.GetCheck() == BST_CHECKED)
        return 1;
    if (m_rbGop.GetCheck() == BST_CHECKED)
        return 0;
    // Neither button is marked, so no accuracy has been chosen yet.
    return -1;
}

void CSmartTrimmingDlg::SetTrimmingAccuracy(bool frame)
{
    CheckOneRadio({&m_rbFrame, &m_rbGop}, frame ? &m_rbFrame : &m_rbGop);
}

void CSmartTrimmingDlg::SetInfoText(const QString& text)
{
    m_stInfo.SetText(text);
    m_stInfo.update();
}

QStringList CSmartTrimmingDlg::GetAvailableItems() const
{
    QStringList out;
    for (int i = 0; i < m_lbAvailable.GetCount(); ++i)
        out << m_lbAvailable.GetText(i);
    return out;
}

QStringList CSmartTrimmingDlg::GetPreferredItems() const
{
    QStringList out;
    for (int i = 0; i < m_lbPreferred.GetCount(); ++i)
        out << m_lbPreferred.GetText(i);
    return out;
}

void CSmartTrimmingDlg::FillAvailableList(const std::vector<tagCODECENTRY>& entries)
{
    if (!m_lbAvailable.HasWindow())
        return;
    // Emptied first, because the names of the other table must not remain.
    m_lbAvailable.ResetContent();
    for (const tagCODECENTRY& e : entries) {
        const QString name = Name(e);
        if (m_lbAvailable.FindString(-1, name) == LB_ERR)
            m_lbAvailable.AddString(name);
    }
}

BOOL CSmartTrimmingDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) != BN_CLICKED)
        return CColoredPreferencesPage::OnCommand(wParam, lParam);
    switch (LOWORD(wParam)) {
    case IDC_ACCURACY_FRAME:
    case IDC_ACCURACY_GOP:
        // The buttons are set before the callback runs, so it can already read the new value from
        // GetTrimmingAccuracy. Calling SetTrimmingAccuracy from code does not trigger the
        // callback.
        SetTrimmingAccuracy(LOWORD(wParam) == IDC_ACCURACY_FRAME);
        if (m_fnAccuracyClicked)
            m_fnAccuracyClicked();
        return TRUE;
    case IDC_SHOW_FILE_CODECS:
        // The box's own mark plays no part: each click shows the other list.
        m_bShowFileCodecs = !m_bShowFileCodecs;
        FillAvailableList(m_bShowFileCodecs ? m_FileCodecs : m_AllCodecs);
        return TRUE;
    case IDC_FORCE: OnForceSelected(); return TRUE;
    case IDC_DELETE: OnDelete(); return TRUE;
    case IDC_CLEAR: OnClear(); return TRUE;
    case IDC_UP: OnMove(-1); return TRUE;
    case IDC_DOWN: OnMove(1); return TRUE;
    case IDC_COPY_INFO: OnCopyInfo(); return TRUE;
    default: return CColoredPreferencesPage::OnCommand(wParam, lParam);
    }
}

void CSmartTrimmingDlg::PreferredChanged()
{
    // Posted, not sent, so the receiver acts after the click handler has finished. The message
    // carries no data; the current list has to be read from the page.
    if (m_pNotifyWnd)
        m_pNotifyWnd->PostMessage(WM_SMART_TRIMMING_CMD, 0, 0);
}

void CSmartTrimmingDlg::OnForceSelected()
{
    const int sel = m_lbAvailable.GetCurSel();
    const QString text = sel == LB_ERR ? QString() : m_lbAvailable.GetText(sel);
    if (text.isEmpty())
        return;
    // The unsorted list takes the name at its end, giving it the last place in the order.
    m_lbPreferred.AddString(text);
    PreferredChanged();
}

void CSmartTrimmingDlg::OnDelete()
{
    const int sel = m_lbPreferred.GetCurSel();
    if (sel == LB_ERR)
        return;
    m_lbPreferred.DeleteString(sel);
    PreferredChanged();
}

void CSmartTrimmingDlg::OnClear()
{
    m_lbPreferred.ResetContent();
    PreferredChanged();
}

void CSmartTrimmingDlg::OnMove(int step)
{
    const int sel = m_lbPreferred.GetCurSel();
    const int to = sel + step;
    // The test for no selection is needed by itself: LB_ERR is -1, so a step down would give 0, a
    // valid position. At the ends the move is ignored; item 2 of 3 moved down would go to 3.
    if (sel == LB_ERR || to < 0 || to >= m_lbPreferred.GetCount())
        return;
    // The text has to be read before its row is deleted. Moving A down in A, B, C leaves B, C, and
    // inserting at 1 gives B, A, C, so the target index needs no correction in either direction.
    const QString text = m_lbPreferred.GetText(sel);
    m_lbPreferred.DeleteString(sel);
    m_lbPreferred.InsertString(to, text);
    // Selecting the row again lets repeated clicks carry the same item further.
    m_lbPreferred.SetCurSel(to);
    PreferredChanged();
}

void CSmartTrimmingDlg::OnCopyInfo()
{
    const QString eol = QStringLiteral("\r\n");
    QString text = QStringLiteral("Available codecs:\r\n");
    // Both tables are written in full and in their own order, whichever of them the list box
    // shows. The preferred names come from the list box, in the user's order.
    for (const tagCODECENTRY& e : m_AllCodecs)
        text += Name(e) + eol;
    text += eol + QStringLiteral("Codecs specific for current video file:\r\n");
    for (const tagCODECENTRY& e : m_FileCodecs)
        text += Name(e) + eol;
    text += eol + QStringLiteral("Preferred codecs:\r\n");
    for (const QString& item : GetPreferredItems())
        text += item + eol;
    text += eol + m_stInfo.GetText() + eol;
    SetClipboardText(text);
}
