#pragma once

#include <tinyxml.h>

#include <cstdint>
#include <string>

#include "device/action_set.h"

namespace movra {

// Differs from every real state, so that the first one is always reported.
inline constexpr int kStateUnknown = -1;

// An alarm input of the camera.
struct TriggerInput {
  TriggerInput(uint32_t deviceNumber, uint32_t index);
  void WriteXml(TiXmlElement& trigger) const;

  uint32_t deviceNumber;
  uint32_t index;
  std::string name;
  bool normallyClosed = false;
  int state = kStateUnknown;  // as last reported
};

// A relay output of the camera. It is on while it has actions, and at the first tick after a pulse
// that began and ended before that tick.
struct AlarmOutput {
  AlarmOutput(uint32_t deviceNumber, uint32_t index);
  void ReportState(pt::datetime time, uint8_t newState) const;
  void WriteXml(TiXmlElement& trigger) const;

  uint32_t deviceNumber;
  uint32_t index;
  std::string name;
  bool normallyLow = false;
  int state = kStateUnknown;  // as last commanded and reported
  ActionSet actions;
};

}  // namespace movra
