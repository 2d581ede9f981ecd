/*
 * Connects the library to a simulated camera, once for each model and codec listed at the end, and
 * compares what the host received with what the camera recorded. The fixture derives the camera's
 * options, the host's configuration and the expected results from the same model. The test streams
 * until enough video and audio has arrived and closes the host. Only then does it check the
 * requests, the devices document, the video and the audio, each from its own record. Audio is
 * judged by decoded value, since the library converts it from A-law to mu-law.
 */
#include "tools/camera/camera.h"

#include <gmock/gmock.h>

#include <set>

#include "support/host_recorder.h"
#include "support/temp_directory.h"
#include "support/xml_query.h"

namespace movra::test {
namespace {

using namespace std::chrono_literals;
using standin::Packet;
using Lines = std::vector<std::string>;

constexpr int kDevice = 7;
constexpr int kKeyFrame = 1;
constexpr int kPredictedFrame = 2;

// The values of ITU-T G.711's codes, on a 16-bit scale.
int ALawValue(uint8_t code) {
  // A-law inverts every other bit, and a set top bit means positive. Segment 0 is linear, and each
  // segment from 2 on doubles the step. Code 0xD5 becomes 0x80, segment 0 and step 0, so 8; code
  // 0xAA becomes 0xFF, so 63 * 512 = 32256.
  const int bits = code ^ 0x55, segment = bits >> 4 & 7, step = bits & 15;
  const int size = segment == 0 ? (2 * step + 1) * 8 : (2 * step + 33) * (4 << segment);
  return bits & 0x80 ? size : -size;
}

int MuLawValue(uint8_t code) {
  // Mu-law inverts all bits, and after that a set top bit means negative. The 132 takes off the
  // bias that the segments are built on: 0xFF becomes 0 and gives 33 * 4 - 132 = 0, while 0x00
  // becomes 0xFF and gives -(63 * 512 - 132) = -32124.
  const int bits = code ^ 0xFF, segment = bits >> 4 & 7, step = bits & 15;
  const int size = (2 * step + 33) * (4 << segment) - 132;
  return bits & 0x80 ? -size : size;
}

// Whether each mu-law sample is one of the two that enclose the A-law sample's value.
bool IsTranscoded(const std::string& aLaw, const std::string& muLaw) {
  std::set<int> levels;
  for (int code = 0; code < 256; ++code) levels.insert(MuLawValue(code));
  return std::ranges::equal(aLaw, muLaw, [&](uint8_t from, uint8_t to) {
    // The lowest level that is not below the sample. A-law 0xC5 is 264, which lies between the
    // levels 260 and 276, so 0xE7 and 0xE6 both pass. Beyond the largest level, 32124, there is
    // only a neighbour below, and at the other end only one above. Blocks of different length are
    // never equal.
    const auto above = levels.lower_bound(ALawValue(from));
    return (above != levels.end() && *above == MuLawValue(to)) ||
           (above != levels.begin() && *std::prev(above) == MuLawValue(to));
  });
}

int64_t TimeOf(const Packet& frame) { return frame.seconds * 1000 + frame.milliseconds; }

int64_t Now() { return std::chrono::system_clock::now().time_since_epoch() / 1ms; }

// The H.264 models leave jpegQuery empty, as only the JPEG branch of CheckRequests reads it.
struct Model {
  int family;
  bool h264;
  std::string name;  // a PAL model's ends in "P"
  std::string jpegQuery;
};

class RealLibrary : public testing::TestWithParam<Model> {
 protected:
  sim::CameraOptions Options() const {
    // With the camera's clock an hour away from ours, a time taken from the wrong clock cannot
    // pass the checks in CheckVideo.
    sim::CameraOptions options{.family = family,
                               .pal = pal,
                               .codec = h264 ? sim::Codec::H264 : sim::Codec::Jpeg,
                               .clockOffset = 1h,
                               .record = true};
    // In this mode the camera offers only H.264, which spares the delay of choosing it.
    if (family == 5 && h264) options.settings["aspect_ratio"] = "3";
    return options;
  }

