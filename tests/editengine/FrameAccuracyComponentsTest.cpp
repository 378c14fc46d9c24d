// The format encoder (frame-accuracy capability, codec list, report), the preferred-codec
// choice honoured by frame-accurate runs, and the audio-silence component.
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "EngineCallback.h"
#include "Fixtures.h"
#include "ToolProcess.h"
#include "MediaOracle.h"
#include "components/editengine/AudioSilenceComponent.h"
#include "components/editengine/ComponentRecords.h"
#include "components/editengine/EditEngine.h"
#include "components/editengine/FormatEncoder.h"
#include "components/editengine/FrameAccurateCodecs.h"
#include "components/editengine/FrameAccurateWriter.h"
#include "components/editengine/StreamCopyWriter.h"
#include "core/ComponentFactory.h"
#include "platform/dshow/DShowGuids.h"
#include "platform/dshow/MediaType.h"

using namespace editengine;

namespace {

// Spelled exactly as in the codec table. HaveEntry compares with ==, and the names_are_exact row
// below shows that a lower-case spelling in a preferred list is passed over.
const QString kXvid = QStringLiteral("MPEG-4 Part 2 Encoder (libxvid)");

// Tells whether the table lists a codec on this machine. Tests that depend on libxvid ask first
// and skip themselves when it is absent.
bool HaveEntry(const QString& name)
{
    for (const FrameAccurateCodec& e : FrameAccurateCodecs())
        if (e.name == name)
            return true;
    return false;
}

// Registers the components on each call, so no test depends on another having run before it.
// Attach takes over the reference that the creation returned without adding one, and the ComPtr
// releases it. The encoder is asked for under GUID_QVLComponents, the silence component under
// GUID_NULL.
ComPtr<IModuleConfig> NewComponent(REFGUID kind, REFCLSID clsid)
{
    RegisterEditEngineComponent();
    IModuleConfig* raw = nullptr;
    CComponentRequest request;
    request.Init(kind, clsid, IID_IModuleConfig);
    CComponentResult result(&raw);
    EXPECT_EQ(CreateComponentObject(request, result), S_OK);
    return ComPtr<IModuleConfig>::Attach(raw);
}

// Sets a string the way the workspace does: a BSTR in the value field, type field 0.
HRESULT SetText(IModuleConfig* c, const GUID& id, const QString& text)
{
    VARIANT v;
    v.bstrVal = BStrFromQString(text);
    const HRESULT hr = c->SetValue(&id, &v);
    // The string is freed as soon as SetValue returns, so the component has to hold its own copy.
    // KeepsStringsAndRefusesWhatItCannotRead reads such values back after this point.
    SysFreeString(v.bstrVal);
    return hr;
}

// Puts the number in the value field and leaves the type field as the VARIANT was constructed, the
// same untyped style as SetText.
HRESULT Command(IModuleConfig* c, int32_t command)
{
    VARIANT v;
    v.lVal = command;
    return c->SetValue(&FEP_Command, &v);
}

// An empty result means either that GetValue failed or that the report is empty. Callers that test
// isEmpty accept both; the parameter test below calls GetValue itself to see the failure.
QString Report(IModuleConfig* c)
{
    CVariant v;
    return SUCCEEDED(c->GetValue(&FEP_Report, &v)) ? v.AsString() : QString();
}

// Reads the list in two calls on the same VARIANT. With value 0 the component answers with the
// record count in lVal; with pbVal pointing at that many records it fills them in. The two members
// share storage, so the count must be used before the pointer is stored over it.
std::vector<tagCODECENTRY> FilterList(IModuleConfig* c)
{
    VARIANT v;  // first read: value 0
    EXPECT_EQ(c->GetValue(&FEP_FilterList, &v), S_OK);
    // A negative count would turn into a huge size_t, so it is raised to 0 first.
    std::vector<tagCODECENTRY> records(size_t(std::max(v.lVal, 0)));
    // An empty vector may return a null data pointer, and a null pointer would look like value 0,
    // the request for a count, so there must be no second call.
    if (records.empty())
        return records;
    v.pbVal = reinterpret_cast<BYTE*>(records.data());
    EXPECT_EQ(c->GetValue(&FEP_FilterList, &v), S_OK);
    return records;
}

QString NameOf(const tagCODECENTRY& r)
{
    return QStringFromBStr(r.bstrName);
}

CMediaType VideoType(const GUID& subtype)
{
    CMediaType mt;
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = subtype;
    return mt;
}

TEST(FrameAccuracyIds, ParameterAndClassIdsAreTheOnesCallersUse)
{
    // The ids are written out as text instead of being compared with the constants themselves, so
    // a changed digit in a definition fails here. GuidToString has to give upper-case hex in
    // braces for the texts to match.
    const std::pair<GUID, const char*> ids[] = {
        {CLSID_QVLFormatEncoder, "{66AE6E97-23F0-44B6-9548-80E9545EB0EA}"},
        {CLSID_QVLSilenceGen, "{64ED307E-CF09-4749-817B-571CD1C0F1E1}"},
        {EEP_ComponentsKey, "{2E83B26B-65B3-4609-95B5-E918A96AE151}"},
        {EEP_Profile, "{17B25796-46AB-44A6-BBF4-9A3A160E63FB}"},
        {FEP_SourceFile, "{18F9088E-FAE9-49EA-B4F7-4D0F0005778B}"},
        {FEP_MediaType, "{CC1CE7FB-73E0-4EDE-BA76-C30338220174}"},
        {FEP_Command, "{586EAE05-AA7B-4225-AD75-1E6A1BC7069B}"},
        {FEP_FilterList, "{C15FE0DE-A538-481F-AC96-D1FBD230CA11}"},
        {FEP_Report, "{97083E3F-1043-475F-AD2E-65AC280BFF26}"},
        {ASP_SilenceQuery, "{8800F793-07E3-4E7B-8DFE-A055D6ED6B39}"},
    };
    for (const auto& [id, text] : ids)
        EXPECT_EQ(GuidToString(id), QString::fromLatin1(text));
}

// ---- the capability check, against what a frame-accurate run really does ----

struct CapabilityCase {
    // Becomes the last part of the gtest name, so it must be unique within the table and hold only
    // letters, digits and underscores.
    const char* name;
    // Must not be null, since the test reads its first character to tell an empty name from a real
    // one.
    const char* fixture;     // empty: a path that does not exist
    GUID subtype;            // GUID_NULL: no media type given
    HRESULT expected;
    const char* codec;       // named in the report after success
    HRESULT writer;          // what a frame-accurate cut of the source gives; S_FALSE: not tried
};

class FormatEncoderCapability : public ::testing::TestWithParam<CapabilityCase> {};

// Asks the component first, then makes a real frame-accurate cut of the same source and compares
// both answers with the row. A codec added on one side only, in the check or in the writer, makes
// the row disagree.
TEST_P(FormatEncoderCapability, AnswersAsTheFrameAccurateWriterActs)
{
    const CapabilityCase& c = GetParam();
    QString path = QStringLiteral("/nonexistent/clip.avi");
    if (*c.fixture) {
        VANTOREL_REQUIRE_FIXTURE(c.fixture);
        path = FixturePath(c.fixture);
    }
    ComPtr<IModuleConfig> enc = NewComponent(GUID_QVLComponents, CLSID_QVLFormatEncoder);
    ASSERT_TRUE(enc);
    ASSERT_EQ(SetText(enc.Get(), FEP_SourceFile, path), S_OK);
    // Declared outside the if because SetValue is given its address: the media type then stays
    // alive until the check has run.
    CMediaType mt = VideoType(c.subtype);
    if (!(c.subtype == GUID_NULL)) {
        VARIANT v;
        v.pbVal = reinterpret_cast<BYTE*>(&mt);
        ASSERT_EQ(enc->SetValue(&FEP_MediaType, &v), S_OK);
    }
    EXPECT_EQ(Command(enc.Get(), FEC_CheckCapability), c.expected);
    const QString report = Report(enc.Get());
    if (c.expected == S_OK) {
        EXPECT_TRUE(report.startsWith(QStringLiteral("Decoder: "))) << report.toStdString();
        // The report is two parts joined by a bar. For an H.264 source the text around the bar
        // must read " for h264 video|Encoder: ", so the codec is named at the end of the decoder
        // part.
        EXPECT_TRUE(report.contains(QStringLiteral(" for %1 video|Encoder: ").arg(QLatin1String(c.codec)))) << report.toStdString();
    } else {
        EXPECT_TRUE(report.isEmpty()) << "a failed check has no report";
    }
    // Ending must return S_OK after a failed check as well, as this line runs for every row.
    EXPECT_EQ(Command(enc.Get(), FEC_End), S_OK);
    EXPECT_TRUE(Report(enc.Get()).isEmpty()) << "ending forgets the check";

    // S_FALSE is only a marker in the table. It covers the rows without a readable file, where
    // there is nothing to cut, and a few with one.
    if (c.writer == S_FALSE)
        return;
    QTemporaryDir dir;
    OutputJob job;
    // The output keeps the suffix of the source, so an AVI source is cut to cut.avi and a WMV
    // source to cut.wmv.
    job.path = dir.filePath(QStringLiteral("cut.") + QFileInfo(path).suffix());
    job.accuracy = 1;
    // Times are in units of 100 ns: 24800000 is 2.48 s and 52000000 is 5.2 s, a clip of 2.72 s.
    job.clips = {ClipJob {path, 24800000, 52000000, 0}};
    std::atomic<bool> cancel {false};
    const WriteResult r = CFrameAccurateWriter(cancel).Write(job, nullptr);
    EXPECT_EQ(r.hr, c.writer) << r.message.toStdString();
}

const GUID kH264 = MEDIASUBTYPE_H264;
const GUID kVP80 = FourCCGuid(MakeFourCC('V', 'P', '8', '0'));
// A code that stands for no known codec. Without a readable file it gives VFW_E_NO_TRANSPORT,
// which is a different answer from a known codec that merely lacks an encoder.
const GUID kUnknown = FourCCGuid(MakeFourCC('Q', 'Z', 'Q', 'Z'));

// The results separate four situations. S_OK means both a decoder and an encoder were found.
// VFW_E_NOT_FOUND means the codec is known but cannot be encoded, as with MPEG-1. E_INVALIDARG
// means there is no video format to judge, either an audio-only file or an unreadable path with no
// media type. VFW_E_NO_TRANSPORT means the media type itself names nothing known.
INSTANTIATE_TEST_SUITE_P(
    Sources, FormatEncoderCapability,
    ::testing::Values(
        CapabilityCase {"avi_mpeg4", "avi_mpeg4_mp3.avi", GUID_NULL, S_OK, "mpeg4", S_OK},
        CapabilityCase {"mp4_h264", "mp4_h264_2aac.mp4", GUID_NULL, S_OK, "h264", S_OK},
        CapabilityCase {"mkv_h264", "mkv_h264_aac_srt.mkv", GUID_NULL, S_OK, "h264", S_FALSE},
        // The codec is one the writer re-encodes; this file's open groups of pictures still
        // make a run fall back to key-frame cuts.
        CapabilityCase {"ts_mpeg2", "ts_mpeg2_mp2.ts", GUID_NULL, S_OK, "mpeg2video", S_OK},
        CapabilityCase {"ps_mpeg2", "mpeg2_program.mpg", GUID_NULL, S_OK, "mpeg2video", S_OK},
        CapabilityCase {"mkv_hevc", "mkv_hevc_aac.mkv", GUID_NULL, S_OK, "hevc", S_OK},
        CapabilityCase {"mpeg1_no_encoder", "mpeg1_system.mpg", GUID_NULL, VFW_E_NOT_FOUND, "", E_NOTIMPL},
        CapabilityCase {"webm_vp8", "webm_vp8_vorbis.webm", GUID_NULL, S_OK, "vp8", S_OK},
        CapabilityCase {"webm_vp9", "webm_vp9_opus.webm", GUID_NULL, S_OK, "vp9", S_OK},
        CapabilityCase {"3gp_h263", "3gp_h263_aac.3gp", GUID_NULL, S_OK, "h263", S_OK},
        CapabilityCase {"avi_msmpeg4v2", "avi_msmpeg4v2_mp3.avi", GUID_NULL, S_OK, "msmpeg4v2", S_OK},
        CapabilityCase {"avi_msmpeg4v3", "avi_msmpeg4v3_mp3.avi", GUID_NULL, S_OK, "msmpeg4v3", S_OK},
        CapabilityCase {"asf_wmv1", "asf_wmv1_wmav2.wmv", GUID_NULL, S_OK, "wmv1", S_OK},
        CapabilityCase {"asf_wmv2", "asf_wmv2_wmav2.wmv", GUID_NULL, S_OK, "wmv2", S_OK},
        CapabilityCase {"asf_wmv2_loop_filter", "asf_wmv2_loop.wmv", GUID_NULL, S_OK, "wmv2", S_OK},
        CapabilityCase {"flv1", "flv_sorenson_mp3.flv", GUID_NULL, S_OK, "flv1", S_OK},
        // The file is the truth; the media type is only a stand-in.
        CapabilityCase {"file_beats_type", "mpeg1_system.mpg", kH264, VFW_E_NOT_FOUND, "", S_FALSE},
        CapabilityCase {"audio_only_file", "audio_plain.mp3", GUID_NULL, E_INVALIDARG, "", S_FALSE},
        CapabilityCase {"unreadable_no_type", "", GUID_NULL, E_INVALIDARG, "", S_FALSE},
        CapabilityCase {"unreadable_h264_type", "", kH264, S_OK, "h264", S_FALSE},
        CapabilityCase {"unreadable_mpeg2_type", "", MEDIASUBTYPE_MPEG2_VIDEO, S_OK, "mpeg2video", S_FALSE},
        CapabilityCase {"unreadable_xvid_type", "", FourCCGuid(MakeFourCC('X', 'V', 'I', 'D')), S_OK, "mpeg4", S_FALSE},
        CapabilityCase {"unreadable_vp8_type", "", kVP80, S_OK, "vp8", S_FALSE},
        CapabilityCase {"unreadable_mp43_type", "", FourCCGuid(MakeFourCC('M', 'P', '4', '3')), S_OK, "msmpeg4v3", S_FALSE},
        CapabilityCase {"unreadable_div3_type", "", FourCCGuid(MakeFourCC('D', 'I', 'V', '3')), S_OK, "msmpeg4v3", S_FALSE},
        CapabilityCase {"unreadable_mp42_type", "", FourCCGuid(MakeFourCC('M', 'P', '4', '2')), S_OK, "msmpeg4v2", S_FALSE},
        CapabilityCase {"unreadable_wmv1_type", "", FourCCGuid(MakeFourCC('W', 'M', 'V', '1')), S_OK, "wmv1", S_FALSE},
        CapabilityCase {"unreadable_wmv2_type", "", FourCCGuid(MakeFourCC('W', 'M', 'V', '2')), S_OK, "wmv2", S_FALSE},
        CapabilityCase {"unreadable_h263_type", "", FourCCGuid(MakeFourCC('H', '2', '6', '3')), S_OK, "h263", S_FALSE},
        // Decoded here, but no encoder makes pictures these streams could take.
        CapabilityCase {"unreadable_wmv3_no_encoder", "", FourCCGuid(MakeFourCC('W', 'M', 'V', '3')), VFW_E_NOT_FOUND, "", S_FALSE},
        CapabilityCase {"unreadable_wvc1_no_encoder", "", FourCCGuid(MakeFourCC('W', 'V', 'C', '1')), VFW_E_NOT_FOUND, "", S_FALSE},
        CapabilityCase {"unreadable_mss1_no_encoder", "", FourCCGuid(MakeFourCC('M', 'S', 'S', '1')), VFW_E_NOT_FOUND, "", S_FALSE},
        CapabilityCase {"unreadable_mss2_no_encoder", "", FourCCGuid(MakeFourCC('M', 'S', 'S', '2')), VFW_E_NOT_FOUND, "", S_FALSE},
        CapabilityCase {"unreadable_unknown_type", "", kUnknown, VFW_E_NO_TRANSPORT, "", S_FALSE}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormatEncoderCapability, MediaTypePicksAmongSeveralVideoStreams)
{
    VANTOREL_REQUIRE_FIXTURE("mpeg1_system.mpg");
    VANTOREL_REQUIRE_FIXTURE("mp4_h264_2aac.mp4");
    QTemporaryDir dir;
    const QString two = dir.filePath(QStringLiteral("two_videos.mkv"));
    CToolProcess ff;
    // The two -map options fix the stream order: MPEG-1 video comes first and H.264 second. Stream
    // copy keeps both codecs as they are. The rows below rely on this order, because the first
    // stream is the one that cannot be encoded and so shows when the choice fell back to it.
    ff.start(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                        QStringLiteral("-i"), FixturePath("mpeg1_system.mpg"), QStringLiteral("-i"),
                                        FixturePath("mp4_h264_2aac.mp4"), QStringLiteral("-map"), QStringLiteral("0:v"),
                                        QStringLiteral("-map"), QStringLiteral("1:v"), QStringLiteral("-c"), QStringLiteral("copy"),
                                        QStringLiteral("-t"), QStringLiteral("2"), two});
    ASSERT_TRUE(ff.waitForFinished(60000));
    ASSERT_TRUE(QFileInfo::exists(two)) << ff.readAllStandardError().toStdString();

    struct Row {
        GUID subtype;
        HRESULT expected;
    };
    const Row rows[] = {
        {GUID_NULL, VFW_E_NOT_FOUND},  // no type: the first video stream, MPEG-1
        {kH264, S_OK},
        {MEDIASUBTYPE_AVC1, S_OK},     // another H.264 subtype still names the H.264 stream
        {kVP80, VFW_E_NOT_FOUND},      // no VP8 stream: the first one
        {kUnknown, VFW_E_NOT_FOUND},   // no stream of that type: the first one
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(GuidToStdString(row.subtype));
        // A new component for each row, so that a media type set for one row cannot influence the
        // next, above all the row that sets none.
        ComPtr<IModuleConfig> enc = NewComponent(GUID_QVLComponents, CLSID_QVLFormatEncoder);
        ASSERT_EQ(SetText(enc.Get(), FEP_SourceFile, two), S_OK);
        CMediaType mt = VideoType(row.subtype);
        if (!(row.subtype == GUID_NULL)) {
            CVariant v = CVariant::FromPointer(&mt);
            ASSERT_EQ(enc->SetValue(&FEP_MediaType, &v), S_OK);
        }
        EXPECT_EQ(Command(enc.Get(), FEC_CheckCapability), row.expected);
    }
}

TEST(FormatEncoderParameters, KeepsStringsAndRefusesWhatItCannotRead)
{
    ComPtr<IModuleConfig> enc = NewComponent(GUID_QVLComponents, CLSID_QVLFormatEncoder);
    for (const GUID& id : {EEP_WorkFolder, EEP_ComponentsKey, EEP_Profile, EEP_SmartModeString1, EEP_SmartModeString2}) {
        // The text contains the id it is stored under, so two parameters sharing one slot would
        // show up as a wrong value.
        const QString text = QStringLiteral("value of ") + GuidToString(id);
        ASSERT_EQ(SetText(enc.Get(), id, text), S_OK);
        CVariant back;
        ASSERT_EQ(enc->GetValue(&id, &back), S_OK);
        EXPECT_EQ(back.AsString(), text);
    }
    // Here the type field is filled in, and it must then fit the parameter: a number is refused
    // for a path, and the string "6" is refused as a command instead of being parsed.
    CVariant number(LONG(3));
    EXPECT_EQ(enc->SetValue(&FEP_SourceFile, &number), E_INVALIDARG);
    CVariant text(QStringLiteral("6"));
    EXPECT_EQ(enc->SetValue(&FEP_Command, &text), E_INVALIDARG);
    EXPECT_EQ(Command(enc.Get(), 4), E_INVALIDARG);
    EXPECT_EQ(enc->SetValue(&EEP_TaskTimelines, &text), E_INVALIDARG);
    CVariant report;
    // Before any check has run, reading the report is an error and not an empty string.
    EXPECT_TRUE(FAILED(enc->GetValue(&FEP_Report, &report)));
    // The two directions answer a null VARIANT differently: E_INVALIDARG when there is no input,
    // E_POINTER when there is no place for the output.
    EXPECT_EQ(enc->SetValue(&FEP_Command, nullptr), E_INVALIDARG);
    EXPECT_EQ(enc->GetValue(&FEP_Report, nullptr), E_POINTER);
}

// ---- the codec list ----

TEST(FormatEncoderFilterList, CountThenFillListsEveryUsableCodecUnderANameTheChoiceHonours)
{
    ComPtr<IModuleConfig> enc = NewComponent(GUID_QVLComponents, CLSID_QVLFormatEncoder);
    const std::vector<tagCODECENTRY> all = FilterList(enc.Get());
    // No source has been checked yet, so the list must hold the whole table. The loop further down
    // shows that a check narrows it.
    ASSERT_EQ(all.size(), FrameAccurateCodecs().size());
    bool decoders = false, encoders = false;
    QSet<QString> ids;
    for (size_t i = 0; i < all.size(); ++i) {
        const QString name = NameOf(all[i]);
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(all[i].nKind, 3);
        // Group 0 is a decoder and group 1 an encoder. The flags set from it make sure that the
        // list holds at least one of each.
        ASSERT_TRUE(all[i].nGroup == 0 || all[i].nGroup == 1);
        (all[i].nGroup == 0 ? decoders : encoders) = true;
        EXPECT_FALSE(all[i].clsid == GUID_NULL);
        ids.insert(GuidToString(all[i].clsid));
        // The preferences page drops an item that begins with one it already shows.
        for (size_t j = 0; j < all.size(); ++j) {
            if (j != i) {
                // Every record is compared with every other in both directions. Two equal names
                // fail as well, since a string starts with itself, so this check also proves the
                // names unique.
                EXPECT_FALSE(NameOf(all[j]).startsWith(name, Qt::CaseInsensitive)) << NameOf(all[j]).toStdString();
            }
        }
        for (const uint8_t b : all[i].reserved)
            ASSERT_EQ(b, 0);
    }
    EXPECT_TRUE(decoders && encoders);
    // A set drops duplicates, so equal sizes mean that no two records share a class id. A class id
    // can be used in a preferred list in place of a name, which requires it to be unique.
    EXPECT_EQ(size_t(ids.size()), all.size());

    // Every listed name, put first in its preferred list, is what the check then reports.
    const std::pair<AVCodecID, const char*> sources[] = {
        {AV_CODEC_ID_H264, "mp4_h264_2aac.mp4"},         {AV_CODEC_ID_MPEG2VIDEO, "ts_mpeg2_mp2.ts"},
        {AV_CODEC_ID_MPEG4, "avi_mpeg4_mp3.avi"},         {AV_CODEC_ID_MSMPEG4V2, "avi_msmpeg4v2_mp3.avi"},
        {AV_CODEC_ID_MSMPEG4V3, "avi_msmpeg4v3_mp3.avi"}, {AV_CODEC_ID_WMV1, "asf_wmv1_wmav2.wmv"},
        {AV_CODEC_ID_WMV2, "asf_wmv2_wmav2.wmv"},         {AV_CODEC_ID_FLV1, "flv_sorenson_mp3.flv"},
        {AV_CODEC_ID_H263, "3gp_h263_aac.3gp"},           {AV_CODEC_ID_VP8, "webm_vp8_vorbis.webm"},
        {AV_CODEC_ID_VP9, "webm_vp9_opus.webm"},          {AV_CODEC_ID_HEVC, "mp4_hevc_aac.mp4"}};
    for (const FrameAccurateCodec& e : FrameAccurateCodecs()) {
        SCOPED_TRACE(e.name.toStdString());
        const char* fixture = nullptr;
        for (const auto& [codec, file] : sources)
            if (codec == e.codec)
                fixture = file;
        // Fails when a codec is added to the table without a row in sources, so a new entry cannot
        // go unchecked unnoticed.
        ASSERT_NE(fixture, nullptr) << "a listed codec without a fixture to check it on";
        // A missing fixture passes over this one entry; skipping the whole test would lose the
        // others too.
        if (!FixtureExists(fixture))
            continue;
        ComPtr<IModuleConfig> check = NewComponent(GUID_QVLComponents, CLSID_QVLFormatEncoder);
        ASSERT_EQ(SetText(check.Get(), FEP_SourceFile, FixturePath(fixture)), S_OK);
        // The unknown name in front must be passed over, so the listed name is the first usable
        // one. Encoder preferences go into the second smart-mode string and decoder preferences
        // into the first.
        ASSERT_EQ(SetText(check.Get(), e.encoder ? EEP_SmartModeString2 : EEP_SmartModeString1,
                          QStringLiteral("No Such Codec|") + e.name), S_OK);
        ASSERT_EQ(Command(check.Get(), FEC_CheckCapability), S_OK);
        // The bar separates the parts of the report, and the check for exactly two parts also
        // fails if a codec name ever contains one.
        const QStringList lines = Report(check.Get()).split(QLatin1Char('|'));
        ASSERT_EQ(lines.size(), 2);
        if (e.encoder) {
            EXPECT_EQ(lines[1], QStringLiteral("Encoder: ") + e.name);
        } else {
            // The decoder part goes on with the source codec after the name, so only its beginning
            // can be compared; the encoder part ends with the name and is compared whole.
            EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Decoder: ") + e.name + QStringLiteral(" for "))) << lines[0].toStdString();
        }

        // After a check the list holds the codecs of the source's format only.
        const std::vector<tagCODECENTRY> own = FilterList(check.Get());
        EXPECT_FALSE(own.empty());
        // Strictly fewer, because the table covers several codecs and each source has just one of
        // them.
        EXPECT_LT(own.size(), all.size());
        for (const tagCODECENTRY& r : own) {
            // The records carry no codec id that could be compared, so each name is looked up in
            // the table again to find which codec it belongs to.
            const auto it = std::find_if(FrameAccurateCodecs().begin(), FrameAccurateCodecs().end(),
                                         [&](const FrameAccurateCodec& x) { return x.name == NameOf(r); });
            ASSERT_NE(it, FrameAccurateCodecs().end());
            EXPECT_EQ(it->codec, e.codec);
        }
        EXPECT_EQ(Command(check.Get(), FEC_End), S_OK);
        EXPECT_EQ(FilterList(check.Get()).size(), all.size()) << "ending the check lists everything again";
    }
}

TEST(FormatEncoderFilterList, RecordCopiesOwnTheirNames)
{
    tagCODECENTRY a;
    EXPECT_EQ(a.nKind, 0);
    // A fresh record starts in group 2, which is neither decoder nor encoder, so a record that was
    // never filled in cannot pass for either.
    EXPECT_EQ(a.nGroup, 2);
    a.nKind = 3;
    a.bstrName = BStrFromQString(QStringLiteral("H.264 Decoder (h264)"));
    a.reserved[7] = 9;
    std::vector<tagCODECENTRY> copies(2);
    copies[0] = a;
    {
        // Covers the copy constructor, then assignment from the copy, then its destruction, while
        // line-by-line assignment from a covers the other element.
        tagCODECENTRY b(a);
        copies[1] = b;
    }  // b's name is freed here; the copies keep their own
    // Assigning an empty record makes a give up its name. A copy that had only taken over the
    // pointer would now refer to freed memory.
    a = tagCODECENTRY();
    for (const tagCODECENTRY& c : copies) {
        EXPECT_EQ(NameOf(c), QStringLiteral("H.264 Decoder (h264)"));
        EXPECT_EQ(c.nKind, 3);
        EXPECT_EQ(c.reserved[7], 0) << "the component's bytes are not copied";
    }
    // The texts are equal but must be separate allocations, since each record frees its own name
    // and a shared one would be freed twice.
    EXPECT_NE(copies[0].bstrName, copies[1].bstrName);
}

// ---- choosing among the codecs ----

struct ChoiceCase {
    const char* name;
    AVCodecID codec;
    const char* decoders;
    const char* encoders;
    const char* decoder;  // libavcodec names expected; "" none
    const char* encoder;
    // Set also on rows that expect mpeg4, such as names_are_exact and first_applicable_wins:
    // without libxvid in the table they would pass without having shown anything.
    bool needsXvid;
};

class FrameAccurateChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(FrameAccurateChoiceTest, FirstPreferredThatHandlesTheCodecElseTheDefault)
{
    const ChoiceCase& c = GetParam();
    if (c.needsXvid && !HaveEntry(kXvid))
        GTEST_SKIP() << "libxvid is not available";
    QString encoders = QString::fromLatin1(c.encoders);
    // The class id is not known when the table is written, so this word stands in for it and is
    // replaced at run time. The lower-case form shows that ids match regardless of case, although
    // names do not.
    if (encoders == QLatin1String("xvid-class-id"))
        for (const FrameAccurateCodec& e : FrameAccurateCodecs())
            if (e.name == kXvid)
                encoders = GuidToString(e.clsid).toLower();
    const FrameAccurateChoice choice = ChooseFrameAccurateCodecs(c.codec, QString::fromLatin1(c.decoders), encoders);
    // A null choice is turned into an empty string, which lets the MPEG-1 and no-codec rows expect
    // "" for both codecs.
    EXPECT_EQ(choice.decoder ? choice.decoder->ffmpegName.toStdString() : std::string(), c.decoder);
    EXPECT_EQ(choice.encoder ? choice.encoder->ffmpegName.toStdString() : std::string(), c.encoder);
}

// In unknown_and_other_codec_passed_over, "Nonsense" matches nothing and the H.264 encoder cannot
// write MPEG-4, so the third entry, libxvid, wins over mpeg4 behind it. In
// decoder_in_encoder_list_ignored a decoder's name stands in the encoder list and changes neither
// choice.
INSTANTIATE_TEST_SUITE_P(
    Preferences, FrameAccurateChoiceTest,
    ::testing::Values(
        ChoiceCase {"h264_default", AV_CODEC_ID_H264, "", "", "h264", "libx264", false},
        ChoiceCase {"mpeg4_default", AV_CODEC_ID_MPEG4, "", "", "mpeg4", "mpeg4", false},
        ChoiceCase {"mpeg4_xvid", AV_CODEC_ID_MPEG4, "", "MPEG-4 Part 2 Encoder (libxvid)", "mpeg4", "libxvid", true},
        ChoiceCase {"unknown_and_other_codec_passed_over", AV_CODEC_ID_MPEG4, "",
                    "Nonsense| H.264 Encoder (libx264) |MPEG-4 Part 2 Encoder (libxvid)|MPEG-4 Part 2 Encoder (mpeg4)", "mpeg4",
                    "libxvid", true},
        ChoiceCase {"first_applicable_wins", AV_CODEC_ID_MPEG4, "", "MPEG-4 Part 2 Encoder (mpeg4)|MPEG-4 Part 2 Encoder (libxvid)",
                    "mpeg4", "mpeg4", true},
        ChoiceCase {"by_class_id", AV_CODEC_ID_MPEG4, "", "xvid-class-id", "mpeg4", "libxvid", true},
        ChoiceCase {"by_libavcodec_name", AV_CODEC_ID_MPEG4, "", "libxvid", "mpeg4", "libxvid", true},
        ChoiceCase {"mpeg2_decoder", AV_CODEC_ID_MPEG2VIDEO, "MPEG-2 Video Decoder (mpegvideo)", "", "mpegvideo", "mpeg2video", false},
        ChoiceCase {"decoder_in_encoder_list_ignored", AV_CODEC_ID_MPEG2VIDEO, "", "MPEG-2 Video Decoder (mpegvideo)", "mpeg2video",
                    "mpeg2video", false},
        ChoiceCase {"names_are_exact", AV_CODEC_ID_MPEG4, "", "mpeg-4 part 2 encoder (libxvid)", "mpeg4", "mpeg4", true},
        ChoiceCase {"vp8_default", AV_CODEC_ID_VP8, "", "", "vp8", "libvpx", false},
        ChoiceCase {"hevc_default", AV_CODEC_ID_HEVC, "", "", "hevc", "libx265", false},
        ChoiceCase {"mpeg1_nothing", AV_CODEC_ID_MPEG1VIDEO, "", "", "", "", false},
        ChoiceCase {"none_nothing", AV_CODEC_ID_NONE, "", "", "", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A frame-accurate save through the engine object with the given preferred encoders.
QString SaveFrameAccurate(const QString& src, const QString& out, const QString& encoders, QStringList* errors)
{
    ITrimmerObjControl* raw = nullptr;
    EXPECT_EQ(CreateEditEngine(IID_ITrimmerObjControl, reinterpret_cast<void**>(&raw)), S_OK);
    ComPtr<ITrimmerObjControl> control = ComPtr<ITrimmerObjControl>::Attach(raw);
    ComPtr<IModuleConfig> config;
    control.As(IID_IModuleConfig, config);
    // The ComPtr keeps the waiter alive for the whole run; cb is just a shorter way to reach it.
    ComPtr<CRunWaiter> held = MakeCallback<CRunWaiter>();
    CRunWaiter& cb = *held;
    control->SetCallback(&cb);
    // Passing both paths to one arg call replaces the markers in a single pass, so a path that
    // itself contains %2 is left alone. The times are again 2.48 s to 5.2 s.
    const QString task = QStringLiteral(
                             "<timelines version=\"2\" >\r\n\t<timeline>\r\n\t\t<group output=\"%1\" >\r\n"
                             "\t\t\t<track accuracy=\"frame\" flags=\"\" >\r\n"
                             "\t\t\t\t <clip src=\"%2\" start=\"24800000\" stop=\"52000000\" timeFormat=\"100ns_units\" />\r\n"
                             "\t\t\t</track>\r\n\t\t</group>\r\n\t</timeline>\r\n</timelines>\r\n")
                             .arg(out, src);
    EXPECT_EQ(SetText(config.Get(), EEP_TaskTimelines, task), S_OK);
    EXPECT_EQ(config->CommitChanges(nullptr), S_OK);
    if (!encoders.isEmpty()) {  // set after the commit, as the save run does
        // Must come before Start, so that the run can see the preference.
        EXPECT_EQ(SetText(config.Get(), EEP_SmartModeString2, encoders), S_OK);
    }
    EXPECT_EQ(control->Start(), S_OK);
    EXPECT_TRUE(cb.Wait());
    // The callback is taken back only after Wait has returned, and the collected errors are read
    // after that.
    control->SetCallback(nullptr);
    *errors = cb.errors;
    QFile f(out);
    // Latin-1 maps each byte to one character, so the binary file can be searched for plain text.
    // A file that cannot be opened gives an empty string.
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

TEST(SmartModeRun, PreferredEncoderIsTheOneThatReencodes)
{
    VANTOREL_REQUIRE_FIXTURE("avi_mpeg4_mp3.avi");
    if (!HaveEntry(kXvid))
        GTEST_SKIP() << "libxvid is not available";
    const QString src = FixturePath("avi_mpeg4_mp3.avi");
    QTemporaryDir dir;
    const DecodedVideo source = DecodeFrameNumbers(src);
    std::vector<int> expected;  // the pictures shown from 2.48 s to 5.2 s
    // The range includes its start and excludes its end. The 0.1 ms margin absorbs rounding in the
    // times: a picture at 2.47995 s still counts as the first one, and one at 5.19995 s already
    // belongs after the cut.
    for (size_t f = 0; f < source.frames.size(); ++f)
        if (source.times[f] >= 2.48 - 1e-4 && source.times[f] < 5.2 - 1e-4)
            expected.push_back(source.frames[f]);
    ASSERT_FALSE(expected.empty());
    // libxvid signs its stream headers; the source and libavcodec's encoder do not.
    for (const bool prefer : {false, true}) {
        SCOPED_TRACE(prefer ? "libxvid preferred" : "default");
        const QString out = dir.filePath(prefer ? QStringLiteral("xvid.avi") : QStringLiteral("default.avi"));
        QStringList errors;
        // The H.264 encoder in front cannot be used for this MPEG-4 source, so the run must go on
        // to the second name.
        const QString bytes = SaveFrameAccurate(src, out, prefer ? QStringLiteral("H.264 Encoder (libx264)|") + kXvid : QString(), &errors);
        EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
        // Checked in both directions: the signature has to appear when libxvid is preferred and be
        // absent otherwise, so a run that ignored the preference fails.
        EXPECT_EQ(bytes.contains(QStringLiteral("XviD")), prefer);
        const DecodedVideo video = DecodeFrameNumbers(out);
        EXPECT_EQ(video.errors, 0);
        // Whichever encoder made the new pictures, the output must show exactly the same source
        // pictures in the same order.
        EXPECT_EQ(video.frames, expected);
    }
}

// ---- audio silence ----

struct SilenceCase {
    const char* name;
    const char* fixture;
    // Counted from 1 among the audio streams: for the MP4 with two of them, 1 and 2 are accepted
    // and 3 is not found. 0 is not found either.
    int32_t stream;
    HRESULT expected;
};

class AudioSilenceComponent : public ::testing::TestWithParam<SilenceCase> {};

TEST_P(AudioSilenceComponent, AnswersWhetherTheStreamCanBeSilenced)
{
    const SilenceCase& c = GetParam();
    VANTOREL_REQUIRE_FIXTURE(c.fixture);
    const QString path = FixturePath(c.fixture);
    ComPtr<IModuleConfig> gen = NewComponent(GUID_NULL, CLSID_QVLSilenceGen);
    ASSERT_TRUE(gen);
    EXPECT_EQ(SetText(gen.Get(), EEP_WorkFolder, QString()), S_OK);
    tagAUDIOSILENCEQUERY query;
    query.bstrSource = BStrFromQString(path);
    query.nAudioStream = c.stream;
    query.nFileType = 1;
    query.bstrProfile = BStrFromQString(QStringLiteral("dmx<type:AVI>_QV"));
    VARIANT v;
    v.pbVal = reinterpret_cast<BYTE*>(&query);
    // EXPECT and not ASSERT, so that the two strings below are freed even when the answer is
    // wrong.
    EXPECT_EQ(gen->SetValue(&ASP_SilenceQuery, &v), c.expected);
    SysFreeString(query.bstrSource);
    SysFreeString(query.bstrProfile);

    // The answer for a file's only audio stream is what a cut with silence really does.
    if (c.stream != 1 || (c.expected != S_OK && c.expected != VFW_E_UNSUPPORTED_STREAM))
        return;
    QTemporaryDir dir;
    OutputJob job;
    job.path = dir.filePath(QStringLiteral("silent.") + QFileInfo(path).suffix());
    // Cuts from 2 s to 4 s with the silence flag set on the clip.
    job.clips = {ClipJob {path, 20000000, 40000000, kClipFlagAudioSilence}};
    job.streams.first[KindAudio] = 1;
    std::atomic<bool> cancel {false};
    const WriteResult r = CStreamCopyWriter(cancel).Write(job, nullptr);
    ASSERT_EQ(r.hr, S_OK) << r.message.toStdString();
    // A stream that cannot be silenced does not make the write fail: the result is S_OK in both
    // cases, and the warning carries the difference. For the Vorbis and WMA rows there must be
    // one, for the MP3 row none.
    EXPECT_EQ(r.warning.isEmpty(), c.expected == S_OK) << r.warning.toStdString();
}

// VFW_E_NOT_FOUND means the file has no audio stream of that number, which includes a file with
// subtitles only. VFW_E_UNSUPPORTED_STREAM means the stream exists but its codec cannot be
// silenced.
INSTANTIATE_TEST_SUITE_P(
    Streams, AudioSilenceComponent,
    ::testing::Values(SilenceCase {"avi_mp3", "avi_mpeg4_mp3.avi", 1, S_OK},
                      SilenceCase {"avi_no_second", "avi_mpeg4_mp3.avi", 2, VFW_E_NOT_FOUND},
                      SilenceCase {"avi_stream_zero", "avi_mpeg4_mp3.avi", 0, VFW_E_NOT_FOUND},
                      SilenceCase {"mp4_first_aac", "mp4_h264_2aac.mp4", 1, S_OK},
                      SilenceCase {"mp4_second_aac", "mp4_h264_2aac.mp4", 2, S_OK},
                      SilenceCase {"mp4_no_third", "mp4_h264_2aac.mp4", 3, VFW_E_NOT_FOUND},
                      SilenceCase {"ts_mp2", "ts_mpeg2_mp2.ts", 1, S_OK},
                      SilenceCase {"wav_pcm", "audio.wav", 1, S_OK},
                      SilenceCase {"webm_vorbis", "webm_vp8_vorbis.webm", 1, VFW_E_UNSUPPORTED_STREAM},
                      SilenceCase {"wmv_wmav2", "asf_wmv2_wmav2.wmv", 1, VFW_E_UNSUPPORTED_STREAM},
                      SilenceCase {"subtitles_only", "subs.srt", 1, VFW_E_NOT_FOUND}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AudioSilenceComponentErrors, BadQueriesFailWithoutTouchingAnything)
{
    ComPtr<IModuleConfig> gen = NewComponent(GUID_NULL, CLSID_QVLSilenceGen);
    VARIANT none;
    // A VARIANT that was never filled in holds a null query pointer, which is told apart from a
    // query that has no path.
    EXPECT_EQ(gen->SetValue(&ASP_SilenceQuery, &none), E_POINTER);
    tagAUDIOSILENCEQUERY query;
    query.nAudioStream = 1;
    VARIANT v;
    v.pbVal = reinterpret_cast<BYTE*>(&query);
    EXPECT_EQ(gen->SetValue(&ASP_SilenceQuery, &v), E_INVALIDARG) << "no path";
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("gone.mp4"));
    // v still points at query, so changing the struct is enough to change what the next SetValue
    // sees.
    query.bstrSource = BStrFromQString(missing);
    EXPECT_EQ(gen->SetValue(&ASP_SilenceQuery, &v), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    SysFreeString(query.bstrSource);
    QFile junk(dir.filePath(QStringLiteral("junk.avi")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // The file exists and has a known extension, but its contents are one repeated byte that forms
    // no container. Any failure code will do here.
    junk.write(QByteArray(4096, '\x5a'));
    junk.close();
    query.bstrSource = BStrFromQString(junk.fileName());
    EXPECT_TRUE(FAILED(gen->SetValue(&ASP_SilenceQuery, &v)));
    SysFreeString(query.bstrSource);
    // Asking about a missing file must not create it.
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST(ComponentProbing, CallersPathsOpenOnlyAsLocalFiles)
{
    VANTOREL_REQUIRE_FIXTURE("avi_mpeg4_mp3.avi");
    const QString avi = FixturePath("avi_mpeg4_mp3.avi");
    struct Row {
        QString path;
        bool opens;
    };
    // The refused rows wrap the same fixture that opens in the first row, so only the FFmpeg
    // protocol prefix can be the cause. The plain file: prefix still names a local file and is
    // accepted.
    const Row rows[] = {
        {avi, true},
        {QStringLiteral("file:") + avi, true},
        {QStringLiteral("concat:%1|%1").arg(avi), false},
        {QStringLiteral("subfile,,start,0,end,0,,:") + avi, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        EXPECT_EQ(SUCCEEDED(CanSilenceAudioStream(row.path, 1)), row.opens);
        ComPtr<IModuleConfig> enc = NewComponent(GUID_QVLComponents, CLSID_QVLFormatEncoder);
        ASSERT_EQ(SetText(enc.Get(), FEP_SourceFile, row.path), S_OK);
        // A refused path counts as an unreadable file, and with no media type set the check has
        // nothing else to go by, hence E_INVALIDARG.
        EXPECT_EQ(Command(enc.Get(), FEC_CheckCapability), row.opens ? S_OK : E_INVALIDARG);
    }
}

} // namespace
