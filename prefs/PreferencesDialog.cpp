// The preferences window itself: its pages and page list, the frame it paints, moving it by
// its body, showing and closing it, import and export, and the two windows' page tables.
#include "CommonPreferencesDialog.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>

#include "AudioCurveSettingsDlg.h"
#include "ControlPreferencesDlg.h"
#include "GifExportSettingsDlg.h"
#include "HotKeyDialog.h"
#include "OutputFilesMaskDlg.h"
#include "PlaybackSettingsDialog.h"
#include "SlicePreferencesDlg.h"
#include "SmartTrimmingDlg.h"
#include "SubtitlesPreferencesDlg.h"
#include "ViewPreferencesDlg.h"
#include "app/UpdateDialog.h"
#include "controls/DialogBases.h"
#include "controls/MessageBoxes.h"
#include "controls/SkinButton.h"
#include "controls/SkinStatic.h"
#include "controls/SkinTabs.h"
#include "core/Logger.h"
#include "core/XMLLangTable.h"
#include "core/XmlDocHelper.h"
#include "platform/shell/FileDialogs.h"
#include "resources/BitmapResources.h"

namespace {

// Ties a page id to its dialog template, its translated title and its element in the preference
// file. Both windows look pages up here by id, so the row order has no effect on the page list.
struct PageInfo {
    int id;
    int templateId;
    const char* key;
    const char* english;
    const char* type;  // the "options" type in the file; null for none
};

// A null type means that SetOptionsNode and OwnedOptionsTypes pass the page over.
const PageInfo kPages[] = {
    {PAGE_HOTKEYS, CHotKeyDialog::IDD, "spl_hot_key_settings", "Hot Key Settings", "ALL_HOTKEYS"},
    {PAGE_SMART_MODE, CSmartTrimmingDlg::IDD, "spl_smart_mode_settings", "Smart Mode Settings", nullptr},
    {PAGE_PLAYBACK, CPlaybackSettingsDialog::IDD, "spl_playback_settings", "Playback Settings", "PLAYBACK_PREFERENCES"},
    {PAGE_AUDIO_CURVE, CAudioCurveSettingsDlg::IDD, "spl_audio_curve", "Audio Waveform", nullptr},
    {PAGE_OUTPUT_MASK, COutputFilesMaskDlg::IDD, "spl_ouput_files_settings", "Output Files Settings", "OUTPUT_MASK"},
    {PAGE_VIEW, CViewPreferencesDlg::IDD, "spl_view", "View", "VIEW_PREFERENCES"},
    {PAGE_CONTROL, CControlPreferencesDlg::IDD, "spl_control", "Control", "CONTROL_PREFERENCES"},
    {PAGE_SLICING, CSlicePreferencesDlg::IDD, "spl_slicing_pref", "Slicing", "SLICE_PREFERENCES"},
    {PAGE_SUBTITLES, CSubtitlesPreferencesDlg::IDD, "spl_subtitles", "Subtitles", "SUBTITLES_PREFERENCES"},
    {PAGE_GIF_EXPORT, CGifExportSettingsDlg::IDD, "spl_gif_export_settings", "GIF Export Settings", "GIFEXPORT_PREFERENCES"},
};

// Gives null for an id without a row; callers other than the CPreferencesDialog constructor test
// for that.
const PageInfo* FindPageInfo(int pageId)
{
    for (const PageInfo& info : kPages)
        if (info.id == pageId)
            return &info;
    return nullptr;
}

QString Lang(const char* key, const QString& english)
{
    return GetLanguageString(QString::fromLatin1(key), english);
}

constexpr UINT IDB_IMPORT_EXPORT_BUTTON = 407;
constexpr COLORREF kBorder = 0x808080;
constexpr int kBottomBarHeight = 50;
constexpr int kPageAreaHeight = 478;

PreferencesFileChooser& Chooser()
{
    // Built on first use and shared by both windows; empty until SetPreferencesFileChooser
    // installs a function.
    static PreferencesFileChooser chooser;  // UI thread only
    return chooser;
}

// Returns an empty path when the user cancels, which both callers take as nothing to do. An
// installed chooser replaces the dialog entirely.
QString ChoosePreferencesFile(bool import, QWidget* owner)
{
    const QString filter = Lang("spl_preferences_files", QStringLiteral("Preferences Files")) + QStringLiteral("|*.xml|") +
                           Lang("spl_all_files", QStringLiteral("All Files")) + QStringLiteral("|*.*||");
    if (Chooser())
        return Chooser()(import, filter, owner);
    FileDialogRequest request;
    request.open = import;
    request.filter = filter;
    request.parent = owner;
    QStringList chosen;
    return RunFileDialog(request, chosen) == SHELL_IDOK && !chosen.isEmpty() ? chosen.front() : QString();
}

void ShowFileProblem(CWnd* owner, const QString& text)
{
    CDlgOK box(owner);
    box.m_strMessageText = text;
    box.m_strCaption = Lang("spl_preferences_dlg_title", QStringLiteral("Preferences"));
    box.DoModal();
}

// A file to import must be a preference file: anything else would reset the hot keys.
bool IsPreferenceFile(const QString& path, QString* why)
{
    pugi::xml_document doc;
    // Statuses other than Ok and Missing return with the text that Load was given to fill, so why
    // is not overwritten here.
    switch (XmlFile::Load(path, &doc, why)) {
    case XmlFile::LoadStatus::Ok:
        if (doc.child("preferences"))
            return true;
        *why = QStringLiteral("it holds no \"preferences\" element");
        return false;
    case XmlFile::LoadStatus::Missing:
        *why = QStringLiteral("it does not exist");
        return false;
    default:
        return false;
    }
}

// Makes sure the page's options element exists without putting any values in it; pages without a
// type are left out.
void SetOptionsNode(CXmlDocHelper& doc, int pageId)
{
    if (const PageInfo* info = FindPageInfo(pageId); info && info->type)
        doc.SelectOrCreateNode(u"preferences/options", u"type", QString::fromLatin1(info->type), true);
}

} // namespace

