/*
 * Declares buttons that each select a way to split and carry the editor for its value. Every
 * concrete button holds its editor by value, and the editor holds its inner edit the same way, so
 * a value is set and read along the chain button, Editor(), Edit(), as SetDuration and GetDuration
 * do. Frame, arrow, pop-up list, state pictures and captions live in the two base classes; the
 * derived ones override SetBitmap, SetState and EnableEditor for their own parts.
 */
#pragma once
// The split dialog's three mode buttons (by duration, by size, into parts), each carrying the
// editor of its value: a skinned frame with an inner edit and a drop-down of presets.
#include <vector>

#include "SkinButton.h"
#include "SkinEdit.h"
#include "SkinPopupList.h"

QString DurationToString(REFERENCE_TIME duration);
REFERENCE_TIME DurationTextToRefTime(const QString& text);
bool IsEqualDouble(double a, double b);

// "hh:mm:ss" typed digit by digit; never below 0; tells nobody.
class CSkinEditBaseDuration : public CSkinEditBase {
    Q_OBJECT
public:
    explicit CSkinEditBaseDuration(QWidget* parent = nullptr) : CSkinEditBase(parent) {}
    void SetTime(REFERENCE_TIME duration, BOOL force);
    REFERENCE_TIME GetTime() const { return m_rtDuration; }
    bool StepTime(int direction, bool selectUnit);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnMouseWheel(UINT flags, short zDelta, QPoint screenPoint) override;

private:
    // Parses the text first and hands SetTime a time, so edited text takes the same way in as
    // SetDuration; only the force flag differs, FALSE here and TRUE there.
    void Show(const QString& text) { SetTime(DurationTextToRefTime(text), FALSE); }

    bool m_bCtrlDown = false;
    QString m_strMask = QStringLiteral("hh:mm:ss");
    // Counts 100 ns units, 10,000,000 to the second: 01:30:00 is 5400 s, or 54,000,000,000, which
    // no longer fits 32 bits.
    REFERENCE_TIME m_rtDuration = 0;
};

// Only digits, backspace and '%', '&', ''', '(', '.' reach the edit.
class CSkinEditBaseDecimalNumber : public CSkinEditBase {
    Q_OBJECT
public:
    using CSkinEditBase::CSkinEditBase;

protected:
    // The codes of these five characters double as virtual keys: 0x25 to 0x28 are the left, up,
    // right and down arrows and 0x2E is Delete, while as a typed character 0x2E is the decimal
    // point. A test on wParam therefore means different things for key and character messages.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CSkinASEditBase : public CSkinEditBG {
    Q_OBJECT
public:
    explicit CSkinASEditBase(QWidget* parent = nullptr) : CSkinEditBG(parent) {}
    virtual void EnableEditor(BOOL enable);
    virtual BOOL SetBitmapsRedraw(UINT id, int left, int middle, int right, int topInset, int bottomInset);
    BOOL SetBitmapsWithButton(UINT id, int left, int middle, int right, int topInset, int bottomInset, UINT arrowId);
    // Does nothing here, so an editor without presets needs no override; the three editors below
    // have one.
    virtual void ShowPresets() {}
    CSkinButton& Arrow() { return m_arrow; }
    CSkinASPopupList& Popup() { return m_popup; }

protected:
    int OnCreate() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void resizeEvent(QResizeEvent* e) override;
    // Places the inner edit inside the frame.
    void PlaceEdit(CWnd* edit);
    // Fills, selects the entry at index and drops the pop-up list under the editor.
    void DropPresets(const std::vector<QString>& texts, int selected, int width);

    CSkinButton m_arrow;
    CSkinASPopupList m_popup;
};

class CSkinASEditDuration : public CSkinASEditBase {
    Q_OBJECT
public:
    explicit CSkinASEditDuration(QWidget* parent = nullptr);
    void EnableEditor(BOOL enable) override;
    void ShowPresets() override;
    CSkinEditBaseDuration& Edit() { return m_edit; }

protected:
    int OnCreate() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    struct Preset {
        REFERENCE_TIME value;
        QString text;
    };
    CSkinEditBaseDuration m_edit;
    std::vector<Preset> m_presets;
};

class CSkinASEditParts : public CSkinASEditBase {
    Q_OBJECT
public:
    explicit CSkinASEditParts(QWidget* parent = nullptr) : CSkinASEditBase(parent) {}
    void EnableEditor(BOOL enable) override;
    void ShowPresets() override;
    CSkinEditBase& Edit() { return m_edit; }

protected:
    int OnCreate() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // Uses the base edit directly; the character filter and the duration mask of the sibling
    // editors do not apply here.
    CSkinEditBase m_edit;
};

class CSkinASEditSize : public CSkinASEditBase {
    Q_OBJECT
public:
    explicit CSkinASEditSize(QWidget* parent = nullptr);
    void EnableEditor(BOOL enable) override;
    void ShowPresets() override;
    double GetValue() const;
    void SetValue(double value);
    CSkinEditBaseDecimalNumber& Edit() { return m_edit; }

protected:
    int OnCreate() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // A size means nothing without its unit: the same number is a different amount of bytes under
    // another unit, so the two are kept together.
    struct Preset {
        double size;
        int unit;
        QString text;
    };
    CSkinEditBaseDecimalNumber m_edit;
    std::vector<Preset> m_presets;
};

