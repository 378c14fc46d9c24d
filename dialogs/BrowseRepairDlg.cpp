/*
 * Lets the user settle on an output path while showing whether its disk can hold a copy as large
 * as the source. The required size is measured once, in the constructor, whereas free space is
 * queried again whenever the path changes. Typing and browsing both update m_strOutputPath and
 * then refill the size line. OnOK starts again from the text in the edit and runs its checks in
 * order; the first one that fails or is declined returns with the dialog still open. After
 * acceptance the caller reads the path from GetOutputPath.
 */
#include "BrowseRepairDlg.h"

#include <QDir>
#include <algorithm>
#include <cstdint>
#include <QFileInfo>

#include "core/FileHelpers.h"
#include "core/PathUtils.h"
#include "core/XMLLangTable.h"
#include "platform/shell/FileDialogs.h"
#include "resources/BitmapResources.h"
#include "DialogSkin.h"

// A negative file size is raised to 0 before the cast; -1 turned into uint64_t would otherwise
// demand about 18 quintillion bytes and no disk would do.
CBrowseRepairDlg::CBrowseRepairDlg(CWnd* parent, const QString& header, const QString& sourcePath)
    : CDlgSmallWnd(IDD_BROWSE_REPAIR, parent), m_strHeader(header), m_strSourcePath(sourcePath),
      m_strOutputPath(ProposeOutputPath(sourcePath)), m_nRequiredSize(uint64_t(std::max<int64_t>(0, GetFileSize64(sourcePath)))),
      m_fnFreeSpace(GetFreeDiskBytes)
{
    SetSize(463, 183);
}

// Only the last dot starts the extension, so "a.tar.gz" gives "a.tar_repaired.gz". A dot in first
// place does not count: ".profile" gives ".profile_repaired". The folder is cut from the source
// text by length, so its separators stay as written: "C:/v/clip.wmv" has 13 characters, the name
// 8, and the first 5, "C:/v/", are kept.
QString CBrowseRepairDlg::ProposeOutputPath(const QString& sourcePath)
{
    const QFileInfo info(sourcePath);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString title = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    const QString folder = sourcePath.left(sourcePath.size() - name.size());
    return folder + title + QStringLiteral("_repaired") + ext;
}

BOOL CBrowseRepairDlg::OnInitDialog()
{
    CDlgSmallWnd::OnInitDialog();
    m_stMessage.hide();
    resize(463, 183);
    const LOGFONTW headerFont = engine::DialogFont("Arial", -14, FW_BOLD);
    const LOGFONTW normal = engine::DialogFont("Arial", -12, FW_NORMAL);
    engine::SetupDialogLabel(this, m_stHeader, IDC_REPAIR_HEADER, QRect(6, 15, width() - 12, 20), &headerFont, false);
    m_stHeader.SetBkColor(m_crBackground, TRUE);
    m_stHeader.SetText(m_strHeader);
    m_stHeader.show();

    // At a width of 463 the edit is 353 wide and ends at 363; the Change button starts at 373,
    // leaving a gap of 10.
    m_edPath.CreateEdit(ES_LEFT, QRect(10, 48, width() - 20 - 90, 22), this, IDC_REPAIR_PATH);
    m_edPath.SetTextFont(normal);
    m_edPath.SetBkColor(0x262626);
    m_edPath.SetBorderColor(0x808080);
    m_edPath.SetTextColor(0xF2F2F2);
    m_edPath.SetWindowText(m_strOutputPath);
    m_edPath.show();
    engine::SetupDialogButton(this, m_btnChange, IDC_REPAIR_CHANGE, IDB_BUTTON_SECONDARY, normal,
                              Lang("spl_peaks_file_path_change", "Change"));
    m_btnChange.resize(80, m_btnChange.height());
    // 48 + 11 is the middle of the 22-high edit, so the button is centred on it whatever the
    // height of its bitmap.
    m_btnChange.move(width() - 10 - 80, 48 + 11 - m_btnChange.height() / 2);
    m_btnChange.show();

    engine::SetupDialogLabel(this, m_stSize, IDC_REPAIR_SIZE, QRect(10, 82, width() - 20, 20), &normal, false);
    m_stSize.SetBkColor(m_crBackground, TRUE);
    m_stSize.show();
    // Needed here because change notices from the edit are ignored until the size label exists.
    FillSizeLine();

    engine::SetupDialogButton(this, m_btnOK, IDOK, IDB_BUTTON_PRIMARY, normal, Lang("spl_ok", "OK"));
    engine::SetupDialogButton(this, m_btnCancel, IDCANCEL, IDB_BUTTON_SECONDARY, normal, Lang("spl_cancel", "Cancel"));
    const int y = height() - m_btnOK.height() - 10;
    m_btnOK.move(width() / 2 - m_btnOK.width() - 2, y);
    m_btnCancel.move(width() / 2 + 3, y);
    m_btnOK.show();
    m_btnCancel.show();
    return TRUE;
}

