/*
 * Switches the camera's relays, sets the polarity of its alarm inputs and relays, and sets its
 * clock. A relay change goes out at once if the family is known; otherwise a bit in unsentOutputs
 * marks it, and ResendOutputs() later sends the state that the host's output holds by then.
 * NoteDroppedOutputs() sets the same bits from requests still in the queue, so it must run before
 * they are removed. A polarity change is followed by a query, whose reply updates the host's
 * objects.
 */
#include "camera/device.h"
#include "host/plugin_instance.h"

namespace movra {
namespace {

// The parameter names of each alarm input and relay that a camera can have.
constexpr struct {
  const char* outputSwitch;
  // RelayOf() knows a settings request of SendOutput() by this key. outputSwitch would not do, as
  // SetOutputNormallyLow() sends that too.
  const char* outputTime;
  const char* outputPolarity;
  const char* inputEnable;
  const char* inputPolarity;
} kAlarmKeys[] = {
    {"alarm_out_sw", "alarm_out_time", "alarm_out_polarity", "alarm_in1", "alarm_in_polarity1"},
    {"alarm_out_sw2", "alarm_out_time2", "alarm_out_polarity2", "alarm_in2", "alarm_in_polarity2"},
};
constexpr int kAlarmPorts = std::size(kAlarmKeys);

// The settings that leave a relay to our commands.
constexpr int kOutputSwitchMode = 2;
constexpr int kOutputTimeCode = 11;

// Tells a relay command from the PTZ commands, which share its URL and request kind.
constexpr int kOpeRelay = 53;

// The relay that a request of SendOutput() is for.
std::optional<int> RelayOf(const HTTPConfigRequest& request) {
  const URLParams& params = request.url.params;
  if (ParseNumber<int>(params.Get("ope")) == kOpeRelay) return ParseNumber<int>(params.Get("port"));
  for (int index = 0; index < kAlarmPorts; ++index) {
    // The settings request has no port, so the key's ending gives the relay: alarm_out_time2 means
    // index 1.
    if (!params.Get(kAlarmKeys[index].outputTime).empty()) return index;
  }
  return std::nullopt;
}

}  // namespace

SettingResult MovraDevice::SetOutput(int index, bool on) {
  if (!GetAlarmOutput(index) || index >= kAlarmPorts) return {};
  outputFailedBefore = false;
  // With the family known, this also clears a mark left by an earlier drop, so that the old change
  // is not sent again.
  unsentOutputs[index] = Family() == Unknown;
  if (!unsentOutputs[index]) SendOutput(index, on);
  return {};
}

// The settings go first, so that the relay obeys the command behind them. Switching on index 1
// sends alarm_out_sw2=2 and alarm_out_time2=11, then ope=53, port=1 and num=1.
void MovraDevice::SendOutput(int index, bool on) {
  const auto& keys = kAlarmKeys[index];
  QueueSetting(Traits().alarmOutFile,
               {{keys.outputSwitch, kOutputSwitchMode}, {keys.outputTime, kOutputTimeCode}});
  Queue(Kind::OperationCommand, MakeCommandUrl({{"ope", kOpeRelay}, {"port", index}, {"num", on}}));
}

// The host has already been told of the relay commands that are about to be dropped.
void MovraDevice::NoteDroppedOutputs() {
  // Video waits for an empty queue, so a camera that fails on them twice is not asked again.
  const bool outputFailed = !queue.IsEmpty() && RelayOf(*queue.Front());
  // The first failure only sets the flag, and the relays are noted for another attempt. At the
  // second nothing is noted; SetOutput() clears the flag.
  if (outputFailed && std::exchange(outputFailedBefore, true)) return;
  for (const HTTPConfigRequest& request : queue.requests) {
    if (const auto index = RelayOf(request)) unsentOutputs.set(*index);
  }
}

// Several changes made while the camera was away become one command per relay, with the latest
// state.
void MovraDevice::ResendOutputs() {
  const auto unsent = std::exchange(unsentOutputs, {});
  for (int index = 0; index < kAlarmPorts; ++index) {
    const AlarmOutput* output = GetAlarmOutput(index);
    if (output && unsent[index]) SendOutput(index, output->state == 1);
  }
}

SettingResult MovraDevice::SetOutputNormallyLow(int index, bool normallyLow) {
  if (!GetAlarmOutput(index) || index >= kAlarmPorts || Family() == Unknown) return {};
  const auto& keys = kAlarmKeys[index];
  Queue(Kind::OperationCommand,
        MakeCgiUrl(Traits().alarmOutFile,
                   {{keys.outputPolarity, !normallyLow}, {keys.outputSwitch, kOutputSwitchMode}}));
  QueryAlarms();
  return {};
}

SettingResult MovraDevice::SetInputNormallyClosed(int index, bool normallyClosed) {
  if (!GetTriggerInput(index) || index >= kAlarmPorts || Family() == Unknown) return {};
  URL url = MakeCgiUrl(Traits().alarmInFile);
  // Families with this trait get the input switched on along with its polarity.
  if (Traits().polarityEnablesInput) url.AddParam(kAlarmKeys[index].inputEnable, 1);
  url.AddParam(kAlarmKeys[index].inputPolarity, normallyClosed);
  Queue(Kind::SetParameters, std::move(url));
  QueryAlarms();
  return {};
}

// Family5 has separate files for inputs and relays. For the others the relay file's reply is read
// for both.
void MovraDevice::QueryAlarms() {
  if (Family() != Family5) return Queue(Kind::QueryAlarm, MakeCgiUrl(Traits().alarmOutFile));
  Queue(Kind::QueryAlarmIn, MakeCgiUrl(Traits().alarmInFile));
  Queue(Kind::QueryAlarmOut, MakeCgiUrl(Traits().alarmOutFile));
}

bool MovraDevice::ParseAlarmIn(const MovraResponseMap& reply) {
  if (Family() != Family5) return Refuse(LogError, "invalid device type for get alarm in status");
  ReadInputPolarities(reply);
  return true;
}

bool MovraDevice::ParseAlarmOut(const MovraResponseMap& reply) {
  if (Family() != Family5) return Refuse(LogError, "invalid device type for get alarm out status");
  ReadOutputPolarity(0, reply);
  return true;
}

bool MovraDevice::ParseAlarm(const MovraResponseMap& reply) {
  if (Family() == Family5) return Refuse(LogError, "invalid device type for get alarm status");
  ReadInputPolarities(reply);
  for (int index = 0; index < kAlarmPorts; ++index) ReadOutputPolarity(index, reply);
  return true;
}

void MovraDevice::ReadInputPolarities(const MovraResponseMap& reply) {
  for (int index = 0; index < kAlarmPorts; ++index) {
    TriggerInput* input = GetTriggerInput(index);
    // An input that the host lacks, or a polarity that the reply lacks, is passed over and the old
    // value stays.
    if (int value = 0; input && GetMapValueInt(value, reply, kAlarmKeys[index].inputPolarity)) {
      input->normallyClosed = value == 1;
    }
  }
}

void MovraDevice::ReadOutputPolarity(int index, const MovraResponseMap& reply) {
  AlarmOutput* output = GetAlarmOutput(index);
  if (int value = 0; output && GetMapValueInt(value, reply, kAlarmKeys[index].outputPolarity)) {
    // The reverse of SetOutputNormallyLow(), which sends 0 for normally low.
    output->normallyLow = value == 0;
  }
}

// Without an NTP server of its own the camera is pointed at the recording server.
void MovraDevice::SyncClock() {
  if (Family() == Unknown) return;
  const std::string& configured = GetPluginInstance()->IPCameraNTPAddress;
  const std::string server = configured.empty() ? GetLocalAddress() : configured;
  URL url = MakeCgiUrl("clock_set", {{"html_set", 1},
                                     {"timezone", 26},
                                     {"clock_adjust", 1},
                                     {"sync_hour", 0},
                                     {"sync_min", 0},
                                     {"summer_time", 0}});
  // With neither address known, the other clock settings are still sent.
  if (!server.empty()) url.AddParam("ntp_svr_name", PercentEncode(server));
  Queue(Kind::SetParameters, std::move(url));
  ResetConnectTimer();
}

}  // namespace movra
