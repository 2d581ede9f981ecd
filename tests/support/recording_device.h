#pragma once

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "device/device.h"

namespace movra::test {

// Notes calls as texts such as "Brightness 0 80".
class CallLog {
 public:
  // Puts a space before each argument, so each needs an operator<<. A bool comes out as 1 or 0:
  // Note("Output", 2, true) gives "Output 2 1".
  void Note(const char* name, const auto&... arguments) {
    std::ostringstream text;
    text << name;
    ((text << ' ' << arguments), ...);
    calls.push_back(text.str());
  }

  // The calls since the last Take().
  std::vector<std::string> Take() { return std::exchange(calls, {}); }

 private:
  // In the order of the calls. Take() leaves it empty, so a test can drop the notes of its set-up
  // before the step that it checks.
  std::vector<std::string> calls;
};

// An input without a stream.
class RecordingInput : public BaseInput {
 public:
  // Keeps `log` by reference. CreateInput() passes the device there, so an input must not be used
  // after its device is gone.
  RecordingInput(BaseDevice& device, uint32_t channel, CallLog& log)
      : BaseInput(device, channel), log(log) {}

  int FillFdSets(FdSets&) override { return descriptor; }
  bool ServiceFdSets(const FdSets&) override {
    log.Note("Input.Service", channel);
    return true;
  }
  // Connects at once, with no state in between. For an input that is not connected after Open(), a
  // test has to clear `connected` afterwards.
  void Open() override {
    log.Note("Input.Open", channel);
    connected = true;
  }
  void Close() override {
    log.Note("Input.Close", channel);
    connected = false;
  }
  bool IsEnabled() const override { return enabled; }
  void SetEnabled(bool enable) override { enabled = enable; }
  bool IsConnected() override { return connected; }
  bool IsConnectDue() override { return due; }
  void ResetConnectTimer() override { log.Note("Input.ResetConnectTimer", channel); }

  bool enabled = true;
  bool connected = false;
  // Stays as the test sets it: neither Open() nor ResetConnectTimer() changes it, so by default a
  // connect is due at every question.
  bool due = true;
  // Reported by FillFdSets() as the highest descriptor, though the sets are left alone. With -1 it
  // does not raise the maximum that PumpOnce() forms for select.
  int descriptor = -1;

 private:
  CallLog& log;
};

// A device without a camera. Its setters store nothing and return `answer`.
class RecordingDevice : public BaseDevice, public CallLog {
 public:
  using BaseDevice::BaseDevice;

  // The cast holds because CreateInput() makes nothing but RecordingInputs. GetInput() must have
  // an input for `index`.
  RecordingInput& Input(int index = 0) { return static_cast<RecordingInput&>(*GetInput(index)); }

  std::unique_ptr<BaseInput> CreateInput(uint32_t index) override {
    return std::make_unique<RecordingInput>(*this, index, *this);
  }
  void PrepareInput(BaseInput& input) override { Note("PrepareInput", input.channel); }
  void SyncClock() override {}

  int FillConfigFdSets(FdSets&) override { return descriptor; }
  // The same flag is part of what the setters return, so a test that sets it for one of the two
  // changes the other as well.
  bool ServiceConfigFdSets(const FdSets&) override { return answer.changed; }
  void Reconnect() override { Note("Reconnect"); }
  bool HasPendingRequests() const override { return pending; }
  // Tied to `pending` as the exact opposite of HasPendingRequests(), so a test cannot have both
  // true or both false.
  bool IsConfigIdle() const override { return !pending; }
  void ResetConnectTimer() override { Note("ResetConnectTimer"); }

  std::string GetIpAddress() const override { return address; }
  void SetIpAddress(const std::string& text) override { address = text; }
  std::string GetLocalAddress() const override { return {}; }
  void SetLocalAddress(const std::string&) override {}
  bool IsEnabled() const override { return enabled; }
  void SetEnabled(bool enable) override { enabled = enable; }
  std::string GetUsername() const override { return user; }
  void SetUsername(const std::string& text) override { user = text; }
  std::string GetPassword() const override { return password; }
  void SetPassword(const std::string& text) override { password = text; }
  uint16_t GetPort() const override { return port; }
  void SetPort(uint16_t number) override { port = number; }

