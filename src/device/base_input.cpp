#include "device/base_input.h"

#include "device/device.h"
#include "host/events.h"
#include "host/packets.h"
#include "host/plugin_instance.h"
#include "platform/clock.h"

namespace movra {
namespace {

std::string SizeText(const Resolution& size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// A grid covers only whole 16-pixel blocks.
double CellSize(int pixels, uint32_t cells) {
  return static_cast<double>(ValueRange{0, pixels, 16}.Snap(pixels)) / cells;
}

}  // namespace

std::string Resolution::GetName() const { return name.empty() ? SizeText(*this) : name; }

std::string Resolution::ToString() const { return "Name: " + GetName() + "; " + SizeText(*this); }

BaseInput::BaseInput(BaseDevice& device, uint32_t channel)
    : device(device),
      channel(channel),
      name("Video Input " + std::to_string(channel + 1)),
      digPTZ(std::make_unique<TiXmlElement>("DigPTZ")) {
  AddChild(*digPTZ, "Presets", {{"MaxPresets", 16}});
}

void BaseInput::DeliverFrame(ByteSpan data, uint32_t format, pt::datetime captureTime,
                             FrameType frameType, bool moving) {
  const UnixStamp time = ToUnixStamp(captureTime);
  if (!receiving) {
    if (frameType != FrameI) {
      HostLog(LogInfo, "%s discarding predicted frame before reference frame", name.c_str());
      return;
    }
    receiving = true;
    SendChannelEvent(device.Number, channel, true, time);
    HostLog(LogInfo, "%s receiving video", name.c_str());
  }
  if (moving != IsMotion()) {
    SetMotion(moving);
    SendMotionEvent(device.Number, channel, moving, time);
  }
  const uint8_t flags =
      (moving ? FrameFlagMotion : 0) | (recordActions.IsEmpty() ? 0 : FrameFlagRecord);
  SendVideoFrame(data, GetID(), time, format, frameType, flags, {});
}

void BaseInput::OnFrame(const FrameInfo& frame, bool moving) {
  DeliverFrame(frame.data, GetVideoFormatFlag(frame.codec), frame.captureTime, frame.frameType,
               moving);
}

void BaseInput::ReportVideoLoss() {
  if (!receiving) return;
  receiving = false;
  SendChannelEvent(device.Number, channel, false, {UnixTime()});
}

void BaseInput::SetTriggerInputState(int index, uint8_t state, pt::datetime time) {
  TriggerInput* trigger = device.GetTriggerInput(index);
  if (!trigger || trigger->state == state) return;
  trigger->state = state;
  SendInputAlarm(trigger->deviceNumber, trigger->index, state, ToUnixStamp(time));
}

void BaseInput::OnAudioFrame(int index, const FrameInfo& frame) {
  if (const AudioBase* audio = device.GetAudio(index)) audio->OnFrame(frame);
}

ChannelID BaseInput::GetID() const {
  return MakeChannelID(GetPluginInstance()->GetPluginID(), device.Number, channel);
}

void BaseInput::SetCurrentResolution(int newWidth, int newHeight) {
  width = newWidth;
  height = newHeight;
}

void BaseInput::SetSensorSize(int newWidth, int newHeight) {
  sensorWidth = newWidth;
  sensorHeight = newHeight;
  if (cropWindow) {
    cropWindow->sensorWidth = newWidth;
    cropWindow->sensorHeight = newHeight;
  }
}

void BaseInput::AddResolution(int newWidth, int newHeight, std::string resolutionName) {
  resolutions.push_back({newWidth, newHeight, std::move(resolutionName)});
}

Resolution BaseInput::GetLargestResolution() const {
  if (resolutions.empty()) return {};
  return *std::ranges::max_element(
      resolutions, {}, [](const Resolution& size) { return int64_t{size.width} * size.height; });
}

CMotionMask& BaseInput::CreateMotionMask(uint32_t rows, uint32_t cols) {
  motionType = MotionGrid;
  return motionMask.emplace(rows, cols);
}

double BaseInput::GetMaskCellWidth() const { return CellSize(sensorWidth, motionMask->cols); }

double BaseInput::GetMaskCellHeight() const { return CellSize(sensorHeight, motionMask->rows); }

void BaseInput::SetMotionWindowMode(bool includeOnly, size_t maxWindows) {
  motionType = MotionWindows;
  motionIncludeOnly = includeOnly;
  maxMotionWindows = maxWindows;
  motionWindows.clear();
}

void BaseInput::AddMotionWindow(MotionWindow window) {
  if (motionWindows.size() >= maxMotionWindows) return;
  window.include |= motionIncludeOnly;
  motionWindows.push_back(window);
}

}  // namespace movra
