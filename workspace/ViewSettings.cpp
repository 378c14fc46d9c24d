/*
 * Keeps the user options in step with the settings store through one table of fields. Each row
 * names a section, a value and the member that holds it, so loading and saving walk the same list
 * and differ in their flags and skipped cases. Binary options are blocks of fixed size, checked
 * for length on both passes; the defaults for sizes, positions, colours and the font are built by
 * the helpers at the top. The remaining functions choose a map page and copy out the engine's
 * options.
 */
#include "ViewSettings.h"

#include <QFileInfo>
#include <QtEndian>

#include "app/VantorelApp.h"
#include "core/XmlSettingsStore.h"
#include "media/runs/EngineOptions.h"

namespace {

// Packs the values low byte first whatever the host's byte order, four bytes each: {185, 155}
// gives B9 00 00 00 9B 00 00 00.
QByteArray Int32Block(std::initializer_list<int32_t> values)
{
    QByteArray block;
    for (int32_t v : values) {
        char bytes[4];
        qToLittleEndian<int32_t>(v, bytes);
        block.append(bytes, 4);
    }
    return block;
}

// A wide-character font record: height, width, escapement, orientation, weight, eight bytes of
// flags, 32 characters of face name.
QByteArray DefaultSubtitleFont()
{
    // Five integers make 20 bytes, the flags 8 and the name 64, together the 92 the field table
    // demands; any other length would be skipped when storing.
    QByteArray block = Int32Block({-14, 0, 0, 0, 0});
    block.append(8, '\0');
    const QString face = QStringLiteral("Arial");
    for (int i = 0; i < 32; ++i) {
        // Past the end of the name the character is 0, so "Arial" takes 5 places and 27 zeros fill
        // the rest.
        const char16_t c = i < face.size() ? face.at(i).unicode() : 0;
        block.append(char(c & 0xFF)).append(char(c >> 8));
    }
    return block;
}

// The member's name becomes the stored value name, so renaming a member loses what users have
// already saved under the old one. Just one of the three member pointers is set, and it must match
// the kind, because load and store pick the pointer by kind.
#define D(section, name, flags) \
    ViewSettingField{section, #name, ViewSettingField::Dword, &ViewSettings::name, nullptr, nullptr, 4, flags}
#define S(section, name) \
    ViewSettingField{section, #name, ViewSettingField::String, nullptr, &ViewSettings::name, nullptr, 0, 0}
#define B(section, name, size) \
    ViewSettingField{section, #name, ViewSettingField::Binary, nullptr, nullptr, &ViewSettings::name, size, 0}

} // namespace

// The window placement and join-bar position stay empty on purpose: their size then differs from
// the table's, and storing skips them.
ViewSettings::ViewSettings()
    : ExtraCamSize(Int32Block({185, 155})),
      ExtraCamPos(Int32Block({-1, -1})),
      clrSettings(Int32Block({0xE6E6E6, 0x32A4FB, 0x7E7E7E})),
      SubsFont(DefaultSubtitleFont())
{
}

uint32_t ViewSettings::Colour(int index) const
{
    // With the 12-byte default block, index 2 needs bytes 8 to 11 and passes, while index 3 would
    // need 16 bytes and yields 0.
    if (index < 0 || (index + 1) * 4 > clrSettings.size())
        return 0;
    return qFromLittleEndian<uint32_t>(clrSettings.constData() + index * 4);
}

void ViewSettings::SetColour(int index, uint32_t colour)
{
    // An index outside the block is ignored; the block never grows, so its stored size stays
    // valid.
    if (index < 0 || (index + 1) * 4 > clrSettings.size())
        return;
    qToLittleEndian<uint32_t>(colour, clrSettings.data() + index * 4);
}

// Built once, on the first call. An option missing from this table is neither loaded nor stored,
// as with CurrentTrimAccuracyMode.
const std::vector<ViewSettingField>& ViewSettingFields()
{
    // Section, value name and read flags; the defaults are the members' own initialisers.
    static const std::vector<ViewSettingField> fields = {
    D("View", ShowMenu, 0),
    D("View", ShowInputOutputPanel1, 0),
    D("View", CompareFilesMode, 0),
    D("View", ShowSplash, 0),
    D("View", ShowInfoItemSystemMenu, 0),
    D("View", ShowLogoOnVideoWindowBackGround, 0),
    D("View", MapExtentionBarWidth1, 0),
    D("View", CurSensorsWindowHeight1, 0),
    D("View", MapEnabled, 0),
    D("View", MapTypeIndex, 0),
    D("View", MapTiles, 0),
    D("View", SensorsEnabled, 0),
    D("View", EditPanelVisibleButtonIndex, 0),
    D("View", DeselectVisibleButtonIndex, 0),
    D("View", ShowThumbNails, kDefaultWhenMissing),
    D("View", ShowAudioCurve, kDefaultWhenMissing),
    D("View", ShowTimeSwitchWarnings1, kDefaultWhenMissing),
    D("View", SavedTimeMode, 0),
    D("View", MediaLibraryHeight, 0),
    D("View", SpeedDimensions, 0),
    D("View", ExtraCamShow, 0),
    D("View", ShowTutorial1, 0),
    D("View", ShowMediaLibrary, 0),
    D("View", DisplayExtendedPlaylist1, 0),
    D("View", CollapseCutOutIntervals, 0),
    D("Controls", CloseAppAfterTrim, 0),
    D("Controls", AskTrimmDestFileName, 0),
    D("Controls", NavigateToInterlacedFields, 0),
    D("Controls", DisableVideoFrameAlignment, 0),
    D("Controls", PaddingOnMpegTS, 0),
    D("Controls", KeepMPEGTSInfo, 0),
    D("Controls", KeepMPEGClosedCaptions, 0),
    D("Controls", SingleThreadModeMPEG2Encoder, 0),
    D("Controls", HintRTPOption1, 0),
    D("Controls", IndexMPA, 0),
    D("Controls", IndexMPEG, 0),
    D("Controls", ApplyProjectSettingsOnOpenedFiles, 0),
    D("Controls", ShowWarnOnApplyProjectSettingsOnOpenedFiles, 0),
    D("Controls", DontSaveRecentFileList, 0),
    D("Controls", DontAddMarkerOnMarker, 0),
    D("Controls", ShowMessageAfterSavingScreenshot, 0),
    D("Controls", AutoBackupProjects1, 0),
    D("Controls", IgnoreTrimErrors, kDefaultWhenMissing),
    D("Controls", UseKeyFramesOnSlider, kDefaultWhenMissing),
    D("Controls", UseKeyFramesOnMarkers, kDefaultWhenMissing),
    D("Controls", VolumeMute, 0),
    D("Controls", ShowKFrameDlg, 0),
    D("Controls", SwitchMarkersType, 0),
    D("Controls", SyncMedialibraryAndTimeline, 0),
    D("Controls", ConfirmDeleteFileFromTimeline, 0),
    D("Subtitles", OverrideSubsPlacement, 0),
    D("Subtitles", SubsX, 0),
    D("Subtitles", SubsY, 0),
    D("Subtitles", OverrideSubsFont, 0),
    D("Subtitles", SubsColor, 0),
    D("Gif", GifDelay, 0),
    D("Gif", GifFps, 0),
    D("Gif", GifMaxFrames, 0),
    D("Gif", GifExportMode, 0),
    D("PlayBack", VideoRenderer, kZeroWhenMissing),
    D("PlayBack", RestoreFramesWithErrorAVC, kZeroWhenMissing),
    D("PlayBack", PlayIntervalsMarkedAsCutOut, kNotRead),
    D("PlayBack", AviDemuxer, kDefaultWhenMissing),
    D("SmartTrimming", DefaultTrimmAccuracyMode, 0),
    D("Tools", Log, kNotRead),
    D("Tools", JoinerBarState, kDefaultWhenMissing),
    D("Tools", BatchAutoFileNaming, kDefaultWhenMissing),
    D("View", LargeInterface, 0),
    S("View", MainFrameWindowTitle),
    S("View", LNG),
    B("View", SplitterWindowPlacement, 44),
    B("View", ExtraCamSize, 8),
    B("View", ExtraCamPos, 8),
    B("View", clrSettings, 12),
    B("View", JoinerBarWndPos, 8),
    B("Subtitles", SubsFont, 92),
    S("Tools", ScreenshotFilePath),
    S("Tools", ScreenshotsFileNameMask),
    };
    return fields;
}

QString ViewSettingPath(const char* section, const char* name)
{
    return UserSettingPath(section, name);
}

bool LoadViewSettings(XmlSettingsStore& store, ViewSettings& settings)
{
    static const ViewSettings defaults;
    bool placement = false;
    // Set to 0 for the whole pass and back to 1 after the loop; an early return in between would
    // leave the store at 0.
    store.SetReloadAfterAccess(0);
    for (const ViewSettingField& f : ViewSettingFields()) {
        if (f.flags & kNotRead)
            continue;
        const QString path = ViewSettingPath(f.section, f.name);
        switch (f.kind) {
        case ViewSettingField::Dword: {
            DWORD value = 0;
            // On a failed read the flags decide: SavedTimeMode has none and keeps the caller's
            // value, VideoRenderer becomes 0, and ShowThumbNails returns to its default of 1.
            if (store.GetDWORD(path, &value))
                settings.*f.dword = static_cast<int32_t>(value);
            else if (f.flags & kZeroWhenMissing)
                settings.*f.dword = 0;
            else if (f.flags & kDefaultWhenMissing)
                settings.*f.dword = defaults.*f.dword;
            break;
        }
        case ViewSettingField::String: {
            QString value;
            // An absent string leaves the member alone, whereas a stored empty title or language
            // does replace it.
            if (!store.GetString(path, &value))
                break;
            // The screenshot folder and mask keep their defaults over an empty value.
            if (value.isEmpty() && f.text != &ViewSettings::MainFrameWindowTitle && f.text != &ViewSettings::LNG)
                break;
            settings.*f.text = value;
            break;
        }
        case ViewSettingField::Binary: {
            QByteArray value(f.size, '\0');
            DWORD size = static_cast<DWORD>(f.size);
            // The size goes in as the buffer's capacity and must come back equal to the table's. A
            // block of another length is dropped and the current one kept, so code that reads at
            // fixed offsets can rely on the layout.
            if (store.GetBinary(path, reinterpret_cast<BYTE*>(value.data()), &size) && size == DWORD(f.size)) {
                settings.*f.bytes = value;
                if (f.bytes == &ViewSettings::SplitterWindowPlacement)
                    placement = true;
            }
            break;
        }
        }
    }
    store.SetReloadAfterAccess(1);
    // Any nonzero stored value is reduced to 1.
    settings.OverrideSubsPlacement = settings.OverrideSubsPlacement != 0;
    settings.OverrideSubsFont = settings.OverrideSubsFont != 0;
    settings.PlayIntervalsMarkedAsCutOut = 0;
    // Has to follow the loop, which may just have changed the default mode.
    settings.CurrentTrimAccuracyMode = settings.DefaultTrimmAccuracyMode;
    return placement;
}

// Fields marked as not read are still written, so the store shows their current values even though
// loading passes over them.
void StoreViewSettings(XmlSettingsStore& store, const ViewSettings& settings, bool withPlacement)
{
    store.SetReloadAfterAccess(0);
    for (const ViewSettingField& f : ViewSettingFields()) {
        const QString path = ViewSettingPath(f.section, f.name);
        switch (f.kind) {
        case ViewSettingField::Dword:
            // A negative option survives the unsigned store: -1 is written as 0xFFFFFFFF and cast
            // back to -1 on load.
            store.SetDWORD(path, static_cast<DWORD>(settings.*f.dword));
            break;
        case ViewSettingField::String:
            // An empty language is not written, so a value already in the store stays there.
            if (f.text == &ViewSettings::LNG && settings.LNG.isEmpty())
                break;
            store.SetString(path, settings.*f.text);
            break;
        case ViewSettingField::Binary: {
            const QByteArray& value = settings.*f.bytes;
            if (value.size() != f.size)
                break;  // an absent placement or join-bar position
            if (f.bytes == &ViewSettings::SplitterWindowPlacement && !withPlacement)
                break;
            store.SetBinary(path, reinterpret_cast<const BYTE*>(value.constData()), static_cast<DWORD>(value.size()));
            break;
        }
        }
    }
    store.SetReloadAfterAccess(1);
}

// Any stored value other than 445, 0 included, tries the 444 page first. The other page is the
// fallback: stored 445 with just "googlemap.html" in the folder gives 444.
int32_t ResolveMapTypeIndex(int32_t stored, const QString& programFolder)
{
    const bool yandexFirst = stored == 445;
    const std::pair<int32_t, const char*> order[2] = {
        yandexFirst ? std::pair{445, "yandexmap.html"} : std::pair{444, "googlemap.html"},
        yandexFirst ? std::pair{444, "googlemap.html"} : std::pair{445, "yandexmap.html"},
    };
    for (const auto& [index, page] : order)
        if (QFileInfo(programFolder + QLatin1Char('/') + QLatin1String(page)).isFile())
            return index;
    return 0;
}

// The result is a snapshot, so later changes to the settings do not reach it. An option added to
// the engine must be copied here too, or runs will not see the user's choice.
EngineOptions EngineOptionsOf(const ViewSettings& s)
{
    EngineOptions o;
    o.PaddingOnMpegTS = s.PaddingOnMpegTS;
    o.HintRTPOption1 = s.HintRTPOption1;
    o.KeepMPEGTSInfo = s.KeepMPEGTSInfo;
    o.KeepMPEGClosedCaptions = s.KeepMPEGClosedCaptions;
    o.SingleThreadModeMPEG2Encoder = s.SingleThreadModeMPEG2Encoder;
    o.GifExportMode = s.GifExportMode;
    o.GifFps = s.GifFps;
    o.GifMaxFrames = s.GifMaxFrames;
    o.GifDelay = s.GifDelay;
    return o;
}
