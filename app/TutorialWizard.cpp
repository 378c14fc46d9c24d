/*
 * Shows a modal tutorial of four pages and stores the options chosen in it. CWizDialog keeps the
 * page list, creates a page's window on first use and moves between pages, each of which may
 * refuse to be left. CTutorialWizardDlg adds the buttons and background; CTutorialWizardPage
 * builds its controls from a Content record, and the derived pages only supply that record and
 * link their check box to the host. Options go to the ITutorialWizardHost at the moment of the
 * click, so Skip does not undo them. The wizard borrows its pages, which must outlive it.
 */
#include "TutorialWizard.h"

#include <QPainter>
#include <QResizeEvent>

#include "app/UpdateDialog.h"
#include "app/VantorelApp.h"
#include "controls/MemDC.h"
#include "core/XMLLangTable.h"
#include "core/XmlSettingsStore.h"
#include "resources/BitmapResources.h"

namespace {

constexpr UINT IDB_WIZARD_BACKGROUND = 603;

// A negative height means character height by the Windows font convention, so -14 asks for 14
// pixel characters.
LOGFONTW Tahoma(int height, int weight)
{
    return ShellFont("Tahoma", height, weight);
}

// A resource that does not load leaves the bitmap empty; the paint code tests IsNull before
// drawing.
CBitmap LoadBitmap(UINT id)
{
    CBitmap bitmap;
    BitmapResource res;
    if (LoadBitmapResource(id, &res))
        bitmap.Create(res.image, res.bitsPixel);
    return bitmap;
}

void SetupCheck(CSkinCheckButton& check, CWnd* parent, int id, const LOGFONTW& font, COLORREF background)
{
    SetupShellButton(check, parent, id, IDB_CHECKBOX, font, QString());
    check.SetTextAlign(0);
    check.SetBkColor(background);
}

QString UserPath(const char* keyAndValue)
{
    return QStringLiteral("HKEY_CURRENT_USER\\") + QString::fromUtf16(kProductKey) + QLatin1Char('\\') + QLatin1String(keyAndValue);
}

bool ReadFlag(const char* keyAndValue, bool fallback)
{
    // The fallback goes in first and the result of the read is not checked, so this counts on a
    // failed read leaving the value alone.
    DWORD value = fallback ? 1 : 0;
    g_SettingsStore.GetDWORD(UserPath(keyAndValue), &value);
    return value != 0;
}

} // namespace

// ---- the options in the settings store ----

CTutorialSettingsHost::CTutorialSettingsHost()
{
    DWORD mode = 0;
    // Any stored value but 1 is taken as mode 0, for example 7. With nothing stored the member
    // keeps its initial value.
    if (g_SettingsStore.GetDWORD(UserPath("Controls\\SwitchMarkersType"), &mode))
        m_nMarkersMode = mode == 1 ? 1 : 0;
}

bool CTutorialSettingsHost::GetShowTutorial() const
{
    return ReadFlag("View\\ShowTutorial1", false);
}

void CTutorialSettingsHost::SetShowTutorial(bool show)
{
    g_SettingsStore.SetDWORD(UserPath("View\\ShowTutorial1"), show ? 1 : 0);
}

// Writes the markers mode only. The other setters here write to the store themselves, so whoever
// changes the mode has to call this afterwards.
void CTutorialSettingsHost::StoreSettings()
{
    g_SettingsStore.SetDWORD(UserPath("Controls\\SwitchMarkersType"), static_cast<DWORD>(m_nMarkersMode));
}

bool CTutorialSettingsHost::GetCollapseIntervals() const
{
    return ReadFlag("View\\CollapseCutOutIntervals", true);
}

void CTutorialSettingsHost::SetCollapseIntervals(bool on)
{
    g_SettingsStore.SetDWORD(UserPath("View\\CollapseCutOutIntervals"), on ? 1 : 0);
}

bool CTutorialSettingsHost::GetSyncMediaLibrary() const
{
    return ReadFlag("Controls\\SyncMedialibraryAndTimeline", true);
}

void CTutorialSettingsHost::SetSyncMediaLibrary(bool on)
{
    g_SettingsStore.SetDWORD(UserPath("Controls\\SyncMedialibraryAndTimeline"), on ? 1 : 0);
}

