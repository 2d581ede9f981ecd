#include <algorithm>

#include "camera/device.h"

namespace movra {
namespace {

constexpr const char* kStreamFile = "codec_stream";

// Samples in each audio frame of the HTTP stream and of the RTSP session.
constexpr uint32_t kJpegAudioBlock = 2950;
constexpr uint32_t kH264AudioBlock = 240;

SettingResult RestartAfterDelay(MovraInput& input) {
  input.DelayReconnect();
  return {.restart = true};
}

}  // namespace

template <typename Result, typename Value>
Result MovraDevice::WriteForFamily(BaseInput& input, Value value, Writer<Result, Value> family134,
                                   Writer<Result, Value> family2, Writer<Result, Value> family5) {
  const MovraFamily family = Family();
  if (family == Unknown) return Result();
  const auto writer = family == Family2 ? family2 : family == Family5 ? family5 : family134;
  return (this->*writer)(AsMovra(input), value);
}

// The input learns the new value from the camera's answer to the query.
void MovraDevice::WriteStreamSetting(Params params) {
  QueueSetting(kStreamFile, params);
  QueryCodecStream();
}

bool MovraDevice::WriteCodecValue(const char* key, std::optional<int> code) {
  if (code) WriteStreamSetting({{key, *code}, {"submit", 1}});
  return code.has_value();
}

SettingResult MovraDevice::SetStandard(BaseInput& input, int codec) {
  WriteForFamily(input, codec, &MovraDevice::SetCodecFamily134, &MovraDevice::StoreStandard,
                 &MovraDevice::StoreStandard);
  return RestartAfterDelay(AsMovra(input));
}

void MovraDevice::SetCodecFamily134(MovraInput& input, int codec) {
  if (codec == CodecJPEG) input.standard = CodecJPEG;
  WriteStreamSetting({{"stream_set", 0}, {"codec", codec == CodecJPEG ? 0 : 1}, {"submit", 1}});
}

// These cameras serve both codecs at once, so there is nothing to write.
void MovraDevice::StoreStandard(MovraInput& input, int codec) {
  input.standard = codec;
  QueryCodecStream();
}

SettingResult MovraDevice::InitStandard(BaseInput& input, int codec) {
  input.standard = codec;
  Queue(Kind::QueryCodecStream, MakeCgiUrl(kStreamFile));
  return RestartAfterDelay(AsMovra(input));
}

SettingResult MovraDevice::SetResolution(BaseInput& input, int width, int height) {
  const PictureSize size{width, height};
  if (WriteForFamily(input, size, &MovraDevice::SetResolutionFamily134,
                     &MovraDevice::SetResolutionFamily2, &MovraDevice::SetResolutionFamily5)) {
    AsMovra(input).TakeSize(size);
  }
  return RestartAfterDelay(AsMovra(input));
}

bool MovraDevice::SetResolutionFamily134(MovraInput& input, PictureSize size) {
  const auto code = SizeCode(SizesFamily134(input.IsJpeg(), input.aspect), size);
  if (code) QueueSetting(kStreamFile, {{"stream_set", 0}, {"resol", *code}, {"submit", 1}});
  return code.has_value();
}

bool MovraDevice::SetResolutionFamily2(MovraInput& input, PictureSize size) {
  return WriteCodecValue(KeysOf(input.IsJpeg()).sizeCode,
                         SizeCode(SizesFamily2(input.IsJpeg(), input.aspect), size));
}

bool MovraDevice::SetResolutionFamily5(MovraInput& input, PictureSize size) {
  return WriteCodecValue(
      KeysOf(input.IsJpeg()).sizeCode,
      SizeCode(SizesFamily5(input.IsJpeg(), input.aspect, input.IsNtsc()), size));
}

std::optional<int> MovraDevice::SizeCode(SizeList sizes, PictureSize size) const {
  const auto entry = std::ranges::find(sizes, size);
  if (entry != sizes.end()) return static_cast<int>(entry - sizes.begin());
  Log(LogError, "invalid resolution for config received: " + std::to_string(size.width) + "x" +
                    std::to_string(size.height));
  return std::nullopt;
}

SettingResult MovraDevice::SetFramerate(BaseInput& input, int fps) {
  WriteForFamily(input, fps, &MovraDevice::SetFramerateFamily134, &MovraDevice::SetFramerateFamily2,
                 &MovraDevice::SetFramerateFamily5);
  return RestartAfterDelay(AsMovra(input));
}

void MovraDevice::SetFramerateFamily134(MovraInput& input, int fps) {
  if (const auto code = RateCode(RatesFamily134(input.IsJpeg(), input.IsNtsc()), fps)) {
    WriteStreamSetting({{"stream_set", 0}, {"frame_rate", *code}, {"submit", 1}});
  }
}

void MovraDevice::SetFramerateFamily2(MovraInput& input, int fps) {
  WriteCodecValue(KeysOf(input.IsJpeg()).rate,
                  RateCode(RatesFamily2(input.IsJpeg(), input.IsNtsc()), fps));
}

void MovraDevice::SetFramerateFamily5(MovraInput& input, int fps) {
  WriteCodecValue(KeysOf(input.IsJpeg()).rate,
                  RateCode(RatesFamily5(input.IsJpeg(), input.IsNtsc()), fps));
}

std::optional<int> MovraDevice::RateCode(const RateTable& rates, int fps) const {
  const auto code = rates.CodeOf(fps);
  if (!code) Log(LogWarning, "unknown framerate " + std::to_string(fps));
  return code;
}

SettingResult MovraDevice::SetQuality(BaseInput& input, int quality) {
  WriteForFamily(input, input.quality.HostToDevice(quality), &MovraDevice::SetQualityFamily134,
                 &MovraDevice::SetQualityFamily2, &MovraDevice::SetQualityFamily5);
  return RestartAfterDelay(AsMovra(input));
}

void MovraDevice::SetQualityFamily134(MovraInput&, int code) {
  WriteStreamSetting(
      {{"stream_set", 0}, {"priority", 0}, {"picture_quality", code}, {"submit", 1}});
}

void MovraDevice::SetQualityFamily2(MovraInput& input, int code) {
  if (input.IsJpeg()) return SetQualityFamily5(input, code);
  WriteStreamSetting({{"h264_priority_sw", 0}, {"h264_quality", code}, {"submit", 1}});
}

void MovraDevice::SetQualityFamily5(MovraInput& input, int code) {
  WriteCodecValue(KeysOf(input.IsJpeg()).quality, code);
}

SettingResult MovraDevice::SetAudioEnabled(AudioBase&, bool on) {
  MovraInput* input = GetMovraInput(0);
  if (!input) return {};
  WriteStreamSetting({{"audio_sw", on}, {"submit", 1}});
  return RestartAfterDelay(*input);
}

void MovraDevice::EnableRtsp() { QueueSetting(kStreamFile, {{"stream_set", 0}, {"rtsp_rtp", 2}}); }

bool MovraDevice::ParseCodecStream(MovraInput& input, const MovraResponseMap& reply) {
  input.ClearResolutions();
  input.ClearFramerates();
  const MovraFamily family = Family();
  const bool read = family == Family5 ? input.ParseVideoConfigFamily5(reply)
                    : family == Family2
                        ? input.ParseVideoConfigFamily2(reply)
                        : family != Unknown && input.ParseVideoConfigFamily134(reply);

  if (int rtsp = 0; read && family == Family5 && input.aspect != kModeJpegOnly &&
                    GetMapValueInt(rtsp, reply, "rtsp_rtp") && rtsp == 0) {
    Log(LogWarning, "enabling RTSP");
    EnableRtsp();
  }
  if (AudioBase* audio = GetAudio(0); audio && audio->IsEnabled()) {
    audio->bufSizeSamples = input.IsJpeg()                ? kJpegAudioBlock
                            : input.standard == CodecH264 ? kH264AudioBlock
                                                          : 0;
  }
  return read;
}

bool MovraDevice::ParseNetwork(MovraInput& input, const MovraResponseMap& reply) {
  int rtspPort = 0;
  if (!GetMapValueInt(rtspPort, reply, "rtsp_port"))
    return Refuse(LogError, "could not get net info");
  if (input.IsJpeg()) input.port = GetPort();
  if (input.standard == CodecH264) input.port = static_cast<uint16_t>(rtspPort);
  return true;
}

}  // namespace movra
