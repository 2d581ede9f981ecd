/*
 * Reads the picture size out of an H.264 sequence parameter set, and judges whether a NAL unit is
 * plausible as a parameter set. Both entry points read the NAL header first and hand the same bit
 * reader on, so the parsers start right behind that byte. Most fields have no fixed length, so
 * even those of no interest must be read in their exact order to reach the ones behind them. A set
 * that cannot be read ends up with a size of 0.
 */
#include "media/h264_sps.h"

#include <algorithm>
#include <bit>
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
  // The list holds differences from the previous scale, starting from 8, and the sum wraps at 256:
  // 250 and a difference of 10 give 4. A first difference of -8 ends the list at once.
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
  // The first six lists are for 4x4 blocks and the others for 8x8 blocks, of which 4:4:4 has six
  // instead of two.
  for (int list = 0; list < (chromaFormat == kChroma444 ? 12 : 8); ++list) {
    if (bits.Flag()) SkipScalingList(bits, list < 6 ? 16 : 64);
  }
}

// False for a cycle longer than the standard allows.
bool SkipPictureOrder(BitReader& bits) {
  const uint32_t type = bits.UnsignedGolomb();
  if (type == 0) bits.UnsignedGolomb();  // log2_max_pic_order_cnt_lsb_minus4
  // Type 2 has no fields of its own.
  if (type != 1) return true;
  bits.Skip(1);         // delta_pic_order_always_zero_flag
  bits.SignedGolomb();  // offset_for_non_ref_pic
  bits.SignedGolomb();  // offset_for_top_to_bottom_field
  const uint32_t cycle = bits.UnsignedGolomb();
  // Checked before the loop, since the count comes from the stream and can be far larger than the
  // unit.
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
  // Checked once for all reads so far, as a size from a set that was cut short would be
  // meaningless.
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

// ITU-T H.264 7.3.2.2 and 7.4.2.2: the slice group map, of a picture in map units for type 6.
bool SkipSliceGroups(BitReader& bits, uint32_t groupsMinus1) {
  constexpr uint32_t kExplicitMap = 6;
  const uint32_t type = bits.UnsignedGolomb();
  // Type 1 has no fields, so it passes through all branches and is accepted.
  if (type == 0) {
    for (uint32_t group = 0; group <= groupsMinus1; ++group) bits.UnsignedGolomb();
  } else if (type == 2) {
    // One pair less than there are groups: the last group is what the rectangles leave over.
    for (uint32_t group = 0; group < groupsMinus1; ++group) {
      bits.UnsignedGolomb();  // top_left
      bits.UnsignedGolomb();  // bottom_right
    }
  } else if (type >= 3 && type <= 5) {
    bits.Skip(1);           // slice_group_change_direction_flag
    bits.UnsignedGolomb();  // slice_group_change_rate_minus1
  } else if (type == kExplicitMap) {
    // The caller comes here only with two groups or more, so an id has at least one bit; three
    // groups need bit_width(2) = 2.
    const int idBits = std::bit_width(groupsMinus1);
    // Each map unit takes a bit at least, so a count that the unit cannot hold ends the loop.
    const uint32_t unitsMinus1 = bits.UnsignedGolomb();
    // The counter is wider than `unitsMinus1`, because a 32-bit one could never pass a count of
    // UINT32_MAX.
    for (uint64_t unit = 0; unit <= unitsMinus1 && bits.Ok(); ++unit) bits.Skip(idBits);
  }
  return type <= kExplicitMap;
}

// ITU-T H.264 7.3.2.2, up to constrained_intra_pred_flag, with the ranges of 7.4.2.2.
bool ReadsAsPPS(BitReader& bits) {
  constexpr uint32_t kMaxPpsId = 255;
  constexpr uint32_t kMaxSpsId = 31;
  constexpr uint32_t kMaxSliceGroupsMinus1 = 7;
  constexpr uint32_t kMaxReferencesMinus1 = 31;
  constexpr uint32_t kMaxBipredIdc = 2;
  // For the quantizer, with the offset of 14-bit samples, the deepest there are.
  constexpr int64_t kLowestQpMinus26 = -26 - 36;
  constexpr int64_t kLowestQsMinus26 = -26;
  constexpr int64_t kHighestQMinus26 = 25;
  constexpr int64_t kMaxChromaOffset = 12;
  // The left side is read first, and a failed check returns before the next field is read.
  if (bits.UnsignedGolomb() > kMaxPpsId || bits.UnsignedGolomb() > kMaxSpsId) return false;
  bits.Skip(2);  // entropy_coding_mode_flag, bottom_field_pic_order_in_frame_present_flag
  const uint32_t groupsMinus1 = bits.UnsignedGolomb();
  if (groupsMinus1 > kMaxSliceGroupsMinus1) return false;
  if (groupsMinus1 > 0 && !SkipSliceGroups(bits, groupsMinus1)) return false;
  if (bits.UnsignedGolomb() > kMaxReferencesMinus1) return false;
  if (bits.UnsignedGolomb() > kMaxReferencesMinus1) return false;
  bits.Skip(1);  // weighted_pred_flag
  if (bits.Bits(2) > kMaxBipredIdc) return false;
  // All three are read before any is compared; reading them inside the condition below would let a
  // failed comparison skip a field.
  const int64_t qp = bits.SignedGolomb();
  const int64_t qs = bits.SignedGolomb();
  const int64_t chromaOffset = bits.SignedGolomb();
  bits.Skip(3);  // deblocking_filter_control_present_flag, constrained_intra_pred_flag,
                 // redundant_pic_cnt_present_flag
  return qp >= kLowestQpMinus26 && qp <= kHighestQMinus26 && qs >= kLowestQsMinus26 &&
         qs <= kHighestQMinus26 && chromaOffset >= -kMaxChromaOffset &&
         chromaOffset <= kMaxChromaOffset && bits.Ok();
}

uint32_t Pixels(int64_t blocksMinus1, int64_t cropBefore, int64_t cropAfter, int fields) {
  // In 64 bits no 32-bit field can overflow this. 68 rows with a crop of 4 give 68 * 16 - 2 * 4 =
  // 1080. Cropping more than the picture holds gives a negative number, which becomes 0, as does a
  // size above INT32_MAX.
  const int64_t pixels =
      fields * ((blocksMinus1 + 1) * kMacroblockSize - kCropUnit * (cropBefore + cropAfter));
  return pixels < 0 || pixels > INT32_MAX ? 0 : static_cast<uint32_t>(pixels);
}

}  // namespace