void SetPreferencesFileChooser(PreferencesFileChooser chooser)
{
    Chooser() = std::move(chooser);
}

// The pages are children of this window too, but deleting them here takes them off Qt's child
// list, so they are not deleted twice. Each pointer is cleared before its page is destroyed, so a
// lookup made meanwhile finds no dying page.
CCommonPreferencesDialog::~CCommonPreferencesDialog()
{
    // The pages go before the page list that points at them.
    for (PreferencesPageEntry& entry : m_vecPages)
        delete std::exchange(entry.pPage, nullptr);
    m_vecPages.clear();
}

QString CCommonPreferencesDialog::PageTitle(int pageId) const
{
    const PageInfo* info = FindPageInfo(pageId);
    return info ? Lang(info->key, QString::fromLatin1(info->english)) : QString();
}

// Only records the page; the widget is created later by CreatePage, and lookups skip the entry
// until then.
void CCommonPreferencesDialog::AddPageEntry(int pageId, int templateId)
{
    PreferencesPageEntry entry;
    entry.nPageId = pageId;
    entry.nTemplateId = templateId;
    entry.strTitle = PageTitle(pageId);
    m_vecPages.push_back(entry);
}

// Names the options types this window writes itself: the hot keys in any case, then the created
// pages whose id lies in the range.
QStringList CCommonPreferencesDialog::OwnedOptionsTypes() const
{
    QStringList types {m_HotKeys.m_strOptionsType};
    for (const PreferencesPageEntry& entry : m_vecPages) {
        const PageInfo* info = FindPageInfo(entry.nPageId);
        // The range test depends on the numeric order of the page ids, so an id inserted between
        // these two is claimed as well.
        const bool writes = entry.nPageId >= PAGE_OUTPUT_MASK && entry.nPageId <= PAGE_SUBTITLES;
        if (entry.pPage && info && info->type && writes)
            types << QString::fromLatin1(info->type);
    }
    return types;
}

