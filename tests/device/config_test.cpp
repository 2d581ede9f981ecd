/*
 * Feeds XML fragments to ApplyConfig and compares four outcomes: the returned SettingResult, the
 * calls the recording device collected, the debug log and the status written afterwards. The
 * second argument of Apply marks a first configuration, for which many setters are not called,
 * whereas a later one calls them and may restart the connection. Take() hands over the collected
 * calls and empties them, while the log grows until host.Clear(), so loops have to reset both
 * between cases. Unless a test builds its own device, its cases share one, so a value stored by
 * one case is seen by the next.
 */
#include "device/device_fixture.h"

namespace movra::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Compiles only while every SettingResult member has a default initializer, because a constexpr
// object cannot be left uninitialised.
constexpr SettingResult kNothing;
constexpr SettingResult kChanged{.changed = true};
constexpr SettingResult kRestart{.restart = true};
constexpr SettingResult kBoth{.changed = true, .restart = true};

// Both arguments go in verbatim, so they must already be well-formed XML; otherwise the parse
// check in DeviceElement fails.
std::string Video(const std::string& attributes, const std::string& children = "") {
  return "<Video><Input Number='0' " + attributes + ">" + children + "</Input></Video>";
}

std::string Channel(const std::string& attributes, const std::string& children = "") {
  return "<Codec><Encoder><Channel Number='0' " + attributes + ">" + children +
         "</Channel></Encoder></Codec>";
}

// Works on its own copy and appends what a restart records for input 0: the timer reset first,
// then the close. A restart is thus expected after the setter calls, not between them.
Texts WithRestart(Texts calls) {
  calls.insert(calls.end(), {"Input.ResetConnectTimer 0", "Input.Close 0"});
  return calls;
}

class DeviceConfig : public DeviceFixture {
 protected:
  // The base constructor has already added one video input. With one member of each kind,
  // Number='0' finds its target and Number='1' does not, which the tests below rely on.
  DeviceConfig() {
    device.SetAudioCount(1);
    device.SetTriggerInputCount(1);
    device.SetAlarmOutputCount(1);
  }
};

TEST_F(DeviceConfig, ChangedConnectionDisablesUnlessTheElementEnables) {
  const struct {
    const char* attributes;
    // "given" is true as soon as a usable attribute is present, even if it repeats the current
    // value. Port='x' holds no number and so does not count, while ' 81x' is read as 81.
    bool given, enabled;
    const char* connection;
  } cases[] = {
      {"", false, true, "user:pass@cam:80"},
      {"Port='x'", false, true, "user:pass@cam:80"},
      {"ipAddress='cam' Port='80' username='user' password='pass'", true, true, "user:pass@cam:80"},
      {"Enabled='2'", true, true, "user:pass@cam:80"},
      {"Enabled='0'", true, false, "user:pass@cam:80"},
      {"ipAddress='new'", true, false, "user:pass@new:80"},
      {"ipAddress='new' Enabled='1'", true, true, "user:pass@new:80"},
      {"username='new'", true, false, "new:pass@cam:80"},
      {"password=''", true, false, "user:@cam:80"},
      {"Port=' 81x'", true, false, "user:pass@cam:81"},
      {"Port='65616'", true, false, "user:pass@cam:80"},
  };
  for (const auto& [attributes, given, enabled, connection] : cases) {
    SCOPED_TRACE(attributes);
    // A fresh camera for each row, because an address or enabled flag changed by one row would
    // alter what counts as a change in the next.
    RecordingDevice camera(1);
    camera.SetInputCount(1);
    // Markers that show whether ApplyConfig cleared the identity: "xxx" survives when nothing was
    // given and becomes empty otherwise, even if the connection stayed the same.
    camera.Name = camera.Serial = camera.Firmware = "x";

    // Calls ApplyConfig directly because the Apply helper passes no attributes and always uses the
    // fixture's device.
    EXPECT_EQ(camera.ApplyConfig(DeviceElement("", attributes), false).changed, given);
    EXPECT_EQ(camera.enabled, enabled);
    EXPECT_EQ(camera.user + ":" + camera.password + "@" + camera.address + ":" +
                  std::to_string(camera.port),
              connection);
    EXPECT_EQ(camera.Name + camera.Serial + camera.Firmware, given ? "" : "xxx");
    // With a connection given, the input is closed in any case, but Reconnect comes first only if
    // the device ends up enabled. For ipAddress='new' alone the expected calls are therefore just
    // the timer reset and the close.
    EXPECT_EQ(camera.Take(), given ? WithRestart(enabled ? Texts{"Reconnect"} : Texts{}) : Texts{});
  }
}

