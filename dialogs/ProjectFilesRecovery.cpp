/*
 * Shows a fixed-size window listing backup files and lets the user open, copy, drag out or finally
 * delete them. The paths set with SetBackupFiles must be in place before OnInitDialog, which turns
 * them into list rows that keep the full path as item data. Button, double-click and menus all end
 * in OnOpen or OnSaveAs, and both ask GetSelectedFile for the path. Opening is left to the
 * callback in m_fnOpen, while copying is done here. Closing goes through OnCancel, which offers
 * deletion, hides the window and emits closed().
 */
#include "ProjectFilesRecovery.h"

#include <QContextMenuEvent>
#include <QMimeData>
#include <QUrl>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>
#include <QScrollBar>
#include <mutex>

#include "SeparateInitialPath.h"
#include "StreamSelectionPanel.h"
#include "controls/MessageBoxes.h"
#include "controls/SkinScrollBar.h"
#include "core/FileHelpers.h"
#include "core/XMLLangTable.h"
#include "core/XmlSettingsStore.h"
#include "platform/win/Menu.h"
#include "project/ProjectBackups.h"
#include "resources/BitmapResources.h"
#include "resources/BitmapResourcesEdits.h"
#include "platform/win/ProgramFonts.h"

namespace {

constexpr int kRecoveryWidth = 465, kRecoveryHeight = 408;
constexpr int kListWidth = 455;
const QColor kRecoveryBackground(0x31, 0x31, 0x31);
const QColor kBottomBand(0x46, 0x46, 0x46);
const QColor kFrame(0x80, 0x80, 0x80);
const QColor kLines(0x1A, 0x1A, 0x1A);
constexpr COLORREF kText = 0xF2F2F2;

// Sizes are in pixels, not points, because the labels sit in fixed pixel rectangles that text
// scaled with the screen's DPI could outgrow. The transparent background lets the colours drawn by
// the dialog's paintEvent show through.
void StyleLabel(QLabel& label, int pixelSize, bool bold, Qt::Alignment align)
{
    QFont f(ProgramFontFamily(bold ? QStringLiteral("Calibri") : QStringLiteral("Verdana")));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    label.setFont(f);
    label.setAlignment(align | Qt::AlignVCenter);
    label.setStyleSheet(QStringLiteral("color: #f2f2f2; background: transparent;"));
}

// The dialog can be built more than once in a run, so the once-flag keeps the registration to a
// single time. It has to happen before the row button asks for this bitmap id.
void RegisterRowButtonBitmap()
{
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterBitmapResource(IDB_RECOVERY_ROW_BUTTON, 24, [] { return DrawGlyphButtonStrip(30, 30, SkinGlyph::ArrowDown, false); });
    });
}

} // namespace

CRecoverFilesList::CRecoverFilesList(QWidget* parent) : QListWidget(parent)
{
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    BitmapResource picture;
    if (LoadBitmapResource(IDB_LIST_EMPTY_DARK, &picture))
        m_emptyPicture = picture.image;
}

void CRecoverFilesList::paintEvent(QPaintEvent* e)
{
    // The base class paints first, so the picture lands on top of the empty list's background.
    QListWidget::paintEvent(e);
    if (count() > 0 || m_emptyPicture.isNull())
        return;
    // A scroll area's content is drawn on its viewport, so the painter must be opened there and
    // not on the list itself. Half the picture's size is taken off the centre: a 100 by 60 picture
    // starts 50 left of it and 30 above.
    QPainter p(viewport());
    const QRect area = viewport()->rect();
    p.drawImage(area.center() - QPoint(m_emptyPicture.width() / 2, m_emptyPicture.height() / 2), m_emptyPicture);
}

// Only the first item travels, as a local file URL that other programs accept as a dropped file.
// With nothing to drag the result is null, and Qt then starts no drag. The caller takes ownership
// of the returned object.
QMimeData* CRecoverFilesList::mimeData(const QList<QListWidgetItem*>& items) const
{
    if (items.isEmpty())
        return nullptr;
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(items.front()->data(Qt::UserRole).toString())});
    return data;
}

CDialogProjectFilesRecovery::CDialogProjectFilesRecovery(CWnd* parent)
    : CDialogDraggedByBody(IDD_PROJECT_FILES_RECOVERY, parent), m_title(this), m_line1(this), m_line2(this), m_caption(this),
      m_list(this), m_menu(this)
{
    m_nDefID = IDC_RECOVERY_OPEN;
    // A tool window stays above its parent.
    setWindowFlags(Qt::Tool);
}

CDialogProjectFilesRecovery::~CDialogProjectFilesRecovery() = default;

