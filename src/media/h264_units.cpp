/*
 * Finds the start codes that separate H.264 units, trims the zeros in front of them and gathers
 * fragments into one buffer, of which Add() returns a view once the last has come.
 */
#include "media/h264_units.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace movra {

// Every parameter set is searched, and memchr() is much faster than a search for the whole
// pattern: its last byte is as rare as any other.
size_t FindH264StartCode(ByteSpan data, size_t from) {
  constexpr size_t kLast = kH264StartCodePrefix.size() - 1;
  // Starting two bytes on keeps both looks back at or after `from`.
  for (size_t at = from + kLast; at < data.size(); ++at) {
    const void* found =
        std::memchr(data.data() + at, kH264StartCodePrefix[kLast], data.size() - at);
    if (!found) return kNotFound;
    at = static_cast<const uint8_t*>(found) - data.data();
    // For 00 00 00 01 the 1 is at index 3 and the result is 1; H264UnitEnd() gives the extra zero
    // to the start code.
    if (data[at - 1] == 0 && data[at - 2] == 0) return at - kLast;
  }
  return kNotFound;
}

size_t H264UnitEnd(ByteSpan data, size_t begin, size_t startCode) {
  while (startCode > begin && data[startCode - 1] == 0) --startCode;
  return startCode;
}

ByteSpan H264JoinedUnitFragments::Add(uint8_t nalHeader, bool first, bool last, ByteSpan data) {
  const uint8_t fragmentType = nalHeader & kNalTypeMask;
  givenUp = 0;
  if (first) {
    length = 0;
    type = fragmentType;
    gathering = true;
  } else if (!gathering || fragmentType != type) {
    // What is gathered stays, so fragments of another type may come in between.
    return {};
  }
  try {
    const MutableByteSpan room = unit.Bytes();
    gathering = length + (first ? 1 : 0) + data.size() <= room.size();
    if (gathering) {
      if (first) room[length++] = nalHeader;
      std::ranges::copy(data, room.begin() + length);
      length += data.size();
    }
  } catch (const std::bad_alloc&) {
    gathering = false;
  }
  if (!gathering) {
    givenUp = length + data.size();
    Clear();
    return {};
  }
  if (!last) return {};
  gathering = false;
  // The room is kept, as the caller still reads from it.
  return unit.Bytes().first(length);
}

void H264JoinedUnitFragments::Clear() {
  gathering = false;
  unit.Release();
}

}  // namespace movra