TEST_F(DeviceConfig, DisabledDeviceForgetsItsIdentityAndPendingRequestsGoOutAtOnce) {
  device.Serial = "x";
  device.enabled = false;
  device.pending = true;
  // The element has no attributes, which leaves an enabled device's identity alone (first row of
  // the test above). Here the serial is cleared because the device is disabled, and the pending
  // flag alone causes the timer reset, without a close.
  Apply("");
  EXPECT_EQ(device.Serial, "");
  EXPECT_THAT(device.Take(), ElementsAre("ResetConnectTimer"));
}

TEST_F(DeviceConfig, EachSettingGoesToItsSetterButNotInAFirstConfiguration) {
  // The text closes its own element, so "<Mask" + rect is already complete.
  const std::string rect = " Left='1' Top='2' Width='3' Height='4'/>";
  const struct {
    // An empty log means that no debug line is expected; rows that leave it out get an empty
    // string. In the rectangle rows the call lists top before left, while the log starts with
    // left.
    std::string children, call, log;
    // What the setting adds to the setter's own answer. A new resolution or crop restarts even if
    // the setter answers kNothing, and enabling audio reports both flags.
    SettingResult forced;
  } cases[] = {
      {Video("Brightness='2147483647'"), "Brightness 0 2147483647",
       "Brightness changed to 2147483647"},
      {Video("Contrast='80'"), "Contrast 0 80", "Contrast changed to 80"},
      {Video("Sharpness='80'"), "Sharpness 0 80", "Sharpness changed to 80"},
      {Video("Saturation='80'"), "Saturation 0 80", "Saturation changed to 80"},
      {Video("Hue='80'"), "Hue 0 80", "Hue changed to 80"},
      {Video("", "<Mask" + rect), "Privacy 0 2 1 3 4",
       "privacy window changed to (left = 1, top = 2, width = 3, height = 4)"},
      {Channel("Width='0' Height='480'"), "Resolution 0 0 480", "Resolution changed to 0x480",
       kRestart},
      {Channel("Framerate='15'"), "Framerate 0 15", "Framerate changed to 15"},
      {Channel("Quality='7'"), "Quality 0 7", "Quality changed to 7"},
      {Channel("", "<Crop" + rect), "Crop 0 2 1 3 4", "crop window changed to (1, 2, 3, 4)",
       kRestart},
      {Channel("Sensitivity='4'"), "Sensitivity 0 4", "Sensitivity changed to 4"},
      {Channel("Mask='%s'"), "Mask 0 %s", "Motion mask changed to %s"},
      {"<Trigger><Input Number='0' NormallyClosed='1'/></Trigger>", "NormallyClosed 0 1"},
      {"<Trigger><Output Number='0' NormallyLow='1'/></Trigger>", "NormallyLow 0 1"},
      {"<Codec><Encoder><AudioChannel Number='0' Enabled='2'/></Encoder></Codec>", "Audio 0 1", "",
       kBoth},
  };
  // The device has to offer these three before Mask, Crop and the motion mask text are passed on;
  // without them such settings are ignored.
  input().CreatePrivacyWindow();
  input().CreateCropWindow();
  input().CreateMotionMask(16, 16);
  for (const auto& [children, call, log, forced] : cases) {
    SCOPED_TRACE(children);
    // As a first configuration the same fragment must leave no trace: no result, no call and no
    // log line.
    EXPECT_EQ(Apply(children, true), kNothing);
    EXPECT_THAT(device.Take(), IsEmpty());
    EXPECT_THAT(host.Logs(), IsEmpty());

    // The same fragment is applied three times and must reach its setter each time. This works
    // because the recording setters leave the current value as it was; a stored value would make
    // the second round an unchanged setting.
    for (SettingResult expected : {kNothing, kChanged, kRestart}) {
      device.answer = expected;
      // For the resolution row, an answer of kNothing becomes kRestart here, and kChanged becomes
      // both flags.
      expected |= forced;
      EXPECT_EQ(Apply(children), expected);
      EXPECT_EQ(device.Take(), expected.restart ? WithRestart({call}) : Texts{call});
      EXPECT_EQ(host.Logs(standin::kLogDebug), log.empty() ? Texts{} : Texts{log});
      host.Clear();
    }
  }
}

