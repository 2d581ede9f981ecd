#include <algorithm>
#include <cstdlib>

#include "camera/device.h"
#include "platform/clock.h"
#include "platform/saturate.h"

namespace movra {
namespace {

// The values of "ope".
constexpr int kOpeStorePreset = 8;
constexpr int kOpeRecallPreset = 11;
constexpr int kOpeAfterZoom = 49;
constexpr int kOpeMove = 51;

// The values of "cmd": rows are up, level and down; columns left, straight and right.
constexpr int kDirections[3][3] = {{1, 2, 3}, {4, 12, 5}, {6, 7, 8}};
constexpr int kZoomIn = 9;
constexpr int kZoomOut = 10;
constexpr int kZoomStop = 11;

constexpr int kLastPreset = 255;
constexpr int kClockValidSeconds = 60;

// A tour and an alarm each ask for a recall up to once a second, faster than a slow camera answers.
constexpr int kMaxWaitingRecalls = 16;

// The magnitude is one above the host's speed, since speed 0 still moves.
int Movement(int direction, int speed) { return SaturateToInt(direction * (int64_t{speed} + 1)); }

int CameraSpeed(int movement) { return static_cast<int>((std::abs(int64_t{movement}) - 1) / 8); }

int DirectionIndex(int movement) { return movement < 0 ? 0 : movement == 0 ? 1 : 2; }

bool IsPTZ(const HTTPConfigRequest& request) {
  return request.background &&
         request.kind == static_cast<uint32_t>(MovraRequestKind::OperationCommand);
}

bool IsRecall(const HTTPConfigRequest& request) {
  return !request.url.params.Get("execution").empty();
}

}  // namespace

void MovraDevice::PTZPan(int index, PTZOpcode opcode, int speed) {
  MovraInput* input = GetMovraInput(index);
  if (!input) return;
  if (opcode == PTZ_PAN_LEFT_CMD) input->panSpeed = Movement(-1, speed);
  if (opcode == PTZ_PAN_RIGHT_CMD) input->panSpeed = Movement(1, speed);
  if (opcode == PTZ_PAN_STOP_CMD) input->panSpeed = 0;
  SendPanTilt(*input);
}

void MovraDevice::PTZTilt(int index, PTZOpcode opcode, int speed) {
  MovraInput* input = GetMovraInput(index);
  if (!input) return;
  if (opcode == PTZ_TILT_UP_CMD) input->tiltSpeed = Movement(-1, speed);
  if (opcode == PTZ_TILT_DOWN_CMD) input->tiltSpeed = Movement(1, speed);
  if (opcode == PTZ_TILT_STOP_CMD) input->tiltSpeed = 0;
  SendPanTilt(*input);
}

// One command carries both axes.
void MovraDevice::SendPanTilt(const MovraInput& input) {
  SendPTZ(input,
          {{"ope", kOpeMove},
           {"cmd", kDirections[DirectionIndex(input.tiltSpeed)][DirectionIndex(input.panSpeed)]},
           {"p_speed", CameraSpeed(input.panSpeed)},
           {"t_speed", CameraSpeed(input.tiltSpeed)}});
}

void MovraDevice::PTZZoom(int index, PTZOpcode opcode, int /*speed*/) {
  const MovraInput* input = GetMovraInput(index);
  const bool stop = opcode == PTZ_ZOOM_STOP_CMD;
  if (!input || (!stop && opcode != PTZ_ZOOM_IN_CMD && opcode != PTZ_ZOOM_OUT_CMD)) return;
  CheckPtzSessionAge(*input);
  const int code = stop ? kZoomStop : opcode == PTZ_ZOOM_IN_CMD ? kZoomIn : kZoomOut;
  SendPTZ(*input, {{"ope", kOpeMove}, {"cmd", code}});
  if (stop) SendPTZ(*input, {{"ope", kOpeAfterZoom}, {"action", 2}});
}

void MovraDevice::PTZPreset(int index, PTZOpcode opcode, int preset) {
  const MovraInput* input = GetMovraInput(index);
  if (!input || preset < 1 || preset > kLastPreset) return;
  if (opcode == PTZ_PRESET_SET_CMD) {
    CheckPtzSessionAge(*input);
    SendPTZ(*input, {{"ope", kOpeStorePreset}, {"registration", preset}});
  } else if (opcode == PTZ_PRESET_GOTO_CMD) {
    CheckPtzSessionAge(*input);
    SendRecall(*input, preset);
  }
}

// An alarm asks for its preset again each second, and a tour without a dwell time moves on each
// second. Were each queued while the camera is slow to answer, everything else would wait behind an
// ever longer line.
void MovraDevice::SendRecall(const MovraInput& input, int preset) {
  const Params params = {{"ope", kOpeRecallPreset}, {"execution", preset}};
  auto& requests = queue.requests;
  const auto last = std::find_if(requests.rbegin(), requests.rend(), IsPTZ);
  if (last != requests.rend() && IsRecall(*last)) {
    URL url = MakeCommandUrl(params);
    if (last->url.params == url.params) return;
    if (std::ranges::count_if(requests, IsRecall) >= kMaxWaitingRecalls) {
      last->url = std::move(url);
      return;
    }
  }
  SendPTZ(input, params);
}

void MovraDevice::SendPTZ(const MovraInput& input, Params params) {
  QueueRequest({.url = MakeCommandUrl(params),
                .kind = static_cast<uint32_t>(Kind::OperationCommand),
                .param = input.channel,
                .background = true});
}

// While it streams H.264, a Family5 camera needs its clock set before a zoom or preset command that
// follows a quiet minute.
void MovraDevice::CheckPtzSessionAge(const MovraInput& input) {
  if (input.standard != CodecH264) return;
  if (Traits().needsClockBeforePTZ && ElapsedSeconds(lastPTZCommandTime) > kClockValidSeconds) {
    SyncClock();
  }
  lastPTZCommandTime = UnixTime();
}

}  // namespace movra
