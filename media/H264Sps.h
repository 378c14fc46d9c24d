#pragma once
// Sequence parameter set reader for H.264 streams (ITU-T H.264 7.3.2.1.1, E.1.1, E.1.2).
// Self-contained: the level check before frame-accurate cutting needs level_idc and the VUI
// timing, and nothing here may depend on a decoder being present.
#include "platform/com/HResult.h"
#include "platform/com/WinTypes.h"

struct tagH264HRD {
    int32_t cpb_cnt_minus1;
    int32_t bit_rate_scale;
    int32_t cpb_size_scale;
    int32_t bit_rate_value_minus1[5];
    int32_t cpb_size_value_minus1[5];
    int32_t cbr_flag[5];
    int32_t initial_cpb_removal_delay_length_minus1;
    int32_t cpb_removal_delay_length_minus1;
    int32_t dpb_output_delay_length_minus1;
    int32_t time_offset_length;
};

struct tagH264VUI {
    int32_t aspect_ratio_info_present_flag;
    int32_t aspect_ratio_idc;
    int32_t sar_width;
    int32_t sar_height;
    int32_t overscan_info_present_flag;
    int32_t overscan_appropriate_flag;
    int32_t video_signal_type_present_flag;
    int32_t video_format;
    int32_t video_full_range_flag;
    int32_t colour_description_present_flag;
    int32_t colour_primaries;
    int32_t transfer_characteristics;
    int32_t matrix_coefficients;
    int32_t chroma_loc_info_present_flag;
    int32_t chroma_sample_loc_type_top_field;
    int32_t chroma_sample_loc_type_bottom_field;
    int32_t timing_info_present_flag;
    int32_t num_units_in_tick;  // u(32) kept bit for bit; read it as uint32_t
    int32_t time_scale;         // u(32) kept bit for bit; read it as uint32_t
    int32_t fixed_frame_rate_flag;
    int32_t nal_hrd_parameters_present_flag;
    tagH264HRD nal_hrd;
    int32_t vcl_hrd_parameters_present_flag;
    tagH264HRD vcl_hrd;
    int32_t low_delay_hrd_flag;
    int32_t pic_struct_present_flag;
    int32_t bitstream_restriction_flag;
    int32_t motion_vectors_over_pic_boundaries_flag;
    int32_t max_bytes_per_pic_denom;
    int32_t max_bits_per_mb_denom;
    int32_t log2_max_mv_length_horizontal;
    int32_t log2_max_mv_length_vertical;
    int32_t max_num_reorder_frames;
    int32_t max_dec_frame_buffering;
};

struct tagH264SPS {
    int32_t nal_unit_type;
    int32_t profile_idc;
    int32_t constraint_set0_flag;
    int32_t constraint_set1_flag;
    int32_t constraint_set2_flag;
    int32_t constraint_set3_flag;
    int32_t reserved_zero_4bits;
    int32_t level_idc;
    int32_t seq_parameter_set_id;
    int32_t chroma_format_idc;
    int32_t separate_colour_plane_flag;
    int32_t bit_depth_luma_minus8;
    int32_t bit_depth_chroma_minus8;
    int32_t qpprime_y_zero_transform_bypass_flag;
    int32_t seq_scaling_matrix_present_flag;
    int32_t log2_max_frame_num_minus4;
    int32_t pic_order_cnt_type;
    int32_t log2_max_pic_order_cnt_lsb_minus4;
    int32_t delta_pic_order_always_zero_flag;
    int32_t offset_for_non_ref_pic;
    int32_t offset_for_top_to_bottom_field;
    int32_t num_ref_frames_in_pic_order_cnt_cycle;
    int32_t max_num_ref_frames;
    int32_t gaps_in_frame_num_value_allowed_flag;
    int32_t pic_width_in_mbs_minus1;
    int32_t pic_height_in_map_units_minus1;
    int32_t frame_mbs_only_flag;
    int32_t mb_adaptive_frame_field_flag;
    int32_t direct_8x8_inference_flag;
    int32_t frame_cropping_flag;
    int32_t frame_crop_left_offset;
    int32_t frame_crop_right_offset;
    int32_t frame_crop_top_offset;
    int32_t frame_crop_bottom_offset;
    int32_t vui_parameters_present_flag;
    tagH264VUI vui;
};

// A zero-filled record with nal_unit_type -1, as callers hand it to the parser.
tagH264SPS MakeEmptyH264Sps();

class NALUnit {
public:
    virtual ~NALUnit() = default;

    // prefix 0: Annex B start codes; 1..4: big-endian length prefix of that many bytes.
    bool Parse(const BYTE* bytes, uint32_t size, int32_t prefix, bool last);

    const BYTE* m_pStart = nullptr;    // includes the start code's zero run
    const BYTE* m_pPayload = nullptr;  // first byte after the start code or length
    uint32_t m_cbPayload = 0;
};

namespace SPL {

// Big-endian bit reader. Bytes past the end read as zero and nothing outside the buffer is
// touched. An Exp-Golomb code longer than 32 bits cannot be a valid value: it sets the
// error flag and reads as 0.
class BitstreamReader {
public:
    virtual ~BitstreamReader() = default;

    void Init(const BYTE* buffer, uint32_t length);
    uint32_t ReadBits(int n);
    uint32_t ReadBit();
    uint32_t ReadUE();
    int32_t ReadSE();
    bool MoreData() const;

    bool HasError() const { return m_bError; }
    uint64_t BitsConsumed() const { return m_nBitsConsumed; }

private:
    const BYTE* m_pBuffer = nullptr;
    uint32_t m_cbBuffer = 0;
    uint64_t m_nBitsConsumed = 0;
    bool m_bError = false;
};

} // namespace SPL

// E_POINTER for no bytes. S_OK with the record filled when a unit was found, S_OK with the
// record untouched when the buffer holds none. E_FAIL when the set breaks the standard's
// limits (more than 255 reference-frame offsets, more than 32 CPB entries, chroma_format_idc
// above 3, an Exp-Golomb code over 32 bits): the fields read so far stay in the record.
HRESULT ParseSpsFromBuffer(const BYTE* bytes, uint32_t size, tagH264SPS* sps, int32_t prefix);

// Frame duration in 100-ns units from the VUI timing (num_units_in_tick * 2 * 10^7 /
// time_scale); E_FAIL when the set carries no fixed frame rate.
HRESULT GetFrameDurationFromSps(const BYTE* bytes, uint32_t size, int64_t* duration);

int32_t H264MaxFrameSizeForLevel(int32_t levelIdc);
int32_t H264MaxMacroblockRateForLevel(int32_t levelIdc);

// Whether a picture of width x height at the frame duration the sequence parameter set gives
// (none: the size alone counts) goes past MaxFS or MaxMBPS of the level the set declares.
// sequence: the set as a byte stream (prefix 0) or behind a length of prefix bytes. level:
// the set's level_idc, 0 when the buffer holds no set.
bool H264ExceedsDeclaredLevel(const BYTE* sequence, uint32_t size, int32_t prefix, int32_t width, int32_t height,
                              int32_t* level);

// Display size after cropping (7.4.2.1.1); 0 when the record holds no valid size.
int32_t H264FrameWidth(const tagH264SPS& sps);
int32_t H264FrameHeight(const tagH264SPS& sps);