// The fragment lists elements and attributes in reverse, so the expected sequence can come only
// from the code and not from the document order.
TEST_F(DeviceConfig, SettersAreCalledInAFixedOrder) {
  // Without a mask grid, Sensitivity and Mask would be dropped from the sequence.
  input().CreateMotionMask(16, 16);
  Apply("<Trigger><Input Number='0' NormallyClosed='1'/></Trigger>" +
        Channel("Mask='m' Sensitivity='9' Quality='8' Framerate='7' Width='6' Height='6' "
                "Standard='5'") +
        Video("Hue='5' Saturation='4' Sharpness='3' Contrast='2' Brightness='1'"));
  // Width and Height arrive as one Resolution call. Standard and Resolution both ask for a
  // restart, yet it is carried out once, at the end.
  EXPECT_EQ(device.Take(),
            WithRestart({"Brightness 0 1", "Contrast 0 2", "Sharpness 0 3", "Saturation 0 4",
                         "Hue 0 5", "Standard 0 5", "Resolution 0 6 6", "Framerate 0 7",
                         "Quality 0 8", "Sensitivity 0 9", "Mask 0 m", "NormallyClosed 0 1"}));
}

TEST_F(DeviceConfig, IgnoresWhatIsUnchangedIncompleteOrNotOffered) {
  input().SetCurrentResolution(640, 480);
  input().brightness.host.value = 50;
  // Any setter that was called by mistake would now show up in the result as well as in the
  // recorded calls.
  device.answer = kBoth;
  const std::string rect = " Left='1' Top='2' Width='3' Height='4'/>";
  // Each fragment fails for its own reason: a value equal to the current one, text that is no
  // number, 2147483648 being one more than an int holds, a missing or unknown Number, Width
  // without Height, or a mask or crop window the input does not have.
  for (const std::string& children : Texts{
           Video("Name='' Brightness='50' Contrast='high' Hue='2147483648'", "<Mask" + rect),
           Video("Name='Video Input 1'", "<Motion PreMotion='1000'/>"),
           "<Video><Input Number='1' Hue='1'/><Input Number='-1' Hue='1'/><Input Hue='1'/></Video>",
           Channel("Width='640' Height='480' Standard='0' Framerate='0' Quality='-1'"),
           Channel("Width='320' Sensitivity='5' Mask='m'", "<Crop" + rect),
           "<Codec><Encoder><AudioChannel Number='0' Enabled='0'/></Encoder></Codec>",
           "<Trigger><Input Number='0' NormallyClosed='2'/><Output Number='1' Name='x'/></Trigger>",
           "<PTZ><Presets Input='1' TourEnabled='1'/></PTZ>",
       }) {
    EXPECT_EQ(Apply(children), kNothing) << children;
    EXPECT_THAT(device.Take(), IsEmpty()) << children;
  }
  // With the window present, the mask is still ignored because Height is missing, so all four
  // sides are required.
  input().CreatePrivacyWindow();
  EXPECT_EQ(Apply(Video("", "<Mask Left='1' Top='2' Width='3'/>")), kNothing);
  EXPECT_THAT(host.Logs(), IsEmpty());
}

