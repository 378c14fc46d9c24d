// The workspace options through the settings store: every stored value comes back after a
// read and a write, and the view keeps its pane sizes between runs.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtEndian>

#include "PreferenceFile.h"
#include "ViewFixture.h"
#include "app/FrameCommands.h"
#include "app/ViewControls.h"
#include "core/XmlSettingsStore.h"
#include "workspace/ViewSettings.h"

namespace {

// One number in the store. The value has to differ from the default: a setting that is never read
// would otherwise come back right by chance, written from its default.
struct DwordRow {
    const char* section;
    const char* name;
    DWORD value;  // not the default
};

// The names are the keys of the stored settings, so their spelling and the digits at their ends
// are part of the format. The round-trip test goes through this table twice, to fill the input
// store and to check the output store.
const std::vector<DwordRow> kDwordRows = {
    {"View", "ShowMenu", 0}, {"View", "ShowInputOutputPanel1", 1}, {"View", "CompareFilesMode", 1},
    {"View", "ShowSplash", 0}, {"View", "ShowInfoItemSystemMenu", 0}, {"View", "ShowLogoOnVideoWindowBackGround", 0},
    {"View", "MapExtentionBarWidth1", 500}, {"View", "CurSensorsWindowHeight1", 40}, {"View", "MapEnabled", 0},
    {"View", "SensorsEnabled", 0}, {"View", "EditPanelVisibleButtonIndex", 3},
    {"View", "DeselectVisibleButtonIndex", 1}, {"View", "ShowThumbNails", 0}, {"View", "ShowAudioCurve", 0},
    {"View", "ShowTimeSwitchWarnings1", 1}, {"View", "SavedTimeMode", 2}, {"View", "MediaLibraryHeight", 420},
    {"View", "SpeedDimensions", 0}, {"View", "ExtraCamShow", 0}, {"View", "ShowTutorial1", 1},
    {"View", "ShowMediaLibrary", 0}, {"View", "DisplayExtendedPlaylist1", 0}, {"View", "CollapseCutOutIntervals", 0},
    {"View", "LargeInterface", 1},
    {"Controls", "CloseAppAfterTrim", 1}, {"Controls", "AskTrimmDestFileName", 0},
    {"Controls", "NavigateToInterlacedFields", 0}, {"Controls", "DisableVideoFrameAlignment", 1},
    {"Controls", "PaddingOnMpegTS", 1}, {"Controls", "KeepMPEGTSInfo", 1}, {"Controls", "KeepMPEGClosedCaptions", 1},
    {"Controls", "SingleThreadModeMPEG2Encoder", 1}, {"Controls", "HintRTPOption1", 1}, {"Controls", "IndexMPA", 0},
    {"Controls", "IndexMPEG", 0}, {"Controls", "ApplyProjectSettingsOnOpenedFiles", 1},
    {"Controls", "ShowWarnOnApplyProjectSettingsOnOpenedFiles", 0}, {"Controls", "DontSaveRecentFileList", 1},
    {"Controls", "DontAddMarkerOnMarker", 1}, {"Controls", "ShowMessageAfterSavingScreenshot", 0},
    {"Controls", "AutoBackupProjects1", 0}, {"Controls", "IgnoreTrimErrors", 1}, {"Controls", "UseKeyFramesOnSlider", 1},
    {"Controls", "UseKeyFramesOnMarkers", 1}, {"Controls", "VolumeMute", 35}, {"Controls", "ShowKFrameDlg", 1},
    {"Controls", "SwitchMarkersType", 1}, {"Controls", "SyncMedialibraryAndTimeline", 0},
    {"Controls", "ConfirmDeleteFileFromTimeline", 0},
    {"Subtitles", "OverrideSubsPlacement", 1}, {"Subtitles", "SubsX", 10}, {"Subtitles", "SubsY", 20},
    {"Subtitles", "OverrideSubsFont", 1}, {"Subtitles", "SubsColor", 0x123456},
    {"Gif", "GifDelay", 7}, {"Gif", "GifFps", 25}, {"Gif", "GifMaxFrames", 50}, {"Gif", "GifExportMode", 0},
    {"PlayBack", "VideoRenderer", 2}, {"PlayBack", "RestoreFramesWithErrorAVC", 1}, {"PlayBack", "AviDemuxer", 0},
    {"SmartTrimming", "DefaultTrimmAccuracyMode", 0}, {"Tools", "JoinerBarState", 1},
    {"Tools", "BatchAutoFileNaming", 1},
};

// The value is UTF-8 and is decoded the same way when it is stored and when it is compared.
struct TextRow {
    const char* section;
    const char* name;
    const char* value;
};

const std::vector<TextRow> kTextRows = {
    {"View", "MainFrameWindowTitle", "Cut list"}, {"View", "LNG", "Deutsch.xml"},
    {"Tools", "ScreenshotFilePath", "/home/u/shots"}, {"Tools", "ScreenshotsFileNameMask", "[name]-[time]"},
};

// Holds only the length. The content comes from Pattern, so the expected bytes can be made again
// from the size alone.
struct BinaryRow {
    const char* section;
    const char* name;
    int size;
};

const std::vector<BinaryRow> kBinaryRows = {
    {"View", "SplitterWindowPlacement", 44}, {"View", "ExtraCamSize", 8}, {"View", "ExtraCamPos", 8},
    {"View", "clrSettings", 12}, {"Subtitles", "SubsFont", 92},
};

QString Path(const char* section, const char* name)
{
    return ViewSettingPath(section, name);
}

// Bytes that start 3, 10, 17 and wrap round at 256: index 36 gives 255, index 37 gives 6. Since 7
// and 256 share no factor, no value repeats within the lengths used here, so shifted, shortened or
// zeroed data cannot match.
QByteArray Pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + 3);
    return bytes;
}