// ---- wizard frame ----

CWizPage::CWizPage(UINT templateId) : CDialogMovingParent(templateId, nullptr), m_nDialogID(templateId) {}

CWizDialog::CWizDialog(UINT templateId, CWnd* parent) : CDialogMovingParent(templateId, parent) {}

CWizDialog::~CWizDialog()
{
    DestroyAllPages();
}

// The order of the calls is the order of the pages. The id given here replaces the page's own and
// is the one GetPageByTemplateId looks for.
void CWizDialog::AddPage(CWizPage* page, UINT templateId)
{
    page->m_nDialogID = templateId;
    m_Pages.push_back(page);
}

void CWizDialog::DestroyAllPages()
{
    for (CWizPage* page : m_Pages)
        DestroyPage(page);
}

BOOL CWizDialog::OnInitDialog()
{
    CDialogMovingParent::OnInitDialog();
    SetFirstPage();
    return TRUE;
}

void CWizDialog::GetPageRect(QRect* rect) const
{
    *rect = QRect(QPoint(0, 0), QPoint(9, 9));
}

// Also works when a page is already up: that page is deactivated first and may refuse, which
// leaves the buttons as they were. With one page or none there is nowhere to go, so Finish is
// enabled at once.
BOOL CWizDialog::SetFirstPage()
{
    if (!DeactivatePage())
        return FALSE;
    EnableBack(FALSE);
    if (m_Pages.size() < 2) {
        EnableFinish(TRUE);
        EnableNext(FALSE);
    } else {
        EnableFinish(FALSE);
        EnableNext(TRUE);
    }
    // An empty wizard shows no page; Finish and Skip still end it.
    return m_Pages.empty() ? FALSE : SetActivePage(m_Pages.front());
}

BOOL CWizDialog::SetActivePage(CWizPage* page)
{
    if (!page)
        return FALSE;
    if (!page->m_bCreated) {
        page->setParent(this);
        page->setWindowFlags(Qt::Widget);
        // The wizard pointer must be set before CreateModeless: a page's OnInitDialog reads its
        // check box state from the host, which it finds through this pointer. Qt::Widget makes the
        // page a child area of the wizard instead of a window of its own.
        page->m_pWizard = this;
        page->setEnabled(false);
        page->CreateModeless();
        page->m_bCreated = TRUE;
        if (!page->OnCreatePage())
            return FALSE;
    }
    // The old page is left only after the new one has been created, so a failure above keeps the
    // old page on screen. A refusal here does the same.
    if (!DeactivatePage())
        return FALSE;
    QRect area;
    GetPageRect(&area);
    page->move(area.topLeft());
    page->setEnabled(true);
    page->show();
    // OnSetActive runs while no page is marked active: GetActivePage returns null until the next
    // line.
    page->OnSetActive();
    page->m_bActive = TRUE;
    return TRUE;
}

// Having no active page counts as success, which lets the first activation through. A page that
// returns FALSE from OnKillActive stays visible and active.
BOOL CWizDialog::DeactivatePage()
{
    CWizPage* page = GetActivePage();
    if (!page)
        return TRUE;
    if (!page->OnKillActive())
        return FALSE;
    page->hide();
    page->m_bActive = FALSE;
    return TRUE;
}

// Does nothing for a page without a window, so a second pass over the list is harmless. Giving up
// the parent matters because Qt deletes child widgets with their parent, and these pages are owned
// elsewhere.
BOOL CWizDialog::DestroyPage(CWizPage* page)
{
    if (!page || !page->m_bCreated)
        return TRUE;
    if (!page->OnKillActive())
        return FALSE;
    page->OnDestroyPage();
    page->hide();
    // The page object belongs to its creator: the wizard only gives its window back.
    page->setParent(nullptr);
    page->m_bCreated = FALSE;
    page->m_bActive = FALSE;
    return TRUE;
}

CWizPage* CWizDialog::GetActivePage() const
{
    for (CWizPage* page : m_Pages)
        if (page->m_bActive)
            return page;
    return nullptr;
}

