/*
 * Implements single-line edits on top of CEdit, with the menu, font and time helpers they share.
 * In CSkinEdit the displayed text is the only store of the time: a key, wheel turn or paste parses
 * it, changes it, and ShowParts formats it back and notifies the parent. CSkinEditBase adds
 * settable colours and tells a target window about focus changes. CSkinEditValueBG paints a skin
 * and lays such an edit over it, inset by the widths given to SetBitmaps, so the bitmaps must be
 * set before the resize that places the edit.
 */
#include "SkinEdit.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <limits>

#include "BitmapPainter.h"
#include "MenuCaption.h"
#include "NewFrameEx.h"
#include "SkinEditFrames.h"
#include "SkinStatic.h"
#include "core/TimeFormat.h"
#include "core/XMLLangTable.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Menu.h"
#include "core/LenientText.h"
#include "resources/BitmapResources.h"

namespace {

int ClampToInt(int64_t v)
{
    return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

// Negative times count as zero, and hours are not wrapped at 24. For example 3,725,040 ms gives 1
// hour, 2 minutes, 5 seconds and 40 ms, and 90,000,000 ms gives 25 hours.
TimeParts SplitTime(REFERENCE_TIME t)
{
    // 64-bit milliseconds: no wrap after 49.7 days.
    const int64_t ms = std::max<REFERENCE_TIME>(t, 0) / kUnitsPerMs;
    TimeParts p;
    p.hours = ClampToInt(ms / 3600000);
    p.minutes = static_cast<int>((ms / 1000 % 3600) / 60);
    p.seconds = static_cast<int>(ms / 1000 % 60);
    p.ms = static_cast<int>(ms % 1000);
    return p;
}

// A weighted sum, so the parts need not be in range: 90 minutes gives the same time as 1 hour and
// 30 minutes, and SplitTime then returns the tidy form.
REFERENCE_TIME JoinTime(const TimeParts& p)
{
    int64_t s = SatAdd(SatAdd(SatMul(p.hours, 3600), SatMul(p.minutes, 60)), p.seconds);
    return SatMul(SatAdd(SatMul(s, 1000), p.ms), kUnitsPerMs);
}

// Changes one unit, then carries or borrows by hand. For 'h', 'm' and 's', a step down with
// nothing left in that unit or a higher one clears the whole time: 'h' on 00:30:00 gives zero, and
// so does 'm' on 00:00:45.
TimeParts StepTimeParts(TimeParts p, QChar unit, int direction)
{
    const bool allZero = p == TimeParts{};
    if (allZero && direction < 0)
        return p;
    switch (unit.unicode()) {
    case u'd':
        if (!allZero || direction > 0)
            p.ms += 10 * direction;
        else
            return TimeParts{};
        break;
    case u'h':
        // Added in 64 bits because SplitTime can deliver the largest int, which one more step
        // would overflow.
        if (p.hours != 0 || direction > 0)
            p.hours = static_cast<int>(std::min<int64_t>(int64_t{p.hours} + direction, std::numeric_limits<int>::max()));
        else
            return TimeParts{};
        break;
    case u'm':
        if (p.minutes == 0 && p.hours == 0 && direction < 0)
            return TimeParts{};
        p.minutes += direction;
        break;
    case u's':
        if (p.hours != 0 || p.minutes != 0 || p.seconds != 0 || direction > 0)
            p.seconds += direction;
        else
            return TimeParts{};
        break;
    default: break;
    }
    // Smallest unit first, so one overflow can travel upward: 00:59:59 and 990 ms plus one 'd'
    // step becomes 01:00:00. An overflowing unit restarts at 0 and drops the excess, so 995 ms
    // also ends at 0.
    if (p.ms > 999) {
        p.ms = 0;
        ++p.seconds;
    }
    if (p.seconds > 59) {
        p.seconds = 0;
        ++p.minutes;
    }
    if (p.minutes > 59) {
        p.minutes = 0;
        ++p.hours;
    }
    if (p.hours > 23)
        p.hours = 0;
    if (p.ms < 0) {
        p.ms = 990;
        --p.seconds;
    }
    if (p.seconds < 0) {
        p.seconds = 59;
        --p.minutes;
    }
    if (p.minutes < 0) {
        p.minutes = 59;
        --p.hours;
    }
    if (p.hours < 0)
        p.hours = 23;
    return p;
}

// Answers null for an id other than the two tested here. The result menu's item sits in a sub-menu
// owned by the returned menu, which FirstPopup unwraps; TranslateMenu later looks up its
// languageKey property.
std::unique_ptr<QMenu> LoadEditMenu(UINT id)
{
    if (id == IDR_TIME_FIELD_MENU)
        return LoadTimeFieldMenu();
    if (id != IDR_RESULT_FIELD_MENU)
        return nullptr;
    auto menu = std::make_unique<QMenu>();
    QMenu* popup = menu->addMenu(QStringLiteral("Result"));
    QAction* copy = popup->addAction(QStringLiteral("Copy To Clipboard"));
    SetActionCommandId(copy, ID_COPY_TO_CLIPBOARD);
    copy->setProperty("languageKey", QStringLiteral("spl_copy_to_clipboard"));
    copy->setIcon(LoadMenuIcon(kMenuIconCopy));
    return menu;
}

QWidget* GetWindowMenu(QWidget* window)
{
    if (auto* frame = qobject_cast<CNewFrameExWnd*>(window))
        return frame->GetMenu();
    if (auto* dialog = qobject_cast<CNewDialogEx*>(window))
        return dialog->GetMenu();
    return window ? window->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

QMenu* FirstPopup(QMenu* menu)
{
    if (!menu)
        return nullptr;
    const auto actions = menu->actions();
    return !actions.isEmpty() && actions.first()->menu() ? actions.first()->menu() : menu;
}

void TranslateMenu(QMenu* popup, std::initializer_list<UINT> ids)
{
    for (QAction* a : popup->actions()) {
        const QString key = a->property("languageKey").toString();
        if (key.isEmpty() || (ids.size() != 0 && std::find(ids.begin(), ids.end(), GetActionCommandId(a)) == ids.end()))
            continue;
        // The current text is the fallback, so on a second call that is the caption set by the
        // first. For Copy, tab, Ctrl+C the lookup gets Copy, and the tab with Ctrl+C is put back
        // unchanged.
        const QString current = a->text();
        const qsizetype tab = current.indexOf(u'\t');
        QString caption = MenuCaption(GetLanguageString(key, tab < 0 ? current : current.left(tab)));
        if (tab >= 0)
            caption += current.mid(tab);
        a->setText(caption);
    }
}

void CopyMenuStates(QWidget* windowMenu, int position, QMenu* popup, std::initializer_list<UINT> ids)
{
    if (!windowMenu || position >= windowMenu->actions().size() || !windowMenu->actions()[position]->menu())
        return;
    QMenu* source = windowMenu->actions()[position]->menu();
    for (UINT id : ids) {
        QAction* from = FindMenuCommand(source, id);
        QAction* to = FindMenuCommand(popup, id);
        if (from && to) {
            // Checkable goes first, since a check mark only counts on a checkable action.
            to->setCheckable(from->isCheckable());
            to->setChecked(from->isChecked());
            to->setEnabled(from->isEnabled());
        }
    }
}

BOOL SetEditFont(CEdit* edit, CFont* font, const LOGFONTW* lf)
{
    if (!lf)
        return FALSE;
    // The old font goes before the new one is made, so a failed creation leaves *font empty and
    // the edit without a new font. A null lf has returned above and changes nothing.
    font->DeleteObject();
    if (!font->CreateFontIndirect(lf))
        return FALSE;
    edit->SetFont(font->Font());
    return TRUE;
}

// ---------------------------------------------------------------------------------------------

CSkinEdit::CSkinEdit(QWidget* parent) : CEdit(parent), m_pMenu(LoadEditMenu(IDR_TIME_FIELD_MENU)) {}

CSkinEdit::~CSkinEdit() = default;

// Posted, so the parent reacts after the current key or paste has been handled. Code 0 reports the
// value, the two TIMEFIELD_NOTIFY codes an arrow step.
void CSkinEdit::Notify(LPARAM code)
{
    if (CWnd* parent = GetParent())
        parent->PostMessage(WM_TIMEFIELD_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID()), code);
}

// Joining and formatting bring out-of-range parts into normal form before they are shown. The
// parent is notified even when the text ends up the same.
void CSkinEdit::ShowParts(const TimeParts& p)
{
    SetTextKeepSel(this, FormatTime100ns(JoinTime(p), false));
    Notify(0);
}

void CSkinEdit::SetTimeParts(int hours, int minutes, int seconds, int ms)
{
    ShowParts(TimeParts{hours, minutes, seconds, ms});
}

TimeParts CSkinEdit::GetTimeParts() const
{
    return SplitTime(TimeStringToRefTime(GetWindowText()));
}

// Returns false, before ShowParts can notify the parent, when no unit is found at the caret or the
// step changes nothing, as with a step down at zero.
bool CSkinEdit::StepTime(int direction, bool selectUnit)
{
    QChar unit;
    if (!StepUnitAtCaret(this, m_strMask, direction, &unit))
        return false;
    const TimeParts before = GetTimeParts();
    const TimeParts after = StepTimeParts(before, unit, direction);
    if (after == before)
        return false;
    ShowParts(after);
    if (selectUnit)
        SelectUnitAtCaret(this, m_strMask);
    return true;
}

bool CSkinEdit::OnKeyDown(UINT vk)
{
    // The shortcuts are posted as clipboard messages, which WindowProc answers. The key itself
    // still goes on to the base class, because the switch below returns false for it.
    if (m_bCtrlDown && (vk == 'C' || vk == 'V' || vk == 'X'))
        PostMessage(vk == 'C' ? WM_COPY : vk == 'V' ? WM_PASTE : WM_CUT);
    const ShowTimeText show = [this](const QString& text) { ShowParts(SplitTime(TimeStringToRefTime(text))); };
    switch (vk) {
    case VK_BACK:
        ZeroBackward(this, show);
        return true;
    case VK_DELETE:
        ZeroForward(this, m_strMask, show);
        return true;
    case VK_UP:
    case VK_DOWN:
        StepTime(vk == VK_UP ? 1 : -1, true);
        Notify(vk == VK_UP ? TIMEFIELD_NOTIFY_UP : TIMEFIELD_NOTIFY_DOWN);
        return true;
    case VK_INSERT: return true;
    case VK_CONTROL: m_bCtrlDown = true; return false;
    default: return false;
    }
}

// Overwrites instead of inserting; in time mode the base class does not see the character. With
// the caret at 3 in 00:00:00;00 a typed 5 gives 00:50:00;00, as mask position 3 is an 'm'. At
// position 2, a separator, the digit is dropped and only the caret is set anew.
void CSkinEdit::OnChar(QChar ch)
{
    QString text = GetWindowText();
    int start = 0;
    int end = 0;
    GetSel(start, end);
    if (end > start)
        text = ZeroDigits(text, start, end);
    ShowParts(SplitTime(TimeStringToRefTime(text)));
    if (ch.unicode() == 0x08 || ch == u'&') {
        const int caret = std::max(0, start - 1);
        SetSel(caret, caret);
    } else {
        if (ch >= u'0' && ch <= u'9' && start < text.size() && start < m_strMask.size()
            && QStringLiteral("hmsd").contains(m_strMask[start])) {
            text[start] = ch;
            ShowParts(SplitTime(TimeStringToRefTime(text)));
        }
        const int next = NextUnitPosition(m_strMask, start);
        SetSel(next, next);
    }
    SendMessage(EM_SCROLLCARET);
}

LRESULT CSkinEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KEYDOWN:
        if (m_bTimeMode && OnKeyDown(static_cast<UINT>(wParam)))
            return 0;
        break;
    case WM_KEYUP:
        if (wParam == VK_CONTROL)
            m_bCtrlDown = false;
        break;
    case WM_CHAR:
        if (m_bTimeMode) {
            OnChar(QChar(static_cast<char16_t>(wParam)));
            return 0;
        }
        break;
    // Cut acts as copy and leaves the text in place. The clipboard cases apply outside time mode
    // as well.
    case WM_CUT:
    case WM_COPY:
        CopyToClipboard();
        return 0;
    case WM_PASTE:
        PasteTime();
        return 0;
    default: break;
    }
    return CEdit::WindowProc(message, wParam, lParam);
}

