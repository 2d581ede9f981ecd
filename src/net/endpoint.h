#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/descriptor.h"
#include "platform/fd_set.h"
#include "platform/pooled_buffer.h"
#include "text/message.h"

namespace movra {

// What the configuration socket and the streaming sockets have in common: a camera's address, a
// descriptor, one buffer that is first sent from and then received into, and the pacing of
// connection attempts. Destroying it closes the descriptor.
class Endpoint {
 public:
  void AllocateBuffer(size_t size) { buffer = PooledBuffer(size); }
  void FreeBuffer() { buffer = {}; }
  void ResetTransfer() {
    fill = bytesToSend = 0;
    parsed = {};
  }

  std::string host;  // begins every log line
  uint16_t port;
  std::string user;
  std::string password;
  std::string localAddress;  // our own, noted whenever the socket is writable

 protected:
  Endpoint(std::string host, uint16_t port, std::string user, std::string password);
  ~Endpoint() = default;

  // Whether SecondsPerConnect have passed since the last attempt. The first call after that time
  // was cleared says yes and counts as an attempt.
  bool IsAttemptDue();

  // After a close that deserves another try at once, such as the end of a stream that was
  // delivering. It is granted once in SecondsPerConnect: a peer that fails the same way after every
  // reopen then waits SecondsPerConnect from the last attempt, like any other failure. The host's
  // own requests to reconnect clear lastOpenAttempt instead, and are never held back.
  void RetryAtOnce();

  // Takes over the result of a connection attempt and starts the write phase.
  void BeginAttempt(Descriptor opened);

  // Adds the open descriptor to the sets of its phase.
  int Register(FdSets& sets) const;

  MutableByteSpan WholeBuffer() { return buffer.Bytes(); }
  ByteSpan Unsent() { return WholeBuffer().subspan(fill, bytesToSend); }
  MutableByteSpan Received() { return WholeBuffer().first(fill); }

  // Where a receive may write: never into the last byte. Empty when full or without a buffer.
  MutableByteSpan Room();

  // Starts the read phase once everything has gone out.
  void NoteSent(size_t count);
  void NoteReceived(size_t count);

  // Removes `count` received bytes from the front of the buffer, and forgets `parsed`.
  void Consume(size_t count);

  // Lets other sockets use the buffer's memory if nothing is waiting in it.
  void ShareIdleBuffer() {
    if (fill == 0 && bytesToSend == 0) buffer.Release();
  }

  Descriptor fd;
  sockaddr_in peer{};  // zero while closed
  bool enabled = true;
  bool writePhase = true;  // connecting or sending, as opposed to receiving
  PooledBuffer buffer;
  size_t fill = 0;  // bytes sent in the write phase; bytes held in the read phase
  size_t bytesToSend = 0;
  time_t lastTraffic = 0;
  Silence silence;             // of the peer, since the open or the last bytes either way
  time_t lastOpenAttempt = 0;  // 0 lets the next attempt happen at once
  time_t lastRetryAtOnce = 0;  // when RetryAtOnce() last cleared lastOpenAttempt
  // What parsing the received bytes has learned, for the next parse when more have arrived.
  // ResetTransfer() forgets it.
  ParseProgress parsed;
};

// The address of a socket until the camera's is known.
inline constexpr const char* kPlaceholderHost = "127.0.0.1";

// A peer that has reset the connection must not raise SIGPIPE in the host.
inline constexpr int kSendFlags = MSG_NOSIGNAL;

// Copies a request into a send buffer. False if it is empty or does not fit.
bool CopyRequest(std::string_view text, MutableByteSpan buffer, size_t& length);

}  // namespace movra
