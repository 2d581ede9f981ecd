#include "device/mask.h"

#include "platform/bytes.h"

namespace movra {

void CMask::SetSize(uint32_t newRows, uint32_t newCols) {
  rows = newRows;
  cols = newCols;
  Allocate(size_t{rows} * BytesPerRow());
}

std::string CMask::ToString() const {
  std::string text;
  ByteReader reader(bits);
  // The host expects zero fill even when the bytes divide into whole groups.
  for (size_t group = 0; group <= bits.size() / 3; ++group) {
    uint32_t value = 0;
    for (int i = 0; i < 3; ++i) value = value << 8 | reader.U8();
    for (int shift = 18; shift >= 0; shift -= 6)
      text += static_cast<char>(' ' + (value >> shift & 63));
  }
  return text;
}

bool CMask::FromString(std::string_view text) {
  if (text.size() / 4 * 3 < size_t{rows} * BytesPerRow()) return false;
  Allocate(text.size() * 3 / 4);
  ByteWriter writer(bits);
  for (; text.size() >= 4; text.remove_prefix(4)) {
    const auto at = [&](size_t i) -> uint32_t { return static_cast<uint8_t>(text[i] - ' '); };
    writer.U8(at(0) << 2 | at(1) >> 4).U8(at(1) << 4 | at(2) >> 2).U8(at(2) << 6 | at(3));
  }
  return true;
}

}  // namespace movra
