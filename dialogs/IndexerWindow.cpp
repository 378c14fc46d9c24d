/*
 * Asks how a file without an index should be indexed and hands the answer back as a result code,
 * plus a folder when remuxing is chosen. Radio buttons select the way, the first button acts on
 * it, and every end of the dialog handled here goes through one method that stores the result. The
 * start folder for browsing is shared by all windows of this class.
 */
#include "IndexerWindow.h"

#include <QFileInfo>

#include "core/XMLLangTable.h"
#include "platform/shell/FileDialogs.h"
#include "resources/BitmapResources.h"
#include "DialogSkin.h"

namespace {

// A function-local static is built on first use, so it does not depend on the order in which other
// globals are initialised.
QString& InitialFolder()
{
    static QString folder;  // UI thread only
    return folder;
}

} // namespace

CIndexerWindow::CIndexerWindow(CWnd* owner, int)
    : CDlgSmallWnd(IDD_INDEXER_WINDOW, owner),
      m_strQuestion(Lang("spl_question_indexer", "File is not indexed. Do you want to index it?")),
      m_strFirstButton(Lang("spl_start", "Start")), m_strSecondButton(Lang("spl_cancel", "Cancel"))
{
    SetSize(463, 183);
}

void CIndexerWindow::SetInitialFolder(const QString& folder)
{
    InitialFolder() = folder;
}

QString CIndexerWindow::GetInitialFolder()
{
    return InitialFolder();
}

// "/out" and "clip.ts" give "/out/clip.Remuxed.ts". Only the last dot separates the extension, and
// a leading dot does not count: ".clip" becomes ".clip.Remuxed".
QString CIndexerWindow::RemuxedPath(const QString& folder, const QString& source)
{
    const QString name = QFileInfo(source).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString title = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    QString base = folder;
    // Trailing slashes are removed so that exactly one is put back; the length test keeps the root
    // folder "/" from becoming empty.
    while (base.size() > 1 && base.endsWith(u'/'))
        base.chop(1);
    return (base == QStringLiteral("/") ? base : base + QLatin1Char('/')) + title + QStringLiteral(".Remuxed") + ext;
}

