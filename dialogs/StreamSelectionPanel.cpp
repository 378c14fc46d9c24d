/*
 * Builds the visible list of streams: grouped rows under bars, with boxes whose clicks are passed
 * to the owning window. Fill sorts the records into groups and creates a bar and its rows for each
 * group, and LayoutList then stacks them from the top down. A click or the space bar calls a
 * setter of the owner, and the widgets catch up when ReadRecord and RefreshRows copy the records'
 * flags back into them. Rows hold plain pointers into the vector given to Fill, so that vector
 * must neither reallocate nor go away while the rows exist.
 */
#include "StreamSelectionPanel.h"

#include <QCursor>
#include <QPaintEvent>
#include <QPainter>
#include <map>

#include "StreamSelection.h"
#include "controls/DialogBases.h"
#include "core/XMLLangTable.h"
#include "resources/BitmapResources.h"

namespace {

// A COLORREF stores blue in its high byte and red in its low one; these are greys, so the order
// makes no difference here.
constexpr COLORREF kLine = 0x1A1A1A;
constexpr COLORREF kRowBackground = 0x313131;
constexpr COLORREF kPreviewBackground = 0x464646;
constexpr int kHeaderHeight = 32;
constexpr int kGroupGap = 5;
// The ids reach the parent's OnCommand in the low word of wParam. Rows and program bars can share
// them because each is the parent of its own two boxes.
constexpr int kPreviewBoxId = 1;
constexpr int kEditingBoxId = 2;

void MakeBox(CSkinCheckButton& box, CWnd* parent, int id, const QString& tipKey, const char* tip, COLORREF background)
{
    // The bitmaps go in before Create, since the box takes its size from one frame of them.
    box.SetBitmaps(IDB_CHECKBOX, FALSE);
    box.Create(parent, QRect(0, 0, box.GetFrameWidth(), box.GetFrameHeight()), UINT(id));
    box.SetBkColor(background);
    box.SetTooltipText(GetLanguageString(tipKey, QString::fromLatin1(tip)));
}

void MakeLabel(CSkinStatic& label, CWnd* parent, const LOGFONTW& font, COLORREF background)
{
    // The label starts at 1 by 1 pixel; the parent's resize handling gives it its real place.
    label.Create(parent, QRect(0, 0, 1, 1), 0xFFFF, QString());
    label.SetTextFont(&font);
    label.SetSingleLine(TRUE);
    label.SetTextColor(GetDialogViewInfo().textColor);
    label.SetBkColor(background, TRUE);
    // Right clicks go to the list's menu, not to a label's own.
    label.setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Space on a focused box clicks it, as on a standard check box.
bool SpaceOn(const MSG* msg, const QWidget* box)
{
    return msg->message == WM_KEYDOWN && msg->wParam == VK_SPACE && box->hasFocus() && box->isEnabled();
}

} // namespace

LOGFONTW StreamSelectionFont(const char* face, int pixels, bool bold)
{
    LOGFONTW lf;
    lf.lfFaceName = QString::fromLatin1(face);
    // A negative height asks for the character height without internal leading, so 12 gives -12, a
    // 12 pixel face, rather than a 12 pixel line cell.
    lf.lfHeight = -pixels;
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfQuality = CLEARTYPE_QUALITY;
    lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    return lf;
}

QString StreamKindWord(int kind)
{
    static const char* const kKeys[] = {"spl_stream_selection_video", "spl_stream_selection_audio", "spl_stream_selection_text"};
    static const char* const kWords[] = {"Video", "Audio", "Subtitles"};
    // Any other kind would index past the two tables of three entries.
    if (kind < 0 || kind > 2)
        return QString();
    return GetLanguageString(QString::fromLatin1(kKeys[kind]), QString::fromLatin1(kWords[kind]));
}

// ---- rows ------------------------------------------------------------------------------------

CStreamElement::CStreamElement(CStreamSelectionContentsWnd* list, tagSTREAMSELECTIONINFO* record, int borderMask)
    : CWnd(list), m_pList(list), m_pRecord(record), m_nBorderMask(borderMask)
{
    // paintEvent fills the whole row, so Qt need not erase it first, which would flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(100, GetItemHeight());
    MakeBox(m_chkPreview, this, kPreviewBoxId, QStringLiteral("spl_stream_selection_ed_stream_preview"), "Enable/disable stream for preview", kRowBackground);
    MakeBox(m_chkEditing, this, kEditingBoxId, QStringLiteral("spl_stream_selection_ed_stream_editing"), "Enable/disable stream for editing", kRowBackground);
    m_chkPreview.move(6, 5);
    m_chkEditing.move(6, 26);
    const LOGFONTW font = StreamSelectionFont("Tahoma", 12, false);
    MakeLabel(m_stName, this, font, kRowBackground);
    MakeLabel(m_stInfo, this, font, kRowBackground);
    m_stName.SetText(record->strName);
    m_stInfo.SetText(record->strInfo);
    // Only kind 0 gets a picture. For the others m_pPicture stays null, and ReadThumbnail and
    // resizeEvent test that instead of the kind.
    if (record->nStreamType == 0) {
        m_pPicture = new CSkinStaticBitmap(this);
        m_pPicture->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_pPicture->show();
        ReadThumbnail();
    }
    // This comes last because it colours and ticks the boxes and labels created above.
    ReadRecord();
}

// Copies the record into the widgets, in that direction only. Whoever changes a record's flags has
// to have this called, through RefreshRows, before the row shows them.
void CStreamElement::ReadRecord()
{
    m_chkPreview.SetCheck(m_pRecord->bPreview ? 1 : 0);
    m_chkPreview.EnableWindow(m_pRecord->bPreviewEnabled ? TRUE : FALSE);
    m_chkEditing.SetCheck(m_pRecord->bEditing ? 1 : 0);
    m_chkEditing.EnableWindow(m_pRecord->bEditingEnabled ? TRUE : FALSE);
    // A previewed row is lighter. The labels and boxes paint their own background, so each must
    // get the same colour or it would stand out as a dark patch.
    m_crBackground = m_pRecord->bPreview ? kPreviewBackground : kRowBackground;
    for (CSkinStatic* label : {&m_stName, &m_stInfo})
        label->SetBkColor(m_crBackground, TRUE);
    m_chkPreview.SetBkColor(m_crBackground);
    m_chkEditing.SetBkColor(m_crBackground);
    for (QWidget* w : std::initializer_list<QWidget*> {&m_stName, &m_stInfo, &m_chkPreview, &m_chkEditing})
        w->update();
    update();
}

// Called at creation and again for every row when a thumbnail arrives, so it has to cope with
// records that have no picture yet.
void CStreamElement::ReadThumbnail()
{
    if (!m_pPicture)
        return;
    if (!m_pRecord->hThumbnail.isNull())
        m_bmpThumbnail.Create(m_pRecord->hThumbnail, 24);
    // Until a picture exists the control is given null rather than an empty bitmap.
    m_pPicture->SetBitmapHandle(m_bmpThumbnail.IsNull() ? nullptr : &m_bmpThumbnail);
}

// Places picture and text to the right of the boxes. With 16 pixel boxes x is 22: a video row has
// its picture at 27 and its text at 96, another row has its text at 32.
void CStreamElement::resizeEvent(QResizeEvent*)
{
    const int x = 6 + m_chkPreview.width();
    int left = x + 10;
    if (m_pPicture) {
        m_pPicture->setGeometry(x + 5, 3, 59, 43);
        left = x + 5 + 59 + 10;
    }
    // Six pixels stay free at the right; a very narrow row still gives the labels a width of 1
    // instead of a negative one.
    const int w = std::max(width() - 6 - left, 1);
    m_stName.setGeometry(left, 7, w, 16);
    m_stInfo.setGeometry(left, 25, w, 18);
}

BOOL CStreamElement::OnCommand(WPARAM wParam, LPARAM lParam)
{
    CDialogStreamSelection* owner = m_pList->GetOwner();
    switch (LOWORD(wParam)) {
    case kPreviewBoxId:
        // Only the record is passed, not the box's tick: which stream ends up previewed is the
        // window's decision, and ReadRecord sets the tick from it.
        owner->SetStreamPreview(m_pRecord, true);
        return TRUE;
    case kEditingBoxId:
        // Here the box's tick is the wanted state, so it is handed on as it stands.
        owner->SetStreamEditing(m_pRecord, m_chkEditing.GetCheck() != 0, true);
        return TRUE;
    default:
        return CWnd::OnCommand(wParam, lParam);
    }
}

BOOL CStreamElement::PreTranslateMessage(MSG* pMsg)
{
    if (SpaceOn(pMsg, &m_chkPreview)) {
        m_pList->GetOwner()->SetStreamPreview(m_pRecord, true);
        return TRUE;
    }
    if (SpaceOn(pMsg, &m_chkEditing)) {
        // The key has not changed the box, so the new state is the opposite of the record's flag,
        // unlike in OnCommand, which reads the box.
        m_pList->GetOwner()->SetStreamEditing(m_pRecord, !m_pRecord->bEditing, true);
        return TRUE;
    }
    return CWnd::PreTranslateMessage(pMsg);
}

void CStreamElement::OnRButtonUp(UINT, QPoint point)
{
    // The point is relative to the row, while the menu is placed in screen coordinates.
    m_pList->GetOwner()->ShowEditOnlyMenu(mapToGlobal(point));
}

void CStreamElement::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    const QRect r = rect();
    dc.fillRect(r, ColorFromRef(m_crBackground));
    dc.setPen(ColorFromRef(kLine));
    // QRect's right and bottom are the last pixels inside, so the lines of a row 47 high run from
    // y 0 to y 46 and are not clipped.
    if (m_nBorderMask & kBorderLeft)
        dc.drawLine(r.topLeft(), r.bottomLeft());
    if (m_nBorderMask & kBorderTop)
        dc.drawLine(r.topLeft(), r.topRight());
    if (m_nBorderMask & kBorderRight)
        dc.drawLine(r.topRight(), r.bottomRight());
    if (m_nBorderMask & kBorderBottom)
        dc.drawLine(r.bottomLeft(), r.bottomRight());
}

