/*
 * Reads an H.264 sequence parameter set out of raw bytes and derives picture size, frame duration
 * and level checks from it. NALUnit::Parse cuts out the first unit, ParseSpsFromBuffer strips its
 * emulation-prevention bytes, and ReadSps walks the rest through a BitstreamReader, with ReadVui
 * and ReadHrd for the nested parts. The syntax has no markers, so the order of the reads is the
 * format: one bit too many or too few shifts everything after it. Absent fields mostly keep what
 * the caller put in the record, so start from MakeEmptyH264Sps.
 */
#include "H264Sps.h"

#include <cstring>
#include <vector>

namespace {

// Limits of ITU-T H.264 7.4.2.1.1 and E.2.2 that bound the loops of the syntax.
constexpr uint32_t kMaxRefFramesInPocCycle = 255;
constexpr uint32_t kMaxCpbCntMinus1 = 31;
constexpr uint32_t kMaxChromaFormatIdc = 3;
// Equals the length of the three arrays in tagH264HRD and must change with them, since it bounds
// the writes in ReadHrd.
constexpr int kStoredCpbEntries = 5;

// Tells whether chroma format, bit depths and scaling lists follow the set's id. A wrong answer
// misplaces every later field.
bool HasChromaFields(int32_t profileIdc)
{
    switch (profileIdc) {
    case 44: case 83: case 86: case 100: case 110: case 118: case 122: case 128: case 244:
        return true;
    default:
        return false;
    }
}

// Scaling lists are only stepped over; their values are not kept.
void SkipScalingList(SPL::BitstreamReader& br, int size)
{
    int32_t lastScale = 8;
    int32_t nextScale = 8;
    for (int j = 0; j < size; ++j) {
        if (nextScale != 0) {
            const int32_t delta = br.ReadSE();
            // Wraps the sum into 0..255; a negative remainder is corrected below. With lastScale
            // 8, a delta of -300 gives -36, then 220. A delta of -8 gives 0, after which the
            // remaining entries consume no bits.
            nextScale = static_cast<int32_t>((static_cast<int64_t>(lastScale) + delta + 256) % 256);
            if (nextScale < 0)
                nextScale += 256;
        }
        if (nextScale != 0)
            lastScale = nextScale;
    }
}

bool ReadHrd(SPL::BitstreamReader& br, tagH264HRD& hrd)
{
    // Compared while unsigned: a coded 4294967294 is stored as -2 and would pass a signed limit
    // test.
    const uint32_t cpbCnt = br.ReadUE();
    hrd.cpb_cnt_minus1 = static_cast<int32_t>(cpbCnt);
    if (cpbCnt > kMaxCpbCntMinus1)
        return false;
    hrd.bit_rate_scale = static_cast<int32_t>(br.ReadBits(4));
    hrd.cpb_size_scale = static_cast<int32_t>(br.ReadBits(4));
    // The count is coded minus one, so 0 means one entry. Entries past the fifth are still read to
    // keep the bit position right.
    for (uint32_t i = 0; i <= cpbCnt; ++i) {
        const int32_t bitRate = static_cast<int32_t>(br.ReadUE());
        const int32_t cpbSize = static_cast<int32_t>(br.ReadUE());
        const int32_t cbr = static_cast<int32_t>(br.ReadBit());
        if (i < kStoredCpbEntries) {
            hrd.bit_rate_value_minus1[i] = bitRate;
            hrd.cpb_size_value_minus1[i] = cpbSize;
            hrd.cbr_flag[i] = cbr;
        }
    }
    hrd.initial_cpb_removal_delay_length_minus1 = static_cast<int32_t>(br.ReadBits(5));
    hrd.cpb_removal_delay_length_minus1 = static_cast<int32_t>(br.ReadBits(5));
    hrd.dpb_output_delay_length_minus1 = static_cast<int32_t>(br.ReadBits(5));
    hrd.time_offset_length = static_cast<int32_t>(br.ReadBits(5));
    return !br.HasError();
}

bool ReadVui(SPL::BitstreamReader& br, tagH264VUI& vui)
{
    vui.aspect_ratio_info_present_flag = static_cast<int32_t>(br.ReadBit());
    if (vui.aspect_ratio_info_present_flag) {
        vui.aspect_ratio_idc = static_cast<int32_t>(br.ReadBits(8));
        if (vui.aspect_ratio_idc == 255) {
            vui.sar_width = static_cast<int32_t>(br.ReadBits(16));
            vui.sar_height = static_cast<int32_t>(br.ReadBits(16));
        }
    }
    vui.overscan_info_present_flag = static_cast<int32_t>(br.ReadBit());
    if (vui.overscan_info_present_flag)
        vui.overscan_appropriate_flag = static_cast<int32_t>(br.ReadBit());
    vui.video_signal_type_present_flag = static_cast<int32_t>(br.ReadBit());
    if (vui.video_signal_type_present_flag) {
        vui.video_format = static_cast<int32_t>(br.ReadBits(3));
        vui.video_full_range_flag = static_cast<int32_t>(br.ReadBit());
        vui.colour_description_present_flag = static_cast<int32_t>(br.ReadBit());
        if (vui.colour_description_present_flag) {
            vui.colour_primaries = static_cast<int32_t>(br.ReadBits(8));
            vui.transfer_characteristics = static_cast<int32_t>(br.ReadBits(8));
            vui.matrix_coefficients = static_cast<int32_t>(br.ReadBits(8));
        }
    }
    vui.chroma_loc_info_present_flag = static_cast<int32_t>(br.ReadBit());
    if (vui.chroma_loc_info_present_flag) {
        vui.chroma_sample_loc_type_top_field = static_cast<int32_t>(br.ReadUE());
        vui.chroma_sample_loc_type_bottom_field = static_cast<int32_t>(br.ReadUE());
    }
    vui.timing_info_present_flag = static_cast<int32_t>(br.ReadBit());
    if (vui.timing_info_present_flag) {
        vui.num_units_in_tick = static_cast<int32_t>(br.ReadBits(32));
        vui.time_scale = static_cast<int32_t>(br.ReadBits(32));
        vui.fixed_frame_rate_flag = static_cast<int32_t>(br.ReadBit());
    }
    vui.nal_hrd_parameters_present_flag = static_cast<int32_t>(br.ReadBit());
    if (vui.nal_hrd_parameters_present_flag && !ReadHrd(br, vui.nal_hrd))
        return false;
    vui.vcl_hrd_parameters_present_flag = static_cast<int32_t>(br.ReadBit());
    if (vui.vcl_hrd_parameters_present_flag && !ReadHrd(br, vui.vcl_hrd))
        return false;
    if (vui.nal_hrd_parameters_present_flag || vui.vcl_hrd_parameters_present_flag)
        vui.low_delay_hrd_flag = static_cast<int32_t>(br.ReadBit());
    vui.pic_struct_present_flag = static_cast<int32_t>(br.ReadBit());
    vui.bitstream_restriction_flag = static_cast<int32_t>(br.ReadBit());
    if (vui.bitstream_restriction_flag) {
        vui.motion_vectors_over_pic_boundaries_flag = static_cast<int32_t>(br.ReadBit());
        vui.max_bytes_per_pic_denom = static_cast<int32_t>(br.ReadUE());
        vui.max_bits_per_mb_denom = static_cast<int32_t>(br.ReadUE());
        vui.log2_max_mv_length_horizontal = static_cast<int32_t>(br.ReadUE());
        vui.log2_max_mv_length_vertical = static_cast<int32_t>(br.ReadUE());
        vui.max_num_reorder_frames = static_cast<int32_t>(br.ReadUE());
        vui.max_dec_frame_buffering = static_cast<int32_t>(br.ReadUE());
    }
    return !br.HasError();
}

// Fills the record in stream order. The NAL header byte and the emulation-prevention bytes must be
// gone already, because the bits are taken as they come.
bool ReadSps(SPL::BitstreamReader& br, tagH264SPS& sps)
{
    sps.profile_idc = static_cast<int32_t>(br.ReadBits(8));
    sps.constraint_set0_flag = static_cast<int32_t>(br.ReadBit());
    sps.constraint_set1_flag = static_cast<int32_t>(br.ReadBit());
    sps.constraint_set2_flag = static_cast<int32_t>(br.ReadBit());
    sps.constraint_set3_flag = static_cast<int32_t>(br.ReadBit());
    sps.reserved_zero_4bits = static_cast<int32_t>(br.ReadBits(4));
    sps.level_idc = static_cast<int32_t>(br.ReadBits(8));
    sps.seq_parameter_set_id = static_cast<int32_t>(br.ReadUE());

    // Profiles without chroma fields mean 4:2:0, which is value 1; the crop units in
    // H264FrameWidth and H264FrameHeight depend on it.
    sps.chroma_format_idc = 1;
    sps.separate_colour_plane_flag = 0;
    if (HasChromaFields(sps.profile_idc)) {
        const uint32_t chroma = br.ReadUE();
        sps.chroma_format_idc = static_cast<int32_t>(chroma);
        if (chroma > kMaxChromaFormatIdc)
            return false;
        if (chroma == 3)
            sps.separate_colour_plane_flag = static_cast<int32_t>(br.ReadBit());
        sps.bit_depth_luma_minus8 = static_cast<int32_t>(br.ReadUE());
        sps.bit_depth_chroma_minus8 = static_cast<int32_t>(br.ReadUE());
        sps.qpprime_y_zero_transform_bypass_flag = static_cast<int32_t>(br.ReadBit());
        sps.seq_scaling_matrix_present_flag = static_cast<int32_t>(br.ReadBit());
        if (sps.seq_scaling_matrix_present_flag) {
            const int lists = chroma == 3 ? 12 : 8;
            for (int i = 0; i < lists; ++i) {
                if (br.ReadBit())
                    SkipScalingList(br, i < 6 ? 16 : 64);
            }
        }
    }

    sps.log2_max_frame_num_minus4 = static_cast<int32_t>(br.ReadUE());
    sps.pic_order_cnt_type = static_cast<int32_t>(br.ReadUE());
    if (sps.pic_order_cnt_type == 0) {
        sps.log2_max_pic_order_cnt_lsb_minus4 = static_cast<int32_t>(br.ReadUE());
    } else if (sps.pic_order_cnt_type == 1) {
        sps.delta_pic_order_always_zero_flag = static_cast<int32_t>(br.ReadBit());
        sps.offset_for_non_ref_pic = br.ReadSE();
        sps.offset_for_top_to_bottom_field = br.ReadSE();
        const uint32_t cycle = br.ReadUE();
        sps.num_ref_frames_in_pic_order_cnt_cycle = static_cast<int32_t>(cycle);
        if (cycle > kMaxRefFramesInPocCycle)
            return false;
        for (uint32_t i = 0; i < cycle; ++i)
            br.ReadSE();
    }

    sps.max_num_ref_frames = static_cast<int32_t>(br.ReadUE());
    sps.gaps_in_frame_num_value_allowed_flag = static_cast<int32_t>(br.ReadBit());
    sps.pic_width_in_mbs_minus1 = static_cast<int32_t>(br.ReadUE());
    sps.pic_height_in_map_units_minus1 = static_cast<int32_t>(br.ReadUE());
    sps.frame_mbs_only_flag = static_cast<int32_t>(br.ReadBit());
    if (!sps.frame_mbs_only_flag)
        sps.mb_adaptive_frame_field_flag = static_cast<int32_t>(br.ReadBit());
    sps.direct_8x8_inference_flag = static_cast<int32_t>(br.ReadBit());
    sps.frame_cropping_flag = static_cast<int32_t>(br.ReadBit());
    if (sps.frame_cropping_flag) {
        sps.frame_crop_left_offset = static_cast<int32_t>(br.ReadUE());
        sps.frame_crop_right_offset = static_cast<int32_t>(br.ReadUE());
        sps.frame_crop_top_offset = static_cast<int32_t>(br.ReadUE());
        sps.frame_crop_bottom_offset = static_cast<int32_t>(br.ReadUE());
    }
    sps.vui_parameters_present_flag = static_cast<int32_t>(br.ReadBit());
    if (sps.vui_parameters_present_flag && !ReadVui(br, sps.vui))
        return false;
    // The error flag stays set once raised, so one test covers all reads above. Running out of
    // data does not raise it.
    return !br.HasError();
}

} // namespace

