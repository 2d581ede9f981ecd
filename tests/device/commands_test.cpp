#include "device/device_fixture.h"

namespace movra::test {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;

// The attributes of a time so many milliseconds after the test's start.
std::string At(int milliseconds) {
  return " Time='" + std::to_string(TestClock::kStart + milliseconds / 1000) + "' Milliseconds='" +
         std::to_string(milliseconds % 1000) + "'";
}

// Times in milliseconds, with the preset recalled then.
using Moves = std::vector<std::pair<int, int>>;

std::string Alarm(int action, bool on, int preset, int milliseconds) {
  return "Opcode='60' Action='" + std::to_string(action) + "' Alarm='" + std::to_string(on) +
         "' Parm='" + std::to_string(preset) + "'" + At(milliseconds);
}

Texts Recall(int preset) { return {"Preset 0 60 " + std::to_string(preset), "ResetConnectTimer"}; }

class DeviceCommands : public DeviceFixture {
 protected:
  DeviceCommands() {
    input().receiving = true;
    input().presets = {{1, "Door"}, {2, "Yard"}, {3, "Gate"}};
  }

  // These three return the calls that they caused.
  Texts Command(const std::string& attributes) {
    device.HandleCommand(
        DeviceElement("<Video><Input Number='0' " + attributes + "/></Video>", ""));
    return device.Take();
  }

  Texts Relay(const std::string& attributes) {
    device.HandleCommand(DeviceElement("<Trigger><Output " + attributes + "/></Trigger>", ""));
    return Tick();
  }

  Texts Tick(std::chrono::milliseconds later = {}) {
    clock.Advance(later);
    device.OnTimer(ToUnixStamp(pt::now()));
    return device.Take();
  }

  // Ticks every 10 ms, as the I/O loop does, until `end` milliseconds after the test's start
  // (on the steady clock, which a step of the date leaves alone). Returns when, in the same
  // measure, each preset was recalled.
  Moves TickUntil(int end) {
    Moves moves;
    for (; Elapsed() < end; clock.Advance(10ms)) {
      for (const std::string& call : Tick()) {
        if (call.starts_with("Preset 0 60 "))
          moves.emplace_back(Elapsed(), std::stoi(call.substr(12)));
      }
    }
    return moves;
  }

  // The same for a case that starts at `start`: adds its recalls to `moves`, with their times and
  // `end` counted from `start`.
  void TickUntil(int start, int end, Moves& moves) {
    for (const auto& [time, preset] : TickUntil(start + end))
      moves.emplace_back(time - start, preset);
  }

  int Elapsed() {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(clock.Steady()).count());
  }

  int FrameFlags() {
    input().DeliverFrame(AsBytes("frame"), 0, pt::now(), FrameI, true);
    return host.VideoFrames().back().flags;
  }
};

TEST_F(DeviceCommands, EachOpcodeGoesToItsFamilyOrOnlyToTheLog) {
  const std::map<int, std::string> families = {
      {17, "Zoom"}, {18, "Zoom"}, {31, "Zoom"}, {32, "Pan"},    {33, "Pan"},    {34, "Pan"},
      {52, "Tilt"}, {53, "Tilt"}, {54, "Tilt"}, {58, "Preset"}, {59, "Preset"}, {60, "Preset"}};
  for (int opcode = 0; opcode <= 75; ++opcode) {
    const std::string number = std::to_string(opcode);
    Texts expected{"ResetConnectTimer"};
    if (families.contains(opcode)) {
      expected.insert(expected.begin(), families.at(opcode) + " 0 " + number + " -5");
    }
    EXPECT_EQ(Command("Opcode='" + number + "' Parm='-5'"), expected);
  }
  const Texts logs = host.Logs(standin::kLogDebug);
  ASSERT_EQ(logs.size(), 76U);
  EXPECT_EQ(logs[9], "cam Received PTZ command PTZ_IRIS_AUTO_CMD; param = -5");
  EXPECT_EQ(logs[73], "cam Received PTZ command ; param = -5");
  EXPECT_EQ(logs[74], "cam Received PTZ command PTZ_OPCODE_LAST; param = -5");
}