BOOL CSkinEdit::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN)
        Notify(0);
    return CEdit::PreTranslateMessage(pMsg);
}

BOOL CSkinEdit::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case ID_COPY_TO_CLIPBOARD: CopyToClipboard(); return TRUE;
    case ID_PASTE_FROM_CLIPBOARD: PasteTime(); return TRUE;
    case ID_SLIDER_KFRAME_POSITIONING:
    case ID_MARKERS_KFRAME_POSITIONING:
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_COMMAND, wParam, 0);
        return TRUE;
    default: return CEdit::OnCommand(wParam, lParam);
    }
}

void CSkinEdit::CopyToClipboard()
{
    SetClipboardText(GetWindowText());
}

void CSkinEdit::PasteTime()
{
    QString text;
    if (!GetClipboardText(&text) || text.isEmpty())
        return;
    // One foreign character rejects the whole text and leaves the field as it was: 12a is refused,
    // not read as 12.
    for (const QChar c : text)
        if (!c.isDigit() && !IsTimeSeparator(c))
            return;
    ShowParts(SplitTime(TimeStringToRefTime(text)));
    setFocus(Qt::OtherFocusReason);
    Notify(0);
}

void CSkinEdit::LoadContextMenu(UINT id)
{
    m_pMenu = LoadEditMenu(id);
}

