#pragma once

#include <tinyxml.h>

#include <array>
#include <optional>

#include "device/scaled_value.h"

namespace movra {

// A rectangle by its corner and size.
struct Rect {
  // From the attributes Left, Top, Width and Height; empty unless all four are there.
  static std::optional<Rect> ReadXml(const TiXmlElement* element);
  void WriteXml(TiXmlElement& parent, const char* name) const;
  bool operator==(const Rect&) const = default;

  int top = 0;
  int left = 0;
  int width = 0;
  int height = 0;
};

// Host coordinates of motion and crop windows run from 0 to this.
inline constexpr int kFullPicture = 10000;

// A rectangle in which motion counts or, if it is not an include window, is ignored.
struct MotionWindow {
  void SetRect(int newTop, int newLeft, int newRight, int newBottom);
  void GetRect(int& topOut, int& leftOut, int& rightOut, int& bottomOut) const;

  // False, with the window unchanged, if a required attribute is missing.
  bool ReadXml(const TiXmlElement& motion);
  void WriteXml(TiXmlElement& channel) const;

  bool include = false;
  ScaledValue percentage{1, 100, 1, 0};  // how much of the window must change
  ScaledValue sensitivity{1, 100, 1, 0};
  int top = 0;
  int bottom = 0;
  int left = 0;
  int right = 0;
};

// The part of the picture that the camera hides, in pixels of the largest resolution.
struct PrivacyWindow {
  void Set(const Rect& newRect) { rect = newRect; }
  const Rect& Get() const { return rect; }
  bool Equals(const Rect& other) const { return rect == other; }
  void WriteXml(TiXmlElement& input) const { rect.WriteXml(input, "Mask"); }

  Rect rect;
};

// The part of the picture that the camera sends.
struct CropWindow {
  // One scale each for top, left, width and height.
  using Scales = std::array<ValueRange, 4>;

  CropWindow();

  // Takes the host's ranges and selects the whole picture.
  void Init(const Scales& host);
  void SetHostRanges(const Scales& host);
  void SetHostValues(const Rect& values, bool snap);
  Rect GetHostValues() const;
  Rect GetDeviceValues() const;
  bool DiffersHost(const Rect& values) const { return values != GetHostValues(); }
  void HostToDevice(const Rect& values);

  // HostToDevice(), then one step back where rounding took the window over the sensor's edge.
  void SetHostClamped(const Rect& values);

  // Takes the camera's ranges and values. Returns the host's height.
  int SetDeviceValues(const Scales& device);

  // The same for a camera that reports no maximum: the sensor's size stands in for it.
  void SetDeviceRanges(const Scales& device);

  ScaledValue top;
  ScaledValue left;
  ScaledValue width;
  ScaledValue height;
  int sensorWidth = 0;
  int sensorHeight = 0;

 private:
  std::array<ScaledValue*, 4> Sides() { return {&top, &left, &width, &height}; }
};

}  // namespace movra
