#pragma once
// The hot-key page's list: actions grouped under header rows with their key texts, an editor
// over the key column that captures the key pressed on an action row, and a button on the
// selected row that clears its key. The list only captures; the page decides what a key means.
#include <QFont>
#include <QString>
#include <vector>

#include "controls/SkinButton.h"
#include "controls/SkinEdit.h"
#include "platform/win/ListBox.h"
#include "prefs/HotKeyTranslation.h"

struct HotKeyListRow {
    BYTE bHeader = 0;  // 1 for a group header
    QString strText;   // group text or action name
    QString strKey;    // key text of an action row
    int nItem = 0;     // position of the item in the page's current items plus 1; 0 for a header
};

// The key being entered and the last key entered. It never takes the focus: the list hands it
// every key message while it is shown.
class CHotKeyWnd : public CSkinEditBase {
    Q_OBJECT
public:
    explicit CHotKeyWnd(QWidget* parent = nullptr);

    // Starts a capture showing the row's key text; no key is held yet.
    void Start(const QString& keyText);
    // A key message during a capture. True when a key-up ended the capture with a key held:
    // that key is then the last key. Any key-up ends the capture.
    bool OnKeyMessage(const MSG& msg);
    HotKeyStroke GetLastKey() const { return m_last; }
    void SetLastKey(HotKeyStroke key) { m_last = key; }

protected:
    void OnLButtonDown(UINT flags, QPoint point) override;

private:
    HotKeyStroke m_held;
    HotKeyStroke m_last;
};

class CHotKeyListCtrl : public CListBox {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 24;
    static constexpr int kKeyColumnWidth = 111;
    static constexpr UINT kRowButtonId = 1;

    explicit CHotKeyListCtrl(QWidget* parent = nullptr);
    ~CHotKeyListCtrl() override;

    // Makes the row button (hidden, with that bitmap) and the editor.
    void Init(UINT bitmapId);
    void ResetRows();
    void AddRow(const HotKeyListRow& row);
    int GetRowItemNumber(int row) const;
    // The row of an item number, -1 when none.
    int FindItemRow(int itemNumber) const;
    void SetRowKeyText(int row, const QString& text);
    const HotKeyListRow* GetRow(int row) const;
    HotKeyStroke GetEditedKey() const { return m_editor.GetLastKey(); }
    // Selects a row as a click would, without notifying.
    void SelectRow(int row);
    void SetTextColor(COLORREF color) { m_crText = color; update(); }

    CSkinButton& GetRowButton() { return m_rowButton; }
    CHotKeyWnd& GetEditor() { return m_editor; }
    bool IsEditing() const { return m_editor.isVisible(); }

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override;
    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnLButtonDown(UINT flags, QPoint point) override;
    void OnLButtonUp(UINT flags, QPoint point) override;
    void OnLButtonDblClk(UINT flags, QPoint point) override;
    BOOL OnMouseWheel(UINT flags, short zDelta, QPoint screenPoint) override;
    void OnVScroll(UINT code, UINT pos, CWnd* pScrollBar) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    bool IsActionRow(int row) const;
    QRect RowRect(int row) const;
    void HideRowTools();
    // The row button at the right edge of the selected action row; hidden otherwise.
    void PlaceRowButton();
    void StartEditor();
    // WM_COMMAND (list id, 0) to the page: a key was entered or cleared.
    void NotifyKeyChanged();

    std::vector<HotKeyListRow> m_rows;
    CSkinButton m_rowButton;
    CHotKeyWnd m_editor;
    QFont m_fontRow;
    QFont m_fontHeader;
    COLORREF m_crText = 0xE6E6E6;
};
