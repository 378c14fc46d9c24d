/*
 * Builds the split window's controls at fixed positions, fills them from the saved settings or the
 * given task, and moves them as the window grows. OnInitDialog runs the Create methods first,
 * because the values loaded afterwards go into controls that must exist by then. LayoutFileList
 * and resizeEvent both end in LayOut, which places the list, its label and the buttons again, so a
 * coordinate changed in a Create method must be changed there too. m_settings decides whether the
 * file list shows, and IsTaskMode which of the remaining controls do.
 */
#include "SplitDialog.h"

// The split window's controls as they are made and laid out.
#include <QMenu>
#include <QRadioButton>
#include <utility>

#include "controls/MessageBoxes.h"
#include "controls/SkinScrollListWnd.h"
#include "media/MediaTypeChecker.h"
#include "core/FileHelpers.h"
#include "core/OutputNameTemplate.h"
#include "core/PathUtils.h"
#include "core/XMLLangTable.h"
#include "platform/shell/FileDialogs.h"
#include "platform/shell/ShellOpen.h"
#include "platform/win/Menu.h"
#include "resources/BitmapResources.h"
#include "resources/BitmapResourcesEdits.h"
#include "DialogProgress.h"
#include "DialogSkin.h"

namespace {

// The smallest window size, and the one the fixed coordinates below are drawn for. LayOut measures
// spare room from it, so changing it shifts everything that follows the right or bottom edge.
constexpr int kWidth = 643;
constexpr int kHeight = 404;

} // namespace

BOOL CDialogSplitByTimeSizeParts::OnInitDialog()
{
    // The base class comes first. The resize below can already reach LayOut, which does nothing as
    // long as the list has no window.
    CDialogMovingParent::OnInitDialog();
    setMinimumSize(kWidth, kHeight);
    resize(kWidth, kHeight);
    setWindowTitle(Lang("spl_split_tsp_title", "Split into fragments"));
    CreateFileList();
    CreateLabels();
    CreateButtons();
    CreateModeChoice();

    LoadSettings();
    // Only a task whose first entry is an automatic split is loaded over the settings. The two
    // empty checks must stand before the front() calls, which are undefined on an empty vector.
    if (m_task && !m_task->groups.empty() && !m_task->groups.front().tasks.empty() &&
        m_task->groups.front().tasks.front().type == QVL_TASK_AUTOSPLIT)
        LoadTask();
    // The editors are filled once both sources have been read, so they show the values that
    // finally count.
    SettingsToEditors();
    SelectKind(m_settings.nType);
    LayoutFileList();
    // With no task there is no single file to describe: the radio buttons and the name, duration
    // and size labels give way to the drop hint and the two large add buttons, which cover the
    // same area.
    if (!IsTaskMode()) {
        m_pRadioWhole->hide();
        m_pRadioProject->hide();
        m_stName.setVisible(false);
        m_stDuration.setVisible(false);
        m_stSize.setVisible(false);
        m_stDropHint.setVisible(true);
        m_btnAddLarge.setVisible(true);
        m_btnAddFolderLarge.setVisible(true);
    }
    m_bInitialized = true;
    UpdateButtons();
    UpdateFileInfo();
    return TRUE;
}

void CDialogSplitByTimeSizeParts::CreateFileList()
{
    m_List.Create(this, QRect(446, 40, 185, 258), IDC_SPLIT_LIST);
    m_List.InsertColumn(0, QStringLiteral("file name"), 185);
    // A path too long for the column loses its folders, not its file name.
    m_List.SetEllipsisMode(1);
    // The dialog sees the list's events before the list does.
    m_List.installEventFilter(this);
    m_List.SetOwnerWindow(this);
    // The window's dark colours, not a list control's white.
    m_List.SetBkColor(0x262626);
    m_List.SetFrameColor(0x313131);
    m_List.SetItemTextColor(0xE6E6E6);
    m_List.SetSelectedBkColor(0x6B4A2A);
    m_List.GetHeaderCtrl()->SetColors(QColor(0x46, 0x46, 0x46), QColor(0xE6, 0xE6, 0xE6), QColor(0x80, 0x80, 0x80));
    AttachSkinScrollBars(&m_List, IDB_SCROLLBAR);
}

