/*
 * Feeds camera replies to an OfflineDevice and checks what it makes of them: the parsed values,
 * the result, the log lines and any requests that follow. A reply passes through a check of its
 * content type, then GetMovraResponseMap, and then the part for its kind of request and the
 * camera's family. Handled::Remove ends the request, Handled::Keep leaves it to be sent again and
 * Handled::Failed reports a reply that could not be used. Tables put a changed key in front of a
 * complete reply, which works because the first of two equal keys counts.
 */
#include "camera/rig.h"

namespace movra::test {
namespace {

using enum MovraRequestKind;
using testing::Contains;
using testing::IsEmpty;

const std::string kFamily1 = "KTB-RQ1150", kFamily2 = "KTB-RQ1130", kFamily5 = "KTB-RQ1500";
// Rate codes depend on the codec: with stream1_codec=0, the JPEG case, code 7 means 15 frames a
// second, and with 1, for H.264, it means 30. The JPEG size comes from stream1_resol, where 2 is
// 1280 wide, and the H.264 size from the h264 keys.
const std::string kSingleStream =
    "aspect_ratio=0&stream1_codec=0&stream1_frame_rate=7&stream1_picture_quality=2&stream1_resol=2"
    "&h264_width=320&h264_height=180";
const std::string kBothStreams =
    "aspect_ratio=0&rtsp_port=554&jpeg_width=640&jpeg_height=360&jframe_rate_admin=7&jpeg_quality=2"
    "&h264_width=320&h264_height=180&h264_frame_rate=2&h264_quality=2";

std::string Model(const std::string& name = kFamily1) {
  return OfflineDevice::kModelKeys + "&model_name=" + name;
}

// Renames the first match instead of cutting it out, so the rest of the reply stays as it was. The
// search also matches the end of a longer key, so give the full name. For a key that is not there,
// insert throws std::out_of_range and the test fails.
std::string Without(std::string keys, const std::string& key) {
  return keys.insert(keys.find(key + "="), "other_");
}

// Reading starts after the line "200 OK" and stops at "end", so early and late are ignored. A line
// splits at its first colon, and the first "a b" wins over the second. The value loses its first
// and last character whether or not they are quotes: value becomes alu, and x becomes empty.
// [VIDEO] is skipped as a heading, but "[open" lacks the bracket and counts as a key without a
// value.
TEST(ResponseMap, ReadsTheQuotedValuesBetweenOkAndEnd) {
  MovraResponseMap map;
  ASSERT_TRUE(GetMovraResponseMap(AsBytes("early:\"1\"\n 200 OK\r\n[VIDEO]\n\n a b :\" 1:2 \"\r\n"
                                          "a b:\"second\"\nbare:value\nempty:\nshort:x\n[open\n"
                                          "end\nlate:\"1\""),
                                  map));
  EXPECT_EQ(map,
            (MovraResponseMap{
                {"a b", "1:2"}, {"bare", "alu"}, {"empty", ""}, {"short", ""}, {"[open", ""}}));
  // The closing "end" is not required, but the status line must match exactly.
  EXPECT_TRUE(GetMovraResponseMap(AsBytes("200 OK"), map));
  EXPECT_FALSE(GetMovraResponseMap(AsBytes("200 OK?\na:\"1\"\nend\n"), map));
  EXPECT_FALSE(GetMovraResponseMap({}, map));
}

// One trailing P is accepted and no more. Case and prefix count as well: KTB-RQ1150 is known,
// KTD-RQ1150 is not. The loop also adds a P to the unknown names, which must stay unknown.
TEST(Family, IsKnownForEachModelAndItsPalVariantOnly) {
  const std::pair<MovraFamily, Lines> cases[] = {
      {Family1, {"KTB-RQ1150", "KTD-RQ1350", "KTB-RQ1350"}},
      {Family2, {"KTB-RQ1130", "KTB-RQ1110", "KTD-RQ1330", "KTB-RQ1330", "KTD-RQ1310"}},
      {Family3, {"KTB-RQ1760", "KTB-RQ1740"}},
      {Family4, {"KTB-RQ1560"}},
      {Family5, {"KTB-RQ1500"}},
      {Unknown, {"", "ktb-rq1500", "KTB-RQ1500PP", "KTD-RQ1150", "KTB-RQ150"}}};
  for (const auto& [family, models] : cases) {
    for (const std::string& model : models) {
      EXPECT_EQ(GetMovraFamily(model), family) << model;
      EXPECT_EQ(GetMovraFamily(model + "P"), family) << model;
    }
  }
}

class Replies : public testing::Test {
 protected:
  // Installed before a test body creates its device, so that the recorder also gets what the
  // device logs from the start.
  Replies() { recorder.Install(); }

