/*
 * Tests which CGI requests come out of relay, alarm input and clock settings. The Rig tests post
 * XML, let a simulated camera answer, and compare the requests with an ordered list. The
 * OfflineDevice tests call the setters directly, look at what was queued and feed in replies by
 * hand. Pulses and retry waits are driven by advancing a test clock.
 */
#include "camera/rig.h"

namespace movra::test {
namespace {

using testing::Contains;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

const std::string kAskAlarms = "alarm_set.cgi?status=1";
const std::string kAskAlarmIn = "alarm_in.cgi?status=1";
const std::string kAskAlarmOut = "alarm_out.cgi?status=1";
const std::string kSwitch = "opecmd.cgi?ope=53&port=";

std::string OutputXml(int index, const std::string& attributes) {
  return "<Trigger><Output Number='" + std::to_string(index) + "' " + attributes + "/></Trigger>";
}

std::string ActionXml(int index, const std::string& on) {
  return OutputXml(index, "Action='1' Time='1700000000' Alarm='" + on + "'");
}

TEST(Relays, ActionSwitchesTheRelayAndPolarityIsReadBack) {
  // The index counts relays from 0, while the parameter suffix is empty for relay 0 and 2 for
  // relay 1. Family 5 writes to a file of its own and reads back two.
  const struct {
    int family, index;
    std::string file, suffix;
    Lines queries;
  } cases[] = {{1, 0, kAskAlarms, "", {kAskAlarms}},
               {2, 1, kAskAlarms, "2", {kAskAlarms}},
               {3, 1, kAskAlarms, "2", {kAskAlarms}},
               {4, 0, kAskAlarms, "", {kAskAlarms}},
               {5, 0, kAskAlarmOut, "", {kAskAlarmIn, kAskAlarmOut}}};
  for (const auto& [family, index, file, suffix, queries] : cases) {
    SCOPED_TRACE(family);
    Rig rig({.family = family});
    const std::string mode = "&alarm_out_sw" + suffix + "=2";
    // Switching takes two requests in a fixed order, for on and off alike: the mode is written
    // first, then the command is sent. Relay 1 of family 2 gives alarm_out_sw2=2 with
    // alarm_out_time2=11, then port=1 with num=1.
    for (const std::string on : {"1", "0"}) {
      EXPECT_EQ(rig.Command(ActionXml(index, on)),
                (Lines{file + mode + "&alarm_out_time" + suffix + "=11",
                       kSwitch + std::to_string(index) + "&num=" + on}));
      EXPECT_EQ(
          XmlValue(rig.recorder.Events("<Output").back(), "Devices/Device/Trigger/Output@Alarm"),
          on);
    }
    // The camera's polarity is the inverse of NormallyLow: 0 is written as polarity 1, and 1 as
    // polarity 0. The queries that follow the write bring the value back into the status.
    for (const std::string low : {"0", "1"}) {
      Lines expected = queries;
      expected.insert(expected.begin(),
                      file + "&alarm_out_polarity" + suffix + (low == "1" ? "=0" : "=1") + mode);
      EXPECT_EQ(rig.Configure(OutputXml(index, "NormallyLow='" + low + "'")), expected);
      EXPECT_EQ(rig.StatusValues("Trigger/Output@NormallyLow").at(index), low);
    }
    // One index past the last relay sends nothing; for family 5 that is already index 1.
    EXPECT_THAT(rig.Command(ActionXml(family == 5 ? 1 : 2, "1")), IsEmpty());
  }
}

// A quiet camera's pass can take in both ends of a short pulse: the camera is still switched on,
// and then off.
TEST(Relays, PulseThatOnePassTakesInWholeReachesTheCamera) {
  Rig rig({.family = 3});
  const auto relay = [&](const std::string& on) {
    const int64_t now = GetClock().UnixMilliseconds();
    rig.PostCommand(OutputXml(0, "Action='1' Time='" + std::to_string(now / 1000) +
                                     "' Milliseconds='" + std::to_string(now % 1000) + "' Alarm='" +
                                     on + "'"));
  };
  rig.recorder.Clear();
  relay("1");
  rig.clock.Advance(200ms);
  relay("0");
  const std::string mode = "&alarm_out_sw=2&alarm_out_time=11";
  // Both changes are waiting, yet this pass sends only the on command. The off command is held
  // until the pulse's 200 ms have passed on the clock.
  EXPECT_EQ(rig.Settle(), (Lines{kAskAlarms + mode, kSwitch + "0&num=1"}));
  EXPECT_TRUE(rig.camera.Relay(0));
  // It stays on for as long as the pulse lasted, counted from when it went on.
  rig.clock.Advance(200ms);
  EXPECT_EQ(rig.Settle(), (Lines{kAskAlarms + mode, kSwitch + "0&num=0"}));
  EXPECT_FALSE(rig.camera.Relay(0));
  const Lines events = rig.recorder.Events("<Output");
  ASSERT_EQ(events.size(), 2U);
  EXPECT_EQ(XmlValue(events[0], "Devices/Device/Trigger/Output@Alarm"), "1");
  EXPECT_EQ(XmlValue(events[1], "Devices/Device/Trigger/Output@Alarm"), "0");
}

TEST(Relays, ChangeWhileTheFamilyIsUnknownIsSentAfterTheModelReply) {
  Rig rig;
  rig.Configure("", "Enabled='0'");
  // The change is held back, not lost: enabling the device sends it once, and enabling it again
  // must not repeat it.
  EXPECT_THAT(rig.Command(ActionXml(1, "1")), IsEmpty());
  EXPECT_THAT(rig.Configure("", "Enabled='1'"), Contains(StartsWith(kSwitch)).Times(1));
  EXPECT_TRUE(rig.camera.Relay(1));
  EXPECT_THAT(rig.Configure("", "Enabled='1'"), Not(Contains(StartsWith(kSwitch))));
}

TEST(Relays, ChangeThatWasDroppedWithTheQueueIsSentAgain) {
  Rig rig;
  rig.Command(ActionXml(1, "1"));
  rig.camera.SetFault(sim::Fault::RefusePassword);
  // Relay 1 is on at the camera by now. Both new changes are lost with the queue when the password
  // is refused, so the camera still shows off and on, the opposite of what was asked.
  rig.PostCommand(ActionXml(0, "1"));
  rig.PostCommand(ActionXml(1, "0"));
  rig.RunUntil([&] { return rig.Device().Name.empty(); });
  rig.camera.SetFault(sim::Fault::None);
  EXPECT_EQ(std::pair(rig.camera.Relay(0), rig.camera.Relay(1)), std::pair(false, true));

  rig.clock.Advance(300s);
  rig.Settle();
  EXPECT_EQ(std::pair(rig.camera.Relay(0), rig.camera.Relay(1)), std::pair(true, false));
}

TEST(Relays, CameraThatKeepsFailingOnThemIsNotAskedForEver) {
  // The setting, or the command behind it.
  for (const std::string failing : {"alarm_out_sw=2", "ope=53"}) {
    SCOPED_TRACE(failing);
    OfflineDevice device("KTB-RQ1150");
    // Plays one failure: drops requests until the failing one is in front, closes, answers the
    // model query so that start-up runs again, and returns how many switch commands are then
    // queued. The failing request has to be in the queue, as the loop has no other end.
    const auto failAndStartUp = [&] {
      auto& queue = device.queue;
      while (queue.Front()->url.GetQuery().find(failing) == kNotFound) queue.PopFront();
      device.Close(true);
      device.Reply(MovraRequestKind::QueryModel, "model_name=KTB-RQ1150&" + device.kModelKeys);
      return std::ranges::count_if(queue.requests, [](const auto& request) {
        return request.url.params.Get("ope") == "53";
      });
    };
    // A new change gets its second try again.
    for (const bool on : {true, false}) {
      device.SetOutput(0, on);
      device.SetOutput(1, on);
      // The first failure queues both relays again, although only one request failed; the second
      // queues neither.
      EXPECT_EQ(failAndStartUp(), 2);
      EXPECT_EQ(failAndStartUp(), 0);
    }
  }
}

TEST(AlarmInputs, PolarityIsWrittenAndReadWhereAnInputExists) {
  const std::pair<std::string, Lines> cases[] = {
      {"KTB-RQ1150", {kAskAlarms + "&alarm_in2=1&alarm_in_polarity2=1", kAskAlarms}},
      {"KTB-RQ1130", {kAskAlarms + "&alarm_in2=1&alarm_in_polarity2=1", kAskAlarms}},
      {"KTB-RQ1760", {kAskAlarms + "&alarm_in2=1&alarm_in_polarity2=1", kAskAlarms}},
      {"KTB-RQ1560", {kAskAlarms + "&alarm_in_polarity2=1", kAskAlarms}},
      {"KTB-RQ1500", {kAskAlarmIn + "&alarm_in_polarity2=1", kAskAlarmIn, kAskAlarmOut}},
  };
  for (const auto& [model, requests] : cases) {
    SCOPED_TRACE(model);
    OfflineDevice device(model);
    // No input is configured yet, so index 1 does not exist and the call queues nothing.
    device.SetInputNormallyClosed(1, true);
    EXPECT_THAT(device.TakeQueued(), IsEmpty());

    device.SetTriggerInputCount(2);
    device.SetInputNormallyClosed(1, true);
    EXPECT_EQ(device.TakeQueued(), requests);
    // A polarity of 2 is read as normally open and 1 as normally closed.
    device.Reply(
        model == "KTB-RQ1500" ? MovraRequestKind::QueryAlarmIn : MovraRequestKind::QueryAlarm,
        "alarm_in_polarity1=2&alarm_in_polarity2=1");
    EXPECT_FALSE(device.GetTriggerInput(0)->normallyClosed);
    EXPECT_TRUE(device.GetTriggerInput(1)->normallyClosed);
  }
}

// A stored configuration can name more of them than any camera has.
TEST(AlarmInputs, ThirdInputOrRelaySendsNothing) {
  OfflineDevice device("KTB-RQ1150");
  device.SetTriggerInputCount(3);
  device.SetAlarmOutputCount(3);
  // Index 2 lies within the configured count of 3, so it is the camera's own limit that has to
  // stop these calls.
  device.SetInputNormallyClosed(2, true);
  device.SetOutputNormallyLow(2, true);
  device.SetOutput(2, true);
  EXPECT_THAT(device.TakeQueued(), IsEmpty());
}

TEST(CameraClock, NtpServerIsSentAsOneValue) {
  // The name is XML text: it is decoded first and then percent-encoded. An ampersand in it
  // therefore arrives as %26 and cannot start another parameter, and a line break cannot end the
  // request line.
  const std::pair<std::string, std::string> cases[] = {
      {"ntp-1.example.org", "ntp-1.example.org"},
      {"192.0.2.7", "192.0.2.7"},
      {"a&amp;timezone=1 b&#x0D;&#x0A;GET /#", "a%26timezone%3D1%20b%0D%0AGET%20%2F%23"},
      {"", "127.0.0.1"},  // the recording server itself
  };
  for (int family = 1; family <= 5; ++family) {
    Rig rig({.family = family});
    for (const auto& [name, sent] : cases) {
      EXPECT_EQ(rig.SetNtpServer(name), Lines{kSetClock + sent}) << family;
    }
  }
}

TEST(CameraClock, ServerIsLeftOutWhenNoneIsKnown) {
  OfflineDevice device("KTB-RQ1150");
  device.SyncClock();
  // Cutting at the last ampersand removes the server parameter as a whole, so that no empty value
  // is sent.
  EXPECT_EQ(device.TakeQueued(), Lines{kSetClock.substr(0, kSetClock.rfind('&'))});
}

}  // namespace
}  // namespace movra::test