// The length goes in as the room available and comes back as the number of bytes read, and the
// result is cut to it. A missing value gives an empty array, which the tests use to see that
// nothing was written.
QByteArray ReadBinary(XmlSettingsStore& store, const char* section, const char* name, int size)
{
    QByteArray bytes(size, '\0');
    DWORD length = DWORD(size);
    if (!store.GetBinary(Path(section, name), reinterpret_cast<BYTE*>(bytes.data()), &length))
        return {};
    bytes.resize(int(length));
    return bytes;
}

// Two stores on two files. A test fills the first, loads the settings from it and writes them to
// the second, so what is found in the second has passed through ViewSettings.
class ViewSettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running on stores that did not open.
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(OpenStoreOnPreferenceFile(in, dir.filePath("in.xml")));
        ASSERT_TRUE(OpenStoreOnPreferenceFile(out, dir.filePath("out.xml")));
    }
    // Declared before the stores and therefore destroyed after them, so the folder is removed only
    // when both stores are gone.
    QTemporaryDir dir;
    XmlSettingsStore in;
    XmlSettingsStore out;
};

}  // namespace

TEST_F(ViewSettingsStoreTest, EveryStoredValueComesBackAfterAReadAndAWrite)
{
    for (const DwordRow& r : kDwordRows)
        ASSERT_TRUE(in.SetDWORD(Path(r.section, r.name), r.value)) << r.name;
    for (const TextRow& r : kTextRows)
        ASSERT_TRUE(in.SetString(Path(r.section, r.name), QString::fromUtf8(r.value))) << r.name;
    for (const BinaryRow& r : kBinaryRows) {
        const QByteArray bytes = Pattern(r.size);
        ASSERT_TRUE(in.SetBinary(Path(r.section, r.name), reinterpret_cast<const BYTE*>(bytes.constData()), DWORD(r.size)));
    }
    ViewSettings settings;
    // True because the table above holds a splitter placement of the full 44 bytes. The result
    // tells whether there is a placement, not whether the other values were found.
    EXPECT_TRUE(LoadViewSettings(in, settings));
    // The last argument allows the placement to be written. With false it is left out, as a later
    // test shows.
    StoreViewSettings(out, settings, true);

    for (const DwordRow& r : kDwordRows) {
        // A start value that no row uses, so a failed read cannot look like a match.
        DWORD value = 0xFFFF;
        EXPECT_TRUE(out.GetDWORD(Path(r.section, r.name), &value)) << r.name;
        EXPECT_EQ(value, r.value) << r.name;
    }
    for (const TextRow& r : kTextRows) {
        QString value;
        EXPECT_TRUE(out.GetString(Path(r.section, r.name), &value)) << r.name;
        EXPECT_EQ(value, QString::fromUtf8(r.value)) << r.name;
    }
    // Compares length and content at once, because a missing or short value comes back as a
    // shorter array.
    for (const BinaryRow& r : kBinaryRows)
        EXPECT_EQ(ReadBinary(out, r.section, r.name, r.size), Pattern(r.size)) << r.name;
    EXPECT_EQ(settings.CurrentTrimAccuracyMode, 0);  // the default mode is the one in use
}

