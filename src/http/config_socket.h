#pragma once

#include "http/request_queue.h"
#include "net/endpoint.h"

namespace movra {

// What a reply handler made of a reply.
enum class Handled {
  Remove,  // done with the request
  Keep,    // send the same request again
  Failed,
};

// The non-blocking client of a camera's CGI interface. It opens one connection per request. Any
// failure drops the queue and the cookies and calls Reconnect(); the next attempt then waits until
// SecondsPerConnect have passed since the last.
class HTTPConfigSocket : public Endpoint {
 public:
  // A camera that falls this far behind has failed. One that trickles its reply never times out.
  static constexpr size_t kMaxQueuedRequests = 1000;

  HTTPConfigSocket(std::string host, uint16_t port, std::string user, std::string password,
                   HTTPVersion httpVersion);
  virtual ~HTTPConfigSocket() = default;

  virtual int FillFdSets(FdSets& sets);

  // True once when a batch of requests has finished.
  virtual bool ServiceFdSets(const FdSets& sets);

  // Forgets the queue, the cookies and the local address.
  virtual void Reset();

  // Connects for the front request, if there is one.
  virtual void Open();

  // With `dropQueue`, also calls Reset() and then Reconnect().
  virtual void Close(bool dropQueue);
  virtual bool IsOpen() const { return fd.IsOpen(); }
  virtual bool IsEnabled() const { return enabled; }

  // Disabling drops the queue. Enabling queues nothing.
  virtual void SetEnabled(bool enable);

  // Both are ignored while disabled, and neither shortens the pause before the next attempt.
  void QueueRequest(const HTTPConfigRequest& request);

  // For HandleResponse() only, which must then return Handled::Keep.
  void QueueRequestFirst(const HTTPConfigRequest& request);

  bool HasPendingRequests() const { return !queue.IsEmpty(); }
  bool IsIdle() const { return writePhase && queue.IsEmpty(); }

 protected:
  virtual bool SendRequest();
  virtual bool ReceiveResponse();

  // Gets each complete reply with status 200, whose body is valid during the call. May queue.
  virtual Handled HandleResponse(const HTTPResponse& response, uint32_t kind, uint32_t param) = 0;

  // Queues the requests with which a conversation starts.
  virtual void Reconnect() = 0;

  HTTPRequestQueue queue;

 private:
  void ReportQueued(const HTTPQueueResult& result, const URL& url);
  bool Dispatch(const HTTPResponse& response);

  // Logs the text and starts over. Returns false.
  bool Fail(const std::string& text);

  bool dispatching = false;
};

}  // namespace movra