CWizPage* CWizDialog::GetPageByTemplateId(UINT id) const
{
    for (CWizPage* page : m_Pages)
        if (page->m_nDialogID == id)
            return page;
    return nullptr;
}

int CWizDialog::GetPageIndex(const CWizPage* page) const
{
    for (size_t i = 0; i < m_Pages.size(); ++i)
        if (m_Pages[i] == page)
            return static_cast<int>(i);
    return -1;
}

// A control that does not exist yet is skipped, which lets SetFirstPage run from the base
// OnInitDialog before the derived dialog has made its buttons.
void CWizDialog::EnableItem(int id, BOOL enable)
{
    if (CWnd* item = GetDlgItem(id))
        item->EnableWindow(enable);
}

void CWizDialog::EnableBack(BOOL enable)
{
    EnableItem(IDC_WIZ_BACK, enable);
}

void CWizDialog::EnableNext(BOOL enable)
{
    EnableItem(IDC_WIZ_NEXT, enable);
}

void CWizDialog::EnableFinish(BOOL enable)
{
    EnableItem(IDC_WIZ_FINISH, enable);
}

BOOL CWizDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDC_WIZ_BACK: OnWizardBack(); return TRUE;
    case IDC_WIZ_NEXT: OnWizardNext(); return TRUE;
    case IDC_WIZ_FINISH: OnWizardFinish(); return TRUE;
    case IDCANCEL: OnCancel(); return TRUE;
    case IDC_WIZ_SHOW_ON_STARTUP: OnShowOnStartupClicked(); return TRUE;
    default: return CDialogMovingParent::OnCommand(wParam, lParam);
    }
}

void CWizDialog::OnWizardBack()
{
    CWizPage* active = GetActivePage();
    if (!active)
        return;
    // The page's answer picks the target: -1 stays here, 0 goes to the neighbour in the list, any
    // other value is the template id of the page to jump to. An unknown id gives no target and
    // nothing changes.
    const LRESULT answer = active->OnWizardBack();
    if (answer == -1)
        return;
    CWizPage* target = nullptr;
    if (answer != 0)
        target = GetPageByTemplateId(static_cast<UINT>(answer));
    else if (const int i = GetPageIndex(active); i > 0)
        target = m_Pages[static_cast<size_t>(i - 1)];
    if (!target || !SetActivePage(target))
        return;
    // Finish is disabled again only on the first page; once the last page has enabled it, it stays
    // enabled on the pages between.
    if (target == GetFirstPage()) {
        EnableBack(FALSE);
        EnableFinish(FALSE);
    }
    EnableNext(TRUE);
}

void CWizDialog::OnWizardNext()
{
    CWizPage* active = GetActivePage();
    if (!active)
        return;
    const LRESULT answer = active->OnWizardNext();
    if (answer == -1)
        return;
    // With four pages, index 2 leads to index 3, the last, where Next goes off and Finish on. From
    // index 3 the test 3 + 1 < 4 fails, so there is no target.
    CWizPage* target = nullptr;
    if (answer != 0)
        target = GetPageByTemplateId(static_cast<UINT>(answer));
    else if (const int i = GetPageIndex(active); i >= 0 && i + 1 < GetPageCount())
        target = m_Pages[static_cast<size_t>(i + 1)];
    if (!target || !SetActivePage(target))
        return;
    if (target == GetLastPage()) {
        EnableNext(FALSE);
        EnableFinish(TRUE);
    }
    EnableBack(TRUE);
}

// The active page is asked first whether it can be left, then each created page whether it accepts
// the finish; one refusal keeps the wizard open. Pages the user never reached have no window and
// are not asked.
void CWizDialog::OnWizardFinish()
{
    if (CWizPage* active = GetActivePage(); active && !active->OnKillActive())
        return;
    for (CWizPage* page : m_Pages)
        if (page->m_bCreated && !page->OnWizardFinish())
            return;
    EndDialog(IDC_WIZ_FINISH);
}

// Skip and a cancelled dialog both end here. Each created page can veto through OnQueryCancel.
void CWizDialog::OnCancel()
{
    for (CWizPage* page : m_Pages)
        if (page->m_bCreated && !page->OnQueryCancel())
            return;
    EndDialog(IDCANCEL);
}

