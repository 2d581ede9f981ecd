#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/bytes.h"

namespace movra {

// The prefix and the byte that says what follows.
inline constexpr size_t kMPEG4StartCodeSize = 4;

// Fields that the parser did not reach are 0.
struct MPEG4VOLInfo {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t vopTimeIncrementResolution = 0;
  uint32_t fixedVopTimeIncrement = 0;
  uint32_t timeIncrementBits = 0;
};

// Reads a video object layer header (ISO/IEC 14496-2 6.2.3), given with its start code. Only a
// rectangular layer has a size.
MPEG4VOLInfo ParseMPEG4VOL(ByteSpan vol);

}  // namespace movra
