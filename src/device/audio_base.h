#pragma once

#include <string>

#include "host/records.h"
#include "media/frame.h"
#include "xml/element.h"

namespace movra {

// A Schedule element that covers the whole week.
XmlCopy MakeWeekSchedule(bool record);

// One audio channel of a device, and the road by which its frames reach the host.
class AudioBase {
 public:
  AudioBase(uint32_t deviceNumber, uint32_t index);
  virtual ~AudioBase() = default;

  virtual bool IsEnabled() const { return enabled; }
  virtual void SetEnabled(bool enable) { enabled = enable; }
  ChannelID GetID() const;

  // Both send whether or not the channel is enabled.
  void OnFrame(const FrameInfo& frame) const;
  void SendFrame(ByteSpan data, uint32_t format, pt::datetime captureTime) const;

  void WriteInput(TiXmlElement& audio) const;
  void WriteChannel(TiXmlElement& encoder) const;

  const uint32_t deviceNumber;
  const uint32_t index;
  std::string name;
  uint32_t standard = 0;  // a CodecId
  uint32_t sampleRate = 8000;
  uint32_t bufSizeSamples = 0;  // samples in each frame
  XmlCopy schedule = MakeWeekSchedule(false);

 private:
  bool enabled = false;
};

}  // namespace movra
