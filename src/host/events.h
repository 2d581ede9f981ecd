#pragma once

#include <tinyxml.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/datetime.h"

// Changes that the host must learn at once, each sent as a small document of its own. `device` is a
// Number from 1; inputs, channels and outputs count from 0.
namespace movra {

// Sends a copy of a finished Device element.
void SendDeviceEvent(const TiXmlElement& device);

void SendMotionEvent(uint32_t device, uint32_t input, bool motion, UnixStamp time);
void SendChannelEvent(uint32_t device, uint32_t channel, bool connected, UnixStamp time);
void SendTriggerEvent(uint32_t device, uint32_t number, bool isInput, uint8_t alarm,
                      UnixStamp time);
void SendInputAlarm(uint32_t device, uint32_t number, uint8_t alarm, UnixStamp time);
void SendOutputAlarm(uint32_t device, uint32_t number, uint8_t alarm, UnixStamp time);

// Further events that the host understands. Context 0 is the device's main stream.
void SendContextMotionEvent(uint32_t device, uint32_t input, uint32_t context, bool motion,
                            UnixStamp time);
void SendContextChannelEvent(uint32_t device, uint32_t channel, uint32_t context, bool connected,
                             UnixStamp time);
void SendVideoLossEvent(uint32_t device, uint32_t input, bool loss, UnixStamp time);
void SendAudioChannelEvent(uint32_t device, uint32_t channel, bool connected, UnixStamp time);
void SendHttpStatusEvent(uint32_t device, int value);
void SendTransportStatusEvent(uint32_t device, int value);
void SendRuleEvent(uint32_t device, uint32_t input, uint32_t rule, uint8_t alarm, UnixStamp time);
void SendAuxCommands(uint32_t device, uint32_t input,
                     const std::vector<std::pair<std::string, std::string>>& commands);

// What a status event is about.
struct StatusSubject {
  enum class Kind { Device, Channel, ContextChannel } kind = Kind::Device;
  uint32_t device = 0;
  uint32_t channel = 0;
  uint32_t context = 0;
};

enum class StatusMode { ConnectionAndStatus, StatusOnly, ConnectionOnly };

void SendStatusEvent(const StatusSubject& subject, StatusMode mode, bool connected, int status,
                     UnixStamp time);
void SendConnectionStatus(const StatusSubject& subject, int status, bool connected);
void SendStatusOnly(const StatusSubject& subject, int status);

}  // namespace movra