QString CDialogProjectFilesRecovery::DisplayName(const QString& backupPath)
{
    return BackupDisplayName(backupPath);
}

// Builds the controls in dependent order: the buttons get their bitmaps before their sizes are
// used for the layout, and the signals are connected before the list is filled, so selecting the
// first row already places the row button.
BOOL CDialogProjectFilesRecovery::OnInitDialog()
{
    CDialogDraggedByBody::OnInitDialog();
    setWindowTitle(Lang("spl_pfr_title", "Projects Files Recovery"));
    setFixedSize(kRecoveryWidth, kRecoveryHeight);

    m_title.setText(Lang("spl_pfr_title", "Projects Files Recovery"));
    m_line1.setText(Lang("spl_pfr_has_recovered", "Fraxilon has recovered the following files."));
    m_line2.setText(Lang("spl_pfr_save_to_keep", "Save the ones you wish to keep."));
    m_caption.setText(Lang("spl_pfr_files", "Available files:"));
    StyleLabel(m_title, 18, true, Qt::AlignHCenter);
    StyleLabel(m_line1, 12, false, Qt::AlignHCenter);
    StyleLabel(m_line2, 12, false, Qt::AlignHCenter);
    StyleLabel(m_caption, 12, false, Qt::AlignLeft);
    m_title.setGeometry(15, 24, 445, 20);
    m_line1.setGeometry(15, 52, 445, 17);
    m_line2.setGeometry(15, 73, 445, 17);
    m_caption.setGeometry(15, 117, 435, 30);

    const LOGFONTW lf = StreamSelectionFont("Verdana", 12, false);  // the dialogs' list font
    // Holds a reference, so the loop below sets up the member buttons themselves and not copies.
    struct Button {
        CSkinButton& button;
        int id;
        UINT bitmap;
        QString text;
    };
    for (const Button& b : {Button{m_btnOpen, IDC_RECOVERY_OPEN, IDB_BUTTON_PRIMARY, Lang("spl_pfr_menu_open", "OPEN").toUpper()},
                            Button{m_btnCancel, IDCANCEL, IDB_BUTTON_SECONDARY, Lang("spl_cancel", "CANCEL").toUpper()}}) {
        b.button.Create(this, QRect(0, 0, 1, 1), static_cast<UINT>(b.id));
        b.button.SetBitmaps(b.bitmap, FALSE);
        b.button.SetTextFont(&lf);
        b.button.SetTextColor(kText);
        b.button.SetHoverTextColor(kText);
        b.button.SetPressedTextColor(kText);
        b.button.SetWindowText(b.text);
    }
    RegisterRowButtonBitmap();
    m_btnRow.Create(this, QRect(0, 0, 1, 1), static_cast<UINT>(IDC_RECOVERY_ROW_BUTTON));
    m_btnRow.SetBitmaps(IDB_RECOVERY_ROW_BUTTON, FALSE);
    m_btnRow.hide();
    // Both buttons end at y 398, ten pixels above the window's lower edge, with a two-pixel gap
    // between x 231 and 233. The list height follows from k: a button 40 high gives k = 358 and a
    // list of 183, which ends at 331, inside the frame drawn in paintEvent.
    const int k = 398 - m_btnOpen.height();
    m_btnOpen.move(231 - m_btnOpen.width(), k);
    m_btnCancel.move(233, 398 - m_btnCancel.height());

    m_list.setObjectName(QStringLiteral("recoveryList"));
    m_list.setGeometry(5, 148, kListWidth, k - 175);
    m_list.setContextMenuPolicy(Qt::CustomContextMenu);
    m_list.setStyleSheet(QStringLiteral(
        "QListWidget { background: #313131; color: #f2f2f2; border: none; font: 12px Verdana; }"
        "QListWidget::item { height: 34px; padding-left: 10px; border: none; }"
        "QListWidget::item:selected { background: #464646; color: #f2f2f2; }"));
    AttachSkinScrollBars(&m_list, IDB_SCROLLBAR);
    connect(&m_list, &QListWidget::itemDoubleClicked, this, [this] { OnOpen(); });
    connect(&m_list, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // A right click on a row selects it first, so the menu's command acts on the row under the
        // pointer. A click beside the rows leaves the selection as it was.
        if (m_list.itemAt(at))
            m_list.setCurrentItem(m_list.itemAt(at));
        TrackPopupMenu(&m_menu, m_list.viewport()->mapToGlobal(at), this);  // the choice comes as a command
    });

    // The row button is a child of the dialog and not of the list, so it does not scroll along and
    // must be placed again after each selection change or scroll.
    connect(&m_list, &QListWidget::itemSelectionChanged, this, &CDialogProjectFilesRecovery::PlaceRowButton);
    connect(m_list.verticalScrollBar(), &QScrollBar::valueChanged, this, &CDialogProjectFilesRecovery::PlaceRowButton);

    BuildContextMenu();
    FillFileList();
    if (m_list.count() > 0)
        m_list.setCurrentRow(0);
    m_list.setFocus();
    PlaceRowButton();
    return TRUE;
}

