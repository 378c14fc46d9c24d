#pragma once
// The standard header control: one item per column, painted flat; dragging an item's right edge
// resizes it and reports HDN_TRACKW while dragging and HDN_ENDTRACKW at the release, as
// WM_NOTIFY to the parent.
#include <QColor>
#include <QString>
#include <vector>

#include "platform/win/Wnd.h"

constexpr UINT HDN_TRACKW = static_cast<UINT>(-328);
constexpr UINT HDN_ENDTRACKW = static_cast<UINT>(-327);
constexpr int HDF_CENTER = 0x0002;
constexpr int HDF_STRING = 0x4000;

struct HDITEM {
    QString text;
    int cxy = 0;
    int fmt = HDF_STRING;
};

struct NMHEADER {
    NMHDR hdr;
    int iItem = 0;
    const HDITEM* pitem = nullptr;
};

class CHeaderCtrl : public CWnd {
    Q_OBJECT
public:
    explicit CHeaderCtrl(QWidget* parent = nullptr);
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    int InsertItem(int index, const HDITEM& item);
    BOOL DeleteItem(int index);
    BOOL GetItem(int index, HDITEM* item) const;
    BOOL SetItem(int index, const HDITEM& item);
    // Skinned windows give the header their own colours; the defaults are the system's.
    void SetColors(const QColor& background, const QColor& text, const QColor& line);
    // The room an item's text has: the item less the margins on both sides.
    static constexpr int kTextMargin = 4;

protected:
    void paintEvent(QPaintEvent* e) override;
    void OnLButtonDown(UINT flags, QPoint point) override;
    void OnMouseMove(UINT flags, QPoint point) override;
    void OnLButtonUp(UINT flags, QPoint point) override;

private:
    int DividerAt(int x) const;
    void Notify(UINT code, int item);

    std::vector<HDITEM> m_items;
    QColor m_background {0xF5, 0xF5, 0xF5};
    QColor m_text {0x20, 0x20, 0x20};
    QColor m_line {0xD0, 0xD0, 0xD0};
    int m_nTracking = -1;
    int m_nTrackStartX = 0;
    int m_nTrackStartWidth = 0;
};