// The record holds only int32_t fields, so memset may clear it. Type -1 cannot come from a unit
// header and thus marks that no unit was read.
tagH264SPS MakeEmptyH264Sps()
{
    tagH264SPS sps;
    std::memset(&sps, 0, sizeof sps);
    sps.nal_unit_type = -1;
    return sps;
}

// Copies nothing: the pointers refer into the caller's buffer and live no longer than it. A failed
// call leaves them null.
bool NALUnit::Parse(const BYTE* bytes, uint32_t size, int32_t prefix, bool last)
{
    m_pStart = nullptr;
    m_pPayload = nullptr;
    m_cbPayload = 0;
    if (!bytes)
        return false;

    if (prefix > 0) {
        if (prefix > 4 || size < static_cast<uint32_t>(prefix))
            return false;
        // Most significant byte first: 00 00 01 02 gives 258, so with prefix 4 the buffer needs at
        // least 262 bytes. The sum below is 64-bit because a huge length would wrap in 32.
        uint64_t length = 0;
        for (int32_t i = 0; i < prefix; ++i)
            length = (length << 8) | bytes[i];
        if (static_cast<uint64_t>(size) < static_cast<uint64_t>(prefix) + length)
            return false;
        m_pStart = bytes;
        m_pPayload = bytes + prefix;
        m_cbPayload = static_cast<uint32_t>(length);
        return true;
    }

    // Finds "00 00 01" at or after from; zeroRun is where its run of zero bytes begins.
    auto findStartCode = [&](uint32_t from, uint32_t& zeroRun, uint32_t& after) -> bool {
        for (uint32_t i = from; i + 3 <= size; ++i) {
            if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) {
                zeroRun = i;
                // Takes in extra zero bytes ahead of the code. For 00 00 00 01 the match is at
                // index 1, zeroRun becomes 0 and after becomes 4.
                while (zeroRun > from && bytes[zeroRun - 1] == 0)
                    --zeroRun;
                after = i + 3;
                return true;
            }
        }
        return false;
    };

    uint32_t zeroRun = 0, payload = 0;
    if (size <= 3 || !findStartCode(0, zeroRun, payload))
        return false;
    uint32_t nextZeroRun = 0, nextPayload = 0;
    uint32_t end = 0;
    // The unit ends where the next start code's zero run begins, so zeros between units are not
    // payload. Without another start code, the buffer's end counts only if the caller says this is
    // the last data.
    if (findStartCode(payload, nextZeroRun, nextPayload))
        end = nextZeroRun;
    else if (last)
        end = size;
    else
        return false;
    m_pStart = bytes + zeroRun;
    m_pPayload = bytes + payload;
    m_cbPayload = end - payload;
    return true;
}

