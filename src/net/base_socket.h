#pragma once

#include <sys/types.h>

#include "net/endpoint.h"
#include "platform/datetime.h"

namespace movra {

// A non-blocking streaming socket, TCP or UDP. It connects and sends what the derived class builds,
// then receives and hands over all it holds. It closes on any error, which it logs, and after a
// silence in the read phase, of which only the passes that could have heard the peer count; while
// enabled it reopens at most once in SecondsPerConnect.
class BaseSocket : public Endpoint {
 public:
  static constexpr int kReceiveTimeoutSeconds = 10;

  // With `bindMode`, `port` is the local port and `remotePort` the peer's.
  BaseSocket(std::string host, uint16_t port, bool tcp, bool bindMode, std::string user,
             std::string password, int receiveTimeoutSeconds = kReceiveTimeoutSeconds);
  virtual ~BaseSocket() = default;

  virtual int FillFdSets(FdSets& sets);

  // Returns what HandleRead() did, or false if the socket was not readable.
  virtual bool ServiceFdSets(const FdSets& sets);

  virtual bool IsOpen() const { return fd.IsOpen(); }
  virtual bool IsEnabled() const { return enabled; }

  // Disabling closes the socket in the next FillFdSets() and clears the pacing.
  virtual void SetEnabled(bool enable);
  virtual void Reset() { localAddress.clear(); }
  virtual void Open();

  // Harmless when closed.
  virtual void Close();

  // One send or one receive. False if the socket closed, or nothing was there to read. A bound UDP
  // socket drops every datagram that does not come from the peer's address and port.
  virtual bool HandleWrite();
  virtual bool HandleRead();

  // Writes the next data to send. False closes the socket.
  virtual bool BuildSendData(MutableByteSpan out, size_t& length) = 0;

  // `data` is all that has been received and not yet passed to Consume(). False closes the socket.
  virtual bool HandleReceivedData(MutableByteSpan data, pt::datetime now) = 0;

  bool tcp;
  uint16_t remotePort = 0;

 protected:
  // Runs just before an open descriptor is closed.
  virtual void OnClosing() {}

  // The system call's result.
  ssize_t SendRaw(ByteSpan data);
  ssize_t RecvRaw(MutableByteSpan out, sockaddr_in& from);

  // One send, for a last message before closing. True if all of it went out.
  bool SendUnsent() { return SendRaw(Unsent()) == static_cast<ssize_t>(bytesToSend); }

  // The words after the host in the log lines that a derived class may phrase its own way.
  struct LogTexts {
    const char* sendError = "send error";
    const char* bufferFull = "recv buffer full";
    const char* receiveError = "recv socket error";
    const char* closedByPeer = "socket closed by peer";
  } logTexts;

 private:
  const bool bindMode;
  const int receiveTimeout;
};

}  // namespace movra
