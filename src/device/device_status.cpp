#include "device/device.h"

namespace movra {

void BaseDevice::WriteDeviceAttributes(TiXmlElement& element) const {
  SetAttributes(element, {{"Number", Number},
                          {"Enabled", IsEnabled()},
                          {"ipAddress", GetIpAddress()},
                          {"username", GetUsername()},
                          {"password", GetPassword()},
                          {"Name", Name},
                          {"Serial", Serial},
                          {"Firmware", Firmware},
                          {"Port", GetPort()}});
}

void BaseDevice::WriteStatus(TiXmlElement& devices) {
  bool running = false;
  uint32_t ptzInputs = 0;
  ForEachInput([&](BaseInput& input) {
    running |= input.IsConnected() && input.receiving;
    if (input.ptzSupported) ptzInputs |= 1U << input.channel;
  });

  TiXmlElement& element = AddChild(devices, "Device");
  WriteDeviceAttributes(element);

  TiXmlElement& video = AddChild(element, "Video", {{"Inputs", inputs.size()}});
  ForEachInput([&](BaseInput& input) { input.WriteInput(video); });

  TiXmlElement& audio = AddChild(element, "Audio", {{"Inputs", audioChannels.size()}});
  for (const auto& channel : audioChannels) channel->WriteInput(audio);

  TiXmlElement& codec = AddChild(element, "Codec");
  if (const BaseInput* input = GetInput(0)) input->WriteCodecCapabilities(codec);
  TiXmlElement& encoder = AddChild(codec, "Encoder", {{"Number", 0}, {"Running", running}});
  ForEachInput([&](BaseInput& input) { input.WriteChannel(encoder); });
  for (const auto& channel : audioChannels) channel->WriteChannel(encoder);

  TiXmlElement& trigger = AddChild(
      element, "Trigger", {{"Inputs", triggerInputs.size()}, {"Outputs", alarmOutputs.size()}});
  for (const auto& input : triggerInputs) input->WriteXml(trigger);
  for (const auto& output : alarmOutputs) output->WriteXml(trigger);

  TiXmlElement& ptz = AddChild(element, "PTZ", {{"Supported", ptzInputs}, {"Enabled", ptzEnabled}});
  ForEachInput([&](BaseInput& input) { input.WritePresets(ptz); });
}

}  // namespace movra