class CSkinASButtonBase : public CWnd {
    Q_OBJECT
public:
    explicit CSkinASButtonBase(QWidget* parent = nullptr) : CWnd(parent) {}
    virtual BOOL SetBitmap(UINT id);
    virtual void SetState(int state);
    void SetCurrentState(int state);
    int GetState() const { return m_nState; }
    BOOL SetTextFont(const LOGFONTW* lf);
    // Each colour setter stores first and then calls OnCaptionColorsChanged, so an override
    // already sees the new colour in m_crCaption. The array index is not the state number: hover
    // is state 2 but lives in slot 1, selected is state 1 but lives in slot 2.
    void SetTextColor(COLORREF c) { m_crCaption[0] = c; OnCaptionColorsChanged(); }
    void SetHoverTextColor(COLORREF c) { m_crCaption[1] = c; OnCaptionColorsChanged(); }
    void SetSelectedTextColor(COLORREF c) { m_crCaption[2] = c; OnCaptionColorsChanged(); }
    void SetDisabledTextColor(COLORREF c) { m_crCaption[3] = c; OnCaptionColorsChanged(); }
    void SetTextAlign(UINT align) { m_nTextAlign = align; }
    void SetTextOffsets(int selected, int other);

protected:
    virtual void DrawCaption(QPainter* dc, int state);
    // Children that show a caption of their own follow the colours.
    virtual void OnCaptionColorsChanged() {}
    // The caption colour of a state (0 normal, 1 selected, 2 hovered, 3 disabled).
    COLORREF CaptionColor(int state) const;
    void DrawText(QPainter* dc, const QString& text, QRect rect, int state);
    void paintEvent(QPaintEvent* e) override;
    void OnMouseMove(UINT flags, QPoint point) override;
    void OnMouseLeave() override;

    int m_nFrameWidth = 0;
    int m_nFrameHeight = 0;
    // Same slot order as m_crCaption, so one state-to-slot mapping fits both: state 1 takes slot
    // 2, state 2 slot 1, and 0 and 3 map to themselves.
    CBitmap m_images[4];  // states 0, 2, 1, 3
    int m_nState = 0;
    int m_nRestoreState = 0;
    bool m_bInside = false;
    COLORREF m_crCaption[4] = {0, 0, 0, 0x646464};  // states 0, 2, 1, 3
    CFont m_font;
    UINT m_nTextAlign = TA_CENTER;
    int m_nSelectedOffset = 1;
    int m_nOffset = 1;
};

// State backgrounds of the editors inside the mode buttons.
void ApplyEditorState(CSkinASEditBase* editor, int state);

class CSkinASButtonDuration : public CSkinASButtonBase {
    Q_OBJECT
public:
    using CSkinASButtonBase::CSkinASButtonBase;
    BOOL SetBitmap(UINT id) override;
    void SetState(int state) override;
    REFERENCE_TIME GetDuration() { return m_editor.Edit().GetTime(); }
    // duration must point to a value: it is read at once and the pointer is not kept.
    void SetDuration(const REFERENCE_TIME* duration) { m_editor.Edit().SetTime(*duration, TRUE); }
    CSkinASEditDuration& Editor() { return m_editor; }

protected:
    int OnCreate() override;
    void resizeEvent(QResizeEvent* e) override;

private:
    CSkinASEditDuration m_editor;
};

class CSkinASButtonParts : public CSkinASButtonBase {
    Q_OBJECT
public:
    using CSkinASButtonBase::CSkinASButtonBase;
    BOOL SetBitmap(UINT id) override;
    void SetState(int state) override;
    int GetParts();
    // The edit's text is the store of the count; the button has no member for it, so 4 is kept as
    // "4".
    void SetParts(int parts) { m_editor.Edit().SetWindowText(QString::number(parts)); }
    CSkinASEditParts& Editor() { return m_editor; }

protected:
    int OnCreate() override;
    void resizeEvent(QResizeEvent* e) override;

private:
    CSkinASEditParts m_editor;
};

class CSkinASButtonSize : public CSkinASButtonBase {
    Q_OBJECT
public:
    using CSkinASButtonBase::CSkinASButtonBase;
    BOOL SetBitmap(UINT id) override;
    void SetState(int state) override;
    int GetUnit() const { return m_nUnit; }
    void SetUnit(int unit);
    // Sizes travel as 64-bit byte counts, since signed 32 bits end just below 2 GiB.
    int64_t GetSizeInBytes();
    void SetSizeInBytes(int64_t bytes);
    static QString UnitShortName(int unit);
    CSkinASEditSize& Editor() { return m_editor; }
    CSkinButton& UnitButton() { return m_btnUnit; }
    CSkinASPopupList& UnitList() { return m_unitList; }

protected:
    int OnCreate() override;
    void resizeEvent(QResizeEvent* e) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DrawCaption(QPainter* dc, int state) override;
    void OnCaptionColorsChanged() override;

private:
    // Members by value: they are destroyed before the QWidget base deletes its remaining children,
    // so each is freed once even when parented to this button. Nothing else may delete them.
    CSkinASEditSize m_editor;
    CSkinButton m_btnUnit;
    CSkinASPopupList m_unitList;
    int m_nUnit = 1;
};
