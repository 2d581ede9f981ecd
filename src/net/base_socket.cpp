/*
 * Drives one streaming connection from a select-style loop, alternating between sending a message
 * and receiving. FillFdSets closes or opens the socket as needed and registers it; after the wait,
 * ServiceFdSets reads, writes and checks for errors and silence. The write phase lasts until the
 * message from BuildSendData is fully sent, then incoming bytes collect in the buffer and go to
 * HandleReceivedData. Close returns to the write phase, from which the next attempt starts.
 */
#include "net/base_socket.h"

#include <cerrno>

#include "host/packets.h"
#include "net/sockets.h"
#include "platform/clock.h"
#include "platform/saturate.h"

namespace movra {

BaseSocket::BaseSocket(std::string host, uint16_t port, bool tcp, bool bindMode, std::string user,
                       std::string password, int receiveTimeoutSeconds)
    : Endpoint(std::move(host), port, std::move(user), std::move(password)),
      tcp(tcp),
      bindMode(bindMode),
      receiveTimeout(receiveTimeoutSeconds) {}

int BaseSocket::FillFdSets(FdSets& sets) {
  if (!IsEnabled()) {
    Close();
  } else if (writePhase && !IsOpen() && IsAttemptDue()) {
    Open();
  }
  return Register(sets);
}

bool BaseSocket::ServiceFdSets(const FdSets& sets) {
  // Each step may close the socket, and no set contains a closed descriptor.
  const bool result = sets.read.Contains(fd.Get()) && HandleRead();
  if (sets.write.Contains(fd.Get())) {
    GetSocketAddress(fd.Get(), localAddress);
    HandleWrite();
  }
  if (sets.except.Contains(fd.Get())) {
    HostLog(LogWarning, "%s config socket error %d", host.c_str(), GetSocketError(fd.Get()));
    Close();
  }
  // Checked after the read, so data that arrived in this pass has already ended the silence.
  if (IsOpen() && !writePhase) {
    silence.Listen();
    if (const int64_t seconds = silence.Seconds(); seconds >= receiveTimeout) {
      HostLog(LogWarning, "%s Socket receive timeout (%d secs).", host.c_str(),
              SaturateToInt(seconds));
      Close();
    }
  }
  ShareIdleBuffer();
  return result;
}

void BaseSocket::SetEnabled(bool enable) {
  enabled = enable;
  if (!enable) {
    // Zero makes the next attempt due at once after enabling again, and FillFdSets opens only in
    // the write phase.
    lastOpenAttempt = 0;
    writePhase = true;
  }
}

void BaseSocket::Open() {
  if (IsOpen()) Close();
  BeginAttempt(bindMode ? CreateBoundSocket(host.c_str(), remotePort, port, tcp, &peer)
                        : CreateSocket(host.c_str(), port, tcp, &peer));
}

void BaseSocket::Close() {
  if (IsOpen()) {
    // Comes before the descriptor closes so that a derived class can still send a last message.
    OnClosing();
    if (!fd.Close()) HostLog(LogError, "%s close socket error %d", host.c_str(), errno);
  }
  writePhase = true;
  peer = {};
}

bool BaseSocket::HandleWrite() {
  if (!writePhase || !IsOpen()) return false;
  // Zero means no message is pending. After a partial send the rest goes out in later passes,
  // without building the message again.
  if (bytesToSend == 0) {
    ResetTransfer();
    if (!BuildSendData(WholeBuffer(), bytesToSend)) {
      Close();
      return false;
    }
  }
  const ssize_t sent = SendRaw(Unsent());
  if (sent >= 0) {
    NoteSent(sent);
    return true;
  }
  const int error = GetLastSocketError();
  HostLog(LogError, "%s %s %d", host.c_str(), logTexts.sendError, error);
  // EAGAIN keeps the unsent bytes for the next writable pass.
  if (error != EAGAIN) Close();
  return error == EAGAIN;
}

bool BaseSocket::HandleRead() {
  if (writePhase || !IsOpen()) return false;
  const MutableByteSpan room = Room();
  if (room.empty()) {
    HostLog(LogWarning, "%s %s", host.c_str(), logTexts.bufferFull);
    Close();
    return false;
  }
  sockaddr_in from{};
  const ssize_t count = RecvRaw(room, from);
  if (count < 0) {
    if (const int error = GetLastSocketError(); error != EAGAIN) {
      HostLog(LogError, "%s %s %d", host.c_str(), logTexts.receiveError, error);
      // Lifts the wait between attempts, within the limit that RetryAtOnce sets, so a connection
      // broken while receiving can reopen soon.
      RetryAtOnce();
      Close();
    }
    return false;
  }
  // Ahead of the test for an empty datagram, or any stranger could close the socket with one.
  if (!tcp && bindMode &&
      (from.sin_addr.s_addr != peer.sin_addr.s_addr || ntohs(from.sin_port) != remotePort)) {
    // The bytes are not counted, so the next receive overwrites them, and the silence goes on, so
    // foreign datagrams cannot keep the socket from timing out.
    return true;
  }
  if (count == 0) {
    HostLog(LogError, "%s %s", host.c_str(), logTexts.closedByPeer);
    Close();
    return false;
  }
  NoteReceived(count);
  if (HandleReceivedData(Received(), pt::now())) return true;
  Close();
  return false;
}

ssize_t BaseSocket::SendRaw(ByteSpan data) {
  if (tcp) return send(fd.Get(), data.data(), data.size(), kSendFlags);
  return sendto(fd.Get(), data.data(), data.size(), kSendFlags,
                reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
}

ssize_t BaseSocket::RecvRaw(MutableByteSpan out, sockaddr_in& from) {
  if (tcp) return recv(fd.Get(), out.data(), out.size(), MSG_DONTWAIT);
  socklen_t size = sizeof from;
  return recvfrom(fd.Get(), out.data(), out.size(), MSG_DONTWAIT,
                  reinterpret_cast<sockaddr*>(&from), &size);
}

}  // namespace movra
