#include "device/base_input.h"
#include "device/device.h"

namespace movra {

void BaseInput::WriteInput(TiXmlElement& video) const {
  TiXmlElement& input = AddChild(video, "Input",
                                 {{"Number", channel},
                                  {"Name", name},
                                  {"Brightness", brightness.host.value},
                                  {"Contrast", contrast.host.value},
                                  {"Saturation", saturation.host.value},
                                  {"Sharpness", sharpness.host.value},
                                  {"Hue", hue.host.value}});
  AddChild(input, "Motion", {{"PreMotion", preMotion.value}, {"PostMotion", postMotion.value}});
  if (privacyWindow) privacyWindow->WriteXml(input);
  AppendXmlCopy(input, osd);
  AppendXmlCopy(input, schedule);
  AppendXmlCopy(input, digPTZ);
}

void BaseInput::WriteChannel(TiXmlElement& encoder) const {
  TiXmlElement& element = AddChild(encoder, "Channel",
                                   {{"Number", channel},
                                    {"Enabled", IsEnabled()},
                                    {"Width", width},
                                    {"Height", height},
                                    {"Standard", standard},
                                    {"Framerate", framerate},
                                    {"Quality", quality.host.value},
                                    {"ID", GetID()}});
  WriteMotionSettings(element);
  if (cropWindow) cropWindow->GetHostValues().WriteXml(element, "Crop");
}

void BaseInput::WriteMotionSettings(TiXmlElement& element) const {
  if (motionType == MotionGrid && motionMask) {
    SetAttributes(element, {{"Mask", motionMask->ToString()},
                            {"MaskWidth", GetMaskCellWidth()},
                            {"MaskHeight", GetMaskCellHeight()},
                            {"MaskPitch", motionMask->BytesPerRow()},
                            {"Sensitivity", motionMask->sensitivity.host.value}});
  } else if (motionType == MotionWindows) {
    SetAttributes(element,
                  {{"MotionWindows", maxMotionWindows}, {"MotionIncludeOnly", motionIncludeOnly}});
    for (const MotionWindow& window : motionWindows) window.WriteXml(element);
  } else if (const BaseInput* first = device.GetInput(0); first && first->ptzSupported) {
    // A camera that moves has no grid: the host sees one set cell as large as the picture.
    SetAttributes(element,
                  {{"Mask", "@   "}, {"MaskWidth", first->width}, {"MaskHeight", first->height}});
  }
}

void BaseInput::WriteCodecCapabilities(TiXmlElement& codec) const {
  SetAttributes(codec, {{"MinStandard", minStandard}, {"MaxStandard", maxStandard}});
  framerates.WriteXml(codec);
  for (const Resolution& size : resolutions) {
    AddChild(codec, "Resolution",
             {{"Width", size.width}, {"Height", size.height}, {"Name", size.GetName()}});
  }
}

void BaseInput::WritePresets(TiXmlElement& ptz) const {
  TiXmlElement& list = AddChild(ptz, "Presets",
                                {{"Input", channel},
                                 {"MaxPresets", maxPresets},
                                 {"TourEnabled", tour.enabled},
                                 {"TourDwell", static_cast<int>(tour.dwell)},
                                 {"TourIdle", static_cast<int>(tour.idle)},
                                 {"TourMax", PTZTour::kPositions}});
  for (const auto& [number, presetName] : presets) {
    TiXmlElement& preset = AddChild(list, "Preset", {{"Number", number}, {"Name", presetName}});
    for (int i = 0; i < PTZTour::kPositions; ++i) {
      if (tour.positions[i] == number) AddChild(preset, "Tour", {{"Position", i + 1}});
    }
  }
}

}  // namespace movra
