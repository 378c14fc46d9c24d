/*
 * Checks the H.264 sequence parameter set reader against sets written bit by bit in memory and
 * against generated media measured with ffprobe. SpsParams describes a set, WriteSpsRbsp codes it,
 * MakeNal wraps it in a unit, and Parse hands the bytes to ParseSpsFromBuffer with a fresh record.
 * Tables of rows drive the tests for syntax branches, frame duration, count limits and level
 * limits. Later tests cover how a unit is found in a buffer, and the last two read real files.
 * Writer and parser have to agree on the field order, because one missing bit shifts every field
 * after it.
 */
#include <gtest/gtest.h>

#include <QByteArray>

#include "Fixtures.h"
#include "TestSupport.h"
#include "media/H264Sps.h"

namespace {

struct HrdParams {
    // Coded as the count less one, so 0 still writes one entry and 7 writes eight.
    uint32_t cpbCntMinus1 = 0;
};

// Everything a hand-made parameter set varies; the writer follows the standard's syntax.
struct SpsParams {
    uint32_t profile = 66;
    uint32_t level = 30;
    uint32_t chroma = 1;
    bool scalingMatrix = false;
    uint32_t pocType = 0;
    std::vector<int32_t> pocOffsets;
    uint32_t pocCycleCount = UINT32_MAX;  // UINT32_MAX: the number of offsets
    uint32_t refFrames = 4;
    uint32_t widthMbsMinus1 = 19;
    uint32_t heightMapUnitsMinus1 = 14;
    bool frameMbsOnly = true;
    bool crop = false;
    uint32_t cropBottom = 0;
    bool vui = false;
    bool timing = false;
    uint32_t unitsInTick = 1;
    uint32_t timeScale = 50;
    bool fixedRate = true;
    bool nalHrd = false;
    HrdParams hrd;
    bool restriction = false;
    uint32_t maxDecFrameBuffering = 0;
};

// Returns the payload without start code, NAL header or emulation prevention bytes; WriteSps adds
// those through MakeNal. The order of the writes is the syntax itself, so a new field has to go in
// at its exact place. Fields written as constants are the ones no row varies.
std::vector<uint8_t> WriteSpsRbsp(const SpsParams& s)
{
    BitWriter w;
    w.Bits(s.profile, 8);
    w.Bits(0, 4);  // constraint flags
    w.Bits(0, 4);  // reserved_zero_4bits
    w.Bits(s.level, 8);
    w.UE(0);       // seq_parameter_set_id
    // Only these profiles carry the chroma and scaling fields here. For another profile s.chroma
    // is ignored and the parser has to supply 4:2:0, value 1, by itself.
    if (s.profile == 100 || s.profile == 110 || s.profile == 122 || s.profile == 244) {
        w.UE(s.chroma);
        if (s.chroma == 3)
            w.Bit(0);
        w.UE(0);
        w.UE(0);
        w.Bit(0);
        w.Bit(s.scalingMatrix);
        // Eight list flags are right for chroma formats 0 to 2. The standard codes twelve for
        // format 3, so scalingMatrix has to stay false when chroma is 3.
        if (s.scalingMatrix) {
            for (int i = 0; i < 8; ++i) {
                // Two lists cover both ways a list can end. List 0 is 4x4 and codes its 16 deltas
                // in full. List 6 is the first 8x8 list and stops after one delta: the starting
                // scale 8 plus -8 gives 0. A parser that went on to read 64 deltas would lose its
                // place.
                const bool present = i == 0 || i == 6;
                w.Bit(present);
                if (i == 0)
                    for (int j = 0; j < 16; ++j)
                        w.SE(1);           // every entry read
                if (i == 6)
                    w.SE(-8);              // nextScale 0: the rest repeat, nothing more is coded
            }
        }
    }
    w.UE(0);  // log2_max_frame_num_minus4
    w.UE(s.pocType);
    if (s.pocType == 0) {
        w.UE(2);
    } else if (s.pocType == 1) {
        w.Bit(0);
        w.SE(-3);
        w.SE(5);
        // An explicit count may disagree with the offsets that follow, which lets a row claim a
        // huge cycle without writing it. UINT32_MAX itself cannot be requested as a count.
        w.UE(s.pocCycleCount == UINT32_MAX ? static_cast<uint32_t>(s.pocOffsets.size()) : s.pocCycleCount);
        for (int32_t o : s.pocOffsets)
            w.SE(o);
    }
    w.UE(s.refFrames);
    w.Bit(0);
    w.UE(s.widthMbsMinus1);
    w.UE(s.heightMapUnitsMinus1);
    w.Bit(s.frameMbsOnly);
    if (!s.frameMbsOnly)
        w.Bit(1);
    w.Bit(1);  // direct_8x8_inference_flag
    w.Bit(s.crop);
    if (s.crop) {
        w.UE(0);
        w.UE(0);
        w.UE(0);
        w.UE(s.cropBottom);
    }
    w.Bit(s.vui);
    if (s.vui) {
        w.Bit(1);          // aspect_ratio_info_present_flag
        // The value 255 is what makes the explicit 16-bit width and height follow; another ratio
        // code would have neither.
        w.Bits(255, 8);    // Extended_SAR
        w.Bits(4, 16);
        w.Bits(3, 16);
        w.Bit(0);          // overscan
        w.Bit(1);          // video_signal_type_present_flag
        w.Bits(5, 3);
        w.Bit(0);
        w.Bit(1);
        w.Bits(1, 8);
        w.Bits(1, 8);
        w.Bits(1, 8);
        w.Bit(0);          // chroma_loc_info_present_flag
        w.Bit(s.timing);
        if (s.timing) {
            w.Bits(s.unitsInTick, 32);
            w.Bits(s.timeScale, 32);
            w.Bit(s.fixedRate);
        }
        w.Bit(s.nalHrd);
        if (s.nalHrd) {
            w.UE(s.hrd.cpbCntMinus1);
            w.Bits(2, 4);
            w.Bits(3, 4);
            // The bound is inclusive because the field is the count less one. Values differ by
            // entry and the flag alternates, so an entry skipped or read twice shows up in the
            // comparison.
            for (uint32_t i = 0; i <= s.hrd.cpbCntMinus1; ++i) {
                w.UE(100 + i);
                w.UE(200 + i);
                w.Bit(static_cast<int>(i & 1));
            }
            w.Bits(23, 5);
            w.Bits(22, 5);
            w.Bits(21, 5);
            w.Bits(24, 5);
        }
        w.Bit(0);          // vcl_hrd_parameters_present_flag
        // The low delay flag is coded when either the NAL or the VCL HRD is present. The VCL one
        // is never written, so nalHrd alone decides.
        if (s.nalHrd)
            w.Bit(1);      // low_delay_hrd_flag
        w.Bit(1);          // pic_struct_present_flag
        w.Bit(s.restriction);
        if (s.restriction) {
            w.Bit(1);
            w.UE(2);
            w.UE(1);
            w.UE(16);
            w.UE(16);
            w.UE(2);
            w.UE(s.maxDecFrameBuffering);
        }
    }
    return w.Finish();
}

// startCodeZeros is the number of zero bytes before the 01: 3 gives the four-byte start code 00 00
// 00 01, 2 the three-byte one. Header 0x67 holds unit type 7 in its low five bits.
std::vector<uint8_t> WriteSps(const SpsParams& s, int startCodeZeros = 3)
{
    return MakeNal(0x67, WriteSpsRbsp(s), startCodeZeros);
}

// Starts from an empty record, so a field the parser never reached keeps its empty value, such as
// nal_unit_type -1. A prefix of 0 means start codes; 1 to 4 is the size in bytes of the length
// before a unit. A caller that passes no phr does not see a failure and has to judge by the
// record.
tagH264SPS Parse(const std::vector<uint8_t>& bytes, HRESULT* phr = nullptr, int32_t prefix = 0)
{
    tagH264SPS sps = MakeEmptyH264Sps();
    const HRESULT hr = ParseSpsFromBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), &sps, prefix);
    if (phr)
        *phr = hr;
    return sps;
}

} // namespace

