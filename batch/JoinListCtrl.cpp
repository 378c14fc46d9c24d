#include "JoinListCtrl.h"

#include <QMenu>

JoinRowAnalysis MakeJoinRowAnalysis(const CMediaTypeChecker& analysis)
{
    return JoinRowAnalysis{analysis, QString()};
}

QStringList GetJoinRowTexts(const JoinRowAnalysis&, int, const QString&)
{
    return QStringList();
}

JoinCompatibility CompareJoinTracks(const CMediaTypeChecker&, const CMediaTypeChecker&)
{
    return JOIN_COMPATIBLE;
}

JoinCompatibility CheckJoinTracks(const std::vector<const CMediaTypeChecker*>&)
{
    return JOIN_COMPATIBLE;
}

CJoinListCtrl::CJoinListCtrl(QWidget* parent) : CMultilineList(parent)
{
    m_pContextMenu = new QMenu(this);
}

CJoinListCtrl::~CJoinListCtrl() = default;

void CJoinListCtrl::SetUp() {}
void CJoinListCtrl::ApplyLanguage() {}
int CJoinListCtrl::AddRow(const JoinRowAnalysis&, bool) { return -1; }
int CJoinListCtrl::AddRow(const CMediaTypeChecker&, bool) { return -1; }
void CJoinListCtrl::DeleteAll() {}
void CJoinListCtrl::DeleteSelected() {}
int CJoinListCtrl::ClearList() { return IDNO; }
void CJoinListCtrl::MoveUp() {}
void CJoinListCtrl::MoveDown() {}
void CJoinListCtrl::MoveRow(int, int) {}
void CJoinListCtrl::SetOutputName(const QString& name) { m_strDestFile = name; }
void CJoinListCtrl::SelectRow(int, bool) {}
int CJoinListCtrl::GetFirstSelectedRow() const { return -1; }
int CJoinListCtrl::GetSelectedRowCount() const { return 0; }
const CMediaTypeChecker* CJoinListCtrl::GetRowAnalysis(int) const { return nullptr; }
QStringList CJoinListCtrl::GetSourcePaths() const { return QStringList(); }
int CJoinListCtrl::GetStreamChoice(int) const { return -1; }
bool CJoinListCtrl::HasVideo() const { return false; }
JoinCompatibility CJoinListCtrl::CheckTrackParameters() const { return JOIN_COMPATIBLE; }
int CJoinListCtrl::TypeNameToNumber(const QString&) { return 0; }
QString CJoinListCtrl::TypeNumberToName(int) { return QString(); }
BOOL CJoinListCtrl::PreTranslateMessage(MSG* pMsg) { return CMultilineList::PreTranslateMessage(pMsg); }
void CJoinListCtrl::OnLButtonDown(UINT flags, QPoint point) { CMultilineList::OnLButtonDown(flags, point); }
void CJoinListCtrl::OnMouseMove(UINT, QPoint) {}
void CJoinListCtrl::OnLButtonUp(UINT, QPoint) {}
void CJoinListCtrl::OnContextMenu(CWnd*, QPoint) {}
BOOL CJoinListCtrl::OnCommand(WPARAM wParam, LPARAM lParam) { return CMultilineList::OnCommand(wParam, lParam); }
QColor CJoinListCtrl::RowBackColor(int) const { return Qt::white; }
void CJoinListCtrl::FillRow(int) {}
void CJoinListCtrl::Renumber(int) {}
void CJoinListCtrl::PrepareContextMenu() {}
void CJoinListCtrl::Post(int, WPARAM) {}
