#pragma once
// The preferences window of the workspace view (CPreferencesDialog, "config.xml") and of the
// batch manager (CPreferencesBatchManagerDialog, "config_batchManager.xml"): its pages, the
// hot keys of its owner, and the preference file. The window is made hidden by its owner and
// lives as long as the owner; showing and closing it only change its visibility, so the pages
// answer at any time.
//
// Use by the owner:
//     m_pPreferences = new CPreferencesDialog(this);
//     m_pPreferences->CreateModeless();                            // builds every page
//     m_pPreferences->LoadConfig(QStringLiteral("config.xml"));   // profiles or the defaults
//     m_pPreferences->m_strFileName = QStringLiteral("config.xml");
//   in PreTranslateMessage, before anything else translates the key:
//     if (m_pPreferences->TranslateHotKey(this, pMsg))
//         return TRUE;
//   and in WindowProc, WM_HOTKEY_COMMAND (WM_USER + 1, sent): wParam is the command id,
//   lParam the virtual key. Answer 0 after running the command; answer nonzero to decline the
//   key (a text field has the focus, say): the key then goes on to the focused control.
//   WM_USER + 1 is also DM_SETDEFID, which CDialog::WindowProc takes (and answers nonzero): an
//   owner that is a dialog handles the hot key before its base class does.
//   On closing: m_pPreferences->SaveConfig(m_pPreferences->m_strFileName).
//   Menus whose items show the keys are registered with AddMenu before LoadConfig; tool
//   buttons get their key texts through m_fnSetButtonShortcut.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

#include "platform/win/Dialog.h"
#include "prefs/HotKeyProfiles.h"
#include "prefs/PreferencesPage.h"

class QMenu;
class CPreferenceTree;
class CSkinButton;
class CSkinStatic;
class CXmlDocHelper;
struct PreferencePage;

constexpr UINT WM_HOTKEY_COMMAND = WM_USER + 1;

// Page ids, in the order the main window lists them.
enum PreferencesPageId : int {
    PAGE_HOTKEYS = 1, PAGE_SMART_MODE, PAGE_PLAYBACK, PAGE_AUDIO_CURVE, PAGE_OUTPUT_MASK,
    PAGE_VIEW, PAGE_CONTROL, PAGE_SLICING, PAGE_SUBTITLES, PAGE_GIF_EXPORT
};

// One entry of a preferences window's page list.
struct PreferencesPageEntry {
    int nPageId = 0;
    int nTemplateId = 0;
    int nImageId = 581;
    CPreferencesPage* pPage = nullptr;  // null until created; a child of the window
    QString strTitle;
};

// Chooses the file of an import (an existing file) or an export (any name); empty for cancel.
// The workspace installs the dialogs that remember their folder; without one a plain file
// dialog asks.
using PreferencesFileChooser = std::function<QString(bool import, const QString& filter, QWidget* owner)>;
void SetPreferencesFileChooser(PreferencesFileChooser chooser);

class CCommonPreferencesDialog : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 283;

    // True when pMsg was a hot key and has been dispatched (to pTarget as WM_HOTKEY_COMMAND,
    // or, when pTarget declined it, to the focused control); the caller then drops it.
    bool TranslateHotKey(CWnd* pTarget, MSG* pMsg);
    // The command of the key press in msg by the current profile; 0 when it is none, and while
    // a declined key is on its way to the focused control.
    WORD HotKeyCommandOf(const MSG& msg) const;
    // A hot key its receiver declined goes on to the focused control, once.
    static void PassDeclinedKey(const MSG& msg);
    // The command of the current profile's key, 0 when none.
    WORD FindHotKeyCommand(WORD virtualKey, WORD modifier) const;

    // The preference file by name, in the folder GetConfigFilePath gives.
    void LoadConfig(const QString& fileName);
    bool SaveConfig(const QString& fileName);
    // Reads the hot-key profiles of the file; a missing or unreadable file, one that does not
    // parse or has no "preferences" root, and a profile element that cannot be used give the
    // default profile. The file itself is never changed by reading.
    void LoadFromFile(const QString& path);
    // Writes the profiles into the file and keeps every other element in it. A file that does
    // not parse is kept aside under a new name first; one that cannot be read, or whose root is
    // not "preferences", is left as it is and false is returned.
    bool SaveToFile(const QString& path);

    // Registers a menu whose items show key texts (after a tab); not owned. Null is ignored.
    void AddMenu(QMenu* pMenu);
    // Sets the key text on the items of that command in every registered menu, in the order
    // of registration.
    void UpdateMenusHotKeyText(WORD command, const QString& keyText);
    // Spreads the key text of current item index to its command, its further menu commands
    // and its tool buttons.
    void UpdateItemMenus(size_t index, const QString& keyText);
    // UpdateItemMenus for every current item with its key text.
    void UpdateAllMenus();

    // The created page of that template, null when there is none.
    CPreferencesPage* GetPage(UINT templateId) const;
    // The entry of the created page of that template, null when none.
    PreferencesPageEntry* FindPageEntry(UINT templateId);
    HWND GetPageWindow(UINT templateId) const;
    // Makes that page current in the page list: 0 when found, else the number of entries.
    int SelectPageByTemplate(UINT templateId);
    // The page shown in the page area; null before the window is made.
    CPreferencesPage* GetCurrentPage() const;
    const std::vector<PreferencesPageEntry>& GetPageEntries() const { return m_vecPages; }

    // The buttons "Import Settings From File" and "Export Settings To File".
    void ImportPreferences();
    void ExportPreferences();
    // The preference file, then the owner's settings (m_fnExportSettings), into path.
    bool ExportToFile(const QString& path);
    // Relabels the window and its pages after the interface language changed.
    virtual void UpdateTexts();
    template <class Page>
    Page* GetPageAs() const
    {
        return qobject_cast<Page*>(GetPage(Page::IDD));
    }

    // The window's hot-key page: the first hot-key page of its page list, null when none.
    CHotKeyProfiles* GetHotKeyPage() { return &m_HotKeys; }
    const CHotKeyProfiles* GetHotKeyPage() const { return &m_HotKeys; }

    QString m_strFileName;  // set by the owner
    // Set by the owner: shows a key text in the tooltip of the tool button with that id.
    std::function<void(UINT buttonId, const QString& keyText)> m_fnSetButtonShortcut;
    // Set by the owner: writes its settings into an exported file, and reads them back from an
    // imported one.
    std::function<void(const QString& path)> m_fnExportSettings;
    std::function<void(const QString& path)> m_fnImportSettings;

    static constexpr UINT IDC_PAGE_LIST = 1123;
    static constexpr UINT IDC_PAGE_AREA = 1124;
    static constexpr UINT IDC_IMPORT_SETTINGS = 1144;
    static constexpr UINT IDC_EXPORT_SETTINGS = 1145;
    static constexpr UINT IDC_SAVE_SETTINGS = 202;
    static constexpr UINT IDC_RESET_SETTINGS = 1197;
    static constexpr UINT IDC_TITLE = 1125;
    static constexpr int kWidth = 810;
    static constexpr int kHeight = 633;

    // A new page object of that page id, not yet a window; a plain page for an unknown id.
    virtual CPreferencesPage* CreatePages(int pageId, int templateId);

