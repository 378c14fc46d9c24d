#pragma once
// The look the smart-mode, waveform, GIF, slicing and subtitles pages share: the dark page
// surface, Arial texts, and the skinned labels, buttons, boxes and edits placed by position.
#include <QString>

#include "controls/SkinButton.h"
#include "controls/SkinEdit.h"
#include "controls/SkinStatic.h"
#include "prefs/PreferencesPage.h"
#include "resources/BitmapResources.h"

// Bitmaps of these pages' buttons, registered once with the program's bitmaps.
constexpr UINT IDB_PREFS_RESET_BUTTON = 407;    // 4 frames of 180 x 30, the program's
constexpr UINT IDB_PREFS_SMALL_BUTTON = 411;    // 4 frames of 110 x 30
constexpr UINT IDB_PREFS_LIST_BUTTON = 579;     // 4 frames of 120 x 34
constexpr UINT IDB_PREFS_WIDE_BUTTON = 583;     // 4 frames of 276 x 34
constexpr UINT IDB_PREFS_DELETE_BUTTON = 491;   // 4 frames of 34 x 34
constexpr UINT IDB_PREFS_UP_BUTTON = 492;
constexpr UINT IDB_PREFS_DOWN_BUTTON = 493;
void RegisterMediaPageBitmaps();

// A preference page painted in one colour.
class CColoredPreferencesPage : public CPreferencesPage {
    Q_OBJECT
public:
    CColoredPreferencesPage(UINT templateId, CWnd* parent, COLORREF background = kPageBackground);
    COLORREF GetBackground() const { return m_crBackground; }

protected:
    void paintEvent(QPaintEvent* e) override;

    void SetupLabel(CSkinStatic& label, int id, const QRect& rect, const LOGFONTW& font, COLORREF text);
    void SetupButton(CSkinButton& button, int id, UINT bitmap, QPoint pos, const LOGFONTW& font);
    // A check box (IDB_CHECKBOX) or a radio (IDB_RADIO) with its text beside the mark.
    void SetupCheck(CSkinCheckableButton& box, int id, UINT bitmap, const QRect& rect, const LOGFONTW& font, COLORREF text);
    void SetupEdit(CSkinEditGeneral& edit, int id, const QRect& rect, const LOGFONTW& font, bool digitsOnly);

    COLORREF m_crBackground;
};

// Checks one radio of a group and clears the others.
void CheckOneRadio(std::initializer_list<CSkinCheckableButton*> group, CSkinCheckableButton* checked);
// The decimal value of an edit's text, 0 when it is not a number.
int EditNumber(const CWnd& edit);
