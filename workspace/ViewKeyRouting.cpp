/*
 * Decides who acts on a key press, a wheel step or a window message: the focused widget, a hot key
 * of the preferences' profile, a fixed key or an accelerator row. The focus is read afresh at each
 * decision and compared with the controls handed to SetControls, so no field is recognised before
 * that call. Hot keys meet in OnHotKeyCommand, whether they come from PreTranslateMessage or as
 * WM_HOTKEY_COMMAND. Messages pass through OnMessage's fixed ids first and then the ids registered
 * by name; a true answer ends the routing.
 */
#include "ViewKeyRouting.h"
#include "LibraryAdding.h"
#include "ViewFrameAccuracy.h"
#include "ViewLibrary.h"
#include "ViewTelemetry.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>

#include "CommandTable.h"
#include "FileCaps.h"
#include "JoinManagerWindows.h"
#include "ViewMenus.h"
#include "VantorelAppView.h"  // the view's private messages
#include "WorkspaceCommands.h"
#include "WorkspaceTray.h"
#include "controls/SkinEdit.h"
#include "controls/SkinEditFrames.h"
#include "app/FrameCommands.h"
#include "app/ViewControls.h"
#include "core/Logger.h"
#include "medialib/MediaLibraryCtrlThumbnails.h"
#include "platform/win/Edit.h"
#include "platform/win/Keys.h"
#include "platform/win/Menu.h"
#include "platform/win/RegisteredMessages.h"

namespace {

// A composite control counts as focused when an inner widget, such as its edit, holds the focus.
// Either pointer may be null, which reads as not within. Qt's isAncestorOf stops at window
// borders, so a popup opened by the control does not count.
bool IsWithin(const QWidget* focus, const QWidget* control)
{
    return focus && control && (focus == control || control->isAncestorOf(focus));
}

// The keys the library grid knows, as it names them.
int GridKey(UINT vk)
{
    // Letter key codes equal their capital ASCII codes and Qt's letters run in the same order: 'C'
    // is 'A' + 2 and gives Qt::Key_A + 2, which is Qt::Key_C.
    if (vk >= 'A' && vk <= 'Z')
        return Qt::Key_A + static_cast<int>(vk - 'A');
    switch (vk) {
    case VK_LEFT: return Qt::Key_Left;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_UP: return Qt::Key_Up;
    case VK_DOWN: return Qt::Key_Down;
    case VK_DELETE: return Qt::Key_Delete;
    case VK_RETURN: return Qt::Key_Return;
    // Zero means the grid has no such key; PreTranslateMessage then routes the key as if the
    // library were not focused.
    default: return 0;
    }
}

// Standard text editing chords: a focused text field keeps them even where an accelerator of
// the frame shares the key.
bool IsEditingChord(UINT vk, bool ctrl, bool shift, bool alt)
{
    if (alt)
        return false;
    if (ctrl && (vk == 'A' || vk == 'C' || vk == 'V' || vk == 'X' || vk == 'Z'))
        return true;
    // Only the selecting and word-wise moves are claimed here. A plain arrow in a text field is no
    // chord, so an accelerator row bound to it can still match.
    return (ctrl || shift) && (vk == VK_LEFT || vk == VK_RIGHT || vk == VK_HOME || vk == VK_END);
}

// Sees the left clicks of the application before the clicked widget acts on them, after
// the click has given the focus to a widget that takes it.
class ClickWatch : public QObject {
public:
    explicit ClickWatch(std::function<void(QWidget*)> onClick) : m_onClick(std::move(onClick)) {}

protected:
    // An application-wide filter sees the events of all objects, and Qt delivers a press to the
    // native window object before the widget; the widget test keeps the cast valid.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton &&
            watched->isWidgetType())
            m_onClick(static_cast<QWidget*>(watched));
        // The click is only observed: returning true would keep it from the widget.
        return false;
    }

private:
    std::function<void(QWidget*)> m_onClick;
};

}  // namespace

