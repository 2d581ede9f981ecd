#include "camera/input.h"

namespace movra {
namespace {

constexpr int kMaxQuality = 4;

// The values of stream1_codec.
constexpr int kCameraJpeg = 0;
constexpr int kCameraH264 = 1;

}  // namespace

bool MovraInput::ParseVideoConfigFamily134(const MovraResponseMap& reply) {
  int newAspect = 0, codec = 0, rateCode = 0, qualityCode = 0;
  if (!GetMapValuesInt(reply, {{"aspect_ratio", &newAspect},
                               {"stream1_codec", &codec},
                               {"stream1_frame_rate", &rateCode},
                               {"stream1_picture_quality", &qualityCode}})) {
    return Refuse("could not find video config");
  }
  TakeAspect(newAspect, reply);
  if (codec != kCameraJpeg && codec != kCameraH264) return Refuse("invalid stream1_codec value");
  standard = codec == kCameraJpeg ? CodecJPEG : CodecH264;

  const SizeList sizes = SizesFamily134(IsJpeg(), aspect);
  PictureSize size{-1, -1};
  if (IsJpeg()) {
    int code = 0;
    if (!GetMapValueInt(code, reply, "stream1_resol"))
      return Refuse("could not find jpeg resolution");
    if (code >= 0 && code < std::ssize(sizes)) size = sizes[code];
  } else if (!GetMapValuesInt(reply,
                              {{"h264_width", &size.width}, {"h264_height", &size.height}})) {
    return Refuse("could not find h264 resolution");
  }
  TakeSettings({size, rateCode, qualityCode}, sizes, RatesFamily134(IsJpeg(), IsNtsc()));
  return true;
}

// The camera does not say which codec is in use: that is the host's choice.
bool MovraInput::ParseVideoConfigFamily2(const MovraResponseMap& reply) {
  int newAspect = 0;
  if (!GetMapValueInt(newAspect, reply, "aspect_ratio"))
    return Refuse("could not find video config");
  TakeAspect(newAspect, reply);

  CodecSettings settings;
  if (!ReadCodecSettings(reply, settings)) {
    return Refuse(IsJpeg() ? "could not find jpeg video config" : "could not find video config");
  }
  if (!IsJpeg()) standard = CodecH264;
  const SizeList sizes = SizesFamily2(IsJpeg(), aspect);
  if (sizes.empty()) return Refuse("invalid aspect_ratio");
  TakeSettings(settings, sizes, RatesFamily2(IsJpeg(), IsNtsc()));
  return true;
}

bool MovraInput::ParseVideoConfigFamily5(const MovraResponseMap& reply) {
  int newAspect = 0, rtspPort = 0;
  if (!GetMapValuesInt(reply, {{"aspect_ratio", &newAspect}, {"rtsp_port", &rtspPort}})) {
    return Refuse("could not find video config");
  }
  const auto knownRange = std::pair(minStandard, maxStandard);
  TakeAspect(newAspect, reply);
  if (aspect == kModeJpegOnly) {
    standard = minStandard = maxStandard = CodecJPEG;
  } else if (aspect == kModeH264Only) {
    standard = minStandard = maxStandard = CodecH264;
  } else if (aspect != kModeWide && aspect != kModeStandard) {
    std::tie(minStandard, maxStandard) = knownRange;
  }
  if (!IsJpeg()) standard = CodecH264;

  CodecSettings settings;
  if (!ReadCodecSettings(reply, settings)) {
    return Refuse(IsJpeg() ? "could not find jpeg video config"
                           : "could not find h264 video config");
  }
  port = IsJpeg() ? device.GetPort() : static_cast<uint16_t>(rtspPort);
  const SizeList sizes = SizesFamily5(IsJpeg(), aspect, IsNtsc());
  const RateTable rates = RatesFamily5(IsJpeg(), IsNtsc());
  if (!IsJpeg() && !rates.HasCode(settings.rateCode)) {
    Offer(sizes, rates);
    return Refuse("invalid h264_frame_rate");
  }
  TakeSettings(settings, sizes, rates);
  return true;
}

// With it go the usual range of codecs, and the audio switch that every family reports.
void MovraInput::TakeAspect(int code, const MovraResponseMap& reply) {
  aspect = code;
  minStandard = CodecJPEG;
  maxStandard = CodecH264;
  AudioBase* audio = device.GetAudio(0);
  if (int value = 0; audio && GetMapValueInt(value, reply, "audio_sw"))
    audio->SetEnabled(value == 1);
}

bool MovraInput::ReadCodecSettings(const MovraResponseMap& reply, CodecSettings& settings) const {
  const CodecKeys& keys = KeysOf(IsJpeg());
  return GetMapValuesInt(reply, {{keys.width, &settings.size.width},
                                 {keys.height, &settings.size.height},
                                 {keys.rate, &settings.rateCode},
                                 {keys.quality, &settings.qualityCode}});
}

void MovraInput::Offer(SizeList sizes, const RateTable& rates) {
  for (const PictureSize& size : sizes) AddResolution(size.width, size.height, "");
  AddFrameratesFloat(rates.rates);
}

void MovraInput::TakeSettings(const CodecSettings& settings, SizeList sizes,
                              const RateTable& rates) {
  Offer(sizes, rates);
  TakeSize(settings.size);
  framerate = rates.RateOf(settings.rateCode);
  quality.SetDeviceValue(settings.qualityCode, 0, kMaxQuality, 1);
}

void MovraInput::TakeSize(PictureSize size) {
  SetCurrentResolution(size.width, size.height);
  SetSensorSize(size.width, size.height);
}

}  // namespace movra
