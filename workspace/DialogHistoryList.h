#pragma once
// The history list: the undo history of the current timeline item, one line per step, with
// the step the timeline stands at starred. The user jumps to a step, clears the history or
// reads it again.
#include <QListWidget>

#include "app/FrameCommands.h"  // ID_HISTORY_LIST shows the window
#include "controls/DialogBases.h"
#include "controls/SkinButton.h"

class CMarkerCommands;
class CUndoRedoStack;

constexpr UINT IDD_HISTORY_LIST = 299;
constexpr int IDC_HISTORY_MOVE = 1140;
constexpr int IDC_HISTORY_CLEAR = 1141;
constexpr int IDC_HISTORY_LIST = 1142;
constexpr int IDC_HISTORY_REFRESH = 1143;

class CDialogHistoryList : public CDialogBGColor {
    Q_OBJECT
public:
    explicit CDialogHistoryList(CWnd* parent = nullptr);
    ~CDialogHistoryList() override;

    // The view whose after-undo and after-redo updates the jumps run; none disables jumps.
    void SetView(CMarkerCommands* view) { m_pView = view; }
    void SetStack(CUndoRedoStack* stack);
    CUndoRedoStack* GetStack() const { return m_pStack; }
    void Refresh();
    void OnLanguageChanged();

    QListWidget& List() { return m_list; }
    CSkinButton& MoveButton() { return m_btnMove; }
    CSkinButton& ClearButton() { return m_btnClear; }
    CSkinButton& RefreshButton() { return m_btnRefresh; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnCancel() override;

private:
    void SetTexts();
    void MoveToSelected();

    QListWidget m_list;
    CSkinButton m_btnMove, m_btnClear, m_btnRefresh;
    CUndoRedoStack* m_pStack = nullptr;
    CMarkerCommands* m_pView = nullptr;
};
