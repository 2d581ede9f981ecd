#pragma once

#include <bitset>

#include "camera/input.h"
#include "host/records.h"
#include "http/config_device.h"

namespace movra {

// Goes with each request, and chooses the reader of its reply.
enum class MovraRequestKind : uint32_t {
  RenewSession = 0,
  QueryModel = 1,
  QueryCodecStream = 2,
  SetParameters = 3,  // only the reply's type is checked
  QueryMotion = 4,
  QueryAlarmIn = 5,
  QueryAlarmOut = 6,
  QueryAlarm = 7,
  QueryPrivacyMask = 8,
  SetPrivacyMask = 9,     // the reply is not looked at
  OperationCommand = 10,  // nor is this one
  QueryNetwork = 11,
  QueryGamma = 12,
  QueryIris = 13,
};

// The model reply's "model" value. Any other is a fixed camera.
enum MovraCameraType : int { CameraNotKnown = -1, CameraZoomOnly = 0, CameraPTZ = 1 };

// One camera, spoken to through its CGI interface. The model reply tells its family; until then,
// and again after every failure, setters that depend on the family send nothing.
class MovraDevice : public HTTPConfigDevice {
 public:
  explicit MovraDevice(uint32_t number) : HTTPConfigDevice(number, HTTPVersion::V1_0) {}

  // Queues the model and picture queries. The model reply queues the rest of the start-up.
  void Reconnect() override;
  void Reset() override;
  Handled HandleResponse(const HTTPResponse& response, uint32_t kind, uint32_t param) override;

  // Every input of this device is a MovraInput.
  std::unique_ptr<BaseInput> CreateInput(uint32_t index) override;
  MovraInput* GetMovraInput(int index) const { return static_cast<MovraInput*>(GetInput(index)); }

  // Gives the input the session's cookies.
  void PrepareInput(BaseInput& input) override;

  // Each of these restarts the stream after the family's delay.
  SettingResult SetStandard(BaseInput& input, int codec) override;
  SettingResult InitStandard(BaseInput& input, int codec) override;
  SettingResult SetResolution(BaseInput& input, int width, int height) override;
  SettingResult SetFramerate(BaseInput& input, int fps) override;
  SettingResult SetQuality(BaseInput& input, int quality) override;
  SettingResult SetAudioEnabled(AudioBase& audio, bool on) override;

  SettingResult SetBrightness(BaseInput& input, int value) override;
  SettingResult SetContrast(BaseInput& input, int value) override;
  SettingResult SetPrivacyWindow(BaseInput& input, const Rect& rect) override;

  SettingResult SetSensitivity(BaseInput& input, int value) override;
  SettingResult SetMotionMask(BaseInput& input, std::string_view mask) override;
  SettingResult SetMotionWindows(BaseInput& input, std::vector<MotionWindow>& windows) override;

  // A change that cannot reach the camera now is sent after the next model reply.
  SettingResult SetOutput(int index, bool on) override;
  SettingResult SetInputNormallyClosed(int index, bool normallyClosed) override;
  SettingResult SetOutputNormallyLow(int index, bool normallyLow) override;
  void SyncClock() override;

  void PTZPan(int index, PTZOpcode opcode, int speed) override;
  void PTZTilt(int index, PTZOpcode opcode, int speed) override;
  void PTZZoom(int index, PTZOpcode opcode, int speed) override;
  void PTZPreset(int index, PTZOpcode opcode, int preset) override;

  MovraCameraType cameraType = CameraNotKnown;

 private:
  using Kind = MovraRequestKind;

  // Query parameters, in the order in which the camera gets them.
  using Params = std::initializer_list<std::pair<std::string_view, int>>;

  // device.cpp: requests, replies and start-up.
  MovraFamily Family() const { return GetMovraFamily(Name); }
  const FamilyTraits& Traits() const { return TraitsOf(Family()); }
  static MovraInput& AsMovra(BaseInput& input) { return static_cast<MovraInput&>(input); }
  URL MakeUrl(std::string_view path, Params params) const;
  URL MakeCgiUrl(std::string_view file, Params params = {}) const;
  URL MakeCommandUrl(Params params) const { return MakeUrl("/cgi-bin/opecmd.cgi", params); }
  void Queue(Kind kind, URL url, HTTPMethod method = HTTPMethod::Get);
  void QueueSetting(std::string_view file, Params params);
  void QueryModel() { Queue(Kind::QueryModel, MakeCgiUrl("cam_set")); }
  void QueryGamma() { Queue(Kind::QueryGamma, MakeCgiUrl("camera_quality")); }
  void QueryIris() { Queue(Kind::QueryIris, MakeCgiUrl("camera_quality")); }
  void QueryNetwork() { Queue(Kind::QueryNetwork, MakeCgiUrl("net")); }
  void QueryPrivacyMask() { Queue(Kind::QueryPrivacyMask, MakeCgiUrl("p_mask")); }
  void QueryMotion() { Queue(Kind::QueryMotion, MakeCgiUrl("motion")); }
  void QueryCodecStream();
  void QueryAlarms();
  void RenewSession();
  bool ReadReply(Kind kind, MovraInput* input, const MovraResponseMap& reply);
  bool ParseModel(const MovraResponseMap& reply);
  bool ReadAudioModel(const MovraResponseMap& reply, bool hasAudio);
  bool ReadSerial(const MovraResponseMap& reply);
  void TakeCameraType(MovraInput& input, int type);