  std::string Configuration() const {
    const std::string codec =
        "<Video Inputs='1'/><Codec><Encoder><Channel Number='0' Standard='5'/></Encoder></Codec>";
    return "<nDVR Delta='1'><Devices ID='3211264'><Device Number='" + std::to_string(kDevice) +
           "' Enabled='1' ipAddress='127.0.0.1' username='admin' password='secret' Port='" +
           std::to_string(camera.HttpPort()) + "'>" + (retimed ? codec : "") +
           "</Device></Devices></nDVR>";
  }

  Lines StartUpRequests() const {
    // The order matters, because CheckRequests compares the whole list: a request that is missing,
    // repeated or out of place fails the test.
    Lines lines;
    const auto ask = [&](const std::string& file, const std::string& parameters = "") {
      lines.push_back("GET /cgi-bin/" + file + ".cgi?status=1" + parameters);
    };
    ask("cam_set");
    ask("camera_quality");
    ask("camera_quality");
    if (retimed) ask("codec_stream");  // for the host's choice of codec
    ask("clock_set",
        "&html_set=1&timezone=26&clock_adjust=1&sync_hour=0&sync_min=0&summer_time=0"
        "&ntp_svr_name=127.0.0.1");
    ask("codec_stream");
    ask(family == 5 ? "alarm_in" : "net");
    ask(family == 5 ? "alarm_out" : "alarm_set");
    ask("p_mask");
    // CheckDevicesDocument accordingly expects no Sensitivity from family 3.
    if (family != 3) ask("motion");

    // The relays are put into a known state.
    ask(family == 5 ? "alarm_out" : "alarm_set", "&alarm_out_sw=2&alarm_out_time=11");
    lines.push_back("GET /cgi-bin/opecmd.cgi?ope=53&port=0&num=0");
    // The second relay, which matches the two trigger outputs expected of these families and the
    // single one of family 5.
    if (family != 5) {
      ask("alarm_set", "&alarm_out_sw2=2&alarm_out_time2=11");
      lines.push_back("GET /cgi-bin/opecmd.cgi?ope=53&port=1&num=0");
    }
    return lines;
  }

  void CheckRequests() const {
    Lines requests;
    for (const sim::Request& request : camera.Requests()) requests.push_back(request.ToString());
    Lines expected = StartUpRequests();
    if (h264) {
      const std::string url =
          " rtsp://127.0.0.1:" + std::to_string(camera.RtspPort()) + "/VideoInput/1/h264/1";
      expected.insert(expected.end(), {"OPTIONS" + url, "DESCRIBE" + url, "SETUP" + url + "/video",
                                       "SETUP" + url + "/audio", "PLAY" + url});
    } else {
      // Listed in sorted order, "/cgi-bin" before "/liveimg", to match the sorting of the last two
      // requests below.
      expected.insert(expected.end(), {"GET /cgi-bin/get_audio.cgi",
                                       "GET /liveimg.cgi?serverpush=1&" + GetParam().jpegQuery});
      // These two connections race.
      std::sort(requests.end() - 2, requests.end());
    }
    EXPECT_EQ(requests, expected);
  }

