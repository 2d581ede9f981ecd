#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "device/action_set.h"
#include "device/audio_base.h"
#include "device/mask.h"
#include "device/ptz.h"
#include "device/windows.h"
#include "platform/fd_set.h"

namespace movra {

class BaseDevice;

// A picture size that the camera offers.
struct Resolution {
  // `name`, or the size as in "640x480" if there is none.
  std::string GetName() const;
  std::string ToString() const;

  int width = 0;
  int height = 0;
  std::string name;
};

enum MotionType { MotionGrid = 0, MotionWindows = 1, MotionNone = 2 };

enum FrameFlag : uint8_t { FrameFlagMotion = 0x80, FrameFlagRecord = 0x40 };

// One video channel of a device: its settings, and the only road by which video reaches the host.
// A derived class supplies the stream.
class BaseInput {
 public:
  BaseInput(BaseDevice& device, uint32_t channel);
  virtual ~BaseInput() = default;

  virtual int FillFdSets(FdSets& sets) = 0;
  virtual bool ServiceFdSets(const FdSets& sets) = 0;
  virtual void Open() = 0;

  // Called on every pass while the input is disabled, so it must be harmless when closed.
  virtual void Close() = 0;
  virtual bool IsEnabled() const = 0;
  virtual void SetEnabled(bool enable) = 0;
  virtual bool IsConnected() = 0;
  virtual bool IsConnectDue() = 0;

  // Makes the next attempt to open due at once.
  virtual void ResetConnectTimer() = 0;

  virtual bool IsMotion() const { return motion; }
  virtual void SetMotion(bool moving) { motion = moving; }

  // Drops frames until the first key frame, which reports the channel connected. Reports each
  // change of `moving`. `format` is the codec's flag.
  virtual void DeliverFrame(ByteSpan data, uint32_t format, pt::datetime captureTime,
                            FrameType frameType, bool moving);
  virtual void OnFrame(const FrameInfo& frame, bool moving);

  // Reports the channel disconnected, if it was receiving.
  void ReportVideoLoss();

  // Both do nothing if the device has no such member. Only a change of state is reported.
  void SetTriggerInputState(int index, uint8_t state, pt::datetime time);
  void OnAudioFrame(int index, const FrameInfo& frame);

  ChannelID GetID() const;

  void SetCurrentResolution(int newWidth, int newHeight);
  void SetSensorSize(int newWidth, int newHeight);
  void AddResolution(int newWidth, int newHeight, std::string resolutionName);
  void ClearResolutions() { resolutions.clear(); }
  const std::vector<Resolution>& GetResolutions() const { return resolutions; }
  size_t GetResolutionCount() const { return resolutions.size(); }

  // By area, the first winning a tie; 0 by 0 if none is known.
  Resolution GetLargestResolution() const;

  void AddFramerate(int rate) { framerates.Add(rate); }
  void AddFramerates(std::span<const int> rates) { framerates.AddList(rates); }
  void AddFrameratesFloat(std::span<const float> rates) { framerates.AddFloatList(rates); }
  void ClearFramerates() { framerates.Clear(); }
  void SetFramerateRange(int min, int max) { framerates.SetRange(min, max); }
  const ValueSet& GetFramerates() const { return framerates; }

  // Switches to a new, empty grid.
  CMotionMask& CreateMotionMask(uint32_t rows, uint32_t cols);

  // Null unless motion is detected on a grid.
  CMotionMask* GetMotionMask() {
    return motionType == MotionGrid && motionMask ? &*motionMask : nullptr;
  }

  // The size of a grid cell in pixels. There must be a grid.
  double GetMaskCellWidth() const;
  double GetMaskCellHeight() const;

  // Switches to a new, empty list of windows.
  void SetMotionWindowMode(bool includeOnly, size_t maxWindows);

  // Ignored when the list is full.
  void AddMotionWindow(MotionWindow window);
  void ClearMotionWindows() { motionWindows.clear(); }

  // Null unless motion is detected in windows.
  const std::vector<MotionWindow>* GetMotionWindows() const {
    return motionType == MotionWindows ? &motionWindows : nullptr;
  }

  // From then on the host can set the window and sees it in the status.
  void CreatePrivacyWindow() { privacyWindow.emplace(); }
  void CreateCropWindow() { cropWindow.emplace(); }

  // The input's elements in the devices document.
  void WriteInput(TiXmlElement& video) const;
  void WriteChannel(TiXmlElement& encoder) const;
  void WriteCodecCapabilities(TiXmlElement& codec) const;
  void WritePresets(TiXmlElement& ptz) const;

  BaseDevice& device;
  const uint32_t channel;
  std::string name;
  bool receiving = false;  // a key frame has been delivered since the stream started

  // A host value of -1 means that the camera has reported none.
  ScaledValue brightness{1, 100, 1, -1};
  ScaledValue contrast{1, 100, 1, -1};
  ScaledValue saturation{1, 100, 1, -1};
  ScaledValue sharpness{1, 100, 1, -1};
  ScaledValue hue{1, 100, 1, -1};
  ScaledValue quality{1, 10, 1, -1};
  std::optional<CropWindow> cropWindow;
  std::optional<PrivacyWindow> privacyWindow;

  int standard = CodecJPEG;  // a CodecId, or whatever else the host has asked for
  int minStandard = 0;
  int maxStandard = 0;
  int framerate = 0;
  ValueSet framerates;
  int width = 0;
  int height = 0;
  int sensorWidth = 0;
  int sensorHeight = 0;

  MotionType motionType = MotionNone;

  // The host's own settings, stored and reported back.
  ValueRange preMotion{0, 10000, 1000, 1000};
  ValueRange postMotion{0, 10000, 1000, 1000};
  XmlCopy schedule = MakeWeekSchedule(true);
  XmlCopy digPTZ;
  XmlCopy osd;

  ActionSet recordActions;
  ActionSet alarmActions;  // the parameter is a preset number
  // When the alarm last recalled each preset, for those recalled less than a second ago.
  std::map<int, pt::datetime> alarmRecalls;
  // The preset that the alarm wants and that this pace holds back while the camera is at another
  // one; -1 if none. It goes out once its second is over, also when the alarm has ended, unless the
  // host has moved the camera since the alarm's latest switch-on.
  int heldAlarmRecall = -1;
  // The preset that the alarm or the tour last recalled; -1 before that, or once the host has moved
  // the camera since.
  int lastRecall = -1;
  // Whether a PTZ command of the host came after the alarm's latest switch-on. Once the alarm has
  // ended, that command is the camera's latest word, and nothing that the alarm held back goes out.
  bool hostMovedSinceAlarm = false;

  bool ptzSupported = false;
  int maxPresets = 0;
  std::map<int, std::string> presets;  // names by number
  PTZTour tour;
  int panSpeed = 0;   // negative is left, 0 stopped
  int tiltSpeed = 0;  // negative is up
  pt::datetime lastHostPTZ = pt::invdatetime;

 private:
  void WriteMotionSettings(TiXmlElement& element) const;

  std::vector<Resolution> resolutions;
  std::optional<CMotionMask> motionMask;
  std::vector<MotionWindow> motionWindows;
  bool motionIncludeOnly = false;
  size_t maxMotionWindows = 0;
  bool motion = false;  // as last reported
};

}  // namespace movra
