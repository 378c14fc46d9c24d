// The view's side of the smart-mode, waveform, GIF, slicing and subtitles pages: the pages show
// the view's options, and the view takes them back, reacts and stores them.
#include <QMenu>
#include <QtEndian>

#include "VantorelAppView.h"
#include "app/FrameCommands.h"
#include "dialogs/FrameAccuracyCapability.h"
#include "platform/dshow/PlayerClassIds.h"
#include "platform/win/Menu.h"
#include "prefs/AudioCurveSettingsDlg.h"
#include "prefs/CommonPreferencesDialog.h"
#include "prefs/GifExportSettingsDlg.h"
#include "prefs/SlicePreferencesDlg.h"
#include "prefs/SmartTrimmingDlg.h"
#include "prefs/SubtitlesPreferencesDlg.h"

namespace {

// The stored "SubsFont" is a wide-character font record of 92 bytes: height, width, escapement,
// orientation and weight (32 bits each), italic, underline, strike-out and five more bytes,
// then 32 characters of face name.
constexpr int kFontRecordSize = 92;
constexpr int kFaceOffset = 28;
constexpr int kFaceChars = 32;

FontRecord FontFromRecord(const QByteArray& record)
{
    FontRecord font;
    if (record.size() != kFontRecordSize)
        return font;
    const char* d = record.constData();
    const int32_t height = qFromLittleEndian<int32_t>(d);
    const int32_t weight = qFromLittleEndian<int32_t>(d + 16);
    if (height != 0)
        font.pixelSize = std::abs(height);
    font.weight = weight > 0 ? std::clamp(int(weight), 100, 900) : 400;
    font.italic = d[20] != 0;
    font.underline = d[21] != 0;
    font.strikeOut = d[22] != 0;
    QString face;
    for (int i = 0; i < kFaceChars; ++i) {
        const char16_t c = qFromLittleEndian<char16_t>(d + kFaceOffset + 2 * i);
        if (!c)
            break;
        face += QChar(c);
    }
    if (!face.isEmpty())
        font.family = face;
    return font;
}

QByteArray RecordFromFont(const FontRecord& font)
{
    QByteArray record(kFontRecordSize, '\0');
    char* d = record.data();
    qToLittleEndian<int32_t>(-std::max(1, font.pixelSize), d);
    qToLittleEndian<int32_t>(font.weight, d + 16);
    d[20] = font.italic ? 1 : 0;
    d[21] = font.underline ? 1 : 0;
    d[22] = font.strikeOut ? 1 : 0;
    // The face keeps its terminating zero inside the record.
    const QString face = font.family.left(kFaceChars - 1);
    for (int i = 0; i < face.size(); ++i)
        qToLittleEndian<char16_t>(face.at(i).unicode(), d + kFaceOffset + 2 * i);
    return record;
}

QAction* FrameAccuracyItem(const CVantorelAppView& view)
{
    QMenu* control = view.GetControlMenu();
    QAction* a = control ? FindMenuCommand(control, ID_FRAME_ACCURACY) : nullptr;
    if (a)
        a->setCheckable(true);
    return a;
}

} // namespace

void CVantorelAppView::ConnectMediaPages()
{
    if (CPreferencesDialog* prefs = GetPreferences())
        for (UINT id : {CSmartTrimmingDlg::IDD, CAudioCurveSettingsDlg::IDD, CGifExportSettingsDlg::IDD,
                        CSlicePreferencesDlg::IDD, CSubtitlesPreferencesDlg::IDD})
            if (CPreferencesPage* page = prefs->GetPage(id))
                ConnectMediaPage(*page);
    InitFiltersList();
    ApplyWaveformOptions();
    ApplySubtitleStyle();
}