// Takes the selected row's rectangle in viewport coordinates and hides the button when there is no
// row or it is scrolled out of view. Otherwise the corner is mapped to the dialog: at (459, 148) a
// button 30 wide moves to (428, 150). raise() keeps it above the list, which is its sibling.
void CDialogProjectFilesRecovery::PlaceRowButton()
{
    const QList<QListWidgetItem*> selected = m_list.selectedItems();
    const QRect row = selected.isEmpty() ? QRect() : m_list.visualItemRect(selected.front());
    if (row.isEmpty() || !m_list.viewport()->rect().intersects(row)) {
        m_btnRow.hide();
        return;
    }
    const QPoint topRight = m_list.viewport()->mapTo(this, row.topRight());
    m_btnRow.move(topRight.x() - m_btnRow.width() - 1, topRight.y() + 2);
    m_btnRow.show();
    m_btnRow.raise();
}

void CDialogProjectFilesRecovery::ShowRowMenu()
{
    // The menu's width comes from sizeHint because a menu not yet shown has no final size. With
    // the button's corner at x 900 and a menu 120 wide, it opens at x 780.
    const QPoint corner = m_btnRow.mapToGlobal(QPoint(m_btnRow.width(), m_btnRow.height()));
    TrackPopupMenu(&m_menu, corner - QPoint(m_menu.sizeHint().width(), 0), this);
}

void CDialogProjectFilesRecovery::BuildContextMenu()
{
    // Clearing first keeps a second call from doubling the entries. The ids set below must match
    // the cases in OnCommand.
    m_menu.clear();
    m_menu.setTitle(QStringLiteral("Recover Projects"));
    SetActionCommandId(m_menu.addAction(Lang("spl_pfr_menu_open", "Open")), ID_RECOVERY_MENU_OPEN);
    SetActionCommandId(m_menu.addAction(Lang("spl_save_as", "Save As...")), ID_RECOVERY_MENU_SAVE_AS);
}

void CDialogProjectFilesRecovery::FillFileList()
{
    m_list.clear();
    for (const QString& path : m_Backups) {
        // Passing the list as parent appends the item and gives the list ownership of it. The
        // shown name is only for reading; the path under Qt::UserRole is what GetSelectedFile and
        // mimeData use.
        auto* item = new QListWidgetItem(DisplayName(path), &m_list);
        item->setData(Qt::UserRole, path);
        item->setToolTip(path);
    }
}

QString CDialogProjectFilesRecovery::GetSelectedFile() const
{
    const QList<QListWidgetItem*> selected = m_list.selectedItems();
    return selected.isEmpty() ? QString() : selected.front()->data(Qt::UserRole).toString();
}

// Opens the file briefly for reading as a test, so a backup that has vanished or is locked is
// passed over silently and never reaches the callback. Without a selection or a callback nothing
// happens either.
void CDialogProjectFilesRecovery::OnOpen()
{
    const QString path = GetSelectedFile();
    QFile probe(path);
    if (path.isEmpty() || !probe.open(QIODevice::ReadOnly))
        return;
    probe.close();
    // The dialog stays: several backups can be opened one after the other.
    if (m_fnOpen)
        m_fnOpen(path);
}

