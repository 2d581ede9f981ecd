#include "host/events.h"

#include "host/packets.h"
#include "host/plugin_instance.h"
#include "platform/clock.h"
#include "xml/element.h"

namespace movra {
namespace {

struct DeviceElement : TiXmlElement {
  explicit DeviceElement(uint32_t number) : TiXmlElement("Device") {
    SetAttributes(*this, {{"Number", number}});
  }
};

TiXmlElement& Stamp(TiXmlElement& element, UnixStamp time) {
  SetAttributes(
      element, {{"Time", static_cast<int32_t>(time.seconds)}, {"Milliseconds", time.milliseconds}});
  return element;
}

TiXmlElement& InContext(TiXmlElement& device, uint32_t context) {
  return context == 0 ? device : AddChild(device, "Context", {{"Number", context}});
}

TiXmlElement& AddEncoder(TiXmlElement& parent) {
  return AddChild(AddChild(parent, "Codec"), "Encoder", {{"Number", 0}});
}

void SendInSection(const char* section, const TiXmlElement& device) {
  XmlDocument document;
  AddChild(document.StartWithRoot(kRootElement), section,
           {{"ID", GetPluginInstance()->GetPluginID()}})
      .InsertEndChild(device);
  SendXmlDocument(document, PacketEvent);
}

void SendProtocolStatus(uint32_t device, const char* name, int value) {
  DeviceElement event(device);
  SetAttributes(event, {{name, value}, {"Status", 0}});
  SendDeviceEvent(event);
}

}  // namespace

void SendDeviceEvent(const TiXmlElement& device) { SendInSection("Devices", device); }

void SendMotionEvent(uint32_t device, uint32_t input, bool motion, UnixStamp time) {
  SendContextMotionEvent(device, input, 0, motion, time);
}

void SendChannelEvent(uint32_t device, uint32_t channel, bool connected, UnixStamp time) {
  SendContextChannelEvent(device, channel, 0, connected, time);
}

void SendTriggerEvent(uint32_t device, uint32_t number, bool isInput, uint8_t alarm,
                      UnixStamp time) {
  DeviceElement event(device);
  Stamp(AddChild(AddChild(event, "Trigger"), isInput ? "Input" : "Output",
                 {{"Number", number}, {"Alarm", alarm}}),
        time);
  SendDeviceEvent(event);
}

void SendInputAlarm(uint32_t device, uint32_t number, uint8_t alarm, UnixStamp time) {
  SendTriggerEvent(device, number, true, alarm, time);
}

void SendOutputAlarm(uint32_t device, uint32_t number, uint8_t alarm, UnixStamp time) {
  SendTriggerEvent(device, number, false, alarm, time);
}

void SendContextMotionEvent(uint32_t device, uint32_t input, uint32_t context, bool motion,
                            UnixStamp time) {
  DeviceElement event(device);
  TiXmlElement& video = AddChild(InContext(event, context), "Video");
  TiXmlElement& change =
      Stamp(AddChild(video, "Input", {{"Number", input}, {"Motion", motion}}), time);
  if (context == 0) SetAttributes(change, {{"Context", 0}});
  SendDeviceEvent(event);
}

void SendContextChannelEvent(uint32_t device, uint32_t channel, uint32_t context, bool connected,
                             UnixStamp time) {
  SendStatusEvent({StatusSubject::Kind::ContextChannel, device, channel, context},
                  StatusMode::ConnectionOnly, connected, 0, time);
}

void SendVideoLossEvent(uint32_t device, uint32_t input, bool loss, UnixStamp time) {
  DeviceElement event(device);
  Stamp(AddChild(AddChild(event, "Video"), "Input", {{"Number", input}, {"Loss", loss}}), time);
  SendDeviceEvent(event);
}

void SendAudioChannelEvent(uint32_t device, uint32_t channel, bool connected, UnixStamp time) {
  DeviceElement event(device);
  Stamp(
      AddChild(AddEncoder(event), "AudioChannel", {{"Number", channel}, {"Connected", connected}}),
      time);
  SendDeviceEvent(event);
}

void SendHttpStatusEvent(uint32_t device, int value) {
  SendProtocolStatus(device, "HttpStatus", value);
}

void SendTransportStatusEvent(uint32_t device, int value) {
  SendProtocolStatus(device, "TransportStatus", value);
}

void SendRuleEvent(uint32_t device, uint32_t input, uint32_t rule, uint8_t alarm, UnixStamp time) {
  DeviceElement event(device);
  Stamp(AddChild(AddChild(event, "Input", {{"Number", input}}), "Rule",
                 {{"ID", rule}, {"Alarm", alarm}}),
        time);
  SendInSection("Analytics", event);
}

void SendAuxCommands(uint32_t device, uint32_t input,
                     const std::vector<std::pair<std::string, std::string>>& commands) {
  DeviceElement event(device);
  TiXmlElement& list = AddChild(AddChild(event, "PTZ"), "AuxCommands", {{"Input", input}});
  for (const auto& [name, value] : commands) {
    AddChild(list, "AuxCommand", {{"Name", name}, {"Value", value}});
  }
  SendDeviceEvent(event);
}

void SendStatusEvent(const StatusSubject& subject, StatusMode mode, bool connected, int status,
                     UnixStamp time) {
  DeviceElement event(subject.device);
  TiXmlElement* target = &event;
  if (subject.kind != StatusSubject::Kind::Device) {
    const uint32_t context = subject.kind == StatusSubject::Kind::Channel ? 0 : subject.context;
    target =
        &AddChild(AddEncoder(InContext(event, context)), "Channel", {{"Number", subject.channel}});
  }
  if (mode != StatusMode::StatusOnly) {
    SetAttributes(*target, {{"Connected", connected}});
    Stamp(*target, time);
  }
  if (mode != StatusMode::ConnectionOnly) SetAttributes(*target, {{"Status", status}});
  SendDeviceEvent(event);
}

void SendConnectionStatus(const StatusSubject& subject, int status, bool connected) {
  SendStatusEvent(subject, StatusMode::ConnectionAndStatus, connected, status, {UnixTime()});
}

void SendStatusOnly(const StatusSubject& subject, int status) {
  SendStatusEvent(subject, StatusMode::StatusOnly, false, status, {UnixTime()});
}

}  // namespace movra