namespace SPL {

void BitstreamReader::Init(const BYTE* buffer, uint32_t length)
{
    m_pBuffer = buffer;
    m_cbBuffer = buffer ? length : 0;
    m_nBitsConsumed = 0;
    m_bError = false;
}

// Takes the most significant bit first: the first three bits of 0x67 (0110 0111) give 3. The
// position advances even past the end of the buffer.
uint32_t BitstreamReader::ReadBits(int n)
{
    if (n <= 0)
        return 0;
    if (n > 32)
        n = 32;
    uint64_t value = 0;
    for (int i = 0; i < n; ++i) {
        const uint64_t byte = m_nBitsConsumed >> 3;
        uint32_t bit = 0;
        if (byte < m_cbBuffer)
            bit = (m_pBuffer[byte] >> (7 - (m_nBitsConsumed & 7))) & 1u;
        value = (value << 1) | bit;
        ++m_nBitsConsumed;
    }
    return static_cast<uint32_t>(value);
}

uint32_t BitstreamReader::ReadBit()
{
    return ReadBits(1);
}

bool BitstreamReader::MoreData() const
{
    return m_nBitsConsumed < static_cast<uint64_t>(m_cbBuffer) * 8;
}

// Unsigned Exp-Golomb: z zeros, a one, then z more bits, worth 2^z - 1 plus those bits. In 00101,
// z is 2 and the last bits are 01, giving 3 + 1 = 4.
uint32_t BitstreamReader::ReadUE()
{
    int zeros = 0;
    while (MoreData()) {
        if (ReadBit())
            break;
        ++zeros;
        if (zeros > 31) {
            // 2^32 - 1 and above do not fit the syntax element; the set is broken.
            m_bError = true;
            return 0;
        }
    }
    if (zeros == 0)
        return 0;
    const uint64_t value = ((uint64_t(1) << zeros) - 1) + ReadBits(zeros);
    return static_cast<uint32_t>(value);
}

// Maps the unsigned code to alternating signs: 1, 2, 3, 4 become 1, -1, 2, -2, and 0 stays 0.
int32_t BitstreamReader::ReadSE()
{
    const uint32_t k = ReadUE();
    if (k & 1u)
        return static_cast<int32_t>((static_cast<uint64_t>(k) + 1) / 2);
    return -static_cast<int32_t>(k / 2);
}

} // namespace SPL

