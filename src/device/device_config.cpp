#include "device/device.h"
#include "host/packets.h"

namespace movra {
namespace {

constexpr SettingResult kChanged{.changed = true};
constexpr SettingResult kRestart{.restart = true};

// The attribute's number, if it has one other than `current`.
std::optional<int> NewNumber(const TiXmlElement* element, const char* name, int current) {
  const auto value = IntAttribute(element, name);
  return value == current ? std::nullopt : value;
}

// The same for a flag that only 1 sets.
std::optional<bool> NewFlag(const TiXmlElement* element, const char* name, bool current) {
  const auto value = IntAttribute(element, name);
  if (!value || (*value == 1) == current) return std::nullopt;
  return !current;
}

// True if the element has a Name that is neither empty nor the current one.
bool Rename(std::string& name, const TiXmlElement* element) {
  const char* text = TextAttribute(element, "Name");
  if (!text || !*text || name == text) return false;
  name = text;
  return true;
}

void LogChange(const char* setting, int value) {
  HostLog(LogDebug, "%s changed to %d", setting, value);
}

bool ApplyMotionTime(ValueRange& time, const TiXmlElement* motion, const char* name, bool first) {
  const auto value = NewNumber(motion, name, time.value);
  if (!value) return false;
  time.SetValue(*value, true);
  if (!first) LogChange(name, *value);
  return true;
}

// The presets and the tour are replaced whole. True if the tour was given.
bool ApplyPresets(BaseInput& input, const TiXmlElement* presets, bool first) {
  bool changed = false;
  const auto take = [&](const char* name, auto& field) {
    if (const auto value = IntAttribute(presets, name)) {
      field = *value;
      changed = true;
    }
  };
  if (first) input.maxPresets = IntAttribute(presets, "MaxPresets").value_or(input.maxPresets);
  take("TourEnabled", input.tour.enabled);
  take("TourDwell", input.tour.dwell);
  take("TourIdle", input.tour.idle);

  input.tour.ClearPositions();
  input.presets.clear();
  for (const TiXmlElement* preset : Children(presets, "Preset")) {
    const char* name = TextAttribute(preset, "Name");
    const int number = IntAttribute(preset, "Number").value_or(0);
    if (!name || number < 1 || number > input.maxPresets) continue;
    input.presets[number] = name;
    for (const TiXmlElement* stop : Children(preset, "Tour")) {
      const int position = IntAttribute(stop, "Position").value_or(0);
      if (position < 1 || position > PTZTour::kPositions) continue;
      input.tour.positions[position - 1] = number;
      changed = true;
    }
  }
  return changed;
}

}  // namespace

SettingResult BaseDevice::ApplyConfig(const TiXmlElement& element, bool first) {
  SettingResult result;
  const bool connectionGiven = ApplyDeviceAttributes(element, first);
  if (connectionGiven) {
    result |= kChanged;
    ClearIdentity();
    if (IsEnabled()) Reconnect();
  }
  result |= ApplyAudioConfig(element, first);
  result |= ApplyVideoConfig(element, first);
  result |= ApplyCodecConfig(element, first);
  result |= ApplyTriggerConfig(element, first);
  result |= ApplyPTZConfig(element, first);

  if (!IsEnabled()) ClearIdentity();
  if (result.restart || connectionGiven) {
    ForEachInput([](BaseInput& input) {
      input.ResetConnectTimer();
      input.Close();
    });
  }
  if (HasPendingRequests()) ResetConnectTimer();
  return result;
}

bool BaseDevice::ApplyDeviceAttributes(const TiXmlElement& element, bool /*first*/) {
  bool given = false;
  bool different = false;
  const auto takeText = [&](const char* name, const std::string& current, auto setter) {
    if (const char* text = element.Attribute(name)) {
      given = true;
      different |= current != text;
      (this->*setter)(text);
    }
  };
  takeText("ipAddress", GetIpAddress(), &BaseDevice::SetIpAddress);
  if (const auto port = IntAttribute(&element, "Port")) {
    given = true;
    different |= *port != GetPort();
    SetPort(static_cast<uint16_t>(*port));
  }
  takeText("username", GetUsername(), &BaseDevice::SetUsername);
  takeText("password", GetPassword(), &BaseDevice::SetPassword);

  if (different) SetEnabled(false);
  const auto enable = IntAttribute(&element, "Enabled");
  if (enable) SetEnabled(*enable != 0);
  return given || enable.has_value();
}

SettingResult BaseDevice::ApplyAudioConfig(const TiXmlElement& element, bool first) {
  SettingResult result;
  const TiXmlElement* section = Child(&element, "Audio");
  if (const auto count = IntAttribute(section, "Inputs")) SetAudioCount(*count);
  for (const TiXmlElement* settings : Children(section, "Input")) {
    AudioBase* audio = GetAudio(IndexOf(settings));
    if (!audio) continue;
    if (const char* name = TextAttribute(settings, "Name")) {
      audio->name = name;
      result |= kChanged;
      if (!first) HostLog(LogDebug, "audio name changed to %s", name);
    }
    result.changed |= ReplaceXmlCopy(audio->schedule, Child(settings, "Schedule"));
  }
  return result;
}

SettingResult BaseDevice::ApplyVideoConfig(const TiXmlElement& element, bool first) {
  SettingResult result;
  const TiXmlElement* section = Child(&element, "Video");
  if (const auto count = IntAttribute(section, "Inputs")) SetInputCount(*count);
  for (const TiXmlElement* settings : Children(section, "Input")) {
    BaseInput* input = GetInput(IndexOf(settings));
    if (!input) continue;
    result.changed |= ReplaceXmlCopy(input->osd, Child(settings, "OSD"));
    result.changed |= ReplaceXmlCopy(input->schedule, Child(settings, "Schedule"));
    result.changed |= ReplaceXmlCopy(input->digPTZ, Child(settings, "DigPTZ"));
    if (Rename(input->name, settings)) {
      result |= kChanged;
      if (!first) HostLog(LogDebug, "Name changed to %s", input->name.c_str());
    }
    const TiXmlElement* motion = Child(settings, "Motion");
    result.changed |= ApplyMotionTime(input->preMotion, motion, "PreMotion", first);
    result.changed |= ApplyMotionTime(input->postMotion, motion, "PostMotion", first);
    if (!first) result |= ApplyPictureSettings(*input, settings);
  }
  return result;
}

SettingResult BaseDevice::ApplyPictureSettings(BaseInput& input, const TiXmlElement* settings) {
  SettingResult result;
  const auto push = [&](const char* name, const ScaledValue& current, auto setter) {
    if (const auto value = NewNumber(settings, name, current.host.value)) {
      result |= (this->*setter)(input, *value);
      LogChange(name, *value);
    }
  };
  push("Brightness", input.brightness, &BaseDevice::SetBrightness);
  push("Contrast", input.contrast, &BaseDevice::SetContrast);
  push("Sharpness", input.sharpness, &BaseDevice::SetSharpness);
  push("Saturation", input.saturation, &BaseDevice::SetSaturation);
  push("Hue", input.hue, &BaseDevice::SetHue);

  if (const auto mask = Rect::ReadXml(Child(settings, "Mask")); mask && input.privacyWindow) {
    result |= SetPrivacyWindow(input, *mask);
    HostLog(LogDebug, "privacy window changed to (left = %d, top = %d, width = %d, height = %d)",
            mask->left, mask->top, mask->width, mask->height);
  }
  return result;
}

SettingResult BaseDevice::ApplyCodecConfig(const TiXmlElement& element, bool first) {
  SettingResult result;
  const TiXmlElement* encoder = Child(Child(&element, "Codec"), "Encoder");
  for (const TiXmlElement* channel : Children(encoder, "AudioChannel")) {
    AudioBase* audio = GetAudio(IndexOf(channel));
    const auto enable = IntAttribute(channel, "Enabled");
    if (first || !audio || !enable || (*enable != 0) == audio->IsEnabled()) continue;
    SetAudioEnabled(*audio, *enable != 0);
    result = {.changed = true, .restart = true};
  }

  for (const TiXmlElement* channel : Children(encoder, "Channel")) {
    BaseInput* input = GetInput(IndexOf(channel));
    if (!input) continue;
    if (const auto enable = IntAttribute(channel, "Enabled")) {
      input->SetEnabled(*enable != 0);
      result |= kChanged;
    }
    if (const auto standard = NewNumber(channel, "Standard", input->standard)) {
      result |= first ? InitStandard(*input, *standard) : SetStandard(*input, *standard);
      if (!first) result |= kRestart;
      LogChange("Standard", *standard);
    }
    if (!first) result |= ApplyStreamSettings(*input, channel);
    result |= ApplyMotionSettings(*input, channel, first);
  }
  return result;
}

SettingResult BaseDevice::ApplyStreamSettings(BaseInput& input, const TiXmlElement* channel) {
  SettingResult result;
  const auto width = IntAttribute(channel, "Width"), height = IntAttribute(channel, "Height");
  if (width && height && (*width != input.width || *height != input.height)) {
    result |= SetResolution(input, *width, *height);
    result |= kRestart;
    HostLog(LogDebug, "Resolution changed to %dx%d", *width, *height);
  }
  if (const auto framerate = NewNumber(channel, "Framerate", input.framerate)) {
    result |= SetFramerate(input, *framerate);
    LogChange("Framerate", *framerate);
  }
  if (const auto quality = NewNumber(channel, "Quality", input.quality.host.value)) {
    result |= SetQuality(input, *quality);
    LogChange("Quality", *quality);
  }
  if (const auto crop = Rect::ReadXml(Child(channel, "Crop")); crop && input.cropWindow) {
    result |= SetCropWindow(input, *crop);
    result |= kRestart;
    HostLog(LogDebug, "crop window changed to (%d, %d, %d, %d)", crop->left, crop->top, crop->width,
            crop->height);
  }
  return result;
}

SettingResult BaseDevice::ApplyMotionSettings(BaseInput& input, const TiXmlElement* channel,
                                              bool first) {
  SettingResult result;
  const char* mask = TextAttribute(channel, "Mask");
  if (input.motionType == MotionNone) {
    if (mask && input.ptzSupported) result |= SetMotionMask(input, mask);
  } else if (first) {
    return result;
  } else if (const CMotionMask* grid = input.GetMotionMask()) {
    if (const auto value = NewNumber(channel, "Sensitivity", grid->sensitivity.host.value)) {
      result |= SetSensitivity(input, *value);
      LogChange("Sensitivity", *value);
    }
    if (mask) {
      result |= SetMotionMask(input, mask);
      HostLog(LogDebug, "Motion mask changed to %s", mask);
    }
  } else if (input.motionType == MotionWindows && Child(channel, "Motion")) {
    std::vector<MotionWindow> windows;
    for (const TiXmlElement* motion : Children(channel, "Motion")) {
      if (MotionWindow window; window.ReadXml(*motion)) windows.push_back(window);
    }
    result |= SetMotionWindows(input, windows);
  }
  return result;
}

SettingResult BaseDevice::ApplyTriggerConfig(const TiXmlElement& element, bool first) {
  SettingResult result;
  const TiXmlElement* section = Child(&element, "Trigger");
  if (const auto count = IntAttribute(section, "Inputs"); count && first) {
    SetTriggerInputCount(*count);
  }
  for (const TiXmlElement* settings : Children(section, "Input")) {
    const int index = IndexOf(settings);
    TriggerInput* input = GetTriggerInput(index);
    if (!input) continue;
    result.changed |= Rename(input->name, settings);
    const auto closed = NewFlag(settings, "NormallyClosed", input->normallyClosed);
    if (closed && !first) result |= SetInputNormallyClosed(index, *closed);
  }

  if (const auto count = IntAttribute(section, "Outputs"); count && first) {
    SetAlarmOutputCount(*count);
  }
  for (const TiXmlElement* settings : Children(section, "Output")) {
    const int index = IndexOf(settings);
    AlarmOutput* output = GetAlarmOutput(index);
    if (!output) continue;
    result.changed |= Rename(output->name, settings);
    const auto low = NewFlag(settings, "NormallyLow", output->normallyLow);
    if (low && !first) result |= SetOutputNormallyLow(index, *low);
  }
  return result;
}

SettingResult BaseDevice::ApplyPTZConfig(const TiXmlElement& element, bool first) {
  SettingResult result;
  const TiXmlElement* section = Child(&element, "PTZ");
  if (const auto enable = IntAttribute(section, "Enabled")) {
    ptzEnabled = *enable != 0;
    result |= kChanged;
  }
  const TiXmlElement* presets = Child(section, "Presets");
  BaseInput* input = GetInput(IntAttribute(presets, "Input").value_or(0));
  if (presets && input) result.changed |= ApplyPresets(*input, presets, first);
  return result;
}

}  // namespace movra
