// How commands, keys and private messages reach the workspace view.
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <tuple>

#include "VantorelAppView.h"
#include "BatchManagerWindow.h"
#include "JoinManagerWindows.h"
#include "WorkspaceTray.h"
#include "controls/MessageBoxes.h"
#include "controls/SkinEdit.h"
#include "controls/SkinEditFrames.h"
#include "core/Logger.h"
#include "core/XMLLangTable.h"
#include "platform/win/Edit.h"
#include "platform/win/Keys.h"
#include "platform/win/Menu.h"
#include "platform/win/RegisteredMessages.h"
#include "prefs/CommonPreferencesDialog.h"

namespace {

bool IsWithin(const QWidget* focus, const QWidget* control)
{
    return focus && control && (focus == control || control->isAncestorOf(focus));
}

}  // namespace

bool CVantorelAppView::IsTimeFieldFocused() const
{
    const QWidget* focus = QApplication::focusWidget();
    for (int id : {IDC_POSITION_FIELD, IDC_FRAGMENT_START_FIELD, IDC_FRAGMENT_END_FIELD, IDC_GPS_COORDS_FIELD,
                   IDC_ALTITUDE_FIELD})
        if (IsWithin(focus, GetControl(id)))
            return true;
    return false;
}

bool CVantorelAppView::IsSearchFieldFocused() const
{
    return IsWithin(QApplication::focusWidget(), GetControl(IDC_SEARCH_FIELD));
}

bool CVantorelAppView::IsLibraryFocused() const
{
    const CWnd* library = GetControl(IDC_MEDIA_LIBRARY);
    return library && library->isVisible() && IsWithin(QApplication::focusWidget(), library);
}

bool CVantorelAppView::IsTextFieldFocused() const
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

BOOL CVantorelAppView::PreTranslateMessage(MSG* pMsg)
{
    const bool keyMessage = pMsg->message >= WM_KEYDOWN && pMsg->message <= WM_SYSCHAR;
    const bool timeField = IsTimeFieldFocused();
    // A text field of the workspace (search, names, numbers) keeps every key, editing keys
    // and letters alike; only the time fields share some keys with the hot keys below.
    if (keyMessage && !timeField && IsTextFieldFocused())
        return CShellView::PreTranslateMessage(pMsg);
    bool mayBeHotKey = true;
    bool keyBelongsToField = false;
    if (pMsg->message == WM_KEYDOWN || pMsg->message == WM_SYSKEYDOWN) {
        if (IsSearchFieldFocused())
            mayBeHotKey = false;
        if (timeField) {
            const bool ctrl = GetKeyState(VK_CONTROL) < 0;
            const bool alt = (static_cast<uint32_t>(pMsg->lParam) & (1u << 29)) != 0;
            const auto vk = static_cast<UINT>(pMsg->wParam);
            // The standard editing chords stay with the field; Ctrl+V pastes a time through
            // its accelerator below.
            const bool editChord = ctrl && !alt && (vk == 'A' || vk == 'C' || vk == 'X' || vk == 'Z');
            if (ctrl && (vk == 'C' || vk == 'V'))
                mayBeHotKey = false;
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
        return CShellView::PreTranslateMessage(pMsg);
    // Delete in the library deletes its selected files, not the timeline's markers.
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_DELETE && IsLibraryFocused() && m_pLibraryGrid &&
        m_pLibraryGrid->PreTranslateKey(Qt::Key_Delete, Qt::NoModifier))
        return TRUE;
    if (mayBeHotKey && !keyBelongsToField && m_pPreferences && m_pPreferences->TranslateHotKey(this, pMsg))
        return TRUE;

    if (pMsg->message == WM_KEYDOWN) {
        const auto vk = static_cast<UINT>(pMsg->wParam);
        const bool ctrl = GetKeyState(VK_CONTROL) < 0;
        const bool shift = GetKeyState(VK_SHIFT) < 0;
        if (vk == VK_ESCAPE && m_bFullScreen) {
            m_Commands.Run(IDC_LEAVE_FULLSCREEN_BUTTON);
            return TRUE;
        }
        if (vk == VK_F1) {
            m_Commands.Run(ID_HELP_TOPICS);
            return TRUE;
        }
        if (vk == 'A' && mayBeHotKey && !ctrl && !shift) {
            // A missing item reads as grayed: the key is taken either way.
            if (IsMenuItemEnabled(kControlMenu, ID_ADD_EDIT_AS_BATCH_TASK)) {
                m_Commands.Run(ID_ADD_EDIT_AS_BATCH_TASK);
                setFocus();
            }
            return TRUE;
        }
        if (mayBeHotKey && !IsTimeFieldFocused() && !ctrl) {
            if (vk == VK_UP || vk == VK_ADD) {
                m_Commands.Run(ID_ZOOM_IN);
                return TRUE;
            }
            if (vk == VK_DOWN || vk == VK_SUBTRACT) {
                m_Commands.Run(ID_ZOOM_OUT);
                return TRUE;
            }
        }
    }
    if (pMsg->message == WM_KEYDOWN || pMsg->message == WM_SYSKEYDOWN) {
        bool handled = false;
        TranslateAccelerator(pMsg, &handled);
        if (handled)
            return TRUE;
    }
    return CShellView::PreTranslateMessage(pMsg);
}

void CVantorelAppView::TranslateAccelerator(MSG* pMsg, bool* handled)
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
    SendMessage(WM_COMMAND, MAKEWPARAM(row->id, 1), 0);
}

