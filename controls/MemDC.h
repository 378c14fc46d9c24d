#pragma once
// Double buffering for paint handlers: draw into the surface, and its destructor puts the
// finished picture on the target in one step.
#include <QImage>
#include <QPainter>
#include <QRect>
#include <memory>

#include "platform/com/WinTypes.h"

class CMemDC {
public:
    // rect: the area drawn, in the target's logical coordinates; null takes the target's clip
    // box. copyFirst: the surface starts with what the target shows (else with the target's
    // background colour). Printer and picture targets are drawn on directly.
    CMemDC(QPainter* target, const QRect* rect = nullptr, BOOL copyFirst = TRUE);
    ~CMemDC();
    CMemDC(const CMemDC&) = delete;
    CMemDC& operator=(const CMemDC&) = delete;

    QPainter* operator->() { return m_pPainter; }
    QPainter* GetPainter() { return m_pPainter; }
    QRect GetRect() const { return m_rect; }
    // FALSE when the surface only stands for a printer-like target.
    BOOL IsOffScreen() const { return m_bMemDC ? TRUE : FALSE; }

private:
    QPainter* m_pTarget;            // not owned
    QPainter* m_pPainter = nullptr; // the surface's painter, or the target when aliasing
    std::unique_ptr<QPainter> m_ownPainter;
    QImage m_bitmap;                // the off-screen bitmap
    QRect m_rect;
    bool m_bMemDC = false;
    bool m_bExactCopy = false;      // the surface holds a copy of the target's pixels
};
