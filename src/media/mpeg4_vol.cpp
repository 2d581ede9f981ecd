/*
 * Reads the bit fields of a video object layer header in order, as earlier flags decide which
 * later ones are present. It returns early, with what it has, at a layer it does not read further.
 */
#include "media/mpeg4_vol.h"

#include <algorithm>
#include <bit>

#include "media/bit_reader.h"

namespace movra {
namespace {

constexpr uint32_t kFineGranularityScalable = 18;
constexpr uint32_t kExtendedAspectRatio = 15;
constexpr uint32_t kShapeRectangular = 0;
constexpr uint32_t kShapeGrayscale = 3;
constexpr int kVbvParameterBits = 79;
constexpr int kSizeBits = 13;

uint32_t BitsAfterMarker(BitReader& bits, int count) {
  bits.Skip(1);
  return bits.Bits(count);
}

}  // namespace

MPEG4VOLInfo ParseMPEG4VOL(ByteSpan vol) {
  MPEG4VOLInfo info;
  BitReader bits(ByteReader(vol).Skip(kMPEG4StartCodeSize).Rest());
  bits.Skip(1);  // random_accessible_vol
  if (bits.Bits(8) == kFineGranularityScalable) return info;

  uint32_t version = 0;
  if (bits.Flag()) {  // is_object_layer_identifier
    version = bits.Bits(4);
    bits.Skip(3);  // video_object_layer_priority
  }
  if (bits.Bits(4) == kExtendedAspectRatio) bits.Skip(16);  // par_width, par_height

  if (bits.Flag()) {  // vol_control_parameters
    bits.Skip(3);     // chroma_format, low_delay
    if (bits.Flag()) bits.Skip(kVbvParameterBits);
  }
  const uint32_t shape = bits.Bits(2);
  // Without an identifier `version` is still 0, so a grayscale layer stops here too.
  if (shape == kShapeGrayscale && version != 1) return info;

  info.vopTimeIncrementResolution = BitsAfterMarker(bits, 16);
  // The bits that hold values below the resolution: 30 gives bit_width(29), which is 5. Raising 0
  // and 1 to 2 keeps the subtraction from wrapping and the result at 1 or more.
  info.timeIncrementBits = std::bit_width(std::max(info.vopTimeIncrementResolution, 2u) - 1);
  if (BitsAfterMarker(bits, 1)) {  // fixed_vop_rate
    info.fixedVopTimeIncrement = bits.Bits(static_cast<int>(info.timeIncrementBits));
  }
  if (shape != kShapeRectangular) return info;

  info.width = BitsAfterMarker(bits, kSizeBits);
  info.height = BitsAfterMarker(bits, kSizeBits);
  return info;
}

}  // namespace movra
