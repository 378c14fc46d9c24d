/*
 * Two dialogs that present filter and component details as text. The first takes the filters of a
 * graph into m_Filters, turns them into list rows once, when the window initialises, and from then
 * on works from the rows: copying and saving both read the list's cells. Its buttons, context menu
 * and Ctrl keys all lead to the same copy and save methods. The second collects finished
 * paragraphs in m_Entries and joins them into a read-only text box, also at initialisation. Both
 * must therefore be filled before they are opened, as later additions do not reach the window.
 */
#include "FiltersInfo.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSaveFile>

#include "controls/DialogBases.h"
#include "controls/MessageBoxes.h"
#include "core/XMLLangTable.h"
#include "platform/dshow/FilterModuleInfo.h"
#include "platform/shell/FileDialogs.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Keys.h"
#include "platform/win/Menu.h"
#include "resources/BitmapResources.h"
#include "DialogSkin.h"

namespace {

// A COLORREF keeps red in its lowest byte; with three equal bytes the order makes no difference
// here.
constexpr COLORREF kInfoBackground = 0x464646;

// GetKeyState reports "down" in the high bit and the toggle state in the low bit, hence the mask.
bool CtrlDown()
{
    return (GetKeyState(VK_CONTROL) & 0x8000) != 0;
}

} // namespace

CDialogShowFiltersInfo::CDialogShowFiltersInfo(CWnd* parent) : CDialog(IDD_SHOW_FILTERS_INFO, parent)
{
    setWindowTitle(QStringLiteral("Preview Direct Show Filters"));
}

// Appends to m_Filters without emptying it, so a second call adds its filters behind those of the
// first. Success codes other than S_OK are turned into S_OK for the caller.
HRESULT CDialogShowFiltersInfo::FillFromGraph(IFilterGraph* graph)
{
    if (!graph)
        return E_POINTER;
    std::vector<GraphFilterInfo> filters;
    const HRESULT hr = DescribeGraphFilters(graph, filters);
    // Runs before hr is looked at: filters described before a failure are kept although the
    // failure is returned.
    for (GraphFilterInfo& f : filters)
        m_Filters.push_back({f.name, f.module.version, f.module.path, f.filter});
    return FAILED(hr) ? hr : S_OK;
}

// Builds the rows from m_Filters as it stands now, then places the buttons along the bottom edge
// from the sizes they have after their setup.
BOOL CDialogShowFiltersInfo::OnInitDialog()
{
    CDialog::OnInitDialog();
    setWindowTitle(Lang("spl_show_filters_info_dlg_title", "Preview Direct Show Filters"));
    resize(620, 300);
    m_List.Create(this, QRect(10, 10, width() - 20, height() - 70), IDC_FILTERS_LIST);
    // The window's dark colours, not a list control's white.
    m_List.SetBkColor(0x262626);
    m_List.SetFrameColor(0x313131);
    m_List.SetItemTextColor(0xE6E6E6);
    m_List.SetSelectedBkColor(0x6B4A2A);
    m_List.GetHeaderCtrl()->SetColors(QColor(0x46, 0x46, 0x46), QColor(0xE6, 0xE6, 0xE6), QColor(0x80, 0x80, 0x80));
    m_List.DeleteAllItems();
    m_List.InsertColumn(0, QStringLiteral("#"), 20);
    m_List.InsertColumn(1, Lang("spl_name", "Name"), 200);
    m_List.InsertColumn(2, Lang("spl_version", "Version"), 100);
    m_List.InsertColumn(3, Lang("spl_path", "Path"), 275);
    // The last filter enumerated comes first.
    int row = 0;
    // With filters A, B, C in enumeration order, C gets row 0 and the number 1, and A gets row 2
    // and the number 3. The numbers therefore count rows, not positions in m_Filters.
    for (auto it = m_Filters.rbegin(); it != m_Filters.rend(); ++it, ++row) {
        m_List.InsertItem(row, QString::number(row + 1));
        m_List.SetItemText(row, 1, it->strName);
        m_List.SetItemText(row, 2, it->strVersion);
        m_List.SetItemText(row, 3, it->strPath);
    }
    // Without this filter the right-button release would stay in the list and eventFilter could
    // not open the menu on the clicked row.
    m_List.installEventFilter(this);
    m_List.show();
    const LOGFONTW font = engine::DialogFont("Arial", -12, FW_NORMAL);
    const auto button = [&](CSkinButton& b, int id, const char* key, const char* english) {
        engine::SetupDialogButton(this, b, id, IDB_BUTTON_SECONDARY, font, Lang(key, english));
        b.show();
    };
    button(m_btnProperties, IDC_FILTERS_PROPERTIES, "spl_properties", "Properties");
    button(m_btnCopy, int(ID_FILTERS_COPY_ALL), "spl_copy_all", "Copy All");
    button(m_btnSave, int(ID_FILTERS_SAVE_ALL), "spl_save_all", "Save All");
    button(m_btnClose, IDC_FILTERS_CLOSE, "spl_close", "Close");
    // No filter here has property pages.
    m_btnProperties.EnableWindow(FALSE);
    // Left-aligned group: x moves on by each button's own width plus a gap of 6. Buttons 80 wide
    // would start at 10, 96 and 182.
    int x = 10;
    for (CSkinButton* b : {&m_btnProperties, &m_btnCopy, &m_btnSave}) {
        b->move(x, height() - b->height() - 10);
        x += b->width() + 6;
    }
    m_btnClose.move(width() - 10 - m_btnClose.width(), height() - m_btnClose.height() - 10);
    return TRUE;
}

