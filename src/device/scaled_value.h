#pragma once

#include <tinyxml.h>

#include <set>
#include <span>

namespace movra {

// One scale with its current value.
struct ValueRange {
  void SetRange(int newMin, int newMax, int newStep) { Set(newMin, newMax, newStep, value); }
  void Set(int newMin, int newMax, int newStep, int newValue) {
    *this = {newMin, newMax, newStep, newValue};
  }
  void GetRange(int& minOut, int& maxOut, int& stepOut) const;

  // `v` limited to the range and rounded down to a step.
  int Snap(int v) const;
  void SetValue(int v, bool snap) { value = snap ? Snap(v) : v; }

  int min = 0;
  int max = 0;
  int step = 0;
  int value = 0;
};

double RoundHalfUp(double x);

// A setting on the host's scale and on the camera's. Converting through a range of no width gives
// the target's minimum.
struct ScaledValue {
  ScaledValue() = default;
  ScaledValue(int hostMin, int hostMax, int hostStep, int hostValue)
      : host{hostMin, hostMax, hostStep, hostValue} {}

  void Init(int hostMin, int hostMax, int hostStep, int hostValue) {
    *this = {hostMin, hostMax, hostStep, hostValue};
  }
  void GetHostRange(int& min, int& max, int& step) const { host.GetRange(min, max, step); }
  void SetHostRange(int min, int max, int step) { host.SetRange(min, max, step); }
  void GetDeviceRange(int& min, int& max, int& step) const { device.GetRange(min, max, step); }
  void SetDeviceRange(int min, int max, int step) { device.SetRange(min, max, step); }

  // Stores and returns the camera's value for `hostValue`. The stored host value stays.
  int HostToDevice(int hostValue);
  int HostToDeviceInRange(int hostValue, int min, int max, int step);

  // Takes the camera's range and value, and stores and returns the matching host value.
  int SetDeviceValue(int deviceValue, int min, int max, int step);

  ValueRange device;
  ValueRange host;
  bool inverted = false;  // the camera's scale runs the other way
};

// The frame rates on offer: every integer from `min` to `max`, or the members of `values`.
struct ValueSet {
  ValueSet() = default;
  ValueSet(int min, int max) { SetRange(min, max); }
  explicit ValueSet(std::span<const int> list) { AddList(list); }
  explicit ValueSet(std::span<const float> list) { AddFloatList(list); }

  void SetRange(int newMin, int newMax);
  void Clear() { *this = {}; }
  bool IsContiguous() const;
  void Normalize();

  // A set without gaps becomes a range.
  void Add(int value);
  void AddList(std::span<const int> list);

  // Rounds each value up. The set stays explicit.
  void AddFloatList(std::span<const float> list);

  // Appends the Framerate element.
  void WriteXml(TiXmlElement& parent) const;

  int min = -1;
  int max = -1;
  bool rangeMode = false;
  std::set<int> values;
};

}  // namespace movra