void CVantorelAppView::ConnectMediaPage(CPreferencesPage& page)
{
    if (auto* smart = qobject_cast<CSmartTrimmingDlg*>(&page)) {
        m_pSmartTrimmingPage = smart;
        smart->m_pNotifyWnd = this;
        smart->m_fnAccuracyClicked = [this, smart] { ApplySmartTrimmingMode(*smart); };
        smart->m_fnExchange = [this](CPreferencesPage& p, bool toPage) {
            auto& s = static_cast<CSmartTrimmingDlg&>(p);
            toPage ? LoadSmartTrimmingOptionsToPage(s) : ApplySmartTrimmingMode(s);
        };
        InitFiltersList();
        ShowFrameAccuracyReport();
    } else if (auto* gif = qobject_cast<CGifExportSettingsDlg*>(&page)) {
        gif->m_fnExchange = [this](CPreferencesPage& p, bool toPage) {
            auto& g = static_cast<CGifExportSettingsDlg&>(p);
            toPage ? LoadGifOptionsToPage(g) : ApplyGifPreferences(g);
        };
    } else if (auto* subs = qobject_cast<CSubtitlesPreferencesDlg*>(&page)) {
        subs->m_fnApply = [this, subs] { ApplySubtitlePreferences(*subs); };
        subs->m_fnExchange = [this](CPreferencesPage& p, bool toPage) {
            auto& s = static_cast<CSubtitlesPreferencesDlg&>(p);
            toPage ? LoadSubtitleOptionsToPage(s) : ApplySubtitlePreferences(s);
        };
    } else if (auto* wave = qobject_cast<CAudioCurveSettingsDlg*>(&page)) {
        // The page stores its own values; the timeline takes them as they change.
        wave->m_fnChanged = [this] { ApplyWaveformOptions(); };
    }
    // The slicing page keeps its choice itself: nothing goes to the view.
}

// ---- Smart mode ----

void CVantorelAppView::LoadSmartTrimmingOptionsToPage(CSmartTrimmingDlg& page)
{
    page.SetTrimmingAccuracy(m_Settings.DefaultTrimmAccuracyMode == 1);
}

void CVantorelAppView::ApplySmartTrimmingMode(CSmartTrimmingDlg& page)
{
    const int mode = page.GetTrimmingAccuracy();
    // Neither radio checked leaves the option as it is: -1 could not be stored.
    if (mode >= 0 && mode != m_Settings.DefaultTrimmAccuracyMode) {
        UpdateSettings([mode](ViewSettings& o) { o.DefaultTrimmAccuracyMode = mode; });
        OnTrimAccuracyModeChanged();
    }
    StoreSettings();
}

void CVantorelAppView::OnTrimAccuracyModeChanged()
{
    QAction* item = FrameAccuracyItem(*this);
    if (m_strInputFileName.isEmpty()) {
        if (item)
            item->setChecked(m_Settings.DefaultTrimmAccuracyMode == 1);
        return;
    }
    if (m_Settings.DefaultTrimmAccuracyMode == 1) {
        RecheckFrameAccuracy(true);
        ShowFrameAccuracyReport();
    } else if (m_Settings.DefaultTrimmAccuracyMode == 0 && item) {
        item->setChecked(false);
    }
}

void CVantorelAppView::FillSmartTrimmingDialog(const std::vector<tagCODECENTRY>& codecs)
{
    CSmartTrimmingDlg* page = m_pSmartTrimmingPage;
    if (!page)
        return;
    page->ClearCodecList(1);
    page->SetCodecList(codecs.data(), int(codecs.size()), false);
    page->MergeFileCodecs();
}

void CVantorelAppView::InitFiltersList()
{
    CSmartTrimmingDlg* page = m_pSmartTrimmingPage;
    if (!page || !page->IsCodecListEmpty(0))
        return;
    const std::vector<tagCODECENTRY> all = ListFrameAccuracyCodecs();
    page->SetCodecList(all.data(), int(all.size()), true);
}

void CVantorelAppView::ShowFrameAccuracyReport()
{
    if (CSmartTrimmingDlg* page = m_pSmartTrimmingPage) {
        QString text = m_strFrameAccuracyReport;
        const int bar = text.indexOf(QLatin1Char('|'));
        if (bar >= 0)
            text.replace(bar, 1, QStringLiteral("\r\n"));
        page->SetInfoText(text);
    }
}

