/*
 * Drives a device by hand through member counts, polling, frames and trigger states, then reads
 * what reached the host as packets, log lines and events. Polling goes through FillFdSets, which
 * opens or closes inputs, and ServiceFdSets, which services them. Frames enter through an input,
 * whose receiving flag decides whether a predicted frame is accepted. The host recorder keeps
 * everything until TakeEvents clears it, so packets and logs must be checked before that call.
 */
#include "device/device_fixture.h"

namespace movra::test {
namespace {

using testing::ElementsAre;
using Device = DeviceFixture;

// 1,234,056 milliseconds after the epoch, which events show as Time='1234' Milliseconds='56'.
constexpr pt::datetime kCaptured = pt::kUnixEpoch + 1234'056;

FrameInfo Frame(FrameType type, CodecId codec = CodecH264) {
  // Static storage keeps the payload bytes alive after the function returns.
  static uint8_t bytes[] = {'d', 'a', 't', 'a'};
  return {.data = bytes, .frameType = type, .codec = codec, .captureTime = kCaptured};
}

TEST_F(Device, CountsAreLimitedAndKeepTheMembersBelowThem) {
  // 12 is cut to 8, so index 7 is the last valid one; an index outside the range gives null.
  device.SetAudioCount(12);
  EXPECT_NE(device.GetAudio(7), nullptr);
  EXPECT_EQ(device.GetAudio(8), nullptr);
  EXPECT_EQ(device.GetAudio(-1), nullptr);

  device.SetInputCount(3);
  device.Input(0).name = device.Input(1).name = "Named";
  // Shrinking destroys the second input, so growing again yields a new one with its default name,
  // while the first keeps "Named".
  device.SetInputCount(1);
  EXPECT_EQ(device.GetInput(1), nullptr);
  device.SetInputCount(2);
  EXPECT_EQ(device.Input(0).name, "Named");
  EXPECT_EQ(device.Input(1).name, "Video Input 2");
  // A negative count acts like zero.
  device.SetInputCount(-3);
  EXPECT_EQ(device.GetInput(0), nullptr);
}

TEST_F(Device, SkipsAnInputThatCouldNotBeCreated) {
  struct WithoutFirstInput : RecordingDevice {
    using RecordingDevice::RecordingDevice;
    // Leaves a null slot at index 0, which polling, the timer and the status have to step over.
    std::unique_ptr<BaseInput> CreateInput(uint32_t index) override {
      return index == 0 ? nullptr : RecordingDevice::CreateInput(index);
    }
  } gapped(1);
  // Inputs are added after construction, since a call from the base constructor would not reach
  // the override.
  gapped.SetInputCount(2);
  FdSets sets;
  gapped.FillFdSets(sets);
  gapped.OnTimer({});
  EXPECT_THAT(gapped.Take(), ElementsAre("PrepareInput 1", "Input.Open 1"));

  XmlDocument status;
  gapped.WriteStatus(status.StartWithRoot("Devices"));
  // The count still includes the empty slot, although only input 1 is listed.
  EXPECT_EQ(XmlValue(status.ToCompactText(), "Device/Video@Inputs"), "2");
  EXPECT_THAT(XmlValues(status.ToCompactText(), "Device/Video/Input@Number"), ElementsAre("1"));
}

TEST_F(Device, OpensAnInputOnlyWhenEnabledDueAndIdle) {
  const struct {
    bool deviceEnabled, inputEnabled, pending, due, connected;
    Texts calls;
    // The expected highest descriptor: 9 when the input is connected or has just been opened,
    // otherwise the device's own 5.
    int highest;
  } cases[] = {
      {true, true, false, true, false, {"PrepareInput 0", "Input.Open 0"}, 9},
      {true, true, true, true, false, {}, 5},
      {true, true, false, false, false, {}, 5},
      {true, true, false, true, true, {}, 9},
      {true, true, true, false, true, {}, 9},
      {false, true, false, true, true, {"Input.Close 0"}, 5},
      {true, false, false, true, true, {"Input.Close 0"}, 5},
  };
  device.descriptor = 5;
  input().descriptor = 9;
  for (const auto& test : cases) {
    SCOPED_TRACE(&test - cases);
    // All five flags are set again for each row, because opening or closing an input in one row
    // may have changed them.
    device.enabled = test.deviceEnabled;
    device.pending = test.pending;
    input().enabled = test.inputEnabled;
    input().due = test.due;
    input().connected = test.connected;
    FdSets sets;
    EXPECT_EQ(device.FillFdSets(sets), test.highest);
    EXPECT_EQ(device.Take(), test.calls);
  }
}

TEST_F(Device, ServicesEveryInputButOnlyTheConfigurationAsksToPublish) {
  device.SetInputCount(2);
  for (const bool batchDone : {false, true}) {
    // Sets what the recording device answers. The return value must follow it alone, while both
    // inputs are serviced either way.
    device.answer.changed = batchDone;
    EXPECT_EQ(device.ServiceFdSets({}), batchDone);
    EXPECT_THAT(device.Take(), ElementsAre("Input.Service 0", "Input.Service 1"));
  }
}

TEST_F(Device, VideoStartsWithAKeyFrameAndAgainAfterALoss) {
  device.SetInputCount(2);
  BaseInput& second = device.Input(1);
  // The second round shows that a loss brings back the wait for a key frame, with the same log
  // lines and events.
  for (int round = 0; round < 2; ++round) {
    // This frame is dropped before the first key frame, and its motion flag with it: the only
    // event among the packets is the one for the connection.
    second.OnFrame(Frame(FrameP), true);
    second.OnFrame(Frame(FrameI), false);
    second.OnFrame(Frame(FrameB), false);

    std::vector<uint64_t> types;
    for (const auto& packet : host.Packets()) types.push_back(packet.type);
    ASSERT_THAT(types, ElementsAre(PacketLog, PacketEvent, PacketLog, PacketVideo, PacketVideo));
    EXPECT_THAT(host.Logs(standin::kLogInfo),
                ElementsAre("Video Input 2 discarding predicted frame before reference frame",
                            "Video Input 2 receiving video"));
    // Index 1 is the second accepted frame, the FrameB one. Its address combines 0x310000, device
    // 3 in the second byte and input 1.
    const standin::Packet frame = host.VideoFrames()[1];
    EXPECT_EQ(frame.data, "data");
    EXPECT_EQ(frame.address, 0x310301U);
    EXPECT_EQ(frame.format, standin::kFormatH264);
    EXPECT_EQ(frame.frameType, 3);
    EXPECT_EQ(frame.seconds * 1000 + frame.milliseconds, 1234'056);

    second.ReportVideoLoss();
    // The repeated loss adds no event. A loss comes without a frame, so its event cannot carry the
    // capture time and shows 1700000000 instead.
    second.ReportVideoLoss();
    EXPECT_THAT(
        TakeEvents("Codec/Encoder/Channel"),
        ElementsAre("<Channel Number='1' Connected='1' Time='1234' Milliseconds='56'/>",
                    "<Channel Number='1' Connected='0' Time='1700000000' Milliseconds='0'/>"));
  }
}

TEST_F(Device, FlagsEveryMovingFrameAndReportsOnlyChanges) {
  // Without this, the predicted frames would be discarded for want of a key frame.
  input().receiving = true;
  // The flag 0x80 marks both moving frames, but events come only with the changes to true and
  // back. The first false matches the initial state and reports nothing.
  for (const bool moving : {false, true, true, false}) input().OnFrame(Frame(FrameP), moving);

  std::vector<int> flags;
  for (const auto& frame : host.VideoFrames()) flags.push_back(frame.flags);
  EXPECT_THAT(flags, ElementsAre(0, 0x80, 0x80, 0));
  EXPECT_THAT(
      TakeEvents("Video/Input"),
      ElementsAre("<Input Number='0' Motion='1' Time='1234' Milliseconds='56' Context='0'/>",
                  "<Input Number='0' Motion='0' Time='1234' Milliseconds='56' Context='0'/>"));
}

TEST_F(Device, AudioGoesToItsChannelEvenWhenDisabled) {
  device.SetAudioCount(2);
  input().OnAudioFrame(1, Frame(FrameAudio, CodecG711U));
  // With two channels, index 2 does not exist and its frame is dropped, hence the single packet.
  input().OnAudioFrame(2, Frame(FrameAudio, CodecG711U));
  ASSERT_EQ(host.Packets().size(), 1U);
  const standin::Packet frame = host.AudioFrames().at(0);
  EXPECT_EQ(frame.data, "data");
  // Audio channels start at offset 0x10 within the device's addresses, so channel 1 gets 0x11.
  EXPECT_EQ(frame.address, 0x310311U);
  EXPECT_EQ(frame.format, 0x1000000U);
  EXPECT_EQ(frame.seconds * 1000 + frame.milliseconds, 1234'056);
}

TEST_F(Device, TriggerInputReportsItsFirstStateAndThenChanges) {
  device.SetTriggerInputCount(2);
  // The first 0 is reported although nothing changed, the second is not, and the 1 is again. Input
  // 2 does not exist and is ignored.
  for (const uint8_t state : {0, 0, 1}) input().SetTriggerInputState(1, state, kCaptured);
  input().SetTriggerInputState(2, 1, kCaptured);
  EXPECT_THAT(TakeEvents("Trigger/Input"),
              ElementsAre("<Input Number='1' Alarm='0' Time='1234' Milliseconds='56'/>",
                          "<Input Number='1' Alarm='1' Time='1234' Milliseconds='56'/>"));
}

TEST_F(Device, Number256DoesNotSpillIntoThePluginBits) {
  RecordingDevice last(256);
  last.SetInputCount(2);
  last.SetAudioCount(1);
  // The low eight bits of 256 are zero, so the device byte is 0 where device 3 has 0x03, and the
  // upper bits keep 0x31.
  EXPECT_EQ(last.Input(1).GetID(), 0x310001U);
  EXPECT_EQ(last.GetAudio(0)->GetID(), 0x310010U);
}

TEST_F(Device, LargestResolutionIsTheFirstOfTheGreatestArea) {
  EXPECT_EQ(input().GetLargestResolution().GetName(), "0x0");
  input().AddResolution(1000, 100, "");
  input().AddResolution(640, 480, "");
  // The same 307,200 pixels as 640x480, so the earlier entry must win. 1000x100 is wider but has
  // only 100,000.
  input().AddResolution(480, 640, "");
  EXPECT_EQ(input().GetLargestResolution().GetName(), "640x480");
  // The area is 2 to the power of 32, which would wrap to 0 in 32-bit arithmetic and lose to
  // 640x480.
  input().AddResolution(65536, 65536, "");
  EXPECT_EQ(input().GetLargestResolution().width, 65536);
}

}  // namespace
}  // namespace movra::test
