/*
 * Implements a text label that paints itself, with elision, a tooltip and a context menu, plus a
 * bitmap view and a label that can be dragged out as a file. Drawing and measuring go through
 * GetLabelFont, which makes a default font on demand. Hover and file commands are posted to the
 * parent or owner window, while copying is handled in place. The draggable label arms on a button
 * press, and the first move away from that point passes GetCopyText to DoDragFile.
 */
#include "SkinStatic.h"

#include <QDir>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMimeData>
#include <QPainter>
#include <QToolTip>

#include "BitmapPainter.h"
#include "platform/win/Clipboard.h"
#include "platform/win/DragDrop.h"
#include "platform/win/Menu.h"
#include "resources/BitmapResources.h"

namespace {

QAction* AddCommand(QMenu* menu, const QString& caption, UINT id)
{
    QAction* action = menu->addAction(caption);
    SetActionCommandId(action, id);
    const int icon = id == ID_COPY_TO_CLIPBOARD ? kMenuIconCopy
        : id == ID_OPEN_IN_APP                   ? kMenuIconOpenInApp
        : id == ID_BROWSE_FILE                   ? kMenuIconBrowse
        : id == ID_BROWSE_FOLDER                 ? kMenuIconBrowseFolder
                                                 : -1;
    if (icon >= 0)
        action->setIcon(LoadMenuIcon(icon));
    return action;
}

} // namespace

// Returns null for any id but IDR_LABEL_MENU. The returned menu owns both submenus; OnContextMenu
// pops up the first, which holds just the copy command.
std::unique_ptr<QMenu> LoadLabelMenu(UINT menuId)
{
    if (menuId != IDR_LABEL_MENU)
        return nullptr;
    auto menu = std::make_unique<QMenu>();
    QMenu* first = menu->addMenu(QStringLiteral("Label"));
    AddCommand(first, QStringLiteral("Copy To Clipboard"), ID_COPY_TO_CLIPBOARD);
    QMenu* second = menu->addMenu(QStringLiteral("File"));
    AddCommand(second, QStringLiteral("Copy To Clipboard"), ID_COPY_TO_CLIPBOARD);
    AddCommand(second, QStringLiteral("Open In Lumett Ruruz Ovidezuv"), ID_OPEN_IN_APP);
    AddCommand(second, QStringLiteral("Browse File"), ID_BROWSE_FILE);
    return menu;
}

CSkinStatic::CSkinStatic(QWidget* parent) : CWnd(parent) {}

CSkinStatic::~CSkinStatic() = default;

void CSkinStatic::SetText(const QString& text)
{
    m_strText = text;
    update();
}

// Centre and right exclude each other: switching one on clears the other, switching it off leaves
// the other alone. With both off the text is left-aligned.
void CSkinStatic::SetAlignCenter(BOOL center)
{
    m_bCenter = center;
    if (center)
        m_bRight = FALSE;
}

void CSkinStatic::SetAlignRight(BOOL right)
{
    m_bRight = right;
    if (right)
        m_bCenter = FALSE;
}

BOOL CSkinStatic::SetTextFont(const LOGFONTW* lf)
{
    if (!lf)
        return FALSE;
    m_font.DeleteObject();
    return m_font.CreateFontIndirect(lf);
}

// Use this instead of m_font, which may not be created yet. m_nFontHeight is read only while
// building the default, so a later change to it does nothing once a font exists.
const CFont& CSkinStatic::GetLabelFont()
{
    if (!m_font.IsValid()) {
        LOGFONTW lf;
        lf.lfHeight = m_nFontHeight;
        lf.lfWeight = FW_MEDIUM;
        lf.lfCharSet = RUSSIAN_CHARSET;
        lf.lfQuality = PROOF_QUALITY;
        lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
        lf.lfFaceName = QStringLiteral("Arial");
        m_font.CreateFontIndirect(&lf);
    }
    return m_font;
}

void CSkinStatic::SetTooltipText(const QString& text)
{
    m_strTooltip = text;
    if (m_tooltip.IsCreated()) {
        m_tooltip.UpdateTipText(text, this);
        return;
    }
    if (m_tooltip.Create(this, 0) && m_tooltip.AddTool(this, text))
        m_tooltip.Activate(TRUE);
}

void CSkinStatic::SetContextMenu(UINT menuId)
{
    // Dropped first, so id 0 or an id LoadLabelMenu does not know leaves the label without a menu.
    m_pMenu.reset();
    if (menuId != 0)
        m_pMenu = LoadLabelMenu(menuId);
}