  HostRecorder recorder;
};

// The body is an error text in each case, yet only the query fails on it, since the other kinds do
// not parse theirs. An HTML page in answer to SetParameters means that the session has run out,
// and there a charset after the type is tolerated; after text/plain it is not. A mask or an
// operation command accepts the types given here without a log line.
TEST_F(Replies, TypeAndBodyAreCheckedByTheKindOfRequest) {
  const struct {
    MovraRequestKind kind;
    std::string type;
    Handled result;
    LogLevel level;
    std::string line;
  } cases[] = {
      {RenewSession, "text/html", Handled::Remove, LogDebug, "renewed session"},
      {OperationCommand, "text/html", Handled::Remove},
      {SetPrivacyMask, "image/png", Handled::Remove},
      {SetParameters, "text/plain", Handled::Remove},
      {SetParameters, "text/html; charset=utf-8", Handled::Keep, LogDebug, "need to renew cookie"},
      {SetParameters, "text/plain; charset=utf-8", Handled::Failed, LogDebug,
       "expected content-type text/plain; received text/plain; charset=utf-8"},
      {QueryGamma, "text/plain", Handled::Failed, LogWarning, "GetMovraResponseMap failed"},
  };
  for (const auto& [kind, type, result, level, line] : cases) {
    SCOPED_TRACE(type);
    OfflineDevice device(kFamily1);
    device.queue.cookies.Set("session", "old");
    recorder.Clear();
    EXPECT_EQ(device.RawReply(kind, type, "500 Error"), result);
    // Keep goes together with dropping the cookies, since the request can succeed only after a new
    // session. The other results leave the cookies alone.
    EXPECT_EQ(device.queue.cookies.HasCookies(), result != Handled::Keep);
    if (line.empty()) {
      EXPECT_THAT(recorder.Logs(), IsEmpty());
    } else {
      EXPECT_THAT(recorder.Logs(level), Contains("127.0.0.1 " + line));
    }
  }
}

// What is required depends on family and codec. Family 2 misses jpeg_quality only while it is set
// to JPEG, and h264_quality while it is set to H.264. The model name "%s%n" must appear in the log
// as it came, not be taken as a format.
TEST_F(Replies, UnusableReplyFailsWithItsLogLine) {
  const struct {
    std::string model;
    MovraRequestKind kind;
    std::string keys, line;
    // Rows that leave out the last two members expect an error and a JPEG camera.
    LogLevel level = LogError;
    CodecId codec = CodecJPEG;
  } cases[] = {
      {"", QueryModel, "model_zoom=x&" + Model(), "model information missing", LogWarning},
      {"", QueryModel, "model=0&model_audio=0&model_zoom=2&" + OfflineDevice::kModelKeys,
       "could not determine model information", LogWarning},
      {"", QueryModel, Model("%s%n"), "unknown Movra device type %s%n model number"},
      {"", QueryModel, Without(Model(), "audio_codec"), "could not find audio information"},
      {"", QueryModel, Without(Model(), "mac6"), "mac address missing", LogWarning},
      {"", QueryModel, "tv_format=2&" + Model(), "invalid tv_format value", LogWarning},
      {"", QueryModel, "tv_format=PAL&" + Model(), "invalid tv_format value", LogWarning},
      {"", QueryModel, "tv_format=&" + Model(), "invalid tv_format value", LogWarning},

      {kFamily1, QueryCodecStream, Without(kSingleStream, "stream1_picture_quality"),
       "could not find video config"},
      {kFamily1, QueryCodecStream, Without(kSingleStream, "stream1_resol"),
       "could not find jpeg resolution"},
      {kFamily1, QueryCodecStream, "stream1_codec=1&" + Without(kSingleStream, "h264_height"),
       "could not find h264 resolution"},
      {kFamily1, QueryCodecStream, "stream1_codec=2&" + kSingleStream,
       "invalid stream1_codec value"},
      {kFamily2, QueryCodecStream, Without(kBothStreams, "aspect_ratio"),
       "could not find video config"},
      {kFamily2, QueryCodecStream, Without(kBothStreams, "jpeg_quality"),
       "could not find jpeg video config"},
      {kFamily2, QueryCodecStream, Without(kBothStreams, "h264_quality"),
       "could not find video config", LogError, CodecH264},
      {kFamily2, QueryCodecStream, "aspect_ratio=2&" + kBothStreams, "invalid aspect_ratio"},
      {kFamily5, QueryCodecStream, Without(kBothStreams, "rtsp_port"),
       "could not find video config"},
      {kFamily5, QueryCodecStream, Without(kBothStreams, "jpeg_width"),
       "could not find jpeg video config"},
      {kFamily5, QueryCodecStream, Without(kBothStreams, "h264_width"),
       "could not find h264 video config", LogError, CodecH264},
      {kFamily5, QueryCodecStream, "h264_frame_rate=3&" + kBothStreams, "invalid h264_frame_rate",
       LogError, CodecH264},
      {kFamily1, QueryNetwork, "rtsp_port=none", "could not get net info"},

      {kFamily1, QueryPrivacyMask, "mask_set_sw0=1&mask_stpos_x0=1&mask_stpos_y0=1&mask_width0=1",
       "could not get privacy mask settings"},
      {kFamily1, QueryMotion, "", "could not get motion_sw"},
      {kFamily1, QueryMotion, "motion_sw=4", "invalid motion_sw value"},
      {kFamily1, QueryMotion, "motion_sw=1&m_mask_sensitivity=4",
       "could not get motion mask settings"},
      {kFamily1, QueryMotion,
       "motion_sw=1&m_mask_sensitivity=4&m_mask_area_data=" + std::string(65, 'F'),
       "motion mask conversion failed", LogWarning},
      {kFamily5, QueryMotion, "motion_sw=2", "could not get motion window data"},

      {kFamily5, QueryAlarm, "", "invalid device type for get alarm status"},
      {kFamily1, QueryAlarmIn, "", "invalid device type for get alarm in status"},
      {kFamily1, QueryAlarmOut, "", "invalid device type for get alarm out status"},
  };
  for (const auto& [model, kind, keys, line, level, codec] : cases) {
    SCOPED_TRACE(model + " " + keys);
    OfflineDevice device(model);
    // Without a model the device has no input yet, so there is no codec to set.
    if (!model.empty()) device.Input().standard = codec;
    recorder.Clear();
    EXPECT_EQ(device.Reply(kind, keys), Handled::Failed);
    EXPECT_EQ(recorder.Logs(level), Lines{"127.0.0.1 " + line});
    // A reply that failed must not set off the requests that would follow a good one.
    EXPECT_THAT(device.TakeQueued(), IsEmpty());
  }
}

TEST_F(Replies, WithoutAFamilyRepliesFailAndSettersSendNothing) {
  OfflineDevice device;
  EXPECT_EQ(device.Reply(QueryGamma, "gamma_sw=1"), Handled::Failed);  // no input yet
  // Gives the device an input and an output, so that the calls below fail for want of a family and
  // not for want of a target.
  device.SetInputCount(1);
  device.SetAlarmOutputCount(1);
  EXPECT_EQ(device.Reply(QueryCodecStream, kSingleStream), Handled::Failed);
  EXPECT_EQ(device.Reply(QueryMotion, "motion_sw=1"), Handled::Failed);
  EXPECT_EQ(recorder.Logs(LogError), Lines{"127.0.0.1 unknown device type"});

  MovraInput& input = device.Input();
  std::vector<MotionWindow> windows(1);
  // These three ask for a restart of the stream even though no request can be sent; brightness and
  // contrast do not.
  EXPECT_EQ(device.SetStandard(input, CodecH264), SettingResult{.restart = true});
  EXPECT_EQ(device.SetFramerate(input, 5), SettingResult{.restart = true});
  EXPECT_EQ(device.SetQuality(input, 5), SettingResult{.restart = true});
  EXPECT_EQ(device.SetBrightness(input, 5), SettingResult{});
  EXPECT_EQ(device.SetContrast(input, 5), SettingResult{});
  device.SetMotionWindows(input, windows);
  device.SetOutputNormallyLow(0, true);
  device.SyncClock();
  EXPECT_THAT(device.TakeQueued(), IsEmpty());
}

// Without model_name the features decide. They fit two cameras, as the log line says, and the name
// of the first is taken. In the table of unusable replies the same keys with model_zoom=2 match no
// camera and fail.
TEST_F(Replies, NamelessModelIsKnownByItsFeatures) {
  OfflineDevice device;
  EXPECT_EQ(device.Reply(QueryModel, "model=0&model_audio=0&" + OfflineDevice::kModelKeys),
            Handled::Remove);
  EXPECT_EQ(device.Name, "KTB-RQ1500");
  EXPECT_EQ(device.GetAudio(0), nullptr);
  EXPECT_EQ(device.Input().footerSize, 32);
  EXPECT_EQ(recorder.Logs(LogInfo),
            Lines{"127.0.0.1 Camera Type: Optical Zoom Only (RQ1500 or RQ1560)"});
}

// An unsupported format costs the camera its audio channel, but the reply still succeeds. A
// missing audio_codec, in contrast, fails the whole reply.
TEST_F(Replies, AudioOtherThan8kHzALawGetsNoChannel) {
  for (const char* format : {"audio_hz=1&", "audio_codec=5&"}) {
    OfflineDevice device(kFamily1);
    EXPECT_EQ(device.Reply(QueryModel, format + Model()), Handled::Remove);
    EXPECT_EQ(device.GetAudio(0), nullptr) << format;
  }
}

// The versions come in pairs: CAM MAIN with CAM SUB, MEC MAIN with I/O MAIN, NET MAIN with NET
// SUB. If one key is absent the pair is left out, but an empty value counts as present and leaves
// a bare "CS". A bracketed suffix is cut along with the character before it, so "1.10 (A)" gives
// 1.10 and "2.03(B)" gives 2.0; a value that starts with the bracket stays whole.
TEST_F(Replies, FirmwareIsMadeOfThePairsThatAreWhole) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"CAM MAIN Ver=1.10 (A)&CAM SUB  Ver=2.03(B)&MEC MAIN Ver=(C)&I/O MAIN Ver=4",
       "CM 1.10 CS 2.0 MM (C) IM 4"},
      {"CAM MAIN Ver=1&NET MAIN Ver=5&NET SUB  Ver=6", "NM 5 NS 6"},
      {"CAM MAIN Ver=1&CAM SUB  Ver=&NET MAIN Ver=5&NET SUB  Ver=6", "CM 1 CS NM 5 NS 6"},
  };
  for (const auto& [keys, firmware] : cases) {
    OfflineDevice device;
    device.Reply(QueryModel, keys + "&" + Model());
    EXPECT_EQ(device.Firmware, firmware);
  }
}

