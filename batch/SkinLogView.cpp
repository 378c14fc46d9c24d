/*
 * Shows the run log as a list box whose lines are stamped, prefixed and measured as they are
 * added. AddLines is the one way in for new lines: it puts them in the list, scrolls to the end
 * and then appends the same text to the run-time log file if a path is set. Saving and copying
 * read the lines back from the list, not from that file. The context menu's commands come in
 * through OnCommand, and the parent learns of hiding and of the run-time log starting or stopping
 * by a registered message.
 */
#include "SkinLogView.h"

#include <QDateTime>
#include <QFile>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QSaveFile>

#include "BatchSkin.h"
#include "ManagerMenus.h"
#include "TaskListTexts.h"
#include "app/FileFilterText.h"
#include "controls/NewFrameEx.h"
#include "core/XMLLangTable.h"
#include "platform/shell/FileDialogs.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Menu.h"
#include "platform/win/RegisteredMessages.h"

namespace {

QString LogFilter()
{
    // Pairs of description and pattern divided by bars, ended by a double bar. LocalizeFileFilter
    // works on this string in place.
    QString filter = QStringLiteral("Log file (*.log)|*.log|All files (*.*)|*.*||");
    LocalizeFileFilter(filter);
    return filter;
}

QString AskLogFile(QWidget* parent, const QString& name)
{
    FileDialogRequest request;
    request.open = false;
    request.initialPath = name;
    request.filter = LogFilter();
    request.defaultSuffix = Lang("spl_log", "log");
    request.parent = parent;
    QStringList chosen;
    // Cancelling, a failed dialog and an empty choice all come back as an empty path, which is
    // what the callers test for.
    if (RunFileDialog(request, chosen) != SHELL_IDOK || chosen.isEmpty())
        return {};
    return chosen.front();
}

}  // namespace

CSkinLogView::CSkinLogView(QWidget* parent) : CListBox(parent)
{
    // Now and AddLines call the clock without a test, so a replacement must be callable; an empty
    // std::function would throw.
    m_fnNow = [] { return QDateTime::currentDateTime(); };
    m_pContextMenu = new QMenu(this);
    SkinPopupMenu(m_pContextMenu);
    const struct {
        UINT id;
        const char* key;
        const char* english;
    } items[] = {
        {ID_LOG_SAVE_AS, "spl_save_log_as", "Save Log As..."},
        {ID_LOG_WRITE_FILE, "spl_write_log_file", "Write Log File..."},
        {ID_LOG_COPY, "spl_copy_log_to_clipboard", "Copy Log To Clipboard"},
        {ID_LOG_HIDE, "spl_hide_log", "Hide Log"},
        {ID_LOG_CLEAR, "spl_clear_log", "Clear Log"},
    };
    // The items start out in English and stay so until SetLanguage runs. Only the run-time log
    // command is checkable, since it switches something on and off.
    for (const auto& item : items) {
        QAction* action = m_pContextMenu->addAction(QString::fromLatin1(item.english));
        SetActionCommandId(action, item.id);
        action->setProperty("langKey", QString::fromLatin1(item.key));
        action->setProperty("english", QString::fromLatin1(item.english));
        if (item.id == ID_LOG_WRITE_FILE)
            action->setCheckable(true);
    }
    SetManagerMenuIcons(m_pContextMenu, {{ID_LOG_SAVE_AS, 3}, {ID_LOG_COPY, 7}});
}

CSkinLogView::~CSkinLogView() = default;

QString CSkinLogView::Now() const
{
    return FormatLogTimeStamp(m_fnNow());
}

HRESULT CSkinLogView::AddLine(const QString& text, int kind)
{
    return AddLines(QStringList {text}, kind);
}

