#include "rtsp/rtsp_socket.h"

#include "host/packets.h"
#include "rtsp/port_pool.h"

namespace movra {

RTSPSocket::RTSPSocket(std::string host, uint16_t port, std::string user, std::string password)
    : BaseSocket(std::move(host), port, true, false, std::move(user), std::move(password)) {
  constexpr size_t kBufferSize = 1024 * 1024;
  AllocateBuffer(kBufferSize);
  logTexts = {.sendError = "RTSPSocket send error",
              .bufferFull = "RTSPSocket recv buffer full",
              .receiveError = "RTSPSocket recv error",
              .closedByPeer = "RTSPSocket closed by peer"};
}

RTSPSocket::~RTSPSocket() {
  try {
    BaseSocket::Close();
  } catch (const std::exception&) {
    // Out of memory for the TEARDOWN. The descriptors close themselves all the same.
  }
}

void RTSPSocket::Connect(const RTSPConnectionInfo* info) {
  BaseSocket::Open();
  if (!IsOpen()) return;
  if (!info) {
    HostLog(LogError, "%s RTSP connection information missing", host.c_str());
    return;
  }
  options = *info;
  RTSPSocket::Reset();
  HostLog(LogInfo, "%s RTSPSocket opened", host.c_str());
}

void RTSPSocket::Reset() {
  for (Track* track : Tracks()) track->channel.reset();
  unsentReports.clear();
  BaseSocket::Reset();
  cseq = 1;
  state = RTSPState::Options;
  session.clear();
  sdp.Clear();
}

void RTSPSocket::OnClosing() {
  if (!session.empty()) {
    ResetTransfer();
    state = RTSPState::Teardown;
    if (BuildRequestData(WholeBuffer(), bytesToSend) && SendUnsent()) {
      HostLog(LogDebug, "%s Sent RTSP TEARDOWN", host.c_str());
    }
    session.clear();
  }
  if (std::exchange(holdsPorts, false)) {
    GetRTPPortPool().ReleasePairs(options.deviceNumber, options.inputNumber);
  }
  for (Track* track : Tracks()) {
    if (const auto channel = std::move(track->channel)) channel->Close();
  }
  unsentReports.clear();
  HostLog(LogWarning, "%s RTSPSocket closed", host.c_str());
  state = RTSPState::Describe;  // no longer playing
}

// While playing, nothing but reports goes out, and they do not use the write phase.
bool RTSPSocket::BuildSendData(MutableByteSpan out, size_t& length) {
  return BuildRequestData(out, length);
}

bool RTSPSocket::HandleReceivedData(MutableByteSpan data, pt::datetime now) {
  return state == RTSPState::Playing ? HandleInterleavedData(data, now) : HandleRTSPResponse(data);
}

RTSPMethod RTSPSocket::GetRequestForState(RTSPState state) {
  using enum RTSPMethod;
  static constexpr RTSPMethod kMethods[] = {Options, Describe, Setup, Setup, Play, None, Teardown};
  const auto index = static_cast<size_t>(state);
  return index < std::size(kMethods) ? kMethods[index] : None;
}

RTSPSocket::Track* RTSPSocket::TrackInSetup() {
  return state == RTSPState::SetupVideo   ? &video
         : state == RTSPState::SetupAudio ? &audio
                                          : nullptr;
}

std::string RTSPSocket::BuildRequest() {
  std::string target = URL("rtsp", host, port, options.streamPath, user, password).ToString();
  const Track* track = TrackInSetup();
  if (track) {
    target = sdp.GetControlURL(target, track->channel->codec);
    if (target.empty()) {
      HostLog(LogError, "%s could not find control url for RTSP %s SETUP in SDP", host.c_str(),
              track->title);
      return {};
    }
  }
  CRTSPRequest request(GetRequestForState(state), URL(target, user, password), cseq++, kUserAgent);
  if (!session.empty()) request.AddHeader("Session", session);
  if (state == RTSPState::Describe) request.AddHeader("Accept", "application/sdp");
  if (track) request.AddHeader("Transport", BuildTransportHeader(*track->channel));
  if (state == RTSPState::Play) request.AddHeader("Range", "npt=0.000-");
  return request.ToString();
}

bool RTSPSocket::BuildRequestData(MutableByteSpan out, size_t& length) {
  const std::string text = BuildRequest();
  if (text.empty()) return false;
  if (CopyRequest(text, out, length)) return true;
  // Only a huge session identifier or control URL from the camera gets here.
  HostLog(LogError, "%s cannot send empty RTSP request", host.c_str());
  return false;
}

std::string RTSPSocket::BuildTransportHeader(const MediaChannel& channel) const {
  return (options.useTCP ? "RTP/AVP/TCP;unicast;interleaved=" : "RTP/AVP;unicast;client_port=") +
         std::to_string(channel.rtp.port) + "-" + std::to_string(channel.rtcp.port);
}

}  // namespace movra