protected:
    CCommonPreferencesDialog(CWnd* parent, HotKeyTable table);
    ~CCommonPreferencesDialog() override;

    // The page's share of the preference file.
    virtual void SaveToXML(CXmlDocHelper& doc, int pageId, CPreferencesPage* page);
    // root is the file's "preferences" element, null when the file gave none.
    virtual void LoadFromXML(int pageId, CPreferencesPage* page, pugi::xml_node root);
    // The caption of a page id in the current language; empty for an id the window lacks.
    virtual QString PageTitle(int pageId) const;

    void AddPageEntry(int pageId, int templateId);
    // The "options" types the window writes: its hot keys' and those of its created pages that
    // write one.
    QStringList OwnedOptionsTypes() const;
    // Makes the page of entry index a child over the page area and adds it to the page list.
    bool CreatePage(size_t index);
    // The hot-key share of both windows: the owner's profiles, read or the defaults.
    void LoadHotKeys(pugi::xml_node root);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnLButtonDown(UINT flags, QPoint point) override;
    void OnMouseMove(UINT flags, QPoint point) override;
    void OnLButtonUp(UINT flags, QPoint point) override;
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;

    std::vector<PreferencesPageEntry> m_vecPages;

private:
    void OnPageListChanged();
    void ShowCurrentPage();
    void RelabelButtons();

    CHotKeyProfiles m_HotKeys;
    std::vector<QPointer<QMenu>> m_vecMenus;
    CPreferenceTree* m_pTree = nullptr;
    std::deque<PreferencePage> m_TreeRecords;  // the page list's records, one per created entry
    CSkinStatic* m_pTitle = nullptr;
    CSkinButton* m_pImport = nullptr;
    CSkinButton* m_pExport = nullptr;
    CSkinButton* m_pSave = nullptr;
    CSkinButton* m_pReset = nullptr;
    CSkinButton* m_pClose = nullptr;
    QRect m_rcPageArea;
    int m_nCurrent = -1;  // the entry shown in the page area
    bool m_bDragging = false;
    QPoint m_ptGrab;
};

// Sets keyText after the first tab of every item of the menu and its submenus that carries
// the command; an item without a tab gets one.
void UpdateMenuHotKeyText(QMenu* pMenu, UINT command, const QString& keyText);
// The text a key shows in menus and tooltips: empty for no key, else GetKeyName.
QString GetHotKeyText(WORD virtualKey, WORD modifier);

// The workspace view's window: pages 1 to 7 and 10 listed; 8 (slicing) and 9 (subtitles) can
// be made by CreatePages but are not listed.
class CPreferencesDialog : public CCommonPreferencesDialog {
    Q_OBJECT
public:
    explicit CPreferencesDialog(CWnd* parent);
    CPreferencesPage* CreatePages(int pageId, int templateId) override;

protected:
    void SaveToXML(CXmlDocHelper& doc, int pageId, CPreferencesPage* page) override;
    void LoadFromXML(int pageId, CPreferencesPage* page, pugi::xml_node root) override;
};

// The batch manager's window: the hot-key page alone.
class CPreferencesBatchManagerDialog : public CCommonPreferencesDialog {
    Q_OBJECT
public:
    explicit CPreferencesBatchManagerDialog(CWnd* parent);
    CPreferencesPage* CreatePages(int pageId, int templateId) override;
    void UpdateTexts() override;

protected:
    void SaveToXML(CXmlDocHelper& doc, int pageId, CPreferencesPage* page) override;
    void LoadFromXML(int pageId, CPreferencesPage* page, pugi::xml_node root) override;
};