HRESULT CSkinLogView::AddLines(const QStringList& texts, int kind)
{
    if (texts.isEmpty())
        return S_OK;
    // The clock is read once, so all lines of the call carry the same stamp and prefix.
    const QString head = FormatLogTimeStamp(m_fnNow()) + GetLogPrefix(kind);
    QStringList lines;
    lines.reserve(texts.size());
    // Only the new lines can widen the log: measuring every line per add grows with the log.
    const QFontMetrics metrics(font());
    // Starting from the present extent means adding lines never narrows the log. With an extent of
    // 300, a new line measuring 340 pixels sets it to 350, while one of 200 leaves it at 300.
    int widest = GetHorizontalExtent();
    for (const QString& text : texts) {
        lines << head + CleanLogText(text);
        widest = std::max(widest, metrics.horizontalAdvance(lines.back()) + 10);
    }
    AddStrings(lines);
    // The width first: a line that brings the horizontal bar takes a row, and the last line
    // still shows above it.
    SetHorizontalExtent(widest);
    // Puts the last line at the bottom: 120 lines with 10 visible rows give a top index of 110. A
    // list shorter than the pane would give a negative index, hence the lower bound of 0.
    SetTopIndex(std::max(0, GetCount() - VisibleRows()));
    if (m_strRunTimeLogFile.isEmpty())
        return S_OK;
    // The file is opened and closed within each call, so it isn't held between adds. Append mode
    // keeps what is there and creates a missing file.
    QFile file(m_strRunTimeLogFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return S_OK;  // an unopenable file is skipped, as a log file in use by another program
    // The join puts breaks between the lines only; the added one ends the last line so that the
    // next call starts on a fresh one.
    const QByteArray bytes = (lines.join(u'\n') + u'\n').toUtf8();
    // QFile buffers, so a write can accept every byte and still fail on its way out; the flush
    // brings that failure to light here.
    const bool whole = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    return whole ? S_OK : E_FAIL;
}

void CSkinLogView::Clear()
{
    // The extent must go to 0 before the new line is added, because AddLines only ever widens it.
    // The "Log cleared." line also goes to the run-time log file, whose earlier contents stay.
    ResetContent();
    SetHorizontalExtent(0);
    AddLine(Lang("spl_log_cleared", "Log cleared."), 0);
}

bool CSkinLogView::SaveLogTo(const QString& path) const
{
    QString text = Lang("spl_log_file_title", "Quorvelan Pellator's log file.\n");
    text += Lang("spl_log_created_at", "Created at") + u' ' + Now() + QStringLiteral("\n\n");
    for (int i = 0; i < GetCount(); ++i)
        text += GetText(i) + u'\n';
    // QSaveFile writes to a temporary file and replaces the target only in commit. Leaving early
    // on a failed write therefore keeps an existing file at path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

HRESULT CSkinLogView::SaveLog()
{
    const QString path = AskLogFile(this, Lang("spl_log_noname", "Noname"));
    if (path.isEmpty())
        return E_FAIL;
    return SaveLogTo(path) ? S_OK : E_FAIL;
}

HRESULT CSkinLogView::ChooseRunTimeLogFile()
{
    const QString path = AskLogFile(this, Lang("spl_runtimelog", "RunTimeLog"));
    if (path.isEmpty())
        return E_FAIL;
    // Only the path is remembered here; the file is first opened when the next line is added.
    m_strRunTimeLogFile = path;
    PostToParent(1, 0);
    return S_OK;
}

void CSkinLogView::StopRunTimeLog()
{
    m_strRunTimeLogFile.clear();
    PostToParent(0, 0);
}

QString CSkinLogView::GetAllText() const
{
    QString text;
    for (int i = 0; i < GetCount(); ++i)
        text += GetText(i) + QStringLiteral("\r\n");
    return text;
}

void CSkinLogView::CopyToClipboard() const
{
    SetClipboardText(GetAllText());
}

void CSkinLogView::SetLanguage()
{
    // The whole text is replaced, without the care RelabelAction takes of a tab, as these items
    // have no shortcut text.
    for (QAction* action : m_pContextMenu->actions())
        action->setText(GetLanguageString(action->property("langKey").toString(),
                                          action->property("english").toString()));
}

// The pairs in use are (1, 0) when a run-time log file was chosen, (0, 0) when it was stopped and
// (0, 1) to hide the log. A log without a parent drops the message.
void CSkinLogView::PostToParent(WPARAM wParam, LPARAM lParam)
{
    if (CWnd* parent = GetParent())
        parent->PostMessage(RegisterWindowMessage(QString::fromLatin1(kLogWindowCmdName)), wParam, lParam);
}

void CSkinLogView::DrawItem(LPDRAWITEMSTRUCT dis)
{
    QPainter* p = dis->hDC;
    const bool selected = dis->itemState & ODS_SELECTED;
    p->fillRect(dis->rcItem, selected ? batchskin::kSelection : batchskin::kFrame);
    p->setPen(selected ? QColor(Qt::white) : batchskin::kText);
    // An itemID of -1 becomes the largest UINT and fails this test, so such an item gets its
    // background but no text.
    if (dis->itemID < static_cast<UINT>(GetCount()))
        p->drawText(dis->rcItem.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, GetText(static_cast<int>(dis->itemID)));
}

// The inner block ends the painter before the base class paints, because Qt allows only one active
// painter on a widget at a time.
void CSkinLogView::paintEvent(QPaintEvent* e)
{
    {
        // Below the last line the pane is the log's, not the window's.
        QPainter p(this);
        p.fillRect(rect(), batchskin::kFrame);
    }
    CListBox::paintEvent(e);
}

void CSkinLogView::OnContextMenu(CWnd*, QPoint screenPoint)
{
    // The check mark is set from the path each time the menu opens, since SetRunTimeLogFile can
    // change the path without touching the menu.
    if (QAction* write = FindMenuCommand(m_pContextMenu, ID_LOG_WRITE_FILE))
        write->setChecked(!m_strRunTimeLogFile.isEmpty());
    TrackPopupMenu(m_pContextMenu, screenPoint, this);
}

BOOL CSkinLogView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case ID_LOG_SAVE_AS: SaveLog(); return TRUE;
    // One command does both: with no path it asks for a file, with a path it stops the log.
    case ID_LOG_WRITE_FILE:
        if (m_strRunTimeLogFile.isEmpty())
            ChooseRunTimeLogFile();
        else
            StopRunTimeLog();
        return TRUE;
    case ID_LOG_COPY: CopyToClipboard(); return TRUE;
    case ID_LOG_HIDE: PostToParent(0, 1); return TRUE;
    case ID_LOG_CLEAR: Clear(); return TRUE;
    default: return CListBox::OnCommand(wParam, lParam);
    }
}