void CDialogProjectFilesRecovery::OnSaveAs()
{
    const QString src = GetSelectedFile();
    if (src.isEmpty())
        return;
    // The suffix picks the filter's label regardless of case, so both "a.xtl" and "a.XTL" are
    // batch lists; a suffix other than xtl and jxtl counts as a project.
    const QString ext = QFileInfo(src).suffix();
    QString label = Lang("spl_project_files", "Project Files");
    if (ext.compare(QLatin1String("xtl"), Qt::CaseInsensitive) == 0)
        label = Lang("spl_batch_list_files", "Batch List files");
    else if (ext.compare(QLatin1String("jxtl"), Qt::CaseInsensitive) == 0)
        label = Lang("spl_join_list_files", "Join List files");
    // Pairs of label and pattern separated by bars, closed by a double bar. For xtl this gives
    // "Batch List files (*.xtl)|*.xtl|All Files (*.*)|*.*||".
    const QString filter = QStringLiteral("%1 (*.%2)|*.%2|").arg(label, ext) +
                           QStringLiteral("%1 (*.*)|*.*|").arg(Lang("spl_all_files", "All Files")) + QLatin1Char('|');
    const QString initial = (m_strOutputFolder.isEmpty() ? QString() : m_strOutputFolder + u'/') + DisplayName(src);
    // A project's copy: its folder is remembered with the projects' and lists', never as where
    // media is saved, and the backup folder not at all.
    CDialogSeparateInitialPath dialog(g_SettingsStore, false, ext, initial, filter, this, DLG_SAVETASKLIST_KEY);
    dialog.SetTitle(Lang("spl_save_as", "Save As..."));
    // Read before the dialog runs, so the remembered folder can be put back if the chosen target
    // is refused below.
    const QString folderBefore = dialog.ReadFolder();
    if (dialog.DoModal() != SHELL_IDOK || dialog.GetPathName().isEmpty())
        return;
    const QString target = dialog.GetPathName();
    // Choosing the backup itself ends quietly, as there is nothing to copy.
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(src).absoluteFilePath())
        return;
    // The backup folder's files go when the recovery ends: a kept copy lives elsewhere.
    if (IsInBackupFolder(target)) {
        dialog.RememberFolder(folderBefore);
        ShowBox(Lang("spl_pfr_not_into_backup_folder",
                     "Backups are deleted from their folder. Please choose another folder for the copy."));
        return;
    }
    QFile in(src);
    // QSaveFile writes to a temporary file and replaces the target only in commit(). If a step in
    // the chain below fails, the rest is skipped and an existing target keeps its old content. A
    // short write also counts as failure, since the written length is compared with the source's
    // size.
    QSaveFile out(target);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) || out.write(in.readAll()) != in.size() ||
        !out.commit()) {
        ShowBox(Lang("spl_err_write_project_file", "Can't write project file") + QStringLiteral("\n") + target +
                QStringLiteral("\n") + (out.errorString().isEmpty() ? in.errorString() : out.errorString()));
    }
}

void CDialogProjectFilesRecovery::AskDeleteBackups()
{
    if (m_Backups.isEmpty())
        return;
    CDlgYesNo box(nullptr);
    box.m_strMessageText = QStringLiteral("\n") +
                           (m_Backups.size() == 1 ? Lang("spl_pfr_deletebackupproject", "Would you like to delete backup project?")
                                                  : Lang("spl_pfr_deletebackupprojects", "Would you like to delete backup projects?"));
    box.m_strCaption = QString::fromUtf16(kProductFullName);
    // Any answer other than Yes leaves the files on disk.
    if (box.DoModal() == IDYES)
        DeleteBackups(m_Backups);
}

void CDialogProjectFilesRecovery::ShowBox(const QString& text)
{
    ShowOkBox(this, text, QString::fromUtf16(kProductFullName));
}

// Buttons and menu entries arrive here alike, with their id in the low word. The Cancel button has
// no case of its own and goes to the base class.
BOOL CDialogProjectFilesRecovery::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDC_RECOVERY_OPEN: case ID_RECOVERY_MENU_OPEN: OnOpen(); return TRUE;
    case ID_RECOVERY_MENU_SAVE_AS: OnSaveAs(); return TRUE;
    case IDC_RECOVERY_ROW_BUTTON: ShowRowMenu(); return TRUE;
    default: return CDialogDraggedByBody::OnCommand(wParam, lParam);
    }
}

// Confirming opens the selected backup and does not close the window.
void CDialogProjectFilesRecovery::OnOK()
{
    OnOpen();
}

void CDialogProjectFilesRecovery::OnCancel()
{
    // The question comes while the window is still visible, and closed() is sent last, so its
    // receivers find the deletion already decided.
    AskDeleteBackups();
    hide();
    emit closed();
}

void CDialogProjectFilesRecovery::paintEvent(QPaintEvent* e)
{
    CDialogDraggedByBody::paintEvent(e);
    QPainter p(this);
    p.fillRect(rect(), kRecoveryBackground);
    // A rectangle made from two points includes both, so this one reaches a pixel past the window
    // and is clipped there.
    p.fillRect(QRect(QPoint(0, 356), QPoint(kRecoveryWidth, kRecoveryHeight)), kBottomBand);
    p.setPen(QPen(kFrame, 2));
    // The two-pixel pen is centred on its line, so moving the rectangle in by one keeps the whole
    // stroke inside the window.
    p.drawRect(rect().adjusted(1, 1, -1, -1));
    p.setPen(QPen(kLines, 1));
    p.drawRect(QRect(QPoint(4, 116), QPoint(460, 337)));
    // Separates the caption, which ends at y 146, from the list, which starts at 148.
    p.drawLine(7, 147, 458, 147);
}
