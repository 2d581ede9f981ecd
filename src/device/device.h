#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "device/alarm_io.h"
#include "device/base_input.h"
#include "device/ip_device.h"

namespace movra {

// The generic camera: it owns the inputs and outputs, reads the host's documents and reports its
// status. A derived class supplies the connection to the camera and the setters.
class BaseDevice : public ipDevice {
 public:
  static constexpr int kMaxMembers = 8;  // of each of the four kinds

  using ipDevice::ipDevice;

  // Inputs open only while the configuration connection is idle, so that a burst of settings is
  // over before the streams start again.
  int FillFdSets(FdSets& sets) override;
  bool ServiceFdSets(const FdSets& sets) override;
  void OnTimer(UnixStamp time) override;
  void WriteStatus(TiXmlElement& devices) override;
  SettingResult ApplyConfig(const TiXmlElement& element, bool first) override;
  void HandleCommand(const TiXmlElement& element) override;

  // Members below the new count stay as they are.
  void SetInputCount(int count);
  void SetAudioCount(int count);
  void SetTriggerInputCount(int count);
  void SetAlarmOutputCount(int count);

  // Null if there is no such member. Valid until its count is next set.
  BaseInput* GetInput(int index) const { return Member(inputs, index); }
  AudioBase* GetAudio(int index) const { return Member(audioChannels, index); }
  TriggerInput* GetTriggerInput(int index) const { return Member(triggerInputs, index); }
  AlarmOutput* GetAlarmOutput(int index) const { return Member(alarmOutputs, index); }

  // True if the element gives any connection setting. A changed address, port or credential
  // disables the device unless the same element enables it.
  virtual bool ApplyDeviceAttributes(const TiXmlElement& element, bool first);
  virtual void WriteDeviceAttributes(TiXmlElement& element) const;
  virtual SettingResult ApplyTriggerConfig(const TiXmlElement& element, bool first);

  // The configuration connection. Servicing returns true when a batch of requests has finished.
  virtual int FillConfigFdSets(FdSets& sets) = 0;
  virtual bool ServiceConfigFdSets(const FdSets& sets) = 0;
  virtual void Reconnect() = 0;  // starts the conversation with the camera again
  virtual bool HasPendingRequests() const = 0;
  virtual bool IsConfigIdle() const = 0;
  virtual void ResetConnectTimer() = 0;  // lets it connect on the next pass

  virtual std::string GetIpAddress() const = 0;
  virtual void SetIpAddress(const std::string& address) = 0;
  virtual std::string GetLocalAddress() const = 0;
  virtual void SetLocalAddress(const std::string& address) = 0;
  virtual bool IsEnabled() const = 0;
  virtual void SetEnabled(bool enable) = 0;
  virtual std::string GetUsername() const = 0;
  virtual void SetUsername(const std::string& text) = 0;
  virtual std::string GetPassword() const = 0;
  virtual void SetPassword(const std::string& text) = 0;
  virtual uint16_t GetPort() const = 0;
  virtual void SetPort(uint16_t number) = 0;
  virtual bool ReturnTrue() const { return true; }

  // Null leaves that index without an input.
  virtual std::unique_ptr<BaseInput> CreateInput(uint32_t index) = 0;

  // Called just before the input is opened.
  virtual void PrepareInput(BaseInput&) {}

  // A setter makes the whole change: it pushes the value to the camera and sees that the model
  // learns it. A device that keeps one of these goes on reporting the old value.
  virtual SettingResult SetOutput(int /*index*/, bool /*on*/) { return {}; }
  virtual SettingResult SetInputNormallyClosed(int /*index*/, bool) { return {}; }
  virtual SettingResult SetOutputNormallyLow(int /*index*/, bool) { return {}; }
  virtual SettingResult SetBrightness(BaseInput&, int) { return {}; }
  virtual SettingResult SetContrast(BaseInput&, int) { return {}; }
  virtual SettingResult SetSharpness(BaseInput&, int) { return {}; }
  virtual SettingResult SetSaturation(BaseInput&, int) { return {}; }
  virtual SettingResult SetHue(BaseInput&, int) { return {}; }
  virtual SettingResult SetStandard(BaseInput&, int) { return {}; }
  virtual SettingResult InitStandard(BaseInput&, int) { return {}; }  // in a first configuration
  virtual SettingResult SetResolution(BaseInput&, int /*width*/, int /*height*/) { return {}; }
  virtual SettingResult SetFramerate(BaseInput&, int) { return {}; }
  virtual SettingResult SetQuality(BaseInput&, int) { return {}; }
  virtual SettingResult SetPrivacyWindow(BaseInput&, const Rect&) { return {}; }
  virtual SettingResult SetCropWindow(BaseInput&, const Rect&) { return {}; }
  virtual SettingResult SetSensitivity(BaseInput&, int) { return {}; }
  virtual SettingResult SetMotionMask(BaseInput&, std::string_view) { return {}; }
  virtual SettingResult SetMotionWindows(BaseInput&, std::vector<MotionWindow>&) { return {}; }
  virtual SettingResult SetAudioEnabled(AudioBase&, bool) { return {}; }

  // The one entry for the host's commands, alarm recalls and tours. It ignores an input that is not
  // receiving video, and passes what it knows to the four operations after it.
  virtual void PTZCommand(int input, PTZOpcode opcode, int param);
  virtual void PTZPan(int /*input*/, PTZOpcode, int /*speed*/) {}
  virtual void PTZTilt(int /*input*/, PTZOpcode, int /*speed*/) {}
  virtual void PTZZoom(int /*input*/, PTZOpcode, int /*speed*/) {}
  virtual void PTZPreset(int /*input*/, PTZOpcode, int /*preset*/) {}

  bool ptzEnabled = true;

 private:
  template <typename T>
  using Members = std::vector<std::unique_ptr<T>>;

  template <typename T>
  static T* Member(const Members<T>& members, int index) {
    return index >= 0 && index < std::ssize(members) ? members[index].get() : nullptr;
  }

  // The index that an element's Number attribute gives, or one that names no member.
  static int IndexOf(const TiXmlElement* element) {
    return IntAttribute(element, "Number").value_or(-1);
  }

  template <typename Action>
  void ForEachInput(Action action) const {
    for (const auto& input : inputs) {
      if (input) action(*input);
    }
  }

  SettingResult ApplyAudioConfig(const TiXmlElement& element, bool first);
  SettingResult ApplyVideoConfig(const TiXmlElement& element, bool first);
  SettingResult ApplyPictureSettings(BaseInput& input, const TiXmlElement* settings);
  SettingResult ApplyCodecConfig(const TiXmlElement& element, bool first);
  SettingResult ApplyStreamSettings(BaseInput& input, const TiXmlElement* channel);
  SettingResult ApplyMotionSettings(BaseInput& input, const TiXmlElement* channel, bool first);
  SettingResult ApplyPTZConfig(const TiXmlElement& element, bool first);

  void HandleInputCommand(BaseInput& input, const TiXmlElement* command);
  void MoveUnattended(BaseInput& input, pt::datetime now, std::optional<int> passedAlarm);
  void LogPTZCommand(PTZOpcode opcode, int param) const;

  // The inputs come last and so go first: they use the others.
  Members<AlarmOutput> alarmOutputs;
  Members<TriggerInput> triggerInputs;
  Members<AudioBase> audioChannels;
  Members<BaseInput> inputs;  // only these can have gaps
};

}  // namespace movra