LRESULT CVantorelAppView::OnHotKeyCommand(WPARAM command, LPARAM virtualKey)
{
    const auto id = static_cast<UINT>(command);
    const bool ownField = IsTimeFieldFocused() || IsSearchFieldFocused() || IsLibraryFocused();
    if (!ownField) {
        QWidget* focus = QApplication::focusWidget();
        if (focus && (qobject_cast<CSkinEdit*>(focus) || qobject_cast<QLineEdit*>(focus)))
            return 1;
        // A dialog or floating window of the program has the focus.
        if (focus && focus != this && !isAncestorOf(focus) && focus->window() != window())
            return 1;
    }
    const CommandRow* row = FindCommandRow(id);
    const uint32_t rules = row ? row->rules : 0;
    if ((rules & CommandRule::NeedsEditControls) && !m_bEditControlsEnabled)
        return 0;
    if ((rules & CommandRule::EditMenuGate) && !IsMenuItemEnabled(row->StateMenu(), id))
        return 0;
    if ((rules & CommandRule::NotInTimeField) && IsTimeFieldFocused())
        return 0;
    if ((rules & CommandRule::KeyToTimeField) && IsTimeFieldFocused()) {
        if (QWidget* focus = QApplication::focusWidget()) {
            QKeyEvent key(QEvent::KeyPress, virtualKey == VK_LEFT ? Qt::Key_Left : Qt::Key_Right, Qt::NoModifier);
            QApplication::sendEvent(focus, &key);
        }
        return 0;
    }
    if (rules & CommandRule::HotKey)
        m_Commands.Run((rules & CommandRule::KeyToggles) && m_pParts->IsPlayerRunning() ? row->toggle : id);
    return 0;
}

BOOL CVantorelAppView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    RunCommand(LOWORD(wParam));
    return TRUE;
}