// ---- The syntax, case by case ----

struct SpsRow {
    const char* name;
    SpsParams params;
    int32_t chromaFormat;
    int32_t width;
    int32_t height;
};

class SpsSyntax : public ::testing::TestWithParam<SpsRow> {};

// Each row changes the number of bits ahead of the reference frame count and the picture size. If
// a branch reads one bit too many or too few, those later fields come out wrong, so they test the
// earlier parsing without comparing every skipped value.
TEST_P(SpsSyntax, FieldsAfterTheVariablePartLandOnTheRightBits)
{
    const SpsRow& row = GetParam();
    HRESULT hr = E_UNEXPECTED;
    const tagH264SPS sps = Parse(WriteSps(row.params), &hr);
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(sps.nal_unit_type, 7);
    EXPECT_EQ(sps.profile_idc, static_cast<int32_t>(row.params.profile));
    EXPECT_EQ(sps.level_idc, static_cast<int32_t>(row.params.level));
    EXPECT_EQ(sps.chroma_format_idc, row.chromaFormat);
    // max_num_ref_frames and the size come after every variable-length part.
    EXPECT_EQ(sps.max_num_ref_frames, static_cast<int32_t>(row.params.refFrames));
    EXPECT_EQ(sps.frame_mbs_only_flag, row.params.frameMbsOnly ? 1 : 0);
    EXPECT_EQ(H264FrameWidth(sps), row.width);
    EXPECT_EQ(H264FrameHeight(sps), row.height);
    EXPECT_EQ(sps.vui_parameters_present_flag, row.params.vui ? 1 : 0);
}

