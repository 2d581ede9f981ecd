#include "device/scaled_value.h"

#include <algorithm>
#include <cmath>

#include "platform/saturate.h"
#include "xml/element.h"

namespace movra {
namespace {

// The point of `to` that lies `offset` above the minimum of `from`. The camera and the host expect
// the results of single precision.
int Rescale(int64_t offset, const ValueRange& from, const ValueRange& to) {
  const int64_t fromWidth = int64_t{from.max} - from.min;
  const int64_t toWidth = int64_t{to.max} - to.min;
  if (fromWidth == 0 || toWidth == 0) return to.min;
  const auto product =
      static_cast<float>(static_cast<double>(toWidth) * static_cast<double>(offset));
  const float point = product / static_cast<float>(fromWidth) + static_cast<float>(to.min);
  return to.Snap(TruncateToInt(RoundHalfUp(point)));
}

}  // namespace

void ValueRange::GetRange(int& minOut, int& maxOut, int& stepOut) const {
  minOut = min;
  maxOut = max;
  stepOut = step;
}

int ValueRange::Snap(int v) const {
  if (v < min) return min;
  const int64_t limited = std::min(v, max);
  return SaturateToInt(step == 0 ? limited : limited - (limited - min) % step);
}

double RoundHalfUp(double x) { return std::floor(x + 0.5); }

int ScaledValue::HostToDevice(int hostValue) {
  const int64_t offset = inverted ? int64_t{host.max} - hostValue : int64_t{hostValue} - host.min;
  return device.value = Rescale(offset, host, device);
}

int ScaledValue::HostToDeviceInRange(int hostValue, int min, int max, int step) {
  SetDeviceRange(min, max, step);
  return HostToDevice(hostValue);
}

int ScaledValue::SetDeviceValue(int deviceValue, int min, int max, int step) {
  SetDeviceRange(min, max, step);
  const int64_t value = inverted ? int64_t{max} - deviceValue + min : deviceValue;
  device.SetValue(SaturateToInt(value), true);
  return host.value = Rescale(value - min, device, host);
}

void ValueSet::SetRange(int newMin, int newMax) {
  min = newMin;
  max = newMax;
  rangeMode = true;
}

bool ValueSet::IsContiguous() const {
  return !values.empty() && int64_t{*values.rbegin()} - *values.begin() + 1 == std::ssize(values);
}

void ValueSet::Normalize() {
  if (values.empty()) return;
  min = *values.begin();
  max = *values.rbegin();
  if (rangeMode) values.clear();
}

void ValueSet::Add(int value) {
  if (!rangeMode) {
    AddList({&value, 1});
  } else if (value == int64_t{min} - 1) {
    min = value;
  } else if (value == int64_t{max} + 1) {
    max = value;
  } else {
    for (int64_t member = min; member <= max; ++member) values.insert(static_cast<int>(member));
    values.insert(value);
    rangeMode = false;
    Normalize();
  }
}

void ValueSet::AddList(std::span<const int> list) {
  values.insert(list.begin(), list.end());
  rangeMode = IsContiguous();
  Normalize();
}

void ValueSet::AddFloatList(std::span<const float> list) {
  for (const float value : list) values.insert(TruncateToInt(std::ceil(value)));
}

void ValueSet::WriteXml(TiXmlElement& parent) const {
  if (rangeMode) {
    AddChild(parent, "Framerate", {{"Min", min}, {"Max", max}});
    return;
  }
  std::string steps;
  for (const int value : values) steps += (steps.empty() ? "" : ",") + std::to_string(value);
  AddChild(parent, "Framerate", {{"Steps", steps}});
}

}  // namespace movra