  // Logs the text behind the camera's address.
  void Log(LogLevel level, const std::string& text) const;

  // The same, returning false.
  bool Refuse(LogLevel level, const std::string& text) const;

  // device_video.cpp. The three size writers are false if they sent nothing.
  void SetCodecFamily134(MovraInput& input, int codec);
  void StoreStandard(MovraInput& input, int codec);
  bool SetResolutionFamily134(MovraInput& input, PictureSize size);
  bool SetResolutionFamily2(MovraInput& input, PictureSize size);
  bool SetResolutionFamily5(MovraInput& input, PictureSize size);
  void SetFramerateFamily134(MovraInput& input, int fps);
  void SetFramerateFamily2(MovraInput& input, int fps);
  void SetFramerateFamily5(MovraInput& input, int fps);
  void SetQualityFamily134(MovraInput& input, int code);
  void SetQualityFamily2(MovraInput& input, int code);
  void SetQualityFamily5(MovraInput& input, int code);
  std::optional<int> SizeCode(SizeList sizes, PictureSize size) const;
  std::optional<int> RateCode(const RateTable& rates, int fps) const;
  bool WriteCodecValue(const char* key, std::optional<int> code);
  void WriteStreamSetting(Params params);
  void EnableRtsp();
  bool ParseCodecStream(MovraInput& input, const MovraResponseMap& reply);
  bool ParseNetwork(MovraInput& input, const MovraResponseMap& reply);

  // Calls the writer of the camera's family. For an unknown family the result is Result().
  template <typename Result, typename Value>
  using Writer = Result (MovraDevice::*)(MovraInput&, Value);
  template <typename Result, typename Value>
  Result WriteForFamily(BaseInput& input, Value value, Writer<Result, Value> family134,
                        Writer<Result, Value> family2, Writer<Result, Value> family5);

  // device_picture.cpp
  bool ParseGamma(MovraInput& input, const MovraResponseMap& reply);
  bool ParseIris(MovraInput& input, const MovraResponseMap& reply);
  bool ParsePrivacyMask(MovraInput& input, const MovraResponseMap& reply);

  // device_motion.cpp
  void WriteMotionMask(MovraInput& input, std::string_view mask);
  void WriteMotionWindows(MovraInput& input, std::vector<MotionWindow>& windows);
  void WriteMotionWindowsFamily5(MovraInput& input, std::vector<MotionWindow>& windows);
  void IgnoreMotionWindows(MovraInput& input, std::vector<MotionWindow>& windows);
  void WriteNumberedWindows(std::vector<MotionWindow>& windows, WindowNumbering numbering);
  void EnableMotionMask();
  bool ParseMotion(MovraInput& input, const MovraResponseMap& reply);

  // device_alarm.cpp
  void SendOutput(int index, bool on);
  void ResendOutputs();
  void NoteDroppedOutputs();
  void ReadInputPolarities(const MovraResponseMap& reply);
  void ReadOutputPolarity(int index, const MovraResponseMap& reply);
  bool ParseAlarmIn(const MovraResponseMap& reply);
  bool ParseAlarmOut(const MovraResponseMap& reply);
  bool ParseAlarm(const MovraResponseMap& reply);

  // device_ptz.cpp
  void SendPanTilt(const MovraInput& input);
  void SendPTZ(const MovraInput& input, Params params);
  void SendRecall(const MovraInput& input, int preset);
  void CheckPtzSessionAge(const MovraInput& input);

  time_t lastPTZCommandTime = 0;           // of the last zoom or preset command on H.264
  std::bitset<kMaxMembers> unsentOutputs;  // relays whose state the camera has not been told
  bool outputFailedBefore = false;         // a relay request has, since the last change
  bool renewedSession = false;             // the last reply handled was that to a renewal
};

}  // namespace movra