// ---- group bars ------------------------------------------------------------------------------

CStreamElementHeader::CStreamElementHeader(CStreamSelectionContentsWnd* list, const QString& caption)
    : CWnd(list), m_pList(list), m_strCaption(caption)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(100, kHeaderHeight);
    MakeLabel(m_stCaption, this, StreamSelectionFont("Tahoma", 12, true), m_crFill);
    m_stCaption.m_bFormatted = TRUE;  // centred in the bar's height
    m_stCaption.SetText(caption);
}

void CStreamElementHeader::LayoutCaption()
{
    // The caption starts at 11 and leaves 15 pixels at the right, together the 26 taken off; one
    // pixel above and below keeps it clear of the border.
    m_stCaption.setGeometry(11, 1, std::max(width() - 26, 1), std::max(height() - 2, 1));
}

void CStreamElementHeader::resizeEvent(QResizeEvent*)
{
    LayoutCaption();
}

void CStreamElementHeader::OnRButtonUp(UINT, QPoint point)
{
    m_pList->GetOwner()->ShowEditOnlyMenu(mapToGlobal(point));
}

void CStreamElementHeader::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    dc.fillRect(rect(), ColorFromRef(m_crFill));
    dc.setPen(ColorFromRef(kLine));
    dc.setBrush(Qt::NoBrush);
    // A one pixel outline is drawn one pixel beyond the rectangle's width and height, so without
    // the adjustment its right and bottom lines would fall outside the bar.
    dc.drawRect(rect().adjusted(0, 0, -1, -1));
}

