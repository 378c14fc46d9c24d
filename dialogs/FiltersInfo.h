#pragma once
// The filter list of the preview graph (number, name, FFmpeg library version, shared object),
// with copying and saving as text, and the component report of the main frame. Property pages
// do not exist here: Properties stays grayed.
//
// Threads: UI thread only.
#include <QString>
#include <vector>

#include "platform/dshow/DShow.h"
#include "platform/win/Dialog.h"
#include "platform/win/ListCtrl.h"
#include "controls/SkinButton.h"
#include "controls/SkinListCtrl.h"

class QPlainTextEdit;

constexpr UINT IDD_SHOW_FILTERS_INFO = 257;
constexpr UINT IDD_FILTER_INFORMATION = 208;
constexpr int IDC_FILTERS_LIST = 1109;
constexpr int IDC_FILTERS_PROPERTIES = 1001;
constexpr int IDC_FILTERS_CLOSE = 1110;
constexpr UINT ID_FILTERS_COPY_ALL = 32985;
constexpr UINT ID_FILTERS_SAVE_ALL = 32987;

struct CFiltersInfo {
    QString strName;
    QString strVersion;  // the FFmpeg library's "a.b.c"; empty for the program's own filters
    QString strPath;     // the shared object; empty when unknown
    ComPtr<IBaseFilter> pFilter;
};

class CDialogShowFiltersInfo : public CDialog {
    Q_OBJECT
public:
    explicit CDialogShowFiltersInfo(CWnd* parent = nullptr);

    // The graph's filters in enumeration order; E_POINTER for a null graph.
    HRESULT FillFromGraph(IFilterGraph* graph);
    const std::vector<CFiltersInfo>& Filters() const { return m_Filters; }
    CListCtrl& List() { return m_List; }
    // Every row's cells, each followed by a tab, each row by CR LF.
    QString GetAllText() const;
    void CopyAll();
    // The text into a file the user names, UTF-16LE without byte-order mark; false when not saved.
    bool SaveAllAs();

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnContextMenu(CWnd* pWnd, QPoint screenPoint) override;
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void ShowMenu(QPoint screenPoint);

    std::vector<CFiltersInfo> m_Filters;
    CSkinListCtrl m_List;  // drawn in the window's dark colours
    CSkinButton m_btnProperties;
    CSkinButton m_btnCopy;
    CSkinButton m_btnSave;
    CSkinButton m_btnClose;
};

// The main frame's report of the program's components: one paragraph per entry.
class CDialogFilterInformation : public CDialog {
    Q_OBJECT
public:
    static constexpr int kMaxEntries = 100;

    explicit CDialogFilterInformation(CWnd* parent = nullptr);
    // Fills slot index (0 up to the count, growing by one); false for any other index.
    bool AddEntry(int index, const QString& name, const QString& version, const QString& path);
    static QString FillInfo(const QString& name, const QString& version, const QString& path);
    // A line of its own after the entries so far (a heading before a group of entries).
    void AddHeading(const QString& text);
    // Every entry in slot order.
    QString GetText() const;

protected:
    BOOL OnInitDialog() override;
    void paintEvent(QPaintEvent* e) override;
    // The window takes its size and place again each time it is shown or activated.
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void Layout();

    std::vector<QString> m_Entries;
    QPlainTextEdit* m_pText = nullptr;
    CSkinButton m_btnOK;
};
