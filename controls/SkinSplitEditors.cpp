/*
 * Builds three mode buttons that take a duration, a number of parts or a size. Each shows one
 * picture per state and holds an editor, which in turn holds an inner edit and an arrow that drops
 * a list of presets. A button's SetState hands the state to ApplyEditorState, and the editor can
 * be used in state 1 alone. Popups answer with WM_SKINPOPUP_SELECTED and the tag given to
 * SetOwner: 2 for presets, 3 for units. The duration edit keeps a time beside its text, while
 * parts and size are parsed from the text on request.
 */
#include "SkinSplitEditors.h"

#include <QPainter>
#include <cmath>
#include <limits>

#include "BitmapPainter.h"
#include "core/PathUtils.h"
#include "core/XMLLangTable.h"
#include "core/LenientText.h"

namespace {

constexpr UINT kEditorSelected = 471;
constexpr UINT kEditorHover = 219;
constexpr UINT kEditorNormal = 472;
constexpr UINT kEditorArrow = 473;
constexpr UINT kUnitSelected = 476;
constexpr UINT kUnitNormal = 584;
// COLORREF keeps blue in the high byte, so 0xF2EFED is red 0xED, green 0xEF and blue 0xF2.
constexpr COLORREF kEditBk = 0x1A1A1A;
constexpr COLORREF kEditBkDisabled = 0x313131;
constexpr COLORREF kEditText = 0xF2EFED;

// One size unit: its bytes, the wording for the drop-down list and the short wording for the unit
// button.
struct Unit {
    int64_t factor;
    const char* listKey;
    const char* listText;
    const char* shortKey;
    const char* shortText;
};
// The row number is the unit number used by m_nUnit, by the size presets and by the selection in
// the unit list. Moving a row would change what those numbers mean: the 700 of the CD preset
// relies on row 1 being MB.
const Unit kUnits[] = {
    {int64_t{1} << 30, "spl_split_tsp_size_gb", "GB", "spl_split_tsp_size_gb_short", "GB"},
    {int64_t{1} << 20, "spl_split_tsp_size_mb", "MB", "spl_split_tsp_size_mb_short", "MB"},
    {int64_t{1} << 10, "spl_split_tsp_size_kb", "KB", "spl_split_tsp_size_kb_short", "KB"},
    {1, "spl_split_tsp_size_b", "Bytes", "spl_split_tsp_size_b_short", "B"},
};

// The control characters of Ctrl+A, Ctrl+C and Ctrl+V, which the edit itself handles.
bool IsEditShortcutChar(char16_t ch)
{
    return ch == 0x01 || ch == 0x03 || ch == 0x16;
}

void SetUpInnerEdit(CSkinEditBase* edit)
{
    edit->SetBkColor(kEditBk);
    edit->SetTextColor(kEditText);
}

// Enabling also selects the whole text and takes the keyboard focus. The editors therefore call it
// just when their enabled state changes; otherwise a repeated state would take the focus and reset
// the selection again.
void EnableInnerEdit(CSkinEditBase* edit, BOOL enable)
{
    edit->EnableWindow(enable);
    if (enable) {
        edit->SetBkColor(kEditBk);
        edit->SetSel(0, -1);
        edit->SendMessage(EM_SCROLLCARET);
        edit->setFocus(Qt::OtherFocusReason);
    } else {
        edit->SetBkColor(kEditBkDisabled);
    }
}

} // namespace

QString DurationToString(REFERENCE_TIME duration)
{
    // 64-bit milliseconds: long durations neither wrap nor overflow.
    const int64_t ms = std::max<REFERENCE_TIME>(duration, 0) / kUnitsPerMs;
    // Any started second counts as a whole one: 61001 ms becomes 62 s and reads 00:01:02. What is
    // left below a millisecond was already dropped by the division above.
    const long long s = ms / 1000 + (ms % 1000 != 0 ? 1 : 0);
    return QString::asprintf("%02lld:%02lld:%02lld", s / 3600, (s % 3600) / 60, s % 60);
}

