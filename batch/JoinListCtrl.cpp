/*
 * Shows the join list's model as a table and turns menu commands, keys and drags into changes of
 * the model or messages to the parent. Changes to rows go to the model first, and the cells are
 * then written again from it; selection travels the other way, from the table to the model. Work
 * that needs the manager, such as adding files or starting the join, is only posted. A right click
 * records the cell it hit, and the menu's texts and the later command depend on that record.
 */
#include "JoinListCtrl.h"

#include <QFontMetrics>
#include <QMenu>
#include <algorithm>
#include <iterator>

#include "BatchSkin.h"
#include "ManagerMenus.h"
#include "controls/MessageBoxes.h"
#include "core/FormatTable.h"
#include "core/TimeFormat.h"
#include "core/XMLLangTable.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Keys.h"
#include "platform/win/Menu.h"
#include "platform/win/RegisteredMessages.h"

namespace {

// One column's header: the language key, the English fallback and the least width in pixels.
struct ColumnSpec {
    const char* key;  // null: the header keeps its English text
    const char* english;
    int width;
};

// Indexed by JoinListColumn, so the order here must match that enum. A forgotten entry still
// compiles: the later titles move one column to the left and the last one is left null.
constexpr ColumnSpec kColumns[JLC_COUNT] = {
    {nullptr, " #", 25},
    {"spl_source_file", "Source file", 140},
    {"spl_dest_file", "Dest file", 140},
    {"spl_type", "Type", 45},
    {"spl_full_time", "Full time", 80},
    {"spl_video_streams_count", "Video streams count", 120},
    {"spl_video_stream_num", "Video stream num", 100},
    {"spl_video", "Video", 40},
    {"spl_width", "Width", 40},
    {"spl_height", "Height", 45},
    {"spl_vcodecprivatedata", "VCodecPrivateData", 120},
    {"spl_audio_streams_count", "Audio streams count", 120},
    {"spl_audio_stream_num", "Audio stream num", 100},
    {"spl_audio", "Audio", 80},
    {"spl_samples_per_sec", "Samples/Sec", 80},
    {"spl_mode", "Mode", 65},
    {"spl_bitrate", "Bitrate", 60},
    {"spl_text_streams_count", "Subtitle streams count", 120},
    {"spl_text_stream_num", "Subtitle stream num", 100},
    {"spl_text", "Subtitles", 80},
};

// The constructor builds the menu as this head, then the Explore submenu, then the tail. The ids
// are those that OnCommand handles and PrepareContextMenu enables.
const ManagerMenuItem kMenuHead[] = {
    {ID_JL_ADD_FILE, "spl_add_file", "Add File\t Ins"},
    {ID_JL_SET_OUTPUT, "spl_set_output_file_name", "Set Output File Name"},
    {ID_JL_DELETE, "spl_delete_selected_items", "Delete Selected Items      \t Del"},
    {ID_JL_CLEAR, "spl_clear_list", "Clear List"},
    {ID_JL_START, "spl_start_joining", "Start Joining"},
    {ID_JL_SELECT_ALL, "spl_select_all", "Select All\tCtrl+A"},
};
const ManagerMenuItem kExploreMenu[] = {
    {ID_JL_INPUT_FOLDER, "spl_input_folder", "Input Folder"},
    {ID_JL_OUTPUT_FOLDER, "spl_output_folder", "Output Folder"},
};
const ManagerMenuItem kMenuTail[] = {
    {ID_JL_OPEN_IN_MAIN, "spl_mn_open_src_file_in_spl", "Open Source File In Splitter"},
    {0, nullptr, nullptr},
    {ID_JL_MOVE_UP, "spl_move_up", "Move up\t PgUp"},
    {ID_JL_MOVE_DOWN, "spl_move_down", "Move down\t PgDown"},
};

// Odd rows light blue, even rows the window colour of the table.
constexpr QRgb kOddRowColor = qRgb(231, 240, 254);

// Adds the entries from first up to, but not including, last. Each is labelled at once, so the
// menu has its texts even before ApplyLanguage runs.
void AddEntries(QMenu* menu, const ManagerMenuItem* first, const ManagerMenuItem* last)
{
    for (const ManagerMenuItem* e = first; e != last; ++e)
        RelabelAction(AddMenuCommand(menu, *e));
}

// Stream choices are -1 for all and 0 for none; any other value is shown as the number itself.
QString StreamChoiceText(int choice)
{
    if (choice == -1)
        return GetLanguageString(QStringLiteral("spl_tl_all"), QStringLiteral("ALL"));
    if (choice == 0)
        return GetLanguageString(QStringLiteral("spl_tl_none"), QStringLiteral("NONE"));
    return QString::number(choice);
}

// Four characters, lowest byte first; a byte that is no printable character shows as "?".
QString FourCCText(uint32_t code)
{
    QString text;
    // For example 0x31435641 gives the bytes 41, 56, 43, 31 and so the text "AVC1".
    for (int i = 0; i < 4; ++i) {
        const auto byte = static_cast<unsigned char>((code >> (8 * i)) & 0xFF);
        text += byte >= 0x20 && byte < 0x7F ? QChar(byte) : QChar(u'?');
    }
    return text;
}

QString HexBytes(const std::vector<BYTE>& bytes)
{
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size() * 2));
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // High half first, two digits per byte: 0x0A becomes "0A", so the text is always twice as long
    // as the data.
    for (BYTE b : bytes) {
        text += QChar(kDigits[b >> 4]);
        text += QChar(kDigits[b & 0x0F]);
    }
    return text;
}

}  // namespace