SpsParams Baseline() { return SpsParams {}; }
// 120 by 68 macroblocks make 1920x1088. Cropping counts in units of two rows for 4:2:0 frames, so
// cropBottom 4 removes 8 rows and leaves 1080.
SpsParams HighWithScalingLists()
{
    SpsParams s;
    s.profile = 100;
    s.level = 40;
    s.scalingMatrix = true;
    s.refFrames = 3;
    s.widthMbsMinus1 = 119;
    s.heightMapUnitsMinus1 = 67;
    s.crop = true;
    s.cropBottom = 4;
    return s;
}
// The offsets mix signs and code lengths: 300 takes far more bits than 2. refFrames is 5 rather
// than the default 4, so a misplaced read is less likely to match by chance.
SpsParams PocTypeOne()
{
    SpsParams s;
    s.pocType = 1;
    s.pocOffsets = {-7, 300, 2};
    s.refFrames = 5;
    return s;
}
// With field coding allowed a map unit covers two macroblock rows, so 18 units give 18 * 2 * 16 =
// 576 lines; 45 macroblocks across give 720. The writer also adds the extra flag that follows a
// clear frameMbsOnly.
SpsParams Interlaced()
{
    SpsParams s;
    s.profile = 77;
    s.frameMbsOnly = false;
    s.heightMapUnitsMinus1 = 17;
    s.widthMbsMinus1 = 44;
    return s;
}
// Chroma format 3 brings one more flag right after the format. Missing it would shift the bit
// depths and the size.
SpsParams High444()
{
    SpsParams s;
    s.profile = 244;
    s.chroma = 3;
    return s;
}

INSTANTIATE_TEST_SUITE_P(H264, SpsSyntax, ::testing::Values(
    SpsRow {"baseline_keeps_default_chroma", Baseline(), 1, 320, 240},
    SpsRow {"high_scaling_lists_and_crop", HighWithScalingLists(), 1, 1920, 1080},
    SpsRow {"poc_type_1_three_offsets", PocTypeOne(), 1, 320, 240},
    SpsRow {"field_coding", Interlaced(), 1, 720, 576},
    SpsRow {"high_444_separate_flag", High444(), 3, 320, 240}),
    [](const ::testing::TestParamInfo<SpsRow>& info) { return std::string(info.param.name); });

// The record is checked for the first five entries of the eight coded. The four length fields come
// after the eighth, so they are right only if entries 5 to 7 were read from the stream although
// they are not kept. The VUI fields after the HRD confirm the position once more.
TEST(H264Vui, HrdWithEightEntriesStoresFiveAndReadsTheLengthsAfterAll)
{
    SpsParams s;
    s.vui = true;
    s.timing = true;
    s.unitsInTick = 1001;
    s.timeScale = 60000;
    s.nalHrd = true;
    s.hrd.cpbCntMinus1 = 7;
    s.restriction = true;
    s.maxDecFrameBuffering = 4;
    HRESULT hr = E_UNEXPECTED;
    const tagH264SPS sps = Parse(WriteSps(s), &hr);
    ASSERT_EQ(hr, S_OK);
    const tagH264HRD& hrd = sps.vui.nal_hrd;
    EXPECT_EQ(hrd.cpb_cnt_minus1, 7);
    EXPECT_EQ(hrd.bit_rate_scale, 2);
    EXPECT_EQ(hrd.cpb_size_scale, 3);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(hrd.bit_rate_value_minus1[i], 100 + i);
        EXPECT_EQ(hrd.cpb_size_value_minus1[i], 200 + i);
        EXPECT_EQ(hrd.cbr_flag[i], i & 1);
    }
    EXPECT_EQ(hrd.initial_cpb_removal_delay_length_minus1, 23);
    EXPECT_EQ(hrd.cpb_removal_delay_length_minus1, 22);
    EXPECT_EQ(hrd.dpb_output_delay_length_minus1, 21);
    EXPECT_EQ(hrd.time_offset_length, 24);
    EXPECT_EQ(sps.vui.low_delay_hrd_flag, 1);
    EXPECT_EQ(sps.vui.pic_struct_present_flag, 1);
    EXPECT_EQ(sps.vui.max_dec_frame_buffering, 4);
    EXPECT_EQ(sps.vui.sar_width, 4);
    EXPECT_EQ(sps.vui.sar_height, 3);
    EXPECT_EQ(sps.vui.video_format, 5);
}

