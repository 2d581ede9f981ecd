#include "camera/motion_codec.h"

#include <cstdlib>

#include "host/packets.h"
#include "text/strings.h"

namespace movra {
namespace {

constexpr size_t kGridBytes = kGridCells * kGridCells / 8;
constexpr size_t kTextLength = 2 * kGridBytes;
constexpr size_t kDigitsPerWord = 8;

}  // namespace

bool DecodeMotionMask(std::string text, CMask& mask) {
  if (text.empty()) text.assign(kTextLength, '_');
  if (text.size() != kTextLength) {
    HostLog(LogError, "incorrect motion mask length");
    return false;
  }
  ByteWriter writer(mask.bits);
  for (size_t pos = 0; pos < kTextLength; pos += kDigitsPerWord) {
    writer.U32(~std::strtoul(text.substr(pos, kDigitsPerWord).c_str(), nullptr, 16));
  }
  return true;
}

std::string EncodeMotionMask(ByteSpan bits) {
  uint8_t inverted[kGridBytes];
  ByteReader reader(bits);
  for (uint8_t& byte : inverted) byte = ~reader.U8();
  return BytesToHex(inverted);
}

int MotionWindowIndex(int i) {
  constexpr int kNumbers[kMaxMotionWindows] = {1, 2, 6, 7, 11};
  return i >= 1 && i <= kMaxMotionWindows ? kNumbers[i - 1] : -1;
}

}  // namespace movra
