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

// A relay output of the camera. It is on while it has actions. A pulse that began and ended before
// a tick switches it on at that tick, for as long as the pulse lasted.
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
  pt::datetime pulseEnd = pt::invdatetime;  // of a pulse that began and ended between two ticks
};

}  // namespace movra
