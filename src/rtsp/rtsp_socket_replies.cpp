#include "host/packets.h"
#include "rtsp/port_pool.h"
#include "rtsp/rtsp_socket.h"

namespace movra {
namespace {

constexpr size_t kMaxFrameSize = 0x3FFFFF;

struct PortPair {
  // From "name=rtp-rtcp" or "name=rtp". False if one is not a number; other forms are ignored.
  bool Parse(std::string_view parameter) {
    const auto parts = Tokenize(parameter, "=-");
    if (parts.size() != 2 && parts.size() != 3) return true;
    return FromString(rtp, parts[1]) && (parts.size() == 2 || FromString(rtcp, parts[2]));
  }

  uint16_t rtp = 0;
  uint16_t rtcp = 0;
};

// The Transport header of a SETUP reply (RFC 2326 12.39).
struct Transport {
  bool tcp = false;
  PortPair local;  // ports, or interleaved channel numbers
  PortPair remote;
  std::optional<uint32_t> ssrc;
};

// Missing digits count as low zeros. Empty for more than eight, or for what is not hexadecimal.
std::optional<uint32_t> ParseSsrc(std::string_view parameter) {
  const auto parts = Tokenize(parameter, "=");
  uint8_t bytes[4] = {};
  if (parts.size() != 2 || !HexToBytes(parts[1], bytes)) return std::nullopt;
  return ByteReader(bytes).U32();
}

std::optional<Transport> ParseTransport(const std::string& value, const char* host) {
  if (!StartsWith(value, "RTP/AVP")) {
    HostLog(LogError, "%s failed to parse RTSP Transport header: %s", host, value.c_str());
    return std::nullopt;
  }
  const auto parameters = Tokenize(value, "; ");
  if (parameters.size() < 3) {
    HostLog(LogError, "%s invalid RTSP Transport header value : %s", host, value.c_str());
    return std::nullopt;
  }
  const auto protocol = Tokenize(parameters[0], "/");
  Transport transport{.tcp = protocol.size() == 3 && protocol[2] == "TCP"};
  for (const std::string& parameter : parameters) {
    if (parameter == "multicast") {
      HostLog(LogError, "%s multicast is not supported", host);
      return std::nullopt;
    }
    PortPair* ports = StartsWith(parameter, "server_port=")   ? &transport.remote
                      : StartsWith(parameter, "client_port=") ? &transport.local
                      : StartsWith(parameter, "interleaved=") ? &transport.local
                                                              : nullptr;
    if (ports && !ports->Parse(parameter)) {
      HostLog(LogError, "%s invalid RTSP Transport header value : %s", host, value.c_str());
      return std::nullopt;
    }
    if (StartsWith(parameter, "ssrc=")) transport.ssrc = ParseSsrc(parameter);
  }
  return transport;
}

}  // namespace

bool RTSPSocket::HandleRTSPResponse(ByteSpan data) {
  CRTSPResponse reply;
  reply.progress = parsed;
  if (!reply.Parse(data)) {
    HostLog(LogError, "%s invalid RTSP %s response", host.c_str(),
            GetMethodName(GetRequestForState(state)));
    return false;
  }
  parsed = reply.progress;
  if (!reply.complete) {
    HostLog(LogDebug, "%s RTSP response not complete", host.c_str());
    return true;
  }
  if (reply.status != kStatusOK) {
    HostLog(LogError, "%s RTSPSocket Received RTSP status %d %s, expected 200 OK.", host.c_str(),
            reply.status, reply.reason.c_str());
    return false;
  }
  if (!Advance(reply)) return false;

  if (state == RTSPState::Playing) {
    Consume(reply.size);  // what came behind the reply is the start of the stream
  } else {
    writePhase = true;
    ResetTransfer();
  }
  return true;
}

// False, after a log line, closes the session: a reply that cannot be used as well as one that
// leads nowhere.
bool RTSPSocket::Advance(const CRTSPResponse& reply) {
  switch (state) {
    case RTSPState::Options:
      state = RTSPState::Describe;
      return true;
    case RTSPState::Describe:
      if (!HandleDescribeResponse(reply)) return false;
      if (!video.channel && !audio.channel) {
        HostLog(LogError, "%s no media tracks present", host.c_str());
        return false;
      }
      state = video.channel ? RTSPState::SetupVideo : RTSPState::SetupAudio;
      if (OnSDP(sdp)) return true;
      HostLog(LogError, "%s SDP parsing failed", host.c_str());
      return false;
    case RTSPState::SetupVideo:
      if (!HandleSetupResponse(reply, *video.channel)) return false;
      state = audio.channel ? RTSPState::SetupAudio : RTSPState::Play;
      return true;
    case RTSPState::SetupAudio:
      if (!HandleSetupResponse(reply, *audio.channel)) return false;
      state = RTSPState::Play;
      return true;
    case RTSPState::Play:
      state = RTSPState::Playing;
      return true;
    default:
      state = RTSPState::Options;
      return true;
  }
}

bool RTSPSocket::HandleDescribeResponse(const CRTSPResponse& reply) {
  if (reply.body.empty()) {
    HostLog(LogError, "%s DESCRIBE reply has an empty body", host.c_str());
    return false;
  }
  if (const std::string type = reply.GetHeader("Content-Type"); type != "application/sdp") {
    HostLog(LogError, "%s expected application/sdp for RTSP content type, received %s",
            host.c_str(), type.c_str());
    return false;
  }
  sdp.Clear();
  if (std::string error; !sdp.Parse(AsText(reply.body), error)) {
    HostLog(LogError, "%s %s", host.c_str(), error.c_str());
    return false;
  }
  const CodecId videoCodec =
      options.videoCodec == CodecAnyVideo ? sdp.GetFirstVideoCodec() : options.videoCodec;
  const CodecId audioCodec =
      options.audioCodec == CodecAnyAudio ? sdp.GetFirstAudioCodec() : options.audioCodec;
  return (!IsVideoCodec(videoCodec) || CreateChannel(video, videoCodec)) &&
         (!IsAudioCodec(audioCodec) || CreateChannel(audio, audioCodec));
}

bool RTSPSocket::CreateChannel(Track& track, CodecId codec) {
  uint16_t localPort = track.interleavedChannel;
  if (!options.useTCP) {
    if (!GetRTPPortPool().AllocatePair(options.deviceNumber, options.inputNumber, localPort)) {
      HostLog(LogError, "%s could not allocate RTP port for %s connection", host.c_str(),
              track.name);
      return false;
    }
    holdsPorts = true;
  }
  track.channel = std::make_unique<MediaChannel>(host, localPort, codec, kMaxFrameSize,
                                                 options.useRTCP, options.useTCP);
  if (&track == &video) track.channel->rtp.onFrameWithheld = [this] { OnVideoFrameWithheld(); };
  return true;
}

bool RTSPSocket::HandleSetupResponse(const CRTSPResponse& reply, MediaChannel& channel) {
  const std::string sessionHeader = reply.GetHeader("Session");
  const auto identifier = Tokenize(sessionHeader, "; ", 1);
  if (identifier.empty()) {
    HostLog(LogError, "%s failed to parse RTSP Session header: %s", host.c_str(),
            sessionHeader.c_str());
    return false;
  }
  session = identifier[0];

  const auto transport = ParseTransport(reply.GetHeader("Transport"), host.c_str());
  if (!transport) return false;
  options.useTCP = transport->tcp;  // the server has the last word
  channel.rtp.port = transport->local.rtp;
  channel.rtp.remotePort = transport->remote.rtp;
  channel.rtp.sessionPort = options.useTCP ? port : 0;
  channel.rtcp.port = transport->local.rtcp;
  channel.rtcp.remotePort = transport->remote.rtcp;
  channel.SetupFromSDP(sdp);
  if (!options.useTCP) channel.Open();
  if (transport->ssrc) channel.SetSSRC(*transport->ssrc);
  return true;
}

}  // namespace movra