// Free space equal to the required size is enough. Without a query the free space counts as 0, so
// any source that is not empty shows as short. Both numbers are capped at INT64_MAX because the
// formatter is given a signed value.
void CBrowseRepairDlg::FillSizeLine()
{
    const uint64_t free = m_fnFreeSpace ? m_fnFreeSpace(m_strOutputPath) : 0;
    m_bShort = free < m_nRequiredSize;
    m_stSize.SetTextColor(m_bShort ? kRepairShortColor : GetDialogViewInfo().textColor);
    m_stSize.SetText(Lang("spl_required_file_size", "Required Size:") + QLatin1Char(' ') +
                     FormatByteSize(int64_t(std::min<uint64_t>(m_nRequiredSize, INT64_MAX))) + QStringLiteral(" (") +
                     Lang("spl_disk_space", "disk space:") + QLatin1Char(' ') +
                     FormatByteSize(int64_t(std::min<uint64_t>(free, INT64_MAX))) + QLatin1Char(')'));
    m_stSize.update();
}

void CBrowseRepairDlg::Browse()
{
    // Takes over what was typed, so the file dialog starts from the text on screen.
    m_strOutputPath = m_edPath.GetWindowText();
    FileDialogRequest request;
    request.open = false;
    request.initialPath = m_strOutputPath;
    request.filter = QStringLiteral("All files (*.*)|*.*||");
    request.defaultSuffix = QFileInfo(m_strOutputPath).suffix();
    request.parent = this;
    QStringList chosen;
    // Cancelling leaves the edit and the size line as they were.
    if (RunFileDialog(request, chosen) != SHELL_IDOK || chosen.isEmpty())
        return;
    m_edPath.SetWindowText(chosen.front());  // its change notice refills the size line
    m_strOutputPath = chosen.front();
    FillSizeLine();
}

BOOL CBrowseRepairDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDC_REPAIR_PATH:
        // The edit gets its first text before the size label is created, so a notice can arrive
        // when there is no line to fill yet.
        if (HIWORD(wParam) == EN_CHANGE && m_stSize.HasWindow()) {
            m_strOutputPath = m_edPath.GetWindowText();
            FillSizeLine();
        }
        return TRUE;
    case IDC_REPAIR_CHANGE:
        Browse();
        return TRUE;
    default:
        return CDlgSmallWnd::OnCommand(wParam, lParam);
    }
}

bool CBrowseRepairDlg::Ask(const QString& text)
{
    CDlgYesNo ask(this);
    ask.m_strMessageText = text;
    // Any answer other than Yes, including closing the box, counts as a refusal.
    return ask.DoModal() == IDYES;
}

void CBrowseRepairDlg::Tell(const QString& caption, const QString& text)
{
    CDlgOK box(this);
    box.m_strCaption = caption;
    box.m_strMessageText = text;
    box.DoModal();
}

// The order matters: the path must be complete before it is compared with the source, and
// questions about replacing or creating come only after the source has been ruled out. Free space
// is checked last, just before the dialog ends.
void CBrowseRepairDlg::OnOK()
{
    const QString path = m_edPath.GetWindowText();
    m_strOutputPath = path;
    const QFileInfo info(path);
    // The second test catches a path that ends in a separator and so names a folder but no file.
    if (!IsCompleteFilePath(path) || info.fileName().isEmpty()) {
        Tell(Lang("spl_err_warning", "Warning"),
             Lang("spl_err_invalid_path_specified", "Invalid Path Specified. Please modify and try again!"));
        return;
    }
    // The copy is never written over its own source.
    if (QFileInfo(m_strSourcePath).absoluteFilePath() == info.absoluteFilePath()
        || (info.exists() && QFileInfo(m_strSourcePath).canonicalFilePath() == info.canonicalFilePath())) {
        // The absolute form catches the same path spelled with "..", the canonical form one that
        // reaches the source through a link. The canonical form is empty for a missing file, so it
        // is compared only when the output exists; otherwise two missing files would count as
        // equal.
        Tell(Lang("spl_err_warning", "Warning"),
             Lang("spl_err_output_is_source", "The output file cannot be the source file. Please choose another name."));
        return;
    }
    // Any file there is asked about, whether or not this user may read it.
    if (info.exists() || info.isSymLink()) {
        // exists() follows links and is false for one whose target is gone, so isSymLink() is what
        // makes such a link count as occupied.
        if (!Ask(QStringLiteral("\n") + info.fileName() + QLatin1Char(' ') + Lang("spl_wr_already_exists", "already exists!") +
                 QStringLiteral("\n ") + Lang("spl_question_replace", "Do you want to replace it?")))
            return;
    }
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir()) {
        if (!Ask(Lang("spl_path_doesnt_exist", "Specified path doesn't exist.\n Do you want to create it?")))
            return;
        if (!CreateDirectoryTree(folder)) {
            Tell(Lang("spl_err_error", "Error"), Lang("spl_err_failed_create_path", "Failed to create path!"));
            return;
        }
        FillSizeLine();
    }
    // Queried afresh, since the disk may have filled up after the size line was last drawn. On
    // failure the line is refilled so that it agrees with the message.
    const uint64_t free = m_fnFreeSpace ? m_fnFreeSpace(path) : 0;
    if (free < m_nRequiredSize) {
        FillSizeLine();
        Tell(Lang("spl_err_error", "Error"), Lang("spl_err_not_enough_disk_space", "Not enough disk space to save file!"));
        return;
    }
    EndDialog(IDOK);
}