// ---- tutorial frame ----

CTutorialWizardDlg::CTutorialWizardDlg(ITutorialWizardHost* host, CWnd* parent)
    : CWizDialog(IDD_TUTORIAL_WIZARD, parent), m_pHost(host)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // Qt no longer erases the background with this attribute, so paintEvent has to cover the whole
    // client area; it does so with a fill before the bitmap.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CTutorialWizardDlg::~CTutorialWizardDlg()
{
    // Done here as well as in the base destructor because the object is still a CTutorialWizardDlg
    // at this point: pages that look for their host by dynamic_cast would get null later. The
    // base's pass then finds no created page.
    DestroyAllPages();
}

BOOL CTutorialWizardDlg::OnInitDialog()
{
    CWizDialog::OnInitDialog();
    m_bmpBackground = LoadBitmap(IDB_WIZARD_BACKGROUND);
    resize(700, 500);

    const LOGFONTW lf = Tahoma(-14, FW_NORMAL);
    m_font.CreateFontIndirect(&lf);
    auto setupButton = [&](CSkinButton& b, int id, UINT bitmap) { SetupShellButton(b, this, id, bitmap, lf, QString()); };
    setupButton(m_btnBack, IDC_WIZ_BACK, IDB_BUTTON_SECONDARY);
    setupButton(m_btnNext, IDC_WIZ_NEXT, IDB_BUTTON_PRIMARY);
    setupButton(m_btnFinish, IDC_WIZ_FINISH, IDB_BUTTON_PRIMARY);
    setupButton(m_btnSkip, IDCANCEL, IDB_BUTTON_SECONDARY);
    SetupCheck(m_chkShowOnStartup, this, IDC_WIZ_SHOW_ON_STARTUP, lf, m_crCheckBackground);
    // Checked without asking the store: ShowTutorialWizard opens the dialog only while the option
    // is on.
    m_chkShowOnStartup.SetCheck(BST_CHECKED);
    SetButtonTexts();

    const int w = width();
    const int h = height();
    const int y = h - m_btnNext.height() - 10;
    m_btnNext.move(w - m_btnNext.width() - 10, y);
    // Finish lies exactly on top of Next; the page's OnSetActive shows one and hides the other.
    m_btnFinish.move(m_btnNext.pos());
    m_btnBack.move(w - m_btnNext.width() - m_btnBack.width() - 20, y);
    m_btnSkip.move(10, y);
    const int checkLeft = 10 + m_btnSkip.width() + 20;
    m_chkShowOnStartup.setGeometry(QRect(QPoint(checkLeft, y + 10), QPoint(m_btnBack.x() - 20 - 1, h - 10 - 1)));

    // QRect's corner point is inclusive, hence the - 1. With a Next button 40 high the page is 480
    // - 40 = 440 high, and the button row starts at 500 - 40 - 10 = 450, ten below it.
    m_rcPage = QRect(QPoint(0, 0), QPoint(700 - 1, 480 - m_btnNext.height() - 1));
    // The base class has already activated the first page, before the buttons and the page area
    // existed. Running it again gives the buttons their state and the page its real place.
    SetFirstPage();
    update();
    return TRUE;
}

void CTutorialWizardDlg::SetButtonTexts()
{
    m_chkShowOnStartup.SetWindowText(ShellText("spl_wizard_show_on_start", "Show on startup"));
    m_btnNext.SetWindowText(ShellText("spl_wiz_next", "Next").toUpper() + QStringLiteral(" >"));
    m_btnBack.SetWindowText((QStringLiteral("< ") + ShellText("spl_wiz_back", "Back")).toUpper());
    m_btnSkip.SetWindowText(ShellText("spl_wiz_cancel", "Skip").toUpper());
    m_btnFinish.SetWindowText(ShellText("spl_wiz_finish", "Finish").toUpper());
}

void CTutorialWizardDlg::OnShowOnStartupClicked()
{
    if (m_pHost)
        m_pHost->SetShowTutorial(m_chkShowOnStartup.GetCheck() == BST_CHECKED);
}

