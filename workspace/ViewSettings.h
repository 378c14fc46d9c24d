#pragma once
// The workspace's user options: their defaults, and reading and writing them through the
// settings store. Names of the members are the stored value names.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

class XmlSettingsStore;
struct EngineOptions;

struct ViewSettings {
    ViewSettings();

    int32_t ShowMenu = 1;
    int32_t ShowInputOutputPanel1 = 0;
    int32_t CompareFilesMode = 0;
    int32_t ShowSplash = 1;
    int32_t ShowInfoItemSystemMenu = 1;
    int32_t ShowLogoOnVideoWindowBackGround = 1;
    int32_t MapExtentionBarWidth1 = 462;
    int32_t CurSensorsWindowHeight1 = 102;
    int32_t MapEnabled = 1;
    int32_t MapTypeIndex = 0;
    int32_t MapTiles = 1;  // online tiles behind the map's route
    int32_t SensorsEnabled = 1;
    int32_t EditPanelVisibleButtonIndex = 1;
    int32_t DeselectVisibleButtonIndex = 0;
    int32_t ShowThumbNails = 1;
    int32_t ShowAudioCurve = 1;
    int32_t ShowTimeSwitchWarnings1 = 0;
    int32_t SavedTimeMode = 1;
    int32_t MediaLibraryHeight = 300;
    int32_t SpeedDimensions = 1;
    int32_t ExtraCamShow = 1;
    int32_t ShowTutorial1 = 0;
    int32_t ShowMediaLibrary = 1;
    int32_t DisplayExtendedPlaylist1 = 1;
    int32_t CollapseCutOutIntervals = 1;
    int32_t CloseAppAfterTrim = 0;
    int32_t AskTrimmDestFileName = 1;
    int32_t NavigateToInterlacedFields = 1;
    int32_t DisableVideoFrameAlignment = 0;
    int32_t PaddingOnMpegTS = 0;
    int32_t KeepMPEGTSInfo = 0;
    int32_t KeepMPEGClosedCaptions = 0;
    int32_t SingleThreadModeMPEG2Encoder = 0;
    int32_t HintRTPOption1 = 0;
    int32_t IndexMPA = 1;
    int32_t IndexMPEG = 1;
    int32_t ApplyProjectSettingsOnOpenedFiles = 0;
    int32_t ShowWarnOnApplyProjectSettingsOnOpenedFiles = 1;
    int32_t DontSaveRecentFileList = 0;
    int32_t DontAddMarkerOnMarker = 0;
    int32_t ShowMessageAfterSavingScreenshot = 1;
    int32_t AutoBackupProjects1 = 1;
    int32_t IgnoreTrimErrors = 0;
    int32_t UseKeyFramesOnSlider = 0;
    int32_t UseKeyFramesOnMarkers = 0;
    int32_t VolumeMute = 80;
    int32_t ShowKFrameDlg = 0;
    int32_t SwitchMarkersType = 0;
    int32_t SyncMedialibraryAndTimeline = 1;
    int32_t ConfirmDeleteFileFromTimeline = 1;
    int32_t OverrideSubsPlacement = 0;
    int32_t SubsX = 50;
    int32_t SubsY = 90;
    int32_t OverrideSubsFont = 0;
    int32_t SubsColor = 0xFFFFFF;
    int32_t GifDelay = 100;
    int32_t GifFps = 10;
    int32_t GifMaxFrames = 200;
    int32_t GifExportMode = 2;
    int32_t VideoRenderer = 0;
    int32_t RestoreFramesWithErrorAVC = 0;
    int32_t PlayIntervalsMarkedAsCutOut = 0;
    int32_t AviDemuxer = 1;
    int32_t DefaultTrimmAccuracyMode = 1;
    int32_t Log = 0;
    int32_t JoinerBarState = 0;
    int32_t BatchAutoFileNaming = 0;

    QString MainFrameWindowTitle;
    QString LNG;
    QString ScreenshotFilePath = QStringLiteral("user_pictures_dir");
    QString ScreenshotsFileNameMask = QStringLiteral("[time]");

    QByteArray SplitterWindowPlacement;  // 44 bytes when present
    QByteArray ExtraCamSize;             // two 32-bit integers: width, height
    QByteArray ExtraCamPos;              // two 32-bit integers: x, y; -1 not placed
    QByteArray clrSettings;              // three colours: message text, highlight, info panel
    QByteArray SubsFont;                 // a 92-byte wide-character font record
    QByteArray JoinerBarWndPos;          // written only while the join bar exists (not empty)

    // Not stored: the accuracy mode in use, copied from the default at load.
    int32_t CurrentTrimAccuracyMode = 1;
    // The large interface (doubled sizes); chosen by the user, stored under View.
    int32_t LargeInterface = 0;

    uint32_t Colour(int index) const;
    void SetColour(int index, uint32_t colour);
};

// One stored value of ViewSettings.
struct ViewSettingField {
    enum Kind { Dword, String, Binary };
    const char* section;
    const char* name;
    Kind kind;
    int32_t ViewSettings::*dword;
    QString ViewSettings::*text;
    QByteArray ViewSettings::*bytes;
    int size;        // bytes of a binary value
    unsigned flags;
};
enum : unsigned {
    kNotRead = 1,             // written only: what the store holds is not taken back
    kZeroWhenMissing = 2,     // a failed read sets 0
    kDefaultWhenMissing = 4,  // a failed read sets the default
};
const std::vector<ViewSettingField>& ViewSettingFields();

// The settings path of a value under the product key.
QString ViewSettingPath(const char* section, const char* name);

// Reads every read value from store; a missing value leaves the option as it is (but see the
// field flags). Afterwards the play-cut-out option is off and the accuracy mode in use is the
// default one. True when the window placement was present.
bool LoadViewSettings(XmlSettingsStore& store, ViewSettings& settings);
// Writes every value, the placement only when withPlacement (not in full screen).
void StoreViewSettings(XmlSettingsStore& store, const ViewSettings& settings, bool withPlacement);

// The options every run of the editing engine takes, as the user set them.
EngineOptions EngineOptionsOf(const ViewSettings& settings);

// The map page kind for a stored index: 444 "googlemap.html", 445 "yandexmap.html", the first
// one found in programFolder, in the stored kind's order; 0 when neither exists.
int32_t ResolveMapTypeIndex(int32_t stored, const QString& programFolder);