// Reads the digit pairs at offsets 0, 3 and 6 and steps over the separators: 01:02:03 gives (1 *
// 60 + 2) * 60 + 3 = 3723 seconds. A text that is not eight characters long gives -1, which also
// refuses durations of 100 hours and more as DurationToString writes them.
REFERENCE_TIME DurationTextToRefTime(const QString& text)
{
    if (text.size() != 8)
        return -1;
    const int64_t h = ParseLeadingInteger(text.mid(0, 2));
    const int64_t m = ParseLeadingInteger(text.mid(3, 2));
    const int64_t s = ParseLeadingInteger(text.mid(6, 2));
    return SatMul(SatAdd(SatMul(SatAdd(SatMul(h, 60), m), 60), s), kUnitsPerSecond);
}

// The tolerance is absolute. From 1 upwards neighbouring doubles lie at least 2^-52 apart, so for
// such values this amounts to exact equality: a typed 4.7 matches the preset because both become
// the same double.
bool IsEqualDouble(double a, double b)
{
    return std::fabs(a - b) < std::ldexp(1.0, -52);
}

// ---------------------------------------------------------------------------------------------

void CSkinEditBaseDuration::SetTime(REFERENCE_TIME duration, BOOL force)
{
    if (!force && duration == m_rtDuration)
        return;
    m_rtDuration = duration;
    SetTextKeepSel(this, DurationToString(duration));
}

// Steps the unit that StepUnitAtCaret reports, and changes nothing if it reports none. The result
// stops at zero: a step down that is larger than the remaining time gives 00:00:00.
bool CSkinEditBaseDuration::StepTime(int direction, bool selectUnit)
{
    QChar unit;
    if (!StepUnitAtCaret(this, m_strMask, direction, &unit, QStringLiteral("hms")))
        return false;
    const REFERENCE_TIME step = ClockStep(unit);
    const REFERENCE_TIME next = std::max<REFERENCE_TIME>(0, SatAdd(std::max<REFERENCE_TIME>(m_rtDuration, 0), direction * step));
    if (selectUnit)
        SelectUnitAtCaret(this, m_strMask, QStringLiteral("hms"));
    SetTime(next, FALSE);
    return true;
}

// The text has to keep the shape of its mask, so the keys that would delete or insert characters
// are answered here and do not reach the base class. Backspace and Delete put zeros in place of
// digits, Up and Down step a unit, and Insert is swallowed.
LRESULT CSkinEditBaseDuration::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    const ShowTimeText show = [this](const QString& text) { Show(text); };
    switch (message) {
    case WM_KEYDOWN:
        switch (static_cast<UINT>(wParam)) {
        case VK_BACK: ZeroBackward(this, show); return 0;
        case VK_DELETE: ZeroForward(this, m_strMask, show); return 0;
        case VK_UP: StepTime(1, true); return 0;
        case VK_DOWN: StepTime(-1, true); return 0;
        case VK_INSERT: return 0;
        case VK_CONTROL: m_bCtrlDown = true; break;
        default: break;
        }
        break;
    case WM_KEYUP:
        if (wParam == VK_CONTROL)
            m_bCtrlDown = false;
        break;
    case WM_PASTE: {
        // Only a whole duration is taken; anything else would break the mask.
        const REFERENCE_TIME pasted = DurationTextToRefTime(GetClipboardText().trimmed());
        if (pasted >= 0)
            SetTime(pasted, FALSE);
        return 0;
    }
    case WM_CHAR: {
        const QChar ch(static_cast<char16_t>(wParam));
        // Ctrl+A, Ctrl+C and Ctrl+V keep their meaning in the box: select all, copy, paste.
        if (IsEditShortcutChar(ch.unicode()))
            break;
        // Backspace comes twice, as WM_KEYDOWN and then as this character. The digit was dealt
        // with by the first, so here only the selection is dropped and the caret scrolled into
        // view.
        if (ch.unicode() == 0x08 || ch == u'&') {
            SetSel(-1, 0);
            SendMessage(EM_SCROLLCARET);
        } else if (ch >= u'0' && ch <= u'9') {
            TypeTimeDigit(this, m_strMask, ch, show);
        }
        return 0;
    }
    default: break;
    }
    return CSkinEditBase::WindowProc(message, wParam, lParam);
}

BOOL CSkinEditBaseDuration::OnMouseWheel(UINT, short zDelta, QPoint)
{
    // One step per wheel message, however large the delta is. The message counts as handled even
    // when no unit was stepped.
    StepTime(zDelta > 0 ? 1 : -1, true);
    return TRUE;
}

