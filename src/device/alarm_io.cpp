#include "device/alarm_io.h"

#include "host/events.h"
#include "xml/element.h"

namespace movra {

TriggerInput::TriggerInput(uint32_t deviceNumber, uint32_t index)
    : deviceNumber(deviceNumber),
      index(index),
      name("Trigger Input " + std::to_string(index + 1)) {}

void TriggerInput::WriteXml(TiXmlElement& trigger) const {
  AddChild(trigger, "Input",
           {{"Number", index}, {"Name", name}, {"NormallyClosed", normallyClosed}});
}

AlarmOutput::AlarmOutput(uint32_t deviceNumber, uint32_t index)
    : deviceNumber(deviceNumber), index(index), name("Alarm Output " + std::to_string(index + 1)) {}

void AlarmOutput::ReportState(pt::datetime time, uint8_t newState) const {
  SendOutputAlarm(deviceNumber, index, newState, ToUnixStamp(time));
}

void AlarmOutput::WriteXml(TiXmlElement& trigger) const {
  AddChild(trigger, "Output",
           {{"Relay", 0}, {"Number", index}, {"Name", name}, {"NormallyLow", normallyLow}});
}

}  // namespace movra
