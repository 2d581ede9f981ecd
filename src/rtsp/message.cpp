#include "rtsp/message.h"

#include "host/packets.h"

namespace movra {

const char* GetMethodName(RTSPMethod method) {
  static constexpr const char* kNames[] = {"", "OPTIONS", "DESCRIBE", "SETUP", "PLAY", "TEARDOWN"};
  const auto index = static_cast<size_t>(method);
  return index < std::size(kNames) ? kNames[index] : "";
}

std::string CRTSPRequest::ToString() {
  AddHeader("CSeq", cseq);
  AddHeader("User-Agent", userAgent);
  AddBasicAuthorization(url.user, url.password);
  return CBaseRequest::ToString();
}

bool CRTSPResponse::Parse(ByteSpan data) {
  const Framing framing = ParseMessage(data);
  if (framing == Framing::Chunked) {
    HostLog(LogDebug, "Received RTSP response indicating chunked encoding");
  }
  complete |= framing == Framing::Unbounded;
  if (complete) {
    size = body.data() - data.data() + (framing == Framing::ContentLength ? body.size() : 0);
  }
  return framing != Framing::Invalid && framing != Framing::Chunked;
}

}  // namespace movra