// Builds all the cells of a row without touching the control. The list is first filled with empty
// strings, because the cells are then set by column index and not in order. Properties of a stream
// the file lacks show as "--".
QStringList GetJoinRowTexts(const JoinRowAnalysis& row, int rowIndex, const QString& destFile)
{
    const CMediaTypeChecker& a = row.analysis;
    QStringList cells;
    cells.reserve(JLC_COUNT);
    for (int c = 0; c < JLC_COUNT; ++c)
        cells << QString();
    const QString none = QStringLiteral("--");

    // Rows count from 0 in the code and from 1 on screen. FillRow therefore has to run again for a
    // row whose position changed.
    cells[JLC_NUMBER] = QString::number(rowIndex + 1);
    cells[JLC_SOURCE] = a.GetFilePath();
    cells[JLC_DEST] = destFile;
    cells[JLC_TYPE] = CJoinListCtrl::TypeNumberToName(a.GetFileType());
    cells[JLC_FULL_TIME] = FormatTime100ns(a.GetDuration(), false);

    cells[JLC_VIDEO_COUNT] = QString::number(a.GetVideoStreamCount());
    cells[JLC_AUDIO_COUNT] = QString::number(a.GetAudioStreamCount());
    // Subtitle streams and the analysis's extra strings are counted together: two of one and one
    // of the other show as 3.
    cells[JLC_TEXT_COUNT] = QString::number(a.GetSubtitleStreamCount() + a.GetExtraStringCount());

    // The format code decides whether there is video to describe. Without one, width, height and
    // header data are not read at all, while the stream counts above still show.
    if (a.GetVideoFourCC() == CMediaTypeChecker::kNoFourCC) {
        for (int c : {JLC_VIDEO, JLC_WIDTH, JLC_HEIGHT, JLC_VIDEO_HEADER})
            cells[c] = none;
    } else {
        cells[JLC_VIDEO] = FourCCText(a.GetVideoFourCC());
        cells[JLC_WIDTH] = QString::number(a.GetVideoWidth());
        cells[JLC_HEIGHT] = QString::number(a.GetVideoHeight());
        const std::vector<BYTE>& header = a.Result().m_headerData;
        cells[JLC_VIDEO_HEADER] = header.empty() ? none : HexBytes(header);
    }

    // A format tag of -1 stands for no audio and blanks the four cells that describe it.
    if (a.GetAudioFormatTag() == -1) {
        for (int c : {JLC_AUDIO, JLC_SAMPLES_PER_SEC, JLC_MODE, JLC_BITRATE})
            cells[c] = none;
    } else {
        cells[JLC_AUDIO] = a.GetAudioCodecName();
        cells[JLC_SAMPLES_PER_SEC] = QString::number(a.GetAudioSampleRate());
        cells[JLC_MODE] = a.GetAudioChannels() == 1 ? QStringLiteral("Mono") : QStringLiteral("Stereo");
        QString rate = QString::number(a.GetAudioBitRate());
        const int tag = a.GetAudioFormatTag();
        // The bitrate mode is named just for this file type and these two format tags; other audio
        // shows the bare number. A rate of 128000 reads "128000 VBR" or "128000 CBR" here.
        if (a.GetFileType() == MFT_MPEG_AUDIO || tag == 0x55 || tag == 0x50)
            rate += a.GetAudioVbr() ? QStringLiteral(" VBR") : QStringLiteral(" CBR");
        cells[JLC_BITRATE] = rate;
    }

    // A subtitle format found in the file itself wins; the kind of side file is shown only when
    // there is none.
    if (a.GetTextSubtype() != GUID_NULL)
        cells[JLC_TEXT] = a.GetTextFormatName();
    else
        cells[JLC_TEXT] = row.sideFileKind.isEmpty() ? none : row.sideFileKind;

    // The join takes every stream of each kind.
    cells[JLC_VIDEO_NUM] = cells[JLC_AUDIO_NUM] = cells[JLC_TEXT_NUM] = StreamChoiceText(-1);
    return cells;
}

