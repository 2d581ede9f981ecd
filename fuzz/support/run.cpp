/*
 * Sets up the process-wide state for one input and makes its passes. The constructor installs the
 * clock and the host callback, and each pass runs onPass and then collects what the plug-in sent.
 * Feed and Play turn the script into traffic and clock changes, and the destructor checks that no
 * socket is left open.
 */
#include "fuzz/support/run.h"

#include <cstdio>
#include <cstdlib>

#include "host/packets.h"
#include "host/plugin_instance.h"

namespace movra::fuzz {
namespace {

int32_t OnPacket(HostPacket* packet, void*) {
  // The read comes first, as a release frees the same bytes.
  ReadAll(packet->data, packet->length);
  if (packet->type == PacketRelease) delete[] static_cast<const uint8_t*>(packet->data);
  if (packet->type == PacketVideo || packet->type == PacketAudio) {
    Require(packet->length > 0, "an empty frame reached the host");
    Require(packet->milliseconds < 1000, "a frame's time is malformed");
  }
  return 0;
}

}  // namespace

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "ERROR: %s\n", what);
  std::abort();
}

void ReadAll(const void* data, size_t size) {
  static std::string copy;
  copy.assign(static_cast<const char*>(data), size);
}

Run::Run(const uint8_t* data, size_t size) : script(data, size) {
  // Kept from the first run, so that a later one starts with the same value even if an input
  // changed it.
  static const int secondsPerConnect = GetPluginInstance()->SecondsPerConnect;
  GetPluginInstance()->SecondsPerConnect = secondsPerConnect;
  GetPluginInstance()->IPCameraNTPAddress.clear();
  SetClock(this);
  SetHostCallback(OnPacket);
}

Run::~Run() {
  // Closed sockets are noticed only while receiving. The empty text then matches any peer still
  // open.
  ReceiveAtPeers();
  Require(!FindPeer(""), "a socket outlived its owner");
  Peers().clear();
  SetClock(nullptr);
}

void Run::Pass() {
  onPass();
  ReceiveAtPeers();
}

Peer* Run::Await(std::string_view text) {
  constexpr int kPasses = 3;
  for (int pass = 0; pass < kPasses && !FindPeer(text); ++pass) Pass();
  return FindPeer(text);
}

void Run::Feed(Peer* peer, std::string_view bytes) {
  while (peer && peer->fd.IsOpen() && !bytes.empty()) {
    const std::string_view piece = peer->datagram ? bytes : bytes.substr(0, script.NextPieceSize());
    peer->Send(piece);
    bytes.remove_prefix(piece.size());
    Pass();
  }
}

void Run::Play(const std::function<void(const Step&)>& action) {
  constexpr int kTimeMagnitudes = 32;
  for (const Step& step : script.steps) {
    if (step.kind != 't') {
      action(step);
    } else if (!step.data.empty()) {
      const int code = static_cast<int8_t>(step.data[0]);
      // 'A' is 65, and 65 % 32 is 1, which gives 2 ms; the byte 191 reads as -65 and takes 2 ms
      // off.
      now += int64_t{code < 0 ? -1 : 1} << std::abs(code) % kTimeMagnitudes;
      Pass();
    }
  }
}

}  // namespace movra::fuzz