void CDialogSplitByTimeSizeParts::CreateLabels()
{
    const LOGFONTW plain = engine::DialogFont("Verdana", -11, FW_NORMAL);
    auto label = [&](CSkinStatic& s, int id, QRect r, const QString& text, bool centred = false) {
        engine::SetupDialogLabel(this, s, id, r, &plain, centred, false);
        s.SetText(text);
    };
    label(m_stFiles, IDC_SPLIT_FILES_LABEL, QRect(446, 16, 185, 20), Lang("spl_split_tsp_files", "Files:"));
    label(m_stOptions, IDC_SPLIT_OPTIONS_LABEL, QRect(12, 16, 300, 20), Lang("spl_split_tsp_slicingopts", "Slicing options"));
    label(m_stName, IDC_SPLIT_FILE_NAME, QRect(20, 170, 300, 20), GetFileNamePart(m_strCurrentFile, false));
    m_stName.m_bElide = TRUE;
    // Needs m_stName to be set up already, since the menu is attached to it.
    AttachNameMenu();
    label(m_stDuration, IDC_SPLIT_DURATION_LABEL, QRect(20, 194, 300, 20), QString());
    label(m_stSize, IDC_SPLIT_SIZE_LABEL, QRect(20, 218, 300, 20), QString());
    label(m_stDropHint, IDC_SPLIT_DROP_HINT, QRect(20, 250, 300, 24), Lang("spl_split_tsp_drop_files", "[ Drop files here ]"), true);
}

// The file's own pop-up of the label menu: copy its path, open it in another instance, show it.
void CDialogSplitByTimeSizeParts::AttachNameMenu()
{
    std::unique_ptr<QMenu> menu = LoadLabelMenu(IDR_LABEL_MENU);
    // The pop-up wanted is the second entry, so a menu with fewer than two has nothing to offer
    // and the label stays without one.
    if (!menu || menu->actions().size() <= 1)
        return;
    // Taken before the first entry is removed, because the removal shifts the indexes. It is null
    // if the second entry has no sub-menu, and the loop below then runs over an empty list.
    QMenu* file = menu->actions().at(1)->menu();
    menu->removeAction(menu->actions().first());
    const std::pair<UINT, const char*> keys[] = {{ID_COPY_TO_CLIPBOARD, "spl_copy_to_clipboard"},
                                                 {ID_OPEN_IN_APP, "spl_open_in_fraxilon"},
                                                 {ID_BROWSE_FILE, "spl_browse_file"}};
    for (QAction* a : file ? file->actions() : QList<QAction*>())
        for (const auto& [id, key] : keys)
            if (GetActionCommandId(a) == id) {
                // A shortcut the language file writes after "\t" is not this menu's.
                const QString text = GetLanguageString(QString::fromLatin1(key), a->text());
                // Looks for a backslash followed by the letter t, not for a tab character. Without
                // one, indexOf gives -1 and left(-1) returns the whole text.
                a->setText(text.left(text.indexOf(QLatin1String("\\t"))));
            }
    m_stName.AttachContextMenu(std::move(menu));
    m_stName.SetCopyTooltip(TRUE);
}

