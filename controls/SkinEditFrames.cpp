/*
 * Holds a media position as a REFERENCE_TIME and shows it as text in an edit box. Typed, deleted
 * and pasted text goes through DoParseTime to SetTime, which formats the time again and shows the
 * result, so the text follows the stored time. Keys, wheel and arrow buttons go through StepTime,
 * which finds the unit at the caret and lets ComputeStep move the time. Steps and pastes are
 * reported to the parent with WM_TIMEFIELD_NOTIFY at once, typed digits on Enter or when focus
 * leaves. The framed control passes that message on to its own parent and places the field and
 * arrows over a three-part skin.
 */
#include "SkinEditFrames.h"

#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <cmath>

#include "BitmapPainter.h"
#include "SkinEdit.h"
#include "SkinStatic.h"
#include "core/PathUtils.h"
#include "core/XMLLangTable.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Menu.h"
#include "resources/BitmapResources.h"

namespace {

struct MenuItem {
    UINT id;
    const char* text;
    const char* key;
};

// A row with id 0 stands for a separator, so a real command needs a nonzero id.
const MenuItem kTimeMenu[] = {
    {ID_COPY_TO_CLIPBOARD, "Copy To Clipboard\tCtrl + C", "spl_copy_to_clipboard"},
    {ID_PASTE_FROM_CLIPBOARD, "Past From Clipboard\tCtrl + V", "spl_past_from_clipboard"},
    {0, nullptr, nullptr},
    {ID_TIME_AND_FRAMES, "Time and frames", "spl_time_and_frames"},
    {ID_TIME_MODE, "Time", "spl_time_mode"},
    {0, nullptr, nullptr},
    {ID_SLIDER_KFRAME_POSITIONING, "Slider K-Frame Positioning", "spl_slider_k_frame_positioning"},
    {ID_MARKERS_KFRAME_POSITIONING, "Markers K-Frame Positioning", "spl_markers_k_frame_positioning"},
};

// Time of a text slice at a position, as the readers take them.
int64_t Slice(const QString& text, int pos, int len)
{
    // QString::mid gives a shorter or empty string when the position lies past the end, so short
    // text can be sliced before its length is checked.
    return ParseLeadingInteger(text.mid(pos, len));
}

int64_t WholeSeconds(const QString& text)
{
    // Reads hh, mm and ss at fixed columns 0, 3 and 6 without looking at the separators between
    // them. "01:02:03" gives (1 * 60 + 2) * 60 + 3 = 3723. Minutes or seconds above 59 simply
    // carry over.
    return SatAdd(SatMul(SatAdd(SatMul(Slice(text, 0, 2), 60), Slice(text, 3, 2)), 60), Slice(text, 6, 2));
}

} // namespace

std::unique_ptr<QMenu> LoadTimeFieldMenu()
{
    auto menu = std::make_unique<QMenu>();
    // The commands sit one level down, because users of this menu fetch its first pop-up and never
    // show the outer menu itself.
    QMenu* popup = menu->addMenu(QStringLiteral("Time"));
    for (const MenuItem& item : kTimeMenu) {
        if (!item.id) {
            popup->addSeparator();
            continue;
        }
        QAction* action = popup->addAction(QString::fromLatin1(item.text));
        SetActionCommandId(action, item.id);
        // The text set above is the built-in English one; the key stays on the action so that a
        // translation can be looked up for it later.
        action->setProperty("languageKey", QString::fromLatin1(item.key));
        if (item.id == ID_COPY_TO_CLIPBOARD)
            action->setIcon(LoadMenuIcon(kMenuIconCopy));
        else if (item.id == ID_PASTE_FROM_CLIPBOARD)
            action->setIcon(LoadMenuIcon(kMenuIconPaste));
    }
    return menu;
}

CSkinEditFrames::CSkinEditFrames(QWidget* parent) : CEdit(parent), m_pMenu(LoadTimeFieldMenu()) {}

CSkinEditFrames::~CSkinEditFrames() = default;

