#pragma once
// The join tool bar: a small floating window of four buttons that drives the join manager
// without showing it: start or cancel a join, show or hide the join manager, add files or a
// folder, load a join list. It holds no state of its own: every refresh reads the join
// manager's run flag, its visibility and its row count. The view creates it, shows and hides
// it and keeps its position ("JoinerBarWndPos", GetWndPos/SetWndPos).
//
// UI thread only.
#include <QByteArray>
#include <QPointer>
#include <array>
#include <functional>

#include "controls/DialogBases.h"

class CJointDialog;
class QMenu;
class QToolButton;

class CJoinerBarDlg : public CNewDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 312;
    static constexpr int kSlotCount = 4;
    static constexpr int kButtonWidth = 28;
    static constexpr int kButtonHeight = 27;

    CJoinerBarDlg(CJointDialog* manager, CWnd* parent = nullptr);
    ~CJoinerBarDlg() override;

    // Reads the join manager and sets the slots from it.
    void UpdateButtons();
    void ApplyLanguage();

    // The chosen join list goes to the recent-file list through this (the view installs it).
    void SetRecentFileHandler(std::function<void(const QString&)> handler) { m_fnAddToRecent = std::move(handler); }

    // The window's place as "JoinerBarWndPos" keeps it: left and top, 32 bits each.
    QByteArray GetWndPos() const;
    // False, leaving the window where it is, when the record is not 8 bytes or its point lies
    // on no screen.
    bool SetWndPos(const QByteArray& record);

    // The slot's button and its command (slot 0 changes between Start and Cancel).
    QToolButton* SlotButton(int slot) const;
    UINT SlotCommand(int slot) const;
    int SlotImage(int slot) const;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override {}
    void closeEvent(QCloseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    struct Slot {
        QToolButton* button = nullptr;
        UINT command = 0;
        int image = 0;
    };
    void BuildSlots();
    void SetSlot(int slot, UINT command, int image, int tooltip);
    void ShowHideManager();
    void LoadJoinList();
    bool IsJoinRunning() const;

    QPointer<CJointDialog> m_pManager;
    std::array<Slot, kSlotCount> m_slots;
    QMenu* m_pAddMenu = nullptr;
    std::function<void(const QString&)> m_fnAddToRecent;
};
