#pragma once
// The two windows that float over the timeline: the drop zone that invites the user to open
// or drop files while the timeline is empty, and the dark hint panel shown while library items
// are dragged over the view. Both are drawn with per-pixel alpha over the timeline beneath.
#include <QImage>
#include <QString>

#include <functional>

#include "platform/win/Wnd.h"

struct IQVLSliderCtrl;

// The images the two windows draw: 616 and 617 the drop zone's (normal, hovered), 618 the
// hint's picture, 619 and 620 its icons B and A.
QImage FloatingWindowImage(UINT id);
// Puts the window over the timeline's drawing area, as the control in site reports it, and shows
// it without taking the focus.
void PlaceOverTimeline(QWidget* window, IQVLSliderCtrl* slider, CWnd* site);

// Both windows are children of owner, the view.

class CSliderAddFilesWindow : public CWnd {
    Q_OBJECT
public:
    // openFiles: a click on the zone asks for files to add.
    CSliderAddFilesWindow(CWnd* owner, std::function<void()> openFiles);

    void SetText(const QString& text);
    const QString& GetText() const { return m_strText; }
    bool IsHovered() const { return m_bHover; }
    // The picture as it is put on the screen (per-pixel alpha).
    QImage Render() const;
    // Where the line stands: always inside the window.
    QRect TextRect() const;
    static QFont TextFont();

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void OnDropFiles(HDROP hDrop) override;

private:
    CWnd* m_pOwner;  // files dropped here are the owner's window's
    std::function<void()> m_fnOpenFiles;
    QString m_strText;
    QImage m_Images[2];
    bool m_bHover = false;
    bool m_bPressed = false;
};

class CTimelineSliderHintWindow : public CWnd {
    Q_OBJECT
public:
    explicit CTimelineSliderHintWindow(CWnd* owner);

    // Icon modes: 0 none, 1 icon A then icon B, 2 icon A, 3 icon B.
    void SetLines(const QString& first, int firstIcons, const QString& second, int secondIcons, bool picture);
    QImage Render() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void DrawLine(QPainter& p, const QString& text, int icons, int textTop, int iconTop, int boxHeight, const QFont& font) const;

    QString m_strFirst, m_strSecond;
    int m_nFirstIcons = 0, m_nSecondIcons = 0;
    bool m_bPicture = false;
    QImage m_Picture, m_IconA, m_IconB;
};
