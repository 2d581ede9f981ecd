/*
 * Covers the text side of RTSP: requests written out, responses parsed from a buffer that grows as
 * bytes arrive, and stream settings loaded from and saved to XML. A response parse has three
 * outcomes: refused, accepted but incomplete, or complete with the size of the message.
 */
#include "rtsp/message.h"

#include <gmock/gmock.h>

#include "rtsp/connection_info.h"
#include "support/host_recorder.h"

namespace movra::test {
namespace {

TEST(RTSPRequest, IsAuthorizedOnlyWithBothCredentials) {
  const auto text = [](const char* user, const char* password) {
    CRTSPRequest request(RTSPMethod::Options, URL("rtsp://10.0.0.5/a", user, password), 7, "Agent");
    // The stray spaces and line break must be trimmed from both name and value; left in, the break
    // would end the header early. The port, 554, is written out although the URL names none.
    request.AddHeader(" Session ", " 12\r\n");
    return request.ToString();
  };
  const std::string head =
      "OPTIONS rtsp://10.0.0.5:554/a RTSP/1.0\r\nSession: 12\r\nCSeq: 7\r\nUser-Agent: Agent\r\n";
  EXPECT_EQ(text("user", "pass"), head + "Authorization: Basic dXNlcjpwYXNz\r\n\r\n");
  EXPECT_EQ(text("user", ""), head + "\r\n");
  EXPECT_EQ(text("", "pass"), head + "\r\n");
}

TEST(RTSPResponse, EndsWithItsAnnouncedBodyOrElseWithItsHead) {
  // own is the response itself and behind is what follows it in the buffer. Header names match in
  // any case, the first of two lengths wins, and a length given beside chunked encoding is used.
  // An empty length counts as none, and a lone newline does not end the head. Without a length,
  // GetBody returns whatever lies behind.
  const struct {
    std::string own, behind;
    const char* body;
  } cases[] = {
      {"content-length: 5\r\n\r\nv=0\r\n", "", "v=0\r\n"},
      {"Content-Length: 2\r\nContent-Length: 4\r\n\r\nab", "$cd", "ab"},
      {"Content-Length: 0\r\nTransfer-Encoding: chunked\r\n\r\n", "$cd", ""},
      {"CSeq: 4\r\n\r\n", "$cd", "$cd"},
      {"Content-Length: \r\n\nNo:space\r\n\r\n", "$cd", "$cd"},
  };
  for (const auto& [own, behind, body] : cases) {
    SCOPED_TRACE(own);
    const std::string reply = "RTSP/1.0 454 Session Not Found\r\n" + own;
    // Parsed again as each byte arrives, with what the last parse learned, as the session does.
    ParseProgress progress;
    // Stops one byte short of the whole, so each prefix must be accepted yet incomplete. The
    // response object is new each time; progress alone carries over.
    for (size_t size = 1; size < reply.size(); ++size) {
      CRTSPResponse part;
      part.progress = progress;
      ASSERT_TRUE(part.Parse(AsBytes(reply).first(size)) && !part.complete) << size;
      progress = part.progress;
    }
    const std::string received = reply + behind;
    CRTSPResponse whole;
    whole.progress = progress;
    ASSERT_TRUE(whole.Parse(AsBytes(received)) && whole.complete);
    EXPECT_EQ(whole.status, 454);
    EXPECT_EQ(whole.reason, "Session Not Found");
    EXPECT_EQ(whole.GetBody(), body);
    // The size leaves out the bytes behind, even where GetBody shows them, so a reader knows where
    // the next message starts.
    EXPECT_EQ(whole.size, reply.size());
  }
}

TEST(RTSPResponse, RefusesWhatItCannotFrame) {
  HostRecorder host;
  host.Install();
  // Lengths must be plain digits, so even +0 is refused. Chunked encoding is refused here because
  // no length accompanies it, and it is the one case that logs.
  for (const char* text :
       {"", "HTTP/1.0 200 OK\r\n\r\n", "RTSP/1.0 200\r\n\r\n", "RTSP/1.0 abc OK\r\n\r\n",
        "\r\n\r\n", "RTSP/1.0 200 OK\r\nContent-Length: abc\r\n\r\n",
        "RTSP/1.0 200 OK\r\nContent-Length: -1\r\n\r\n",
        "RTSP/1.0 200 OK\r\nContent-Length: +0\r\n\r\n",
        "RTSP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"}) {
    EXPECT_FALSE(CRTSPResponse().Parse(AsBytes(text))) << text;
  }
  EXPECT_THAT(host.Logs(LogDebug),
              testing::ElementsAre("Received RTSP response indicating chunked encoding"));
}

TEST(RTSPResponse, TakesAHeadAsLongAsTheReceiveBuffer) {
  std::string reply = "RTSP/1.0 200 OK\r\nNote: ";
  // With the four closing bytes the head comes to 1,048,575 bytes, one less than 1 MiB.
  reply.resize(1024 * 1024 - 1 - 4, 'x');
  CRTSPResponse response;
  ASSERT_TRUE(response.Parse(AsBytes(reply + "\r\n\r\n")) && response.complete);
  EXPECT_EQ(response.size, reply.size() + 4);
}

auto Stored(const RTSPConnectionInfo& info) {
  return std::tuple(info.streamPath, info.useTCP, info.channelOrder, info.useRTCP);
}

TEST(RTSPConnectionInfo, LoadsTheAttributesThatAreThereAndSavesAllFour) {
  RTSPConnectionInfo info;
  TiXmlElement element("Stream");
  element.SetAttribute("UseRTCP", "yes");
  EXPECT_FALSE(info.Load(nullptr));
  // StreamPath is the attribute that decides the result: without it Load returns false, with it
  // alone true.
  EXPECT_FALSE(info.Load(&element));
  EXPECT_EQ(Stored(info), std::tuple("", true, ChannelOrder::BigEndian, true));

  element.SetAttribute("StreamPath", "/live");
  EXPECT_TRUE(info.Load(&element));
  // A UseTCP of 2 loads as false, so not every nonzero number means true. It is saved back as 0.
  element.SetAttribute("UseTCP", 2);
  element.SetAttribute("ChannelOrder", 1);
  EXPECT_TRUE(info.Load(&element));
  EXPECT_EQ(Stored(info), std::tuple("/live", false, ChannelOrder::LittleEndian, true));

  TiXmlElement saved("Stream");
  info.Save(nullptr);
  info.Save(&saved);
  TiXmlPrinter printer;
  saved.Accept(&printer);
  EXPECT_STREQ(printer.CStr(),
               "<Stream StreamPath=\"/live\" UseTCP=\"0\" ChannelOrder=\"1\" UseRTCP=\"1\" />\n");
}

}  // namespace
}  // namespace movra::test
