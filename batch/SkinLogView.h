#pragma once
// The run log at the bottom of the batch manager: time-stamped lines of what a batch run and
// the manager did, optionally appended to a run-time log file as they arrive, saved whole,
// copied, cleared or hidden. Files are UTF-8; every write is checked.
//
// UI thread only.
#include <QFont>
#include <QString>
#include <functional>

#include "platform/com/HResult.h"
#include "platform/win/ListBox.h"

class QDateTime;
class QMenu;

// Context-menu commands of the log.
enum : UINT {
    ID_LOG_SAVE_AS = 32879,
    ID_LOG_WRITE_FILE = 32880,
    ID_LOG_HIDE = 32882,
    ID_LOG_CLEAR = 32881,
    ID_LOG_COPY = 32885,
};

// The name of the registered message the log posts to its parent.
inline constexpr char kLogWindowCmdName[] = "WM_LOGWINDOW_CMD";

class CSkinLogView : public CListBox {
    Q_OBJECT
public:
    explicit CSkinLogView(QWidget* parent = nullptr);
    ~CSkinLogView() override;

    // Adds one line; S_OK, or E_FAIL when the run-time log file took it only in part (the line
    // is still shown).
    HRESULT AddLine(const QString& text, int kind);
    // Lines of one kind told at one moment (a run's outputs): one time stamp, one scroll and one
    // write to the run-time log for all of them. The same lines as added one by one.
    HRESULT AddLines(const QStringList& texts, int kind);
    void Clear();
    // Asks for a file and writes the log into it: S_OK written, E_FAIL cancelled or not written.
    HRESULT SaveLog();
    // The saved form into path; false when the file could not be written whole.
    bool SaveLogTo(const QString& path) const;
    HRESULT ChooseRunTimeLogFile();
    void StopRunTimeLog();
    void SetRunTimeLogFile(const QString& path) { m_strRunTimeLogFile = path; }
    const QString& GetRunTimeLogFile() const { return m_strRunTimeLogFile; }
    // Every line followed by CRLF, as Copy puts it on the clipboard.
    QString GetAllText() const;
    void CopyToClipboard() const;
    void SetLanguage();

    // The clock of the time stamps; tests set a fixed one.
    std::function<QDateTime()> m_fnNow;

protected:
    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    void paintEvent(QPaintEvent* e) override;
    void OnContextMenu(CWnd* pWnd, QPoint screenPoint) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void PostToParent(WPARAM wParam, LPARAM lParam);
    QString Now() const;

    QString m_strRunTimeLogFile;
    QMenu* m_pContextMenu = nullptr;
};