  void CheckDevicesDocument() const {
    const bool zooms = family >= 3;
    // Each path is appended to "Devices/Device", so one that begins with '@' asks for an attribute
    // of the device itself.
    const std::pair<std::string, std::string> expected[] = {
        {"@Number", std::to_string(kDevice)},
        {"@Name", GetParam().name},
        {"@Serial", "02-00-00-1a-2b-3c"},
        {"@Firmware", "CM 1.10 CS 2.03 NM 3.00 NS 4.01"},
        {"/Video@Inputs", "1"},
        {"/Video/Input@Name", "Movra"},
        {"/Video/Input@Brightness", "50"},
        {"/Video/Input@Contrast", "70"},
        {"/Video/Input/Mask@Width", "0"},
        {"/Audio@Inputs", "1"},
        {"/Codec/Encoder/Channel@Standard", h264 ? "5" : "0"},
        {"/Codec/Encoder/Channel@Width", "640"},
        {"/Codec/Encoder/Channel@Height", "360"},
        {"/Codec/Encoder/Channel@Framerate", pal ? "25" : "30"},
        {"/Codec/Encoder/Channel@Quality", "6"},
        {"/Codec/Encoder/Channel@Sensitivity", family == 3 ? kAbsent : "6"},
        {"/Codec/Encoder/AudioChannel@Enabled", "1"},
        {"/Codec/Encoder/AudioChannel@SampleRate", "8000"},
        {"/Codec/Encoder/AudioChannel@BufSizeSamples", h264 ? "240" : "2950"},
        {"/Trigger@Inputs", "0"},
        {"/Trigger@Outputs", family == 5 ? "1" : "2"},
        {"/PTZ@Supported", zooms ? "1" : "0"},
        {"/PTZ/Presets@MaxPresets", zooms ? "256" : "0"},
    };
    const std::string document = recorder.LastDevicesDocument();
    for (const auto& [path, value] : expected) {
      EXPECT_EQ(XmlValue(document, "Devices/Device" + path), value) << path;
    }
  }

  void CheckVideo(int64_t start, int64_t end) const {
    const std::vector<Packet> frames = recorder.VideoFrames();
    ASSERT_EQ(camera.SentVideo().size(), 1U);
    const sim::SentStream sent = camera.SentVideo().front();
    // The camera may have sent frames that were still under way when the host closed, so only the
    // end may be missing. A frame lost earlier would shift the rest and fail the comparison by
    // index.
    ASSERT_LE(frames.size(), sent.size());
    Lines motionChanges;
    size_t key = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
      SCOPED_TRACE("frame " + std::to_string(i));
      ASSERT_TRUE(frames[i].data == sent[i].data);
      // The device number sits in the second byte: device 7 gives 0x310700. CheckAudio expects 16
      // more, 0x310710.
      ASSERT_EQ(frames[i].address, 0x310000U | kDevice << 8);
      ASSERT_EQ(frames[i].format, h264 ? standin::kFormatH264 : standin::kFormatJpeg);
      ASSERT_EQ(frames[i].frameType, sent[i].key ? kKeyFrame : kPredictedFrame);
      ASSERT_EQ(frames[i].flags, sent[i].motion ? standin::kFlagMotion : 0);
      // Before the first frame there counts as no motion. Frames with motion 0, 0, 1, 1, 0 give
      // the changes "1" and "0", and the events must match them one for one.
      if (sent[i].motion != (i > 0 && sent[i - 1].motion)) {
        motionChanges.push_back(sent[i].motion ? "1" : "0");
      }
      if (sent[i].key) key = i;

      const int64_t time = TimeOf(frames[i]);
      if (!retimed) {
        ASSERT_EQ(time, sent[i].time);
      } else if (sent[i].key) {
        // Our clock, not the camera's, unless the frames before have run ahead of it.
        ASSERT_GE(time, start);
        ASSERT_LE(time, i == 0 ? end : std::max(end, TimeOf(frames[i - 1]) + 16));
        ASSERT_GT(time, i == 0 ? 0 : TimeOf(frames[i - 1]));
      } else {
        // The RTP clock, less a step that makes up for running ahead. The first group needs none.
        const int64_t elapsed = (sent[i].rtpTimestamp - sent[key].rtpTimestamp) / 90;
        const int64_t step = TimeOf(frames[key]) + elapsed - time;
        ASSERT_GE(step, 0);
        // At most 1 ms for every 25 ms between the first frame and this group's key frame, and one
        // for rounding. A group that starts 1000 ms in may lag its RTP time by up to 41 ms.
        ASSERT_LE(step, key == 0 ? 0 : (TimeOf(frames[key]) - TimeOf(frames[0])) / 25 + 1);
      }
    }

