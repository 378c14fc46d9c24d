#pragma once
// A text or image link that opens its URL (web and mail links only) or tells a callback.
#include <QImage>
#include <functional>

#include "platform/win/Gdi.h"
#include "platform/win/Wnd.h"

class CHyperlink;

class IHyperLinkCB {
public:
    virtual ~IHyperLinkCB() = default;
    virtual BOOL OnHyperlinkClicked(CHyperlink* link) = 0;
};

// The text a link shows when it has neither text nor image.
extern const QString g_HyperlinkDefaultText;

// Opens a link target when it is an http, https or mailto URL; FALSE for anything else.
BOOL OpenLinkTarget(const QString& target);
// Tests see the URLs that would be opened instead of the desktop opening them.
using UrlOpener = std::function<bool(const QUrl&)>;
void SetUrlOpener(UrlOpener opener);

class CHyperlink : public CWnd {
    Q_OBJECT
public:
    explicit CHyperlink(QWidget* parent = nullptr);
    ~CHyperlink() override;

    IHyperLinkCB* m_pCallback = nullptr;
    int m_nFrameUnderlineMode = 2;  // 0 underline on hover, 1 frame around the image, 2 both
    BOOL m_bTransparentImage = FALSE;
    QString m_strImagePath;
    WORD m_nImageID = 0;

    void SetURL(const QString& url) { m_strURL = url; }
    QString GetURL() const { return m_strURL; }
    void SetTextColor(COLORREF c);
    void SetHoverColor(COLORREF c);
    void SetBkColor(COLORREF c);
    void SetTextBkColor(COLORREF c);
    void SetWordWrap(BOOL wrap);
    void SetTextLayout(int textMode, int alignment);
    void SetUseCustomFont(BOOL custom);
    void SetFontName(const QString& face);
    void SetFontSize(int height, int width);
    void SetFontStyle(BOOL bold, BOOL italic);
    void SetBaseFont(const CFont* font, BOOL custom);

    // Layout results, client coordinates.
    QRect GetImageRect() const { return m_rcImage; }
    QRect GetTextRect() const { return m_rcText; }
    BOOL IsOver() const { return m_bOver; }
    int GetTextMode() const { return m_nTextMode; }
    COLORREF GetBkColor() const { return m_crBackground; }
    void CalcLayout();
    QFont CreateLinkFont() const;

    virtual void OnRightClick() {}
    virtual BOOL OnClick();

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnMouseMove(UINT flags, QPoint point) override;
    void OnLButtonDown(UINT flags, QPoint point) override;
    void OnRButtonDown(UINT flags, QPoint point) override;
    void OnMouseLeave() override;
    void paintEvent(QPaintEvent* e) override;

private:
    void PrepareText();
    QImage LoadLinkImage() const;
    void PositionRects(int blockWidth, int blockHeight);
    void Refresh();

    COLORREF m_crBackground = CLR_NONE;
    BOOL m_bCustomFont = FALSE;
    BOOL m_bItalic = FALSE;
    BOOL m_bBold = FALSE;
    int m_nFontWidth = 0;
    int m_nFontHeight = 0;
    QString m_strFaceName;
    const CFont* m_pBaseFont = nullptr;
    QRect m_rcImage;
    QRect m_rcText;
    BOOL m_bWordWrap = TRUE;
    int m_nAlignment = 1;
    int m_nTextMode = 5;
    QString m_strURL;
    COLORREF m_crHover = 0x00FF00;
    COLORREF m_crTextBk = CLR_NONE;
    COLORREF m_crText = 0;
    BOOL m_bOver = FALSE;
    QImage m_image;  // the image of the last layout
};
