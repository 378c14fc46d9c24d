// The view's options: read at the initial update and by an import, written after changes and
// at close.
#include <QAction>
#include <QtEndian>
#include <algorithm>

#include "VantorelAppView.h"
#include "app/VantorelApp.h"
#include "controls/SkinSliders.h"
#include "core/Logger.h"
#include "platform/dshow/PlayerClassIds.h"
#include "platform/win/Menu.h"

namespace {

// The main window's placement record: length, flags, show command, minimised and maximised
// positions, the normal rectangle (left, top, right, bottom).
constexpr int kPlacementShowCmd = 8;
constexpr int kPlacementNormal = 28;
constexpr int32_t kShowMaximized = 3;

int32_t ReadInt(const QByteArray& block, int offset)
{
    return qFromLittleEndian<int32_t>(block.constData() + offset);
}

void SetCheck(QMenu* menu, UINT id, bool checked)
{
    if (QAction* item = menu ? FindMenuCommand(menu, id) : nullptr) {
        item->setCheckable(true);
        item->setChecked(checked);
    }
}

int32_t IsChecked(QMenu* menu, UINT id, int32_t fallback)
{
    QAction* item = menu ? FindMenuCommand(menu, id) : nullptr;
    return item ? (item->isChecked() ? 1 : 0) : fallback;
}

} // namespace

void CVantorelAppView::LoadSettings(XmlSettingsStore& store, bool keepPlacement)
{
    g_Logger.Write(u"\r\nCVantorelAppView::LoadSettings()-IN\r\n{\r\n");
    const bool placement =
        m_Options.Load(store, m_strProgramFolder.isEmpty() ? theApp.GetProgramFolder() : m_strProgramFolder);
    const ViewSettings& o = m_Settings;
    m_ControlSet.SetInfoTextColor(o.Colour(2));

    if (placement && !keepPlacement) {
        QWidget* top = window();
        const QByteArray& p = o.SplitterWindowPlacement;
        const QRect normal(QPoint(ReadInt(p, kPlacementNormal), ReadInt(p, kPlacementNormal + 4)),
                           QPoint(ReadInt(p, kPlacementNormal + 8) - 1, ReadInt(p, kPlacementNormal + 12) - 1));
        if (top && top != this && normal.isValid()) {
            top->setGeometry(normal);
            if (ReadInt(p, kPlacementShowCmd) == kShowMaximized)
                top->setWindowState(top->windowState() | Qt::WindowMaximized);
        }
    }

    SetCheck(m_Menus.GetSubMenu(kToolsMenu), ID_ENABLE_LOGS, g_Logger.m_bEnabled);
    // The time format the next video opens in; an open file keeps the one it shows.
    if (GetInputFileName().isEmpty()) {
        SetCheck(m_Menus.GetSubMenu(kViewMenu), ID_TIME_AND_FRAMES, o.SavedTimeMode == 1);
        SetCheck(m_Menus.GetSubMenu(kViewMenu), ID_TIME_MODE, o.SavedTimeMode == 0);
    }
    // The volume slider takes the stored level and tells the player as a move of the user's does.
    if (m_ControlSet.Volume() && m_ControlSet.Volume()->GetPos() != o.VolumeMute) {
        m_ControlSet.Volume()->SetPos(std::clamp(o.VolumeMute, 0, 100));
        m_ControlSet.Volume()->NotifyParent(SB_THUMBPOSITION);
    }
    SetCheck(m_Menus.GetSubMenu(kControlMenu), ID_IGNORE_TRIMMING_ERRORS, o.IgnoreTrimErrors == 1);
    SetCheck(m_Menus.GetSubMenu(kControlMenu), ID_SLIDER_KFRAME_POSITIONING, o.UseKeyFramesOnSlider == 1);
    SetCheck(m_Menus.GetSubMenu(kControlMenu), ID_MARKERS_KFRAME_POSITIONING, o.UseKeyFramesOnMarkers == 1);
    SetCheck(m_Menus.GetFrameMenu(), ID_SHOW_FORMAT_SWITCH_WARNINGS, o.ShowTimeSwitchWarnings1 == 1);
    SetCheck(m_Menus.GetSubMenu(kViewMenu), ID_SHOW_FRAME_THUMBNAILS, o.ShowThumbNails == 1);
    SetCheck(m_Menus.GetSubMenu(kViewMenu), ID_SHOW_AUDIO_CURVE, o.ShowAudioCurve == 1);
    // The item sits in the Control menu; its check is found wherever the menu puts it.
    SetCheck(m_Menus.GetFrameMenu(), ID_AUTO_OUTPUT_NAMING, o.BatchAutoFileNaming == 1);
    if (GetSlider()) {
        GetSlider()->SetThumbnailsShown(o.ShowThumbNails == 1);
        GetSlider()->SetWaveformShown(o.ShowAudioCurve == 1);
    }
    ShowButtonById(IDC_THUMBNAILS_ON_BUTTON, o.ShowThumbNails == 1);
    ShowButtonById(IDC_THUMBNAILS_OFF_BUTTON, o.ShowThumbNails != 1);
    ShowButtonById(IDC_AUDIO_CURVE_ON_BUTTON, o.ShowAudioCurve == 1);
    ShowButtonById(IDC_AUDIO_CURVE_OFF_BUTTON, o.ShowAudioCurve != 1);

    if ((o.LargeInterface != 0) != m_bLargeInterface) {
        m_bLargeInterface = o.LargeInterface != 0;
        if (m_bLayoutReady)
            SwitchResourcesByMode();
    }
    RecalcLayout();
    ApplyAviDemuxerToProfile();
    // The preview's subtitles follow the options read.
    ApplySubtitleStyle();
    g_Logger.Write(u"\tLoadSettings: Success\r\n").Write(u"}\r\nCVantorelAppView::LoadSettings()-OUT\r\n\r\n");
}