// Filters typed characters alone; other messages, a paste among them, go on to the base class. A
// comma is dropped, so a decimal fraction is typed with a point.
LRESULT CSkinEditBaseDecimalNumber::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CHAR) {
        const char16_t ch = static_cast<char16_t>(wParam);
        const bool passes = IsEditShortcutChar(ch) || ch == 0x08 || ch == u'%' || ch == u'&' || ch == u'\'' || ch == u'(' || ch == u'.'
            || (ch >= u'0' && ch <= u'9');
        if (!passes)
            return 0;
    }
    return CSkinEditBase::WindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------------------------

int CSkinASEditBase::OnCreate()
{
    if (!m_arrow.Create(this, QRect(79, 0, 1, 1), 1))
        return -1;
    // A click on the arrow leaves the keyboard focus where it is.
    m_arrow.setFocusPolicy(Qt::NoFocus);
    return 0;
}

void CSkinASEditBase::resizeEvent(QResizeEvent* e)
{
    CSkinEditBG::resizeEvent(e);
    // Before a picture is loaded the frame size may be zero, so the arrow is kept at least one
    // pixel in size.
    m_arrow.setGeometry(79, 0, std::max(1, m_arrow.GetFrameWidth()), std::max(1, m_arrow.GetFrameHeight()));
}

void CSkinASEditBase::PlaceEdit(CWnd* edit)
{
    // Both corners are inside the rectangle. In an editor of 109 by 30 the edit runs from (4, 7)
    // to (78, 25), which ends just before the arrow at 79.
    edit->setGeometry(QRect(QPoint(4, 7), QPoint(width() - 30 - 1, height() - 4 - 1)));
}

BOOL CSkinASEditBase::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The inner edit is created with the number 1 too, so the notification code has to be checked
    // along with the id.
    if (LOWORD(wParam) == 1 && HIWORD(wParam) == BN_CLICKED) {
        ShowPresets();
        return TRUE;
    }
    return CSkinEditBG::OnCommand(wParam, lParam);
}

void CSkinASEditBase::EnableEditor(BOOL enable)
{
    EnableWindow(enable);
    m_arrow.EnableWindow(enable);
}

BOOL CSkinASEditBase::SetBitmapsRedraw(UINT id, int left, int middle, int right, int topInset, int bottomInset)
{
    const BOOL ok = SetBitmaps(id, left, middle, right, topInset, bottomInset);
    update();
    return ok;
}

// The arrow's picture comes first: if it cannot be loaded, the frame keeps its old one.
BOOL CSkinASEditBase::SetBitmapsWithButton(UINT id, int left, int middle, int right, int topInset, int bottomInset, UINT arrowId)
{
    if (!m_arrow.SetBitmaps(arrowId, FALSE))
        return FALSE;
    m_arrow.move(79, 0);
    return SetBitmaps(id, left, middle, right, topInset, bottomInset);
}

// Shared by the three editors: fills the list afresh and opens it at the editor's lower edge.
// LB_ERR for the selection means that no preset fits the current value. The popup window is made
// on first use and kept, and the pick returns later as a message with tag 2, not as a result of
// this call.
void CSkinASEditBase::DropPresets(const std::vector<QString>& texts, int selected, int width)
{
    if (!m_popup.HasWindow())
        m_popup.CreatePopup(this, 0, 0);
    m_popup.SetOwner(this, 2);
    CSkinASPopupListBox& list = m_popup.List();
    list.ResetContent();
    for (const QString& t : texts)
        list.AddString(t);
    list.SetCurSel(selected);
    // The height is the sum of the rows plus 2 pixels.
    DropPopupList(&m_popup, mapToGlobal(QPoint(0, height())), width, list.ItemHeight() * list.GetCount() + 2);
    m_popup.activateWindow();
    list.setFocus(Qt::PopupFocusReason);
}

// ---------------------------------------------------------------------------------------------

CSkinASEditDuration::CSkinASEditDuration(QWidget* parent) : CSkinASEditBase(parent)
{
    const QString minutes = Lang("spl_split_tsp_min", "min.");
    // WindowProc finds the value again by its text, so the texts have to differ from one another.
    for (int m : {1, 5, 10, 30, 60})
        m_presets.push_back({m * 60 * kUnitsPerSecond, QString::number(m) + QLatin1Char(' ') + minutes});
}