void CTutorialWizardDlg::paintEvent(QPaintEvent*)
{
    QPainter target(this);
    const QRect client = rect();
    CMemDC mem(&target, &client);
    QPainter* dc = mem.GetPainter();
    dc->fillRect(client, ColorFromRef(m_crCheckBackground));
    if (!m_bmpBackground.IsNull())
        dc->drawImage(QPoint(0, 0), m_bmpBackground.Image());
}

// ---- tutorial pages ----

CTutorialWizardPage::CTutorialWizardPage(UINT templateId, Content content)
    : CWizPage(templateId), m_Content(std::move(content))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Null while the page belongs to no wizard or to one of another class; callers must test it.
ITutorialWizardHost* CTutorialWizardPage::Host() const
{
    auto* wizard = dynamic_cast<CTutorialWizardDlg*>(m_pWizard);
    return wizard ? wizard->GetHost() : nullptr;
}

BOOL CTutorialWizardPage::OnInitDialog()
{
    CWizPage::OnInitDialog();
    for (UINT id : m_Content.bitmaps)
        m_Bitmaps.push_back(LoadBitmap(id));
    if (m_Content.animation)
        m_Animation.Load(m_Content.animation);
    const COLORREF text = GetDialogViewInfo().textColor;
    const LOGFONTW title = Tahoma(-20, FW_NORMAL);
    const LOGFONTW body = Tahoma(-14, FW_NORMAL);
    const LOGFONTW counter = Tahoma(-14, FW_BOLD);
    auto label = [&](CSkinStatic& l, int id, const LOGFONTW& font, bool formatted) {
        // The size is a placeholder: LayOut places every label when the page is resized.
        l.Create(this, QRect(0, 0, 1, 1), static_cast<UINT>(id), QStringLiteral("Static"));
        l.SetTextFont(&font);
        l.SetFontHeight(-font.lfHeight);
        l.SetAlignCenter(TRUE);
        l.SetBkColor(m_crBackground, TRUE);
        l.SetTextColor(text);
        l.m_bFormatted = formatted ? TRUE : FALSE;
    };
    label(m_stTitle, IDC_WIZ_TITLE, title, true);
    // A centred static wraps its words: long texts keep every word.
    label(m_stText, IDC_WIZ_TEXT, body, true);
    m_stText.m_bClipToWidth = FALSE;
    // Optional controls are made only when their Content field is set. FillTexts and LayOut test
    // the same fields, so a new optional part needs the same condition in all three.
    if (m_Content.text2Key) {
        label(m_stText2, IDC_WIZ_TEXT2, body, true);
        m_stText2.m_bClipToWidth = FALSE;
    }
    if (m_Content.counter)
        label(m_stCounter, IDC_WIZ_COUNTER, counter, true);
    if (m_Content.checkId) {
        SetupCheck(m_chkOption, this, m_Content.checkId, body, 0x464646);
        m_chkOption.SetCheck(InitialCheck() ? BST_CHECKED : BST_UNCHECKED);
    }
    return TRUE;
}

BOOL CTutorialWizardPage::OnCreatePage()
{
    FillTexts();
    return TRUE;
}

void CTutorialWizardPage::FillTexts()
{
    m_stTitle.SetText(ShellText(m_Content.titleKey, m_Content.titleText));
    m_stText.SetText(ShellText(m_Content.textKey, m_Content.textText));
    if (m_Content.text2Key)
        m_stText2.SetText(ShellText(m_Content.text2Key, m_Content.text2Text));
    if (m_Content.checkId)
        m_chkOption.SetWindowText(ShellText(m_Content.checkKey, m_Content.checkText));
    // The index counts from 0, so the second of four pages shows "2 / 4". The text is set once,
    // when the page is created, so all pages must have been added before the wizard opens.
    if (m_Content.counter && m_pWizard)
        m_stCounter.SetText(QStringLiteral("%1 / %2").arg(m_pWizard->GetPageIndex(this) + 1).arg(m_pWizard->GetPageCount()));
}