// Reads only the first unit in the buffer. As S_OK also covers a buffer without a unit, callers
// tell the two apart by nal_unit_type.
HRESULT ParseSpsFromBuffer(const BYTE* bytes, uint32_t size, tagH264SPS* sps, int32_t prefix)
{
    if (!bytes || !sps)
        return E_POINTER;
    NALUnit nal;
    if (!nal.Parse(bytes, size, prefix, true) || nal.m_cbPayload == 0)
        return S_OK;

    // The low five bits of the header: 0x67 gives 7, a sequence parameter set. Other types are
    // parsed the same way, so callers that need a set must test for 7.
    sps->nal_unit_type = nal.m_pPayload[0] & 0x1F;

    // RBSP: drop every emulation-prevention 03 that follows two zero bytes inside the unit.
    std::vector<BYTE> rbsp;
    rbsp.reserve(nal.m_cbPayload);
    int zeros = 0;
    // Starts behind the header byte. 00 00 03 01 becomes 00 00 01; the count restarts after a
    // drop, so 00 00 03 00 00 03 loses both 03 bytes.
    for (uint32_t i = 1; i < nal.m_cbPayload; ++i) {
        const BYTE b = nal.m_pPayload[i];
        if (zeros >= 2 && b == 3) {
            zeros = 0;
            continue;
        }
        rbsp.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }

    SPL::BitstreamReader br;
    br.Init(rbsp.data(), static_cast<uint32_t>(rbsp.size()));
    return ReadSps(br, *sps) ? S_OK : E_FAIL;
}

