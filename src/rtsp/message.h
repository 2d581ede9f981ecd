#pragma once

#include "text/message.h"

namespace movra {

enum class RTSPMethod { None, Options, Describe, Setup, Play, Teardown };

// Empty for None.
const char* GetMethodName(RTSPMethod method);

class CRTSPRequest : public CBaseRequest {
 public:
  CRTSPRequest(RTSPMethod method, URL url, uint32_t cseq, std::string_view userAgent)
      : CBaseRequest(GetMethodName(method), std::move(url), "RTSP", "1.0", userAgent),
        cseq(cseq),
        methodId(method) {}

  std::string GetURL() const override { return url.ToString(); }

  // Appends CSeq, User-Agent and Authorization to the headers first, so call it only once.
  std::string ToString() override;

  uint32_t cseq;
  RTSPMethod methodId;
};

class CRTSPResponse : public CBaseResponse {
 public:
  CRTSPResponse() : CBaseResponse("RTSP") {}

  // Refuses a chunked reply. One without a Content-Length is complete with its head, and whatever
  // has arrived behind that is given as its body.
  bool Parse(ByteSpan data) override;

  // The bytes that certainly belong to a complete reply: its head, and a body that was announced.
  size_t size = 0;
};

}  // namespace movra