// Fallback for ids without a class of their own: a plain page, so the list entry still has
// something to show.
CPreferencesPage* CCommonPreferencesDialog::CreatePages(int, int templateId)
{
    return new CPreferencesPage(static_cast<UINT>(templateId), this);
}

void CCommonPreferencesDialog::SaveToXML(CXmlDocHelper&, int, CPreferencesPage*) {}

void CCommonPreferencesDialog::LoadFromXML(int, CPreferencesPage*, pugi::xml_node) {}

// Fails without a page list, so OnInitDialog must create m_pTree first. It also needs
// m_rcPageArea, which gives the page its place.
bool CCommonPreferencesDialog::CreatePage(size_t index)
{
    if (index >= m_vecPages.size() || !m_pTree)
        return false;
    PreferencesPageEntry& entry = m_vecPages[index];
    CPreferencesPage* page = CreatePages(entry.nPageId, entry.nTemplateId);
    if (!page)
        return false;
    page->setParent(this, Qt::Widget);
    page->CreateModeless();
    page->setGeometry(m_rcPageArea);
    page->hide();
    // Only hot-key pages need the profiles; the callback captures this window, which deletes the
    // page in its destructor, before the window itself is gone.
    if (auto* keys = qobject_cast<CHotKeyDialog*>(page)) {
        keys->SetProfiles(&m_HotKeys);
        keys->m_fnKeyChanged = [this](size_t item, const QString& keyText) { UpdateItemMenus(item, keyText); };
    }
    entry.pPage = page;
    // The record and the list row are added together, so row i is m_TreeRecords[i];
    // SelectPageByTemplate and OnPageListChanged index by that.
    m_TreeRecords.push_back(PreferencePage {static_cast<UINT>(entry.nImageId), page, entry.strTitle});
    m_pTree->AddPage(&m_TreeRecords.back());
    return true;
}

BOOL CCommonPreferencesDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Without a system frame the window draws its own border in paintEvent and is moved by the
    // mouse handlers below.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(100, 100);
    resize(kWidth, kHeight);
    const int clientWidth = kWidth;

    m_pTitle = new CSkinStatic(this);
    m_pTitle->Create(this, QRect(2, 26, clientWidth - 4, 20), IDC_TITLE);
    const LOGFONTW titleFont = ShellFont("Arial", -15, FW_BOLD);
    m_pTitle->SetTextFont(&titleFont);
    m_pTitle->SetFontHeight(15);
    m_pTitle->SetBkColor(kPageBackground, TRUE);
    m_pTitle->SetTextColor(GetDialogViewInfo().textColor);
    m_pTitle->SetAlignCenter(TRUE);
    m_pTitle->SetSingleLine(TRUE);

    m_pTree = new CPreferenceTree(this);
    m_pTree->Create(this, QRect(5, 72, 228, 402), IDC_PAGE_LIST);
    m_pTree->SetBkColor(kPageBackground);
    m_rcPageArea = QRect(239, 72, clientWidth - 248, kPageAreaHeight);

    const LOGFONTW buttonFont = ShellFont("Arial", -12);
    // The English label given here is also the fallback that RelabelButtons finds in the button
    // when a translation is absent.
    const auto button = [&](UINT id, UINT bitmap, const char* english) {
        auto* b = new CSkinButton(this);
        SetupShellButton(*b, this, static_cast<int>(id), bitmap, buttonFont, QString::fromLatin1(english));
        return b;
    };
    m_pImport = button(IDC_IMPORT_SETTINGS, IDB_IMPORT_EXPORT_BUTTON, "Import Settings From File");
    m_pImport->move(7, 478);
    m_pExport = button(IDC_EXPORT_SETTINGS, IDB_IMPORT_EXPORT_BUTTON, "Export Settings To File");
    m_pExport->move(7, 514);
    m_pClose = button(IDCANCEL, IDB_BUTTON_PRIMARY, "OK");
    m_pClose->move((clientWidth - m_pClose->width()) / 2, kHeight - 10 - m_pClose->height());
    m_pSave = button(IDC_SAVE_SETTINGS, IDB_BUTTON_SECONDARY, "Save");
    m_pSave->hide();
    m_pReset = button(IDC_RESET_SETTINGS, IDB_BUTTON_SECONDARY, "Reset to defaults");
    m_pReset->hide();
    RelabelButtons();

    for (size_t i = 0; i < m_vecPages.size(); ++i)
        CreatePage(i);
    if (m_pTree->GetPageCount() > 0)
        m_pTree->SelectPage(0);
    return TRUE;
}

