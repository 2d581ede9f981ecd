#pragma once

#include <cstddef>

#include "media/depacketizer.h"

namespace movra {

// Turns the payloads of RFC 2435 into whole JPEG images, from SOI to EOI. The first packet of an
// image drops whatever the frame held, damaged or not. A rejected packet leaves the frame as it is.
class JPEGDepacketizer : public BaseDepacketizer {
 public:
  explicit JPEGDepacketizer(size_t frameBufferSize)
      : BaseDepacketizer(frameBufferSize, CodecJPEG) {}

  void Reset() override;
  bool AddPacket(const RTPPacket& packet) override;
  bool StartsFrame(const RTPPacket& packet) const override;

 private:
  void EndImage();

  size_t headerLength = 0;  // 0 unless the first packet of the current image was taken
};

}  // namespace movra