  using Result = SettingResult;
  Result SetOutput(int index, bool on) override { return Set("Output", index, on); }
  Result SetInputNormallyClosed(int i, bool v) override { return Set("NormallyClosed", i, v); }
  Result SetOutputNormallyLow(int i, bool v) override { return Set("NormallyLow", i, v); }
  Result SetBrightness(BaseInput& i, int v) override { return Set("Brightness", i.channel, v); }
  Result SetContrast(BaseInput& i, int v) override { return Set("Contrast", i.channel, v); }
  Result SetSharpness(BaseInput& i, int v) override { return Set("Sharpness", i.channel, v); }
  Result SetSaturation(BaseInput& i, int v) override { return Set("Saturation", i.channel, v); }
  Result SetHue(BaseInput& i, int v) override { return Set("Hue", i.channel, v); }
  Result SetStandard(BaseInput& i, int v) override { return Set("Standard", i.channel, v); }
  // Noted under its own name, so that a log tells it from SetStandard().
  Result InitStandard(BaseInput& i, int v) override { return Set("InitStandard", i.channel, v); }
  Result SetFramerate(BaseInput& i, int v) override { return Set("Framerate", i.channel, v); }
  Result SetQuality(BaseInput& i, int v) override { return Set("Quality", i.channel, v); }
  Result SetSensitivity(BaseInput& i, int v) override { return Set("Sensitivity", i.channel, v); }
  Result SetAudioEnabled(AudioBase& a, bool on) override { return Set("Audio", a.index, on); }
  // Width comes before height: 640 by 480 on channel 0 is noted as "Resolution 0 640 480".
  Result SetResolution(BaseInput& input, int width, int height) override {
    return Set("Resolution", input.channel, width, height);
  }
  // The order is top, left, width, height: on channel 1, a window with top 10, left 20, width 30
  // and height 40 gives "Privacy 1 10 20 30 40".
  Result SetPrivacyWindow(BaseInput& input, const Rect& r) override {
    return Set("Privacy", input.channel, r.top, r.left, r.width, r.height);
  }
  Result SetCropWindow(BaseInput& input, const Rect& r) override {
    return Set("Crop", input.channel, r.top, r.left, r.width, r.height);
  }
  // An empty mask still adds its space, so on channel 0 the note is "Mask 0 " with a blank at the
  // end.
  Result SetMotionMask(BaseInput& input, std::string_view text) override {
    return Set("Mask", input.channel, text);
  }
  Result SetMotionWindows(BaseInput& input, std::vector<MotionWindow>& windows) override {
    // The note holds just the number of windows, so their content is copied here for the test to
    // look at.
    motionWindows = windows;
    return Set("Windows", input.channel, windows.size());
  }

  void PTZPan(int input, PTZOpcode code, int v) override { Note("Pan", input, code, v); }
  void PTZTilt(int input, PTZOpcode code, int v) override { Note("Tilt", input, code, v); }
  void PTZZoom(int input, PTZOpcode code, int v) override { Note("Zoom", input, code, v); }
  void PTZPreset(int input, PTZOpcode code, int v) override { Note("Preset", input, code, v); }

  SettingResult answer;
  bool pending = false;
  int descriptor = -1;
  bool enabled = true;
  std::string address = "cam";
  uint16_t port = 80;
  std::string user = "user";
  std::string password = "pass";
  std::vector<MotionWindow> motionWindows;  // as last given to the setter

 private:
  // Returns a copy of `answer` as it is at the time of the call, so a test must set it before the
  // code under test calls the setter.
  SettingResult Set(const char* name, const auto&... arguments) {
    Note(name, arguments...);
    return answer;
  }
};

}  // namespace movra::test