// ---- The control ----

CJoinListCtrl::CJoinListCtrl(QWidget* parent, CJoinListModel* model)
    : CMultilineList(parent),
      m_pOwnModel(model ? nullptr : std::make_unique<CJoinListModel>()),
      m_pModel(model ? model : m_pOwnModel.get())
{
    // Connected before any row exists, so the model hears of the table's selection from the start.
    // A model passed in stays the caller's; only one made here is deleted with the control.
    connect(this, &CMultilineList::selectionChanged, this, &CJoinListCtrl::SelectionToModel);
    m_pContextMenu = new QMenu(this);
    AddEntries(m_pContextMenu, std::begin(kMenuHead), std::end(kMenuHead));
    QMenu* explore = m_pContextMenu->addMenu(QString());
    // The submenu is created with an empty title and gets its text here, through the language
    // table like the other entries.
    SetMenuLabel(explore->menuAction(), "spl_explore_folder", "Explore Folder");
    AddEntries(explore, std::begin(kExploreMenu), std::end(kExploreMenu));
    AddEntries(m_pContextMenu, std::begin(kMenuTail), std::end(kMenuTail));
}

CJoinListCtrl::~CJoinListCtrl() = default;

// The columns have to exist before ApplyLanguage can title and size them. The current row count is
// passed on, so rows that are already there stay.
void CJoinListCtrl::SetUp()
{
    SetColors(batchskin::TableColors());
    SetTableSize(JLC_COUNT, GetRowCount());
    ApplyLanguage();
}

void CJoinListCtrl::FitColumns()
{
    // The listed widths are the least; a title never gets cut, whatever the font.
    const QFontMetrics header(HeaderFont());
    // A title 50 pixels wide in a column listed at 40 gives 54 plus both text margins. The widths
    // depend on the titles, so this runs after they are set.
    for (int c = 0; c < JLC_COUNT; ++c)
        SetColumnWidth(c, std::max(kColumns[c].width,
                                   header.horizontalAdvance(GetColumnTitle(c)) + 2 * CHeaderCtrl::kTextMargin + 4));
}

// Can be called again after a change of language. It renews the headers, the column widths and the
// menu, while the cell texts stay as they are until the rows are filled again.
void CJoinListCtrl::ApplyLanguage()
{
    for (int c = 0; c < JLC_COUNT; ++c) {
        const QString english = QString::fromLatin1(kColumns[c].english);
        SetColumnTitle(c, kColumns[c].key ? GetLanguageString(QString::fromLatin1(kColumns[c].key), english) : english);
    }
    FitColumns();
    RelabelMenuTree(m_pContextMenu);
    update();
}

int CJoinListCtrl::AddRow(const CMediaTypeChecker& analysis, bool select)
{
    return AddRow(MakeJoinRowAnalysis(analysis), select);
}