void CSkinStatic::AttachContextMenu(std::unique_ptr<QMenu> menu)
{
    m_pMenu = std::move(menu);
}

int CSkinStatic::GetTextWidth()
{
    const QFontMetrics fm(GetLabelFont().Font());
    return fm.horizontalAdvance(m_strText);
}

// Text with a line break is never shortened, as paintEvent draws it line by line. event compares
// the result with m_strText to learn whether anything was cut.
QString CSkinStatic::GetShownText()
{
    if (!m_bElide || m_strText.contains(QLatin1Char('\n')))
        return m_strText;
    return QFontMetrics(GetLabelFont().Font()).elidedText(m_strText, Qt::ElideRight, width());
}

bool CSkinStatic::event(QEvent* e)
{
    // Only for an eliding label without a tooltip of its own: shows the full text if the drawn one
    // was cut, otherwise hides a leftover tip.
    if (e->type() == QEvent::ToolTip && m_bElide && toolTip().isEmpty() && m_strTooltip.isEmpty()) {
        const QString shown = GetShownText();
        if (shown != m_strText)
            QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), m_strText, this);
        else
            QToolTip::hideText();
        return true;
    }
    return CWnd::event(e);
}

LRESULT CSkinStatic::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // Claims the background is erased, so Windows does not clear it before paintEvent, which fills
    // it itself when m_bFill is set.
    case WM_ERASEBKGND:
        return TRUE;
    case WM_ENABLE:
        update();
        return 0;
    default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
}

void CSkinStatic::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_bFill)
        painter.fillRect(rect(), ColorFromRef(m_crBackground));
    painter.setFont(GetLabelFont().Font());
    painter.setPen(ColorFromRef(m_crText));
    const UINT align = m_bCenter ? DT_CENTER : m_bRight ? DT_RIGHT : DT_LEFT;
    const int w = width();
    const int h = height();

    QString text = m_strText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.contains(QLatin1Char('\n'))) {
        int y = 0;
        qsizetype start = 0;
        // Stepping to end + 1 skips the break, so a final one adds no line: "a\n" has size 2, the
        // first pass ends at 1, start becomes 2 and the loop stops.
        while (start < text.size()) {
            qsizetype end = text.indexOf(QLatin1Char('\n'), start);
            if (end < 0)
                end = text.size();
            const QString line = text.mid(start, end - start);
            QRect r(0, y, w, h + y);
            DrawText(&painter, line, r, align | 0x6C0);
            QRect measure;
            y += DrawText(&painter, line, measure, DT_CALCRECT | DT_EXPANDTABS);
            start = end + 1;
        }
        return;
    }
    // Elision wins when both flags are set. Clipping chops from the end until the rest fits: at 8
    // pixels a character and a width of 50, seven take 56, six take 48, so six stay.
    if (m_bElide)
        text = GetShownText();
    else if (m_bClipToWidth) {
        const QFontMetrics fm(painter.font());
        while (!text.isEmpty() && fm.horizontalAdvance(text) > w)
            text.chop(1);
    }
    if (text.isEmpty())
        return;
    QRect client = rect();
    // Formatted text may wrap. Plain left-aligned text is drawn from a baseline point, so the
    // font's ascent is added to put its top at y 0; plain centred or right-aligned text is also
    // centred vertically.
    if (m_bFormatted)
        DrawText(&painter, text, client, align | (m_bSingleLine ? DT_SINGLELINE | DT_VCENTER : DT_WORDBREAK));
    else if (!m_bCenter && !m_bRight)
        painter.drawText(QPoint(0, QFontMetrics(painter.font()).ascent()), text);
    else
        DrawText(&painter, text, client, align | DT_SINGLELINE | DT_VCENTER);
}

void CSkinStatic::Relay(UINT message, UINT flags, QPoint point)
{
    m_tooltip.RelayMouse(GetSafeHwnd(), message, flags, point);
}

void CSkinStatic::OnMouseMove(UINT flags, QPoint point)
{
    Relay(WM_MOUSEMOVE, flags, point);
    if (CWnd* parent = GetParent())
        parent->PostMessage(WM_SKINSTATIC_MOUSEMOVE, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&m_strText));
    // Leave tracking in Windows ends with each leave message, so it is requested again on every
    // move; without it OnMouseLeave would not fire.
    TrackMouseEvent(TME_LEAVE);
    CWnd::OnMouseMove(flags, point);
}