CStreamElementHeaderProgram::CStreamElementHeaderProgram(CStreamSelectionContentsWnd* list, const QString& caption, int program)
    : CStreamElementHeader(list, caption), m_nProgram(program)
{
    MakeBox(m_chkPreview, this, kPreviewBoxId, QStringLiteral("spl_stream_selection_ed_program_preview"), "Enable/disable program for preview", m_crFill);
    MakeBox(m_chkEditing, this, kEditingBoxId, QStringLiteral("spl_stream_selection_ed_program_editing"), "Enable/disable program for editing", m_crFill);
}

BOOL CStreamElementHeaderProgram::PreTranslateMessage(MSG* pMsg)
{
    if (SpaceOn(pMsg, &m_chkPreview)) {
        // Both boxes of a program bar pass true whatever their tick: pressing a ticked one chooses
        // the program again and does not clear it.
        m_pList->GetOwner()->SetProgramPreview(m_nProgram, true, true);
        return TRUE;
    }
    if (SpaceOn(pMsg, &m_chkEditing)) {
        m_pList->GetOwner()->SetProgramEditing(m_nProgram, true, true);
        return TRUE;
    }
    return CStreamElementHeader::PreTranslateMessage(pMsg);
}

void CStreamElementHeaderProgram::LayoutCaption()
{
    m_chkPreview.move(6, 8);
    // right() is the last pixel of the box, so adding 1 gives the first free one. With 16 pixel
    // boxes the second starts at 24 and the caption at 45.
    m_chkEditing.move(m_chkPreview.geometry().right() + 1 + 2, 8);
    const int left = m_chkEditing.geometry().right() + 1 + 5;
    m_stCaption.setGeometry(left, 8, std::max(width() - 26 - left, 1), 16);
}