// The model takes the row first and gives its index, then the table grows to hold it, and only
// then can FillRow read and write it. For the third file the index is 2 and the table gets 3 rows.
// Nothing is posted to the parent.
int CJoinListCtrl::AddRow(const JoinRowAnalysis& data, bool select)
{
    const int row = m_pModel->Append(data);
    SetTableSize(JLC_COUNT, row + 1);
    FillRow(row);
    if (select) {
        if (QWidget* parent = parentWidget())
            parent->update();
        SelectRow(row, true);
    }
    return row;
}

// Writes a row's cells from the model. An index the model does not have is ignored, so the model
// must be changed before this is called.
void CJoinListCtrl::FillRow(int row)
{
    if (!m_pModel->IsRow(row))
        return;
    const QStringList cells = GetJoinRowTexts(m_pModel->At(row), row, m_pModel->OutputFile());
    for (int c = 0; c < JLC_COUNT; ++c)
        SetItemText(c, row, cells[c]);
}

// Runs on the table's selectionChanged signal. The selected rows and the current row go over
// together, and MoveUp, MoveDown and DeleteSelected then work from the model's copy.
void CJoinListCtrl::SelectionToModel()
{
    m_pModel->SetSelection(GetSelection(), GetCurSel());
}

void CJoinListCtrl::Refill()
{
    // The model's selection first: emptying the table would tell the model of an empty one.
    const std::vector<int> selection = m_pModel->Selection();
    const int current = m_pModel->Current();
    SetTableSize(JLC_COUNT, 0);
    SetTableSize(JLC_COUNT, m_pModel->Count());
    for (int r = 0; r < m_pModel->Count(); ++r)
        FillRow(r);
    // The selection can only be put back once the rows exist again. Setting it also brings the
    // model back in line after the emptied table.
    SetSelection(selection);
    SetCurSel(current);
    // The cell of the last right click may now belong to another file or to none, so it is
    // forgotten.
    m_nHitRow = m_nHitColumn = -1;
    update();
}

void CJoinListCtrl::Renumber(int from)
{
    for (int r = std::max(from, 0); r < GetRowCount(); ++r)
        SetItemText(JLC_NUMBER, r, QString::number(r + 1));
}

// Empties model and table without asking and without telling the parent; ClearList adds both. The
// hit, press and drag rows are indexes into the old list and are reset with it.
void CJoinListCtrl::DeleteAll()
{
    m_pModel->Clear();
    SetTableSize(JLC_COUNT, 0);
    SetSelection({});
    SetCurSel(-1);
    m_nHitRow = m_nHitColumn = -1;
    m_bDragging = false;
    m_nDragRow = m_nPressRow = -1;
}

// JLCC_ROWS_DELETED is posted even when nothing was selected. The return value tells whether rows
// went, and callers pass it to Edited.
bool CJoinListCtrl::DeleteSelected()
{
    const bool any = m_pModel->SelectedCount() > 0;
    if (any) {
        // The table is filled again in one pass, which costs the same for one row as for many.
        m_pModel->RemoveSelected();
        Refill();
    }
    Post(JLCC_ROWS_DELETED, 0);
    update();
    return any;
}

void CJoinListCtrl::Edited(bool changed)
{
    // The list's own gestures change what the manager saves: it has to hear of them.
    if (changed)
        Post(JLCC_EDITED, 0);
}

// An empty list gives IDNO without a question, so callers can take IDYES to mean that rows were
// deleted.
int CJoinListCtrl::ClearList()
{
    if (m_pModel->IsEmpty())
        return IDNO;
    CDlgYesNo box(this);
    box.m_strMessageText = GetLanguageString(QStringLiteral("spl_delete_all_cnfm"), QStringLiteral("Would you like to delete all items from list?"));
    box.m_strCaption = GetLanguageString(QStringLiteral("spl_joiner_list"), QStringLiteral("Joiner List"));
    if (box.DoModal() != IDYES)
        return IDNO;
    DeleteAll();
    Post(JLCC_ROWS_DELETED, 0);
    update();
    return IDYES;
}