// State holds references, so preferences, a tray or an input file that change after construction
// are seen here without another call. The links are called without a test, so each must be set.
CViewKeyRouting::CViewKeyRouting(CWnd& owner, CCommandTable& commands, CViewMenus& menus, CViewTelemetry& telemetry,
                                 CViewLibrary& library, CViewFrameAccuracy& accuracy, State state, Links links)
    : m_owner(owner),
      m_commands(commands),
      m_menus(menus),
      m_telemetry(telemetry),
      m_library(library),
      m_accuracy(accuracy),
      m_state(std::move(state)),
      m_links(std::move(links))
{
}

// May be called again with new controls; the click watch is installed once. Its callback holds
// this object, which is sound because the watch is owned here and Qt drops a destroyed filter by
// itself.
void CViewKeyRouting::SetControls(const RoutingControls& controls)
{
    m_controls = controls;
    if (!m_pClickWatch && qApp) {
        m_pClickWatch = std::make_unique<ClickWatch>([this](QWidget* clicked) { OnLeftButtonDown(clicked); });
        qApp->installEventFilter(m_pClickWatch.get());
    }
}

void CViewKeyRouting::OnLeftButtonDown(QWidget* clicked)
{
    QWidget* timeline = m_controls.timeline;
    QWidget* focus = QApplication::focusWidget();
    // A click in another window, such as a dialog, must not pull the focus back to the timeline.
    if (!timeline || !focus || !timeline->isVisible() || clicked->window() != focus->window())
        return;
    if (!IsTimeFieldFocused() && !IsSearchFieldFocused())
        return;
    // A click into the field itself (its caret, its spin buttons) leaves the keys there.
    const TimeFieldControls& f = m_controls.fields;
    // Focus and click must lie in the same field. With the focus in the search field and a click
    // on a button beside it, no pair matches and the timeline gets the keys. The casts give the
    // list one element type.
    for (const QWidget* field : {static_cast<const QWidget*>(f.position.data()), static_cast<const QWidget*>(f.fragmentStart.data()),
                                 static_cast<const QWidget*>(f.fragmentEnd.data()), static_cast<const QWidget*>(m_controls.coords.data()),
                                 static_cast<const QWidget*>(m_controls.altitude.data()),
                                 static_cast<const QWidget*>(m_controls.search.data())})
        if (IsWithin(focus, field) && IsWithin(clicked, field))
            return;
    timeline->setFocus(Qt::MouseFocusReason);
}

void CViewKeyRouting::BindCommands()
{
    m_commands.Bind(this, ID_PASTE_TIME, [this] { PasteTime(); });
}

// The coordinate and altitude fields count as well, so digits and editing keys stay with them too,
// although PasteTime does not serve them.
bool CViewKeyRouting::IsTimeFieldFocused() const
{
    const QWidget* focus = QApplication::focusWidget();
    for (const QWidget* field : m_controls.fields.All())
        if (IsWithin(focus, field))
            return true;
    return IsWithin(focus, m_controls.coords) || IsWithin(focus, m_controls.altitude);
}

bool CViewKeyRouting::IsSearchFieldFocused() const
{
    return IsWithin(QApplication::focusWidget(), m_controls.search);
}

bool CViewKeyRouting::IsLibraryFocused() const
{
    const CWnd* library = m_controls.library;
    return library && library->isVisible() && IsWithin(QApplication::focusWidget(), library);
}

// Tests the focused widget itself, not its parents: the line edit inside a spin box or combo box
// already matches as a QLineEdit. A combo box holding the focus itself counts only if it can be
// edited.
bool CViewKeyRouting::IsTextFieldFocused() const
{
    const QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return false;
    if (qobject_cast<const QLineEdit*>(focus) || qobject_cast<const CEdit*>(focus) ||
        qobject_cast<const QTextEdit*>(focus) || qobject_cast<const QPlainTextEdit*>(focus) ||
        qobject_cast<const QAbstractSpinBox*>(focus))
        return true;
    const auto* combo = qobject_cast<const QComboBox*>(focus);
    return combo && combo->isEditable();
}