void CSkinEdit::SetFontHeight(int height)
{
    LOGFONTW lf;
    // lf is a local copy, so SetTextFont can delete m_font before building its successor. With a
    // font already set only the height changes; otherwise the defaults below apply.
    if (m_font.IsValid()) {
        lf = m_font.GetLogFont();
    } else {
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = RUSSIAN_CHARSET;
        lf.lfOutPrecision = 7;
        lf.lfQuality = PROOF_QUALITY;
        lf.lfPitchAndFamily = 0x22;
        lf.lfFaceName = QStringLiteral("Normal5");
    }
    lf.lfHeight = height;
    SetTextFont(&lf);
}

BOOL CSkinEdit::SetTextFont(const LOGFONTW* lf)
{
    return SetEditFont(this, &m_font, lf);
}

void CSkinEdit::CtlColor(CTLCOLOR* colors)
{
    colors->text = 0xE8BEA3;
    colors->brush = CLR_NONE;
    colors->bk = CLR_NONE;
}

void CSkinEdit::OnContextMenu(CWnd*, QPoint screenPoint)
{
    CWnd* parent = GetParent();
    CWnd* frame = parent ? parent->GetParent() : nullptr;
    QMenu* popup = FirstPopup(m_pMenu.get());
    if (!frame || !popup)
        return;
    // Captions and states are refreshed at each opening, so a toggled option shows up without
    // reloading the menu. The states come from the window menu's fifth entry, index 4.
    TranslateMenu(popup, {ID_COPY_TO_CLIPBOARD, ID_PASTE_FROM_CLIPBOARD, ID_SLIDER_KFRAME_POSITIONING, ID_MARKERS_KFRAME_POSITIONING});
    // A dialog owned by a child window (the calculator by the view) belongs to that child's
    // top-level window, whose menu holds the states.
    CopyMenuStates(GetWindowMenu(frame->window()), 4, popup, {ID_SLIDER_KFRAME_POSITIONING, ID_MARKERS_KFRAME_POSITIONING});
    TrackPopupMenu(popup, screenPoint, this);
}