void CVantorelAppView::ApplySubtitleStyle()
{
    emit subtitleStyleChanged(GetSubtitleOverlayStyle());
}

void CVantorelAppView::StoreSettings()
{
    if (XmlSettingsStore* store = m_Options.GetStore())
        StoreSettings(*store);
}

void CVantorelAppView::StoreSettings(XmlSettingsStore& store)
{
    // What the menus, the timeline and the window show is taken into the options first.
    UpdateSettings([this](ViewSettings& o) {
        // A check mark put on is kept for the next starts only as its question decided.
        if (!IsChecked(m_Menus.GetSubMenu(kControlMenu), ID_IGNORE_TRIMMING_ERRORS, o.IgnoreTrimErrors))
            o.IgnoreTrimErrors = 0;
        o.UseKeyFramesOnSlider = IsChecked(m_Menus.GetSubMenu(kControlMenu), ID_SLIDER_KFRAME_POSITIONING, o.UseKeyFramesOnSlider);
        o.UseKeyFramesOnMarkers = IsChecked(m_Menus.GetSubMenu(kControlMenu), ID_MARKERS_KFRAME_POSITIONING, o.UseKeyFramesOnMarkers);
        o.BatchAutoFileNaming = IsChecked(m_Menus.GetFrameMenu(), ID_AUTO_OUTPUT_NAMING, o.BatchAutoFileNaming);
        o.ShowTimeSwitchWarnings1 = IsChecked(m_Menus.GetFrameMenu(), ID_SHOW_FORMAT_SWITCH_WARNINGS, o.ShowTimeSwitchWarnings1);
        if (GetSlider()) {
            o.ShowThumbNails = GetSlider()->GetThumbnailsShown() ? 1 : 0;
            o.ShowAudioCurve = GetSlider()->GetWaveformShown() ? 1 : 0;
        }
        o.SwitchMarkersType = m_TimelineHost.GetMarkerMode();
        o.Log = g_Logger.m_bEnabled ? 1 : 0;
        o.LargeInterface = m_bLargeInterface ? 1 : 0;

        QWidget* top = window();
        if (!m_bFullScreen && top && top != this) {
            const QRect normal = top->normalGeometry().isValid() ? top->normalGeometry() : top->geometry();
            QByteArray p(44, '\0');
            const int32_t values[] = {44, 0, top->isMaximized() ? kShowMaximized : 1, -1, -1, -1, -1,
                                      normal.left(), normal.top(), normal.right() + 1, normal.bottom() + 1};
            for (int i = 0; i < 11; ++i)
                qToLittleEndian<int32_t>(values[i], p.data() + 4 * i);
            o.SplitterWindowPlacement = p;
        }
    });
    m_Options.Store(store, !m_bFullScreen);
}
