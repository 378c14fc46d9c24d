#pragma once
// A user's hand on the view's panes: clicks on bars, drags of splitters, a look at pixels.
#include <QCoreApplication>
#include <QImage>
#include <QTest>

#include "controls/SkinClosableTab.h"

inline void Pump()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// A thin bar takes clicks on its image only.
inline void Click(QWidget* w)
{
    auto* thin = qobject_cast<CSkinThinButton*>(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, thin ? thin->GetImageRect().center() : w->rect().center());
    Pump();
}

// Drags from one point to another with the left button, as a user's hand does.
inline void Drag(QWidget* w, QPoint from, QPoint to)
{
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    QTest::mouseMove(w, (from + to) / 2);
    QTest::mouseMove(w, to);
    QTest::mouseRelease(w, Qt::LeftButton, {}, to);
    Pump();
}

inline QRgb PixelAt(QWidget* w, QPoint p)
{
    return w->grab().toImage().pixel(p) & 0xFFFFFF;
}
