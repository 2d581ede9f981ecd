#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/bytes.h"

// What RFC 2435 leaves out of a JPEG image, for the receiver to put back.
namespace movra {

// In zig-zag order.
using JPEGQuantTable = std::array<uint8_t, 64>;

inline constexpr size_t kMaxJPEGHeaderSize = 611;
inline constexpr uint32_t kJPEGBlockSize = 8;

// RFC 2435 Appendix A: the tables of a quality factor, which is limited to 1 to 99.
void MakeJPEGQuantTables(int q, JPEGQuantTable& luma, JPEGQuantTable& chroma);

// RFC 2435 Appendix B: all that stands before the scan data. `type` is that of the payload header;
// a `restartInterval` of 0 means none. Returns the bytes written.
size_t MakeJPEGHeaders(std::span<uint8_t, kMaxJPEGHeaderSize> out, uint32_t type,
                       uint32_t widthBlocks, uint32_t heightBlocks, const JPEGQuantTable& luma,
                       const JPEGQuantTable& chroma, uint16_t restartInterval);

}  // namespace movra