void CCommonPreferencesDialog::RelabelButtons()
{
    if (!m_pTitle)
        return;
    QString title = Lang("spl_preferences_dlg_title", QStringLiteral("Preferences"));
    // The window manager names the window too (task bar, window list), not only the drawn title.
    setWindowTitle(title);
    // A single & in a label marks a shortcut letter, so it is doubled for the drawn title. replace
    // changes title in place, which is why the window title is set first.
    m_pTitle->SetText(title.replace(QLatin1Char('&'), QStringLiteral("&&")));
    // The present text is the fallback, so a missing key leaves the button with the words it had,
    // even from the former language.
    for (auto [b, key] : {std::pair {m_pImport, "spl_import_settings_from_file"},
                          std::pair {m_pExport, "spl_export_settings_to_file"}, std::pair {m_pClose, "spl_ok"}})
        b->SetWindowText(Lang(key, b->GetWindowText()));
    update();
}

void CCommonPreferencesDialog::UpdateTexts()
{
    RelabelButtons();
    // Counts rows, not entries: an entry whose page was never created has no row in the list.
    int listed = 0;
    for (PreferencesPageEntry& entry : m_vecPages) {
        const QString title = PageTitle(entry.nPageId);
        if (title.isEmpty())
            continue;
        entry.strTitle = title;
        if (!entry.pPage)
            continue;
        if (m_pTree)
            m_pTree->SetPageText(listed, title);
        ++listed;
        entry.pPage->UpdateTexts();
    }
}

CPreferencesPage* CCommonPreferencesDialog::GetPage(UINT templateId) const
{
    for (const PreferencesPageEntry& entry : m_vecPages)
        if (entry.pPage && entry.nTemplateId == static_cast<int>(templateId))
            return entry.pPage;
    return nullptr;
}

PreferencesPageEntry* CCommonPreferencesDialog::FindPageEntry(UINT templateId)
{
    for (PreferencesPageEntry& entry : m_vecPages)
        if (entry.pPage && entry.nTemplateId == static_cast<int>(templateId))
            return &entry;
    return nullptr;
}

HWND CCommonPreferencesDialog::GetPageWindow(UINT templateId) const
{
    const CPreferencesPage* page = GetPage(templateId);
    return page ? page->GetSafeHwnd() : nullptr;
}

// Returns 0 when the page was selected and the number of entries when it was not found.
int CCommonPreferencesDialog::SelectPageByTemplate(UINT templateId)
{
    for (int i = 0; m_pTree && i < m_pTree->GetPageCount(); ++i) {
        if (m_TreeRecords[static_cast<size_t>(i)].pWnd == GetPage(templateId)) {
            m_pTree->SelectPage(i);
            return 0;
        }
    }
    return static_cast<int>(m_vecPages.size());
}

CPreferencesPage* CCommonPreferencesDialog::GetCurrentPage() const
{
    return m_nCurrent >= 0 ? m_vecPages[static_cast<size_t>(m_nCurrent)].pPage : nullptr;
}

