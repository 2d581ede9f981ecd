#include "camera/input.h"

#include "host/packets.h"
#include "platform/clock.h"
#include "platform/saturate.h"
#include "text/time_text.h"

namespace movra {

MovraInput::MovraInput(uint32_t channel, BaseDevice& device)
    : RTSPInput(channel, device), audioSocket(device) {
  name = "Movra";
}

void MovraInput::DelayReconnect() {
  reconnectStamp = UnixTime();
  HostLog(LogDebug, "%s %s input reconnection delayed", host.c_str(),
          FormatDateTime(pt::now()).c_str());
}

void MovraInput::Open() {
  if (reconnectStamp != 0 && ElapsedSeconds(reconnectStamp) < TraitsOf(Family()).reconnectDelay) {
    ResetConnectTimer();  // to be asked again on the next pass
    return;
  }
  reconnectStamp = 0;
  jpegTransport = IsJpeg();
  if (jpegTransport) {
    OpenJpegStream();
  } else if (standard == CodecH264) {
    const RTSPConnectionInfo info{.videoCodec = CodecH264,
                                  .audioCodec = EnabledAudio() ? CodecAnyAudio : CodecNone,
                                  .streamPath = "/VideoInput/1/h264/1",
                                  .deviceNumber = device.Number,
                                  .inputNumber = channel};
    Connect(&info);
  }
  if (IsOpen()) sinceFrame.Break();  // the first frame is awaited as if one had just come
}

void MovraInput::OpenJpegStream() {
  device.PrepareInput(*this);
  if (!cookies.HasCookies()) return;
  CopyConnectionSettings(*this);
  BaseSocket::Open();
  if (IsConnected()) HostLog(LogInfo, "%s input video socket open", host.c_str());
  inStream = pageNoticed = false;

  if (const AudioBase* audio = EnabledAudio()) {
    OpenAudio(*audio);
  } else {
    audioSocket.Close();
  }
}

void MovraInput::OpenAudio(const AudioBase& audio) {
  CopyConnectionSettings(audioSocket);
  audioSocket.port = port;
  audioSocket.OpenStream(&audio, cookies);
}

// With the session's current cookies, and only while no request waits, as the video is opened.
void MovraInput::ReopenAudioWhenDue() {
  if (!jpegTransport || audioSocket.IsOpen() || !IsConnected() || !device.IsConfigIdle()) return;
  const AudioBase* audio = EnabledAudio();
  if (!audio || !audioSocket.IsReopenDue()) return;
  device.PrepareInput(*this);
  OpenAudio(*audio);
}

void MovraInput::OnClosing() {
  RTSPInput::OnClosing();
  audioSocket.Close();
  retiming.timeBase = 0;  // the next session's RTP clock starts somewhere else
}

AudioBase* MovraInput::EnabledAudio() const {
  AudioBase* audio = device.GetAudio(0);
  return audio && audio->IsEnabled() ? audio : nullptr;
}

// A closed audio socket is opened by this input, or it would reopen itself without its cookies.
bool MovraInput::DrivesAudioSocket() {
  return audioSocket.IsOpen() && IsConnected() && EnabledAudio();
}

int MovraInput::FillFdSets(FdSets& sets) {
  if (audioSocket.IsOpen() && !device.GetAudio(0)) audioSocket.Close();
  const int highest = RTSPInput::FillFdSets(sets);
  ReopenAudioWhenDue();
  return DrivesAudioSocket() ? std::max(highest, audioSocket.FillFdSets(sets)) : highest;
}

bool MovraInput::ServiceFdSets(const FdSets& sets) {
  const bool result = RTSPInput::ServiceFdSets(sets);
  CloseIfFramesStopped();
  if (DrivesAudioSocket()) audioSocket.ServiceFdSets(sets);
  return result;
}

// Any byte holds off the receive time-out. A camera that trickles, sends only audio, or sends only
// what never makes a picture would go on holding its connection while nothing is recorded.
void MovraInput::CloseIfFramesStopped() {
  if (!IsOpen()) return;
  sinceFrame.Listen();
  const int64_t seconds = sinceFrame.Seconds();
  if (seconds < kFrameTimeoutSeconds) return;
  HostLog(LogWarning, "%s Frame receive timeout (%d secs).", host.c_str(), SaturateToInt(seconds));
  Close();
}

// Also a frame that is dropped while the stream waits for its key frame: a camera's first one can
// come long after the open.
void MovraInput::OnFrame(const FrameInfo& frame, bool moving) {
  BaseInput::OnFrame(frame, moving);
  sinceFrame.Break();
}

void MovraInput::OnVideoFrameWithheld() { sinceFrame.Break(); }

bool MovraInput::BuildSendData(MutableByteSpan out, size_t& length) {
  return jpegTransport ? BuildJpegRequest(out, length) : RTSPSocket::BuildSendData(out, length);
}

bool MovraInput::HandleReceivedData(MutableByteSpan data, pt::datetime now) {
  return jpegTransport ? HandleJpegData(data, now) : RTSPSocket::HandleReceivedData(data, now);
}

void MovraInput::DeliverWithEvents(const FrameInfo& frame, const MovraFrameEvents& events) {
  SetTriggerInputState(0, events.alarmIn1, frame.captureTime);
  SetTriggerInputState(1, events.alarmIn2, frame.captureTime);
  OnFrame(frame, events.motion);
}

bool MovraInput::Refuse(const char* text) const {
  HostLog(LogError, "%s %s", host.c_str(), text);
  return false;
}

}  // namespace movra