// Expects start codes. A buffer without a unit leaves the record empty, which the timing test
// below turns into E_FAIL.
HRESULT GetFrameDurationFromSps(const BYTE* bytes, uint32_t size, int64_t* duration)
{
    if (!duration)
        return E_POINTER;
    tagH264SPS sps = MakeEmptyH264Sps();
    const HRESULT hr = ParseSpsFromBuffer(bytes, size, &sps, 0);
    if (hr != S_OK)
        return FAILED(hr) ? hr : E_FAIL;
    const tagH264VUI& vui = sps.vui;
    const auto units = static_cast<uint32_t>(vui.num_units_in_tick);
    const auto scale = static_cast<uint32_t>(vui.time_scale);
    // A zero scale must be caught before the division. With 1001 units and scale 60000 the
    // duration is 1001 * 20000000 / 60000 = 333666, the fraction cut off.
    if (sps.vui_parameters_present_flag != 1 || vui.timing_info_present_flag != 1 || units == 0
        || vui.fixed_frame_rate_flag == 0 || scale == 0)
        return E_FAIL;
    *duration = static_cast<int64_t>(static_cast<uint64_t>(units) * 20000000ull / scale);
    return S_OK;
}

namespace {

// levelIdc is the number coded in the set, such as 31 for level 3.1. maxFs counts macroblocks per
// frame, maxMbps macroblocks per second.
struct LevelLimits {
    int32_t levelIdc;
    int32_t maxFs;
    int32_t maxMbps;
};

constexpr LevelLimits kLevelLimits[] = {
    {10, 99, 1485},     {14, 99, 1485},      {11, 396, 3000},     {12, 396, 6000},
    {13, 396, 11880},   {20, 396, 11880},    {21, 792, 19800},    {22, 1620, 20250},
    {30, 1620, 40500},  {31, 3600, 108000},  {32, 5120, 216000},  {40, 8192, 245760},
    {41, 8192, 245760}, {42, 8704, 522240},  {50, 22080, 589824}, {51, 36864, 983040},
};

// Returned for either limit when a level has no row; it lies above every number in the table.
constexpr int32_t kNoLimit = 1000000;

const LevelLimits* FindLevel(int32_t levelIdc)
{
    for (const LevelLimits& row : kLevelLimits)
        if (row.levelIdc == levelIdc)
            return &row;
    return nullptr;
}

} // namespace

int32_t H264MaxFrameSizeForLevel(int32_t levelIdc)
{
    const LevelLimits* row = FindLevel(levelIdc);
    return row ? row->maxFs : kNoLimit;
}

int32_t H264MaxMacroblockRateForLevel(int32_t levelIdc)
{
    const LevelLimits* row = FindLevel(levelIdc);
    return row ? row->maxMbps : kNoLimit;
}

