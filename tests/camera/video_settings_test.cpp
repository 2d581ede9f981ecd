#include "camera/rig.h"

namespace movra::test {
namespace {

using sim::Codec;
using testing::Contains;
using testing::IsEmpty;

sim::CameraOptions Model(int family, Codec codec, int aspect = 0, bool pal = false) {
  return {.family = family,
          .pal = pal,
          .codec = codec,
          .settings = {{"aspect_ratio", std::to_string(aspect)}}};
}

std::string Describe(const sim::CameraOptions& model) {
  return "family " + std::to_string(model.family) + (model.pal ? " PAL" : " NTSC") +
         (model.codec == Codec::Jpeg ? " JPEG" : " H.264") + " aspect " +
         model.settings.at("aspect_ratio");
}

// A write, and the queries that read it back.
Lines WriteAndReread(int family, const std::string& parameters) {
  Lines lines = {kAskStream + "&" + parameters + "&submit=1", kAskStream};
  if (family != 5) lines.push_back(kAskNet);
  return lines;
}

std::string SizeXml(const std::string& size) {
  const size_t x = size.find('x');
  return ChannelXml("Width='" + size.substr(0, x) + "' Height='" + size.substr(x + 1) + "'");
}

std::string ReportedSize(const Rig& rig) {
  return rig.Status(kChannel + "@Width") + "x" + rig.Status(kChannel + "@Height");
}

TEST(VideoSettings, EverySizeOnOfferIsWrittenByItsPlaceInTheList) {
  const Lines jpegWide = {"640x360", "1024x576", "1280x720", "1920x1080"};
  const Lines jpegStandard = {"320x240",  "640x480",   "800x600",  "1024x768",
                              "1280x960", "1600x1200", "2288x1712"};
  const Lines h264Wide = {"320x180", "640x360", "1280x720", "1920x1080"};
  const Lines h264Standard = {"320x240", "640x480", "1024x768", "1280x960", "1600x1200"};
  const struct {
    sim::CameraOptions model;
    std::string key;
    Lines sizes;
  } cases[] = {
      {Model(1, Codec::Jpeg), "stream_set=0&resol", jpegWide},
      {Model(3, Codec::Jpeg, 1), "stream_set=0&resol", jpegStandard},
      {Model(4, Codec::H264), "stream_set=0&resol", h264Wide},
      {Model(1, Codec::H264, 2), "stream_set=0&resol", h264Standard},
      {Model(2, Codec::Jpeg), "jpeg_resol", jpegWide},
      {Model(2, Codec::Jpeg, 1), "jpeg_resol", jpegStandard},
      {Model(2, Codec::H264), "h264_resol", h264Wide},
      {Model(2, Codec::H264, 1), "h264_resol", h264Standard},
      {Model(5, Codec::Jpeg), "jpeg_resol", {"640x360", "1024x576", "1280x720"}},
      {Model(5, Codec::Jpeg, 1), "jpeg_resol", {"320x240", "640x480", "800x600", "1024x768"}},
      {Model(5, Codec::Jpeg, 2), "jpeg_resol", jpegStandard},
      {Model(5, Codec::H264), "h264_resol", {"320x180", "640x360", "960x540", "1280x720"}},
      {Model(5, Codec::H264, 1), "h264_resol", {"360x240", "720x480", "1080x720"}},
      {Model(5, Codec::H264, 1, true), "h264_resol", {"360x288", "720x576", "1080x864"}},
      {Model(5, Codec::H264, 3),
       "h264_resol",
       {"320x180", "640x360", "960x540", "1280x720", "1920x1080"}},
  };
  for (const auto& [model, key, sizes] : cases) {
    SCOPED_TRACE(Describe(model));
    Rig rig(model);
    EXPECT_EQ(rig.StatusValues("Codec/Resolution@Name"), sizes);
    // From the largest down, so that each differs from the current one.
    for (int code = static_cast<int>(sizes.size()) - 1; code >= 0; --code) {
      Lines expected = WriteAndReread(model.family, key + "=" + std::to_string(code));
      if (model.family != 2 && model.family != 5) expected.resize(1);
      EXPECT_EQ(rig.Configure(SizeXml(sizes[code])), expected);
      EXPECT_EQ(ReportedSize(rig), sizes[code]);
    }
  }
}

TEST(VideoSettings, SizeThatIsNotSentIsNotReported) {
  for (const int family : {1, 2, 5}) {
    SCOPED_TRACE(family);
    Rig rig({.family = family});
    EXPECT_THAT(rig.Configure(SizeXml("640x480")), IsEmpty());
    EXPECT_THAT(rig.recorder.Logs(LogError),
                Contains("127.0.0.1 invalid resolution for config received: 640x480"));
    rig.manager->PublishDevices();
    EXPECT_EQ(ReportedSize(rig), "640x360");

    rig.Configure("", "Enabled='0'");  // the family is forgotten
    EXPECT_EQ(rig.Device().SetResolution(rig.Input(), 1280, 720), SettingResult{.restart = true});
    rig.manager->PublishDevices();
    EXPECT_EQ(ReportedSize(rig), "640x360");
  }
}

TEST(VideoSettings, EveryRateOnOfferIsWrittenByItsCode) {
  const struct {
    sim::CameraOptions model;
    std::string key;
    int firstCode;
    std::string rates;
  } cases[] = {
      {Model(1, Codec::Jpeg), "stream_set=0&frame_rate", 3, "1,3,5,10,15,30"},
      {Model(4, Codec::Jpeg, 0, true), "stream_set=0&frame_rate", 3, "1,3,5,8,13,25"},
      {Model(3, Codec::H264), "stream_set=0&frame_rate", 0, "5,10,15,30"},
      {Model(1, Codec::H264, 0, true), "stream_set=0&frame_rate", 0, "5,8,13,25"},
      {Model(2, Codec::Jpeg), "jframe_rate_admin", 3, "1,3,5,10,15,30"},
      {Model(2, Codec::Jpeg, 0, true), "jframe_rate_admin", 3, "1,3,5,8,13,25"},
      {Model(2, Codec::H264), "h264_frame_rate", 2, "15,30"},
      {Model(2, Codec::H264, 0, true), "h264_frame_rate", 2, "13,25"},
      {Model(5, Codec::Jpeg), "jframe_rate_admin", 4, "1,2,3,5,10,15,20,25,30"},
      {Model(5, Codec::Jpeg, 0, true), "jframe_rate_admin", 4, "1,2,3,5,10,15,20,25,30"},
      {Model(5, Codec::H264), "h264_frame_rate", 1, "15,30"},
      {Model(5, Codec::H264, 0, true), "h264_frame_rate", 1, "13,25"},
  };
  for (const auto& [model, key, firstCode, rates] : cases) {
    SCOPED_TRACE(Describe(model));
    Rig rig(model);
    EXPECT_EQ(rig.Status("Codec/Framerate@Steps"), rates);
    int code = firstCode;
    for (const std::string& rate : Tokenize(rates, ",")) {
      EXPECT_EQ(rig.Configure(ChannelXml("Framerate='" + rate + "'")),
                WriteAndReread(model.family, key + "=" + std::to_string(code++)));
      // 2.5 is offered as 3 and reported as 2.
      EXPECT_EQ(rig.Status(kChannel + "@Framerate"), model.family == 4 && rate == "3" ? "2" : rate);
    }
    EXPECT_THAT(rig.Configure(ChannelXml("Framerate='0'")), IsEmpty());
    EXPECT_THAT(rig.recorder.Logs(LogWarning), Contains("127.0.0.1 unknown framerate 0"));
  }
}

TEST(VideoSettings, QualityIsScaledToFiveSteps) {
  const std::pair<sim::CameraOptions, std::string> cases[] = {
      {Model(1, Codec::Jpeg), "stream_set=0&priority=0&picture_quality="},
      {Model(3, Codec::H264), "stream_set=0&priority=0&picture_quality="},
      {Model(4, Codec::Jpeg), "stream_set=0&priority=0&picture_quality="},
      {Model(2, Codec::Jpeg), "jpeg_quality="},
      {Model(2, Codec::H264), "h264_priority_sw=0&h264_quality="},
      {Model(5, Codec::Jpeg), "jpeg_quality="},
      {Model(5, Codec::H264), "h264_quality="},
  };
  const struct {
    std::string asked, code, reported;
  } steps[] = {{"1", "0", "1"}, {"4", "1", "3"}, {"10", "4", "10"}};
  for (const auto& [model, key] : cases) {
    SCOPED_TRACE(Describe(model));
    Rig rig(model);
    for (const auto& [asked, code, reported] : steps) {
      EXPECT_EQ(rig.Configure(ChannelXml("Quality='" + asked + "'")),
                WriteAndReread(model.family, key + code));
      EXPECT_EQ(rig.Status(kChannel + "@Quality"), reported);
    }
  }
}

TEST(VideoSettings, CodecChangeMovesTheStreamToTheOtherPort) {
  for (int family = 1; family <= 5; ++family) {
    SCOPED_TRACE(family);
    Rig rig({.family = family});
    for (const bool h264 : {true, false}) {
      const std::string standard = h264 ? "5" : "0";
      Lines expected =
          WriteAndReread(family, h264 ? "stream_set=0&codec=1" : "stream_set=0&codec=0");
      if (family == 2 || family == 5) expected.erase(expected.begin());
      EXPECT_EQ(rig.Configure(ChannelXml("Standard='" + standard + "'")), expected);
      EXPECT_EQ(rig.Status(kChannel + "@Standard"), standard);
      EXPECT_EQ(rig.Status("Codec/Encoder/AudioChannel@BufSizeSamples"), h264 ? "240" : "2950");

      rig.clock.Advance(30s);
      rig.AwaitVideo();
      EXPECT_EQ(rig.recorder.VideoFrames().back().format,
                h264 ? standin::kFormatH264 : standin::kFormatJpeg);
    }
  }
}

TEST(VideoSettings, LeavingH264EndsTheSessionWithTeardown) {
  Rig rig({.codec = Codec::H264});
  rig.AwaitVideo();
  rig.camera.TakeRequests();
  rig.PostConfiguration(ChannelXml("Standard='0'"));
  ASSERT_TRUE(WaitUntil([&] { return !rig.camera.Requests().empty(); }));
  const sim::Request request = rig.camera.Requests().front();
  EXPECT_EQ(request.method, "TEARDOWN");
  EXPECT_TRUE(request.onRtspPort);
}

// A mask write reads the codec back without a restart, and finds that it was changed at the camera.
TEST(VideoSettings, CodecReadBackDuringTheStreamWaitsForTheNextConnection) {
  Rig rig({.family = 1, .codec = Codec::H264});
  rig.AwaitVideo();
  rig.camera.SetSetting("stream1_codec", "0");
  rig.Configure(InputXml("", "<Mask Left='10' Top='20' Width='30' Height='40'/>"));
  ASSERT_TRUE(rig.Input().IsJpeg());

  const size_t frames = rig.recorder.VideoFrames().size();
  rig.camera.TakeRequests();
  rig.RunUntil([&] { return rig.recorder.VideoFrames().size() > frames + 10; });
  EXPECT_EQ(rig.recorder.VideoFrames().back().format, standin::kFormatH264);
  EXPECT_TRUE(rig.Input().IsConnected());
  rig.Input().Close();
  ASSERT_TRUE(WaitUntil([&] { return !rig.camera.Requests().empty(); }));
  const sim::Request request = rig.camera.Requests().front();
  EXPECT_EQ(request.method, "TEARDOWN");
  EXPECT_TRUE(request.onRtspPort);
}

TEST(VideoSettings, AudioIsStreamedOnlyWhileItIsSwitchedOn) {
  for (const auto& model : {Model(1, Codec::Jpeg), Model(2, Codec::Jpeg), Model(5, Codec::H264)}) {
    SCOPED_TRACE(Describe(model));
    Rig rig(model);
    for (const std::string on : {"0", "1"}) {
      EXPECT_EQ(rig.Configure(AudioChannelXml("Enabled='" + on + "'")),
                WriteAndReread(model.family, "audio_sw=" + on));
      EXPECT_EQ(rig.Status("Codec/Encoder/AudioChannel@Enabled"), on);
      rig.recorder.Clear();
      rig.clock.Advance(20s);
      rig.AwaitVideo();
      if (on == "1") {
        rig.RunUntil([&] { return rig.recorder.Count(standin::kPacketAudio) > 0; });
      } else {
        for (const sim::Request& request : rig.camera.Requests()) {
          EXPECT_EQ(request.target.find("audio"), kNotFound) << request.target;
        }
      }
    }
  }
}

TEST(VideoSettings, StreamReopensAfterTheFamilysDelay) {
  const std::pair<int, std::chrono::seconds> cases[] = {
      {1, 20s}, {2, 10s}, {3, 30s}, {4, 20s}, {5, 20s}};
  for (const auto& [family, delay] : cases) {
    SCOPED_TRACE(family);
    Rig rig({.family = family});
    rig.AwaitVideo();
    rig.Configure(ChannelXml("Framerate='15'"));
    EXPECT_EQ(rig.recorder.Events("Connected=\"0\"").size(), 1U);
    rig.clock.Advance(delay - 1s);
    rig.Run(3);
    EXPECT_FALSE(rig.Input().IsConnected());
    rig.clock.Advance(1s);
    rig.Run(1);
    EXPECT_TRUE(rig.Input().IsConnected());
  }
}

TEST(VideoSettings, Family5SwitchesRtspOnUnlessItOffersOnlyJpeg) {
  const struct {
    std::string mode, standards, rtsp;
  } cases[] = {{"0", "0-0-5", "2"}, {"2", "0-0-0", "0"}, {"3", "5-5-5", "2"}};
  for (const auto& [mode, standards, rtsp] : cases) {
    SCOPED_TRACE(mode);
    Rig rig({.family = 5, .settings = {{"aspect_ratio", mode}, {"rtsp_rtp", "0"}}});
    EXPECT_EQ(rig.Status("Codec@MinStandard") + "-" + rig.Status(kChannel + "@Standard") + "-" +
                  rig.Status("Codec@MaxStandard"),
              standards);
    EXPECT_EQ(rig.camera.Setting("rtsp_rtp"), rtsp);
  }

  Rig rig({.family = 5});
  rig.camera.SetSetting("rtsp_rtp", "0");
  EXPECT_EQ(rig.Configure(ChannelXml("Standard='5'")),
            (Lines{kAskStream, kAskStream + "&stream_set=0&rtsp_rtp=2"}));
  EXPECT_THAT(rig.recorder.Logs(LogWarning), Contains("127.0.0.1 enabling RTSP"));
}

}  // namespace
}  // namespace movra::test
