#pragma once

#include <optional>
#include <span>

// The sizes and frame rates that the cameras offer, with their codes, for both reading and writing.
namespace movra {

struct PictureSize {
  bool operator==(const PictureSize&) const = default;

  int width = 0;
  int height = 0;
};

// A size's code is its position. A list is empty if the aspect does not offer the codec.
using SizeList = std::span<const PictureSize>;

SizeList SizesFamily134(bool jpeg, int aspect);
SizeList SizesFamily2(bool jpeg, int aspect);
SizeList SizesFamily5(bool jpeg, int aspect, bool ntsc);

// The aspect modes of Family5.
enum AspectMode { kModeWide = 0, kModeStandard = 1, kModeJpegOnly = 2, kModeH264Only = 3 };

// Frame rates with consecutive codes. The host is offered a fractional rate rounded up.
struct RateTable {
  bool HasCode(int code) const;

  // Rounded down. A code outside the table counts as the nearest inside.
  int RateOf(int code) const;

  // Empty if the rate is not on offer.
  std::optional<int> CodeOf(int rate) const;

  int firstCode;
  std::span<const float> rates;
};

RateTable RatesFamily134(bool jpeg, bool ntsc);
RateTable RatesFamily2(bool jpeg, bool ntsc);
RateTable RatesFamily5(bool jpeg, bool ntsc);

// Family2 and Family5 keep the settings of both codecs side by side.
struct CodecKeys {
  const char* width;
  const char* height;
  const char* sizeCode;
  const char* rate;
  const char* quality;
};

const CodecKeys& KeysOf(bool jpeg);

}  // namespace movra
