#pragma once

#include <cstdint>
#include <string_view>

#include "platform/bytes.h"

namespace movra {

inline constexpr std::string_view kH264StartCode{"\0\0\0\1", 4};

// The low five bits of a NAL unit's first byte: ITU-T H.264 Table 7-1 and RFC 6184 5.2.
inline constexpr uint8_t kNalTypeMask = 0x1F;
enum NalType : uint8_t {
  NalUnspecified = 0,
  NalSlice = 1,
  NalIdrSlice = 5,
  NalSEI = 6,
  NalSPS = 7,
  NalPPS = 8,
  NalAccessUnitDelimiter = 9,
  NalStapA = 24,
  NalStapB = 25,
  NalFuA = 28,
  NalFuB = 29,
};

// The fields of a sequence parameter set that give the picture size.
struct H264SPSInfo {
  // In pixels, with the crop unit of 4:2:0. 0 if the fields make no picture.
  uint32_t Width() const;
  uint32_t Height() const;

  bool valid = false;  // the fields were reached
  uint32_t picWidthInMbsMinus1 = 0;
  uint32_t picHeightInMapUnitsMinus1 = 0;
  bool frameMbsOnly = false;
  uint32_t cropLeft = 0;
  uint32_t cropRight = 0;
  uint32_t cropTop = 0;
  uint32_t cropBottom = 0;
};

// Reads the last sequence parameter set before the first slice of a stream of NAL units, each
// behind a four-byte start code.
H264SPSInfo ParseH264NalUnits(ByteSpan stream);

// Whether a unit of either type is one that a decoder could take: an SPS whose fields make a
// picture, a PPS whose fields up to its flags are in range and whole.
bool ReadsAsH264ParameterSet(ByteSpan nal);

}  // namespace movra
