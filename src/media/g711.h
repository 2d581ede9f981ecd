#pragma once

#include <cstddef>
#include <cstdint>

// ITU-T G.711: 16-bit linear samples, A-law codes and mu-law codes.
namespace movra {

uint8_t LinearToALaw(int16_t sample);
int16_t ALawToLinear(uint8_t code);
uint8_t LinearToMuLaw(int16_t sample);
int16_t MuLawToLinear(uint8_t code);
uint8_t ALawToMuLaw(uint8_t code);
uint8_t MuLawToALaw(uint8_t code);

// Each takes the size of `src` in bytes and returns the bytes written.
int ConvertLinearToALaw(uint8_t* dst, const int16_t* src, size_t srcBytes);
int ConvertALawToLinear(int16_t* dst, const uint8_t* src, size_t count);
int ConvertLinearToMuLaw(uint8_t* dst, const int16_t* src, size_t srcBytes);
int ConvertMuLawToLinear(int16_t* dst, const uint8_t* src, size_t count);

// Likewise. `dst` may be `src`.
int ConvertALawToMuLaw(uint8_t* dst, const uint8_t* src, size_t count);
int ConvertMuLawToALaw(uint8_t* dst, const uint8_t* src, size_t count);

}  // namespace movra