int CSkinASEditDuration::OnCreate()
{
    if (CSkinASEditBase::OnCreate() == -1 || !m_edit.CreateEdit(ES_NUMBER, QRect(), this, 1))
        return -1;
    SetUpInnerEdit(&m_edit);
    return 0;
}

void CSkinASEditDuration::resizeEvent(QResizeEvent* e)
{
    CSkinASEditBase::resizeEvent(e);
    PlaceEdit(&m_edit);
}

void CSkinASEditDuration::EnableEditor(BOOL enable)
{
    // SetState comes here on changes between unselected states as well, such as entering and
    // leaving with the mouse; those must not touch the edit. The test has to precede the base
    // call, which changes the answer of isEnabled().
    if (isEnabled() == (enable != FALSE))
        return;
    CSkinASEditBase::EnableEditor(enable);
    m_edit.SetTextColor(kEditText);
    EnableInnerEdit(&m_edit, enable);
}

void CSkinASEditDuration::ShowPresets()
{
    std::vector<QString> texts;
    int selected = LB_ERR;
    for (const Preset& p : m_presets) {
        if (p.value == m_edit.GetTime())
            selected = static_cast<int>(texts.size());
        texts.push_back(p.text);
    }
    DropPresets(texts, selected, 109);
}

LRESULT CSkinASEditDuration::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if ((message == WM_SKINPOPUP_SELECTED || message == WM_SKINPOPUP_CLOSED) && lParam == 2) {
        if (message == WM_SKINPOPUP_SELECTED) {
            const QString picked = m_popup.List().GetText(m_popup.List().GetCurSel());
            // A text that matches no preset sets the time to zero.
            REFERENCE_TIME value = 0;
            for (const Preset& p : m_presets)
                if (p.text == picked)
                    value = p.value;
            m_edit.SetTime(value, TRUE);
        }
        return 1;
    }
    return CSkinASEditBase::WindowProc(message, wParam, lParam);
}

int CSkinASEditParts::OnCreate()
{
    if (CSkinASEditBase::OnCreate() == -1 || !m_edit.CreateEdit(ES_NUMBER, QRect(), this, 1))
        return -1;
    SetUpInnerEdit(&m_edit);
    // Losing the focus then arrives as WM_SKINEDIT_KILLFOCUS with lParam 1, and WindowProc
    // corrects the number there.
    m_edit.SetFocusNotify(this, 1);
    return 0;
}

void CSkinASEditParts::resizeEvent(QResizeEvent* e)
{
    CSkinASEditBase::resizeEvent(e);
    PlaceEdit(&m_edit);
}

void CSkinASEditParts::EnableEditor(BOOL enable)
{
    if (isEnabled() == (enable != FALSE))
        return;
    CSkinASEditBase::EnableEditor(enable);
    EnableInnerEdit(&m_edit, enable);
}

void CSkinASEditParts::ShowPresets()
{
    std::vector<QString> texts;
    for (int n = 2; n <= 10; ++n)
        texts.push_back(QString::number(n));
    int selected = LB_ERR;
    const QString current = m_edit.GetWindowText();
    // A prefix is enough, and the first hit wins: a typed 1 marks 10, while 25 marks nothing. An
    // empty text is left out because every entry starts with it.
    for (size_t i = 0; i < texts.size() && !current.isEmpty(); ++i)
        if (texts[i].startsWith(current, Qt::CaseInsensitive)) {
            selected = static_cast<int>(i);
            break;
        }
    DropPresets(texts, selected, 109);
}

LRESULT CSkinASEditParts::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if ((message == WM_SKINPOPUP_SELECTED || message == WM_SKINPOPUP_CLOSED) && lParam == 2) {
        if (message == WM_SKINPOPUP_SELECTED)
            m_edit.SetWindowText(m_popup.List().GetText(m_popup.List().GetCurSel()));
        return 1;
    }
    if (message == WM_SKINEDIT_KILLFOCUS && lParam == 1) {
        // The limits apply when the edit loses the focus, not while typing, or the 1 of 12 would
        // turn into 2 at once. On leaving, 1 becomes 2 and 100000 becomes 99999; a number within
        // the limits keeps its text.
        const int64_t n = ParseLeadingInteger(m_edit.GetWindowText());
        if (n < 2)
            m_edit.SetWindowText(QStringLiteral("2"));
        else if (n > 99999)
            m_edit.SetWindowText(QStringLiteral("99999"));
        return 1;
    }
    return CSkinASEditBase::WindowProc(message, wParam, lParam);
}

