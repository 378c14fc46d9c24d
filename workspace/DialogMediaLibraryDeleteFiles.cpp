/*
 * Lays out a small fixed-size question box in code and reports the answer in two parts. The
 * constructor prepares the message, and OnInitDialog then places the message, file name, check box
 * and buttons. OnCommand, OnOK and OnCancel end the dialog with 1 to delete or 0 to keep, while
 * m_bYesToAll and m_bConfirm hold the rest of the answer for the caller to read afterwards.
 */
#include "DialogMediaLibraryDeleteFiles.h"

#include "core/PathUtils.h"
#include "core/XMLLangTable.h"
#include "resources/BitmapResources.h"

namespace {

// A negative height asks for the character height in pixels, a positive one for the cell height,
// so the callers pass -15 and -12.
LOGFONTW VerdanaFont(int height, int weight)
{
    LOGFONTW lf;
    lf.lfFaceName = QStringLiteral("Verdana");
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfQuality = CLEARTYPE_QUALITY;
    lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    return lf;
}

constexpr COLORREF kText = 0xE6E6E6;
constexpr COLORREF kFill = 0x313131;

}  // namespace

CDialogMediaLibraryDeleteFiles::CDialogMediaLibraryDeleteFiles(const QString& path, CWnd* parent)
    : CDlgSmallWnd(IDD_MEDIA_LIBRARY_DELETE_FILES, parent), m_strPath(path)
{
    SetSize(509, 155);
    m_strMessageText = Lang("spl_confirm_delete_file_on_timeline_question",
                            "The selected media is in use in the timeline.\nRemove all timeline references?");
}

BOOL CDialogMediaLibraryDeleteFiles::OnInitDialog()
{
    CDlgSmallWnd::OnInitDialog();
    // The question has its own place and size: the box keeps 509 x 155 whatever the text.
    resize(509, 155);
    // Leaves 10 pixels on each side: 509 - 20 = 489.
    const int w = width() - 20;
    const LOGFONTW question = VerdanaFont(-15, FW_BOLD);
    const LOGFONTW text = VerdanaFont(-12, FW_NORMAL);
    m_stMessage.setGeometry(10, 9, w, 45);
    m_stMessage.SetTextFont(&question);
    m_stMessage.SetAlignCenter(TRUE);
    m_stMessage.SetText(m_strMessageText);

    m_stFile.Create(this, QRect(10, 50, w, 20), IDC_DELETE_FILES_FILE, QStringLiteral("Static"));
    m_stFile.m_bFormatted = TRUE;
    m_stFile.SetTextFont(&text);
    m_stFile.SetBkColor(kFill, TRUE);
    m_stFile.SetTextColor(kText);
    m_stFile.SetAlignCenter(TRUE);
    m_stFile.SetText(GetFileNamePart(m_strPath, false));
    m_stFile.show();

    const QString check = Lang("spl_confirm_delete_file_on_timeline_check", "Confirm deleting file if it is used on timeline");
    m_chkConfirm.Create(this, QRect(10, 75, w, 17), IDC_DELETE_FILES_CONFIRM, check);
    m_chkConfirm.SetBitmaps(IDB_CHECKBOX, FALSE);
    m_chkConfirm.SetWindowText(check);
    m_chkConfirm.SetTextFont(&text);
    m_chkConfirm.SetTextAlign(0);
    m_chkConfirm.SetBkColor(kFill);
    m_chkConfirm.SetTextColor(kText);
    m_chkConfirm.SetHoverTextColor(kText);
    m_chkConfirm.SetPressedTextColor(kText);
    // The box starts from the member, so what it shows and what IsConfirm returns agree from the
    // start.
    m_chkConfirm.SetCheck(m_bConfirm ? 1 : 0);
    m_chkConfirm.show();

    // One table drives both loops below: the first sets the buttons up, the second places them in
    // the same order, left to right.
    struct Row {
        CSkinButton* button;
        int id;
        UINT bitmap;
        const char* key;
        const char* english;
    };
    const Row rows[] = {{&m_btnYes, IDC_DELETE_FILES_YES, IDB_BUTTON_PRIMARY, "spl_yes", "Yes"},
                        {&m_btnYesToAll, IDC_DELETE_FILES_YES_TO_ALL, IDB_BUTTON_SECONDARY, "spl_yestoall", "Yes to All"},
                        {&m_btnNo, IDC_DELETE_FILES_NO, IDB_BUTTON_SECONDARY, "spl_no", "No"},
                        {&m_btnCancel, IDC_DELETE_FILES_CANCEL, IDB_BUTTON_SECONDARY, "spl_cancel", "Cancel"}};
    for (const Row& r : rows)
        SetupButton(*r.button, r.id, r.bitmap, text, Lang(r.key, r.english).toUpper());
    // One row of four, 3 pixels apart, centred, 10 pixels above the bottom.
    const int bw = m_btnYes.width();
    const int bh = m_btnYes.height();
    // The 9 is the three gaps of 3. With buttons 100 wide, x starts at (509 - 400 - 9) / 2 = 50
    // and the last button ends at 459, which leaves 50 on the right too.
    int x = (width() - 4 * bw - 9) / 2;
    for (const Row& r : rows) {
        r.button->setGeometry(x, height() - bh - 10, bw, bh);
        x += bw + 3;
    }
    return TRUE;
}

// The result alone doesn't tell the buttons apart. Yes gives 1 and Yes to All gives 1 with
// IsYesToAll set; No gives 0 and Cancel gives 0 with IsYesToAll set.
BOOL CDialogMediaLibraryDeleteFiles::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDC_DELETE_FILES_YES:
        EndDialog(1);
        return TRUE;
    case IDC_DELETE_FILES_YES_TO_ALL:
        m_bYesToAll = true;
        EndDialog(1);
        return TRUE;
    case IDC_DELETE_FILES_NO:
        EndDialog(0);
        return TRUE;
    case IDC_DELETE_FILES_CANCEL:
        OnCancel();
        return TRUE;
    case IDC_DELETE_FILES_CONFIRM:
        // The member is flipped first and then shown. It keeps its value whichever button closes
        // the dialog, No and Cancel included.
        m_bConfirm = !m_bConfirm;
        m_chkConfirm.SetCheck(m_bConfirm ? 1 : 0);
        return TRUE;
    default:
        return CDlgSmallWnd::OnCommand(wParam, lParam);
    }
}

void CDialogMediaLibraryDeleteFiles::OnOK()
{
    // Enter answers the question the way the Yes button does.
    EndDialog(1);
}

void CDialogMediaLibraryDeleteFiles::OnCancel()
{
    // Escape and the Cancel button: nothing of the selection is deleted.
    m_bYesToAll = true;
    EndDialog(0);
}