void CDialogSplitByTimeSizeParts::CreateButtons()
{
    const LOGFONTW bold = engine::DialogFont("Verdana", -12, FW_BOLD);
    auto button = [&](CSkinButton& b, int id, UINT bitmap, const QString& text, QRect r) {
        engine::SetupDialogButton(this, b, id, bitmap, bold, text);
        b.setGeometry(r);
    };
    button(m_btnStart, IDC_SPLIT_START, IDB_BUTTON_PRIMARY,
           (IsTaskMode() ? Lang("spl_ok", "OK") : Lang("spl_start", "Start")).toUpper(), QRect(383, 358, 120, 34));
    button(m_btnCancel, IDCANCEL, IDB_BUTTON_SECONDARY, Lang("spl_cancel", "Cancel").toUpper(), QRect(513, 358, 120, 34));
    const QString add = Lang("spl_split_tsp_add", "Add");
    button(m_btnAdd, IDC_SPLIT_ADD, IDB_BUTTON_SECONDARY, add, QRect(446, 306, 35, 28));
    button(m_btnAddFolder, IDC_SPLIT_ADD_FOLDER, IDB_BUTTON_SECONDARY, QStringLiteral("+ …"), QRect(483, 306, 35, 28));
    button(m_btnRemove, IDC_SPLIT_REMOVE, IDB_BUTTON_SECONDARY, QStringLiteral("−"), QRect(520, 306, 35, 28));
    button(m_btnUp, IDC_SPLIT_MOVE_UP, IDB_BUTTON_SECONDARY, QStringLiteral("▲"), QRect(557, 306, 35, 28));
    // Two pixels wider than its neighbours, so that the row ends at 594 + 37 = 631, flush with the
    // list's right edge at 446 + 185.
    button(m_btnDown, IDC_SPLIT_MOVE_DOWN, IDB_BUTTON_SECONDARY, QStringLiteral("▼"), QRect(594, 306, 37, 28));
    button(m_btnAddLarge, IDC_SPLIT_ADD_LARGE, IDB_BUTTON_SECONDARY, add.toUpper(), QRect(20, 282, 145, 34));
    button(m_btnAddFolderLarge, IDC_SPLIT_ADD_FOLDER_LARGE, IDB_BUTTON_SECONDARY, add.toUpper() + QStringLiteral(" …"),
           QRect(175, 282, 145, 34));
    // Hide and show share one place; LayoutFileList makes just one of them visible.
    button(m_btnHideList, IDC_SPLIT_HIDE_LIST, IDB_BUTTON_SECONDARY, QStringLiteral("◀"), QRect(20, 358, 40, 34));
    button(m_btnShowList, IDC_SPLIT_SHOW_LIST, IDB_BUTTON_SECONDARY, QStringLiteral("▶"), QRect(20, 358, 40, 34));
    m_btnRemove.setToolTip(Lang("spl_split_tsp_remove", "Remove"));
    m_btnUp.setToolTip(Lang("spl_split_tsp_move_up", "Move Up"));
    m_btnDown.setToolTip(Lang("spl_split_tsp_move_down", "Move Down"));
    m_btnAdd.setToolTip(add);
    m_btnAddLarge.setToolTip(add);
}

// What is split (the whole file or the project) and how (by duration, size or parts).
void CDialogSplitByTimeSizeParts::CreateModeChoice()
{
    m_pRadioWhole = new QRadioButton(Lang("spl_split_tsp_split_file", "Split whole file"), this);
    m_pRadioProject = new QRadioButton(Lang("spl_split_tsp_split_project", "Split current project"), this);
    m_pRadioWhole->setGeometry(20, 242, 300, 20);
    m_pRadioProject->setGeometry(20, 264, 300, 20);
    // The project is the starting choice. Setting it in code does not emit clicked, so no command
    // runs for it.
    m_pRadioProject->setChecked(true);
    connect(m_pRadioWhole, &QRadioButton::clicked, this, [this] { RunCommand(IDC_SPLIT_WHOLE_FILE); });
    connect(m_pRadioProject, &QRadioButton::clicked, this, [this] { RunCommand(IDC_SPLIT_PROJECT); });

    const LOGFONTW modeFont = engine::DialogFont("Verdana", -12, FW_NORMAL);
    struct Mode {
        CSkinASButtonBase* editor;
        int id;
        QString caption;
    };
    const Mode modes[] = {
        {&m_editDuration, IDC_SPLIT_BY_DURATION, Lang("spl_split_tsp_by_duration", "By duration")},
        {&m_editSize, IDC_SPLIT_BY_SIZE, Lang("spl_split_tsp_by_size", "By size")},
        {&m_editParts, IDC_SPLIT_INTO_PARTS, Lang("spl_split_tsp_into_equal_parts", "Into equal parts")},
    };
    // The three editors stand at 42, 82 and 122, each 34 high with a gap of 6. The last ends at
    // 156, above the name label at 170.
    int top = 42;
    for (const Mode& m : modes) {
        m.editor->SetTextFont(&modeFont);
        m.editor->Create(this, QRect(12, top, 420, 34), UINT(m.id), m.caption);
        m.editor->SetTextColor(0xC8C8C8);
        m.editor->SetSelectedTextColor(0xFFFFFF);
        m.editor->SetTextAlign(TA_LEFT);
        m.editor->SetTextOffsets(10, 10);
        m.editor->SetBitmap(IDB_SPLIT_MODE);
        // The mode buttons tell nobody of a click: a press or the focus anywhere in one makes
        // its kind current.
        m.editor->installEventFilter(this);
        // findChildren also returns nested children, so a press deep inside an editor is noticed.
        // Children made after this point would be missed.
        for (QWidget* child : m.editor->findChildren<QWidget*>())
            child->installEventFilter(this);
        top += 40;
    }
}