    Lines motionEvents;
    for (const std::string& event : recorder.Events("Motion=")) {
      motionEvents.push_back(XmlValue(event, "Devices/Device/Video/Input@Motion"));
    }
    EXPECT_EQ(motionEvents, motionChanges);
    // A second such event would mean that the stream was lost and opened again.
    EXPECT_EQ(recorder.Events("Connected=\"1\"").size(), 1U);
  }

  void CheckAudio() const {
    const std::vector<Packet> frames = recorder.AudioFrames();
    ASSERT_EQ(camera.SentAudio().size(), 1U);
    const sim::SentStream sent = camera.SentAudio().front();
    ASSERT_LE(frames.size(), sent.size());
    for (size_t i = 0; i < frames.size(); ++i) {
      SCOPED_TRACE("block " + std::to_string(i));
      ASSERT_TRUE(IsTranscoded(sent[i].data, frames[i].data));
      ASSERT_EQ(frames[i].address, 0x310000U | kDevice << 8 | 16);
      // Audio keeps the time it was sent with in every mode, even where the video is retimed.
      ASSERT_EQ(TimeOf(frames[i]), sent[i].time);
    }
  }

  // Options() reads these constants while `camera` is being constructed. Members are initialized
  // in the order of their declaration, so these must stay above it.
  const int family = GetParam().family;
  const bool h264 = GetParam().h264;
  const bool pal = GetParam().name.ends_with('P');
  // The one combination whose frame times do not come from the camera. It also makes
  // Configuration() choose the codec, which costs one more request at start-up.
  const bool retimed = family == 2 && h264;

  TempDirectory directory;
  HostRecorder recorder;
  sim::Camera camera{Options()};
};

TEST_P(RealLibrary, IdentifiesTheCameraAndDeliversEveryFrame) {
  // Taken before the host exists, so that no frame can be stamped earlier. The upper bound is read
  // after Close for the same reason.
  const int64_t start = Now();
  standin::Host host(MOVRA_LIBRARY, recorder.Handler());
  host.Start();
  ASSERT_TRUE(host.Configure(Configuration()));
  ASSERT_TRUE(WaitUntil([&] { return recorder.Count(standin::kPacketVideo) > 0; }))
      << testing::PrintToString(recorder.Logs());
  // Over two seconds: motion comes and goes, and a second sender report arrives.
  ASSERT_TRUE(WaitUntil([&] {
    // 75 frames take 2.5 s at 30 a second and 3 s at 25.
    return recorder.Count(standin::kPacketVideo) >= 75 &&
           recorder.Count(standin::kPacketAudio) >= 5;
  }));
  // Comes before the checks, so that the records no longer change while they are compared.
  host.Close();

  CheckRequests();
  CheckDevicesDocument();
  CheckVideo(start, Now());
  CheckAudio();
  EXPECT_THAT(recorder.Logs(standin::kLogWarning), testing::IsEmpty());
  EXPECT_THAT(recorder.Logs(standin::kLogError), testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, RealLibrary,
    testing::Values(
        Model{1, false, "KTB-RQ1150", "stream=0&framerate=30"}, Model{1, true, "KTB-RQ1150P"},
        Model{2, false, "KTB-RQ1130P", "stream=0&framerate=25"}, Model{2, true, "KTB-RQ1130"},
        Model{3, false, "KTB-RQ1760", "framerate=30"}, Model{3, true, "KTB-RQ1760"},
        Model{4, false, "KTB-RQ1560P", "stream=0&framerate=25"}, Model{4, true, "KTB-RQ1560"},
        Model{5, false, "KTB-RQ1500", "framerate=30"}, Model{5, true, "KTB-RQ1500P"}),
    [](const auto& info) {
      // Test names must be unique, which holds as long as each family is listed once per codec.
      return "Family" + std::to_string(info.param.family) + (info.param.h264 ? "H264" : "Jpeg");
    });

}  // namespace
}  // namespace movra::test