// ---- Frame duration ----

struct DurationRow {
    const char* name;
    bool vui;
    bool timing;
    uint32_t units;
    uint32_t scale;
    bool fixed;
    HRESULT expected;
    int64_t duration;
};

class FrameDuration : public ::testing::TestWithParam<DurationRow> {};

// A frame lasts two ticks, so the duration in 100 ns units is 20000000 * units / scale, rounded
// down. For 1001 and 60000 that is 333666.67, giving 333666; for 1 and 50 it is 400000, or 40 ms.
TEST_P(FrameDuration, FromVuiTiming)
{
    const DurationRow& row = GetParam();
    SpsParams s;
    s.vui = row.vui;
    s.timing = row.timing;
    s.unitsInTick = row.units;
    s.timeScale = row.scale;
    s.fixedRate = row.fixed;
    const std::vector<uint8_t> bytes = WriteSps(s);
    // A value no row expects, so that the last check can tell an untouched output from one set to
    // 0 on failure.
    int64_t duration = -12345;
    EXPECT_EQ(GetFrameDurationFromSps(bytes.data(), static_cast<uint32_t>(bytes.size()), &duration), row.expected);
    EXPECT_EQ(duration, row.expected == S_OK ? row.duration : -12345);
}

// For the scale 0x90000000, which is 2415919104, the division gives 8.28 and so 8; read as a
// signed number it would turn negative. The failing rows show that timing has to be present, fixed
// and nonzero in both numbers.
INSTANTIATE_TEST_SUITE_P(H264, FrameDuration, ::testing::Values(
    DurationRow {"ntsc_60000_1001", true, true, 1001, 60000, true, S_OK, 333666},
    DurationRow {"pal_25", true, true, 1, 50, true, S_OK, 400000},
    // time_scale is u(32): a value above 2^31 is large, never negative.
    DurationRow {"time_scale_above_2_31", true, true, 1001, 0x90000000u, true, S_OK, 8},
    DurationRow {"not_fixed_rate", true, true, 1, 50, false, E_FAIL, 0},
    DurationRow {"zero_time_scale", true, true, 1, 0, true, E_FAIL, 0},
    DurationRow {"zero_units", true, true, 0, 50, true, E_FAIL, 0},
    DurationRow {"no_timing", true, false, 0, 0, false, E_FAIL, 0},
    DurationRow {"no_vui", false, false, 0, 0, false, E_FAIL, 0}),
    [](const ::testing::TestParamInfo<DurationRow>& info) { return std::string(info.param.name); });

// ---- Limits of the standard ----

struct LimitRow {
    const char* name;
    SpsParams params;
    HRESULT expected;
};

class SpsLimits : public ::testing::TestWithParam<LimitRow> {};

// The record is dropped on purpose: just the result matters. The accepted rows sit exactly on a
// limit and their failing neighbours one above it, which pins the comparison.
TEST_P(SpsLimits, CountsBeyondTheStandardFailTheParse)
{
    HRESULT hr = E_UNEXPECTED;
    Parse(WriteSps(GetParam().params), &hr);
    EXPECT_EQ(hr, GetParam().expected);
}

// Up to 300 the offsets are really written, so a cycle of 256 fails for its count and not for
// missing data. A larger count is only claimed; writing 0xFFFFFFF0 offsets would exhaust memory.
SpsParams PocCycle(uint32_t count)
{
    SpsParams s;
    s.pocType = 1;
    s.pocCycleCount = count;
    s.pocOffsets.assign(count > 300 ? 0 : count, 1);
    return s;
}
// nalHrd has no effect without vui, so both are set. The argument is the count less one: 31 stands
// for 32 entries.
SpsParams CpbCount(uint32_t minus1)
{
    SpsParams s;
    s.vui = true;
    s.nalHrd = true;
    s.hrd.cpbCntMinus1 = minus1;
    return s;
}
// Profile 100 is needed because the default profile 66 never codes a chroma format, and the bad
// value would not reach the stream.
SpsParams Chroma(uint32_t idc)
{
    SpsParams s;
    s.profile = 100;
    s.chroma = idc;
    return s;
}

INSTANTIATE_TEST_SUITE_P(H264, SpsLimits, ::testing::Values(
    LimitRow {"poc_cycle_255", PocCycle(255), S_OK},
    LimitRow {"poc_cycle_256", PocCycle(256), E_FAIL},
    LimitRow {"poc_cycle_huge", PocCycle(0xFFFFFFF0u), E_FAIL},
    LimitRow {"cpb_count_32", CpbCount(31), S_OK},
    LimitRow {"cpb_count_33", CpbCount(32), E_FAIL},
    LimitRow {"chroma_format_4", Chroma(4), E_FAIL}),
    [](const ::testing::TestParamInfo<LimitRow>& info) { return std::string(info.param.name); });