// The order decides who wins: the library grid, then the focused field, the profile's hot keys,
// the fixed keys and last the accelerators. Moving a step changes which meaning a shared key has.
bool CViewKeyRouting::PreTranslateMessage(MSG* pMsg)
{
    // Windows reports a key pressed with Alt as WM_SYSKEYDOWN, so both messages are needed to see
    // every chord.
    const bool keyDown = pMsg->message == WM_KEYDOWN || pMsg->message == WM_SYSKEYDOWN;
    // The focused library takes its own keys first: its arrows move the selection, Delete
    // deletes the selected files and Ctrl+A selects every file, none of them a hot key there.
    if (keyDown && IsLibraryFocused()) {
        CMediaLibraryCtrlThumbnails* grid = m_library.GetLibraryGrid();
        Qt::KeyboardModifiers modifiers;
        if (GetKeyState(VK_SHIFT) < 0)
            modifiers |= Qt::ShiftModifier;
        if (GetKeyState(VK_CONTROL) < 0)
            modifiers |= Qt::ControlModifier;
        // Bit 29 of a key message's lParam is set while Alt is down.
        if (static_cast<uint32_t>(pMsg->lParam) & (1u << 29))
            modifiers |= Qt::AltModifier;
        const int key = GridKey(static_cast<UINT>(pMsg->wParam));
        if (grid && key && grid->PreTranslateKey(key, modifiers))
            return true;
    }
    const bool timeField = IsTimeFieldFocused();
    // Two separate answers: mayBeHotKey false bars the profile and the letter and zoom keys but
    // still lets accelerators match, while keyBelongsToField ends the routing at once so that the
    // widget gets the key.
    bool mayBeHotKey = true;
    bool keyBelongsToField = false;
    if (keyDown) {
        // A text field of the workspace (search, names, numbers) keeps letters, digits and
        // its editing chords; F1, Escape and the frame's other accelerators still act.
        if (!timeField && IsTextFieldFocused()) {
            mayBeHotKey = false;
            keyBelongsToField = IsEditingChord(static_cast<UINT>(pMsg->wParam), GetKeyState(VK_CONTROL) < 0,
                                               GetKeyState(VK_SHIFT) < 0,
                                               (static_cast<uint32_t>(pMsg->lParam) & (1u << 29)) != 0);
        }
        if (timeField) {
            const bool ctrl = GetKeyState(VK_CONTROL) < 0;
            const bool alt = (static_cast<uint32_t>(pMsg->lParam) & (1u << 29)) != 0;
            const auto vk = static_cast<UINT>(pMsg->wParam);
            // The standard editing chords stay with the field; Ctrl+V pastes a time through
            // its accelerator below.
            const bool editChord = ctrl && !alt && (vk == 'A' || vk == 'C' || vk == 'X' || vk == 'Z');
            // Ctrl+V in a time field becomes no hot key yet does not belong to the field either,
            // so it falls through to the accelerator and PasteTime. Ctrl+C is also an editing
            // chord and stops below.
            if (ctrl && (vk == 'C' || vk == 'V'))
                mayBeHotKey = false;
            // VK_LEFT to VK_DOWN are four consecutive codes, so the range covers all arrows.
            // Letters are absent: a plain A in a time field still reaches TranslateOwnKeys.
            const bool fieldKey = vk == VK_BACK || vk == VK_RETURN || vk == VK_HOME || vk == VK_END ||
                                  (vk >= VK_LEFT && vk <= VK_DOWN) || vk == VK_DELETE || (vk >= '0' && vk <= '9') ||
                                  (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9);
            if ((fieldKey && !ctrl && !alt) || editChord) {
                mayBeHotKey = false;
                keyBelongsToField = true;
            }
        }
    }
    if (keyBelongsToField)
        return false;
    // For a message that is no key press mayBeHotKey is still true, so the profile is asked about
    // it too.
    if (mayBeHotKey && m_state.preferences) {
        if (const WORD command = m_state.preferences->HotKeyCommandOf(*pMsg)) {
            // Nonzero means the command declined the key, which is then passed on by hand. The
            // message counts as taken either way, so nothing below handles it a second time.
            if (OnHotKeyCommand(command, pMsg->wParam) != 0)
                CCommonPreferencesDialog::PassDeclinedKey(*pMsg);
            return true;
        }
    }
    // Only WM_KEYDOWN gets here: Alt+A comes as WM_SYSKEYDOWN and cannot add a batch task.
    if (pMsg->message == WM_KEYDOWN && TranslateOwnKeys(*pMsg, mayBeHotKey))
        return true;
    if (keyDown) {
        bool handled = false;
        TranslateAccelerator(pMsg, &handled);
        if (handled)
            return true;
    }
    return false;
}