// Rates outside a table are held at its ends: for JPEG on family 1, -2147483648 gives 1 and 20
// gives 30, and for H.264 on family 2, 0 gives 15 and 9 gives 30. A resolution code outside the
// table gives a width of -1 instead. Family 5 accepts an aspect_ratio of 2, which family 2 rejects
// as invalid.
TEST_F(Replies, CodesOutsideTheTablesCountAsTheNearestRateAndNoSize) {
  const struct {
    std::string model, keys;
    CodecId codec;
    int framerate, width;
  } cases[] = {
      {kFamily1, kSingleStream, CodecH264, 15, 1280},  // the camera's codec wins
      {kFamily1, "stream1_frame_rate=-2147483648&stream1_resol=4&" + kSingleStream, CodecJPEG, 1,
       -1},
      {kFamily1, "stream1_frame_rate=20&stream1_resol=-1&" + kSingleStream, CodecJPEG, 30, -1},
      {kFamily1, "stream1_codec=1&" + kSingleStream, CodecJPEG, 30, 320},
      {kFamily2, "h264_frame_rate=0&" + kBothStreams, CodecH264, 15, 320},
      {kFamily2, "h264_frame_rate=9&" + kBothStreams, CodecMPEG4, 30, 320},
      {kFamily5, "jframe_rate_admin=2147483647&aspect_ratio=7&" + kBothStreams, CodecJPEG, 30, 640},
      {kFamily5, "aspect_ratio=2&" + kBothStreams, CodecH264, 5, 640},
  };
  for (const auto& [model, keys, codec, framerate, width] : cases) {
    SCOPED_TRACE(keys);
    OfflineDevice device(model);
    // Set before the reply, because families 2 and 5 choose between the JPEG and the H.264 keys by
    // it. On family 1 the reply's stream1_codec decides.
    device.Input().standard = codec;
    EXPECT_EQ(device.Reply(QueryCodecStream, keys), Handled::Remove);
    EXPECT_EQ(device.Input().framerate, framerate);
    EXPECT_EQ(device.Input().width, width);
  }
}