void CTutorialWizardPage::OnSetActive()
{
    auto* wizard = dynamic_cast<CTutorialWizardDlg*>(m_pWizard);
    if (!wizard)
        return;
    QRect area;
    wizard->GetPageRect(&area);
    // The wizard only moved the page; this gives it its full size, and the resize that follows
    // runs LayOut. Back is shown on the first page too, where it is merely disabled.
    setGeometry(area);
    const bool last = wizard->GetLastPage() == this;
    wizard->ShowBack(TRUE);
    wizard->ShowCancel(TRUE);
    wizard->ShowNext(!last);
    wizard->ShowFinish(last);
}

// Positions are fixed downwards and centred across: at a width of 700 the counter starts at 350 -
// 23 = 327 and ends at 373. The second text covers 150 to 190 and the check box starts at 178, so
// a page can have one or the other; none of the four has both.
void CTutorialWizardPage::LayOut(int cx, int cy)
{
    m_Animation.MoveTo(QPoint((cx - m_Animation.GetWidth()) / 2, cy - m_Animation.GetHeight()));
    m_stTitle.setGeometry(0, 30, cx, 30);
    if (m_Content.text2Key) {
        m_stText.setGeometry(0, 125, cx, 17);
        m_stText2.setGeometry(0, 150, cx, 40);
    } else {
        m_stText.setGeometry(0, 125, cx, 40);
    }
    if (m_Content.checkId)
        m_chkOption.setGeometry(170, 178, 358, 18);
    if (m_Content.counter)
        m_stCounter.setGeometry(cx / 2 - 23, 71, 46, 19);
}

void CTutorialWizardPage::resizeEvent(QResizeEvent* e)
{
    CWizPage::resizeEvent(e);
    LayOut(e->size().width(), e->size().height());
}

void CTutorialWizardPage::paintEvent(QPaintEvent*)
{
    QPainter target(this);
    const QRect client = rect();
    CMemDC mem(&target, &client);
    QPainter* dc = mem.GetPainter();
    dc->fillRect(client, ColorFromRef(m_crBackground));
    for (size_t i = 0; i < m_Bitmaps.size(); ++i) {
        const CBitmap& b = m_Bitmaps[i];
        if (b.IsNull())
            continue;
        // The place depends on the position in the list: the first bitmap starts just above the
        // counter, the second just above the check box, later ones stand on the bottom edge. An
        // empty bitmap is skipped but keeps its index, so the others do not shift.
        const int y = i == 0 ? 67 : i == 1 ? 166 : client.height() - b.GetHeight();
        dc->drawImage(QPoint((client.width() - b.GetWidth()) / 2, y), b.Image());
    }
    m_Animation.Draw(*dc);
}

void CTutorialWizardPage::showEvent(QShowEvent* e)
{
    CWizPage::showEvent(e);
    // Centred on the bottom edge, from its first frame.
    m_Animation.Start(QPoint((width() - m_Animation.GetWidth()) / 2, height() - m_Animation.GetHeight()));
}

// Paired with the start in showEvent, so a page the user has left does not go on animating.
void CTutorialWizardPage::hideEvent(QHideEvent* e)
{
    m_Animation.Pause();
    CWizPage::hideEvent(e);
}

BOOL CTutorialWizardPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The test for a nonzero id comes first because a page without a check box has id 0, which a
    // command with id 0 would otherwise match.
    if (m_Content.checkId && LOWORD(wParam) == m_Content.checkId) {
        OnCheckClicked(m_chkOption.GetCheck() == BST_CHECKED);
        return TRUE;
    }
    return CWizPage::OnCommand(wParam, lParam);
}

namespace {

// All four pages share this key; only the built-in titles passed along with it differ.
const char kNewTitleKey[] = "spl_wizard_new_splitter";
const char kWelcome[] = "Welcome to Quorvelan Fraxilon";
const char kIntroducing[] = "Introducing updated Quorvelan Fraxilon";

} // namespace

// The record runs title, text, second text, check box, counter, bitmaps, animation. The 0 and the
// two null pointers mean this page has no check box.
CTutorialWizardMedialibPage::CTutorialWizardMedialibPage()
    : CTutorialWizardPage(IDD_TUTORIAL_MEDIALIB,
          {kNewTitleKey, kWelcome, "spl_wizard_medialib", "Work with multiple files using the new Media Library",
              "spl_wizard_medialib_add", "Drag files into the Media Library or click the + button to add files", 0, nullptr,
              nullptr, true, {595}, 601})
{
}