CSkinASEditSize::CSkinASEditSize(QWidget* parent) : CSkinASEditBase(parent)
{
    // Each entry gives a number, the row of its unit in kUnits and the text in the list: 700 with
    // unit 1 is 700 MB, 4.7 with unit 0 is 4.7 GB.
    m_presets = {
        {700.0, 1, Lang("spl_split_tsp_size_cd", "CD - 700 Mb")},
        {4.7, 0, Lang("spl_split_tsp_size_dvd", "DVD - 4,7 Gb")},
        {7.8, 0, Lang("spl_split_tsp_size_bd", "BD(mini 8 cm) - 7,8 Gb")},
    };
}

int CSkinASEditSize::OnCreate()
{
    // No ES_NUMBER here, unlike the other two editors: a size may contain a decimal point.
    if (CSkinASEditBase::OnCreate() == -1 || !m_edit.CreateEdit(0, QRect(), this, 1))
        return -1;
    SetUpInnerEdit(&m_edit);
    return 0;
}

void CSkinASEditSize::resizeEvent(QResizeEvent* e)
{
    CSkinASEditBase::resizeEvent(e);
    PlaceEdit(&m_edit);
}

void CSkinASEditSize::EnableEditor(BOOL enable)
{
    if (isEnabled() == (enable != FALSE))
        return;
    CSkinASEditBase::EnableEditor(enable);
    EnableInnerEdit(&m_edit, enable);
}

double CSkinASEditSize::GetValue() const
{
    return LenientDouble(m_edit.GetWindowText());
}

void CSkinASEditSize::SetValue(double value)
{
    // Keeps one decimal, so 4.68 is written as 4.7 and is read back as 4.7.
    m_edit.SetWindowText(QString::asprintf("%.1f", value));
}

void CSkinASEditSize::ShowPresets()
{
    std::vector<QString> texts;
    int selected = LB_ERR;
    const double value = GetValue();
    for (const Preset& p : m_presets) {
        if (selected == LB_ERR && IsEqualDouble(p.size, value))
            selected = static_cast<int>(texts.size());
        texts.push_back(p.text);
    }
    DropPresets(texts, selected, 163);
}

LRESULT CSkinASEditSize::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if ((message == WM_SKINPOPUP_SELECTED || message == WM_SKINPOPUP_CLOSED) && lParam == 2) {
        if (message == WM_SKINPOPUP_SELECTED) {
            const QString picked = m_popup.List().GetText(m_popup.List().GetCurSel());
            const auto found = std::find_if(m_presets.begin(), m_presets.end(), [&](const Preset& p) { return p.text == picked; });
            if (found == m_presets.end()) {
                m_edit.SetWindowText(picked);
            } else {
                // A preset stands for a number and a unit together, so the surrounding button has
                // to switch its unit as well: the CD entry writes 700.0 and selects MB. A text
                // that is not among the presets goes into the edit as it is.
                SetValue(found->size);
                if (auto* button = qobject_cast<CSkinASButtonSize*>(parentWidget()))
                    button->SetUnit(found->unit);
            }
        }
        return 1;
    }
    return CSkinASEditBase::WindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------------------------

BOOL CSkinASButtonBase::SetBitmap(UINT id)
{
    std::vector<CBitmap> frames;
    int fw = 0;
    int fh = 0;
    if (!LoadFrameStrip(id, 4, 1, &frames, &fw, &fh) || frames.size() != 4)
        return FALSE;
    for (int i = 0; i < 4; ++i)
        m_images[i] = frames[static_cast<size_t>(i)];
    m_nFrameWidth = fw;
    m_nFrameHeight = fh;
    setGeometry(x(), y(), fw, fh);
    update();
    return TRUE;
}

void CSkinASButtonBase::SetState(int state)
{
    m_nState = state;
    update();
}

// Also replaces the state that the mouse handlers put back. Without this, a button selected under
// the pointer (0 on entering, 2 while hovered, then 1) would fall back to 0 when the pointer
// leaves.
void CSkinASButtonBase::SetCurrentState(int state)
{
    SetState(state);
    m_nRestoreState = state;
}

