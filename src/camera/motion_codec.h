#pragma once

#include <string>

#include "device/mask.h"
#include "device/windows.h"
#include "platform/bytes.h"

// The cameras detect motion on a square grid, cell by cell or in windows made of whole cells.
namespace movra {

inline constexpr int kGridCells = 16;  // each way
inline constexpr int kCellSize = kFullPicture / kGridCells;
inline constexpr int kMaxMotionWindows = 5;
inline constexpr int kMaxSensitivity = 8;

// The camera's text is 64 hexadecimal digits with every bit inverted. An empty text sets every
// cell. False, after a log line, for any other length.
bool DecodeMotionMask(std::string text, CMask& mask);

// `bits` holds at least the grid's bytes.
std::string EncodeMotionMask(ByteSpan bits);

// Gives the camera's number of the i-th window, both from 1.
using WindowNumbering = int (*)(int i);

constexpr int WindowsInOrder(int i) { return i; }

// The numbering of Family5; -1 beyond its windows.
int MotionWindowIndex(int i);

}  // namespace movra
