#pragma once
// The recovery offer at start-up: the backups that runs which ended without saving left
// behind. The user opens one (the workspace applies it as an unsaved project), copies one to a
// file of their choice, and on closing decides whether the backups are deleted.
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QStringList>
#include <functional>

#include "controls/DialogBases.h"
#include "controls/SkinButton.h"

constexpr UINT IDD_PROJECT_FILES_RECOVERY = 506;
constexpr int IDC_RECOVERY_OPEN = 1380;
constexpr int IDC_RECOVERY_ROW_BUTTON = 1381;  // the selected row's menu button
constexpr UINT IDB_RECOVERY_ROW_BUTTON = 507;
constexpr UINT ID_RECOVERY_MENU_OPEN = 33219;
constexpr UINT ID_RECOVERY_MENU_SAVE_AS = 33220;

// The list of backups; a row dragged out is the backup file itself, copied where it is dropped.
class CRecoverFilesList : public QListWidget {
    Q_OBJECT
public:
    explicit CRecoverFilesList(QWidget* parent);

protected:
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
    // A backup is only ever copied out: a move would take it from the folder it is offered from.
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }
    // An empty list shows its picture in the middle.
    void paintEvent(QPaintEvent* e) override;

private:
    QImage m_emptyPicture;
};

class CDialogProjectFilesRecovery : public CDialogDraggedByBody {
    Q_OBJECT
public:
    explicit CDialogProjectFilesRecovery(CWnd* parent = nullptr);
    ~CDialogProjectFilesRecovery() override;

    // Before the dialog is made.
    void SetBackupFiles(const QStringList& backups) { m_Backups = backups; }
    const QStringList& GetBackupFiles() const { return m_Backups; }
    // Opens a backup in the workspace.
    void SetOpener(std::function<void(const QString&)> open) { m_fnOpen = std::move(open); }
    // Where Save As starts.
    void SetOutputFolder(const QString& folder) { m_strOutputFolder = folder; }
    // The full path of the first selected row; empty when none.
    QString GetSelectedFile() const;

    void OnOpen();
    void OnSaveAs();
    // The context menu's choice runs; menu is the built menu, for tests to read.
    QMenu& ContextMenu() { return m_menu; }
    CRecoverFilesList& List() { return m_list; }
    CSkinButton& OpenButton() { return m_btnOpen; }
    CSkinButton& CancelButton() { return m_btnCancel; }
    // The button on the selected row that opens the row's menu; hidden without a shown row.
    CSkinButton& RowButton() { return m_btnRow; }

    // The name a backup is listed and proposed under.
    static QString DisplayName(const QString& backupPath);

signals:
    void closed();

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;
    void paintEvent(QPaintEvent* e) override;

private:
    void FillFileList();
    void BuildContextMenu();
    void AskDeleteBackups();
    void ShowBox(const QString& text);
    // The row button follows the first selected row, at its right edge.
    void PlaceRowButton();
    // The row's menu, right-aligned under the row button.
    void ShowRowMenu();

    QStringList m_Backups;
    std::function<void(const QString&)> m_fnOpen;
    QString m_strOutputFolder;
    QLabel m_title, m_line1, m_line2, m_caption;
    CRecoverFilesList m_list;
    CSkinButton m_btnOpen, m_btnCancel, m_btnRow;
    QMenu m_menu;
};