BOOL CSkinEdit::OnMouseWheel(UINT flags, short zDelta, QPoint screenPoint)
{
    if (!m_bTimeMode)
        return CEdit::OnMouseWheel(flags, zDelta, screenPoint);
    // Going through the key handler gives the wheel the same step, selection and arrow
    // notification as the keys. One message is one step whatever its size, so deltas of 120 and
    // 240 act alike.
    SendMessage(WM_KEYDOWN, zDelta > 0 ? VK_UP : VK_DOWN, 1);
    return TRUE;
}

void CSkinEdit::Relay(UINT message, UINT flags, QPoint point)
{
    m_tooltip.RelayMouse(GetSafeHwnd(), message, flags, point);
}

void CSkinEdit::OnLButtonDown(UINT flags, QPoint point)
{
    Relay(WM_LBUTTONDOWN, flags, point);
    CEdit::OnLButtonDown(flags, point);
}

void CSkinEdit::OnLButtonUp(UINT flags, QPoint point)
{
    Relay(WM_LBUTTONUP, flags, point);
    CEdit::OnLButtonUp(flags, point);
}

void CSkinEdit::OnMouseMove(UINT flags, QPoint point)
{
    Relay(WM_MOUSEMOVE, flags, point);
    CEdit::OnMouseMove(flags, point);
}