uint32_t H264SPSInfo::Width() const {
  return valid ? Pixels(picWidthInMbsMinus1, cropLeft, cropRight, 1) : 0;
}

uint32_t H264SPSInfo::Height() const {
  // Where a picture may be coded as fields, a map unit covers two macroblock rows, so rows and
  // cropping both count double: 34 units with a crop of 2 give 2 * (544 - 4) = 1080.
  return valid ? Pixels(picHeightInMapUnitsMinus1, cropTop, cropBottom, frameMbsOnly ? 1 : 2) : 0;
}

H264SPSInfo ParseH264NalUnits(ByteSpan stream) {
  std::optional<BitReader> sps;
  for (size_t at; (at = FindBytes(stream, kH264StartCode)) != kNotFound;) {
    stream = stream.subspan(at + kH264StartCode.size());
    BitReader bits(stream, BitReader::Escaping::H264);
    const uint32_t type = bits.Bits(8) & kNalTypeMask;
    // A set behind the first slice would belong to a later picture.
    if (type == NalSlice || type == NalIdrSlice) break;
    // The copy keeps its place behind the NAL header while the search goes on, so the last set
    // before the slice is the one parsed.
    if (type == NalSPS) sps = bits;
  }
  return sps ? ParseSPS(*sps) : H264SPSInfo();
}

bool ReadsAsH264ParameterSet(ByteSpan nal) {
  BitReader bits(nal, BitReader::Escaping::H264);
  const uint32_t type = bits.Bits(8) & kNalTypeMask;
  if (type == NalPPS) return ReadsAsPPS(bits);
  if (type != NalSPS) return false;
  const H264SPSInfo info = ParseSPS(bits);
  // Almost any bytes can be read as some SPS, so a size that comes out as 0 is what rules a unit
  // out.
  return info.Width() > 0 && info.Height() > 0;
}

}  // namespace movra
