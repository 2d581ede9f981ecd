#include "media/h264_sps.h"

#include <algorithm>
#include <optional>

#include "media/bit_reader.h"

namespace movra {
namespace {

constexpr uint32_t kHighProfiles[] = {100, 110, 122, 144};
constexpr uint32_t kChroma444 = 3;
constexpr uint32_t kMaxOrderCycle = 255;
constexpr int64_t kMacroblockSize = 16;
constexpr int64_t kCropUnit = 2;

// ITU-T H.264 7.3.2.1.1.1: a scale of 0 ends the list.
void SkipScalingList(BitReader& bits, int entries) {
  uint8_t scale = 8;
  for (int i = 0; i < entries && scale != 0 && bits.Ok(); ++i) {
    scale = static_cast<uint8_t>(scale + bits.SignedGolomb());
  }
}

void SkipHighProfileFields(BitReader& bits) {
  const uint32_t chromaFormat = bits.UnsignedGolomb();
  if (chromaFormat == kChroma444) bits.Skip(1);  // separate_colour_plane_flag
  bits.UnsignedGolomb();                         // bit_depth_luma_minus8
  bits.UnsignedGolomb();                         // bit_depth_chroma_minus8
  bits.Skip(1);                                  // qpprime_y_zero_transform_bypass_flag
  if (!bits.Flag()) return;                      // seq_scaling_matrix_present_flag
  for (int list = 0; list < (chromaFormat == kChroma444 ? 12 : 8); ++list) {
    if (bits.Flag()) SkipScalingList(bits, list < 6 ? 16 : 64);
  }
}

// False for a cycle longer than the standard allows.
bool SkipPictureOrder(BitReader& bits) {
  const uint32_t type = bits.UnsignedGolomb();
  if (type == 0) bits.UnsignedGolomb();  // log2_max_pic_order_cnt_lsb_minus4
  if (type != 1) return true;
  bits.Skip(1);         // delta_pic_order_always_zero_flag
  bits.SignedGolomb();  // offset_for_non_ref_pic
  bits.SignedGolomb();  // offset_for_top_to_bottom_field
  const uint32_t cycle = bits.UnsignedGolomb();
  if (cycle > kMaxOrderCycle) return false;
  for (uint32_t i = 0; i < cycle && bits.Ok(); ++i) bits.SignedGolomb();  // offset_for_ref_frame
  return true;
}

// ITU-T H.264 7.3.2.1.1, up to the VUI.
H264SPSInfo ParseSPS(BitReader& bits) {
  const uint32_t profile = bits.Bits(8);
  bits.Skip(16);          // constraint flags, level_idc
  bits.UnsignedGolomb();  // seq_parameter_set_id
  if (std::ranges::count(kHighProfiles, profile) > 0) SkipHighProfileFields(bits);
  bits.UnsignedGolomb();  // log2_max_frame_num_minus4
  if (!SkipPictureOrder(bits)) return {};
  bits.UnsignedGolomb();  // max_num_ref_frames
  bits.Skip(1);           // gaps_in_frame_num_value_allowed_flag

  H264SPSInfo info{.valid = true};
  info.picWidthInMbsMinus1 = bits.UnsignedGolomb();
  info.picHeightInMapUnitsMinus1 = bits.UnsignedGolomb();
  info.frameMbsOnly = bits.Flag();
  if (!bits.Ok()) return {};
  if (!info.frameMbsOnly) bits.Skip(1);  // mb_adaptive_frame_field_flag
  bits.Skip(1);                          // direct_8x8_inference_flag
  if (bits.Flag()) {
    info.cropLeft = bits.UnsignedGolomb();
    info.cropRight = bits.UnsignedGolomb();
    info.cropTop = bits.UnsignedGolomb();
    info.cropBottom = bits.UnsignedGolomb();
  }
  return info;
}

uint32_t Pixels(int64_t blocksMinus1, int64_t cropBefore, int64_t cropAfter, int fields) {
  const int64_t pixels =
      fields * ((blocksMinus1 + 1) * kMacroblockSize - kCropUnit * (cropBefore + cropAfter));
  return pixels < 0 || pixels > INT32_MAX ? 0 : static_cast<uint32_t>(pixels);
}

}  // namespace

uint32_t H264SPSInfo::Width() const {
  return valid ? Pixels(picWidthInMbsMinus1, cropLeft, cropRight, 1) : 0;
}

uint32_t H264SPSInfo::Height() const {
  return valid ? Pixels(picHeightInMapUnitsMinus1, cropTop, cropBottom, frameMbsOnly ? 1 : 2) : 0;
}

H264SPSInfo ParseH264NalUnits(ByteSpan stream) {
  std::optional<BitReader> sps;
  for (size_t at; (at = FindBytes(stream, kH264StartCode)) != kNotFound;) {
    stream = stream.subspan(at + kH264StartCode.size());
    BitReader bits(stream, BitReader::Escaping::H264);
    const uint32_t type = bits.Bits(8) & kNalTypeMask;
    if (type == NalSlice || type == NalIdrSlice) break;
    if (type == NalSPS) sps = bits;
  }
  return sps ? ParseSPS(*sps) : H264SPSInfo();
}

}  // namespace movra