TEST_F(ViewSettingsStoreTest, AnEmptyStoreGivesTheDefaultsAndOnlyWrittenValuesAreWritten)
{
    ViewSettings settings;
    // The false is no error: the settings are usable and hold their defaults, which are written
    // out next.
    EXPECT_FALSE(LoadViewSettings(in, settings));  // no placement
    StoreViewSettings(out, settings, true);
    // Numbers are written even if they were never in the input store, so the output store shows
    // the defaults. Values without a useful default are left out, as the end of the test checks.
    const std::vector<DwordRow> defaults = {
        {"View", "MediaLibraryHeight", 300}, {"View", "MapExtentionBarWidth1", 462}, {"Controls", "VolumeMute", 80},
        {"Subtitles", "SubsColor", 0xFFFFFF}, {"Gif", "GifExportMode", 2}, {"PlayBack", "VideoRenderer", 0},
        {"PlayBack", "AviDemuxer", 1}, {"SmartTrimming", "DefaultTrimmAccuracyMode", 1},
        {"Controls", "DisableVideoFrameAlignment", 0}, {"View", "LargeInterface", 0},
        {"View", "DisplayExtendedPlaylist1", 1}, {"View", "CollapseCutOutIntervals", 1},
        {"View", "ShowLogoOnVideoWindowBackGround", 1}, {"Controls", "DontAddMarkerOnMarker", 0},
        {"Controls", "AutoBackupProjects1", 1}, {"View", "SpeedDimensions", 1}, {"View", "ExtraCamShow", 1},
    };
    for (const DwordRow& r : defaults) {
        DWORD value = 0xFFFF;
        EXPECT_TRUE(out.GetDWORD(Path(r.section, r.name), &value)) << r.name;
        EXPECT_EQ(value, r.value) << r.name;
    }
    const QByteArray colours = ReadBinary(out, "View", "clrSettings", 12);
    ASSERT_EQ(colours.size(), 12);
    // The 12 bytes are read as little-endian numbers of four bytes each, and this is the second of
    // the three.
    EXPECT_EQ(qFromLittleEndian<uint32_t>(colours.constData() + 4), 0x32A4FBu);
    const QByteArray font = ReadBinary(out, "Subtitles", "SubsFont", 92);
    ASSERT_EQ(font.size(), 92);
    // The font block starts with a signed 32-bit number, and its name is UTF-16 text from byte 28
    // on. Only the five characters of the name are compared, not what follows them.
    EXPECT_EQ(qFromLittleEndian<int32_t>(font.constData()), -14);
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(font.constData() + 28), 5), QStringLiteral("Arial"));
    // Nothing to write: no placement, no join bar position, no language.
    EXPECT_TRUE(ReadBinary(out, "View", "SplitterWindowPlacement", 44).isEmpty());
    EXPECT_TRUE(ReadBinary(out, "View", "JoinerBarWndPos", 8).isEmpty());
    QString lng;
    EXPECT_FALSE(out.GetString(Path("View", "LNG"), &lng));
}

TEST_F(ViewSettingsStoreTest, ReadRulesOfSingleValues)
{
    // Playing cut-out fragments is off after every start; a short placement is no placement;
    // the byte flags become 0 or 1; empty screenshot values keep the defaults.
    in.SetDWORD(Path("PlayBack", "PlayIntervalsMarkedAsCutOut"), 1);
    // Any number other than zero counts as on, so the 7 has to come back as 1.
    in.SetDWORD(Path("Subtitles", "OverrideSubsFont"), 7);
    // Four bytes short of the 44 that make a placement.
    const QByteArray shortPlacement = Pattern(40);
    in.SetBinary(Path("View", "SplitterWindowPlacement"), reinterpret_cast<const BYTE*>(shortPlacement.constData()), 40);
    in.SetString(Path("Tools", "ScreenshotFilePath"), QString());
    ViewSettings settings;
    // These two start with values that the load has to replace. The first is 1 both here and in
    // the store and must still become 0. The second is not in the store at all.
    settings.PlayIntervalsMarkedAsCutOut = 1;
    settings.VideoRenderer = 3;
    EXPECT_FALSE(LoadViewSettings(in, settings));
    EXPECT_EQ(settings.PlayIntervalsMarkedAsCutOut, 0);
    EXPECT_EQ(settings.OverrideSubsFont, 1);
    EXPECT_EQ(settings.VideoRenderer, 0);  // missing: 0, not what it was
    EXPECT_EQ(settings.ScreenshotFilePath, QStringLiteral("user_pictures_dir"));
    EXPECT_TRUE(settings.SplitterWindowPlacement.isEmpty());
    // Without placement (full screen) none is written.
    settings.SplitterWindowPlacement = Pattern(44);
    // The placement is now of full length, so only the false argument can keep it from being
    // written.
    StoreViewSettings(out, settings, false);
    EXPECT_TRUE(ReadBinary(out, "View", "SplitterWindowPlacement", 44).isEmpty());
}