TEST_F(DeviceConfig, CodecIsTakenFromAFirstConfigurationAndRestartsALaterOne) {
  // The codec is an exception among the setter-backed settings: a first configuration hands it to
  // InitStandard, without a restart, instead of skipping it.
  EXPECT_EQ(Apply(Channel("Standard='5'"), true), kNothing);
  EXPECT_THAT(device.Take(), ElementsAre("InitStandard 0 5"));
  EXPECT_EQ(Apply(Channel("Standard='5'")), kRestart);
  EXPECT_EQ(device.Take(), WithRestart({"Standard 0 5"}));
  // Two equal lines, one from each Apply, so the first configuration logs the codec too.
  EXPECT_EQ(host.Logs(standin::kLogDebug), Texts(2, "Standard changed to 5"));
}

TEST_F(DeviceConfig, StoresTheHostsOwnSettingsAndLogsOnlyLaterChanges) {
  const struct {
    // "status" need only occur somewhere in the element at "path". PostMotion 2999 is written back
    // as 2000, although the log shows the number as given. An empty audio name is stored, whereas
    // an empty video name is ignored.
    std::string children, path, status, log;
  } cases[] = {
      {Video("Name='Door'"), "Video/Input", "Name='Door'", "Name changed to Door"},
      {Video("", "<Motion PreMotion='2000'/>"), "Video/Input/Motion", "PreMotion='2000'",
       "PreMotion changed to 2000"},
      {Video("", "<Motion PostMotion='2999'/>"), "Video/Input/Motion", "PostMotion='2000'",
       "PostMotion changed to 2999"},
      {Video("", "<OSD a='1'><b>c</b></OSD>"), "Video/Input/OSD", "<OSD a='1'><b>c</b></OSD>"},
      {Video("", "<Schedule a='1'/>"), "Video/Input/Schedule", "<Schedule a='1'/>"},
      {Video("", "<DigPTZ a='1'/>"), "Video/Input/DigPTZ", "<DigPTZ a='1'/>"},
      {"<Audio><Input Number='0' Name=''/></Audio>", "Audio/Input", "Name=''",
       "audio name changed to "},
      {"<Audio><Input Number='0'><Schedule/></Input></Audio>", "Audio/Input", "<Schedule/>"},
      {Channel("Enabled='0'"), "Codec/Encoder/Channel", "Enabled='0'"},
      {"<Trigger><Input Number='0' Name='Bell'/></Trigger>", "Trigger/Input", "Name='Bell'"},
      {"<Trigger><Output Number='0' Name='Gate'/></Trigger>", "Trigger/Output", "Name='Gate'"},
      {"<PTZ Enabled='0'/>", "PTZ", "Supported='0' Enabled='0'"},
  };
  for (const bool first : {true, false}) {
    // Dropping the counts to zero and raising them again recreates the members with their
    // defaults, so the second round sees changes again. It is sent as a first configuration
    // because trigger counts are not taken from a later one.
    Apply("<Video Inputs='0'/><Audio Inputs='0'/><Trigger Inputs='0' Outputs='0'/>", true);
    Apply("<Video Inputs='1'/><Audio Inputs='1'/><Trigger Inputs='1' Outputs='1'/>", true);
    for (const auto& [children, path, status, log] : cases) {
      SCOPED_TRACE(children);
      // Unlike settings that go to a device setter, these report a change in a first configuration
      // too; only the log line is held back.
      EXPECT_EQ(Apply(children, first), kChanged);
      EXPECT_THAT(Status(path), testing::HasSubstr(status));
      EXPECT_EQ(host.Logs(standin::kLogDebug), first || log.empty() ? Texts{} : Texts{log});
      host.Clear();
    }
  }
}

TEST_F(DeviceConfig, LaterConfigurationsChangeOnlyTheVideoAndAudioCounts) {
  Apply("<Video Inputs='2'/><Audio Inputs='2'/><Trigger Inputs='2' Outputs='2'/>");
  // Index 1 is the second member, which exists only if the count of 2 was accepted.
  EXPECT_TRUE(device.GetInput(1) && device.GetAudio(1));
  EXPECT_FALSE(device.GetTriggerInput(1) || device.GetAlarmOutput(1));
}