// ---------------------------------------------------------------------------------------------

CSkinEditBase::CSkinEditBase(QWidget* parent) : CEdit(parent) {}

CSkinEditBase::~CSkinEditBase() = default;

void CSkinEditBase::SetBkColor(const COLORREF& c)
{
    m_crBk = c;
    update();
}

void CSkinEditBase::SetTextColor(const COLORREF& c)
{
    m_crText = c;
    update();
}

BOOL CSkinEditBase::SetTextFont(const LOGFONTW* lf)
{
    return SetEditFont(this, &m_font, lf);
}

void CSkinEditBase::SetContextMenu(std::unique_ptr<QMenu> menu)
{
    m_pMenu = std::move(menu);
}

// The target is held in a QPointer, which turns null when that window is destroyed, so the focus
// handlers then send nothing. The cookie comes back in lParam, letting one target tell several
// edits apart.
void CSkinEditBase::SetFocusNotify(CWnd* target, LPARAM cookie)
{
    m_pFocusTarget = target;
    m_nFocusCookie = cookie;
}

void CSkinEditBase::CopyToClipboard()
{
    SetClipboardText(GetWindowText());
}

void CSkinEditBase::PasteText()
{
    // A clipboard without text empties the field.
    QString text;
    ::GetClipboardText(&text);
    SetWindowText(text);
}

QString CSkinEditBase::GetClipboardText() const
{
    // The scope operator picks the global function; without it the member of the same name would
    // be found.
    QString text;
    ::GetClipboardText(&text);
    return text;
}

BOOL CSkinEditBase::PreTranslateMessage(MSG* pMsg)
{
    return CEdit::PreTranslateMessage(pMsg);
}

BOOL CSkinEditBase::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case ID_COPY_TO_CLIPBOARD: CopyToClipboard(); return TRUE;
    case ID_PASTE_FROM_CLIPBOARD: PasteText(); return TRUE;
    default: return CEdit::OnCommand(wParam, lParam);
    }
}

void CSkinEditBase::CtlColor(CTLCOLOR* colors)
{
    colors->text = m_crText;
    colors->bk = m_crBk;
    colors->brush = m_crBk;
}

void CSkinEditBase::OnContextMenu(CWnd*, QPoint screenPoint)
{
    if (QMenu* popup = FirstPopup(m_pMenu.get()))
        TrackPopupMenu(popup, screenPoint, this);
}

void CSkinEditBase::OnKillFocus(CWnd* pNewWnd)
{
    // Sent before the base class handles the loss, whereas OnSetFocus sends after it. The target
    // has finished its reaction before the handler goes on.
    if (m_pFocusTarget)
        m_pFocusTarget->SendMessage(WM_SKINEDIT_KILLFOCUS, 0, m_nFocusCookie);
    CEdit::OnKillFocus(pNewWnd);
}

void CSkinEditBase::OnSetFocus(CWnd* pOldWnd)
{
    CEdit::OnSetFocus(pOldWnd);
    if (m_pFocusTarget)
        m_pFocusTarget->SendMessage(WM_SKINEDIT_SETFOCUS, 0, m_nFocusCookie);
}

// ---------------------------------------------------------------------------------------------

CSkinEditBG::CSkinEditBG(QWidget* parent) : CWnd(parent) {}

CSkinEditBG::~CSkinEditBG() = default;

BOOL CSkinEditBG::SetBitmaps(UINT id, int left, int middle, int right, int topInset, int bottomInset)
{
    if (!m_skin.Cut(id, left, middle, right))
        return FALSE;
    m_nLeftWidth = left;
    m_nRightWidth = right;
    m_nTopInset = topInset;
    m_nBottomInset = bottomInset;
    update();
    return TRUE;
}

void CSkinEditBG::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    m_skin.Draw(&p, width());
}