void CVantorelAppView::BindOwnCommands()
{
    const auto bind = [this](UINT id, CCommandTable::Handler handler) { m_Commands.Bind(this, id, std::move(handler)); };
    bind(IDC_SAVE_DROPDOWN, [this] { OnSaveMenuButton(); });
    bind(IDC_CUT_OUT_DROPDOWN, [this] { OnCutOutMenuButton(); });
    bind(IDC_MARKER_MODE_DROPDOWN, [this] { OnMarkerModeButton(); });
    // The cut-out menu's choice becomes the button shown, then runs.
    for (auto [item, choice, command] : {std::tuple{ID_CUT_OUT_MENU_SELECTED, 0, ID_CUT_OUT_SELECTED_FRAGMENT},
                                         std::tuple{ID_CUT_OUT_MENU_PREVIOUS, 1, ID_CUT_OUT_PREVIOUS_FRAGMENT}})
        bind(item, [this, choice, command] {
            ShowCutOutButton(choice);
            m_Commands.Run(command);
        });
    bind(ID_SHOW_PROGRAM, [this] { m_pTray->RestoreFromTray(); });
    bind(ID_SHOW_PROGRESS, [this] { m_pTray->ShowProgress(); });
    bind(ID_EXIT_PROGRAM, [this] { OnExitProgram(); });
    bind(ID_TOGGLE_INFO_PANEL, [this] { OnToggleInfoPanel(); });
    bind(ID_TOGGLE_MAP_PANEL, [this] { OnToggleMapPanel(); });
    bind(ID_TOGGLE_SENSORS_PANEL, [this] { OnToggleSensorsPanel(); });
    bind(ID_PASTE_TIME, [this] { PasteTime(); });
    bind(IDC_CAMERA_TABS, [this] { OnCameraSelected(GetSelectedCamera()); });
    bind(ID_SHOW_BATCH_MANAGER, [this] { m_pBatchWindow->Show(); });
    // Empty handlers: the commands exist, and do nothing.
    for (UINT id : {UINT(IDC_CALC_SIZE_BUTTON), ID_CTRL_B_UNUSED,
                    UINT(IDC_VIDEO_ZOOM_IN_BUTTON), UINT(IDC_VIDEO_ZOOM_OUT_BUTTON)})
        bind(id, [] {});
    BindLibraryCommands();
    BindLibraryAddCommands();
    BindLayoutCommands();
    m_pTools->BindCommands(m_Commands);
}

void CVantorelAppView::PasteTime()
{
    // The fragment end, the fragment start, then the position field.
    for (int field : {IDC_FRAGMENT_END_FIELD, IDC_FRAGMENT_START_FIELD, IDC_POSITION_FIELD}) {
        auto* f = qobject_cast<CSkinEditFramesEx*>(GetControl(field));
        if (f && IsWithin(QApplication::focusWidget(), f)) {
            if (CWnd* edit = WndFromHandle(f->GetEditHwnd()))
                edit->SendMessage(WM_PASTE);
            return;
        }
    }
}

BOOL CVantorelAppView::OnMouseWheel(UINT flags, short zDelta, QPoint screenPoint)
{
    if (m_strInputFileName.isEmpty())
        return CShellView::OnMouseWheel(flags, zDelta, screenPoint);
    const int stepMode = m_TimelineHost.GetSliderStepMode();
    if ((flags & MK_CONTROL) && (stepMode == 0 || stepMode == 1)) {
        // Key frames when that mode's K-frame positioning is checked or there is no video.
        const UINT kFrameItem = stepMode == 0 ? ID_SLIDER_KFRAME_POSITIONING : ID_MARKERS_KFRAME_POSITIONING;
        QAction* item = GetControlMenu() ? FindMenuCommand(GetControlMenu(), kFrameItem) : nullptr;
        const bool keyFrames = (item && item->isChecked()) || !m_FileCaps.hasVideo;
        const UINT command = keyFrames ? (zDelta > 0 ? ID_NEXT_KFRAME : ID_PREV_KFRAME) : (zDelta > 0 ? ID_NEXT_FRAME : ID_PREV_FRAME);
        SendMessage(WM_COMMAND, MAKEWPARAM(command, 0), 0);
        return TRUE;
    }
    return CShellView::OnMouseWheel(flags, zDelta, screenPoint);
}

