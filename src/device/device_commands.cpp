#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>

#include "device/device.h"
#include "host/packets.h"
#include "platform/saturate.h"

namespace movra {
namespace {

constexpr int kAbsent = -1;

// An alarm keeps the camera at its preset by recalling it again this often, not on every pass, so
// that the camera's CGI server and its PTZ head are left some peace.
constexpr pt::datetime kAlarmRecallPeriod = pt::encodetime(0, 0, 1, 0);

pt::datetime ToDateTime(int64_t unixSeconds, int milliseconds) {
  const pt::datetime time = pt::utodatetime(unixSeconds);
  return pt::isvalid(time) ? time + pt::encodetime(0, 0, 0, milliseconds) : time;
}

// Invalid if the command carries no time.
pt::datetime CommandTime(const TiXmlElement* command) {
  const auto seconds = IntAttribute<int64_t>(command, "Time");
  if (!seconds) return pt::invdatetime;
  return ToDateTime(*seconds, IntAttribute(command, "Milliseconds").value_or(0));
}

constexpr uint32_t kLeastTourDwell = 1;  // seconds

bool IsWithin(pt::datetime now, pt::datetime since, uint32_t seconds) {
  return pt::isvalid(since) && now - since < pt::encodetime(0, 0, seconds, 0);
}

// Without sign, so that a date set back does not hold the recalls back until it has caught up.
bool IsAlarmRecallDue(pt::datetime now, pt::datetime lastRecall) {
  return !pt::isvalid(lastRecall) || std::abs(now - lastRecall) >= kAlarmRecallPeriod;
}

}  // namespace

void BaseDevice::HandleCommand(const TiXmlElement& element) {
  for (const TiXmlElement* command : Children(Child(&element, "Video"), "Input")) {
    if (BaseInput* input = GetInput(IndexOf(command))) HandleInputCommand(*input, command);
  }
  for (const TiXmlElement* command : Children(Child(&element, "Trigger"), "Output")) {
    AlarmOutput* output = GetAlarmOutput(IndexOf(command));
    const auto action = IntAttribute(command, "Action"), alarm = IntAttribute(command, "Alarm");
    const pt::datetime time = CommandTime(command);
    if (output && action && alarm && pt::isvalid(time)) {
      output->actions.Set(*action, *alarm != 0, time, kAbsent);
    }
  }
}

void BaseDevice::HandleInputCommand(BaseInput& input, const TiXmlElement* command) {
  const auto opcode = IntAttribute(command, "Opcode");
  const auto parm = DoubleAttribute(command, "Parm");
  const int param = opcode && parm ? TruncateToInt(*parm) : kAbsent;
  const auto action = IntAttribute(command, "Action");
  const pt::datetime time = CommandTime(command);

  if (action && pt::isvalid(time)) {
    if (const auto record = IntAttribute(command, "Record")) {
      input.recordActions.Set(*action, *record != 0, time, kAbsent);
    }
    const auto alarm = IntAttribute(command, "Alarm");
    if (alarm && opcode == static_cast<int>(PTZ_PRESET_GOTO_CMD) &&
        input.alarmActions.Set(*action, *alarm != 0, time, param)) {
      input.hostMovedSinceAlarm = false;
    }
  } else if (opcode && *opcode != kAbsent && param != kAbsent) {
    PTZCommand(static_cast<int>(input.channel), static_cast<PTZOpcode>(*opcode), param);
    input.lastHostPTZ = pt::now();
    // The host's own move is the camera's latest word, also over a recall of an ended alarm.
    input.heldAlarmRecall = kAbsent;
    input.lastRecall = kAbsent;
    input.hostMovedSinceAlarm = true;
  }
}

void BaseDevice::OnTimer(UnixStamp time) {
  const pt::datetime now = ToDateTime(time.seconds, time.milliseconds);
  ForEachInput([&](BaseInput& input) {
    input.recordActions.Expire(now);
    // Taken before the expiry, which may remove an alarm that began since the last tick.
    std::optional<int> passedAlarm;
    if (input.alarmActions.TakeBegun()) passedAlarm = input.alarmActions.LatestParam();
    input.alarmActions.Expire(now);
    if (IsWithin(now, input.lastHostPTZ, input.tour.idle)) return;
    input.lastHostPTZ = pt::invdatetime;
    MoveUnattended(input, now, passedAlarm);
  });

  for (const auto& output : alarmOutputs) {
    // A pulse that began and ended since the last tick, as a quiet camera's pass can hold both,
    // still switches the relay: on now, for as long as the pulse lasted, or until the next tick.
    const bool began = output->actions.TakeBegun();
    const pt::datetime lasted = output->actions.Expire(now);
    if (began && output->actions.IsEmpty()) output->pulseEnd = now + lasted;
    const bool pulsing = pt::isvalid(output->pulseEnd) && now < output->pulseEnd;
    if (!pulsing) output->pulseEnd = pt::invdatetime;
    const int state = output->actions.IsEmpty() && !began && !pulsing ? 0 : 1;
    if (state == output->state) continue;
    SetOutput(static_cast<int>(output->index), state == 1);
    ResetConnectTimer();
    output->state = state;
    output->ReportState(now, state);
  }
}

// An alarm holds the camera at its preset: at once when the alarm begins or its preset changes,
// then once a period. One that began and ended since the last tick, as a quiet camera's pass can
// hold both, gets the recall that a tick during it would have made. A preset that the alarm
// recalled less than a period ago waits for the rest of it, also across the alarm's end and the
// next begin, so that a chattering sensor cannot drive the camera faster. If the camera is at
// another preset meanwhile, the one held back still goes out when its period is over, also if the
// alarm has ended, unless the tour moves the camera first or, once the alarm has ended, the host
// has moved it since the alarm's latest switch-on. Without an alarm, the tour moves on.
void BaseDevice::MoveUnattended(BaseInput& input, pt::datetime now,
                                std::optional<int> passedAlarm) {
  const auto recall = [&](int preset) {
    if (!input.presets.contains(preset)) return false;
    PTZCommand(static_cast<int>(input.channel), PTZ_PRESET_GOTO_CMD, preset);
    input.lastRecall = preset;
    return true;
  };
  const auto recallForAlarm = [&](int preset) {
    // A preset that is not stored moves nothing, so it leaves another that is held back as it is.
    if (!input.presets.contains(preset)) {
      if (preset == input.heldAlarmRecall) input.heldAlarmRecall = kAbsent;
      return;
    }
    if (input.alarmRecalls.contains(preset)) {
      input.heldAlarmRecall = preset == input.lastRecall ? kAbsent : preset;
      return;
    }
    input.heldAlarmRecall = kAbsent;
    recall(preset);
    input.alarmRecalls[preset] = now;
  };
  // A recall that is due holds nothing back any more; so the map never outgrows the presets.
  std::erase_if(input.alarmRecalls,
                [&](const auto& entry) { return IsAlarmRecallDue(now, entry.second); });
  std::optional<int> alarmPreset = passedAlarm;
  if (!input.alarmActions.IsEmpty()) {
    alarmPreset = input.alarmActions.LatestParam();
  } else if (input.hostMovedSinceAlarm) {
    // The alarm has ended, and the host's command after its latest switch-on is the camera's
    // latest word: what the alarm held back would undo it.
    alarmPreset.reset();
    input.heldAlarmRecall = kAbsent;
  }
  if (alarmPreset) {
    recallForAlarm(*alarmPreset);
    if (input.heldAlarmRecall != kAbsent) recallForAlarm(input.heldAlarmRecall);
    return;
  }
  PTZTour& tour = input.tour;
  // A dwell of 0 would send the camera a recall on every pass.
  if (tour.enabled && !IsWithin(now, tour.lastStep, std::max(tour.dwell, kLeastTourDwell))) {
    tour.Next();
    if (recall(tour.positions[tour.index])) {
      tour.lastStep = now;
      input.heldAlarmRecall = kAbsent;
    }
  }
  if (input.heldAlarmRecall != kAbsent) recallForAlarm(input.heldAlarmRecall);
}

void BaseDevice::PTZCommand(int input, PTZOpcode opcode, int param) {
  if (const BaseInput* target = GetInput(input); !target || !target->receiving) return;
  LogPTZCommand(opcode, param);
  switch (opcode) {
    case PTZ_ZOOM_IN_CMD:
    case PTZ_ZOOM_OUT_CMD:
    case PTZ_ZOOM_STOP_CMD:
      PTZZoom(input, opcode, param);
      break;
    case PTZ_PAN_STOP_CMD:
    case PTZ_PAN_LEFT_CMD:
    case PTZ_PAN_RIGHT_CMD:
      PTZPan(input, opcode, param);
      break;
    case PTZ_TILT_DOWN_CMD:
    case PTZ_TILT_UP_CMD:
    case PTZ_TILT_STOP_CMD:
      PTZTilt(input, opcode, param);
      break;
    case PTZ_PRESET_SET_CMD:
    case PTZ_PRESET_CLEAR_CMD:
    case PTZ_PRESET_GOTO_CMD:
      PTZPreset(input, opcode, param);
      break;
    default:
      break;
  }
  ResetConnectTimer();
}

void BaseDevice::LogPTZCommand(PTZOpcode opcode, int param) const {
  HostLog(LogDebug, "%s Received PTZ command %s; param = %d", GetIpAddress().c_str(),
          GetPTZOpcodeName(opcode), param);
}

}  // namespace movra