// Reads the list and not m_Filters, so the text has the numbering and order seen on screen; the
// column titles are not part of it. A filter without version and path gives "1", tab, its name,
// three tabs and CR LF.
QString CDialogShowFiltersInfo::GetAllText() const
{
    QString text;
    for (int row = 0; row < m_List.GetItemCount(); ++row) {
        for (int column = 0; column < m_List.GetColumnCount(); ++column)
            text += m_List.GetItemText(row, column) + QLatin1Char('\t');
        text += QStringLiteral("\r\n");
    }
    return text;
}

void CDialogShowFiltersInfo::CopyAll()
{
    SetClipboardText(GetAllText());
}

bool CDialogShowFiltersInfo::SaveAllAs()
{
    FileDialogRequest request;
    request.open = false;
    request.defaultSuffix = QStringLiteral("txt");
    request.initialPath = Lang("spl_filters", "Filters");
    // Pairs of description and pattern separated by "|", with "||" closing the list.
    request.filter = Lang("spl_text_documents", "Text documents") + QStringLiteral(" (*.txt)|*.txt|") +
                     Lang("spl_all_files", "All files") + QStringLiteral(" (*.*)|*.*||");
    request.parent = this;
    QStringList chosen;
    // Cancelling is no error: the method returns false without a message, unlike the failures
    // further down.
    if (RunFileDialog(request, chosen) != SHELL_IDOK || chosen.isEmpty())
        return false;
    const QString text = GetAllText();
    // Two bytes for each UTF-16 unit, so "AB" becomes 4 bytes; the terminating zero is not counted
    // in size() and is not written.
    const QByteArray bytes(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);  // UTF-16LE, no mark
    // QSaveFile writes to a temporary file and puts it in the place of the chosen one only at
    // commit(), so a failed save leaves an existing file as it was.
    QSaveFile file(chosen.front());
    // Shows the message with the file name on a second line and returns false, which lets the
    // callers below report and leave in one statement.
    const auto fail = [&](const QString& text) {
        CDlgOK box(this);
        box.m_strCaption = QString::fromUtf16(kProductShortName);
        box.m_strMessageText = text + QLatin1Char('\n') + chosen.front();
        box.DoModal();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail(Lang("spl_err_cant_create_file", "Can't create file"));
    // A short write skips commit() through the short circuit, and the unfinished temporary file is
    // then dropped with the QSaveFile object.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return fail(Lang("spl_err_cant_write_file", "Can't write file"));
    return true;
}

// Buttons and context menu items carry the same ids, so one case serves both. Only the low word of
// wParam holds the id.
BOOL CDialogShowFiltersInfo::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case ID_FILTERS_COPY_ALL: CopyAll(); return TRUE;
    case ID_FILTERS_SAVE_ALL: SaveAllAs(); return TRUE;
    // Counted as handled though nothing happens, so the id does not travel on to the base class.
    case IDC_FILTERS_PROPERTIES: return TRUE;
    case IDC_FILTERS_CLOSE: EndDialog(IDOK); return TRUE;
    default: return CDialog::OnCommand(wParam, lParam);
    }
}