TEST_F(DeviceConfig, PassesOnTheMotionWindowsThatAreComplete) {
  // Left open on purpose, so that each use can add attributes before closing the element.
  const std::string window = "<Motion Left='1' Right='2' Top='3' Bottom='4' ";
  const std::string channel =
      Channel("", window + "Exclude='2' Percentage='500' Sensitivity='7'/>" + window + "/>" +
                      window + "Exclude='1' Percentage='9'/>");
  input().SetMotionWindowMode(false, 4);
  Apply(channel, true);
  // A channel without a Motion element leaves the windows alone, unlike the empty Motion element
  // at the end of this test.
  Apply(Channel(""));
  EXPECT_THAT(device.Take(), IsEmpty());

  Apply(channel);
  // Two of the three windows are passed on. The middle one has neither Percentage nor Exclude and
  // is dropped, while the last needs no Sensitivity because it excludes.
  ASSERT_THAT(device.Take(), ElementsAre("Windows 0 2"));
  // The recorder only keeps the windows, so the test adds them to the input itself. The status
  // then shows Percentage 500 limited to 100 and Exclude='2' read as 0.
  for (const MotionWindow& given : device.motionWindows) input().AddMotionWindow(given);
  EXPECT_THAT(Status("Codec/Encoder/Channel"),
              testing::EndsWith(
                  "MotionWindows='4' MotionIncludeOnly='0'>"
                  "<Motion Left='1' Top='3' Right='2' Bottom='4' Exclude='0' Percentage='100' "
                  "Sensitivity='7'/>"
                  "<Motion Left='1' Top='3' Right='2' Bottom='4' Exclude='1'/></Channel>"));

  // One Motion element without coordinates gives an empty list, which is still sent and so can
  // remove all windows.
  Apply(Channel("", "<Motion/>"));
  EXPECT_THAT(device.Take(), ElementsAre("Windows 0 0"));
}

TEST_F(DeviceConfig, MovingCameraGetsItsMaskEvenInAFirstConfiguration) {
  // No mask grid is created here; the flag alone is enough for the mask to be passed on.
  input().ptzSupported = true;
  Apply(Channel("Mask='@'"), true);
  EXPECT_THAT(device.Take(), ElementsAre("Mask 0 @"));
  EXPECT_THAT(host.Logs(), IsEmpty());
}

TEST_F(DeviceConfig, ReplacesPresetsAndTourWhole) {
  // Preset 8 equals the maximum and stays; 9 and 0 are out of range and 3 has no name, so they go.
  // Tour positions 0 and 17 fall outside 1 to 16. The second Presets element is ignored, which
  // keeps TourDwell at 5.
  EXPECT_EQ(Apply(R"(<PTZ><Presets MaxPresets='8' TourEnabled='2' TourDwell='5' TourIdle='30'>
      <Preset Number='8' Name='Yard'><Tour Position='16'/><Tour Position='1'/></Preset>
      <Preset Number='2' Name='Door'><Tour Position='0'/><Tour Position='17'/></Preset>
      <Preset Number='9' Name='High'><Tour Position='1'/></Preset>
      <Preset Number='0' Name='Low'/><Preset Number='3'/>
    </Presets><Presets TourDwell='99'/></PTZ>)",
                  true),
            kChanged);
  const std::string start =
      "<Presets Input='0' MaxPresets='8' TourEnabled='1' TourDwell='5' TourIdle='30' TourMax='16'>";
  // Presets and tour positions come out in ascending order, although the input had 8 before 2 and
  // 16 before 1.
  EXPECT_EQ(Status("PTZ/Presets"),
            start +
                "<Preset Number='2' Name='Door'/><Preset Number='8' Name='Yard'>"
                "<Tour Position='1'/><Tour Position='16'/></Preset></Presets>");

  // A later configuration replaces the list whole, so preset 2 and the tour of preset 8 disappear,
  // but MaxPresets stays 8. The result is kNothing even though the list changed.
  EXPECT_EQ(Apply("<PTZ><Presets MaxPresets='99'><Preset Number='8' Name='New'/></Presets></PTZ>"),
            kNothing);
  // Without a Presets element the list stays as it is.
  Apply("<PTZ/>");
  EXPECT_EQ(Status("PTZ/Presets"), start + "<Preset Number='8' Name='New'/></Presets>");
}

}  // namespace
}  // namespace movra::test