QString CVantorelAppView::GetSmartTrimmingSetting(bool selector) const
{
    const CSmartTrimmingDlg* page = m_pSmartTrimmingPage;
    return page ? page->GetPreferredCodecs(selector) : QString();
}

void CVantorelAppView::RecheckFrameAccuracy(bool tellUser)
{
    emit frameAccuracyRecheckRequested(tellUser);
}

void CVantorelAppView::OnSmartTrimmingCommand()
{
    // The preferred codecs changed: the report follows the new choice once the decision is back.
    if (!m_strInputFileName.isEmpty()) {
        m_strFrameAccuracyReport.clear();
        RecheckFrameAccuracy(false);
    }
    InitFiltersList();
    ShowFrameAccuracyReport();
}

// ---- GIF export ----

void CVantorelAppView::LoadGifOptionsToPage(CGifExportSettingsDlg& page)
{
    page.SetFrameDuration(m_Settings.GifDelay);
    page.SetFps(m_Settings.GifFps);
    page.SetFramesCount(m_Settings.GifMaxFrames);
    page.SetExportMode(m_Settings.GifExportMode);
}

void CVantorelAppView::ApplyGifPreferences(CGifExportSettingsDlg& page)
{
    UpdateSettings([&page](ViewSettings& o) {
        o.GifDelay = page.GetFrameDuration();
        o.GifFps = page.GetFps();
        o.GifMaxFrames = page.GetFramesCount();
        o.GifExportMode = page.GetExportMode();
    });
    StoreSettings();
}

// ---- Subtitles ----

void CVantorelAppView::LoadSubtitleOptionsToPage(CSubtitlesPreferencesDlg& page)
{
    page.SetOverridePlacement(m_Settings.OverrideSubsPlacement != 0);
    page.SetPlacementX(m_Settings.SubsX);
    page.SetPlacementY(m_Settings.SubsY);
    page.SetOverrideFont(m_Settings.OverrideSubsFont != 0);
    page.SetFont(FontFromRecord(m_Settings.SubsFont));
    page.SetColor(uint32_t(m_Settings.SubsColor));
}

void CVantorelAppView::ApplySubtitlePreferences(CSubtitlesPreferencesDlg& page)
{
    UpdateSettings([&page](ViewSettings& o) {
        o.OverrideSubsPlacement = page.IsOverridePlacementChecked() ? 1 : 0;
        o.SubsX = page.GetPlacementX();
        o.SubsY = page.GetPlacementY();
        o.OverrideSubsFont = page.IsOverrideSubtitlesFontChecked() ? 1 : 0;
        FontRecord font;
        page.GetFont(&font);
        o.SubsFont = RecordFromFont(font);
        o.SubsColor = int32_t(page.GetColor() & 0xFFFFFF);
    });
    ApplySubtitleStyle();
    StoreSettings();
}

SubtitleOverlayStyle CVantorelAppView::GetSubtitleOverlayStyle() const
{
    SubtitleOverlayStyle style;
    style.overridePlacement = m_Settings.OverrideSubsPlacement != 0;
    style.x = std::clamp(int(m_Settings.SubsX), 0, 100);
    style.y = std::clamp(int(m_Settings.SubsY), 0, 100);
    style.overrideFont = m_Settings.OverrideSubsFont != 0;
    const FontRecord font = FontFromRecord(m_Settings.SubsFont);
    style.family = font.family;
    style.pixelSize = font.pixelSize;
    style.weight = font.weight;
    style.italic = font.italic;
    style.underline = font.underline;
    style.strikeOut = font.strikeOut;
    style.color = uint32_t(m_Settings.SubsColor) & 0xFFFFFF;
    return style;
}

// ---- Waveform ----

void CVantorelAppView::ApplyWaveformOptions()
{
    if (!m_pSlider)
        return;
    m_pSlider->SetPeaksFolder(CAudioCurveSettingsDlg::ReadPeaksPath());
    m_pSlider->SetWaveformFollowsSlider(CAudioCurveSettingsDlg::ReadFollowSlider() ? TRUE : FALSE);
}