QString CSkinEditFrames::FormatTime(REFERENCE_TIME t, int mode) const
{
    // Mode 3 stands for the field's own current mode here. In DetectTimeFormat the same number
    // means that no format fits.
    if (mode == 3)
        mode = m_nTimeMode;
    if (mode != 0 && mode != 1)
        return QString();
    // Whole 64-bit milliseconds: a long recording never wraps round to a small time.
    const long long ms = std::max<REFERENCE_TIME>(t, 0) / kUnitsPerMs;
    // Mode 0 example: 3723004 ms has s = 3723 and is written as 01:02:03,004. Negative times, such
    // as the initial -1, were raised to zero above.
    long long s = ms / 1000;
    if (mode == 0)
        return QString::asprintf("%02lld:%02lld:%02lld,%03lld", s / 3600, (s % 3600) / 60, s % 60, ms % 1000);
    int frame = 0;
    // Without a source, with the source switched off, or at time 0, the frame part stays 00.
    if (m_pFrameSource && m_bUseFrameSource && t != 0) {
        int n = 0;
        if (SUCCEEDED(m_pFrameSource->GetFramesInSec(t, &n)))
            frame = n;
        // A time past the last picture of its second (a length, the end of a file) counts every
        // frame of the second: frame n is then in the next second, or nowhere at the end of the
        // file. It reads as the next second's start, never as a number the second does not hold.
        const REFERENCE_TIME second = s * kUnitsPerSecond;
        REFERENCE_TIME nth = 0, before = 0;
        // With 25 frames a second, a time of 4.999 s may count n = 25. Frame 25 of second 4 starts
        // at 5 s, so the text becomes 00:00:05;00. At the end of a file, frames n and n - 1 may
        // report the same time instead, which the second test catches.
        if (n > 0 && SUCCEEDED(m_pFrameSource->GetFrameTime(second, n, &nth))
            && (nth >= second + kUnitsPerSecond
                || (SUCCEEDED(m_pFrameSource->GetFrameTime(second, n - 1, &before)) && before == nth))) {
            ++s;
            frame = 0;
        }
    }
    return QString::asprintf("%02lld:%02lld:%02lld;%02d", s / 3600, (s % 3600) / 60, s % 60, frame);
}

// Turns text of a known format into a time, or returns -1 when the length does not fit or the mode
// is not 0, 1 or 2. Modes 0 and 1 accept extra characters at the end, while mode 2 wants exactly
// 11.
REFERENCE_TIME CSkinEditFrames::DoParseTime(int mode, const QString& text) const
{
    const int64_t seconds = WholeSeconds(text);
    switch (mode) {
    case 0:
        if (text.size() < 12)
            return -1;
        return SatMul(SatAdd(SatMul(seconds, 1000), Slice(text, 9, 3)), kUnitsPerMs);
    case 1: {
        if (text.size() < 11)
            return -1;
        REFERENCE_TIME t = SatMul(seconds, kUnitsPerSecond);
        REFERENCE_TIME frameTime = 0;
        // The frame number is limited to the int range before the cast. If there is no source or
        // it fails, the result is the start of the whole second, so 00:00:05;10 then reads as 5 s.
        if (m_pFrameSource && SUCCEEDED(m_pFrameSource->GetFrameTime(t, static_cast<int>(std::clamp<int64_t>(Slice(text, 9, 2), INT32_MIN, INT32_MAX)), &frameTime)))
            t = frameTime;
        return t;
    }
    case 2:
        if (text.size() != 11)
            return -1;
        // Mode 2 carries hundredths of a second, each worth 100000 units. "00:01:30.50" gives 90 *
        // 100 + 50 = 9050 hundredths, or 905000000 units.
        return SatMul(SatAdd(SatMul(seconds, 100), Slice(text, 9, 2)), 100000);
    default:
        return -1;
    }
}