// Handles the shortcuts ahead of the focused control; TRUE ends the message here, so the list does
// not see these keys. Virtual-key codes of letters equal the capital letters, so the comparisons
// hold with or without Shift.
BOOL CDialogShowFiltersInfo::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN && CtrlDown()) {
        if (pMsg->wParam == 'C') {
            CopyAll();
            return TRUE;
        }
        if (pMsg->wParam == 'S') {
            SaveAllAs();
            return TRUE;
        }
        if (pMsg->wParam == 'P')
            return TRUE;
    }
    return CDialog::PreTranslateMessage(pMsg);
}

void CDialogShowFiltersInfo::OnContextMenu(CWnd*, QPoint screenPoint)
{
    ShowMenu(screenPoint);
}

// The part of each text behind the tab is only a label in the menu's shortcut column; the keys
// themselves are handled in PreTranslateMessage, and both places must be changed together.
void CDialogShowFiltersInfo::ShowMenu(QPoint screenPoint)
{
    QMenu menu(this);
    SetActionCommandId(menu.addAction(Lang("spl_copy_all_to_clipboard", "Copy All To Clipboard") + QStringLiteral("\tCtrl + C")),
        ID_FILTERS_COPY_ALL);
    SetActionCommandId(menu.addAction(Lang("spl_save_all_as", "Save All As...") + QStringLiteral("\tCtrl + S")), ID_FILTERS_SAVE_ALL);
    menu.addSeparator();
    QAction* properties = menu.addAction(Lang("spl_properties", "Properties") + QStringLiteral("\tCtrl + P"));
    SetActionCommandId(properties, IDC_FILTERS_PROPERTIES);
    properties->setEnabled(false);  // no filter here has property pages
    TrackPopupMenu(&menu, screenPoint, this);
}

bool CDialogShowFiltersInfo::eventFilter(QObject* watched, QEvent* e)
{
    if (watched != &m_List)
        return CDialog::eventFilter(watched, e);
    // The list's context menu only tells this window (its code 0): the release of the right
    // button selects the row under it, as a left click there does, and opens the menu there.
    if (e->type() != QEvent::MouseButtonRelease)
        return false;
    const auto* release = static_cast<QMouseEvent*>(e);
    if (release->button() != Qt::RightButton)
        return false;
    // The position is relative to the list, which is why HitTest takes it directly and mapToGlobal
    // is called on the list and not on the dialog.
    const QPoint at = release->position().toPoint();
    const int hit = m_List.HitTest(at);
    // A row that is already selected keeps the whole selection. Otherwise the loop leaves only the
    // hit row selected: with rows 0 and 1 selected, a click on row 2 clears both. A click beside
    // the rows gives a negative hit, changes no selection and still opens the menu.
    if (hit >= 0 && !m_List.GetItemState(hit, LVIS_SELECTED)) {
        for (int row = 0; row < m_List.GetItemCount(); ++row)
            m_List.SetItemState(row, row == hit ? LVIS_SELECTED : 0, LVIS_SELECTED);
    }
    if (hit >= 0)
        m_List.SetItemState(hit, LVIS_FOCUSED, LVIS_FOCUSED);
    ShowMenu(m_List.mapToGlobal(at));
    return true;
}

void CDialogShowFiltersInfo::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), ColorFromRef(kInfoBackground));
}

// ---------------------------------------------------------------------------------------------

CDialogFilterInformation::CDialogFilterInformation(CWnd* parent) : CDialog(IDD_FILTER_INFORMATION, parent) {}

namespace {

// The field names end in a tab, which language files write as the two characters "\t".
QString FieldName(const char* key, const char* english)
{
    // Turns a written backslash and "t" into a real tab; text that already has a real tab passes
    // through unchanged.
    return Lang(key, english).replace(QLatin1String("\\t"), QLatin1String("\t"));
}

} // namespace

