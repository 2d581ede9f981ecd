#include "device/windows.h"

#include "platform/saturate.h"
#include "xml/element.h"

namespace movra {

std::optional<Rect> Rect::ReadXml(const TiXmlElement* element) {
  const auto top = IntAttribute(element, "Top"), left = IntAttribute(element, "Left"),
             width = IntAttribute(element, "Width"), height = IntAttribute(element, "Height");
  if (!top || !left || !width || !height) return std::nullopt;
  return Rect{*top, *left, *width, *height};
}

void Rect::WriteXml(TiXmlElement& parent, const char* name) const {
  AddChild(parent, name, {{"Left", left}, {"Top", top}, {"Width", width}, {"Height", height}});
}

void MotionWindow::SetRect(int newTop, int newLeft, int newRight, int newBottom) {
  std::tie(top, left, right, bottom) = std::tie(newTop, newLeft, newRight, newBottom);
}

void MotionWindow::GetRect(int& topOut, int& leftOut, int& rightOut, int& bottomOut) const {
  std::tie(topOut, leftOut, rightOut, bottomOut) = std::tie(top, left, right, bottom);
}

bool MotionWindow::ReadXml(const TiXmlElement& motion) {
  const auto read = [&](const char* name) { return IntAttribute(&motion, name); };
  const auto newTop = read("Top"), newLeft = read("Left"), newRight = read("Right"),
             newBottom = read("Bottom"), exclude = read("Exclude");
  if (!newTop || !newLeft || !newRight || !newBottom || !exclude) return false;

  SetRect(*newTop, *newLeft, *newRight, *newBottom);
  include = *exclude != 1;
  if (include) {
    if (const auto value = read("Percentage")) percentage.host.SetValue(*value, true);
    if (const auto value = read("Sensitivity")) sensitivity.host.SetValue(*value, true);
  }
  return true;
}

void MotionWindow::WriteXml(TiXmlElement& channel) const {
  TiXmlElement& motion = AddChild(
      channel, "Motion",
      {{"Left", left}, {"Top", top}, {"Right", right}, {"Bottom", bottom}, {"Exclude", !include}});
  if (include) {
    SetAttributes(motion,
                  {{"Percentage", percentage.host.value}, {"Sensitivity", sensitivity.host.value}});
  }
}

CropWindow::CropWindow() {
  constexpr ValueRange kWhole{0, kFullPicture, 1};
  Init({kWhole, kWhole, kWhole, kWhole});
}

void CropWindow::Init(const Scales& host) {
  for (ScaledValue* side : Sides()) *side = {};
  SetHostRanges(host);
  SetHostValues({top.host.min, left.host.min, width.host.max, height.host.max}, false);
}

void CropWindow::SetHostRanges(const Scales& host) {
  for (size_t i = 0; i < host.size(); ++i) {
    Sides()[i]->SetHostRange(host[i].min, host[i].max, host[i].step);
  }
}

void CropWindow::SetHostValues(const Rect& values, bool snap) {
  top.host.SetValue(values.top, snap);
  left.host.SetValue(values.left, snap);
  width.host.SetValue(values.width, snap);
  height.host.SetValue(values.height, snap);
}

Rect CropWindow::GetHostValues() const {
  return {top.host.value, left.host.value, width.host.value, height.host.value};
}

Rect CropWindow::GetDeviceValues() const {
  return {top.device.value, left.device.value, width.device.value, height.device.value};
}

void CropWindow::HostToDevice(const Rect& values) {
  top.HostToDevice(values.top);
  left.HostToDevice(values.left);
  width.HostToDevice(values.width);
  height.HostToDevice(values.height);
}

void CropWindow::SetHostClamped(const Rect& values) {
  const auto fit = [](ValueRange& start, ValueRange& size, int limit) {
    if (int64_t{start.value} + size.value <= limit) return;
    start.value = SaturateToInt(int64_t{start.value} - start.step);
    size.value = SaturateToInt(int64_t{size.value} - size.step);
  };
  HostToDevice(values);
  fit(left.device, width.device, sensorWidth);
  fit(top.device, height.device, sensorHeight);
}

int CropWindow::SetDeviceValues(const Scales& device) {
  for (size_t i = 0; i < device.size(); ++i) {
    Sides()[i]->SetDeviceValue(device[i].value, device[i].min, device[i].max, device[i].step);
  }
  return height.host.value;
}

void CropWindow::SetDeviceRanges(const Scales& device) {
  for (size_t i = 0; i < device.size(); ++i) {
    ScaledValue& side = *Sides()[i];
    side.device = device[i];
    side.device.max = &side == &top || &side == &height ? sensorHeight : sensorWidth;
    const int64_t scaled =
        side.device.max == 0 ? 0 : int64_t{side.device.value} * side.host.max / side.device.max;
    side.host.SetValue(SaturateToInt(scaled), true);
  }
}

}  // namespace movra