void CSkinStatic::OnMouseLeave()
{
    if (CWnd* parent = GetParent())
        parent->PostMessage(WM_SKINSTATIC_MOUSELEAVE, static_cast<WPARAM>(GetDlgCtrlID()), 0);
}

void CSkinStatic::OnLButtonDown(UINT flags, QPoint point)
{
    Relay(WM_LBUTTONDOWN, flags, point);
    CWnd::OnLButtonDown(flags, point);
}

void CSkinStatic::OnLButtonUp(UINT flags, QPoint point)
{
    Relay(WM_LBUTTONUP, flags, point);
    CWnd::OnLButtonUp(flags, point);
}

void CSkinStatic::OnContextMenu(CWnd*, QPoint screenPoint)
{
    if (m_strText.isEmpty() || !m_pMenu)
        return;
    const QList<QAction*> actions = m_pMenu->actions();
    // A menu of submenus, as LoadLabelMenu builds, shows its first one; a flat menu given to
    // AttachContextMenu is shown whole.
    QMenu* popup = !actions.isEmpty() && actions.first()->menu() ? actions.first()->menu() : m_pMenu.get();
    TrackPopupMenu(popup, screenPoint, this);
}

BOOL CSkinStatic::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (id == ID_COPY_TO_CLIPBOARD) {
        SetClipboardText(GetCopyText());
        return CWnd::OnCommand(wParam, lParam);
    }
    if (id == ID_BROWSE_FILE || id == ID_OPEN_IN_APP) {
        if (CWnd* owner = GetOwner())
            owner->PostMessage(WM_SKINSTATIC_COMMAND, id, HwndToLParam(GetSafeHwnd()));
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------------------------------------

void CSkinStaticBitmap::paintEvent(QPaintEvent*)
{
    // Black shows wherever the unscaled image, placed at the top left, does not reach, and fills
    // the whole control when there is no bitmap.
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_pBitmap && !m_pBitmap->IsNull())
        painter.drawImage(QPoint(0, 0), m_pBitmap->Image());
}

// ---------------------------------------------------------------------------------------------

DWORD CDragFileHelper::DoDragFile(const QString* path, DWORD allowedEffects, const QString& extraFormat, const void* extraData, int extraSize)
{
    // Refused before OnBeforeDrag, so the two hooks run as a pair or not at all.
    if (!path || !QDir::isAbsolutePath(*path))
        return DROPEFFECT_NONE;
    OnBeforeDrag();
    QMimeData* data = MakeFileDragData({*path});
    // Added only with a name, a pointer and a positive size; QByteArray makes its own copy of the
    // bytes.
    if (!extraFormat.isEmpty() && extraData && extraSize > 0)
        data->setData(DragFormatMimeType(extraFormat), QByteArray(static_cast<const char*>(extraData), extraSize));
    const DWORD effect = DoDragDrop(m_pOwnerWnd, data, allowedEffects);
    OnAfterDrag();
    return effect;
}

CSkinStaticDragSource::CSkinStaticDragSource(QWidget* parent) : CSkinStatic(parent), CDragFileHelper(this) {}

void CSkinStaticDragSource::OnLButtonDown(UINT flags, QPoint point)
{
    CSkinStatic::OnLButtonDown(flags, point);
    // Capture keeps the moves coming when the pointer leaves the label, so a quick pull still
    // starts the drag.
    SetCapture();
    m_nPressX = point.x();
    m_nPressY = point.y();
    m_bDragArmed = TRUE;
}

void CSkinStaticDragSource::OnLButtonUp(UINT flags, QPoint point)
{
    CSkinStatic::OnLButtonUp(flags, point);
    m_bDragArmed = FALSE;
    m_nPressX = m_nPressY = 0;
    if (GetCapture() == this)
        ReleaseCapture();
}

void CSkinStaticDragSource::OnMouseMove(UINT flags, QPoint point)
{
    CSkinStatic::OnMouseMove(flags, point);
    // There is no minimum distance: a press at (10, 10) and a move to (10, 11) is enough.
    // Disarming before the drag allows one drag per press.
    if (m_bDragArmed && (point.x() != m_nPressX || point.y() != m_nPressY)) {
        m_bDragArmed = FALSE;
        if (GetCapture() == this)
            ReleaseCapture();
        // A label that shows the name alone keeps the whole path as its tooltip.
        const QString path = GetCopyText();
        DoDragFile(&path, DROPEFFECT_COPY);
    }
}
