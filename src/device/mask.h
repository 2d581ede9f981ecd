#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "device/scaled_value.h"

namespace movra {

// A grid of cells, row after row, eight to a byte with the first in the top bit.
class CMask {
 public:
  // `cols` must be a multiple of 8.
  CMask(uint32_t rows, uint32_t cols) { SetSize(rows, cols); }

  // Clears the grid.
  void SetSize(uint32_t newRows, uint32_t newCols);
  void Allocate(size_t size) { bits.assign(size, 0); }
  void Free() { bits.clear(); }
  void ClearAll() { std::ranges::fill(bits, 0); }

  // These throw std::out_of_range outside the buffer.
  uint8_t GetByte(size_t index) const { return bits.at(index); }
  void SetByte(size_t index, uint8_t value) { bits.at(index) = value; }
  bool IsSet(uint32_t row, uint32_t col) const { return bits.at(ByteOf(row, col)) & BitOf(col); }
  void SetBit(uint32_t row, uint32_t col) { bits.at(ByteOf(row, col)) |= BitOf(col); }
  void ClearBit(uint32_t row, uint32_t col) { bits.at(ByteOf(row, col)) &= ~BitOf(col); }

  // The host's text form: six bits to a character, counted from the blank.
  std::string ToString() const;

  // False, with the grid unchanged, if the text is too short to give every cell.
  bool FromString(std::string_view text);

  uint32_t BytesPerRow() const { return cols / 8; }

  uint32_t rows = 0;
  uint32_t cols = 0;
  std::vector<uint8_t> bits;  // longer than the grid after FromString()

 private:
  size_t ByteOf(uint32_t row, uint32_t col) const { return size_t{row} * BytesPerRow() + col / 8; }
  static uint8_t BitOf(uint32_t col) { return 0x80 >> col % 8; }
};

// The cells in which motion counts.
class CMotionMask : public CMask {
 public:
  using CMask::CMask;

  ScaledValue sensitivity{1, 10, 1, -1};
};

}  // namespace movra