// Built by hand because the writer's own UE calls cannot produce such a code. Forty leading zeros
// announce a 40-bit suffix, beyond a 32-bit value, and the parser has to give up instead of
// shifting too far.
TEST(H264Limits, ExpGolombLongerThan32BitsFails)
{
    BitWriter w;
    w.Bits(66, 8);
    w.Bits(0, 8);
    w.Bits(30, 8);
    w.Bits(0, 40);  // seq_parameter_set_id with 40 leading zeros
    w.Bits(1, 1);
    HRESULT hr = E_UNEXPECTED;
    Parse(MakeNal(0x67, w.Finish()), &hr);
    EXPECT_EQ(hr, E_FAIL);
}

// The level is ten times the usual number, so 41 is level 4.1. maxFs counts macroblocks in a
// frame, maxMbps macroblocks in a second.
struct LevelRow {
    int32_t level;
    int32_t maxFs;
    int32_t maxMbps;
};

class LevelLimits : public ::testing::TestWithParam<LevelRow> {};

TEST_P(LevelLimits, TableA1)
{
    EXPECT_EQ(H264MaxFrameSizeForLevel(GetParam().level), GetParam().maxFs);
    EXPECT_EQ(H264MaxMacroblockRateForLevel(GetParam().level), GetParam().maxMbps);
}

// Levels 0 and 52 both expect 1000000 for either limit, and level 14 the same pair as level 10.
// There is no name function, so the cases are named by their index and a row put in the middle
// renames those behind it.
INSTANTIATE_TEST_SUITE_P(H264, LevelLimits, ::testing::Values(
    LevelRow {10, 99, 1485}, LevelRow {14, 99, 1485}, LevelRow {13, 396, 11880}, LevelRow {20, 396, 11880},
    LevelRow {30, 1620, 40500}, LevelRow {32, 5120, 216000}, LevelRow {41, 8192, 245760},
    LevelRow {51, 36864, 983040}, LevelRow {52, 1000000, 1000000}, LevelRow {0, 1000000, 1000000}));

// The level check before frame-accurate cutting: the picture size against MaxFS, the rate from
// the VUI timing against MaxMBPS, a set without timing by its size alone.
struct DeclaredLevelRow {
    const char* name;
    uint32_t level;
    int32_t width, height;
    bool timing;
    uint32_t timeScale;  // fields per second: the frame rate is half of it
    int32_t prefix;
    bool exceeds;
};

class DeclaredLevel : public ::testing::TestWithParam<DeclaredLevelRow> {};

// The size to judge is passed in and differs from the one in the set, which stays at the default
// 320x240. That is 300 macroblocks, above the 99 of level 1.0, so the QCIF rows that fit also
// prove that the arguments are used. The level and the timing do come from the set.
TEST_P(DeclaredLevel, SizeAndRateAgainstTheLevelLimits)
{
    const DeclaredLevelRow& row = GetParam();
    SpsParams s;
    s.level = row.level;
    // Timing lives inside the VUI, so a row without timing drops the whole VUI and its timeScale
    // is never written.
    s.vui = row.timing;
    s.timing = row.timing;
    s.unitsInTick = 1;
    s.timeScale = row.timeScale;
    std::vector<uint8_t> bytes;
    if (row.prefix == 0) {
        bytes = WriteSps(s);
    } else {
        const std::vector<uint8_t> rbsp = WriteSpsRbsp(s);
        // A 16-bit big-endian length that counts the header byte as well, hence the plus one. The
        // picture parameter set appended below has length 4: its header and three bytes.
        bytes = {uint8_t((rbsp.size() + 1) >> 8), uint8_t(rbsp.size() + 1), 0x67};
        bytes.insert(bytes.end(), rbsp.begin(), rbsp.end());
        const std::vector<uint8_t> pps = {0, 4, 0x68, 0xCE, 0x3C, 0x80};
        bytes.insert(bytes.end(), pps.begin(), pps.end());
    }
    int32_t level = -1;
    EXPECT_EQ(H264ExceedsDeclaredLevel(bytes.data(), uint32_t(bytes.size()), row.prefix, row.width, row.height, &level),
              row.exceeds);
    // The declared level is reported whether or not it is exceeded.
    EXPECT_EQ(level, int32_t(row.level));
}

