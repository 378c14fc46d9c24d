/*
 * Turns clicks on four slots into calls on the join manager and sets the slots from the manager's
 * state. BuildSlots makes the buttons once; a click sends the slot's current command to OnCommand,
 * which calls the manager and then refreshes through UpdateButtons. A registered message with
 * lParam 2 leads to the same refresh when the change began elsewhere. The manager is held by a
 * guarded pointer: OnCommand tests it before calling ShowHideManager or LoadJoinList, which rely
 * on that test.
 */
#include "JoinerBarDlg.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QPalette>
#include <QToolButton>
#include <QtEndian>

#include "JoinToolImages.h"
#include "JointDialog.h"
#include "app/FrameCommands.h"
#include "core/XMLLangTable.h"
#include "platform/win/Menu.h"
#include "platform/win/RegisteredMessages.h"
#include "dialogs/DialogProgress.h"

namespace {

constexpr int kArrowWidth = 12;  // the add button's drop-down part

struct Tip {
    const char* key;
    const char* english;
};
// By index; slot i starts with text i + 2.
constexpr Tip kTips[] = {
    {"spl_hide_join_manager", "Hide Join Manager"}, {"spl_cancel", "Cancel"},
    {"spl_start_joining", "Start Joining"},         {"spl_show_join_manager", "Show Join Manager"},
    {"spl_add_media_files", "Add Media File(s)"},   {"spl_load_join_list", "Load Join List"},
};
// These are positions in kTips and must move with it. BuildSlots also counts on texts 2 to 5
// standing in the order of the slots.
enum : int { kTipHide = 0, kTipCancel = 1, kTipStart = 2, kTipShow = 3, kTipAdd = 4, kTipLoad = 5 };

QString TipText(int index)
{
    return GetLanguageString(QString::fromLatin1(kTips[index].key), QString::fromLatin1(kTips[index].english));
}

UINT JoinerCmdMessage()
{
    static const UINT message = RegisterWindowMessage(QString::fromLatin1(kJoinerCmdName));
    return message;
}

}  // namespace

CJoinerBarDlg::CJoinerBarDlg(CJointDialog* manager, CWnd* parent) : CNewDialog(IDD, parent), m_pManager(manager)
{
}

CJoinerBarDlg::~CJoinerBarDlg() = default;

BOOL CJoinerBarDlg::OnInitDialog()
{
    CNewDialog::OnInitDialog();
    setWindowTitle(GetLanguageString(QStringLiteral("spl_join_manager_toolbar"), QStringLiteral("Join Manager Toolbar")));
    setAutoFillBackground(false);
    // The buttons must exist first, as UpdateButtons returns at once without them.
    BuildSlots();
    UpdateButtons();
    return TRUE;
}

void CJoinerBarDlg::BuildSlots()
{
    // The first button stands for the whole set, so a second call does not build the bar twice.
    if (m_slots[0].button)
        return;
    m_pAddMenu = new QMenu(this);
    for (const auto& [id, key, english] : {std::tuple{ID_JM_ADD_FILES, "spl_add_media_files", "Add Media File(s)"},
                                           std::tuple{ID_JM_ADD_FOLDER, "spl_add_folder", "Add Folder"}}) {
        QAction* action = m_pAddMenu->addAction(GetLanguageString(QString::fromLatin1(key), QString::fromLatin1(english)));
        SetActionCommandId(action, id);
        action->setProperty("langKey", QString::fromLatin1(key));
        action->setProperty("english", QString::fromLatin1(english));
        // The id is copied into the lambda, because the loop's own variable is gone by the time
        // the action is triggered.
        connect(action, &QAction::triggered, this, [this, id = id] { OnCommand(MAKEWPARAM(id, 0), 0); });
    }
    const int images[kSlotCount] = {JTI_START, JTI_MANAGER, JTI_ADD, JTI_LOAD};
    const UINT commands[kSlotCount] = {ID_JM_START, ID_SHOW_JOIN_MANAGER, ID_JM_ADD_FILES, ID_JM_LOAD};
    int x = 0;
    for (int i = 0; i < kSlotCount; ++i) {
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("joinerBarSlot%1").arg(i));
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setIconSize(QSize(kJoinToolImageWidth, kJoinToolImageHeight));
        int width = kButtonWidth;
        if (i == 1)
            button->setCheckable(true);
        if (i == 2) {
            button->setPopupMode(QToolButton::MenuButtonPopup);
            button->setMenu(m_pAddMenu);
            // The drop-down arrow is drawn in the button's text colour: light on the dark bar.
            QPalette light = button->palette();
            for (auto role : {QPalette::ButtonText, QPalette::WindowText})
                light.setColor(role, QColor(220, 220, 220));
            button->setPalette(light);
            width += kArrowWidth;
        }
        button->setGeometry(x, 0, width, kButtonHeight);
        x += width;
        m_slots[static_cast<size_t>(i)].button = button;
        SetSlot(i, commands[i], images[i], i + 2);
        // The command is read from the slot at the moment of the click. Capturing commands[i]
        // would keep slot 0 on Start while it shows Cancel.
        connect(button, &QToolButton::clicked, this, [this, i] { OnCommand(MAKEWPARAM(m_slots[static_cast<size_t>(i)].command, 0), 0); });
    }
    // The widths are 28, 28, 40 and 28, so x ends at 124 and the window becomes 128 x 27.
    setFixedSize(x + 4, kButtonHeight);
}

