#include "device/audio_base.h"

#include "host/packets.h"
#include "host/plugin_instance.h"

namespace movra {

XmlCopy MakeWeekSchedule(bool record) {
  auto schedule = std::make_unique<TiXmlElement>("Schedule");
  AddChild(*schedule, "Entry", {{"FirstHour", 0}, {"LastHour", 7 * 24 - 1}, {"Record", record}});
  return schedule;
}

AudioBase::AudioBase(uint32_t deviceNumber, uint32_t index)
    : deviceNumber(deviceNumber), index(index), name("Audio Input " + std::to_string(index + 1)) {}

ChannelID AudioBase::GetID() const {
  return MakeChannelID(GetPluginInstance()->GetPluginID(), deviceNumber,
                       kFirstAudioChannel + index);
}

void AudioBase::OnFrame(const FrameInfo& frame) const {
  SendFrame(frame.data, GetVideoFormatFlag(frame.codec), frame.captureTime);
}

void AudioBase::SendFrame(ByteSpan data, uint32_t format, pt::datetime captureTime) const {
  SendAudioFrame(data, GetID(), ToUnixStamp(captureTime), format);
}

void AudioBase::WriteInput(TiXmlElement& audio) const {
  AppendXmlCopy(AddChild(audio, "Input", {{"Number", index}, {"Name", name}}), schedule);
}

void AudioBase::WriteChannel(TiXmlElement& encoder) const {
  AddChild(encoder, "AudioChannel",
           {{"Number", index},
            {"Enabled", IsEnabled()},
            {"Standard", standard},
            {"SampleRate", sampleRate},
            {"BufSizeSamples", bufSizeSamples},
            {"ID", GetID()}});
}

}  // namespace movra
