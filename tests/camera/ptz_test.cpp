/*
 * Checks how pan, tilt, zoom and preset commands become opecmd.cgi requests, and when a request is
 * held back, merged or preceded by another. Tests with a Rig send the host's XML to a simulated
 * camera and collect what arrives; those with an OfflineDevice call the device directly and look
 * at its queue. Time comes from a test clock, so tours, alarms and quiet periods pass only when a
 * test advances it. Most steps depend on the ones before them, since the device remembers its
 * movement and its last recall.
 */
#include "camera/rig.h"

namespace movra::test {
namespace {

using testing::IsEmpty;

const std::string kOpe = "opecmd.cgi?ope=";

std::string Recall(int preset) { return kOpe + "11&execution=" + std::to_string(preset); }

std::string MoveXml(int opcode, int parm) {
  return InputXml("Opcode='" + std::to_string(opcode) + "' Parm='" + std::to_string(parm) + "'");
}

// The tour positions 2 and 5 leave gaps on purpose of order alone: the tour goes by their
// sequence, Gate and then Yard. An empty argument gives presets without a tour.
std::string PresetsXml(const std::string& tour) {
  return "<PTZ><Presets Input='0' " + tour +
         "><Preset Number='4' Name='Gate'><Tour Position='2'/></Preset>"
         "<Preset Number='9' Name='Yard'><Tour Position='5'/></Preset></Presets></PTZ>";
}

// The steps form one sequence, because pan and tilt are kept apart and sent together. Left at 15
// gives speed 15 / 8 = 1 and cmd=4; up at 7 then adds speed 0 and makes it cmd=1, still with
// p_speed=1; stopping the pan leaves cmd=2. Moving a step changes the expected requests after it.
// Presets 0 and 256 send nothing, while 1 and 255 are accepted.
TEST(PTZ, EachCommandGivesItsRequest) {
  const struct {
    int opcode, parm;
    Lines requests;
  } steps[] = {
      {33, 15, {"51&cmd=4&p_speed=1&t_speed=0"}},  // left
      {53, 7, {"51&cmd=1&p_speed=1&t_speed=0"}},   // and up
      {32, 0, {"51&cmd=2&p_speed=0&t_speed=0"}},
      {34, 16, {"51&cmd=3&p_speed=2&t_speed=0"}},
      {54, 0, {"51&cmd=5&p_speed=2&t_speed=0"}},
      {52, 8, {"51&cmd=8&p_speed=2&t_speed=1"}},
      {33, 0, {"51&cmd=6&p_speed=0&t_speed=1"}},
      {32, 0, {"51&cmd=7&p_speed=0&t_speed=1"}},
      {54, 0, {"51&cmd=12&p_speed=0&t_speed=0"}},
      {34, INT_MAX, {"51&cmd=5&p_speed=268435455&t_speed=0"}},
      {53, INT_MAX, {"51&cmd=3&p_speed=268435455&t_speed=268435455"}},
      {17, 3, {"51&cmd=9"}},
      {18, 3, {"51&cmd=10"}},
      {31, 0, {"51&cmd=11", "49&action=2"}},
      {58, 1, {"8&registration=1"}},
      {60, 255, {"11&execution=255"}},
      {60, 255, {"11&execution=255"}},
      {59, 3, {}},  // the camera cannot forget a preset
      {58, 0, {}},
      {60, 256, {}},
      {12, 0, {}},  // focus
  };
  for (const int family : {3, 4, 5}) {
    Rig rig({.family = family});
    rig.AwaitVideo();
    // Taken by value, since the prefix is inserted into the requests and the table is used again
    // for the next family.
    for (auto [opcode, parm, requests] : steps) {
      for (std::string& request : requests) request.insert(0, kOpe);
      EXPECT_EQ(rig.Command(MoveXml(opcode, parm)), requests) << family << ": " << opcode;
    }
  }
}

// The minute runs from the last zoom or preset, not from the last clock request: the third step
// comes 120 s after the clock was set, but 60 s after a preset, and needs none. Exactly 60 s is
// still short enough. The pan after 61 s neither sends the clock nor ends the quiet time, so the
// preset right after it does get the clock first.
TEST(PTZ, Family5OnH264GetsItsClockBeforeAZoomOrPresetAfterAQuietMinute) {
  const struct {
    std::chrono::seconds pause;
    void (MovraDevice::*operation)(int, PTZOpcode, int);
    PTZOpcode opcode;
    bool clockFirst;
  } steps[] = {
      {0s, &MovraDevice::PTZZoom, PTZ_ZOOM_IN_CMD, true},
      {60s, &MovraDevice::PTZPreset, PTZ_PRESET_GOTO_CMD, false},
      {60s, &MovraDevice::PTZZoom, PTZ_ZOOM_OUT_CMD, false},
      {61s, &MovraDevice::PTZPan, PTZ_PAN_LEFT_CMD, false},
      {0s, &MovraDevice::PTZPreset, PTZ_PRESET_SET_CMD, true},
      {61s, &MovraDevice::PTZPreset, PTZ_PRESET_GOTO_CMD, true},
  };
  const std::tuple<std::string, CodecId, bool> cameras[] = {{"KTB-RQ1500", CodecH264, true},
                                                            {"KTB-RQ1500", CodecJPEG, false},
                                                            {"KTB-RQ1560", CodecH264, false}};
  for (const auto& [model, codec, needsClock] : cameras) {
    SCOPED_TRACE(model + " " + GetCodecName(codec));
    TestClock clock;
    OfflineDevice device(model);
    device.Input().standard = codec;
    device.SetLocalAddress("10.0.0.1");
    for (const auto& [pause, operation, opcode, clockFirst] : steps) {
      clock.Advance(pause);
      (device.*operation)(0, opcode, 1);
      Lines requests = device.TakeQueued();
      // Stops the test before pop_back would run on an empty list.
      ASSERT_THAT(requests, testing::Not(IsEmpty()));
      // Takes off the operation's own request, which comes last; what remains is the clock request
      // or nothing.
      requests.pop_back();
      EXPECT_EQ(requests, clockFirst && needsClock ? Lines{kSetClock + "10.0.0.1"} : Lines{});
    }
  }
}

TEST(PTZ, TourVisitsItsPresetsAndYieldsToTheHost) {
  Rig rig({.family = 3});
  rig.AwaitVideo();
  // The tour starts at once with its first preset, without waiting for a dwell time.
  EXPECT_EQ(rig.Configure(PresetsXml("TourEnabled='1' TourDwell='2' TourIdle='3'")),
            Lines{Recall(4)});
  EXPECT_EQ(rig.StatusValues("PTZ/Presets/Preset@Name"), (Lines{"Gate", "Yard"}));
  const auto after = [&](std::chrono::seconds pause) {
    rig.clock.Advance(pause);
    return rig.Settle();
  };
  EXPECT_THAT(after(1s), IsEmpty());
  EXPECT_EQ(after(1s), Lines{Recall(9)});
  EXPECT_EQ(after(2s), Lines{Recall(4)});
  // A zoom by the host puts the tour on hold for the idle time of 3 s instead of the dwell time of
  // 2 s. After that it goes on with the next preset, Yard, and does not start over.
  rig.Command(MoveXml(17, 0));
  EXPECT_THAT(after(2s), IsEmpty());
  EXPECT_EQ(after(1s), Lines{Recall(9)});
}

TEST(PTZ, AlarmHoldsItsPresetWithoutDelayingOtherRequests) {
  Rig rig({.family = 3});
  rig.AwaitVideo();
  rig.Configure(PresetsXml(""));
  const std::string action = "Action='1' Time='1700000000' ";
  rig.PostCommand(InputXml(action + "Alarm='1' Opcode='60' Parm='9'"));
  // The camera stalls before the first pass, so the recall is still unanswered when the output's
  // alarm begins and the input's alarm ends. The output's requests must follow the single recall,
  // not wait behind repeats of it.
  rig.camera.SetFault(sim::Fault::Stall);
  rig.Run(50);
  rig.PostCommand("<Trigger><Output Number='0' " + action + "Alarm='1'/></Trigger>");
  rig.Run(50);
  rig.PostCommand(InputXml(action + "Alarm='0' Opcode='60' Parm='9'"));
  rig.camera.SetFault(sim::Fault::None);
  EXPECT_EQ(rig.Settle(),
            (Lines{Recall(9), "alarm_set.cgi?status=1&alarm_out_sw=2&alarm_out_time=11",
                   kOpe + "53&port=0&num=1"}));
}

TEST(PTZ, AlarmRecallsItsPresetOncePerSecond) {
  Rig rig({.family = 3});
  rig.AwaitVideo();
  rig.Configure(PresetsXml(""));
  const auto alarm = [&](const char* on) {
    rig.PostCommand(InputXml("Action='1' Time='" + std::to_string(UnixTime()) + "' Alarm='" + on +
                             "' Opcode='60' Parm='9'"));
  };
  alarm("1");
  for (int pass = 0; pass < 1000; ++pass) {  // 10 s of passes that take 10 ms each
    rig.Run(1);
    rig.clock.Advance(10ms);
  }
  alarm("0");
  const Lines requests = rig.Settle();
  // One recall at 0 s and one at each full second up to 9 s. The alarm ends before a pass at 10 s
  // could add an eleventh.
  EXPECT_EQ(std::ranges::count(requests, Recall(9)), 10);
  // Equal counts mean that the alarm caused no request other than the recall.
  EXPECT_EQ(std::ranges::count(requests, Recall(9)), std::ssize(requests));
}

// A motion sensor that chatters begins and ends its alarm every few passes.
TEST(PTZ, FlappingAlarmRecallsItsPresetOncePerSecond) {
  for (const int period : {40, 100}) {
    Rig rig({.family = 3});
    rig.AwaitVideo();
    rig.Configure(PresetsXml(""));
    const auto alarm = [&](bool on) {
      // Several alarms begin within the same second, so their times need the milliseconds to
      // differ.
      const int64_t now = GetClock().UnixMilliseconds();
      rig.PostCommand(InputXml("Action='1' Time='" + std::to_string(now / 1000) +
                               "' Milliseconds='" + std::to_string(now % 1000) + "' Alarm='" +
                               std::to_string(on) + "' Opcode='60' Parm='9'"));
    };
    for (int time = 0; time < 5000; time += 10) {  // 5 s of passes that take 10 ms each
      if (time % period == 0) alarm(true);
      if (time % period == period / 2) alarm(false);
      rig.Run(1);
      rig.clock.Advance(10ms);
    }
    alarm(false);
    const Lines requests = rig.Settle();
    // With a period of 40 ms the alarm begins 125 times in the 5 s, with 100 ms 50 times. The
    // limit of one recall a second holds across these alarms, not just within one.
    EXPECT_EQ(std::ranges::count(requests, Recall(9)), 5) << "every " << period << " ms";
    EXPECT_EQ(std::ranges::count(requests, Recall(9)), std::ssize(requests));
  }
}

// Gate, Yard and Gate again 0.1 s apart, and then the alarm ends: the return to the gate, held back
// since the gate was recalled a moment ago, still reaches the camera.
TEST(PTZ, AlarmThatReturnsToAPresetAndEndsLeavesTheCameraThere) {
  for (const int family : {3, 4, 5}) {
    Rig rig({.family = family});
    rig.AwaitVideo();
    rig.Configure(PresetsXml(""));
    const auto alarm = [&](int action, bool on, int preset) {
      const int64_t now = GetClock().UnixMilliseconds();
      rig.PostCommand(InputXml("Action='" + std::to_string(action) + "' Time='" +
                               std::to_string(now / 1000) + "' Milliseconds='" +
                               std::to_string(now % 1000) + "' Alarm='" + std::to_string(on) +
                               "' Opcode='60' Parm='" + std::to_string(preset) + "'"));
    };
    for (int time = 0; time < 2000; time += 10) {  // passes that take 10 ms each
      if (time == 0) alarm(1, true, 4);
      if (time == 100) alarm(2, true, 9);
      if (time == 200) alarm(3, true, 4);
      if (time == 500) {
        // All three end at 500 ms, while the second recall of preset 4 is still held back by the
        // one sent at 0 ms.
        for (const int action : {1, 2, 3}) alarm(action, false, 4);
      }
      rig.Run(1);
      rig.clock.Advance(10ms);
    }
    Lines recalls = rig.Settle();
    std::erase_if(recalls,
                  [](const std::string& request) { return !request.starts_with(kOpe + "11&"); });
    EXPECT_EQ(recalls, (Lines{Recall(4), Recall(9), Recall(4)})) << "family " << family;
  }
}

TEST(PTZ, RecallIsRepeatedAfterAnotherMove) {
  OfflineDevice device("KTB-RQ1760");
  // The second recall of preset 1 directly follows an equal one and is merged with it. After
  // preset 2, or after the zoom below, the camera has moved away, so the same recall counts again.
  for (const int preset : {1, 1, 2, 1}) device.PTZPreset(0, PTZ_PRESET_GOTO_CMD, preset);
  device.PTZZoom(0, PTZ_ZOOM_IN_CMD, 0);
  device.PTZPreset(0, PTZ_PRESET_GOTO_CMD, 1);
  EXPECT_EQ(device.TakeQueued(),
            (Lines{Recall(1), Recall(2), Recall(1), kOpe + "51&cmd=9", Recall(1)}));
}

TEST(PTZ, NewestRecallTakesThePlaceOfTheSixteenth) {
  OfflineDevice device("KTB-RQ1760");
  Lines expected;
  for (int preset = 1; preset <= 100; ++preset) {
    device.PTZPreset(0, PTZ_PRESET_GOTO_CMD, preset);
    // Presets 1 to 15 keep their places. From 16 on each recall overwrites the last place, so 100
    // is what remains there and the queue holds 16 requests.
    if (preset < 16 || preset == 100) expected.push_back(Recall(preset));
  }
  EXPECT_EQ(device.TakeQueued(), expected);
}

}  // namespace
}  // namespace movra::test
