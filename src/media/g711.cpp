/*
 * Converts audio between 16-bit linear samples, A-law and mu-law, one value or one buffer at a
 * time. Both encoders split a magnitude into segment and mantissa and share the packing, while the
 * decoders undo the inverted bits and rebuild the magnitude. Between the two laws, one code's
 * magnitude is mapped straight to the other's, without a linear sample in between. The buffer
 * functions run one common loop around the single-value ones.
 */
#include "media/g711.h"

#include <algorithm>
#include <array>
#include <bit>

namespace movra {
namespace {

// A code is a sign bit, a three-bit segment and a four-bit mantissa, with some bits inverted.
constexpr int kPositive = 0x80;
constexpr int kMagnitudeMask = 0x7F;
constexpr int kMantissaMask = 0x0F;
constexpr int kALawInverted = 0x55;
constexpr int kMuLawInverted = 0x7F;

constexpr unsigned kMuLawBias = 132;
// Without this limit 32767 + 132 = 32899 would give segment 8, which runs into the sign bit.
constexpr unsigned kMuLawClip = 32512;

// The complement takes -32768 to 32767, which still fits segment 7, and -1 to 0, so the codes of 0
// and -1 differ only in their sign bit.
unsigned MagnitudeOf(int16_t sample) { return sample < 0 ? ~sample : sample; }

int SegmentOf(unsigned magnitude) { return static_cast<int>(std::bit_width(magnitude >> 8)); }

uint8_t MakeCode(int16_t sample, int segment, unsigned mantissa, int inverted) {
  return ((sample >= 0 ? kPositive : 0) | segment << 4 | (mantissa & kMantissaMask)) ^ inverted;
}

// G.711 Tables 3 and 4, as the ranges in which they are linear.
constexpr int MuLawMagnitudeOf(int aLaw) {
  if (aLaw <= 7) return 2 * aLaw + 1;
  if (aLaw <= 23) return aLaw + 8;
  if (aLaw <= 31) return aLaw / 2 + 20;
  if (aLaw <= 44) return aLaw + 4;
  if (aLaw <= 46) return aLaw + 3;
  if (aLaw <= 62) return aLaw + 2;
  if (aLaw <= 78) return aLaw + 1;
  return aLaw;
}

int ALawMagnitudeOf(int muLaw) {
  // No exact inverse of MuLawMagnitudeOf, which merges some steps: A-law 44 and 45 both become 48,
  // and 48 comes back as 45.
  if (muLaw <= 15) return muLaw / 2;
  if (muLaw <= 32) return muLaw - 8;
  if (muLaw <= 35) return 2 * muLaw - 40;
  if (muLaw <= 47) return muLaw - 4;
  if (muLaw == 48) return 45;
  if (muLaw <= 63) return muLaw - 2;
  if (muLaw <= 79) return muLaw - 1;
  return muLaw;
}

// Every audio sample of every camera passes through this one.
constexpr auto kALawToMuLaw = [] {
  std::array<uint8_t, 256> table{};
  for (int code = 0; code < 256; ++code) {
    const int magnitude = MuLawMagnitudeOf((code & kMagnitudeMask) ^ kALawInverted);
    table[code] = ((code & kPositive) | magnitude) ^ kMuLawInverted;
  }
  return table;
}();

template <auto kConvert, typename To, typename From>
int ConvertAll(To* dst, const From* src, size_t srcBytes) {
  // An odd last byte of 16-bit input is left out.
  const size_t count = srcBytes / sizeof(From);
  // Going upwards, each code is read before it is overwritten, which lets `dst` be `src` where
  // both elements have the same size.
  for (size_t i = 0; i < count; ++i) dst[i] = kConvert(src[i]);
  return static_cast<int>(count * sizeof(To));
}

}  // namespace

uint8_t LinearToALaw(int16_t sample) {
  const unsigned magnitude = MagnitudeOf(sample);
  const int segment = SegmentOf(magnitude);
  // Segments 0 and 1 have the same step of 16, hence the same shift. 1000 lies in segment 2 with
  // mantissa 15, which gives 0xFA.
  return MakeCode(sample, segment, magnitude >> (std::max(segment, 1) + 3), kALawInverted);
}

int16_t ALawToLinear(uint8_t code) {
  const int bits = (code & kMagnitudeMask) ^ kALawInverted;
  const int segment = bits >> 4;
  // The 8 is half a step, so the result lies mid-interval: 0xFA gives (248 + 256) << 1 = 1008.
  int magnitude = ((bits & kMantissaMask) << 4) + 8;
  if (segment > 0) magnitude = (magnitude + 0x100) << (segment - 1);
  return static_cast<int16_t>(code & kPositive ? magnitude : -magnitude);
}

uint8_t LinearToMuLaw(int16_t sample) {
  // With the bias the leading one is at bit 7 or above, so the shift by segment + 3 leaves it at
  // bit 4, where MakeCode masks it off. 1000 becomes 1132: segment 3, mantissa 1, code 0xCE.
  const unsigned biased = std::min(MagnitudeOf(sample) + kMuLawBias, kMuLawClip);
  const int segment = SegmentOf(biased);
  return MakeCode(sample, segment, biased >> (segment + 3), kMuLawInverted);
}

int16_t MuLawToLinear(uint8_t code) {
  const int bits = (code & kMagnitudeMask) ^ kMuLawInverted;
  // The bias restores the leading one and adds half a step: 0xCE gives (8 + 132) << 3 = 1120, and
  // less 132 that is 988.
  const unsigned biased = (((bits & kMantissaMask) << 3) + kMuLawBias) << (bits >> 4);
  const int magnitude = static_cast<int>(biased - kMuLawBias);
  return static_cast<int16_t>(code & kPositive ? magnitude : -magnitude);
}

uint8_t ALawToMuLaw(uint8_t code) { return kALawToMuLaw[code]; }

uint8_t MuLawToALaw(uint8_t code) {
  const int magnitude = ALawMagnitudeOf((code & kMagnitudeMask) ^ kMuLawInverted);
  return ((code & kPositive) | magnitude) ^ kALawInverted;
}

int ConvertLinearToALaw(uint8_t* dst, const int16_t* src, size_t srcBytes) {
  return ConvertAll<LinearToALaw>(dst, src, srcBytes);
}

int ConvertALawToLinear(int16_t* dst, const uint8_t* src, size_t count) {
  return ConvertAll<ALawToLinear>(dst, src, count);
}

int ConvertLinearToMuLaw(uint8_t* dst, const int16_t* src, size_t srcBytes) {
  return ConvertAll<LinearToMuLaw>(dst, src, srcBytes);
}

int ConvertMuLawToLinear(int16_t* dst, const uint8_t* src, size_t count) {
  return ConvertAll<MuLawToLinear>(dst, src, count);
}

int ConvertALawToMuLaw(uint8_t* dst, const uint8_t* src, size_t count) {
  return ConvertAll<ALawToMuLaw>(dst, src, count);
}

int ConvertMuLawToALaw(uint8_t* dst, const uint8_t* src, size_t count) {
  return ConvertAll<MuLawToALaw>(dst, src, count);
}

}  // namespace movra