BOOL CSkinASButtonBase::SetTextFont(const LOGFONTW* lf)
{
    if (!lf)
        return FALSE;
    m_font.DeleteObject();
    return m_font.CreateFontIndirect(lf);
}

// An offset of -1 keeps the current value.
void CSkinASButtonBase::SetTextOffsets(int selected, int other)
{
    if (selected != -1)
        m_nSelectedOffset = selected;
    if (other != -1)
        m_nOffset = other;
}

// The colours are not stored in the order of the states: state 1 uses colour 2 and state 2 uses
// colour 1.
COLORREF CSkinASButtonBase::CaptionColor(int state) const
{
    switch (state) {
    case 1: return m_crCaption[2];
    case 2: return m_crCaption[1];
    case 3: return m_crCaption[3];
    default: return m_crCaption[0];
    }
}

void CSkinASButtonBase::DrawText(QPainter* dc, const QString& text, QRect r, int state)
{
    if (text.isEmpty())
        return;
    const QFont font = m_font.IsValid() ? m_font.Font() : this->font();
    dc->save();
    dc->setFont(font);
    dc->setPen(ColorFromRef(CaptionColor(state)));
    dc->setClipRect(r);
    const QFontMetrics fm(font);
    const int w = fm.horizontalAdvance(text);
    int x = r.left();
    // TA_CENTER (6) contains the bit of TA_RIGHT (2), so it has to be tested first and in full;
    // otherwise centred text would be taken for right-aligned. A text 40 wide in a rectangle of
    // 100 starts 30 pixels in.
    if ((m_nTextAlign & TA_CENTER) == TA_CENTER)
        x = r.left() + (r.width() - w) / 2;
    else if (m_nTextAlign & TA_RIGHT)
        x = r.right() + 1 - w;
    // The line is centred by its full height, and drawText wants the baseline, hence the ascent
    // added below.
    const int y = r.top() + (r.height() - fm.height()) / 2;
    dc->drawText(QPoint(x, y + fm.ascent()), text);
    dc->restore();
}

void CSkinASButtonBase::DrawCaption(QPainter* dc, int state)
{
    DrawText(dc, GetWindowText(), rect().adjusted(state == 1 ? m_nSelectedOffset : m_nOffset, 0, 0, 0), state);
}

void CSkinASButtonBase::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // SetState stores any number, so the index is held within the four pictures.
    const CBitmap& image = m_images[std::clamp(m_nState, 0, 3)];
    if (!image.IsNull())
        p.drawImage(0, 0, image.Image());
    DrawCaption(&p, m_nState);
}

void CSkinASButtonBase::OnMouseMove(UINT flags, QPoint point)
{
    // The first move after entering remembers the state for OnMouseLeave. State 0 alone changes to
    // the hover state 2, so a selected button keeps its look.
    if (!m_bInside) {
        TrackMouseEvent(TME_LEAVE);
        m_bInside = true;
        m_nRestoreState = m_nState;
        if (m_nState == 0) {
            SetState(2);
            update();
        }
    }
    CWnd::OnMouseMove(flags, point);
}

void CSkinASButtonBase::OnMouseLeave()
{
    CWnd::OnMouseLeave();
    if (m_bInside) {
        m_bInside = false;
        SetState(m_nRestoreState);
        update();
    }
}

// Matches the editor to its button: the frame picture follows the state, and input is possible in
// state 1 alone. The pieces of 1, 78 and 30 pixels add up to 109, the width the buttons give their
// editors.
void ApplyEditorState(CSkinASEditBase* editor, int state)
{
    const UINT id = state == 1 ? kEditorSelected : state == 2 ? kEditorHover : kEditorNormal;
    editor->SetBitmapsRedraw(id, 1, 78, 30, 5, 5);
    editor->EnableEditor(state == 1);
}

namespace {

// Creates the editor of a mode button with the button's caption font.
template <typename Editor, typename Inner>
int CreateEditor(CSkinASButtonBase* button, Editor* editor, Inner* inner, const CFont& font)
{
    if (!editor->Create(button, QRect(240, 2, 109, 30), 1))
        return -1;
    // The font is handed over at creation, so SetTextFont on the button has to come before that to
    // reach the inner edit.
    if (font.IsValid())
        inner->SetTextFont(&font.GetLogFont());
    return 0;
}

} // namespace

