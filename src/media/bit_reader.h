#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/bytes.h"

namespace movra {

// What every unit of an MPEG-4 Visual stream begins with.
inline constexpr std::string_view kStartCodePrefix{"\0\0\1", 3};

// Reads the fields of a video header, most significant bit first. Bits past the end read as zero
// and make Ok() false for good.
class BitReader {
 public:
  enum class Escaping {
    None,
    H264,  // ITU-T H.264 7.4.1: a byte 03 behind two zero bytes is not data
  };

  explicit BitReader(ByteSpan data, Escaping escaping = Escaping::None)
      : bytes(data), escaping(escaping) {}

  bool Flag();

  // At most 32.
  uint32_t Bits(int count);
  void Skip(int count);

  // The Exp-Golomb codes ue(v) and se(v) of ITU-T H.264 9.1.
  uint32_t UnsignedGolomb();
  int64_t SignedGolomb();

  // Moves to the next start code prefix among the bytes not yet begun. False, without moving, if
  // there is none.
  bool FindNextStartCode();

  bool Ok() const { return bytes.Ok(); }

 private:
  ByteReader bytes;
  Escaping escaping;
  uint8_t current = 0;
  int bitsLeft = 0;    // of `current`
  size_t zeroRun = 0;  // zero bytes in a row, up to `current`
};

}  // namespace movra