// Sets command, picture and tooltip together. The icon is cut anew when the image number changes
// or the button has none yet. The second test matters for slot 0: JTI_START is 0, the same as a
// new slot's image value, so the comparison alone would leave the button without a picture.
void CJoinerBarDlg::SetSlot(int slot, UINT command, int image, int tooltip)
{
    Slot& s = m_slots[static_cast<size_t>(slot)];
    s.command = command;
    if (s.image != image || s.button->icon().isNull()) {
        s.image = image;
        s.button->setIcon(JoinToolIcon(image));
    }
    // Kept on the button so that ApplyLanguage can fetch the same text in another language.
    s.button->setProperty("tipIndex", tooltip);
    s.button->setToolTip(TipText(tooltip));
}

bool CJoinerBarDlg::IsJoinRunning() const
{
    return m_pManager && m_pManager->IsJoining();
}

void CJoinerBarDlg::UpdateButtons()
{
    if (!m_slots[0].button || !m_pManager)
        return;
    const bool idle = m_pManager->IsIdle() == 1;
    const bool visible = m_pManager->isVisible();
    const bool joining = IsJoinRunning();
    m_slots[2].button->setEnabled(idle);
    m_slots[3].button->setEnabled(idle);
    // A checkable button toggles itself when clicked, so the mark is set back to the manager's
    // real visibility.
    m_slots[1].button->setChecked(visible);
    SetSlot(1, ID_SHOW_JOIN_MANAGER, JTI_MANAGER, visible ? kTipHide : kTipShow);
    // Slot 0 changes when its command and the run state disagree: Start becomes Cancel once a join
    // runs, and Cancel becomes Start after it.
    if (!joining && m_slots[0].command == ID_JM_CANCEL)
        SetSlot(0, ID_JM_START, JTI_START, kTipStart);
    else if (joining && m_slots[0].command == ID_JM_START)
        SetSlot(0, ID_JM_CANCEL, JTI_CANCEL, kTipCancel);
    // Cancel must stay usable for as long as the join runs, whereas Start needs at least one row.
    m_slots[0].button->setEnabled(joining || m_pManager->GetRowCount() > 0);
}

void CJoinerBarDlg::ApplyLanguage()
{
    setWindowTitle(GetLanguageString(QStringLiteral("spl_join_manager_toolbar"), QStringLiteral("Join Manager Toolbar")));
    for (const Slot& s : m_slots)
        if (s.button)
            s.button->setToolTip(TipText(s.button->property("tipIndex").toInt()));
    if (m_pAddMenu)
        for (QAction* a : m_pAddMenu->actions())
            a->setText(GetLanguageString(a->property("langKey").toString(), a->property("english").toString()));
    UpdateButtons();
    update();
}