TEST(ViewSettingsMapPage, TheStoredKindIsTheFirstPageThatExists)
{
    // One stored number, the map pages that exist, and the number that should be used.
    struct Row {
        int32_t stored;
        bool google, yandex;
        int32_t expected;
    };
    // 444 goes with the first page and 445 with the second. A stored number stands if its page
    // exists. Otherwise 444 is tried before 445, and 0 is left when there is neither page. So 445
    // with only the first page gives 444, and an unknown 7 with only the second gives 445.
    const std::vector<Row> rows = {
        {444, true, true, 444}, {445, true, true, 445}, {445, true, false, 444}, {444, false, true, 445},
        {7, true, true, 444},   {7, false, true, 445},  {445, false, false, 0},  {0, false, false, 0},
    };
    for (const Row& r : rows) {
        // A new folder for each row, so a page made for an earlier row cannot count for this one.
        QTemporaryDir dir;
        // Opening for writing is enough to create the file. The page stays empty, since its
        // existence decides and not its content.
        if (r.google)
            QFile(dir.filePath("googlemap.html")).open(QIODevice::WriteOnly);
        if (r.yandex)
            QFile(dir.filePath("yandexmap.html")).open(QIODevice::WriteOnly);
        EXPECT_EQ(ResolveMapTypeIndex(r.stored, dir.path()), r.expected) << r.stored << r.google << r.yandex;
    }
}

TEST_F(StoredViewTest, TheViewReadsItsOptionsAtStartAndWritesThemAtClose)
{
    // The store has to be filled before Build, because the view reads its options while it is
    // being built.
    XmlSettingsStore& file = options;
    file.SetDWORD(ViewSettingPath("Controls", "DisableVideoFrameAlignment"), 1);
    file.SetDWORD(ViewSettingPath("View", "ShowInputOutputPanel1"), 0);
    file.SetDWORD(ViewSettingPath("Controls", "IgnoreTrimErrors"), 1);
    Build(false);
    EXPECT_TRUE(view->Options().Get().DisableVideoFrameAlignment);
    EXPECT_FALSE(view->ControlSet().Get(IDC_INPUT_BUTTON)->isVisible());  // the panel is off
    EXPECT_TRUE(FindMenuCommand(view->Menus().GetSubMenu(kControlMenu), ID_IGNORE_TRIMMING_ERRORS)->isChecked());
    // The user changes them; closing writes them back.
    view->Options().UpdateSettings([&](ViewSettings& o) { o.DisableVideoFrameAlignment = false; });
    // This option is changed through its menu mark alone, so the value written at close has to be
    // taken from the mark.
    SetMark(view->Menus().GetSubMenu(kControlMenu), ID_IGNORE_TRIMMING_ERRORS, false);
    // The values are written during this call, so the store may be read only after it.
    ASSERT_TRUE(view->Closing().PrepareToClose());
    // Neither of the two possible flag values, so a read that leaves it untouched cannot pass for
    // the expected 0. Both options were stored as 1 above, which means a 0 found now was written
    // by the view.
    DWORD value = 9;
    EXPECT_TRUE(file.GetDWORD(ViewSettingPath("Controls", "DisableVideoFrameAlignment"), &value));
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(file.GetDWORD(ViewSettingPath("Controls", "IgnoreTrimErrors"), &value));
    EXPECT_EQ(value, 0u);
}