// Turns the selected row into a page entry by comparing widgets, because rows and entries can
// differ when a page failed to be created.
void CCommonPreferencesDialog::OnPageListChanged()
{
    const int selected = m_pTree->GetSelectedPage();
    if (selected < 0 || selected >= static_cast<int>(m_TreeRecords.size()))
        return;
    const QWidget* shown = m_TreeRecords[static_cast<size_t>(selected)].pWnd;
    int entry = -1;
    for (size_t i = 0; i < m_vecPages.size(); ++i)
        if (m_vecPages[i].pPage == shown)
            entry = static_cast<int>(i);
    if (entry < 0 || entry == m_nCurrent)
        return;
    // The page being left hands its values over while m_nCurrent still names it; only then is the
    // new page filled, so it can see what the old one changed.
    if (CPreferencesPage* left = GetCurrentPage())
        left->ExchangeWithOwner(false);
    m_nCurrent = entry;
    m_vecPages[static_cast<size_t>(entry)].pPage->ExchangeWithOwner(true);
}

BOOL CCommonPreferencesDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDC_PAGE_LIST: OnPageListChanged(); return TRUE;
    case IDC_IMPORT_SETTINGS: ImportPreferences(); return TRUE;
    case IDC_EXPORT_SETTINGS: ExportPreferences(); return TRUE;
    default: return CDialog::OnCommand(wParam, lParam);
    }
}

// There is no discarding: the OK button and Cancel take the same path, which stores the values and
// saves the file.
void CCommonPreferencesDialog::OnOK()
{
    OnCancel();
}

void CCommonPreferencesDialog::OnCancel()
{
    // Every page gives its values back, the hidden ones too: each was filled when the window
    // was shown, so none hands back controls it never showed.
    for (const PreferencesPageEntry& entry : m_vecPages)
        if (entry.pPage)
            entry.pPage->ExchangeWithOwner(false);
    SaveConfig(m_strFileName);
    // All pages are hidden; ShowCurrentPage brings back the current one at the next opening.
    for (const PreferencesPageEntry& entry : m_vecPages)
        if (entry.pPage)
            entry.pPage->hide();
    EndDialog(IDCANCEL);
}

void CCommonPreferencesDialog::showEvent(QShowEvent* e)
{
    CDialog::showEvent(e);
    // A spontaneous show comes from the window system, for instance when a minimised window is
    // restored. Refilling the pages then would overwrite edits not yet handed over.
    if (e->spontaneous())
        return;
    CenterWindow();
    ShowCurrentPage();
    // The keys start in the page list: Up and Down choose the page.
    if (m_pTree)
        m_pTree->setFocus();
}

void CCommonPreferencesDialog::ShowCurrentPage()
{
    for (const PreferencesPageEntry& entry : m_vecPages)
        if (entry.pPage)
            entry.pPage->ExchangeWithOwner(true);
    if (CPreferencesPage* page = GetCurrentPage())
        page->show();
}

void CCommonPreferencesDialog::OnLButtonDown(UINT flags, QPoint point)
{
    // Capture keeps the moves and the release coming here when the pointer leaves the window
    // during a drag.
    SetCapture();
    m_ptGrab = point;
    m_bDragging = true;
    CDialog::OnLButtonDown(flags, point);
}

void CCommonPreferencesDialog::OnMouseMove(UINT flags, QPoint point)
{
    // The grab point stays fixed in window coordinates, since each move brings the window back
    // under the pointer: at position (200,100), grabbed at (50,10) and now at (60,15), it goes to
    // (210,105).
    if (m_bDragging && point != m_ptGrab) {
        const QPoint screenPoint = mapToGlobal(point);
        QScreen* screen = QGuiApplication::screenAt(screenPoint);
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        // Stops following once the pointer is below the usable area, so dragging over a bottom
        // task bar does not take the window along.
        if (!screen || screenPoint.y() <= screen->availableGeometry().bottom())
            move(pos() + point - m_ptGrab);
    }
    CDialog::OnMouseMove(flags, point);
}

void CCommonPreferencesDialog::OnLButtonUp(UINT flags, QPoint point)
{
    // Only a drag started here holds the capture, so a release without one leaves it alone.
    if (m_bDragging)
        ReleaseCapture();
    m_bDragging = false;
    CDialog::OnLButtonUp(flags, point);
}

void CCommonPreferencesDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect client = rect();
    // The grey fill shows only as a 2-pixel border, since the next fill leaves that much free on
    // each side.
    p.fillRect(client, ColorFromRef(kBorder));
    p.fillRect(client.adjusted(2, 2, -2, -2), ColorFromRef(kPageBackground));
    p.fillRect(QRect(2, client.height() - 2 - kBottomBarHeight, client.width() - 4, kBottomBarHeight), ColorFromRef(kPageBand));
    if (m_rcPageArea.isValid()) {
        p.setPen(ColorFromRef(kPageFrame));
        // drawRect's outline reaches one pixel past the rectangle's right and bottom, so with top
        // and left moved out by one the frame lies just outside the page area on all four sides.
        p.drawRect(m_rcPageArea.adjusted(-1, -1, 0, 0));
    }
}

void CCommonPreferencesDialog::ExportPreferences()
{
    QString path = ChoosePreferencesFile(false, this);
    if (path.isEmpty())
        return;
    if (!path.contains(QLatin1String(".xml")))
        path += QLatin1String(".xml");
    // An export writes what the window shows: the pages' values the owner has not taken yet
    // (it takes them as a page is left or the window closed) are taken first.
    for (const PreferencesPageEntry& entry : m_vecPages)
        if (entry.pPage)
            entry.pPage->ExchangeWithOwner(false);
    if (!ExportToFile(path))
        ShowFileProblem(this, QStringLiteral("The preferences could not be written to \"%1\": the folder cannot be "
                                             "written, or the file exists and is not a preference file.").arg(path));
}

// The owner's callback runs only after the file was written; its outcome does not affect the
// answer.
bool CCommonPreferencesDialog::ExportToFile(const QString& path)
{
    if (!SaveToFile(path))
        return false;
    if (m_fnExportSettings)
        m_fnExportSettings(path);
    return true;
}

void CCommonPreferencesDialog::ImportPreferences()
{
    const QString path = ChoosePreferencesFile(true, this);
    if (path.isEmpty())
        return;
    QString why;
    // Tested before anything is loaded, so a refused file leaves the present settings as they
    // were.
    if (!IsPreferenceFile(path, &why)) {
        ShowFileProblem(this, QStringLiteral("\"%1\" cannot be imported: %2. Nothing was changed.").arg(path, why));
        return;
    }
    // The window's part is loaded first, then the owner's; the pages are refilled last, so that
    // they show both.
    LoadFromFile(path);
    if (m_fnImportSettings)
        m_fnImportSettings(path);
    // The pages show what came in.
    for (const PreferencesPageEntry& entry : m_vecPages)
        if (entry.pPage)
            entry.pPage->ExchangeWithOwner(true);
}

// ---------------------------------------------------------------------------------------------

CPreferencesDialog::CPreferencesDialog(CWnd* parent) : CCommonPreferencesDialog(parent, HotKeyTable::MainWindow)
{
    // This order is the order of the page list. Each id needs a row in kPages, because the result
    // of FindPageInfo is used without a test.
    for (int id : {PAGE_HOTKEYS, PAGE_SMART_MODE, PAGE_PLAYBACK, PAGE_AUDIO_CURVE, PAGE_OUTPUT_MASK, PAGE_VIEW,
                   PAGE_CONTROL, PAGE_GIF_EXPORT})
        AddPageEntry(id, FindPageInfo(id)->templateId);
}

CPreferencesPage* CPreferencesDialog::CreatePages(int pageId, int templateId)
{
    switch (pageId) {
    case PAGE_HOTKEYS: return new CAllHotKeysDialog(this);
    case PAGE_SMART_MODE: return new CSmartTrimmingDlg(this);
    case PAGE_PLAYBACK: return new CPlaybackSettingsDialog(this);
    case PAGE_AUDIO_CURVE: return new CAudioCurveSettingsDlg(this);
    case PAGE_OUTPUT_MASK: return new COutputFilesMaskDlg(this);
    case PAGE_VIEW: return new CViewPreferencesDlg(this);
    case PAGE_CONTROL: return new CControlPreferencesDlg(this);
    case PAGE_SLICING: return new CSlicePreferencesDlg(this);
    case PAGE_SUBTITLES: return new CSubtitlesPreferencesDlg(this);
    case PAGE_GIF_EXPORT: return new CGifExportSettingsDlg(this);
    default: return CCommonPreferencesDialog::CreatePages(pageId, templateId);
    }
}

