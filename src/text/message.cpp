#include "text/message.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "text/base64.h"

namespace movra {
namespace {

// RFC 9110 8.6: a Content-Length is digits. Leading white space is skipped and the number ends at
// the first other character. A sign or a missing digit is refused, and so is a number beyond 64
// bits, which no buffer could hold.
std::optional<uint64_t> ParseContentLength(std::string_view text) {
  const std::string_view digits = SkipStreamWhiteSpace(text);
  uint64_t length = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
  return error == std::errc{} ? std::optional(length) : std::nullopt;
}

}  // namespace

void CBaseMessage::PushHeader(std::string_view name, std::string_view value) {
  headers.emplace_back(Trim(name), Trim(value));
}

void CBaseMessage::PushHeaderFront(std::string_view name, std::string_view value) {
  headers.emplace(headers.begin(), Trim(name), Trim(value));
}

std::string CBaseMessage::GetHeader(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (EqualsIgnoringCase(key, name)) return value;
  }
  return {};
}

void CBaseMessage::RemoveHeader(std::string_view name) {
  const auto header = std::ranges::find_if(headers, [&](const auto& h) { return h.first == name; });
  if (header != headers.end()) headers.erase(header);
}

std::string CBaseRequest::ToString() {
  std::string text = method + " " + GetURL() + " " + protocol + "/" + version + "\r\n";
  for (const auto& [name, value] : headers) {
    text.append(name).append(": ").append(value).append("\r\n");
  }
  return text + "\r\n";
}

void CBaseRequest::AddBasicAuthorization(std::string_view user, std::string_view password) {
  const std::string value = BasicAuthorization(user, password);
  if (!value.empty()) AddHeader("Authorization", value);
}

void CBaseResponse::Clear() {
  status = 0;
  ClearBody();
  complete = false;
}

bool CBaseResponse::ParseStatusLine(std::string_view line) {
  if (!StartsWith(line, expectedProtocol)) return false;
  size_t pos = 0;
  protocol = GetToken(line, pos, "/");
  version = GetToken(line, pos, " ");
  const std::string code = GetToken(line, pos, " ");
  if (protocol.empty() || version.empty() || !FromString(status, code)) return false;
  reason = line.substr(pos);
  if (!reason.empty()) reason.pop_back();  // the CR
  return true;
}

bool CBaseResponse::ParseHeaders(std::string_view head) {
  const auto lines = SplitLines(head);
  if (lines.empty() || !ParseStatusLine(lines[0])) return false;
  for (const std::string_view line : std::span(lines).subspan(1)) {
    if (line == "\r") break;
    if (line.empty()) continue;
    const size_t separator = line.find(": ");
    AddHeader(line.substr(0, separator), separator == kNotFound ? "" : line.substr(separator + 2));
  }
  return true;
}

CBaseResponse::Framing CBaseResponse::ParseMessage(ByteSpan data) {
  complete = false;
  if (data.empty()) return Framing::Invalid;
  if (data.size() < progress.wholeAt) return Framing::Incomplete;
  const size_t headEnd = FindHeaderEnd(data, progress.searched);
  if (headEnd == kNotFound) {
    // A head end that the next bytes complete begins in the last three.
    progress.searched = data.size() - std::min(data.size(), kHeadEnd.size() - 1);
    return Framing::Incomplete;
  }
  progress.searched = headEnd;

  const size_t headSize = headEnd + kHeadEnd.size();
  if (!ParseHeaders(AsText(data.first(headSize)))) return Framing::Invalid;
  const ByteSpan rest = data.subspan(headSize);

  if (HasHeader("Content-Length")) {
    const auto length = ParseContentLength(GetHeader("Content-Length"));
    if (!length) return Framing::Invalid;
    complete = *length <= rest.size();
    body = rest.first(complete ? *length : 0);
    if (!complete) {
      constexpr size_t kNever = std::numeric_limits<size_t>::max();
      progress.wholeAt = *length > kNever - headSize ? kNever : headSize + *length;
    }
    return Framing::ContentLength;
  }
  if (GetHeader("Transfer-Encoding") == "chunked") return Framing::Chunked;
  body = rest;
  return Framing::Unbounded;
}

std::string BasicAuthorization(std::string_view user, std::string_view password) {
  if (user.empty() || password.empty()) return {};
  const std::string credentials = std::string(user) + ":" + std::string(password);
  char encoded[4096];
  return "Basic " + std::string(encoded, Base64Encode(AsBytes(credentials), encoded));
}

}  // namespace movra