// An empty version alone decides for "not registered", and the path is then left out even if one
// was given. Each form ends in a blank line that separates it from the next entry.
QString CDialogFilterInformation::FillInfo(const QString& name, const QString& version, const QString& path)
{
    if (version.isEmpty())
        return name + QStringLiteral("\r\n") + FieldName("spl_state_info", "state:\t") +
               Lang("spl_not_registered", "not registered") + QStringLiteral("\r\n\r\n");
    return name + QStringLiteral("\r\n") + FieldName("spl_version_info", "version:\t") + version + QStringLiteral("\r\n") +
           FieldName("spl_state_info", "state:\t") + Lang("spl_registered", "registered") + QStringLiteral("\r\n") +
           FieldName("spl_path_info", "path:\t") + path + QStringLiteral("\r\n\r\n");
}

bool CDialogFilterInformation::AddEntry(int index, const QString& name, const QString& version, const QString& path)
{
    // With two entries, index 2 appends, 0 and 1 overwrite, and 3 is refused since it would leave
    // a gap. Headings take slots too, so callers mixing both must count them in the index. The
    // test for negative values has to come before the cast to size_t.
    if (index < 0 || index >= kMaxEntries || size_t(index) > m_Entries.size())
        return false;
    const QString entry = FillInfo(name, version, path);
    if (size_t(index) == m_Entries.size())
        m_Entries.push_back(entry);
    else
        m_Entries[size_t(index)] = entry;
    return true;
}

void CDialogFilterInformation::AddHeading(const QString& text)
{
    // A heading that finds all slots taken is dropped without notice.
    if (m_Entries.size() < size_t(kMaxEntries))
        m_Entries.push_back(text + QStringLiteral("\r\n\r\n"));
}

QString CDialogFilterInformation::GetText() const
{
    QString text;
    for (const QString& e : m_Entries)
        text += e;
    return text;
}

BOOL CDialogFilterInformation::OnInitDialog()
{
    CDialog::OnInitDialog();
    setWindowTitle(WindowTitleFromMenuText(Lang("spl_info", "Info")));
    m_pText = new QPlainTextEdit(this);
    m_pText->setReadOnly(true);
    // Black on white, as support reads it back from a screenshot.
    QPalette p = m_pText->palette();
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    m_pText->setPalette(p);
    // The entries keep CR LF for GetText's callers; the text box gets plain line feeds.
    m_pText->setPlainText(QString(GetText()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    m_pText->show();
    const LOGFONTW font = engine::DialogFont("Arial", -12, FW_NORMAL);
    engine::SetupDialogButton(this, m_btnOK, IDOK, IDB_BUTTON_SECONDARY, font, Lang("spl_ok", "OK"));
    m_btnOK.show();
    Layout();
    return TRUE;
}

void CDialogFilterInformation::Layout()
{
    resize(337, 394);
    // Layout also runs from the show and activation events, so it allows for a text box that does
    // not exist yet.
    if (m_pText)
        m_pText->setGeometry(10, 15, 317, 329);
    // Uses the size set by resize above: a button 80 wide lands at 168 - 40 = 128.
    m_btnOK.move(width() / 2 - m_btnOK.width() / 2, height() - m_btnOK.height() - 9);
    // Over the middle of the owner's client area, a little above it.
    if (const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr; owner && owner->isVisible()) {
        // Taken to screen coordinates, as move() on a top-level window expects them.
        const QPoint centre = owner->mapToGlobal(owner->rect().center());
        move(centre.x() - width() / 2, centre.y() - height() / 2 - 9);
    }
}

void CDialogFilterInformation::showEvent(QShowEvent* e)
{
    CDialog::showEvent(e);
    Layout();
}

void CDialogFilterInformation::changeEvent(QEvent* e)
{
    CDialog::changeEvent(e);
    // ActivationChange comes both on gaining and on losing activation; only gaining it places the
    // window again, which also undoes a move by the user while the owner is visible.
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        Layout();
}

void CDialogFilterInformation::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), ColorFromRef(kInfoBackground));
}