// A comma selects mode 0, a semicolon mode 1 and neither of them mode 2; the chosen reader must
// also accept the text. The result 3 makes a following DoParseTime return -1, which is how
// PasteTime learns that nothing fits.
int CSkinEditFrames::DetectTimeFormat(const QString& text) const
{
    if (text.contains(u','))
        return DoParseTime(0, text) >= 0 ? 0 : 3;
    if (text.contains(u';'))
        return DoParseTime(1, text) >= 0 ? 1 : 3;
    return DoParseTime(2, text) >= 0 ? 2 : 3;
}

void CSkinEditFrames::ShowText(const QString& text)
{
    SetTextKeepSel(this, text);
}

void CSkinEditFrames::SetTime(REFERENCE_TIME t, BOOL force)
{
    // An unchanged time leaves the text alone. Pass force when the text must be rebuilt for the
    // same time, for example after SetTimeAndFrame showed a frame number of its own.
    if (!force && t == m_rtTime)
        return;
    m_rtTime = t;
    ShowText(FormatTime(t, m_nTimeMode));
}

// Shows a frame number the caller already knows, without asking the frame source. The text takes
// the frame form whatever the current mode is.
void CSkinEditFrames::SetTimeAndFrame(REFERENCE_TIME t, int frame)
{
    const long long s = std::max<REFERENCE_TIME>(t, 0) / kUnitsPerSecond;
    m_rtTime = t;
    ShowText(QString::asprintf("%02lld:%02lld:%02lld;%02d", s / 3600, (s % 3600) / 60, s % 60, frame));
}

void CSkinEditFrames::SetTimeMode(int mode)
{
    m_nTimeMode = mode;
    // The mask has as many places as the text of its mode: three digits for milliseconds, two for
    // frames. Another mode keeps the old mask and shows empty text, since FormatTime has no form
    // for it.
    if (mode == 0)
        m_strMask = QStringLiteral("hh:mm:ss;ddd");
    else if (mode == 1)
        m_strMask = QStringLiteral("hh:mm:ss;dd");
    ShowText(FormatTime(m_rtTime, m_nTimeMode));
}

// Returns the time one unit away from t, never below zero. A frame step that the source cannot
// answer returns t unchanged.
REFERENCE_TIME CSkinEditFrames::ComputeStep(REFERENCE_TIME t, QChar unit, int direction) const
{
    REFERENCE_TIME step = ClockStep(unit);
    switch (unit.unicode()) {
    case u'd':
        if (m_nTimeMode == 0) {
            step = kUnitsPerMs;
        } else if (m_nTimeMode == 1) {
            int n = 0;
            if (!m_pFrameSource || direction == 0 || FAILED(m_pFrameSource->GetFramesInSec(t, &n)))
                return t;
            // Frames need not be equally long, so the step asks for the time of the neighbouring
            // frame instead of adding a fixed amount. At 25 frames a second, 5.04 s is frame 1,
            // and a step up asks for frame 2 of second 5, giving 5.08 s. A step down from frame 0
            // asks for frame -1.
            n += direction > 0 ? 1 : -1;
            // Cuts the time down to its whole second, as GetFrameTime counts from there: 57000000
            // units (5.7 s) become 50000000.
            const REFERENCE_TIME secondStart = static_cast<REFERENCE_TIME>(std::trunc(static_cast<double>(t) / kUnitsPerSecond)) * kUnitsPerSecond;
            REFERENCE_TIME frameTime = 0;
            if (FAILED(m_pFrameSource->GetFrameTime(secondStart, n, &frameTime)))
                return t;
            return std::max<REFERENCE_TIME>(frameTime, 0);
        }
        break;
    default: break;
    }
    if (direction > 0)
        t = SatAdd(t, step);
    else if (direction < 0)
        t = SatAdd(t, -step);
    return std::max<REFERENCE_TIME>(t, 0);
}

bool CSkinEditFrames::StepTime(int direction, bool selectUnit)
{
    QChar unit;
    // If no unit is found at the caret, there is nothing to step and the time stays as it is.
    if (!StepUnitAtCaret(this, m_strMask, direction, &unit))
        return false;
    const REFERENCE_TIME t = ComputeStep(m_rtTime, unit, direction);
    // The unit is selected before the text changes, so that ShowText can carry the selection over
    // and the next step hits the same unit.
    if (selectUnit)
        SelectUnitAtCaret(this, m_strMask);
    SetTime(t, FALSE);
    return true;
}

