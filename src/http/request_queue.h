#pragma once

#include <deque>

#include "http/request.h"
#include "http/response.h"

namespace movra {

// A request that waits for its turn or its reply.
struct HTTPConfigRequest {
  URL url;
  uint32_t kind = 0;  // this and `param` are the device's own, and come back with the reply
  uint32_t param = 0;
  bool background = false;  // does not hold back the end of a batch
  HTTPMethod method = HTTPMethod::Get;
};

enum HTTPQueueCode {
  QueueOK = 0,
  QueueNotHTTP = 1,
  QueueNothingToParse = 2,
  QueueNothingToSend = 3,
  QueueEmptyRequest = 4,
  QueueRequestTooLong = 5,
  QueueInvalidResponse = 6,
  QueueBadStatus = 7,
  QueueIncomplete = 8,
};

struct HTTPQueueResult {
  HTTPQueueCode code = QueueOK;
  std::string text;  // for the log
};

// A device's requests in order, with the cookies of its session. The front request is the one in
// flight; it leaves only once its reply has been handled.
class HTTPRequestQueue {
 public:
  explicit HTTPRequestQueue(HTTPVersion httpVersion) : httpVersion(httpVersion) {}

  // Also forgets the cookies and the batch.
  void Clear();
  bool IsEmpty() const { return requests.empty(); }

  // Null if empty.
  const HTTPConfigRequest* Front() const { return IsEmpty() ? nullptr : &requests.front(); }
  void PopFront();

  // Both refuse a scheme other than "http". Only a reply handler may push to the front.
  HTTPQueueResult PushBack(HTTPConfigRequest request);
  HTTPQueueResult PushFront(HTTPConfigRequest request);

  // True once after the last request that is not a background one has left.
  bool TakeBatchDone();

  // Writes the front request.
  HTTPQueueResult BuildRequest(MutableByteSpan out, size_t& length) const;

  // Judges `data` as the reply to the front request. A `lastReceived` of 0 means that the camera
  // has closed the connection, so that what is there is all there will be. The response may bring
  // the progress of the last parse of the same bytes.
  HTTPQueueResult ParseResponse(ByteSpan data, size_t lastReceived, HTTPResponse& response) const;

  std::deque<HTTPConfigRequest> requests;
  HTTPCookieJar cookies;

 private:
  HTTPQueueResult Insert(std::deque<HTTPConfigRequest>::const_iterator position,
                         HTTPConfigRequest request);

  HTTPVersion httpVersion;
  bool batchPending = false;
};

}  // namespace movra
