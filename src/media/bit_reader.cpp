#include "media/bit_reader.h"

namespace movra {
namespace {

constexpr uint8_t kEmulationPreventionByte = 0x03;
constexpr int kMaxGolombZeros = 32;

}  // namespace

bool BitReader::Flag() {
  if (bitsLeft == 0) {
    current = bytes.U8();
    if (escaping == Escaping::H264 && zeroRun >= 2 && current == kEmulationPreventionByte) {
      current = bytes.U8();
      zeroRun = 0;
    }
    zeroRun = current == 0 ? zeroRun + 1 : 0;
    bitsLeft = 8;
  }
  return current >> --bitsLeft & 1;
}

uint32_t BitReader::Bits(int count) {
  uint32_t value = 0;
  while (count-- > 0) value = value << 1 | Flag();
  return value;
}

void BitReader::Skip(int count) {
  while (count-- > 0) Flag();
}

uint32_t BitReader::UnsignedGolomb() {
  int zeros = 0;
  while (!Flag() && zeros < kMaxGolombZeros) ++zeros;
  return static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + Bits(zeros));
}

int64_t BitReader::SignedGolomb() {
  const int64_t code = UnsignedGolomb();
  return code % 2 == 1 ? (code + 1) / 2 : -code / 2;
}

bool BitReader::FindNextStartCode() {
  const size_t at = FindBytes(bytes.Rest(), kStartCodePrefix);
  if (at == kNotFound) return false;
  bytes.Skip(at);
  bitsLeft = 0;
  return true;
}

}  // namespace movra
