// The RTSP exchange with every option, and the media that follows it. A step of kind '0' to '3' is
// a datagram for that one of the session's UDP sockets, and 'x' closes the connection. 'd' is a
// session description behind a sound head, and any other kind is bytes on the connection.

#include "fuzz/support/session.h"

using namespace movra;
using namespace movra::fuzz;

namespace {

RTSPConnectionInfo ChooseOptions(Script& script) {
  constexpr CodecId kVideo[] = {CodecAnyVideo, CodecH264, CodecNone};
  constexpr CodecId kAudio[] = {CodecAnyAudio, CodecG711U, CodecNone};
  return {.videoCodec = kVideo[script.Choose(std::size(kVideo))],
          .audioCodec = kAudio[script.Choose(std::size(kAudio))],
          .streamPath = "/stream",
          .useTCP = !script.Flag(),
          .channelOrder = script.Flag() ? ChannelOrder::LittleEndian : ChannelOrder::BigEndian,
          .useRTCP = !script.Flag()};
}

Peer* OpenPeer(bool datagram, int index) {
  for (Peer& peer : Peers()) {
    if (peer.fd.IsOpen() && peer.datagram == datagram && index-- == 0) return &peer;
  }
  return nullptr;
}

std::string Description(std::string_view sdp) {
  return "RTSP/1.0 200 OK\r\nContent-Type: application/sdp\r\nContent-Length: " +
         std::to_string(sdp.size()) + "\r\n\r\n" + std::string(sdp);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Run run(data, size);
  Session session(ChooseOptions(run.script));
  run.Drive(session);
  run.Play([&](const Step& step) {
    run.Pass();
    Peer* connection = OpenPeer(false, 0);
    if (step.kind >= '0' && step.kind <= '3') {
      run.Feed(OpenPeer(true, step.kind - '0'), step.data);
    } else if (step.kind != 'x') {
      run.Feed(connection, step.kind == 'd' ? Description(step.data) : step.data);
    } else if (connection) {
      connection->fd.Close();
      run.Pass();
    }
  });
  return 0;
}