// Posts the message, so the parent handles it after the current key, wheel or focus event is
// finished. OnArrowPushed sends it instead and returns only once the parent has dealt with it.
void CSkinEditFrames::Notify()
{
    if (CWnd* parent = GetParent())
        parent->PostMessage(WM_TIMEFIELD_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID()), 0);
}

// Returns true when the key is used up and must not reach the base edit, which would otherwise
// change the masked text itself.
bool CSkinEditFrames::OnKeyDown(UINT vk)
{
    // The edited text is not shown directly. It is parsed and formatted again, so 00:75:00,000
    // would come back as 01:15:00,000.
    const ShowTimeText show = [this](const QString& text) { SetTime(DoParseTime(m_nTimeMode, text), FALSE); };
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
        Notify();
        return true;
    case VK_INSERT: return true;
    case VK_CONTROL: m_bCtrlDown = true; return false;
    default: break;
    }
    // The clipboard keys are posted as messages and come back through WindowProc. Cut is handled
    // there like copy, because the field always keeps its full text.
    if (m_bCtrlDown && (vk == 'C' || vk == 'V' || vk == 'X')) {
        PostMessage(vk == 'C' ? WM_COPY : vk == 'V' ? WM_PASTE : WM_CUT);
        return true;
    }
    return false;
}

// Only the digits 0 to 9 reach the text. WindowProc passes no character on to the base edit, so
// everything else is dropped here.
void CSkinEditFrames::OnChar(QChar ch)
{
    if (ch.unicode() == 0x08 || ch == u'&') {
        // Only clears the selection; the deletion for Backspace has already been done in
        // OnKeyDown.
        SetSel(-1, 0);
        SendMessage(EM_SCROLLCARET);
        return;
    }
    if (ch >= u'0' && ch <= u'9')
        TypeTimeDigit(this, m_strMask, ch, [this](const QString& text) { SetTime(DoParseTime(m_nTimeMode, text), FALSE); });
}

LRESULT CSkinEditFrames::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KEYDOWN:
        if (OnKeyDown(static_cast<UINT>(wParam)))
            return 0;
        break;
    case WM_KEYUP:
        if (wParam == VK_CONTROL)
            m_bCtrlDown = false;
        break;
    case WM_CHAR:
        OnChar(QChar(static_cast<char16_t>(wParam)));
        return 0;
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

BOOL CSkinEditFrames::PreTranslateMessage(MSG* pMsg)
{
    // Enter reports the time and then still travels on, so a dialog can react to it as usual.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN)
        Notify();
    return CEdit::PreTranslateMessage(pMsg);
}

BOOL CSkinEditFrames::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case ID_COPY_TO_CLIPBOARD: CopyToClipboard(); return TRUE;
    case ID_PASTE_FROM_CLIPBOARD: PasteTime(); return TRUE;
    case ID_SLIDER_KFRAME_POSITIONING:
    case ID_MARKERS_KFRAME_POSITIONING:
        // Goes to the parent's parent: inside the framed control the direct parent is only the
        // frame, and the window above it receives the command.
        if (CWnd* parent = GetParent(); parent && parent->GetParent())
            parent->GetParent()->SendMessage(WM_COMMAND, LOWORD(wParam), 0);
        return TRUE;
    case ID_TIME_AND_FRAMES:
    case ID_TIME_MODE:
        // The main window switches the mode of every time field.
        if (auto* top = qobject_cast<CWnd*>(window()); top && top != this)
            top->SendMessage(WM_COMMAND, wParam, lParam);
        return TRUE;
    default: return CEdit::OnCommand(wParam, lParam);
    }
}

void CSkinEditFrames::CopyToClipboard()
{
    SetClipboardText(GetWindowText());
}

