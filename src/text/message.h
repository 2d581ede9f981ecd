#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/bytes.h"
#include "text/strings.h"
#include "text/url.h"

// The message grammar that HTTP and RTSP share.
namespace movra {

// The header list of a request or a reply. Names and values are trimmed as they are added.
class CBaseMessage {
 public:
  CBaseMessage(std::string_view protocol, std::string_view version)
      : protocol(protocol), version(version) {}

  void PushHeader(std::string_view name, std::string_view value);
  void PushHeaderFront(std::string_view name, std::string_view value);
  void AddHeader(std::string_view name, std::string_view value) { PushHeader(name, value); }
  void AddHeader(std::string_view name, uint32_t value) {
    AddIntHeader(name, static_cast<int>(value));
  }
  void AddIntHeader(std::string_view name, int value) { PushHeader(name, std::to_string(value)); }
  void AddIntHeaderFront(std::string_view name, int value) {
    PushHeaderFront(name, std::to_string(value));
  }

  // The first value of that name in any letter case, or empty.
  std::string GetHeader(std::string_view name) const;

  // A header with an empty value counts as absent.
  bool HasHeader(std::string_view name) const { return !GetHeader(name).empty(); }

  // Removes the first header of exactly that name.
  void RemoveHeader(std::string_view name);
  void ClearHeaders() { headers.clear(); }

  std::vector<std::pair<std::string, std::string>> headers;
  std::string protocol;
  std::string version;
};

// A request without a body.
class CBaseRequest : public CBaseMessage {
 public:
  CBaseRequest(std::string_view method, URL url, std::string_view protocol,
               std::string_view version, std::string_view userAgent)
      : CBaseMessage(protocol, version),
        method(method),
        userAgent(userAgent),
        url(std::move(url)) {}
  virtual ~CBaseRequest() = default;

  // The request line, the headers in order, and the empty line.
  virtual std::string ToString();

  // The target of the request line.
  virtual std::string GetURL() const = 0;

  // Adds nothing unless both are given.
  void AddBasicAuthorization(std::string_view user, std::string_view password);
  void SetCredentials(std::string_view user, std::string_view password) {
    url.SetCredentials(user, password);
  }

  std::string method;
  std::string userAgent;
  URL url;
};

// A reply, parsed afresh from all that has been received each time more arrives.
class CBaseResponse : public CBaseMessage {
 public:
  // A status line must begin with `expectedProtocol`.
  explicit CBaseResponse(std::string_view expectedProtocol)
      : CBaseMessage({}, {}), expectedProtocol(expectedProtocol) {}
  virtual ~CBaseResponse() = default;

  // False if the reply is invalid. Otherwise `complete` tells whether all of it is there.
  virtual bool Parse(ByteSpan data) = 0;

  bool ParseHeaders(std::string_view head);
  bool ParseStatusLine(std::string_view line);

  // The position of the CR LF CR LF that ends a head, or kNotFound.
  static size_t FindHeaderEnd(ByteSpan data) { return FindBytes(data, kHeadEnd); }
  static size_t FindBytes(ByteSpan data, std::string_view pattern) {
    return movra::FindBytes(data, pattern);
  }

  std::string GetBody() const { return std::string(AsText(body)); }

  // No reply in use has a body of key-value lines, so this is always empty.
  StringMap GetBodyValues() const { return {}; }
  void ClearBody() { body = {}; }
  void Clear();

  static constexpr std::string_view kHeadEnd = "\r\n\r\n";
  // A longer head is invalid: it would be parsed again for every byte of a body that trickles in.
  static constexpr size_t kMaxHeadSize = 16 * 1024;

  bool complete = false;
  ByteSpan body;  // points into the data given to Parse()
  int status = 0;
  std::string reason;

 protected:
  // How the end of the reply is known, or why it is not.
  enum class Framing { Invalid, HeadIncomplete, Chunked, ContentLength, Unbounded };

  // Reads the head and finds the body: the announced bytes once all are there, which also makes the
  // reply complete, or everything after the head if no length is announced.
  Framing ParseMessage(ByteSpan data);

 private:
  std::string_view expectedProtocol;
};

// The value of an Authorization header (RFC 7617). Empty unless both are given.
std::string BasicAuthorization(std::string_view user, std::string_view password);

inline constexpr int kStatusOK = 200;

// How the plug-in names itself to cameras.
inline constexpr std::string_view kUserAgent = "NeltoDVR";

}  // namespace movra
