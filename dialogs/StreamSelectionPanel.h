#pragma once
// The scrolling list inside the stream selection window: a row per stream with a preview box,
// an editing box, a thumbnail for video and two lines of text, under bars by kind or by
// program. The list keeps no choice: rows point at the window's records and pass clicks on.
#include <vector>

#include "controls/SkinButton.h"
#include "controls/SkinStatic.h"
#include "platform/win/Gdi.h"
#include "platform/win/Wnd.h"

class CDialogStreamSelection;
class CStreamSelectionContentsWnd;
struct tagSTREAMSELECTIONINFO;

// The fonts of the window and its list: a face at a pixel height.
LOGFONTW StreamSelectionFont(const char* face, int pixels, bool bold);

// "Video", "Audio" or "Subtitles" in the user's language; empty for another kind.
QString StreamKindWord(int kind);

// Border lines of a row.
enum : int { kBorderLeft = 1, kBorderTop = 2, kBorderRight = 4, kBorderBottom = 8 };

class CStreamElement : public CWnd {
    Q_OBJECT
public:
    CStreamElement(CStreamSelectionContentsWnd* list, tagSTREAMSELECTIONINFO* record, int borderMask);
    virtual int GetItemHeight() const { return 47; }
    virtual void ReadRecord();
    void ReadThumbnail();

    tagSTREAMSELECTIONINFO* GetRecord() const { return m_pRecord; }
    int GetBorderMask() const { return m_nBorderMask; }
    CSkinCheckButton* GetPreviewBox() { return &m_chkPreview; }
    CSkinCheckButton* GetEditingBox() { return &m_chkEditing; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnRButtonUp(UINT flags, QPoint point) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    CStreamSelectionContentsWnd* m_pList;
    tagSTREAMSELECTIONINFO* m_pRecord;
    int m_nBorderMask;
    CSkinCheckButton m_chkPreview;
    CSkinCheckButton m_chkEditing;
    CSkinStatic m_stName;
    CSkinStatic m_stInfo;
    CSkinStaticBitmap* m_pPicture = nullptr;  // video rows only
    CBitmap m_bmpThumbnail;
    COLORREF m_crBackground = 0x313131;
};

class CStreamElementHeader : public CWnd {
    Q_OBJECT
public:
    CStreamElementHeader(CStreamSelectionContentsWnd* list, const QString& caption);
    virtual int GetItemHeight() const { return 32; }
    void AddRow(CStreamElement* row) { m_rows.push_back(row); }
    const std::vector<CStreamElement*>& GetRows() const { return m_rows; }
    QString GetCaption() const { return m_strCaption; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void OnRButtonUp(UINT flags, QPoint point) override;
    virtual void LayoutCaption();

    CStreamSelectionContentsWnd* m_pList;
    QString m_strCaption;
    std::vector<CStreamElement*> m_rows;
    CSkinStatic m_stCaption;
    COLORREF m_crFill = 0x313131;
};

class CStreamElementHeaderProgram : public CStreamElementHeader {
    Q_OBJECT
public:
    CStreamElementHeaderProgram(CStreamSelectionContentsWnd* list, const QString& caption, int program);
    int GetProgram() const { return m_nProgram; }
    void SetTicks(bool preview, bool editing);
    void EnablePreview(bool enable);
    CSkinCheckButton* GetPreviewBox() { return &m_chkPreview; }
    CSkinCheckButton* GetEditingBox() { return &m_chkEditing; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void LayoutCaption() override;

private:
    int m_nProgram;
    CSkinCheckButton m_chkPreview;
    CSkinCheckButton m_chkEditing;
};

class CStreamSelectionContentsWnd : public CWnd {
    Q_OBJECT
public:
    CStreamSelectionContentsWnd(UINT id, CDialogStreamSelection* owner, QWidget* parent);

    void SetBorderPen(int width, COLORREF color)
    {
        m_nBorderWidth = width;
        m_crBorder = color;
    }
    void SetBkColor(COLORREF color) { m_crBackground = color; }

    // groupMode 0 by kind, 1 by program.
    void Fill(std::vector<tagSTREAMSELECTIONINFO>& streams, int groupMode);
    void RefreshRows();
    void RefreshThumbnails();
    void EnableProgramPreview(bool enable);
    // Lays the list out for a usable width; returns the content height.
    int LayoutList(int width);
    int GetContentHeight() const;
    int GetLineStep() const { return 32; }

    CDialogStreamSelection* GetOwner() const { return m_pOwner; }
    const std::vector<CStreamElementHeader*>& GetHeaders() const { return m_headers; }
    std::vector<CStreamElement*> GetRows() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void OnRButtonUp(UINT flags, QPoint point) override;

private:
    CDialogStreamSelection* m_pOwner;
    int m_nGroupMode = 0;
    std::vector<CStreamElementHeader*> m_headers;
    int m_nBorderWidth = 1;
    COLORREF m_crBorder = 0x1A1A1A;
    COLORREF m_crBackground = 0x313131;
};