void CSkinEditFrames::PasteTime()
{
    QString text;
    if (!GetClipboardText(&text))
        return;
    text = text.trimmed();
    // A single foreign character rejects the whole text, before any format is tried.
    for (const QChar c : text)
        if (!c.isDigit() && !IsTimeSeparator(c))
            return;
    const REFERENCE_TIME t = DoParseTime(DetectTimeFormat(text), text);
    if (t >= 0)
        SetTime(t, FALSE);
    Notify();
}

void CSkinEditFrames::OnArrowPushed(int step)
{
    // The button's step, 1 or -1, serves as the direction.
    StepTime(step, true);
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_TIMEFIELD_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID()), 0);
}

void CSkinEditFrames::SetReadOnlyMode(BOOL readOnly)
{
    m_bReadOnly = readOnly;
    if (QMenu* popup = FirstPopup(m_pMenu.get())) {
        for (UINT id : {ID_COPY_TO_CLIPBOARD, ID_PASTE_FROM_CLIPBOARD})
            if (QAction* a = FindMenuCommand(popup, id))
                a->setEnabled(!readOnly);
    }
    update();
}

void CSkinEditFrames::SetBkColors(COLORREF normal, COLORREF readOnly)
{
    m_crBk = normal;
    m_crBkReadOnly = readOnly;
    m_bBrush = true;
    update();
}

void CSkinEditFrames::SetTextColors(COLORREF normal, COLORREF readOnly)
{
    m_crText = normal;
    m_crTextReadOnly = readOnly;
    update();
}

BOOL CSkinEditFrames::SetTextFont(const LOGFONTW* lf)
{
    return SetEditFont(this, &m_font, lf);
}

void CSkinEditFrames::SetToolTipText(const QString& text)
{
    // The first call creates the tip and adds the field to it; later calls only replace the text.
    if (m_tooltip.IsCreated()) {
        m_tooltip.UpdateTipText(text, this);
        return;
    }
    if (m_tooltip.Create(this) && m_tooltip.AddTool(this, text))
        m_tooltip.Activate(TRUE);
}

void CSkinEditFrames::CtlColor(CTLCOLOR* colors)
{
    colors->text = m_bReadOnly ? m_crTextReadOnly : m_crText;
    colors->bk = m_bReadOnly ? m_crBkReadOnly : m_crBk;
    // CLR_NONE applies until SetBkColors has been called once.
    colors->brush = m_bBrush ? m_crBk : CLR_NONE;
}

void CSkinEditFrames::OnContextMenu(CWnd*, QPoint screenPoint)
{
    QMenu* popup = FirstPopup(m_pMenu.get());
    if (!popup)
        return;
    // States are copied each time the menu opens, so its entries agree with the main menu at that
    // moment.
    if (m_pMainMenu) {
        TranslateMenu(popup);
        CopyMenuStates(m_pMainMenu, 4, popup, {ID_SLIDER_KFRAME_POSITIONING, ID_MARKERS_KFRAME_POSITIONING});
        CopyMenuStates(m_pMainMenu, 2, popup, {ID_TIME_AND_FRAMES, ID_TIME_MODE});
    }
    TrackPopupMenu(popup, screenPoint, this);
}

BOOL CSkinEditFrames::OnMouseWheel(UINT, short zDelta, QPoint)
{
    // Only the sign of the wheel movement counts: one event makes one step, however large its
    // delta is.
    if (zDelta > 0)
        StepTime(1, true);
    else if (zDelta < 0)
        StepTime(-1, true);
    Notify();
    return TRUE;
}

void CSkinEditFrames::OnSetFocus(CWnd* pOldWnd)
{
    // A read-only field gives the focus away at once and skips both the notification and the base
    // handling.
    if (m_bReadOnly) {
        if (QWidget* parent = parentWidget())
            parent->setFocus(Qt::OtherFocusReason);
        else
            clearFocus();
        return;
    }
    Notify();
    // Remembered so that OnKillFocus reports only a time that differs from the one found on entry.
    m_rtTimeAtFocus = m_rtTime;
    CEdit::OnSetFocus(pOldWnd);
}