// Escape and F1 ignore mayBeHotKey and so work from inside text fields; the letter and zoom keys
// respect it.
bool CViewKeyRouting::TranslateOwnKeys(const MSG& msg, bool mayBeHotKey)
{
    const auto vk = static_cast<UINT>(msg.wParam);
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    // Outside full screen Escape is not taken and may still match an accelerator.
    if (vk == VK_ESCAPE && m_state.fullScreen) {
        m_commands.Run(IDC_LEAVE_FULLSCREEN_BUTTON);
        return true;
    }
    if (vk == VK_F1) {
        m_commands.Run(ID_HELP_TOPICS);
        return true;
    }
    if (vk == 'A' && mayBeHotKey && !ctrl && !shift) {
        // A missing item reads as grayed: the key is taken either way.
        if (m_menus.IsMenuItemEnabled(kControlMenu, ID_ADD_EDIT_AS_BATCH_TASK)) {
            m_commands.Run(ID_ADD_EDIT_AS_BATCH_TASK);
            m_owner.setFocus();
        }
        return true;
    }
    // The time field test matters for the numeric pad's plus and minus, which PreTranslateMessage
    // does not reserve for the field. Shift is not tested, so Shift+Up zooms in as well.
    if (mayBeHotKey && !IsTimeFieldFocused() && !ctrl) {
        if (vk == VK_UP || vk == VK_ADD) {
            m_commands.Run(ID_ZOOM_IN);
            return true;
        }
        if (vk == VK_DOWN || vk == VK_SUBTRACT) {
            m_commands.Run(ID_ZOOM_OUT);
            return true;
        }
    }
    return false;
}

// Writes handled only when a row takes the key, so the caller must set it to false first.
void CViewKeyRouting::TranslateAccelerator(MSG* pMsg, bool* handled)
{
    const bool alt = (static_cast<uint32_t>(pMsg->lParam) & (1u << 29)) != 0;
    const KeyChord chord {static_cast<WORD>(pMsg->wParam),
                          static_cast<WORD>((GetKeyState(VK_SHIFT) < 0 ? HOTKEYF_SHIFT : 0) |
                                            (GetKeyState(VK_CONTROL) < 0 ? HOTKEYF_CONTROL : 0) |
                                            (alt ? HOTKEYF_ALT : 0))};
    const CommandRow* row = FindAcceleratorRow(chord);
    if (!row)
        return;
    // Ctrl+C stays the text fields' copy: it clears the markers only outside them.
    if ((row->rules & CommandRule::NotInTextField) && IsTextFieldFocused())
        return;
    *handled = true;
    // The high word 1 marks the command as coming from an accelerator, by the WM_COMMAND
    // convention; the wheel sends 0 there.
    m_owner.SendMessage(WM_COMMAND, MAKEWPARAM(row->id, 1), 0);
}

