#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/bytes.h"

// Base64 with the alphabet of RFC 4648. Every form returns the size written. Given a null `dest` it
// returns the size needed instead; given too small a one it writes nothing and returns 0.
namespace movra {

enum Base64Result : uint32_t {
  Base64Ok = 0,
  Base64InsufficientBuffer = 1,
  Base64TruncatedInput = 2,
  Base64DataError = 3,
};

// The encoder's line length, in the low four bits of the flags.
inline constexpr uint32_t Base64LineLenParam = 0;  // `lineLength`; 64 if that is negative
inline constexpr uint32_t Base64LineLenNone = 1;
inline constexpr uint32_t Base64LineLen64 = 2;
inline constexpr uint32_t Base64LineLen76 = 3;

// What the decoder refuses instead of skipping.
inline constexpr uint32_t Base64StopOnUnknownChar = 0x100;
inline constexpr uint32_t Base64StopOnUnexpectedWhitespace = 0x200;

size_t Base64Encode(ByteSpan src, std::span<char> dest);

// Breaks lines with CR LF. `result` may be null.
size_t Base64EncodeEx(ByteSpan src, std::span<char> dest, uint32_t flags, int lineLength,
                      Base64Result* result);

// Ends at the first padded group, and drops a last group that is incomplete. `dest` must hold the
// most that a text of this length can yield.
size_t Base64Decode(std::string_view src, MutableByteSpan dest);

// `badChar` gets the character that stopped the decoder. It and `result` may be null.
size_t Base64DecodeEx(std::string_view src, MutableByteSpan dest, uint32_t flags,
                      const char** badChar, Base64Result* result);

// Empty for an unknown code.
const char* Base64GetErrorString(uint32_t code);
size_t Base64GetErrorStringLength(uint32_t code);

}  // namespace movra