// Only the first selected row moves: with rows 2 and 5 selected, row 2 goes to 1 and is then the
// only one selected. With nothing selected the index is -1 and the test fails, as it does for the
// top row.
bool CJoinListCtrl::MoveUp()
{
    const int f = GetFirstSelectedRow();
    return f > 0 && MoveRow(f, f - 1);
}

bool CJoinListCtrl::MoveDown()
{
    const int f = GetFirstSelectedRow();
    return f >= 0 && f < GetRowCount() - 1 && MoveRow(f, f + 1);
}

// The model decides whether the move is valid; if it refuses, the table stays untouched and
// nothing is posted.
bool CJoinListCtrl::MoveRow(int from, int to)
{
    if (!m_pModel->MoveRow(from, to))
        return false;
    // Only the rows between the two places changed their position. Moving row 1 to 4 rewrites rows
    // 1 to 4, which also corrects their numbers.
    for (int r = std::min(from, to); r <= std::max(from, to); ++r)
        FillRow(r);
    SelectRow(to, true);
    Post(JLCC_SELECTION, static_cast<WPARAM>(to));
    return true;
}

// The join has one output file, so the same name goes into the "Dest file" cell of every row.
void CJoinListCtrl::SetOutputName(const QString& name)
{
    m_pModel->SetOutputFile(name);
    for (int r = 0; r < GetRowCount(); ++r)
        SetItemText(JLC_DEST, r, name);
}

int CJoinListCtrl::GetFirstSelectedRow() const
{
    return m_pModel->FirstSelected();
}

int CJoinListCtrl::GetSelectedRowCount() const
{
    return m_pModel->SelectedCount();
}

// Turns a type cell's text back into its number; a name the format table does not know gives 0.
int CJoinListCtrl::TypeNameToNumber(const QString& name)
{
    // An empty cell is the number after the last type; the readers' other names are no cell's.
    if (name.isEmpty())
        return static_cast<int>(FormatRows().size());
    const FormatRow* row = FindFormatByName(name, false);
    return row ? row->type : 0;
}

// A type without a row in the format table gives an empty text.
QString CJoinListCtrl::TypeNumberToName(int type)
{
    const FormatRow* row = FindFormat(type);
    return row ? QString::fromLatin1(row->name) : QString();
}

QColor CJoinListCtrl::RowBackColor(int row) const
{
    return row % 2 ? QColor(kOddRowColor) : Colors().background;
}

// ---- Input ----

BOOL CJoinListCtrl::PreTranslateMessage(MSG* pMsg)
{
    // The list's own keys are handled before the base class sees them, and TRUE stops any further
    // handling.
    if (pMsg->message == WM_KEYDOWN) {
        const UINT vk = static_cast<UINT>(pMsg->wParam);
        const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
        const int first = GetFirstSelectedRow();
        // Unlike the menu's Select All, which asks the parent, the key selects the rows here and
        // then reports the current one.
        if (vk == 'A' && ctrl && !shift) {
            SelectAll();
            Post(JLCC_SELECTION, static_cast<WPARAM>(GetCurSel()));
            return TRUE;
        }
        // Enter is swallowed, so neither the base class nor a surrounding dialog acts on it.
        if (vk == VK_RETURN)
            return TRUE;
        // Page Up moves a row only when there is a place above it. With the first row selected, or
        // none, the key falls through to the base class; Page Down does the same at the end.
        if (vk == VK_PRIOR && first > 0) {
            Edited(MoveUp());
            return TRUE;
        }
        if (vk == VK_NEXT && first >= 0 && first < GetRowCount() - 1) {
            Edited(MoveDown());
            return TRUE;
        }
        if (vk == VK_DELETE) {
            Edited(DeleteSelected());
            return TRUE;
        }
        if (vk == VK_INSERT) {
            Post(JLCC_ADD_FILES, 0);
            return TRUE;
        }
        // The base class moves the selection first, so the row posted for an arrow key is the new
        // one.
        const BOOL taken = CMultilineList::PreTranslateMessage(pMsg);
        if (vk == VK_UP || vk == VK_DOWN || vk == VK_LEFT || vk == VK_RIGHT)
            Post(JLCC_SELECTION, static_cast<WPARAM>(GetCurSel()));
        return taken;
    }
    return CMultilineList::PreTranslateMessage(pMsg);
}