// Sets the ticks as RefreshRows worked them out from the rows; the bar itself stores no state of
// the choice.
void CStreamElementHeaderProgram::SetTicks(bool preview, bool editing)
{
    m_chkPreview.SetCheck(preview ? 1 : 0);
    m_chkEditing.SetCheck(editing ? 1 : 0);
    update();
}

void CStreamElementHeaderProgram::EnablePreview(bool enable)
{
    m_chkPreview.EnableWindow(enable ? TRUE : FALSE);
}

BOOL CStreamElementHeaderProgram::OnCommand(WPARAM wParam, LPARAM lParam)
{
    CDialogStreamSelection* owner = m_pList->GetOwner();
    switch (LOWORD(wParam)) {
    case kPreviewBoxId:
        owner->SetProgramPreview(m_nProgram, true, true);
        return TRUE;
    case kEditingBoxId:
        owner->SetProgramEditing(m_nProgram, true, true);
        return TRUE;
    default:
        return CWnd::OnCommand(wParam, lParam);
    }
}

// ---- the list --------------------------------------------------------------------------------

CStreamSelectionContentsWnd::CStreamSelectionContentsWnd(UINT id, CDialogStreamSelection* owner, QWidget* parent)
    : CWnd(parent), m_pOwner(owner)
{
    setObjectName(QStringLiteral("StreamSelectionContents"));
    SetDlgCtrlID(int(id));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Makes the bars and rows for one grouping. New bars are appended to m_headers without removing
// earlier ones, so a list is meant to be filled once.
void CStreamSelectionContentsWnd::Fill(std::vector<tagSTREAMSELECTIONINFO>& streams, int groupMode)
{
    m_nGroupMode = groupMode;
    std::map<int, std::vector<tagSTREAMSELECTIONINFO*>> groups;
    for (tagSTREAMSELECTIONINFO& r : streams)
        groups[groupMode == 0 ? r.nStreamType : r.nProgram].push_back(&r);
    // The map hands out its keys in ascending order: video, audio, subtitles, or the programs by
    // number. Inside a group the records keep their table order.
    for (auto& [key, records] : groups) {
        CStreamElementHeader* header = nullptr;
        if (groupMode == 0) {
            header = new CStreamElementHeader(this, StreamKindWord(key));
        } else {
            const QString word = GetLanguageString(QStringLiteral("spl_stream_selection_program"), QStringLiteral("Program#"));
            header = new CStreamElementHeaderProgram(this, QStringLiteral("%1 %2").arg(word).arg(key), key);
        }
        header->show();
        for (size_t i = 0; i < records.size(); ++i) {
            // The lines frame the group as a whole. Of three rows the first gets mask 7, the
            // middle one 5 and the last 13; a single row gets all four sides, 15.
            int mask = kBorderLeft | kBorderRight;
            if (i == 0)
                mask |= kBorderTop;
            if (i + 1 == records.size())
                mask |= kBorderBottom;
            auto* row = new CStreamElement(this, records[i], mask);
            row->show();
            header->AddRow(row);
        }
        m_headers.push_back(header);
    }
    resize(width(), GetContentHeight());
    LayoutList(width());
}

std::vector<CStreamElement*> CStreamSelectionContentsWnd::GetRows() const
{
    std::vector<CStreamElement*> rows;
    for (const CStreamElementHeader* h : m_headers)
        rows.insert(rows.end(), h->GetRows().begin(), h->GetRows().end());
    return rows;
}

// Must add up the same heights as LayoutList, because the window decides from it whether a scroll
// bar is needed. One video and two audio rows give 32 + 47, a gap of 5, then 32 + 94, in all 210.
int CStreamSelectionContentsWnd::GetContentHeight() const
{
    int height = 0;
    for (size_t g = 0; g < m_headers.size(); ++g) {
        if (g > 0)
            height += kGroupGap;
        height += m_headers[g]->GetItemHeight();
        for (const CStreamElement* row : m_headers[g]->GetRows())
            height += row->GetItemHeight();
    }
    return height;
}

int CStreamSelectionContentsWnd::LayoutList(int width)
{
    int y = 0;
    for (size_t g = 0; g < m_headers.size(); ++g) {
        if (g > 0)
            y += kGroupGap;
        CStreamElementHeader* header = m_headers[g];
        header->setGeometry(0, y, width, header->GetItemHeight());
        y += header->GetItemHeight();
        for (CStreamElement* row : header->GetRows()) {
            row->setGeometry(0, y, width, row->GetItemHeight());
            y += row->GetItemHeight();
        }
    }
    return y;
}

// Brings rows and, in the program grouping, the ticks of the bars up to date with the records.
void CStreamSelectionContentsWnd::RefreshRows()
{
    bool anyPreview = false, anyEditing = false;
    for (CStreamElement* row : GetRows()) {
        row->ReadRecord();
        anyPreview |= row->GetRecord()->bPreview != 0;
        anyEditing |= row->GetRecord()->bEditing != 0;
    }
    // Only grouping 1 creates program bars; the static_cast below relies on this test.
    if (m_nGroupMode != 1)
        return;
    // A program is ticked when something is chosen and nothing of it lies in another program. With
    // streams kept from programs 1 and 2 neither is ticked; with streams from 2 alone, 2 is.
    for (CStreamElementHeader* h : m_headers) {
        bool otherPreview = false, otherEditing = false;
        for (CStreamElementHeader* other : m_headers) {
            if (other == h)
                continue;
            for (const CStreamElement* row : other->GetRows()) {
                otherPreview |= row->GetRecord()->bPreview != 0;
                otherEditing |= row->GetRecord()->bEditing != 0;
            }
        }
        static_cast<CStreamElementHeaderProgram*>(h)->SetTicks(anyPreview && !otherPreview, anyEditing && !otherEditing);
    }
}

void CStreamSelectionContentsWnd::RefreshThumbnails()
{
    for (CStreamElement* row : GetRows())
        row->ReadThumbnail();
}

void CStreamSelectionContentsWnd::EnableProgramPreview(bool enable)
{
    // As in RefreshRows, this guards the cast to the program bar.
    if (m_nGroupMode != 1)
        return;
    for (CStreamElementHeader* h : m_headers)
        static_cast<CStreamElementHeaderProgram*>(h)->EnablePreview(enable);
}

void CStreamSelectionContentsWnd::paintEvent(QPaintEvent* e)
{
    QPainter dc(this);
    // Rows and bars cover most of the list, so what shows of this fill is mainly the gaps between
    // groups.
    dc.fillRect(e->rect(), ColorFromRef(m_crBackground));
}

void CStreamSelectionContentsWnd::OnRButtonUp(UINT, QPoint point)
{
    m_pOwner->ShowEditOnlyMenu(mapToGlobal(point));
}