CSkinEditValueBG::CSkinEditValueBG(DWORD editStyle, QWidget* parent) : CSkinEditBG(parent), m_dwEditStyle(editStyle) {}

int CSkinEditValueBG::OnCreate()
{
    if (!m_edit.CreateEdit(m_dwEditStyle, rect(), this, static_cast<UINT>(GetDlgCtrlID())))
        return -1;
    m_edit.SetBkColor(0x313131);
    m_edit.SetTextColor(0xF0F0F0);
    return 0;
}

void CSkinEditValueBG::SetText(const QString& text)
{
    if (m_edit.HasWindow())
        m_edit.SetWindowText(text);
}

BOOL CSkinEditValueBG::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == ID_COPY_FIELD_TEXT) {
        SetClipboardText(m_edit.GetWindowText());
        return TRUE;
    }
    return CSkinEditBG::OnCommand(wParam, lParam);
}

void CSkinEditValueBG::resizeEvent(QResizeEvent* e)
{
    CSkinEditBG::resizeEvent(e);
    // A resize can come before OnCreate has made the edit. The corners are inclusive, hence the
    // -1: a 205 x 34 field with sides of 34 and insets of 10 and 4 puts the edit at (34, 10) to
    // (170, 29), or 137 x 20. The compact 139 x 34 field with sides of 1 gives the same size.
    if (m_edit.HasWindow())
        m_edit.setGeometry(QRect(QPoint(m_nLeftWidth, m_nTopInset), QPoint(width() - m_nRightWidth - 1, height() - m_nBottomInset - 1)));
    update();
}

void CSkinEditCoords::SetCompact(bool compact)
{
    // Setting the current mode again loads nothing, so a new field needs its own ApplyBitmaps call
    // to get the default wide skin.
    if (compact == m_bCompact)
        return;
    m_bCompact = compact;
    ApplyBitmaps();
}

BOOL CSkinEditCoords::ApplyBitmaps()
{
    return m_bCompact ? SetBitmaps(627, 1, 1, 1, 10, 4) : SetBitmaps(440, 34, 1, 34, 10, 4);
}

// ---------------------------------------------------------------------------------------------

CSkinEditGeneral::CSkinEditGeneral(QWidget* parent) : CEdit(parent) {}

void CSkinEditGeneral::SetTextFont(LOGFONTW lf)
{
    m_font.DeleteObject();
    if (m_font.CreateFontIndirect(&lf))
        SetFont(m_font.Font());
}

bool CSkinEditGeneral::event(QEvent* e)
{
    // The field keeps Tab and Shift+Tab instead of letting the dialog move the focus.
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            // Caught here because QWidget::event moves the focus before keyPressEvent would run.
            // Both keys arrive as VK_TAB, so a handler has to look at Shift to tell them apart.
            SendMessage(WM_KEYDOWN, VK_TAB, 1);
            return true;
        }
    }
    return CEdit::event(e);
}

void CSkinEditGeneral::CtlColor(CTLCOLOR* colors)
{
    CEdit::CtlColor(colors);
    if (m_crText != CLR_NONE) {
        colors->text = m_crText;
    }
    if (m_crBk != CLR_NONE) {
        colors->bk = m_crBk;
        colors->brush = m_crBk;
    }
}

void CSkinEditGeneral::paintEvent(QPaintEvent* e)
{
    CEdit::paintEvent(e);
    if (m_crBorder == CLR_NONE)
        return;
    QPainter p(this);
    p.setPen(ColorFromRef(m_crBorder));
    p.setBrush(Qt::NoBrush);
    // A one-pixel outline covers one pixel more than the rectangle's width and height, so without
    // the -1 its right and bottom sides would fall outside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// Follows SetEditFont, which takes only a CEdit: null changes nothing, while a failed creation
// leaves m_font empty and the box's own font as it was.
BOOL CSkinComboBox::SetTextFont(const LOGFONTW* lf)
{
    if (!lf)
        return FALSE;
    m_font.DeleteObject();
    if (!m_font.CreateFontIndirect(lf))
        return FALSE;
    setFont(m_font.Font());
    return TRUE;
}

void HideCombo(QWidget* window)
{
    if (!window)
        return;
    window->setGeometry(0, 0, 0, 0);
    window->hide();
}