void CJoinListCtrl::OnLButtonDown(UINT flags, QPoint point)
{
    // The base class goes first so that GetCurSel below already gives the clicked row. The press
    // is only remembered here; OnMouseMove decides whether it becomes a drag.
    CMultilineList::OnLButtonDown(flags, point);
    m_ptPress = point;
    m_nPressRow = HitTestRow(point.x(), point.y());
    m_bDragging = false;
    Post(JLCC_SELECTION, static_cast<WPARAM>(GetCurSel()));
}

void CJoinListCtrl::OnMouseMove(UINT flags, QPoint point)
{
    constexpr int kDragDistance = 4;
    // A press on a row becomes a drag once the pointer is 4 pixels away, counted across plus down:
    // 3 right and 1 down is enough. Smaller movements remain a click.
    if (!m_bDragging && (flags & MK_LBUTTON) && m_nPressRow >= 0
        && (point - m_ptPress).manhattanLength() >= kDragDistance) {
        m_bDragging = true;
        m_nDragRow = m_nPressRow;
        setCursor(Qt::DragMoveCursor);
    }
    CMultilineList::OnMouseMove(flags, point);
}

void CJoinListCtrl::OnLButtonUp(UINT flags, QPoint point)
{
    CMultilineList::OnLButtonUp(flags, point);
    m_nPressRow = -1;
    if (!m_bDragging)
        return;
    // The drag is over whatever comes of the drop, so the flag and the cursor are reset before the
    // target is looked at.
    m_bDragging = false;
    unsetCursor();
    const int target = HitTestRow(point.x(), point.y());
    // The dragged row is checked again because the list can have become shorter since the press. A
    // drop outside the rows moves nothing.
    if (target >= 0 && m_nDragRow >= 0 && m_nDragRow < GetRowCount())
        Edited(MoveRow(m_nDragRow, target));
    m_nDragRow = -1;
}

// Adjusts the one lasting menu to the cell hit and the selection, so both must be set before the
// call.
void CJoinListCtrl::PrepareContextMenu()
{
    // Takes out the copy entry of the last time, since it is added afresh below. Without this the
    // menu would grow with each right click.
    while (QAction* a = FindMenuCommand(m_pContextMenu, ID_JL_COPY_NAME)) {
        m_pContextMenu->removeAction(a);
        a->deleteLater();
    }
    if (QAction* open = FindMenuCommand(m_pContextMenu, ID_JL_OPEN_IN_MAIN)) {
        if (m_nHitColumn == JLC_DEST)
            SetMenuLabel(open, "spl_mn_open_dst_file_in_spl", "Open Destination File In Splitter");
        else
            SetMenuLabel(open, "spl_mn_open_src_file_in_spl", "Open Source File In Splitter");
    }
    const int n = GetRowCount();
    if ((m_nHitColumn == JLC_SOURCE || m_nHitColumn == JLC_DEST) && m_nHitRow >= 0 && m_nHitRow < n) {
        const bool source = m_nHitColumn == JLC_SOURCE;
        QAction* copy = AddMenuCommand(m_pContextMenu, {ID_JL_COPY_NAME, source ? "spl_copy_soutce_filename" : "spl_copy_output_filename",
                                                        source ? "Copy Source File Name" : "Copy Output File Name"});
        RelabelAction(copy);
        // The entry stays visible but grey when the cell is empty, for instance while no output
        // name is set.
        copy->setEnabled(!GetItemText(m_nHitColumn, m_nHitRow).isEmpty());
    }
    const int s = GetSelectedRowCount();
    const int f = GetFirstSelectedRow();
    auto enable = [this](UINT id, bool on) {
        if (QAction* a = FindMenuCommand(m_pContextMenu, id))
            a->setEnabled(on);
    };
    enable(ID_JL_ADD_FILE, true);
    enable(ID_JL_CLEAR, true);
    enable(ID_JL_SET_OUTPUT, true);
    enable(ID_JL_SELECT_ALL, true);
    enable(ID_JL_START, n >= 1);
    enable(ID_JL_DELETE, s >= 1);
    // In a list of three rows with only row 0 selected, Move up is off and Move down is on. The
    // row count test turns both off for a single row.
    enable(ID_JL_MOVE_UP, s >= 1 && n >= 2 && f > 0);
    enable(ID_JL_MOVE_DOWN, s >= 1 && n >= 2 && f < n - 1);
    // These two concern one source file, so they need exactly one selected row. The output folder
    // depends only on a name being set.
    enable(ID_JL_INPUT_FOLDER, s == 1);
    enable(ID_JL_OPEN_IN_MAIN, s == 1);
    enable(ID_JL_OUTPUT_FOLDER, !m_pModel->OutputFile().isEmpty());
}

