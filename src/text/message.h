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

// What the parses of one receive buffer have learned, for the next parse of the same bytes with
// more behind them: the search for the end of the head goes on where it stopped, and a head is read
// again only once the body that it announced can be whole. So a reply that trickles in costs time
// in proportion to its length. It must be forgotten whenever the buffer is emptied or its front
// moves.
struct ParseProgress {
  size_t searched = 0;  // no head ends before this position
  size_t wholeAt = 0;   // with fewer bytes than this, the reply whose head was read is incomplete
};

// A reply, parsed from all that has been received each time more arrives, resuming from what
// `progress` remembers of the parse before.
class CBaseResponse : public CBaseMessage {
 public:
  // A status line must begin with `expectedProtocol`.
  explicit CBaseResponse(std::string_view expectedProtocol)
      : CBaseMessage({}, {}), expectedProtocol(expectedProtocol) {}
  virtual ~CBaseResponse() = default;

  // False if the reply is invalid. Otherwise `complete` tells whether all of it is there. Nothing
  // else is set while the head is incomplete, or while `progress` says the reply is.
  virtual bool Parse(ByteSpan data) = 0;

  bool ParseHeaders(std::string_view head);
  bool ParseStatusLine(std::string_view line);

  // The position of the first CR LF CR LF at or after `from` that ends a head, or kNotFound.
  static size_t FindHeaderEnd(ByteSpan data, size_t from = 0) {
    return FindBytes(data, kHeadEnd, from);
  }
  static size_t FindBytes(ByteSpan data, std::string_view pattern, size_t from = 0) {
    return movra::FindBytes(data, pattern, from);
  }

  std::string GetBody() const { return std::string(AsText(body)); }

  // No reply in use has a body of key-value lines, so this is always empty.
  StringMap GetBodyValues() const { return {}; }
  void ClearBody() { body = {}; }
  void Clear();

  static constexpr std::string_view kHeadEnd = "\r\n\r\n";

  // The caller's from the last parse of the same buffer, if any; Parse() brings it up to date.
  ParseProgress progress;
  bool complete = false;
  ByteSpan body;  // points into the data given to Parse()
  int status = 0;
  std::string reason;

 protected:
  // How the end of the reply is known, or why it is not.
  enum class Framing { Invalid, Incomplete, Chunked, ContentLength, Unbounded };

  // Reads the head and finds the body: the announced bytes once all are there, which also makes the
  // reply complete, or everything after the head if no length is announced. Incomplete means that
  // nothing was read this time.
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