CTutorialWizardModesPage::CTutorialWizardModesPage()
    : CTutorialWizardPage(IDD_TUTORIAL_MODES,
          {kNewTitleKey, kWelcome, "spl_wizard_modes",
              "There are two operating modes. In \"Cut\" mode, the selected interval is cut from the file.\nIn \"Keep\" "
              "mode, everything is cut from the file except the selected interval",
              nullptr, nullptr, IDC_WIZ_CUT_MODE, "spl_wizard_cut_check", "Use \"Cut\" mode by default", true, {595, 598}, 602})
{
}

// A ticked box stands for mode 0, "Cut". Without a host the box starts unticked.
bool CTutorialWizardModesPage::InitialCheck() const
{
    return Host() && Host()->GetMarkersMode() == 0;
}

void CTutorialWizardModesPage::OnCheckClicked(bool checked)
{
    if (ITutorialWizardHost* host = Host()) {
        // Ticked gives 0 and unticked 1, the reverse of the usual flag. StoreSettings has to
        // follow, since it is what writes the mode to the store.
        host->SetMarkersMode(checked ? 0 : 1);
        host->StoreSettings();
    }
}

CTutorialWizardCollapsedIntPage::CTutorialWizardCollapsedIntPage()
    : CTutorialWizardPage(IDD_TUTORIAL_COLLAPSED,
          {kNewTitleKey, kIntroducing, "spl_wizard_preview_res",
              "Preview the result before processing by using the \"Collapse Intervals Marked As Cut Out\" function.\n"
              "Intervals can be expanded by double-clicking a marker",
              nullptr, nullptr, IDC_WIZ_COLLAPSE, "spl_wizard_collapse_check", "Collapse intervals marked as cut out", true,
              {595, 598, 600}})
{
}

bool CTutorialWizardCollapsedIntPage::InitialCheck() const
{
    return Host() && Host()->GetCollapseIntervals();
}

void CTutorialWizardCollapsedIntPage::OnCheckClicked(bool checked)
{
    if (ITutorialWizardHost* host = Host())
        host->SetCollapseIntervals(checked);
}

// The only page without a counter. Being the last one added, it is where Finish takes the place of
// Next.
CTutorialWizardSyncPage::CTutorialWizardSyncPage()
    : CTutorialWizardPage(IDD_TUTORIAL_SYNC,
          {kNewTitleKey, kIntroducing, "spl_wizard_sync",
              "To speed up processing multiple files you can automatically add them to a timeline while adding to a "
              "\"Media\".",
              nullptr, nullptr, IDC_WIZ_SYNC, "spl_wizard_sync_check", "Synchronize \"Media\" list with files on timeline",
              false, {596, 598, 599}})
{
}

bool CTutorialWizardSyncPage::InitialCheck() const
{
    return Host() && Host()->GetSyncMediaLibrary();
}

void CTutorialWizardSyncPage::OnCheckClicked(bool checked)
{
    if (ITutorialWizardHost* host = Host())
        host->SetSyncMediaLibrary(checked);
}

void ShowTutorialWizard(QWidget* parent, ITutorialWizardHost* host)
{
    // Without a host there is nowhere to read or store the options, so nothing is shown.
    if (!host || !host->GetShowTutorial())
        return;
    // The pages are declared before the wizard so that they are destroyed after it: its destructor
    // still calls them and takes them out of its child list, which keeps Qt from deleting objects
    // that live on the stack.
    CTutorialWizardMedialibPage medialib;
    CTutorialWizardModesPage modes;
    CTutorialWizardCollapsedIntPage collapsed;
    CTutorialWizardSyncPage sync;
    CTutorialWizardDlg wizard(host, dynamic_cast<CWnd*>(parent));
    wizard.AddPage(&medialib, IDD_TUTORIAL_MEDIALIB);
    wizard.AddPage(&modes, IDD_TUTORIAL_MODES);
    wizard.AddPage(&collapsed, IDD_TUTORIAL_COLLAPSED);
    wizard.AddPage(&sync, IDD_TUTORIAL_SYNC);
    // The result is not needed, because each option was handed to the host when it was clicked.
    wizard.DoModal();
}