// Hot keys and the output mask write their values; the view, control, slicing and subtitles pages
// only get their element made here. For the other pages nothing is written.
void CPreferencesDialog::SaveToXML(CXmlDocHelper& doc, int pageId, CPreferencesPage* page)
{
    switch (pageId) {
    case PAGE_HOTKEYS:
        GetHotKeyPage()->SaveToXML(doc);
        break;
    case PAGE_OUTPUT_MASK:
        if (auto* mask = qobject_cast<COutputFilesMaskDlg*>(page))
            mask->SaveToXML(doc);
        break;
    case PAGE_VIEW: case PAGE_CONTROL: case PAGE_SLICING: case PAGE_SUBTITLES:
        SetOptionsNode(doc, pageId);
        break;
    default:
        break;
    }
}

// The root may be null: the hot keys are still passed on, and the loop over its children then has
// no turns.
void CPreferencesDialog::LoadFromXML(int pageId, CPreferencesPage* page, pugi::xml_node root)
{
    switch (pageId) {
    case PAGE_HOTKEYS:
        LoadHotKeys(root);
        break;
    // An absent type attribute reads as an empty string and does not match. If several elements
    // match, each is loaded in file order, so later values win.
    case PAGE_OUTPUT_MASK:
        if (auto* mask = qobject_cast<COutputFilesMaskDlg*>(page))
            for (pugi::xml_node node = root.first_child(); node; node = node.next_sibling())
                if (qstrcmp(node.attribute("type").value(), "OUTPUT_MASK") == 0)
                    mask->LoadFromXML(node);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------

CPreferencesBatchManagerDialog::CPreferencesBatchManagerDialog(CWnd* parent)
    : CCommonPreferencesDialog(parent, HotKeyTable::BatchManager)
{
    AddPageEntry(PAGE_HOTKEYS, CHotKeyDialog::IDD);
}

CPreferencesPage* CPreferencesBatchManagerDialog::CreatePages(int pageId, int templateId)
{
    // Builds the batch window's own hot-key page, though the entry uses the same id and template
    // as the main window's.
    if (pageId == PAGE_HOTKEYS)
        return new CBatchManagerHotKeysDialog(this);
    return CCommonPreferencesDialog::CreatePages(pageId, templateId);
}

void CPreferencesBatchManagerDialog::UpdateTexts()
{
    // The window has the hot-key page alone.
    CCommonPreferencesDialog::UpdateTexts();
}

void CPreferencesBatchManagerDialog::SaveToXML(CXmlDocHelper& doc, int pageId, CPreferencesPage*)
{
    if (pageId == PAGE_HOTKEYS)
        GetHotKeyPage()->SaveToXML(doc);
}

void CPreferencesBatchManagerDialog::LoadFromXML(int pageId, CPreferencesPage* page, pugi::xml_node root)
{
    if (pageId != PAGE_HOTKEYS)
        return;
    const auto pointer = [](const void* p) { return QString::number(reinterpret_cast<quintptr>(p), 16); };
    g_Logger.Write(u"\tXML: _LoaddialogFromXML_ dialog =").Write(pointer(this)).Write(u"\r\n");
    g_Logger.Write(u"\tXML: LoaddialogFromXML HKdialog =").Write(pointer(page)).Write(u"\r\n");
    g_Logger.Write(u"\tXML: LoaddialogFromXML OptList =").Write(pointer(root ? root.internal_object() : nullptr)).Write(u"\r\n");
    // A null root is logged and still passed on, so LoadHotKeys also runs when the file gave
    // nothing to load.
    if (!root)
        g_Logger.Write(u"\tXML: LoaddialogFromXML DefaultHK Loaded\r\n");
    LoadHotKeys(root);
}
