/*
 * Writes and reads the camera's motion detection, which works either on a grid of cells or on a
 * set of rectangles. The setters choose by family or camera type what to send, and each write is
 * followed by QueryMotion(), so that the host ends up with what the camera really holds. In that
 * reply motion_sw decides which of the input's parsers is used. A camera found in neither mode is
 * switched to the grid and queried again.
 */
#include <algorithm>

#include "camera/device.h"

namespace movra {
namespace {

constexpr const char* kMotionFile = "motion";

// The values of motion_sw.
enum MotionMode { kMotionOff = 0, kMotionGrid = 1, kMotionWindows = 2, kMotionOther = 3 };

// Takes the window by value, so the caller's stays as it is whatever the conversion changes.
int GetWindowSensitivity(MotionWindow window) {
  return window.sensitivity.HostToDeviceInRange(window.sensitivity.host.value, 0, kMaxSensitivity,
                                                1);
}

// The cells of the left, top, right and bottom edge, each followed by a comma.
std::string GetWindowGridRect(const MotionWindow& window) {
  std::string text;
  for (const int edge : {window.left, window.top, window.right, window.bottom}) {
    // An edge on the far border, at kCellSize * kGridCells, would fall one past the last cell; the
    // clamp puts it in the last. A negative edge goes to cell 0.
    text += std::to_string(std::clamp(edge / kCellSize, 0, kGridCells - 1)) + ",";
  }
  return text;
}

}  // namespace

SettingResult MovraDevice::SetSensitivity(BaseInput& input, int value) {
  if (CMotionMask* grid = input.GetMotionMask()) {
    // Sending motion_sw along means that a change of sensitivity also puts the camera into grid
    // mode.
    QueueSetting(kMotionFile, {{"motion_sw", kMotionGrid},
                               {"m_mask_sensitivity", grid->sensitivity.HostToDevice(value)}});
    QueryMotion();
  }
  return {};
}

SettingResult MovraDevice::SetMotionMask(BaseInput& input, std::string_view mask) {
  if (Family() != Unknown) WriteMotionMask(AsMovra(input), mask);
  return {};
}

void MovraDevice::WriteMotionMask(MovraInput& input, std::string_view mask) {
  // A PTZ camera is sent no mask, only the query below. For the others, a mask that FromString()
  // rejects ends the call with neither write nor query.
  if (cameraType != CameraPTZ) {
    CMotionMask* grid = input.GetMotionMask();
    if (!grid || !grid->FromString(mask)) return;
    URL url = MakeCgiUrl(kMotionFile);
    url.AddParam("m_mask_area_data", EncodeMotionMask(grid->bits));
    Queue(Kind::SetParameters, std::move(url));
  }
  QueryMotion();
}

SettingResult MovraDevice::SetMotionWindows(BaseInput& input, std::vector<MotionWindow>& windows) {
  switch (Family()) {
    case Family1:
    case Family2:
    case Family4:
      WriteMotionWindows(AsMovra(input), windows);
      break;
    case Family5:
      WriteMotionWindowsFamily5(AsMovra(input), windows);
      break;
    case Family3:
      IgnoreMotionWindows(AsMovra(input), windows);
      break;
    case Unknown:
      break;
  }
  return {};
}

void MovraDevice::WriteMotionWindows(MovraInput&, std::vector<MotionWindow>& windows) {
  WriteNumberedWindows(windows, WindowsInOrder);
}

void MovraDevice::WriteMotionWindowsFamily5(MovraInput&, std::vector<MotionWindow>& windows) {
  WriteNumberedWindows(windows, MotionWindowIndex);
}

// These cameras detect no motion.
void MovraDevice::IgnoreMotionWindows(MovraInput&, std::vector<MotionWindow>&) {}

// All the camera's windows are written; those the host does not use are switched off.
void MovraDevice::WriteNumberedWindows(std::vector<MotionWindow>& windows,
                                       WindowNumbering numbering) {
  // This shortens the caller's own list, which is passed by reference.
  if (windows.size() > kMaxMotionWindows) windows.resize(kMaxMotionWindows);
  URL url = MakeCgiUrl(kMotionFile);
  std::string area;
  for (int i = 0; i < kMaxMotionWindows; ++i) {
    // The numbering gets 1 for the first window and gives the number for the parameter names. The
    // rectangles in the area list keep the host's order.
    const std::string number = std::to_string(numbering(i + 1));
    const bool used = i < std::ssize(windows);
    url.AddParam("m_detect_sw" + number, used);
    if (used) url.AddParam("m_detect_sensitivity" + number, GetWindowSensitivity(windows[i]));
    // An unused window still fills its four places, so that those behind it keep their position in
    // the list.
    area += used ? GetWindowGridRect(windows[i]) : "-1,-1,-1,-1,";
  }
  area.pop_back();
  url.AddParam("m_detect_area_data", area);
  Queue(Kind::SetParameters, std::move(url));
  QueryMotion();
}

void MovraDevice::EnableMotionMask() {
  QueueSetting(kMotionFile, {{"motion_sw", kMotionGrid}});
  QueryMotion();
}

bool MovraDevice::ParseMotion(MovraInput& input, const MovraResponseMap& reply) {
  if (Family() == Unknown) return Refuse(LogError, "unknown device type");
  // Such a family counts as read successfully, whatever the reply holds.
  if (!Traits().hasMotion) {
    input.motionType = MotionNone;
    return true;
  }
  int mode = 0;
  if (!GetMapValueInt(mode, reply, "motion_sw")) return Refuse(LogError, "could not get motion_sw");
  switch (mode) {
    case kMotionOff:
    case kMotionOther:
      Log(LogWarning, "enabling motion mask");
      // The reply to the query queued in here brings the mask itself, so there is nothing to parse
      // yet.
      EnableMotionMask();
      return true;
    case kMotionGrid:
      return input.ParseMotionMask(reply);
    case kMotionWindows:
      return Family() == Family5 ? input.ParseMotionWindowsFamily5(reply)
                                 : input.ParseMotionWindows(reply);
    default:
      return Refuse(LogError, "invalid motion_sw value");
  }
}

}  // namespace movra