// A rate equal to the limit still fits. At 25 frames QCIF needs 99 * 25 = 2475 and exceeds 1485.
// 1920x1088 is 8160 macroblocks, under 8192 for level 4, and at 30 frames 244800, under 245760.
INSTANTIATE_TEST_SUITE_P(H264, DeclaredLevel, ::testing::Values(
    // Level 1.0: 99 macroblocks, 1485 a second. 176x144 is 99 at 15 frames: 1485.
    DeclaredLevelRow {"qcif_at_15_fits", 10, 176, 144, true, 30, 0, false},
    DeclaredLevelRow {"qcif_at_25_too_fast", 10, 176, 144, true, 50, 0, true},
    DeclaredLevelRow {"hd_too_large", 10, 1920, 1080, false, 50, 0, true},
    DeclaredLevelRow {"no_timing_size_alone", 10, 176, 144, false, 50, 0, false},
    DeclaredLevelRow {"length_prefixed_too_fast", 10, 176, 144, true, 50, 2, true},
    DeclaredLevelRow {"hd_at_level_4_fits", 40, 1920, 1088, true, 60, 2, false},
    DeclaredLevelRow {"unknown_level_no_limit", 52, 1920, 1080, true, 120, 0, false}),
    [](const ::testing::TestParamInfo<DeclaredLevelRow>& i) { return std::string(i.param.name); });

// A buffer holding only a picture parameter set gives no level to compare with, so the answer is
// false even for a large picture, and level is overwritten with 0 instead of keeping its -1.
TEST(H264Level, BufferWithoutASetExceedsNothing)
{
    const std::vector<uint8_t> pps = MakeNal(0x68, {0xCE, 0x3C, 0x80}, 3);
    int32_t level = -1;
    EXPECT_FALSE(H264ExceedsDeclaredLevel(pps.data(), uint32_t(pps.size()), 0, 1920, 1080, &level));
    EXPECT_EQ(level, 0);
    EXPECT_FALSE(H264ExceedsDeclaredLevel(nullptr, 0, 0, 1920, 1080, &level));
}

// ---- Units in a buffer ----

TEST(H264Nal, FourByteStartCodeFindsTheSamePayload)
{
    SpsParams s;
    s.level = 31;
    const std::vector<uint8_t> three = WriteSps(s, 2);
    const std::vector<uint8_t> four = WriteSps(s, 3);
    NALUnit a, b;
    ASSERT_TRUE(a.Parse(three.data(), static_cast<uint32_t>(three.size()), 0, true));
    ASSERT_TRUE(b.Parse(four.data(), static_cast<uint32_t>(four.size()), 0, true));
    EXPECT_EQ(a.m_cbPayload, b.m_cbPayload);
    EXPECT_EQ(0, memcmp(a.m_pPayload, b.m_pPayload, a.m_cbPayload));
    // The unit starts at the first zero of the run in both cases, so the extra zero of the long
    // start code belongs to the start code and not to a preceding unit.
    EXPECT_EQ(a.m_pStart, three.data());
    EXPECT_EQ(b.m_pStart, four.data());
    EXPECT_EQ(Parse(three).level_idc, 31);
    EXPECT_EQ(Parse(four).level_idc, 31);
}

// The second unit has three zeros before its 01. The first has to end before all three; stopping
// just before 00 00 01 would leave one stray zero in its payload.
TEST(H264Nal, UnitEndsWhereTheNextStartCodesZeroRunBegins)
{
    std::vector<uint8_t> bytes = WriteSps(SpsParams {});
    const size_t spsEnd = bytes.size();
    const std::vector<uint8_t> pps = MakeNal(0x68, {0xCE, 0x3C, 0x80}, 3);
    bytes.insert(bytes.end(), pps.begin(), pps.end());
    NALUnit nal;
    ASSERT_TRUE(nal.Parse(bytes.data(), static_cast<uint32_t>(bytes.size()), 0, false));
    EXPECT_EQ(nal.m_pPayload + nal.m_cbPayload, bytes.data() + spsEnd);
    // The last unit needs the last flag.
    NALUnit last;
    EXPECT_FALSE(last.Parse(pps.data(), static_cast<uint32_t>(pps.size()), 0, false));
    EXPECT_TRUE(last.Parse(pps.data(), static_cast<uint32_t>(pps.size()), 0, true));
}

