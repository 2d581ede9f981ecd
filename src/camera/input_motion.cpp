#include "camera/input.h"
#include "host/packets.h"
#include "platform/saturate.h"

namespace movra {

bool MovraInput::ParseMotionMask(const MovraResponseMap& reply) {
  CMotionMask& mask = CreateMotionMask(kGridCells, kGridCells);
  mask.sensitivity.inverted = true;
  int sensitivity = 0;
  std::string text;
  if (!GetMapValueInt(sensitivity, reply, "m_mask_sensitivity") ||
      !GetMapValue(text, reply, "m_mask_area_data")) {
    return Refuse("could not get motion mask settings");
  }
  mask.sensitivity.SetDeviceValue(sensitivity, 0, kMaxSensitivity, 1);
  if (DecodeMotionMask(text, mask)) return true;
  HostLog(LogWarning, "%s motion mask conversion failed", host.c_str());
  return false;
}

bool MovraInput::ParseMotionWindows(const MovraResponseMap& reply) {
  return ReadMotionWindows(reply, WindowsInOrder);
}

bool MovraInput::ParseMotionWindowsFamily5(const MovraResponseMap& reply) {
  return ReadMotionWindows(reply, MotionWindowIndex);
}

bool MovraInput::ReadMotionWindows(const MovraResponseMap& reply, WindowNumbering numbering) {
  SetMotionWindowMode(true, kMaxMotionWindows);
  std::string text;
  if (!GetMapValue(text, reply, "m_detect_area_data"))
    return Refuse("could not get motion window data");

  const auto corners = Tokenize(text, ",");
  for (int i = 0; i < std::ssize(corners) / 4; ++i) {
    const std::string number = std::to_string(numbering(i + 1));
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0, on = 0, sensitivity = 0;
    if (FromString(x1, corners[4 * i]) && FromString(y1, corners[4 * i + 1]) &&
        FromString(x2, corners[4 * i + 2]) && FromString(y2, corners[4 * i + 3]) &&
        GetMapValueInt(on, reply, "m_detect_sw" + number) &&
        GetMapValueInt(sensitivity, reply, "m_detect_sensitivity" + number)) {
      AddCameraMotionWindow(y1, x1, x2, y2, sensitivity, on);
    }
  }
  return true;
}

// The corners are cells, both inside the window.
void MovraInput::AddCameraMotionWindow(int y1, int x1, int x2, int y2, int sensitivity, int on) {
  if (on != 1 || (x1 == -1 && y1 == -1 && x2 == -1 && y2 == -1)) return;
  const auto edge = [](int64_t cell) { return SaturateToInt(cell * kCellSize); };
  MotionWindow window{.include = true};
  window.SetRect(edge(y1), edge(x1), edge(int64_t{x2} + 1), edge(int64_t{y2} + 1));
  window.sensitivity.SetDeviceValue(SaturateToInt(int64_t{sensitivity} + 1), 1, kMaxSensitivity + 1,
                                    1);
  AddMotionWindow(window);
}

}  // namespace movra