// Returns 1 only when the focus is somewhere hot keys must not reach. A closed gate returns 0, so
// the key of a disabled command is swallowed instead of being typed or tried elsewhere.
LRESULT CViewKeyRouting::OnHotKeyCommand(WPARAM command, LPARAM virtualKey)
{
    const auto id = static_cast<UINT>(command);
    // These places are the view's own, so the edit test below does not decline keys for them.
    const bool ownField = IsTimeFieldFocused() || IsSearchFieldFocused() || IsLibraryFocused();
    if (!ownField) {
        QWidget* focus = QApplication::focusWidget();
        if (focus && (qobject_cast<CSkinEdit*>(focus) || qobject_cast<QLineEdit*>(focus)))
            return 1;
        // A dialog or floating window of the program has the focus.
        if (focus && focus != &m_owner && !m_owner.isAncestorOf(focus) && focus->window() != m_owner.window())
            return 1;
    }
    const CommandRow* row = FindCommandRow(id);
    // An id without a row gets no rules: it passes the gates, runs nothing and still uses up the
    // key. A set rule bit therefore proves that row is not null below.
    const uint32_t rules = row ? row->rules : 0;
    if ((rules & CommandRule::NeedsEditControls) && !m_menus.AreEditControlsEnabled())
        return 0;
    if ((rules & CommandRule::EditMenuGate) && !m_menus.IsMenuItemEnabled(row->StateMenu(), id))
        return 0;
    if ((rules & CommandRule::NotInTimeField) && IsTimeFieldFocused())
        return 0;
    if ((rules & CommandRule::KeyToTimeField) && IsTimeFieldFocused()) {
        // The field gets the key pressed, whichever the profile binds.
        MSG key {};
        key.message = WM_KEYDOWN;
        key.wParam = static_cast<WPARAM>(virtualKey);
        CCommonPreferencesDialog::PassDeclinedKey(key);
        return 0;
    }
    // The toggle id replaces the command only while the player runs; playerRunning is not asked
    // for rows without KeyToggles.
    if (rules & CommandRule::HotKey)
        m_commands.Run((rules & CommandRule::KeyToggles) && m_links.playerRunning() ? row->toggle : id);
    return 0;
}

void CViewKeyRouting::PasteTime()
{
    // The fragment end, the fragment start, then the position field.
    const TimeFieldControls& fields = m_controls.fields;
    for (CSkinEditFramesEx* f : {fields.fragmentEnd.data(), fields.fragmentStart.data(), fields.position.data()}) {
        if (f && IsWithin(QApplication::focusWidget(), f)) {
            // The paste goes to the edit window inside the field, since the frame around it is not
            // what holds the text.
            if (CWnd* edit = WndFromHandle(f->GetEditHwnd()))
                edit->SendMessage(WM_PASTE);
            return;
        }
    }
}

bool CViewKeyRouting::OnMouseWheel(UINT flags, short zDelta)
{
    if (m_state.inputFile.isEmpty())
        return false;
    // Any mode other than 0 and 1 leaves Ctrl and the wheel to the base class.
    const int stepMode = m_menus.GetSliderStepMode();
    if ((flags & MK_CONTROL) && (stepMode == 0 || stepMode == 1)) {
        // Key frames when that mode's K-frame positioning is checked or there is no video.
        const UINT kFrameItem = stepMode == 0 ? ID_SLIDER_KFRAME_POSITIONING : ID_MARKERS_KFRAME_POSITIONING;
        QAction* item = m_menus.Items().Item(kControlMenu, kFrameItem);
        // With video and the item unchecked, a zDelta of 120 sends ID_NEXT_FRAME; without video it
        // sends ID_NEXT_KFRAME. A missing item counts as unchecked, and each event makes one step
        // however large its delta.
        const bool keyFrames = (item && item->isChecked()) || !m_state.caps.hasVideo;
        const UINT command = keyFrames ? (zDelta > 0 ? ID_NEXT_KFRAME : ID_PREV_KFRAME) : (zDelta > 0 ? ID_NEXT_FRAME : ID_PREV_FRAME);
        m_owner.SendMessage(WM_COMMAND, MAKEWPARAM(command, 0), 0);
        return true;
    }
    return false;
}