int CSkinASButtonDuration::OnCreate()
{
    return CreateEditor(this, &m_editor, &m_editor.Edit(), m_font);
}

void CSkinASButtonDuration::resizeEvent(QResizeEvent* e)
{
    CSkinASButtonBase::resizeEvent(e);
    m_editor.setGeometry(240, 2, 109, 30);
    m_editor.update();
}

BOOL CSkinASButtonDuration::SetBitmap(UINT id)
{
    if (!CSkinASButtonBase::SetBitmap(id))
        return FALSE;
    // Starts with the selected frame; the next SetState chooses the one that fits the state.
    m_editor.SetBitmapsWithButton(kEditorSelected, 1, 78, 30, 5, 5, kEditorArrow);
    return TRUE;
}

void CSkinASButtonDuration::SetState(int state)
{
    CSkinASButtonBase::SetState(state);
    ApplyEditorState(&m_editor, state);
}

int CSkinASButtonParts::OnCreate()
{
    return CreateEditor(this, &m_editor, &m_editor.Edit(), m_font);
}

void CSkinASButtonParts::resizeEvent(QResizeEvent* e)
{
    CSkinASButtonBase::resizeEvent(e);
    m_editor.setGeometry(240, 2, 109, 30);
    m_editor.update();
}

BOOL CSkinASButtonParts::SetBitmap(UINT id)
{
    if (!CSkinASButtonBase::SetBitmap(id))
        return FALSE;
    m_editor.SetBitmapsWithButton(kEditorSelected, 1, 78, 30, 5, 5, kEditorArrow);
    return TRUE;
}

void CSkinASButtonParts::SetState(int state)
{
    CSkinASButtonBase::SetState(state);
    ApplyEditorState(&m_editor, state);
}