TEST_F(DeviceCommands, ParameterIsTruncatedAndSaturates) {
  for (const auto& [text, preset] :
       {std::pair("3.9", 3), {"-0.9", 0}, {"1e300", INT_MAX}, {"-1e300", INT_MIN}}) {
    EXPECT_EQ(Command(std::string("Opcode='60' Parm='") + text + "'"), Recall(preset));
  }
}

TEST_F(DeviceCommands, IncompleteCommandsDoNothing) {
  for (const char* attributes :
       {"Opcode='60'", "Parm='1'", "Opcode='60' Parm='nan'", "Opcode='60' Parm='-1.5'",
        "Opcode='-1' Parm='1'", "Action='1' Record='1'", "Action='1' Record='1' Time='x'",
        "Action='1' Record='1' Time='9223372036854775807' Milliseconds='2147483647'",
        "Action='1' Alarm='1' Time='1' Opcode='33' Parm='1'"}) {
    EXPECT_THAT(Command(attributes), IsEmpty()) << attributes;
    EXPECT_THAT(Tick(), IsEmpty()) << attributes;
    EXPECT_EQ(FrameFlags(), 0x80) << attributes;
  }
}

TEST_F(DeviceCommands, InputWithoutVideoDoesNotMove) {
  input().receiving = false;
  EXPECT_THAT(Command("Opcode='33' Parm='5'"), IsEmpty());
  EXPECT_THAT(host.Logs(), IsEmpty());
  EXPECT_EQ(input().lastHostPTZ, pt::now());
}

TEST_F(DeviceCommands, RecordingLastsUntilItsLastActionEnds) {
  Command("Action='1' Record='1'" + At(0));
  Command("Action='2' Record='1' Time='5000000000'");
  Command("Action='1' Record='0'" + At(0));
  Command("Action='9' Record='0'" + At(0));
  Tick();
  EXPECT_EQ(FrameFlags(), 0xC0);

  Command("Action='2' Record='0'" + At(2500));
  Tick(2499ms);
  EXPECT_EQ(FrameFlags(), 0xC0);
  Tick(1ms);
  EXPECT_EQ(FrameFlags(), 0x80);
}

// A post-roll: the host ends the recording a little after the motion, and the motion comes back
// before that. Or the switch-off and the switch-on come in one pass, as a quiet camera's do.
TEST_F(DeviceCommands, RecordingSwitchedOnAgainBeforeItsEndGoesOnUntilItsNextEnd) {
  Command("Action='5' Record='1'" + At(0));
  Command("Action='5' Record='0'" + At(2000));
  Tick(500ms);
  Command("Action='5' Record='1'" + At(500));
  Tick(2500ms);
  EXPECT_EQ(FrameFlags(), 0xC0);

  Command("Action='5' Record='0'" + At(3000));
  Command("Action='5' Record='1'" + At(3000));
  Tick();
  EXPECT_EQ(FrameFlags(), 0xC0);
  Command("Action='5' Record='0'" + At(4000));
  Tick(999ms);
  EXPECT_EQ(FrameFlags(), 0xC0);
  Tick(1ms);
  EXPECT_EQ(FrameFlags(), 0x80);
}

// An action switched on again begins anew, with its new start and preset, as it would had its
// switch-off taken effect first.
TEST_F(DeviceCommands, AlarmSwitchedOnAgainBeforeItsEndHoldsTheCameraAtItsNewPreset) {
  Command(Alarm(1, true, 1, 0));
  EXPECT_EQ(TickUntil(2500), (Moves{{0, 1}, {1000, 1}, {2000, 1}}));
  Command(Alarm(1, false, 1, 2500));
  Command(Alarm(1, true, 1, 2500));
  EXPECT_EQ(TickUntil(4500), (Moves{{3000, 1}, {4000, 1}}));

  Command(Alarm(2, true, 2, 4500));
  Command(Alarm(1, false, 1, 6000));
  EXPECT_EQ(TickUntil(5000), (Moves{{4500, 2}}));
  Command(Alarm(1, true, 3, 5000));
  EXPECT_EQ(TickUntil(6500), (Moves{{5000, 3}, {6000, 3}}));
}