void CVantorelAppView::OnFrameCommand(UINT id)
{
    if (!GetFrameMenu())
        return;
    auto flip = [](QMenu* menu, UINT item) {
        QAction* a = menu ? FindMenuCommand(menu, item) : nullptr;
        if (a) {
            a->setCheckable(true);
            a->setChecked(!a->isChecked());
        }
        return a && a->isChecked();
    };
    switch (id) {
    case ID_SLIDER_KFRAME_POSITIONING: case ID_MARKERS_KFRAME_POSITIONING:
        // The switch is a step of the open file's history.
        m_pParts->OnKeyFramePositioningSwitched(id, !flip(GetControlMenu(), id));
        StoreSettings();
        break;
    case ID_IGNORE_TRIMMING_ERRORS: {
        // The check mark rules this run; the next starts keep the option only when asked to.
        bool keep = false;
        if (flip(GetSubMenu(kControlMenu), id)) {
            CDlgYesNo box(this);
            box.m_strMessageText = Lang("spl_question_value_in_new_program",
                                        "Would you like the value to be set in new program starts ?\nIt is not recommended.");
            box.m_strCaption = QString::fromUtf16(kProductFullName);
            keep = box.DoModal() == IDYES;
        }
        UpdateSettings([keep](ViewSettings& o) { o.IgnoreTrimErrors = keep ? 1 : 0; });
        StoreSettings();
        break;
    }
    case ID_INDEX_LIBRARY_MPEG2:
        RunCommand(id);
        break;
    case ID_TIME_AND_FRAMES: case ID_TIME_MODE: {
        for (UINT item : {ID_TIME_AND_FRAMES, ID_TIME_MODE}) {
            if (QAction* a = GetSubMenu(kViewMenu) ? FindMenuCommand(GetSubMenu(kViewMenu), item) : nullptr) {
                a->setCheckable(true);
                a->setChecked(item == id);
            }
        }
        RunCommand(id);
        StoreSettings();
        break;
    }
    case ID_SHOW_FRAME_THUMBNAILS: {
        const bool on = flip(GetSubMenu(kViewMenu), id);
        ShowButtonById(IDC_THUMBNAILS_ON_BUTTON, on);
        ShowButtonById(IDC_THUMBNAILS_OFF_BUTTON, !on);
        RunCommand(id);
        break;
    }
    case ID_SHOW_AUDIO_CURVE: {
        const bool on = flip(GetSubMenu(kViewMenu), id);
        ShowButtonById(IDC_AUDIO_CURVE_ON_BUTTON, on);
        ShowButtonById(IDC_AUDIO_CURVE_OFF_BUTTON, !on);
        RunCommand(id);
        break;
    }
    case ID_SHOW_FORMAT_SWITCH_WARNINGS:
        // The item sits in the Tools menu; its check is found wherever the menu puts it.
        flip(GetFrameMenu(), id);
        StoreSettings();
        break;
    case ID_TOGGLE_INFO_PANEL: OnToggleInfoPanel(); break;
    case ID_TOGGLE_MAP_PANEL: OnToggleMapPanel(); break;
    case ID_TOGGLE_SENSORS_PANEL: OnToggleSensorsPanel(); break;
    case ID_MAP_GOOGLE: case ID_MAP_YANDEX:
        RunCommand(id);
        break;
    default:
        break;
    }
}