// Reads the text as it stands at the moment, so a number still being typed has not yet been
// brought into the range from 2 to 99999. The clamp here just keeps the conversion to int defined.
int CSkinASButtonParts::GetParts()
{
    return static_cast<int>(std::clamp<int64_t>(ParseLeadingInteger(m_editor.Edit().GetWindowText()),
        std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int CSkinASButtonSize::OnCreate()
{
    if (CreateEditor(this, &m_editor, &m_editor.Edit(), m_font) == -1)
        return -1;
    // Id 2 is what OnCommand looks for. The position is provisional, as resizeEvent places the
    // button from the right edge.
    if (!m_btnUnit.Create(this, QRect(0, 2, 79, 26), 2, UnitShortName(m_nUnit)))
        return -1;
    if (m_font.IsValid())
        m_btnUnit.SetTextFont(&m_font.GetLogFont());
    OnCaptionColorsChanged();
    m_btnUnit.SetTextAlign(TA_LEFT);
    m_btnUnit.SetTextMargins(5, -1, -1, -1);
    // Usable from the moment SetState selects the button, like the editor.
    m_btnUnit.EnableWindow(FALSE);
    return 0;
}

void CSkinASButtonSize::OnCaptionColorsChanged()
{
    // The unit reads in the selected caption's colour, greyed as a normal caption.
    m_btnUnit.SetTextColor(m_crCaption[2]);
    m_btnUnit.SetHoverTextColor(m_crCaption[2]);
    m_btnUnit.SetPressedTextColor(m_crCaption[2]);
    m_btnUnit.SetDisabledTextColor(m_crCaption[0]);
    m_btnUnit.update();
}

void CSkinASButtonSize::resizeEvent(QResizeEvent* e)
{
    CSkinASButtonBase::resizeEvent(e);
    // Placed from the right edge, unlike in the other two buttons: the editor ends at width - 83,
    // then come a gap of 2 pixels, the unit button of 79 and a margin of 2.
    m_editor.setGeometry(width() - 192, 2, 109, 30);
    m_btnUnit.setGeometry(width() - 81, 2, 79, std::max(1, m_btnUnit.GetFrameHeight()));
    m_editor.update();
}

BOOL CSkinASButtonSize::SetBitmap(UINT id)
{
    if (!CSkinASButtonBase::SetBitmap(id))
        return FALSE;
    m_editor.SetBitmapsWithButton(kEditorSelected, 1, 78, 30, 5, 5, kEditorArrow);
    m_btnUnit.SetBitmaps(kUnitSelected, FALSE);
    return TRUE;
}

void CSkinASButtonSize::SetState(int state)
{
    CSkinASButtonBase::SetState(state);
    ApplyEditorState(&m_editor, state);
    m_btnUnit.EnableWindow(state == 1);
    m_btnUnit.SetBitmaps(state == 1 ? kUnitSelected : kUnitNormal, FALSE);
    // Has to follow SetBitmaps, because the height comes from the picture just loaded.
    m_btnUnit.resize(79, m_btnUnit.GetFrameHeight());
}

// Changes the unit and its label but not the number, so the size in bytes changes with it: 700 MB
// becomes 700 GB.
void CSkinASButtonSize::SetUnit(int unit)
{
    m_nUnit = unit;
    m_btnUnit.SetWindowText(UnitShortName(unit));
    m_btnUnit.update();
}

QString CSkinASButtonSize::UnitShortName(int unit)
{
    if (unit < 0 || unit > 3)
        return QString();
    return Lang(kUnits[unit].shortKey, kUnits[unit].shortText);
}

int64_t CSkinASButtonSize::GetSizeInBytes()
{
    if (m_nUnit < 0 || m_nUnit > 3)
        return 0;
    // A typed size beyond 64 bits is held at the largest count instead of an undefined conversion.
    const double bytes = std::trunc(m_editor.GetValue() * static_cast<double>(kUnits[m_nUnit].factor));
    // The bound is 2^63, which a double holds exactly, unlike the largest int64_t. The negated
    // comparison also catches a value that is not a number.
    if (!(bytes < 9223372036854775808.0))
        return std::numeric_limits<int64_t>::max();
    if (!(bytes >= -9223372036854775808.0))
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(bytes);
}

void CSkinASButtonSize::SetSizeInBytes(int64_t bytes)
{
    if (m_nUnit < 0 || m_nUnit > 3)
        return;
    // The edit keeps one decimal, so the size can come back changed: 5000000000 bytes in GB are
    // 4.657, shown as 4.7, and GetSizeInBytes then gives 5046586572.
    m_editor.SetValue(static_cast<double>(bytes) / static_cast<double>(kUnits[m_nUnit].factor));
}

BOOL CSkinASButtonSize::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) != 2 || HIWORD(wParam) != BN_CLICKED)
        return CSkinASButtonBase::OnCommand(wParam, lParam);
    if (!m_unitList.HasWindow())
        m_unitList.CreatePopup(this, 0, 0);
    m_unitList.SetOwner(this, 3);
    CSkinASPopupListBox& list = m_unitList.List();
    list.ResetContent();
    // The rows are added in the order of kUnits, because WindowProc takes the selected row as the
    // unit number.
    for (const Unit& u : kUnits)
        list.AddString(Lang(u.listKey, u.listText));
    list.SelectString(-1, UnitShortName(m_nUnit));
    DropPopupList(&m_unitList, m_btnUnit.mapToGlobal(QPoint(0, m_btnUnit.height())), 79, list.ItemHeight() * list.GetCount() + 2);
    m_unitList.activateWindow();
    list.setFocus(Qt::PopupFocusReason);
    return TRUE;
}

LRESULT CSkinASButtonSize::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SKINPOPUP_SELECTED) {
        // Tag 3 marks the unit list; a selection with another tag is not handled here. The row is
        // checked because GetCurSel may report that nothing is selected.
        if (lParam != 3)
            return 0;
        const int unit = m_unitList.List().GetCurSel();
        if (unit >= 0 && unit <= 3)
            SetUnit(unit);
        return 1;
    }
    return CSkinASButtonBase::WindowProc(message, wParam, lParam);
}

void CSkinASButtonSize::DrawCaption(QPainter* dc, int state)
{
    CSkinASButtonBase::DrawCaption(dc, state);
    // The unit's name is drawn on the button itself too, from 8 pixels past the editor to the
    // right edge of the unit button, in the font and colour of the caption. The check covers a
    // paint before the unit button exists.
    if (m_btnUnit.HasWindow())
        DrawText(dc, m_btnUnit.GetWindowText(), QRect(QPoint(m_editor.geometry().right() + 1 + 8, 0), QPoint(m_btnUnit.geometry().right(), height() - 1)), state);
}
