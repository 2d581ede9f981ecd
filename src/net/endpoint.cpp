/*
 * Keeps the state shared by sockets that send a message and then receive: the descriptor, the
 * phase, the buffer counters and the pacing of attempts. BeginAttempt starts a write phase,
 * NoteSent ends it with the last byte, and NoteReceived and Consume then grow and shrink the
 * received data.
 */
#include "net/endpoint.h"

#include <cstring>

#include "host/plugin_instance.h"

namespace movra {

Endpoint::Endpoint(std::string host, uint16_t port, std::string user, std::string password)
    : host(std::move(host)), port(port), user(std::move(user)), password(std::move(password)) {}

bool Endpoint::IsAttemptDue() {
  if (lastOpenAttempt == 0) {
    lastOpenAttempt = UnixTime();
    return true;
  }
  return ElapsedSeconds(lastOpenAttempt) >= GetPluginInstance()->SecondsPerConnect;
}

void Endpoint::RetryAtOnce() {
  if (lastOpenAttempt == 0) return;  // already due, and the grant is kept for a real failure
  if (lastRetryAtOnce != 0 &&
      ElapsedSeconds(lastRetryAtOnce) < GetPluginInstance()->SecondsPerConnect) {
    return;
  }
  lastRetryAtOnce = UnixTime();
  lastOpenAttempt = 0;
}

void Endpoint::BeginAttempt(Descriptor opened) {
  fd = std::move(opened);
  writePhase = true;
  ResetTransfer();
  // Stamped even if opening failed, so failures are paced too.
  lastOpenAttempt = lastTraffic = UnixTime();
  silence.Break();
}

int Endpoint::Register(FdSets& sets) const {
  if (!fd.IsOpen()) return -1;
  if (writePhase) {
    sets.write.Add(fd.Get());
    sets.except.Add(fd.Get());
  } else {
    sets.read.Add(fd.Get());
  }
  return fd.Get();
}

MutableByteSpan Endpoint::Room() {
  const MutableByteSpan whole = WholeBuffer();
  // One byte stays unused: with 1000 bytes and 400 filled, 599 are offered.
  if (fill + 1 >= whole.size()) return {};
  return whole.subspan(fill, whole.size() - fill - 1);
}

void Endpoint::NoteSent(size_t count) {
  if (count == 0) return;
  // While writing, `fill` counts bytes sent: after 200 of 300, 100 remain in `bytesToSend`.
  fill += count;
  bytesToSend -= count;
  lastTraffic = UnixTime();
  silence.Break();
  if (bytesToSend == 0) {
    writePhase = false;
    ResetTransfer();
  }
}

void Endpoint::NoteReceived(size_t count) {
  fill += count;
  if (count == 0) return;
  lastTraffic = UnixTime();
  silence.Break();
}

void Endpoint::Consume(size_t count) {
  if (count == 0) return;
  parsed = {};
  fill -= count;
  uint8_t* front = WholeBuffer().data();
  // Moves the unconsumed rest to the front; the ranges may overlap, hence memmove. `count` must
  // not exceed `fill`.
  std::memmove(front, front + count, fill);
}

bool CopyRequest(std::string_view text, MutableByteSpan buffer, size_t& length) {
  ByteWriter writer(buffer);
  length = writer.Write(AsBytes(text)).Written();
  return length > 0;
}

}  // namespace movra
