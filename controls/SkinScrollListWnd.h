#pragma once
// Skinned scroll bars for the program's own lists (list boxes, report lists), whose vertical bar
// is a scroll-bar window of their own. The skinned bar lies over the list's bar, inside the
// list, so the list keeps its place, its parent and its id for its owner: the skinned bar
// scrolls the list through its WM_VSCROLL and shows what the list's bar holds.
#include <QPointer>

#include "SkinScrollBar.h"

class CScrollBar;

class CSkinScrollListWnd : public CWnd {
    Q_OBJECT
public:
    CSkinScrollListWnd(CWnd* list, UINT bitmapId);
    ~CSkinScrollListWnd() override;

    CSkinScrollBar* GetVertical() { return &m_vertical; }

protected:
    void OnVScroll(UINT code, UINT pos, CWnd* bar) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The list's vertical bar; null while it has none.
    CScrollBar* ListBar() const;
    // Over the list's bar while it shows, with its range and position.
    void Follow();
    // The list's changes come back to the skinned bar once the list has handled them.
    void FollowLater();

    QPointer<CWnd> m_pList;
    QPointer<CScrollBar> m_pWatched;
    CBitmap m_skin;
    CSkinScrollBar m_vertical;
    bool m_bBusy = false;
    bool m_bFollowPosted = false;
};

// Gives a list of the program its skinned bar; a list that has one already gives that one.
CSkinScrollListWnd* AttachSkinScrollBars(CWnd* list, UINT bitmapId);