void CSkinEditFrames::OnKillFocus(CWnd* pNewWnd)
{
    if (m_rtTime != m_rtTimeAtFocus)
        Notify();
    CEdit::OnKillFocus(pNewWnd);
}

// ---------------------------------------------------------------------------------------------

CSkinEditFramesEx::CSkinEditFramesEx(QWidget* parent) : CWnd(parent) {}

CSkinEditFramesEx::~CSkinEditFramesEx() = default;

int CSkinEditFramesEx::OnCreate()
{
    if (!m_field.CreateEdit(ES_CENTER, QRect(0, 0, width(), height()), this, static_cast<UINT>(GetDlgCtrlID())))
        return -1;
    // The field's menu copies its states from the menu of the window two levels above this frame.
    if (CWnd* parent = GetParent())
        m_field.SetMainMenu(GetWindowMenu(parent->GetParent()));
    m_btnIncrement.Create(this, QRect(), 1);
    m_btnDecrement.Create(this, QRect(), 2);
    m_btnIncrement.SetTooltipText(GetLanguageString(QStringLiteral("spl_increment_value"), QStringLiteral("Increment Value")));
    m_btnDecrement.SetTooltipText(GetLanguageString(QStringLiteral("spl_decrement_value"), QStringLiteral("Decrement Value")));
    for (CButtonScroll* b : {&m_btnIncrement, &m_btnDecrement}) {
        // A click on either button calls OnArrowPushed on the field. The buttons take no focus, so
        // the caret stays in the field and still marks the unit to step.
        b->SetCallback(&m_field);
        b->SetOwner(&m_field);
        b->setFocusPolicy(Qt::NoFocus);
    }
    m_btnIncrement.SetStep(1);
    m_btnDecrement.SetStep(-1);
    RecalcLayout();
    return 0;
}

LRESULT CSkinEditFramesEx::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMEFIELD_NOTIFY) {
        // The message is passed on with this frame's id, so the owner deals with one control and
        // need not know the inner field.
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_TIMEFIELD_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID()), lParam);
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CSkinEditFramesEx::SetTimeMode(int mode)
{
    if (!m_field.HasWindow())
        return FALSE;
    m_field.SetTimeMode(mode);
    return TRUE;
}

void CSkinEditFramesEx::SetReadOnlyMode(BOOL readOnly)
{
    m_field.SetReadOnlyMode(readOnly);
    // Buttons that have no window yet are skipped.
    for (CButtonScroll* b : {&m_btnIncrement, &m_btnDecrement})
        if (b->HasWindow())
            b->EnableWindow(!readOnly);
    update();
}

void CSkinEditFramesEx::SetBkColors(COLORREF normal, COLORREF readOnly)
{
    if (m_field.HasWindow())
        m_field.SetBkColors(normal, readOnly);
}

void CSkinEditFramesEx::SetTextColors(COLORREF normal, COLORREF readOnly)
{
    if (m_field.HasWindow())
        m_field.SetTextColors(normal, readOnly);
}

BOOL CSkinEditFramesEx::SetTextFont(const LOGFONTW* lf)
{
    return m_field.HasWindow() ? m_field.SetTextFont(lf) : FALSE;
}

BOOL CSkinEditFramesEx::SetToolTipText(const QString& text)
{
    if (!m_field.HasWindow())
        return FALSE;
    m_field.SetToolTipText(text);
    return TRUE;
}

BOOL CSkinEditFramesEx::EnableWindow(BOOL enable)
{
    const BOOL wasDisabled = m_field.EnableWindow(enable);
    const int end = static_cast<int>(m_field.GetWindowText().size());
    // Puts the caret at the end of the text and scrolls it into view after each change of state.
    m_field.SetSel(end, end);
    m_field.SendMessage(EM_SCROLLCARET);
    if (m_btnIncrement.HasWindow() && m_btnDecrement.HasWindow()) {
        m_btnIncrement.EnableWindow(enable);
        m_btnDecrement.EnableWindow(enable);
    }
    return wasDisabled;
}