TEST(H264Nal, LengthPrefixedUnits)
{
    const std::vector<uint8_t> rbsp = WriteSpsRbsp(SpsParams {});
    for (int prefix = 1; prefix <= 4; ++prefix) {
        std::vector<uint8_t> bytes(static_cast<size_t>(prefix), 0);
        // The length is big-endian, so with the rest zero the last prefix byte holds it alone.
        // This works while the set and its header stay under 256 bytes.
        bytes.back() = static_cast<uint8_t>(rbsp.size() + 1);
        bytes.push_back(0x67);
        bytes.insert(bytes.end(), rbsp.begin(), rbsp.end());
        HRESULT hr = E_UNEXPECTED;
        const tagH264SPS sps = Parse(bytes, &hr, prefix);
        EXPECT_EQ(hr, S_OK) << prefix;
        EXPECT_EQ(sps.level_idc, 30) << prefix;
        // A length beyond the buffer gives no unit: the record stays as it was.
        bytes.back() = 0;
        // The low length byte now claims 255 bytes, far more than this short set supplies.
        bytes[static_cast<size_t>(prefix) - 1] = 0xFF;
        EXPECT_EQ(Parse(bytes, nullptr, prefix).nal_unit_type, -1) << prefix;
    }
}

TEST(H264Nal, EmulationPreventionBytesAreDropped)
{
    SpsParams s;
    s.profile = 0;  // 00 00 00 on the wire needs an 03 after the first two zeros
    s.level = 0;
    const std::vector<uint8_t> bytes = WriteSps(s);
    // Four start code bytes and the header fill indexes 0 to 4, the zero profile and constraint
    // bytes 5 and 6, so the inserted 03 is at 7. If the parser kept it, the level and every later
    // field would move by eight bits.
    ASSERT_EQ(bytes[7], 0x03);
    HRESULT hr = E_UNEXPECTED;
    const tagH264SPS sps = Parse(bytes, &hr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(H264FrameWidth(sps), 320);
    EXPECT_EQ(H264FrameHeight(sps), 240);
}

TEST(H264Nal, NoUnitAndNoBytes)
{
    // 00 00 02 resembles a start code but is none, so no unit is found even though 0x67 follows.
    const std::vector<uint8_t> noise = {0x12, 0x34, 0x00, 0x00, 0x02, 0x67, 0x42};
    HRESULT hr = E_UNEXPECTED;
    const tagH264SPS sps = Parse(noise, &hr);
    // Finding no unit is not an error for the parser. Callers have to look at nal_unit_type, while
    // the duration function, which needs a set, fails.
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(sps.nal_unit_type, -1);
    EXPECT_EQ(sps.level_idc, 0);
    int64_t duration = 0;
    EXPECT_EQ(GetFrameDurationFromSps(noise.data(), static_cast<uint32_t>(noise.size()), &duration), E_FAIL);

    tagH264SPS record = MakeEmptyH264Sps();
    EXPECT_EQ(ParseSpsFromBuffer(nullptr, 10, &record, 0), E_POINTER);
    EXPECT_EQ(GetFrameDurationFromSps(nullptr, 10, &duration), E_POINTER);
}

// Running out of data differs from a bad code: forty zero bits inside the data fail in
// ExpGolombLongerThan32BitsFails, but past the end the parse still finishes with S_OK. A success
// therefore does not prove that the set was complete.
TEST(H264Nal, TruncatedSetReadsZerosAndCompletes)
{
    SpsParams s = HighWithScalingLists();
    s.vui = true;
    s.timing = true;
    const std::vector<uint8_t> full = WriteSps(s);
    // A cut of 6 keeps the start code, the header and the profile byte, which is why profile_idc
    // has to be 100 at every length.
    for (size_t cut = 6; cut < full.size(); ++cut) {  // from the first byte after the NAL header
        std::vector<uint8_t> part(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
        HRESULT hr = E_UNEXPECTED;
        const tagH264SPS sps = Parse(part, &hr);
        EXPECT_EQ(hr, S_OK) << cut;
        EXPECT_EQ(sps.profile_idc, 100) << cut;
    }
}

// ---- Against the generated media, with ffprobe as the oracle ----

namespace {

// A field ffprobe does not report stays 0 or empty, which then fails the comparison with the
// parsed set.
struct Probed {
    int32_t width = 0, height = 0, level = 0;
    QString profile;
    double fps = 0;
};

Probed ProbeVideo(const QString& path)
{
    const auto v = ProbeStream(path, QStringLiteral("v:0"), QStringLiteral("width,height,profile,level,r_frame_rate"));
    Probed p;
    p.width = v.value(QStringLiteral("width")).toInt();
    p.height = v.value(QStringLiteral("height")).toInt();
    p.level = v.value(QStringLiteral("level")).toInt();
    p.profile = v.value(QStringLiteral("profile"));
    const QStringList rate = v.value(QStringLiteral("r_frame_rate")).split(QLatin1Char('/'));
    // The rate arrives as a fraction such as 30000/1001. The check keeps 0/0 from being divided
    // and leaves fps at 0.
    if (rate.size() == 2 && rate[1].toDouble() != 0)
        p.fps = rate[0].toDouble() / rate[1].toDouble();
    return p;
}

// Both baseline names map to 66, since the constrained form differs in a constraint flag and not
// in the profile number. An unlisted name gives -1, which no parsed profile matches.
int32_t ProfileIdcOf(const QString& name)
{
    if (name == QLatin1String("Baseline") || name == QLatin1String("Constrained Baseline")) return 66;
    if (name == QLatin1String("Main")) return 77;
    if (name == QLatin1String("High")) return 100;
    return -1;
}

void ExpectMatchesProbe(const tagH264SPS& sps, const Probed& probe)
{
    EXPECT_EQ(H264FrameWidth(sps), probe.width);
    EXPECT_EQ(H264FrameHeight(sps), probe.height);
    EXPECT_EQ(sps.profile_idc, ProfileIdcOf(probe.profile));
    EXPECT_EQ(sps.level_idc, probe.level);
    // Fatal because the division below needs real timing values. The assertion leaves this helper
    // only; the calling test goes on.
    ASSERT_EQ(sps.vui.timing_info_present_flag, 1);
    // The casts keep a value above 2^31 positive. The 2.0 turns ticks into frames, so 50 and 1
    // give 25.
    const double fps = static_cast<uint32_t>(sps.vui.time_scale) / (2.0 * static_cast<uint32_t>(sps.vui.num_units_in_tick));
    EXPECT_DOUBLE_EQ(fps, probe.fps);
}

} // namespace

TEST(H264Fixtures, ElementaryStreamSetMatchesFfprobe)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("video_h264.h264"));
    if (!HaveFfprobe())
        GTEST_SKIP() << "ffprobe missing";
    const QString path = FixturePath(QStringLiteral("video_h264.h264"));
    const QByteArray bytes = ReadWholeFile(path);
    // The buffer handed over starts with the set's start code.
    qsizetype at = -1;
    // Looks for the three-byte form, which also matches inside a four-byte start code, and masks
    // the header to its low five bits so that the reference bits do not matter. The first set
    // found is used.
    for (qsizetype i = 0; i + 4 < bytes.size(); ++i) {
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && (bytes[i + 3] & 0x1F) == 7) {
            at = i;
            break;
        }
    }
    ASSERT_GE(at, 0);
    tagH264SPS sps = MakeEmptyH264Sps();
    ASSERT_EQ(ParseSpsFromBuffer(reinterpret_cast<const BYTE*>(bytes.constData() + at),
                                 static_cast<uint32_t>(bytes.size() - at), &sps, 0), S_OK);
    EXPECT_EQ(sps.nal_unit_type, 7);
    ExpectMatchesProbe(sps, ProbeVideo(path));
    // The encoder leaves fixed_frame_rate_flag clear, and only a fixed rate gives a duration.
    int64_t duration = 0;
    EXPECT_EQ(GetFrameDurationFromSps(reinterpret_cast<const BYTE*>(bytes.constData() + at),
                                      static_cast<uint32_t>(bytes.size() - at), &duration),
              sps.vui.fixed_frame_rate_flag ? S_OK : E_FAIL);
}

