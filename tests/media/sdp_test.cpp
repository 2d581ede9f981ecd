/*
 * Parses SDP text and checks what the session, its media sections and their formats hold
 * afterwards. Lines belong to the session until an m= line opens a section, and queries by codec
 * then look through the sections in order. Text that has to parse goes through the Parse helper;
 * the failure cases call the method directly and compare the error text.
 */
#include "media/sdp.h"

#include <gmock/gmock.h>

namespace movra {
namespace {

using testing::ElementsAre;
using testing::Pair;

// Adds the v= line that a description has to start with. A failure is reported but doesn't end the
// test, so the session returned may then be incomplete.
SDPSession Parse(const std::string& lines) {
  SDPSession sdp;
  std::string error;
  EXPECT_TRUE(sdp.Parse("v=0\r\n" + lines, error)) << error << ": " << lines;
  return sdp;
}

TEST(SDP, ReadsTheSessionLevel) {
  // Line ends are mixed on purpose, CRLF and bare LF. A second s= replaces the name, while a
  // second i= is appended, which gives abcd. The z= line, the lone x, the empty line and ss= are
  // passed over without an error.
  const SDPSession sdp = Parse(
      "o=- 11  12 IN IP4 10.0.0.5\r\ns=first\r\ns=Live\ni=ab\r\ni=cd\r\nu=U\r\ne=E\r\np=P\r\n"
      "z=skipped\r\nx\r\n\r\nss=skipped\r\nb=AS:64\r\nt=3900000000 5000000000\r\n"
      "a=tool:T\r\na=type:broadcast\r\na=control:rtsp://cam/"
      "x\r\na=recvonly\r\na=\r\na=range:npt=0-");
  EXPECT_EQ(sdp.originSessionVersion, "12");
  EXPECT_EQ(sdp.originAddress, "10.0.0.5");
  EXPECT_EQ(sdp.name + sdp.information + sdp.uri + sdp.email + sdp.phone, "LiveabcdUEP");
  EXPECT_EQ(sdp.bandwidthType, "AS");
  EXPECT_EQ(sdp.bandwidthValue, 64);
  ASSERT_EQ(sdp.times.size(), 1u);
  // Doesn't fit in 32 bits, so the times need a wider type.
  EXPECT_EQ(sdp.times[0].stop, 5'000'000'000u);
  EXPECT_EQ(sdp.tool + " " + sdp.type + " " + sdp.control, "T broadcast rtsp");
  // Attributes with a field of their own, such as tool, aren't repeated here, and an a= line with
  // nothing behind it adds no entry.
  EXPECT_THAT(sdp.attributes,
              ElementsAre(SDPAttribute{"recvonly", ""}, SDPAttribute{"range", "npt=0-"}));
}

TEST(SDP, AnswersQueriesByCodec) {
  SDPSession sdp = Parse(
      "m=audio 5004/2 RTP/AVP 97\r\na=rtpmap:97 PCMA/8000/2\r\na=recvonly\r\n"
      "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=framerate:25\r\na=framerate:30\r\n"
      "a=fmtp:96 mode=1; sets=Z0I=,aM4==;mode=2;flag\r\na=fmtp:98 other=1\r\n"
      "m=video 0 RTP/AVP 26\r\n"
      "m=Video 0 RTP/AVP 98\r\na=rtpmap:98 H264/1000\r\n"
      "m=application 0 RTP/AVP 107\r\na=rtpmap:107 octet-stream/90000\r\n");
  // Goes by the codec of the format, not by the type of the section: "m=Video" is of type Other,
  // because the word is matched with its case, and its H264 is still the third entry.
  EXPECT_THAT(sdp.GetVideoCodecs(), ElementsAre(CodecH264, CodecJPEG, CodecH264));
  EXPECT_EQ(sdp.GetFirstVideoCodec(), CodecH264);
  EXPECT_EQ(sdp.GetFirstAudioCodec(), CodecG711A);
  EXPECT_EQ(sdp.GetFirstMetadataCodec(), CodecMetadata);
  // Two sections carry H264, one at 90000 and one at 1000. The first one answers.
  EXPECT_EQ(sdp.GetClockRate(CodecH264), 90'000);
  EXPECT_EQ(sdp.FindFormatByCodec(CodecH264)->payloadType, 96);
  // Each part is split at its first equals sign, so "aM4==" keeps its own. The second mode doesn't
  // replace the first, and flag, which has no sign, gets an empty key. The line for payload type
  // 98 is left out, as this section has only 96.
  EXPECT_THAT(sdp.FindFormatByCodec(CodecH264)->fmtp,
              ElementsAre(Pair("", "flag"), Pair("mode", "1"), Pair("sets", "Z0I=,aM4==")));
  EXPECT_EQ(sdp.GetFmtpParameter(CodecH264, "Mode"), "");
  EXPECT_EQ(sdp.GetMediaAttribute(CodecH264, "framerate"), "25");
  // An attribute without a value answers with its name, which tells it from the empty string given
  // below.
  EXPECT_EQ(sdp.GetMediaAttribute(CodecG711A, "recvonly"), "recvonly");
  EXPECT_EQ(sdp.media[0].port, 5004);
  EXPECT_EQ(sdp.media[1].type, SDPMediaType::Video);
  EXPECT_EQ(sdp.media[3].type, SDPMediaType::Other);

  sdp.Clear();
  EXPECT_EQ(sdp.GetFirstVideoCodec(), CodecNone);
  EXPECT_EQ(sdp.GetClockRate(CodecH264), -1);
  // Even with a base there is no URL, because no section is left to take it for.
  EXPECT_EQ(sdp.GetFmtpParameter(CodecH264, "mode") +
                sdp.GetMediaAttribute(CodecH264, "framerate") +
                sdp.GetControlURL("rtsp://cam", CodecH264),
            "");
}

TEST(SDP, NamesAFormatByItsStaticTypeOrItsRtpMap) {
  // Types 0 and 26 are known without an rtpmap, 8 is not. An rtpmap for another payload type
  // changes nothing. Encoding names are matched with their case, so h264 sets the clock rate but
  // no codec, and a fourth part, as in G726-32/8000/2/x, leaves one channel.
  const struct {
    const char* lines;
    CodecId codec;
    int clockRate, channels;
  } cases[] = {
      {"0", CodecG711U, 8000, 1},
      {"26", CodecJPEG, 90'000, 1},
      {"8", CodecNone, 0, 1},
      {"0\na=rtpmap:", CodecNone, 0, 1},
      {"96\na=rtpmap:98 H264/90000", CodecNone, 0, 1},
      {"96\na=rtpmap:96 h264/90000", CodecNone, 90'000, 1},
      {"96\na=rtpmap:96 MP4V-ES", CodecMPEG4, 0, 1},
      {"96\na=rtpmap:96 mpeg4-generic/16000/2", CodecAAC, 16'000, 2},
      {"96\na=rtpmap:96 G726-32/8000/2/x", CodecG726_32, 8000, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    const SDPFormat format =
        Parse(std::string("m=audio 0 RTP/AVP ") + c.lines).media.at(0).formats.at(0);
    EXPECT_EQ(format.codec, c.codec);
    EXPECT_EQ(format.clockRate, c.clockRate);
    EXPECT_EQ(format.channels, c.channels);
  }
}

TEST(SDP, KeepsEverySessionConnectionAndTheLastOfAMediaSection) {
  const SDPSession sdp = Parse(
      "c=IN IP4 224.2.1.1/127/3\nc=IN IP6 ff15::101/3\nc=IN X25 abc\nc=IN IP4 /\n"
      "m=video 0 RTP/AVP 26\nc=IN IP4 10.0.0.1\nc=IN IP4 10.0.0.2/16\n"
      "v=0\nc=IN IP4 10.0.0.3\n");
  EXPECT_THAT(sdp.connections, ElementsAre(SDPConnection{"IN", "IP4", "224.2.1.1", 127, 3},
                                           SDPConnection{"IN", "IP6", "ff15::101", 0, 3},
                                           SDPConnection{"IN", "X25", "", 0, 1},
                                           SDPConnection{"IN", "IP4", "", 0, 1},
                                           SDPConnection{"IN", "IP4", "10.0.0.3", 0, 1}));
  EXPECT_EQ(sdp.media.at(0).connection, (SDPConnection{"IN", "IP4", "10.0.0.2", 16, 1}));
}

TEST(SDP, JoinsARelativeControlToTheBase) {
  // The last control line of the section counts, and a slash is added only if the base doesn't end
  // in one. The session's own control takes no part.
  const struct {
    const char *lines, *base, *url;
  } cases[] = {
      {"a=control:old\na=control:trackID=1", "rtsp://cam/live", "rtsp://cam/live/trackID=1"},
      {"a=control:track1", "rtsp://cam/live/", "rtsp://cam/live/track1"},
      {"a=control:rtsp://other:8554/x", "rtsp://cam/live", "rtsp://other:8554/x"},
      {"", "rtsp://cam/live", "rtsp://cam/live/"},
  };
  for (const auto& c : cases) {
    const SDPSession sdp =
        Parse(std::string("a=control:session\nm=video 0 RTP/AVP 26\n") + c.lines);
    EXPECT_EQ(sdp.GetControlURL(c.base, CodecJPEG), c.url);
  }
}

TEST(SDP, SaysWhichKindOfLineFailed) {
  const std::string media = "m=video 0 RTP/AVP 96\n";
  // A c= line that fails inside a section has an error text of its own, hence the media prefix.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"version", {"v=x", "v"}},
      {"origin", {"o=- 1 1 IN IP4", "o=- 1 1 IN IP4 a b"}},
      {"bandwidth", {"b=AS", "b=AS:x"}},
      {"timing", {"t=0", "t=0 x"}},
      {"connection data",
       {"c=IN IP4", "c=IN IP4 a/x", "c=IN IP4 a/1/2/3", "c=IN IP6 a/x", "c=IN IP6 a/1/2"}},
      {"media connection", {media + "c=IN IP4 a/1/x"}},
      {"media description", {"m=video 0 RTP/AVP 96 97", "m=video x RTP/AVP 96", "m="}},
      {"media attribute",
       {media + "a=rtpmap:x", media + "a=rtpmap:96 H264/x", media + "a=rtpmap:96 PCMA/8000/x",
        media + "a=fmtp:", media + "a=fmtp:x config=1"}},
  };
  std::string error;
  for (const auto& [kind, texts] : cases) {
    for (const std::string& text : texts) {
      SDPSession sdp;
      // The name shows that parsing stops at the bad line: what came before is kept, and s=after
      // is not reached.
      EXPECT_FALSE(sdp.Parse("v=0\ns=before\n" + text + "\ns=after\n", error)) << text;
      EXPECT_EQ(error, "SDP " + kind + " failed to parse") << text;
      EXPECT_EQ(sdp.name, "before");
    }
  }
  // Not even an empty line may come before v=.
  for (const char* text : {"", "\r\nv=0\r\n", "s=x\r\nv=0\r\n"}) {
    EXPECT_FALSE(SDPSession().Parse(text, error));
    EXPECT_EQ(error, "SDP doesn't start with v=");
  }
}

}  // namespace
}  // namespace movra