// Missing values give -1, but unusual ones are fitted in: gamma_sw=4 gives 0, and an iris level of
// 0 gives 1. If iris_level cannot be read, manu_level takes its place, here 255 cut to 100. With
// iris_sw=0 the level is ignored even when it is sent, because the camera sets the iris itself.
TEST_F(Replies, PictureValueThatTheCameraLacksIsMinusOne) {
  const struct {
    MovraRequestKind kind;
    std::string keys;
    int value;
    LogLevel level;
    std::string line;
  } cases[] = {
      {QueryGamma, "gamma_sw=4", 0},
      {QueryGamma, "", -1, LogError, "could not get gamma value info"},
      {QueryIris, "iris_level=0&manu_level=9", 1},
      {QueryIris, "iris_sw=1&iris_level=x&manu_level=255", 100},
      {QueryIris, "iris_sw=0&iris_level=9", -1, LogInfo,
       "Iris setting is set to Auto in the Camera - No manual brightness adjustment available"},
      {QueryIris, "iris_sw=1", -1, LogError, "could not get brightness value info"},
  };
  for (const auto& [kind, keys, value, level, line] : cases) {
    SCOPED_TRACE(keys);
    OfflineDevice device(kFamily1);
    ScaledValue& setting = kind == QueryGamma ? device.Input().contrast : device.Input().brightness;
    // Starts from a value that no row expects, so the check shows that the reply has overwritten
    // it.
    setting.host.value = 50;
    recorder.Clear();
    // A missing picture value does not fail the request, unlike the missing keys in the table of
    // unusable replies.
    EXPECT_EQ(device.Reply(kind, keys), Handled::Remove);
    EXPECT_EQ(setting.host.value, value);
    EXPECT_EQ(recorder.Logs(level), line.empty() ? Lines{} : Lines{"127.0.0.1 " + line});
  }
}

}  // namespace
}  // namespace movra::test
