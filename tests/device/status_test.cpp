/*
 * Puts a device into a known state and compares the XML that WriteStatus produces for it. Status
 * renders the whole device each time and cuts out the element at the given path. Many comparisons
 * use the full text, so the order of attributes and elements counts as well as the values, and a
 * new attribute means new expected strings here.
 */
#include "device/device_fixture.h"

namespace movra::test {
namespace {

using testing::EndsWith;
using testing::StartsWith;
using DeviceStatus = DeviceFixture;

TEST_F(DeviceStatus, ListsEveryMemberWithItsDefaults) {
  device.SetAudioCount(1);
  device.SetTriggerInputCount(1);
  device.SetAlarmOutputCount(1);
  device.Name = "Model";
  device.Serial = "S1";
  device.Firmware = "F1";
  // The empty path selects the whole Device element. A value of -1 stands in settings that have
  // not been told yet. The schedules run from hour 0 to 167, the 168 hours of a week, and record
  // video but not audio. ID 3212032 is 0x310300, the address of device 3, input 0; the audio ID is
  // 16 higher.
  EXPECT_EQ(
      Status(""),
      "<Device Number='3' Enabled='1' ipAddress='cam' username='user' password='pass' Name='Model' "
      "Serial='S1' Firmware='F1' Port='80'>"
      "<Video Inputs='1'><Input Number='0' Name='Video Input 1' Brightness='-1' Contrast='-1' "
      "Saturation='-1' Sharpness='-1' Hue='-1'><Motion PreMotion='1000' PostMotion='1000'/>"
      "<Schedule><Entry FirstHour='0' LastHour='167' Record='1'/></Schedule>"
      "<DigPTZ><Presets MaxPresets='16'/></DigPTZ></Input></Video>"
      "<Audio Inputs='1'><Input Number='0' Name='Audio Input 1'>"
      "<Schedule><Entry FirstHour='0' LastHour='167' Record='0'/></Schedule></Input></Audio>"
      "<Codec MinStandard='0' MaxStandard='0'><Framerate Steps=''/><Encoder Number='0' Running='0'>"
      "<Channel Number='0' Enabled='1' Width='0' Height='0' Standard='0' Framerate='0' "
      "Quality='-1' ID='3212032'/>"
      "<AudioChannel Number='0' Enabled='0' Standard='0' SampleRate='8000' BufSizeSamples='0' "
      "ID='3212048'/></Encoder></Codec>"
      "<Trigger Inputs='1' Outputs='1'><Input Number='0' Name='Trigger Input 1' "
      "NormallyClosed='0'/><Output Relay='0' Number='0' Name='Alarm Output 1' NormallyLow='0'/>"
      "</Trigger>"
      "<PTZ Supported='0' Enabled='1'><Presets Input='0' MaxPresets='0' TourEnabled='0' "
      "TourDwell='0' TourIdle='0' TourMax='16'/></PTZ></Device>");

  // With no inputs and no audio, the standards, frame rates and channels vanish, but the Encoder
  // element itself stays.
  device.SetInputCount(0);
  device.SetAudioCount(0);
  EXPECT_EQ(Status("Codec"), "<Codec><Encoder Number='0' Running='0'/></Codec>");
}

TEST_F(DeviceStatus, ReportsWhatTheCameraHasTold) {
  BaseInput& video = input();
  int value = 0;
  // Numbers the settings 1 to 6 in this order, so that two swapped attributes would show up.
  // Quality gets 6 and appears under the channel, not under the video input.
  for (ScaledValue* setting : {&video.brightness, &video.contrast, &video.saturation,
                               &video.sharpness, &video.hue, &video.quality}) {
    setting->host.value = ++value;
  }
  // The status writes this codec as 5, for both Standard and MaxStandard.
  video.standard = video.maxStandard = CodecH264;
  video.framerate = 15;
  // Given out of order and with gaps, so the status must sort them and list each step as 1,15,30.
  video.AddFramerates(std::array{30, 1, 15});
  video.AddResolution(1920, 1080, "HD");
  // An empty name is replaced by the dimensions, here 640x480.
  video.AddResolution(640, 480, "");
  video.SetCurrentResolution(640, 480);
  video.SetSensorSize(1920, 1080);
  video.CreatePrivacyWindow();
  video.privacyWindow->Set({.top = 1, .left = 2, .width = 3, .height = 4});
  video.CreateCropWindow();
  // The first cell becomes '@' at the start of the mask text, and the remaining 43 characters are
  // spaces.
  video.CreateMotionMask(16, 16).SetBit(0, 0);
  video.GetMotionMask()->sensitivity.host.value = 7;

  EXPECT_THAT(Status("Video/Input"),
              testing::HasSubstr("Brightness='1' Contrast='2' Saturation='3' Sharpness='4' Hue='5'>"
                                 "<Motion PreMotion='1000' PostMotion='1000'/>"
                                 "<Mask Left='2' Top='1' Width='3' Height='4'/><Schedule>"));
  // The cell width is 1920 / 16 = 120. The height 1080 / 16 is 67.5 and appears as 67.000000, so
  // the fraction is cut off before formatting. The current 640x480 plays no part. A pitch of 2 is
  // the number of bytes in a row of 16 cells, and an untouched crop window covers 10000 by 10000,
  // the full picture.
  EXPECT_EQ(
      Status("Codec"),
      "<Codec MinStandard='0' MaxStandard='5'><Framerate Steps='1,15,30'/>"
      "<Resolution Width='1920' Height='1080' Name='HD'/>"
      "<Resolution Width='640' Height='480' Name='640x480'/><Encoder Number='0' Running='0'>"
      "<Channel Number='0' Enabled='1' Width='640' Height='480' Standard='5' Framerate='15' "
      "Quality='6' ID='3212032' Mask='@" +
          std::string(43, ' ') +
          "' MaskWidth='120.000000' MaskHeight='67.000000' MaskPitch='2' Sensitivity='7'>"
          "<Crop Left='0' Top='0' Width='10000' Height='10000'/></Channel></Encoder></Codec>");

  // The old rates must go first, since 15 and 30 would leave gaps. 1, 2 and 3 have none and are
  // therefore written as Min and Max instead of Steps.
  video.ClearFramerates();
  video.AddFramerates(std::array{1, 2, 3});
  EXPECT_EQ(Status("Codec/Framerate"), "<Framerate Min='1' Max='3'/>");
}

TEST_F(DeviceStatus, RunsWhileAnInputIsBothConnectedAndReceiving) {
  device.SetInputCount(2);
  device.Input(0).connected = true;
  // One input is connected and the other receiving, so both conditions are met on the device but
  // not on the same input, and Running stays 0.
  device.Input(1).receiving = true;
  EXPECT_THAT(Status("Codec/Encoder"), StartsWith("<Encoder Number='0' Running='0'>"));
  device.Input(0).receiving = true;
  EXPECT_THAT(Status("Codec/Encoder"), StartsWith("<Encoder Number='0' Running='1'>"));
}

TEST_F(DeviceStatus, MovingCameraShowsOneCellAsLargeAsThePicture) {
  device.SetInputCount(3);
  device.Input(0).ptzSupported = device.Input(2).ptzSupported = true;
  device.Input(0).SetCurrentResolution(640, 480);
  // Supported is a bit mask with one bit per input: inputs 0 and 2 give 1 + 4 = 5.
  EXPECT_THAT(Status("PTZ"), StartsWith("<PTZ Supported='5' "));
  EXPECT_THAT(Status("Codec/Encoder/Channel[Number=1]"),
              EndsWith("Mask='@   ' MaskWidth='640' MaskHeight='480'/>"));
}

TEST_F(DeviceStatus, WindowModeReplacesTheGridAndLimitsTheWindows) {
  input().CreateMotionMask(16, 16);
  // Turns on include-only and allows one window. The grid created just before is dropped, so
  // GetMotionMask gives null from here on.
  input().SetMotionWindowMode(true, 1);
  EXPECT_EQ(input().GetMotionMask(), nullptr);
  input().AddMotionWindow({.left = 1});
  // Beyond the limit of one, so it is ignored and the window with Left='1' remains.
  input().AddMotionWindow({.left = 2});
  EXPECT_THAT(Status("Codec/Encoder/Channel"),
              EndsWith("ID='3212032' MotionWindows='1' MotionIncludeOnly='1'><Motion Left='1' "
                       "Top='0' Right='0' Bottom='0' Exclude='0' Percentage='0' Sensitivity='0'/>"
                       "</Channel>"));
}

}  // namespace
}  // namespace movra::test