void CDialogSplitByTimeSizeParts::paintEvent(QPaintEvent*)
{
    engine::PaintFrameAndBand(this, 1);
}

// Hiding the list leaves the window at its size. The positions are worked out again for hidden
// controls as well, so they are right when the list returns.
void CDialogSplitByTimeSizeParts::LayoutFileList()
{
    const bool shown = m_settings.nFileListVisible != 0;
    for (CWnd* w : std::initializer_list<CWnd*> {&m_stFiles, &m_List, &m_btnAdd, &m_btnAddFolder, &m_btnRemove, &m_btnUp,
                                                 &m_btnDown, &m_btnHideList})
        w->setVisible(shown);
    m_btnShowList.setVisible(!shown);
    LayOut();
}

void CDialogSplitByTimeSizeParts::resizeEvent(QResizeEvent* e)
{
    CDialogMovingParent::resizeEvent(e);
    LayOut();
}

// The designed size is the smallest; room beyond it goes to the file list (the mode buttons'
// pictures have their one width), and the buttons keep to the bottom and right edges.
void CDialogSplitByTimeSizeParts::LayOut()
{
    // Resize events arrive before the list is created; sending the header a message then would
    // have no window to reach.
    if (!m_bInitialized && !m_List.HasWindow())
        return;
    // The room beyond the designed size, never negative. A window of 743 by 454 gives dx 100 and
    // dy 50: the list becomes 285 by 308 and Start moves to 483, 408.
    const int dx = std::max(0, width() - kWidth);
    const int dy = std::max(0, height() - kHeight);
    const int listX = 446;
    const int listWidth = 185 + dx;
    m_stFiles.setGeometry(listX, 16, listWidth, 20);
    m_List.setGeometry(listX, 40, listWidth, 258 + dy);
    // The column spans the list, as the header's own resize would set it.
    HDITEM column;
    column.text = QStringLiteral("file name");
    column.cxy = listWidth;
    CHeaderCtrl* header = m_List.GetHeaderCtrl();
    header->SetItem(0, column);
    // Changing the header item alone does not tell the list. This builds the notice that ends a
    // column drag, so the list takes the new width the way it takes one from the user. It points
    // at the local column, so it has to be sent, not posted.
    NMHEADER resized;
    resized.hdr.hwndFrom = header->GetSafeHwnd();
    resized.hdr.idFrom = static_cast<UINT_PTR>(header->GetDlgCtrlID());
    resized.hdr.code = HDN_ENDTRACKW;
    resized.pitem = &column;
    m_List.SendMessage(WM_NOTIFY, static_cast<WPARAM>(header->GetDlgCtrlID()), reinterpret_cast<LPARAM>(&resized));
    int x = listX;
    // The small buttons keep their size and their 37-pixel step from the list's left edge, and
    // only move down; a wider list leaves room to their right.
    for (CSkinButton* b : {&m_btnAdd, &m_btnAddFolder, &m_btnRemove, &m_btnUp, &m_btnDown}) {
        b->move(x, 306 + dy);
        x += 37;
    }
    m_btnStart.move(383 + dx, 358 + dy);
    m_btnCancel.move(513 + dx, 358 + dy);
    m_btnHideList.move(20, 358 + dy);
    m_btnShowList.move(20, 358 + dy);
}

void CDialogSplitByTimeSizeParts::setVisible(bool visible)
{
    // Qt applies a change of modality only when a window is shown, so it is set while the dialog
    // is still hidden. In task mode, and on a repeated call for a visible window, the modality is
    // left as it is.
    if (visible && !isVisible() && !IsTaskMode()) {
        setWindowModality(Qt::WindowModal);
        CDialogMovingParent::setVisible(true);
        return;
    }
    CDialogMovingParent::setVisible(visible);
}