bool CViewKeyRouting::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    *result = 0;
    switch (message) {
    case WM_HOTKEY_COMMAND:
        *result = OnHotKeyCommand(wParam, lParam);
        return true;
    case WM_HSCROLL:
        // While the warning is open the slider's messages are swallowed with result 1. Otherwise
        // the editing side sees them, its answer is dropped and they go on to the base class.
        if (m_menus.IsTimeFormatWarningOpen()) {
            *result = 1;
            return true;
        }
        m_links.editingMessage(message, wParam, lParam);
        break;
    case WM_LBUTTONDBLCLK:  // passed on by the full-screen window
        // The macros read the coordinates as signed, which keeps points left of or above the
        // origin correct.
        m_links.doubleClick(static_cast<UINT>(wParam), QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        return true;
    case WM_HELP:
        m_commands.Run(ID_HELP_TOPICS);
        return true;
    case WM_VIEW_TIME_FIELD_SET: {
        // The field names itself by its id.
        const auto fields = m_controls.fields.All();
        const auto field = std::find_if(fields.begin(), fields.end(), [wParam](const CSkinEditFramesEx* f) {
            return f && f->GetDlgCtrlID() == static_cast<int>(wParam);
        });
        // A field that is unknown, read-only or without a window changes nothing, but the message
        // still counts as taken.
        if (field != fields.end() && (*field)->HasWindow() && !(*field)->IsReadOnlyMode())
            m_links.editingMessage(message, wParam, lParam);
        return true;
    }
    case WM_VIEW_GPS_READOUT:
        // wParam carries the address of a 64-bit value that must stay valid during the call. Zero
        // skips the readout, yet the editing side is told in both cases.
        if (wParam)
            m_telemetry.UpdateGPSReadout(*reinterpret_cast<const int64_t*>(wParam), false);
        *result = m_links.editingMessage(message, wParam, lParam);
        return true;
    case WM_VIEW_APPFRAME_FILES_PENDING:
        m_library.LibraryAdding().OnFilesPending();
        return true;
    case WM_VIEW_FILE_LABEL_CMD:
    case WM_VIEW_RESTORE_GRAPHS: case WM_VIEW_ENGINE_ERROR: case WM_NOTIFY:
        *result = m_links.editingMessage(message, wParam, lParam);
        return true;
    case WM_MOVE: case WM_MOVING: case WM_VIEW_APPFRAME_MOVED:
        // Only observed here: the window still needs its default handling of a move.
        m_links.editingMessage(message, wParam, lParam);
        break;
    case WM_VIEW_MINIMIZE_TO_TRAY:
        m_state.tray->MinimizeToTray();
        return true;
    case WM_VIEW_APPFRAME_COMMAND:  // the frame's copy of a command of its menu
        m_commands.Run(LOWORD(wParam));
        return true;
    case WM_APPVIEW_CLOSE_APP:
        // The answer 1 goes back without waiting for the exit. The callback uses this object,
        // which must still exist when it runs.
        m_links.closeWhenReady([this] {
            g_Logger.Write(u"WM_APPVIEW_CLOSE_APP\r\n");
            m_links.exitProgram();
        });
        *result = 1;
        return true;
    default:
        break;
    }
    return OnRegisteredMessage(message, wParam, lParam, result);
}

// Registered ids are handed out at run time, so they cannot be case labels; the statics ask for
// each name once. The tray and the library get their turn first and may take a message before the
// comparisons below.
bool CViewKeyRouting::OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    static const UINT taskListCmd = RegisterWindowMessage(QStringLiteral("WM_TASKLIST_CMD"));
    static const UINT joinerCmd = RegisterWindowMessage(QStringLiteral("WM_JOINER_CMD"));
    static const UINT calculatorCmd = RegisterWindowMessage(QStringLiteral("WM_CALCULATOR_CMD"));
    if (m_state.tray->OnMessage(message, wParam, lParam))
        return true;
    if (message == taskListCmd) {
        m_menus.OnTaskListCommand(wParam, lParam);
        return true;
    }
    if (message == joinerCmd) {
        m_menus.OnJoinerMenuState(wParam, lParam);
        return true;
    }
    if (m_library.OnLibraryMessage(message, wParam, lParam, result))
        return true;
    static const UINT passedOn[] = {RegisterWindowMessage(QStringLiteral("WM_SMART_TRIMMING_CMD")),
                                    RegisterWindowMessage(QStringLiteral("WM_JOINERBAR_CMD"))};
    if (message == passedOn[0])
        m_accuracy.OnSmartTrimmingCommand();
    // Toggles only a visible bar, so this message can hide it but not open it.
    if (message == passedOn[1] && m_state.joinWindows->IsBarVisible())
        m_state.joinWindows->ToggleBar();  // the bar's own Close hides it
    // Both messages also go to the editing side, after the local step, and its answer becomes the
    // result.
    if (std::find(std::begin(passedOn), std::end(passedOn), message) != std::end(passedOn)) {
        *result = m_links.editingMessage(message, wParam, lParam);
        return true;
    }
    if (message == calculatorCmd) {
        m_commands.Run(ID_TIME_CALCULATOR);
        return true;
    }
    return false;
}
