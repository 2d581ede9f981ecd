#include "http/config_socket.h"

#include <cerrno>

#include "host/packets.h"
#include "net/sockets.h"
#include "platform/clock.h"

namespace movra {
namespace {

constexpr size_t kBufferSize = 64 * 1024;
constexpr int kReceiveTimeoutSeconds = 60;

}  // namespace

HTTPConfigSocket::HTTPConfigSocket(std::string host, uint16_t port, std::string user,
                                   std::string password, HTTPVersion httpVersion)
    : Endpoint(std::move(host), port, std::move(user), std::move(password)), queue(httpVersion) {
  AllocateBuffer(kBufferSize);
}

int HTTPConfigSocket::FillFdSets(FdSets& sets) {
  if (!IsEnabled()) {
    Close(false);
  } else if (writePhase && !IsOpen() && IsAttemptDue()) {
    Open();
  }
  return Register(sets);
}

bool HTTPConfigSocket::ServiceFdSets(const FdSets& sets) {
  // Each step may close the socket, and no set contains a closed descriptor.
  const bool batchDone = sets.read.Contains(fd.Get()) && ReceiveResponse();
  if (sets.write.Contains(fd.Get())) {
    GetSocketAddress(fd.Get(), localAddress);
    SendRequest();
  }
  if (sets.except.Contains(fd.Get())) Fail("error " + std::to_string(GetSocketError(fd.Get())));
  if (IsOpen() && !writePhase) {
    // A pass that the loop spent elsewhere is no silence of the camera's.
    silence.Listen();
    if (const int64_t seconds = silence.Seconds(); seconds >= kReceiveTimeoutSeconds) {
      Fail("receive timeout (" + std::to_string(seconds) + " secs).");
    }
  }
  return batchDone;
}

void HTTPConfigSocket::Reset() {
  queue.Clear();
  localAddress.clear();
}

void HTTPConfigSocket::Open() {
  if (queue.IsEmpty()) return;
  if (IsOpen()) Close(false);
  BeginAttempt(CreateSocket(host.c_str(), port, true, &peer));
}

void HTTPConfigSocket::Close(bool dropQueue) {
  if (!fd.Close()) HostLog(LogError, "%s ConfigSocket close error %d", host.c_str(), errno);
  writePhase = true;
  peer = {};
  if (dropQueue) {
    Reset();
    Reconnect();
  }
}

void HTTPConfigSocket::SetEnabled(bool enable) {
  enabled = enable;
  if (!enable) {
    Close(true);
    lastOpenAttempt = 0;
  }
}

void HTTPConfigSocket::QueueRequest(const HTTPConfigRequest& request) {
  if (!IsEnabled()) return;
  // A handler needs its own request to stay at the front, and adds only a few.
  if (queue.requests.size() >= kMaxQueuedRequests && !dispatching) {
    Fail("too many requests waiting");
  }
  ReportQueued(queue.PushBack(request), request.url);
}

void HTTPConfigSocket::QueueRequestFirst(const HTTPConfigRequest& request) {
  if (IsEnabled()) ReportQueued(queue.PushFront(request), request.url);
}

void HTTPConfigSocket::ReportQueued(const HTTPQueueResult& result, const URL& url) {
  if (result.code == QueueOK) {
    HostLog(LogDebug, "%s ConfigSocket queued %s", host.c_str(), url.ToString().c_str());
  } else {
    Fail(result.text);
  }
}

bool HTTPConfigSocket::SendRequest() {
  if (!writePhase || !IsOpen() || queue.IsEmpty()) return false;
  if (bytesToSend == 0) {
    ResetTransfer();
    const HTTPQueueResult result = queue.BuildRequest(WholeBuffer(), bytesToSend);
    if (result.code != QueueOK) return Fail(result.text);
  }
  const ssize_t sent = send(fd.Get(), Unsent().data(), bytesToSend, kSendFlags);
  if (sent >= 0) {
    NoteSent(sent);
    return true;
  }
  const int error = GetLastSocketError();
  HostLog(LogError, "%s ConfigSocket send error %d", host.c_str(), error);
  if (error != EAGAIN) Close(true);
  return error == EAGAIN;
}

bool HTTPConfigSocket::ReceiveResponse() {
  if (writePhase || !IsOpen() || queue.IsEmpty()) return false;
  const MutableByteSpan room = Room();
  if (room.empty()) return Fail("recv buffer full");

  const ssize_t count = recv(fd.Get(), room.data(), room.size(), MSG_DONTWAIT);
  if (count < 0) {
    if (const int error = GetLastSocketError(); error != EAGAIN) {
      HostLog(LogError, "%s ConfigSocket recv error %d", host.c_str(), error);
      Close(true);
    }
    return false;
  }
  NoteReceived(count);
  // A camera that closes without a word is left to the receive time-out.
  if (fill == 0) return false;

  HTTPResponse response;
  response.progress = parsed;
  const HTTPQueueResult result = queue.ParseResponse(Received(), count, response);
  parsed = response.progress;
  if (result.code == QueueIncomplete) return false;
  return result.code == QueueOK ? Dispatch(response) : Fail(result.text);
}

bool HTTPConfigSocket::Dispatch(const HTTPResponse& response) {
  const HTTPConfigRequest request = *queue.Front();  // the handler may change the queue
  const std::string url = request.url.ToString();
  queue.cookies.Merge(response.cookies);
  dispatching = true;
  const Handled handled = HandleResponse(response, request.kind, request.param);
  dispatching = false;
  if (handled == Handled::Failed) return Fail("request failed: " + url);

  if (handled == Handled::Remove) queue.PopFront();
  lastOpenAttempt = 0;
  HostLog(LogDebug, "%s ConfigSocket parsed %s", host.c_str(), url.c_str());
  Close(false);
  return queue.TakeBatchDone();
}

bool HTTPConfigSocket::Fail(const std::string& text) {
  HostLog(LogWarning, "%s ConfigSocket %s", host.c_str(), text.c_str());
  Close(true);
  return false;
}

}  // namespace movra