LRESULT CVantorelAppView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    static const UINT taskListCmd = RegisterWindowMessage(QStringLiteral("WM_TASKLIST_CMD"));
    static const UINT joinerCmd = RegisterWindowMessage(QStringLiteral("WM_JOINER_CMD"));
    static const UINT calculatorCmd = RegisterWindowMessage(QStringLiteral("WM_CALCULATOR_CMD"));
    switch (message) {
    case WM_HOTKEY_COMMAND:
        return OnHotKeyCommand(wParam, lParam);
    case WM_HSCROLL:
        if (m_TimelineHost.IsTimeFormatWarningOpen())
            return 1;
        m_pParts->OnViewMessage(message, wParam, lParam);
        break;
    case WM_SETCURSOR:
        if (m_bCursorHidden)
            return 1;
        break;
    case WM_LBUTTONDBLCLK:  // passed on by the full-screen window
        OnLButtonDblClk(static_cast<UINT>(wParam), QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        return 0;
    case WM_HELP:
        m_Commands.Run(ID_HELP_TOPICS);
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == ID_SLIDER_KFRAME_POSITIONING || LOWORD(wParam) == ID_MARKERS_KFRAME_POSITIONING) {
            OnFrameCommand(LOWORD(wParam));
            return 0;
        }
        break;
    case WM_VIEW_TIME_FIELD_SET: {
        auto* field = qobject_cast<CSkinEditFramesEx*>(GetControl(static_cast<int>(wParam)));
        if (field && field->HasWindow() && !field->IsReadOnlyMode())
            m_pParts->OnViewMessage(message, wParam, lParam);
        return 0;
    }
    case WM_VIEW_GPS_READOUT:
        if (wParam)
            UpdateGPSReadout(*reinterpret_cast<const int64_t*>(wParam), false);
        return m_pParts->OnViewMessage(message, wParam, lParam);
    case WM_VIEW_APPFRAME_FILES_PENDING:
        OnFilesPending();
        return 0;
    case WM_VIEW_FILE_LABEL_CMD:
    case WM_VIEW_RESTORE_GRAPHS: case WM_VIEW_ENGINE_ERROR: case WM_NOTIFY:
        return m_pParts->OnViewMessage(message, wParam, lParam);
    case WM_MOVE: case WM_MOVING: case WM_VIEW_APPFRAME_MOVED:
        m_pParts->OnViewMessage(message, wParam, lParam);
        break;
    case WM_VIEW_MINIMIZE_TO_TRAY:
        m_pTray->MinimizeToTray();
        return 0;
    case WM_VIEW_APPFRAME_COMMAND: {
        // The frame's copy of a command: the few the frame's menu owns, else the view's map.
        const UINT id = LOWORD(wParam);
        if (HasCommandRule(id, CommandRule::FrameMenuCommand))
            OnFrameCommand(id);
        else
            RunCommand(id);
        return 0;
    }
    case WM_APPVIEW_CLOSE_APP:
        CloseWhenReady([this] {
            g_Logger.Write(u"WM_APPVIEW_CLOSE_APP\r\n");
            m_TrayHost.ShowMainWindow(false);
            m_fnExitProcess(0);
        });
        return 1;
    default:
        break;
    }
    if (m_pTray->OnMessage(message, wParam, lParam))
        return 0;
    if (message == taskListCmd) {
        OnTaskListCommand(wParam, lParam);
        return 0;
    }
    if (message == joinerCmd) {
        OnJoinerMenuState(wParam, lParam);
        return 0;
    }
    if (LRESULT answer = 0; OnLibraryMessage(message, wParam, lParam, &answer))
        return answer;
    static const UINT passedOn[] = {RegisterWindowMessage(QStringLiteral("WM_SMART_TRIMMING_CMD")),
                                    RegisterWindowMessage(QStringLiteral("WM_JOINERBAR_CMD"))};
    if (message == passedOn[0])
        m_FrameAccuracy.OnSmartTrimmingCommand();
    if (message == passedOn[1] && m_pJoinWindows->IsBarVisible())
        m_pJoinWindows->ToggleBar();  // the bar's own Close hides it
    if (std::find(std::begin(passedOn), std::end(passedOn), message) != std::end(passedOn))
        return m_pParts->OnViewMessage(message, wParam, lParam);
    if (message == calculatorCmd) {
        m_Commands.Run(ID_TIME_CALCULATOR);
        return 0;
    }
    return CShellView::WindowProc(message, wParam, lParam);
}