TEST_F(DeviceCommands, LatestAlarmHoldsTheCameraAtItsPreset) {
  const auto alarm = [&](int action, bool on, int preset, int start) {
    EXPECT_THAT(Command(Alarm(action, on, preset, start)), IsEmpty());
    return Tick();
  };
  input().tour.enabled = true;
  input().tour.positions = {3};
  EXPECT_EQ(alarm(5, true, 1, 0), Recall(1));
  EXPECT_THAT(alarm(5, true, 2, 9), IsEmpty());   // already on
  EXPECT_THAT(alarm(7, true, 2, 0), IsEmpty());   // a tie goes to the lower id
  EXPECT_THAT(alarm(6, true, 8, 1), IsEmpty());   // not a stored preset
  EXPECT_THAT(alarm(6, false, 8, 0), IsEmpty());  // 1 was recalled just now, and 8 never went out
  EXPECT_EQ(alarm(5, false, 1, 0), Recall(2));
  EXPECT_EQ(alarm(7, false, 2, 0), Recall(3));  // the tour again
}

TEST_F(DeviceCommands, AlarmRecallsItsPresetWhenItBeginsAndThenOncePerSecond) {
  Command(Alarm(1, true, 2, 0));
  Command(Alarm(1, false, 2, 10'000));
  EXPECT_EQ(TickUntil(10'500), (Moves{{0, 2},
                                      {1000, 2},
                                      {2000, 2},
                                      {3000, 2},
                                      {4000, 2},
                                      {5000, 2},
                                      {6000, 2},
                                      {7000, 2},
                                      {8000, 2},
                                      {9000, 2}}));

  Command(Alarm(2, true, 2, 10'500));
  Command(Alarm(2, false, 2, 10'600));
  EXPECT_EQ(TickUntil(10'800), (Moves{{10'500, 2}}));
  Command(Alarm(3, true, 2, 10'800));  // a new alarm, but the same preset as a moment ago
  EXPECT_EQ(TickUntil(12'600), (Moves{{11'500, 2}, {12'500, 2}}));
}

// A sensor that chatters begins a new alarm each time: each begin is paced as the same alarm's
// holding recalls are, and one held back goes out once the second is over if the alarm is still
// on, or else at its next begin.
TEST_F(DeviceCommands, FlappingAlarmRecallsItsPresetAtMostOncePerSecond) {
  struct Flaps {
    int period;  // from one begin to the next, in milliseconds
    int on;      // how long each alarm lasts
    Moves moves;
  };
  for (const auto& [period, on, moves] :
       {Flaps{40, 20, {{0, 2}, {1000, 2}, {2000, 2}, {3000, 2}, {4000, 2}}},
        Flaps{100, 50, {{0, 2}, {1000, 2}, {2000, 2}, {3000, 2}, {4000, 2}}},
        Flaps{300, 200, {{0, 2}, {1000, 2}, {2100, 2}, {3100, 2}, {4200, 2}}}}) {
    const int start = Elapsed();
    Moves recalls;
    for (int time = 0; time < 5000; time += 10) {
      if (time > 0) clock.Advance(10ms);
      if (time % period == 0) Command(Alarm(1, true, 2, start + time));
      if (time % period == on) Command(Alarm(1, false, 2, start + time));
      for (const std::string& call : Tick()) {
        if (call.starts_with("Preset 0 60 "))
          recalls.emplace_back(time, std::stoi(call.substr(12)));
      }
    }
    EXPECT_EQ(recalls, moves) << "every " << period << " ms";
    Command(Alarm(1, false, 2, Elapsed()));
    Tick(1s);
  }
}

// While one alarm goes on, another with its own preset chatters: each preset goes out at most once
// a second, and the camera ends at the preset of the alarm that stays.
TEST_F(DeviceCommands, AlarmThatChattersBesideAnotherStillLeavesTheCameraAtItsPreset) {
  Command(Alarm(1, true, 1, 0));
  Moves recalls;
  for (int time = 0; time < 3000; time += 10) {
    if (time > 0) clock.Advance(10ms);
    if (time > 0 && time % 40 == 0) Command(Alarm(2, true, 2, time));
    if (time > 0 && time % 40 == 20) Command(Alarm(2, false, 2, time));
    for (const std::string& call : Tick()) {
      if (call.starts_with("Preset 0 60 ")) recalls.emplace_back(time, std::stoi(call.substr(12)));
    }
  }
  EXPECT_EQ(recalls, (Moves{{0, 1}, {40, 2}, {1020, 1}, {1040, 2}, {2020, 1}, {2040, 2}}));
  clock.Advance(10ms);
  EXPECT_EQ(TickUntil(4100), (Moves{{3020, 1}, {4020, 1}}));
}

// The alarm goes to preset 1, then to 2, and back to 1 while 1 may not be recalled yet, and ends.
// The camera still goes back to 1 once it may, unless the tour or the host moves it first.
TEST_F(DeviceCommands, AlarmThatReturnsToAPresetAndEndsLeavesTheCameraThere) {
  const PTZTour tour{.enabled = true, .dwell = 2, .positions = {3}};
  const struct {
    const char* what;
    PTZTour tour;
    bool tourStepped;  // as the alarm began
    bool hostMoves;    // at 700 ms
    Moves moves;
  } cases[] = {
      {"alone", {}, false, false, {{0, 1}, {100, 2}, {1000, 1}}},
      {"the host moves it", {}, false, true, {{0, 1}, {100, 2}}},
      {"the host moves it and holds it", {.idle = 1}, false, true, {{0, 1}, {100, 2}}},
      {"the tour moves it", tour, false, false, {{0, 1}, {100, 2}, {500, 3}}},
      {"the tour waits", tour, true, false, {{0, 1}, {100, 2}, {1000, 1}, {2000, 3}}},
  };
  for (const auto& [what, tour, tourStepped, hostMoves, moves] : cases) {
    const int start = Elapsed();
    input().tour = tour;
    if (tourStepped) input().tour.lastStep = pt::now();
    Moves recalls;
    Command(Alarm(1, true, 1, start));
    TickUntil(start, 100, recalls);
    Command(Alarm(2, true, 2, start + 100));
    TickUntil(start, 200, recalls);
    Command(Alarm(3, true, 1, start + 200));
    TickUntil(start, 500, recalls);
    for (const int action : {1, 2, 3}) Command(Alarm(action, false, 1, start + 500));
    TickUntil(start, 700, recalls);
    if (hostMoves) Command("Opcode='33' Parm='5'");
    TickUntil(start, 2500, recalls);
    EXPECT_EQ(recalls, moves) << what;
    input().tour = {};
    TickUntil(start + 10'000);
  }
}

// An alarm for a preset that is not stored moves nothing, so the return to preset 1 that is held
// back goes out all the same, whether the alarms are still on then or not. A preset removed
// meanwhile is dropped, and not recalled when it is stored again.
TEST_F(DeviceCommands, AlarmForAPresetThatIsNotStoredLeavesAHeldReturnAsItIs) {
  const struct {
    int end;
    bool removed;  // preset 1, from 600 to 1500 ms
    Moves moves;
  } cases[] = {
      {500, false, {{0, 1}, {100, 2}, {1000, 1}}},
      {1500, false, {{0, 1}, {100, 2}, {1000, 1}}},
      {500, true, {{0, 1}, {100, 2}}},
  };
  for (const auto& [end, removed, moves] : cases) {
    const int start = Elapsed();
    input().presets = {{1, "Door"}, {2, "Yard"}, {3, "Gate"}};
    Moves recalls;
    Command(Alarm(1, true, 1, start));
    TickUntil(start, 100, recalls);
    Command(Alarm(2, true, 2, start + 100));
    TickUntil(start, 200, recalls);
    Command(Alarm(3, true, 1, start + 200));
    TickUntil(start, 300, recalls);
    Command(Alarm(4, true, 8, start + 300));
    for (const int action : {1, 2, 3, 4}) Command(Alarm(action, false, 1, start + end));
    TickUntil(start, 600, recalls);
    if (removed) input().presets.erase(1);
    TickUntil(start, 1500, recalls);
    input().presets[1] = "Door";
    TickUntil(start, 2500, recalls);
    EXPECT_EQ(recalls, moves) << "ends at " << end << (removed ? ", preset 1 removed" : "");
    TickUntil(start + 10'000);
  }
}

// The host moves the camera away from the alarm's preset, and a new alarm for it begins and ends
// within the second: the camera still goes back there once it may.
TEST_F(DeviceCommands, AlarmThatBeginsAgainAfterTheHostMovedTheCameraStillReturnsIt) {
  Command(Alarm(1, true, 1, 0));
  Command(Alarm(1, false, 1, 100));
  EXPECT_EQ(TickUntil(200), (Moves{{0, 1}}));
  Command("Opcode='33' Parm='5'");
  EXPECT_THAT(TickUntil(300), IsEmpty());
  Command(Alarm(2, true, 1, 300));
  Command(Alarm(2, false, 1, 500));
  EXPECT_EQ(TickUntil(2500), (Moves{{1000, 1}}));
}

// The host moves the camera while an alarm holds it at preset 1, and the alarm ends before its
// next recall of 1 is due: the camera stays where the host put it, whatever TourIdle is. An alarm
// switched on again after the host's move is the later word, and its return still goes out once
// it may, if TourIdle leaves it the time.
TEST_F(DeviceCommands, HostMoveInTheLastSecondOfAnAlarmIsWhereTheCameraStays) {
  const struct {
    const char* move;  // at 1200 ms
    uint32_t idle;
    bool rearmed;  // at 1300 ms
    Moves moves;
  } cases[] = {
      {"Opcode='60' Parm='3'", 0, false, {{0, 1}, {1000, 1}}},
      {"Opcode='33' Parm='5'", 0, false, {{0, 1}, {1000, 1}}},
      {"Opcode='60' Parm='3'", 1, false, {{0, 1}, {1000, 1}}},
      {"Opcode='33' Parm='5'", 1, false, {{0, 1}, {1000, 1}}},
      {"Opcode='60' Parm='3'", 0, true, {{0, 1}, {1000, 1}, {2000, 1}}},
      {"Opcode='33' Parm='5'", 1, true, {{0, 1}, {1000, 1}}},
  };
  for (const auto& [move, idle, rearmed, moves] : cases) {
    const int start = Elapsed();
    input().tour.idle = idle;
    Moves recalls;
    Command(Alarm(1, true, 1, start));
    TickUntil(start, 1200, recalls);
    Command(move);
    TickUntil(start, 1300, recalls);
    if (rearmed) {
      Command(Alarm(1, false, 1, start + 1300));
      Command(Alarm(1, true, 1, start + 1300));
    }
    Command(Alarm(1, false, 1, start + 1500));
    TickUntil(start, 4000, recalls);
    EXPECT_EQ(recalls, moves) << move << ", TourIdle " << idle << (rearmed ? ", re-armed" : "");
    TickUntil(start + 10'000);
  }
}

// A quiet camera's pass can take in both the begin and the end of a short alarm. The tick after
// still sends the camera to its preset, as a tick during the alarm would have, unless the host
// moved the camera after the alarm began.
TEST_F(DeviceCommands, AlarmThatBeginsAndEndsBetweenTwoTicksStillMovesTheCamera) {
  const struct {
    const char* what;
    bool hostFirst, hostAfter;
    Moves moves;
  } cases[] = {
      {"alone", false, false, {{500, 2}}},
      {"the host moved it before", true, false, {{500, 2}}},
      {"the host moves it after", false, true, {}},
  };
  for (const auto& [what, hostFirst, hostAfter, moves] : cases) {
    const int start = Elapsed();
    if (hostFirst) Command("Opcode='33' Parm='5'");
    Command(Alarm(1, true, 2, start + 100));
    Command(Alarm(1, false, 2, start + 300));
    if (hostAfter) Command("Opcode='33' Parm='5'");
    clock.Advance(500ms);
    Moves recalls;
    TickUntil(start, 3000, recalls);
    EXPECT_EQ(recalls, moves) << what;
    TickUntil(start + 10'000);
  }
}

// Only a recall that went out counts: one for a preset that is not stored yet holds no other back.
TEST_F(DeviceCommands, AlarmRecallsItsPresetAtOnceWhenItIsStoredDuringTheAlarm) {
  Command(Alarm(1, true, 4, 0));
  EXPECT_THAT(TickUntil(500), IsEmpty());
  input().presets[4] = "Dock";
  EXPECT_EQ(TickUntil(2100), (Moves{{500, 4}, {1500, 4}}));
}

TEST_F(DeviceCommands, AlarmRecallFollowsAChangeOfPresetAtOnceAndYieldsToTheHost) {
  input().tour.idle = 2;
  Command(Alarm(1, true, 1, 0));
  EXPECT_EQ(TickUntil(2500), (Moves{{0, 1}, {1000, 1}, {2000, 1}}));
  Command(Alarm(2, true, 2, 2500));
  Command(Alarm(2, false, 2, 4000));
  EXPECT_EQ(TickUntil(5200), (Moves{{2500, 2}, {3500, 2}, {4000, 1}, {5000, 1}}));

  Command("Opcode='33' Parm='5'");
  EXPECT_EQ(TickUntil(8000), (Moves{{7200, 1}}));

  // The recalls go on, and stay apart, when the date is set back.
  clock.Step(-1h);
  EXPECT_EQ(TickUntil(9500), (Moves{{8000, 1}, {9000, 1}}));
}

TEST_F(DeviceCommands, TourDwellsAtEachStoredPresetAndGoesRound) {
  PTZTour& tour = input().tour;
  tour.dwell = 5;
  tour.positions = {1, 0, 2, 9};
  tour.positions[15] = 3;
  EXPECT_THAT(Tick(), IsEmpty());

  tour.enabled = true;
  EXPECT_EQ(Tick(), Recall(2));
  EXPECT_THAT(Tick(4999ms), IsEmpty());
  EXPECT_THAT(Tick(1ms), IsEmpty());  // preset 9 is not stored and costs one tick
  EXPECT_EQ(Tick(), Recall(3));
  EXPECT_EQ(Tick(5s), Recall(1));

  tour.positions = {1};
  EXPECT_EQ(Tick(5s), Recall(1));
  tour.ClearPositions();
  EXPECT_THAT(Tick(5s), IsEmpty());
}

// A dwell of 0 would send the camera a request on every pass, as fast as it answers.
TEST_F(DeviceCommands, TourWithoutDwellStepsOnceASecond) {
  PTZTour& tour = input().tour;
  tour.positions = {1, 2};
  tour.enabled = true;
  EXPECT_EQ(TickUntil(3500), (Moves{{0, 2}, {1000, 1}, {2000, 2}, {3000, 1}}));
}

TEST_F(DeviceCommands, HostCommandHoldsBackAlarmsAndTourForTheIdleTime) {
  input().tour = {.enabled = true, .idle = 30, .positions = {1}};
  Command("Opcode='33' Parm='5'");
  EXPECT_THAT(Tick(10s), IsEmpty());
  Command("Opcode='60' Parm='2' Action='1' Alarm='1'" + At(0));
  EXPECT_THAT(Tick(19'999ms), IsEmpty());
  EXPECT_EQ(Tick(1ms), Recall(2));
}

TEST_F(DeviceCommands, RelaysAreDrivenAtFirstAndThenWhenTheirActionsChange) {
  device.SetAlarmOutputCount(2);
  EXPECT_THAT(Tick(),
              ElementsAre("Output 0 0", "ResetConnectTimer", "Output 1 0", "ResetConnectTimer"));
  EXPECT_EQ(TakeEvents("Trigger/Output").size(), 2U);

  EXPECT_THAT(Relay("Number='1' Action='4'" + At(0)), IsEmpty());
  EXPECT_THAT(Relay("Number='1' Action='4' Alarm='1'"), IsEmpty());
  EXPECT_THAT(Relay("Number='2' Action='4' Alarm='1'" + At(0)), IsEmpty());

  EXPECT_THAT(Relay("Number='1' Action='4' Alarm='1'" + At(0)),
              ElementsAre("Output 1 1", "ResetConnectTimer"));
  EXPECT_THAT(Relay("Number='1' Action='4' Alarm='0'" + At(1250)), IsEmpty());
  EXPECT_THAT(Tick(1250ms), ElementsAre("Output 1 0", "ResetConnectTimer"));
  EXPECT_THAT(TakeEvents("Trigger/Output"),
              ElementsAre("<Output Number='1' Alarm='1' Time='1700000000' Milliseconds='0'/>",
                          "<Output Number='1' Alarm='0' Time='1700000001' Milliseconds='250'/>"));
}

// A quiet camera's pass can take in both ends of a short pulse: the relay still goes on, for as
// long as the pulse lasted, and the host hears of it as of any pulse.
TEST_F(DeviceCommands, RelayPulseThatBeginsAndEndsBetweenTwoTicksStillSwitchesTheRelay) {
  device.SetAlarmOutputCount(1);
  EXPECT_THAT(Tick(), ElementsAre("Output 0 0", "ResetConnectTimer"));
  host.Clear();
  device.HandleCommand(DeviceElement("<Trigger><Output Number='0' Action='4' Alarm='1'" + At(0) +
                                         "/><Output Number='0' Action='4' Alarm='0'" + At(200) +
                                         "/></Trigger>",
                                     ""));
  EXPECT_THAT(Tick(500ms), ElementsAre("Output 0 1", "ResetConnectTimer"));
  EXPECT_THAT(Tick(10ms), IsEmpty());
  EXPECT_THAT(Tick(180ms), IsEmpty());
  EXPECT_THAT(Tick(10ms), ElementsAre("Output 0 0", "ResetConnectTimer"));
  EXPECT_THAT(Tick(1s), IsEmpty());
  EXPECT_THAT(TakeEvents("Trigger/Output"),
              ElementsAre("<Output Number='0' Alarm='1' Time='1700000000' Milliseconds='500'/>",
                          "<Output Number='0' Alarm='0' Time='1700000000' Milliseconds='700'/>"));

  // One that lasted no time at all goes off at the next tick.
  device.HandleCommand(DeviceElement("<Trigger><Output Number='0' Action='4' Alarm='1'" + At(1800) +
                                         "/><Output Number='0' Action='4' Alarm='0'" + At(1800) +
                                         "/></Trigger>",
                                     ""));
  EXPECT_THAT(Tick(200ms), ElementsAre("Output 0 1", "ResetConnectTimer"));
  EXPECT_THAT(Tick(10ms), ElementsAre("Output 0 0", "ResetConnectTimer"));
}

TEST_F(DeviceCommands, RelaySwitchedOnAgainBeforeItsEndStaysOnUntilItsNextEnd) {
  device.SetAlarmOutputCount(1);
  EXPECT_THAT(Tick(), ElementsAre("Output 0 0", "ResetConnectTimer"));
  EXPECT_THAT(Relay("Number='0' Action='4' Alarm='1'" + At(0)),
              ElementsAre("Output 0 1", "ResetConnectTimer"));
  EXPECT_THAT(Relay("Number='0' Action='4' Alarm='0'" + At(1000)), IsEmpty());
  clock.Advance(500ms);
  EXPECT_THAT(Relay("Number='0' Action='4' Alarm='1'" + At(500)), IsEmpty());
  EXPECT_THAT(Tick(1000ms), IsEmpty());

  device.HandleCommand(DeviceElement("<Trigger><Output Number='0' Action='4' Alarm='0'" + At(1500) +
                                         "/><Output Number='0' Action='4' Alarm='1'" + At(1500) +
                                         "/></Trigger>",
                                     ""));
  EXPECT_THAT(Tick(), IsEmpty());
  EXPECT_THAT(Relay("Number='0' Action='4' Alarm='0'" + At(2000)), IsEmpty());
  EXPECT_THAT(Tick(500ms), ElementsAre("Output 0 0", "ResetConnectTimer"));
}

}  // namespace
}  // namespace movra::test