BOOL CIndexerWindow::OnInitDialog()
{
    // The base class gets the question as its message text before it initialises; its own label is
    // then hidden in favour of the file name and question labels made here.
    m_strMessageText = m_strQuestion;
    CDlgSmallWnd::OnInitDialog();
    m_stMessage.hide();
    resize(463, 183);
    const LOGFONTW font = engine::DialogFont("Arial", -12, FW_NORMAL);
    const LOGFONTW bold = engine::DialogFont("Arial", -12, FW_BOLD);
    engine::SetupDialogLabel(this, m_stFileName, -1, QRect(30, 12, width() - 60, 16), &font, false);
    m_stFileName.SetBkColor(m_crBackground, TRUE);
    m_stFileName.m_bElide = TRUE;
    m_stFileName.SetText(m_strFileName);
    m_stFileName.show();
    engine::SetupDialogLabel(this, m_stQuestion, -1, QRect(10, 30, width() - 20, 20), &bold, false);
    m_stQuestion.SetBkColor(m_crBackground, TRUE);
    m_stQuestion.SetText(m_strQuestion);
    m_stQuestion.show();

    // Both radio buttons share position, size and look and differ only in id, height and text.
    const auto radio = [&](CSkinRadioButton& b, int id, int y, const QString& text) {
        b.Create(this, QRect(140, y, width() - 160, 17), UINT(id), text);
        b.SetBitmaps(IDB_RADIO, FALSE);
        b.SetWindowText(text);
        b.SetTextFont(&font);
        b.SetTextAlign(0);
        b.SetBkColor(m_crBackground);
        b.SetTextColor(GetDialogViewInfo().textColor);
        b.SetDisabledTextColor(0x808080);
        b.resize(width() - 160, 17);
        b.show();
    };
    radio(m_rbInitial, IDC_INDEX_INITIAL_FILE, 60, Lang("spl_index_initial_file", "Index initial file"));
    radio(m_rbRemux, IDC_INDEX_BY_REMUXING, 77, Lang("spl_index_by_remuxing", "Index by remuxing"));
    // No indexer here writes an index into the file, and the source is never written.
    const QString reason = Lang("spl_index_initial_file_unavailable",
                                "Indexing the file itself is not available: the source file is never changed.");
    // Disabling this button decides more than its look: OnCommand and ChooseRemuxFolder both test
    // isEnabled(), so the remuxing way stays in force.
    m_rbInitial.EnableWindow(FALSE);
    m_rbInitial.SetTooltipText(reason);
    m_rbRemux.SetCheck(1);
    engine::SetupDialogLabel(this, m_stReason, IDC_INDEXER_REASON, QRect(10, 98, width() - 20, 16), &font, false);
    m_stReason.SetBkColor(m_crBackground, TRUE);
    m_stReason.SetTextColor(0x808080);
    m_stReason.m_bElide = TRUE;
    m_stReason.SetText(reason);
    m_stReason.show();

    engine::SetupDialogButton(this, m_btnFirst, IDC_INDEXER_FIRST, IDB_BUTTON_PRIMARY, font, m_strFirstButton);
    engine::SetupDialogButton(this, m_btnSecond, IDC_INDEXER_SECOND, IDB_BUTTON_SECONDARY, font, m_strSecondButton);
    engine::SetupDialogButton(this, m_btnThird, IDC_INDEXER_THIRD, IDB_BUTTON_SECONDARY, font, QString());
    m_btnThird.hide();
    // Placed from the right edge inwards: the second button first, then the first one 5 pixels to
    // its left, so the first depends on the second's final position.
    const int y = height() - m_btnFirst.height() - 10;
    m_btnSecond.move(width() - 10 - m_btnSecond.width(), y);
    m_btnFirst.move(m_btnSecond.x() - 5 - m_btnFirst.width(), y);
    m_btnFirst.show();
    m_btnSecond.show();
    return TRUE;
}

BOOL CIndexerWindow::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDC_INDEX_INITIAL_FILE:
    case IDC_INDEX_BY_REMUXING: {
        // A command for the initial file counts only while its button is enabled; otherwise the
        // check goes back to remuxing. Setting both buttons each time keeps exactly one checked.
        const bool initial = LOWORD(wParam) == IDC_INDEX_INITIAL_FILE && m_rbInitial.isEnabled();
        m_rbInitial.SetCheck(initial ? 1 : 0);
        m_rbRemux.SetCheck(initial ? 0 : 1);
        return TRUE;
    }
    case IDC_INDEXER_FIRST: ChooseRemuxFolder(); return TRUE;
    case IDC_INDEXER_SECOND:
    case IDC_INDEXER_THIRD: Finish(Cancelled); return TRUE;
    default: return CDlgSmallWnd::OnCommand(wParam, lParam);
    }
}

void CIndexerWindow::ChooseRemuxFolder()
{
    if (m_rbInitial.GetCheck() && m_rbInitial.isEnabled()) {
        Finish(IndexInPlace);
        return;
    }
    QString folder;
    // Browsing starts in the shared folder, but the choice goes only to m_strRemuxFolder; the
    // shared one changes through SetInitialFolder alone.
    const CBrowseFolderParams params(this, InitialFolder(),
                                     Lang("spl_wr_indexer_output_file", "Please, select folder for save re-muxed file."),
                                     QString());
    // Cancelling the folder choice does not end the dialog, so the user can still pick another
    // folder or cancel the whole question.
    if (BrowseForFolder(params, folder, false) != 1 || folder.isEmpty())
        return;  // the question stays
    m_strRemuxFolder = folder;
    Finish(IndexByRemuxing);
}

void CIndexerWindow::Finish(Result result)
{
    // Stored before EndDialog, so the member is already right when the dialog's end is acted on.
    m_nResult = result;
    EndDialog(result);
}
