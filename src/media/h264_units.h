#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "media/h264_sps.h"
#include "platform/bytes.h"
#include "platform/pooled_buffer.h"

namespace movra {

// ITU-T H.264 7.4.1: emulation prevention keeps these bytes, which begin a start code (B.1.2), out
// of every unit.
inline constexpr std::string_view kH264StartCodePrefix{"\0\0\1", 3};

// The first start code that begins at or after `from`, or kNotFound.
size_t FindH264StartCode(ByteSpan data, size_t from = 0);

// Where the unit that begins at `begin` ends, in front of the start code at `startCode`: no unit
// ends in a zero byte, and those there belong to the start code.
size_t H264UnitEnd(ByteSpan data, size_t begin, size_t startCode);

// Calls `take` with each unit between start codes, or with all of `units` if it holds none.
template <typename Take>
void ForEachH264Unit(ByteSpan units, Take take) {
  for (size_t begin = 0;;) {
    const size_t code = FindH264StartCode(units, begin);
    if (code == kNotFound) {
      if (begin < units.size()) take(units.subspan(begin));
      return;
    }
    if (const size_t end = H264UnitEnd(units, begin, code); end > begin) {
      take(units.subspan(begin, end - begin));
    }
    begin = code + kH264StartCodePrefix.size();
  }
}

// Some cameras send a key picture's units as one: behind start codes where a unit should begin, or
// under the header of a parameter set. Only a unit of those types is split where start codes occur.
// In any other, as in an SEI whose metadata writer leaves out emulation prevention, they are the
// unit's own bytes. Type 0 is what a unit behind a start code begins with (ITU-T H.264 Table 7-1
// leaves it unspecified).
inline bool CanJoinH264Units(uint8_t nalType) {
  return nalType == NalUnspecified || nalType == NalSPS || nalType == NalPPS;
}

// Calls `take` with each of the units that a camera may have joined into `nal`, or with `nal`
// itself. Each is one byte long at least.
template <typename Take>
void ForEachJoinedH264Unit(ByteSpan nal, Take take) {
  if (nal.empty()) return;
  if (!CanJoinH264Units(nal[0] & kNalTypeMask)) return take(nal);
  ForEachH264Unit(nal, [&](ByteSpan unit) {
    // A set split off others may be a part of another unit, and is taken only if it reads as one.
    const uint8_t type = unit[0] & kNalTypeMask;
    const bool set = type == NalSPS || type == NalPPS;
    if (!set || unit.size() == nal.size() || ReadsAsH264ParameterSet(unit)) take(unit);
  });
}

// Gathers a fragmented unit of a type in which units can be joined from its own fragments (RFC
// 6184 5.8), as some cameras interleave them with another unit's. A key picture joined into one
// unit takes the room of a frame while it comes, so that room is shared as the frames' is.
class H264JoinedUnitFragments {
 public:
  // Larger units are not gathered.
  explicit H264JoinedUnitFragments(size_t maxUnitSize) : unit(maxUnitSize) {}

  // The whole unit, from its header on, once its last fragment came, else empty. Also empty for a
  // unit whose first fragment did not come, that another's first fragment cut short, or that grew
  // past the largest. It stays valid until the next call.
  ByteSpan Add(uint8_t nalHeader, bool first, bool last, ByteSpan data);

  // Also gives up the room.
  void Clear();

  // How much of a unit the last call gave up as it grew past the largest, or 0.
  size_t GivenUp() const { return givenUp; }

 private:
  bool gathering = false;
  size_t givenUp = 0;
  uint8_t type = 0;  // in the headers of the unit's fragments
  size_t length = 0;
  PooledBuffer unit;
};

}  // namespace movra