TEST(H264Fixtures, Mp4DecoderRecordSetMatchesFfprobe)
{
    VANTOREL_REQUIRE_FIXTURE(QStringLiteral("mp4_h264_2aac.mp4"));
    if (!HaveFfprobe())
        GTEST_SKIP() << "ffprobe missing";
    const QString path = FixturePath(QStringLiteral("mp4_h264_2aac.mp4"));
    const QByteArray bytes = ReadWholeFile(path);
    // Finds the type field of the box, so its contents begin four bytes later. A missing box gives
    // -1 and stops at the next check.
    const qsizetype box = bytes.indexOf("avcC");
    ASSERT_GT(box, 0);
    // avcC: version, profile, compatibility, level, length size, set count, then the first set
    // with a 16-bit length.
    const qsizetype first = box + 4 + 6;
    ASSERT_LT(first, bytes.size());
    tagH264SPS sps = MakeEmptyH264Sps();
    // The prefix is 2 because sets in this record have a 16-bit length, whatever length size the
    // record declares for the samples. That length ends the set, although the buffer runs to the
    // end of the file.
    ASSERT_EQ(ParseSpsFromBuffer(reinterpret_cast<const BYTE*>(bytes.constData() + first),
                                 static_cast<uint32_t>(bytes.size() - first), &sps, 2), S_OK);
    EXPECT_EQ(sps.nal_unit_type, 7);
    // The record repeats the level at offset 3 of its contents, which gives a second check that
    // the offset of the first set was right.
    EXPECT_EQ(sps.level_idc, static_cast<uint8_t>(bytes[box + 4 + 3]));
    ExpectMatchesProbe(sps, ProbeVideo(path));
}
