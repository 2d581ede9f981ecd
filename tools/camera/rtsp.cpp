/*
 * Answers the RTSP requests of one connection with reply text that the caller queues. The checks
 * run in a fixed order: protocol version, password, whether RTSP is on, then the session. SETUP
 * notes the interleaved channel of a track in the connection, PLAY opens streams on the channels
 * noted, and TEARDOWN drops the streams and marks the connection for closing. Media travels over
 * the same TCP connection as the replies.
 */
#include "tools/camera/server.h"

namespace movra::sim {
namespace {

const std::string kStreamPath = "/VideoInput/1/h264/1";
// A session lasts as long as its connection, so one identifier will do.
const std::string kSession = "4D560001";

// The port is 0 because SETUP settles the transport. `control` is the name that a client appends
// to the stream path in SETUP, so it must match a track name accepted there.
std::string Track(const std::string& medium, int payloadType, const std::string& encoding,
                  const std::string& control) {
  const std::string type = std::to_string(payloadType);
  return "m=" + medium + " 0 RTP/AVP " + type + "\r\na=rtpmap:" + type + " " + encoding +
         "\r\na=control:" + control + "\r\n";
}

// The RTP channel that a Transport header asks for, or -1.
int InterleavedChannel(std::string_view transport) {
  constexpr std::string_view kKey = ";interleaved=";
  const size_t at = transport.find(kKey);
  if (!transport.starts_with("RTP/AVP/TCP") || at == std::string_view::npos) return -1;
  const int channel = ToInt(transport.substr(at + kKey.size()), -1);
  // The reply also promises channel + 1, and a channel number is one byte in an interleaved frame.
  // So 254 is the highest accepted, giving 254-255.
  return channel < UINT8_MAX ? channel : -1;
}

}  // namespace

// Needs a clip whose first frame has at least two units, since those two are sent as the parameter
// sets.
std::string Server::Describe() const {
  const std::vector<std::string>& units = source.h264->front().units;
  std::string sdp = "v=0\r\no=- 1 1 IN IP4 " + options.address +
                    "\r\ns=Movra\r\nc=IN IP4 0.0.0.0\r\nt=0 0\r\n" +
                    Track("video", kVideoPayloadType, "H264/90000", "video") +
                    "a=fmtp:" + std::to_string(kVideoPayloadType) +
                    " packetization-mode=1;sprop-parameter-sets=" + Base64(units[0]) + "," +
                    Base64(units[1]) + "\r\n";
  if (settings.AudioOn()) sdp += Track("audio", kAudioPayloadType, "PCMA/8000", "audio");
  // This track only names the payload type of the camera data, which travels with the video.
  return sdp + Track("application", kDataPayloadType, "octet-stream/90000", "data");
}

std::string Server::AnswerRtsp(Connection& connection, const Message& request) {
  // Ends the headers with a blank line, so `headers` must close its own lines with CRLF. A body
  // goes after the returned text.
  const auto reply = [&](const std::string& status, const std::string& headers = "") {
    return "RTSP/1.0 " + status + "\r\nCSeq: " + request.Header("cseq") + "\r\n" + headers + "\r\n";
  };
  const std::string& method = request.method;
  std::map<std::string, int>& channels = connection.channels;

  if (request.protocol != "RTSP/1.0") return reply("400 Bad Request");
  if (!IsAuthorized(request)) {
    return reply("401 Unauthorized", "WWW-Authenticate: Basic realm=\"Movra\"\r\n");
  }
  if (!settings.RtspOn()) return reply("503 Service Unavailable");
  if (method == "OPTIONS") {
    return reply("200 OK", "Public: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN\r\n");
  }
  // Once a track is set up, later requests other than OPTIONS must name the session, including a
  // SETUP for a second track.
  if (!channels.empty() && request.Header("session") != kSession) {
    return reply("454 Session Not Found");
  }

  if (method == "SETUP") {
    // Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole target is taken and
    // the path test below rejects it.
    const std::string track = request.target.substr(request.target.rfind('/') + 1);
    const bool exists =
        track == "video" || track == "data" || (track == "audio" && settings.AudioOn());
    if (!exists || !request.target.ends_with(kStreamPath + "/" + track))
      return reply("404 Not Found");
    const int channel = InterleavedChannel(request.Header("transport"));
    if (channel < 0) return reply("461 Unsupported Transport");
    // Setting up a track again replaces its channel.
    channels[track] = channel;
    return reply("200 OK", "Session: " + kSession +
                               ";timeout=60\r\nTransport: RTP/AVP/TCP;unicast;interleaved=" +
                               std::to_string(channel) + "-" + std::to_string(channel + 1) +
                               "\r\n");
  }

  // The methods below act on the whole stream, so a target that ends in a track name gets 404
  // here.
  if (!request.target.ends_with(kStreamPath)) return reply("404 Not Found");
  if (method == "DESCRIBE") {
    const std::string sdp = Describe();
    return reply("200 OK", "Content-Type: application/sdp\r\nContent-Length: " +
                               std::to_string(sdp.size()) + "\r\n") +
           sdp;
  }
  if (method != "PLAY" && method != "TEARDOWN") return reply("501 Not Implemented");
  if (channels.empty()) return reply("454 Session Not Found");

  auto& streams = connection.streams;
  if (method == "TEARDOWN") {
    streams.clear();
    // The connection stays until this reply has been sent; Flush then ends it.
    connection.closing = true;
  } else if (streams.empty()) {
    // A second PLAY skips this and still gets 200. The data track opens no stream of its own, and
    // the H.264 rate is the one set at the time of PLAY.
    if (channels.contains("video")) {
      streams.push_back(OpenH264Stream(source, settings.H264Rate(), channels["video"], now));
    }
    if (channels.contains("audio")) {
      streams.push_back(OpenRtpAudioStream(source, channels["audio"], now));
    }
  }
  return reply("200 OK", "Session: " + kSession + "\r\n");
}

}  // namespace movra::sim