// Stores the three widths for later SetBkBitmap calls, which give only an id. Nothing is laid out
// or repainted here, so new edge widths count from the next RecalcLayout.
void CSkinEditFramesEx::SetBkBitmapParts(UINT id, int left, int middle, int right)
{
    m_nLeftWidth = left;
    m_nMiddleWidth = middle;
    m_nRightWidth = right;
    m_skin.Cut(id, left, middle, right);
    m_nBkId = id;
}

void CSkinEditFramesEx::SetBkBitmap(UINT id)
{
    if (id == m_nBkId)
        return;
    m_skin.Cut(id, m_nLeftWidth, m_nMiddleWidth, m_nRightWidth);
    m_nBkId = id;
    update();
}

void CSkinEditFramesEx::SetArrowBitmaps(UINT incrementId, UINT decrementId)
{
    m_nIncrementId = incrementId;
    m_nDecrementId = decrementId;
    m_btnIncrement.SetBitmaps(incrementId, FALSE);
    m_btnDecrement.SetBitmaps(decrementId, FALSE);
    // The layout depends on the size of the button images, so it must follow the change of
    // bitmaps.
    RecalcLayout();
}

void CSkinEditFramesEx::SetLayoutFlags(int flags)
{
    // Fills in a missing choice in each group: 0 becomes 2 | 8 = 10, and 1 becomes 9. RecalcLayout
    // can then rely on a side and a text width being set.
    if (!(flags & (1 | 2 | 4)))
        flags |= 2;
    if (!(flags & (8 | 0x10)))
        flags |= 8;
    m_nFlags = flags;
    RecalcLayout();
}

void CSkinEditFramesEx::resizeEvent(QResizeEvent* e)
{
    CWnd::resizeEvent(e);
    RecalcLayout();
    update();
}

void CSkinEditFramesEx::RecalcLayout()
{
    if (!m_field.HasWindow())
        return;
    const int W = width();
    const int H = height();
    const int lw = m_skin.LeftWidth();
    const int rw = m_skin.RightWidth();
    const int bw = m_btnDecrement.GetFrameWidth();
    const int bh = m_btnIncrement.GetFrameHeight();
    // With flag 0x10 the buttons are centred near their image height: H = 20 and bh = 11 give off
    // = 4, so they run from 4 to 16. Otherwise they fill the whole height.
    int off = (H - bh - 1) / 2;
    int top = off;
    int bottom = H - off;
    if (!(m_nFlags & 0x10)) {
        top = 0;
        bottom = H;
    }
    // Flag 4 puts one button at each end and wins over flags 1 and 2. With lw = rw = 14, bw = 10,
    // gap 2 and W = 200, decrement starts at 2 and increment at 188.
    if (m_nFlags & 4) {
        m_field.setGeometry(QRect(QPoint(lw, m_nTextOffsetY), QPoint(W - rw - 1, H - 5 - 1)));
        m_btnDecrement.setGeometry(lw - m_nGap - bw, top, bw, bottom - top);
        m_btnIncrement.setGeometry(W - rw + m_nGap, top, bw, bottom - top);
    } else {
        // Both buttons on one side; with flag 8 the text keeps the whole width.
        const bool left = (m_nFlags & 1) != 0;
        const int room = (m_nFlags & 8) ? 0 : 2 * bw + m_nGap;
        const int textLeft = lw + m_nTextOffsetX + (left ? room : 0);
        const int textRight = W - rw - (left ? 0 : room);
        m_field.setGeometry(QRect(QPoint(textLeft, m_nTextOffsetY), QPoint(textRight - 1, H - 5 - 1)));
        // Decrement stands left of increment on either side. With W = 200, rw = 4 and bw = 10, the
        // right-hand pair starts at 176 and 186.
        const int x0 = left ? lw : W - rw - 2 * bw;
        m_btnDecrement.setGeometry(x0, top, bw, bottom - top);
        m_btnIncrement.setGeometry(x0 + bw, top, bw, bottom - top);
    }
    m_field.update();
    m_btnIncrement.update();
    m_btnDecrement.update();
}

void CSkinEditFramesEx::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    m_skin.Draw(&p, width());
}