void CJoinListCtrl::OnContextMenu(CWnd*, QPoint screenPoint)
{
    const QPoint point = mapFromGlobal(screenPoint);
    // Forgets the last hit first, so a click outside the cells cannot leave an old one for the
    // menu to use.
    m_nHitRow = m_nHitColumn = -1;
    const int row = HitTestRow(point.x(), point.y());
    const int column = row >= 0 ? HitTestColumn(point.x(), point.y()) : -1;
    // The number column never counts as a hit, nor does the one-pixel edge of a cell. Such a click
    // can still select the row below.
    if (row >= 0 && column >= 1) {
        QRect cell;
        GetCellRect(column, row, &cell);
        if (cell.adjusted(1, 1, -1, -1).contains(point)) {
            m_nHitRow = row;
            m_nHitColumn = column;
        }
    }
    // A right click on a row that is not selected selects it, as the pointer shows.
    if (row >= 0 && !IsRowSelected(row)) {
        SelectRow(row, true);
        Post(JLCC_SELECTION, static_cast<WPARAM>(row));
    }
    // Comes after the selection, because the entries are enabled by the number and place of the
    // selected rows.
    PrepareContextMenu();
    TrackPopupMenu(m_pContextMenu, screenPoint, this);
}

// Commands that change rows run here and report through Edited; the others are posted for the
// parent to carry out.
BOOL CJoinListCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case ID_JL_ADD_FILE: Post(JLCC_ADD_FILES, 0); return TRUE;
    case ID_JL_SET_OUTPUT: Post(JLCC_SET_OUTPUT, 0); return TRUE;
    case ID_JL_DELETE: Edited(DeleteSelected()); return TRUE;
    case ID_JL_CLEAR: Edited(ClearList() == IDYES); return TRUE;
    case ID_JL_START: Post(JLCC_START, 0); return TRUE;
    case ID_JL_SELECT_ALL: Post(JLCC_SELECT_ALL, 0); return TRUE;
    case ID_JL_INPUT_FOLDER: Post(JLCC_EXPLORE, 1); return TRUE;
    case ID_JL_OUTPUT_FOLDER: Post(JLCC_EXPLORE, 0); return TRUE;
    // The column hit by the right click chooses the file, matching the label PrepareContextMenu
    // gave the entry.
    case ID_JL_OPEN_IN_MAIN: Post(JLCC_OPEN_IN_MAIN, m_nHitColumn == JLC_DEST ? 1 : 0); return TRUE;
    case ID_JL_MOVE_UP: Edited(MoveUp()); return TRUE;
    case ID_JL_MOVE_DOWN: Edited(MoveDown()); return TRUE;
    case ID_JL_COPY_NAME:
        // The hit is checked again because the list may have changed while the menu was open. It
        // is used up by the copy and then cleared.
        if (m_nHitRow >= 0 && m_nHitRow < GetRowCount() && (m_nHitColumn == JLC_SOURCE || m_nHitColumn == JLC_DEST))
            SetClipboardText(GetItemText(m_nHitColumn, m_nHitRow));
        m_nHitRow = m_nHitColumn = -1;
        return TRUE;
    default: return CMultilineList::OnCommand(wParam, lParam);
    }
}

// The code travels in lParam and its argument in wParam. The message is posted, not sent, so the
// parent handles it after the current input is finished; without a parent it is dropped.
void CJoinListCtrl::Post(int code, WPARAM wParam)
{
    if (CWnd* parent = GetParent())
        parent->PostMessage(RegisterWindowMessage(QString::fromLatin1(kAudioListCtrlCmdName)), wParam, code);
}