// The manager's state is asked again here for starting and adding, since the buttons show it as of
// the last refresh.
BOOL CJoinerBarDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (!m_pManager)
        return CNewDialog::OnCommand(wParam, lParam);
    switch (LOWORD(wParam)) {
    case ID_JM_START:
        if (m_pManager->IsIdle() == 1 && m_pManager->GetRowCount() > 0)
            m_pManager->OnStartJoining();
        break;
    case ID_JM_CANCEL: m_pManager->CancelJoin(); break;
    case ID_SHOW_JOIN_MANAGER: ShowHideManager(); break;
    case ID_JM_ADD_FILES:
        if (m_pManager->IsIdle() == 1)
            m_pManager->OnAddFiles(this);
        break;
    case ID_JM_ADD_FOLDER:
        if (m_pManager->IsIdle() == 1)
            m_pManager->AddFolder(this);
        break;
    case ID_JM_LOAD: LoadJoinList(); break;
    default: return CNewDialog::OnCommand(wParam, lParam);
    }
    // Adding files opens a modal dialog with its own event loop, so the manager may be gone when
    // the call returns.
    if (m_pManager)
        UpdateButtons();
    return TRUE;
}

void CJoinerBarDlg::ShowHideManager()
{
    if (m_pManager->isVisible()) {
        m_pManager->hide();
        // The progress window's own hide step: a join or an add goes on in the background.
        if (CDialogProgress* progress = m_pManager->GetProgress(); progress && progress->isVisible())
            emit progress->hideRequested();
        m_slots[1].button->setChecked(false);
    } else {
        m_pManager->showNormal();
        m_pManager->raise();
        m_pManager->activateWindow();
        m_slots[1].button->setChecked(true);
        // Shown after the manager, so that the progress window lies on top. It is brought back for
        // a running join, not for files being added.
        if (CDialogProgress* progress = m_pManager->GetProgress(); progress && IsJoinRunning()) {
            progress->show();
            progress->raise();
        }
    }
}

void CJoinerBarDlg::LoadJoinList()
{
    if (m_pManager->IsIdle() != 1)
        return;
    const QString path = m_pManager->AskJoinListToOpen(this);
    // An empty path means that no list was chosen. When the view takes the list over, neither the
    // recent files nor the manager's rows are touched here.
    if (path.isEmpty() || m_pManager->HandJoinListToView(path))
        return;
    if (m_fnAddToRecent)
        m_fnAddToRecent(path);
    m_pManager->LoadJoinList(path);
}

LRESULT CJoinerBarDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Other lParam values of this message go on to the base class.
    if (message == JoinerCmdMessage() && lParam == 2) {
        UpdateButtons();
        return 0;
    }
    return CNewDialog::WindowProc(message, wParam, lParam);
}

void CJoinerBarDlg::closeEvent(QCloseEvent* e)
{
    // The view decides: it hides the bar and remembers that it is hidden.
    e->ignore();
    // Posted rather than sent, so this close event is finished before the view acts on it.
    if (m_pManager && m_pManager->GetOwnerView())
        ::PostMessage(m_pManager->GetOwnerView(), RegisterWindowMessage(QString::fromLatin1(kJoinerBarCmdName)), 0, 0);
}

void CJoinerBarDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(49, 49, 49));
}

// Position (100, 200) gives the bytes 64 00 00 00 C8 00 00 00. The values are signed, so a place
// left of or above the main screen, with negative coordinates, survives the round trip.
QByteArray CJoinerBarDlg::GetWndPos() const
{
    QByteArray record(8, '\0');
    qToLittleEndian<qint32>(pos().x(), record.data());
    qToLittleEndian<qint32>(pos().y(), record.data() + 4);
    return record;
}

bool CJoinerBarDlg::SetWndPos(const QByteArray& record)
{
    if (record.size() != 8)
        return false;
    const QPoint at(qFromLittleEndian<qint32>(record.constData()), qFromLittleEndian<qint32>(record.constData() + 4));
    // A position kept from a monitor that is no longer there would put the bar out of reach. The
    // test looks at the top left corner alone.
    if (!QGuiApplication::screenAt(at))
        return false;
    move(at);
    return true;
}

// This and the two readers below accept any slot number; one out of range gives null, 0 or -1.
QToolButton* CJoinerBarDlg::SlotButton(int slot) const
{
    return slot >= 0 && slot < kSlotCount ? m_slots[static_cast<size_t>(slot)].button : nullptr;
}

UINT CJoinerBarDlg::SlotCommand(int slot) const
{
    return slot >= 0 && slot < kSlotCount ? m_slots[static_cast<size_t>(slot)].command : 0;
}

int CJoinerBarDlg::SlotImage(int slot) const
{
    return slot >= 0 && slot < kSlotCount ? m_slots[static_cast<size_t>(slot)].image : -1;
}
