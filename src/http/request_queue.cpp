#include "http/request_queue.h"

#include <algorithm>

#include "net/endpoint.h"

namespace movra {

void HTTPRequestQueue::Clear() {
  requests.clear();
  cookies.Clear();
  batchPending = false;
}

void HTTPRequestQueue::PopFront() {
  if (!IsEmpty()) requests.pop_front();
}

HTTPQueueResult HTTPRequestQueue::PushBack(HTTPConfigRequest request) {
  return Insert(requests.end(), std::move(request));
}

HTTPQueueResult HTTPRequestQueue::PushFront(HTTPConfigRequest request) {
  return Insert(requests.begin(), std::move(request));
}

HTTPQueueResult HTTPRequestQueue::Insert(std::deque<HTTPConfigRequest>::const_iterator position,
                                         HTTPConfigRequest request) {
  if (request.url.scheme != "http") {
    return {QueueNotHTTP, "Request is not HTTP: " + request.url.scheme};
  }
  batchPending |= !request.background;
  requests.insert(position, std::move(request));
  return {};
}

bool HTTPRequestQueue::TakeBatchDone() {
  return std::ranges::all_of(requests, &HTTPConfigRequest::background) &&
         std::exchange(batchPending, false);
}

HTTPQueueResult HTTPRequestQueue::BuildRequest(MutableByteSpan out, size_t& length) const {
  if (IsEmpty()) return {QueueNothingToSend, "no messages to send"};
  HTTPRequest request(Front()->url, Front()->method, httpVersion, kUserAgent);
  request.cookies.Merge(cookies);
  const std::string text = request.ToString();
  if (text.empty()) return {QueueEmptyRequest, "empty request string to send"};
  if (CopyRequest(text, out, length)) return {};
  return {QueueRequestTooLong,
          "request too long; request_length: " + std::to_string(text.size()) + " bytes"};
}

HTTPQueueResult HTTPRequestQueue::ParseResponse(ByteSpan data, size_t lastReceived,
                                                HTTPResponse& response) const {
  if (IsEmpty()) return {QueueNothingToParse, "no messages to parse"};
  const std::string path = Front()->url.GetPathAndQuery();
  // Once the camera has closed, what has arrived is the reply, whatever length its head announced.
  if (lastReceived == 0) response.progress.wholeAt = 0;
  if (!response.Parse(data)) {
    return {QueueInvalidResponse, "Invalid HTTP response received; Path: " + path};
  }
  response.complete |= lastReceived == 0;
  if (!response.complete) return {QueueIncomplete, "response incomplete; Path: " + path};
  if (response.status == kStatusOK) return {};
  return {QueueBadStatus, "Received HTTP status " + std::to_string(response.status) + " " +
                              response.reason + ", expected 200 OK."};
}

}  // namespace movra