int32_t H264FrameWidth(const tagH264SPS& sps)
{
    // The detour through uint32_t undoes the sign of codes above INT32_MAX. A stored 119 means 120
    // macroblocks, or 1920 pixels.
    const int64_t mbs = static_cast<int64_t>(static_cast<uint32_t>(sps.pic_width_in_mbs_minus1)) + 1;
    int64_t cropUnitX = 1;
    // Separately coded colour planes are cropped like monochrome, in single pixels; 4:2:0 and
    // 4:2:2 crop in steps of two columns.
    const int32_t chroma = sps.separate_colour_plane_flag ? 0 : sps.chroma_format_idc;
    if (chroma == 1 || chroma == 2)
        cropUnitX = 2;
    int64_t width = mbs * 16;
    if (sps.frame_cropping_flag)
        width -= cropUnitX * (static_cast<int64_t>(static_cast<uint32_t>(sps.frame_crop_left_offset))
                              + static_cast<uint32_t>(sps.frame_crop_right_offset));
    // A crop that eats the whole picture, or a width too large for the result, gives 0.
    return width > 0 && width <= INT32_MAX ? static_cast<int32_t>(width) : 0;
}

// A map unit covers two macroblock rows when the stream may hold fields. Frame-only, a stored 67
// gives 68 * 16 = 1088, and a bottom crop of 4 in 4:2:0 removes 2 * 4 lines, leaving 1080. With
// fields, 33 gives 34 * 16 * 2 = 1088 and a crop step is 4 lines.
int32_t H264FrameHeight(const tagH264SPS& sps)
{
    const int64_t units = static_cast<int64_t>(static_cast<uint32_t>(sps.pic_height_in_map_units_minus1)) + 1;
    const int64_t fieldFactor = sps.frame_mbs_only_flag ? 1 : 2;
    int64_t cropUnitY = fieldFactor;
    const int32_t chroma = sps.separate_colour_plane_flag ? 0 : sps.chroma_format_idc;
    if (chroma == 1)
        cropUnitY = 2 * fieldFactor;
    int64_t height = units * 16 * fieldFactor;
    if (sps.frame_cropping_flag)
        height -= cropUnitY * (static_cast<int64_t>(static_cast<uint32_t>(sps.frame_crop_top_offset))
                               + static_cast<uint32_t>(sps.frame_crop_bottom_offset));
    return height > 0 && height <= INT32_MAX ? static_cast<int32_t>(height) : 0;
}

// Tests the size first, then the rate. False is also the answer when no set can be read or it
// gives no fixed frame rate, so false alone does not prove that the picture fits.
bool H264ExceedsDeclaredLevel(const BYTE* sequence, uint32_t size, int32_t prefix, int32_t width, int32_t height,
                              int32_t* level)
{
    *level = 0;
    if (!sequence)
        return false;
    // The duration is read from a byte stream: a length-prefixed set goes behind a start code.
    std::vector<BYTE> stream;
    if (prefix > 0) {
        NALUnit unit;
        if (!unit.Parse(sequence, size, prefix, false))
            return false;
        stream = {0, 0, 1};
        stream.insert(stream.end(), unit.m_pPayload, unit.m_pPayload + unit.m_cbPayload);
    } else {
        stream.assign(sequence, sequence + size);
    }
    tagH264SPS sps = MakeEmptyH264Sps();
    // The type test also catches a buffer without a unit, where the parser returns S_OK and the
    // type stays -1.
    if (FAILED(ParseSpsFromBuffer(stream.data(), uint32_t(stream.size()), &sps, 0)) || sps.nal_unit_type != 7)
        return false;
    *level = sps.level_idc;
    const int64_t macroblocks = int64_t(width / 16) * (height / 16);
    if (macroblocks > H264MaxFrameSizeForLevel(sps.level_idc))
        return true;
    int64_t duration = 0;
    if (FAILED(GetFrameDurationFromSps(stream.data(), uint32_t(stream.size()), &duration)) || duration <= 0)
        return false;
    // Macroblocks per second, from a duration in 100-ns units. 8160 macroblocks at 200000 make
    // 408000, over the 245760 of level 40; at 400000 they make 204000 and fit.
    return macroblocks * 10000000 / duration > H264MaxMacroblockRateForLevel(sps.level_idc);
}
