// The interleaved packets of a session that is playing: H.264 and A-law into a camera's input, or
// JPEG or MPEG-4 with mu-law into a bare session. A step of kind '0' to '3' is a packet on that
// channel. 'v' and 'a' are video and audio packets that get the next sequence number, so that they
// can be added and removed without leaving a gap. Any other kind is bytes on the connection.

#include "fuzz/support/camera.h"
#include "fuzz/support/session.h"

using namespace movra;
using namespace movra::fuzz;

namespace {

constexpr std::string_view kJpegSdp = "v=0\r\nm=video 0 RTP/AVP 26\r\nm=audio 0 RTP/AVP 0\r\n";
constexpr std::string_view kMpeg4Sdp =
    "v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 MP4V-ES/90000\r\nm=audio 0 RTP/AVP 0\r\n";

std::string Numbered(std::string_view packet, uint16_t sequence) {
  constexpr size_t kSequenceAt = 2;
  std::string copy(packet);
  if (copy.size() < kSequenceAt + sizeof sequence) return copy;
  copy[kSequenceAt] = static_cast<char>(sequence >> 8);
  copy[kSequenceAt + 1] = static_cast<char>(sequence);
  return copy;
}

void PlayPackets(Run& run, std::string_view sdp) {
  Peer* peer = StartSession(run, sdp);
  Require(peer, "the session did not start");
  // Just short of the wrap.
  uint16_t video = UINT16_MAX - 4;
  uint16_t audio = UINT16_MAX - 1;
  run.Play([&](const Step& step) {
    if (step.kind == 'v') {
      run.Feed(peer, Interleave(0, Numbered(step.data, video++)));
    } else if (step.kind == 'a') {
      run.Feed(peer, Interleave(2, Numbered(step.data, audio++)));
    } else if (step.kind >= '0' && step.kind <= '3') {
      run.Feed(peer, Interleave(step.kind - '0', step.data));
    } else {
      run.Feed(peer, step.data);
    }
    // A receiver report that has become due goes out before the next read.
    run.Pass();
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Run run(data, size);
  const sim::CameraOptions camera = ChooseCamera(run.script);
  if (camera.codec == sim::Codec::H264) {
    StartedDevice device(camera, true);
    run.Drive(device);
    PlayPackets(run, kH264Sdp);
  } else {
    const std::string_view sdp = run.script.Flag() ? kMpeg4Sdp : kJpegSdp;
    Session session(
        {.videoCodec = CodecAnyVideo, .audioCodec = CodecAnyAudio, .useRTCP = !run.script.Flag()});
    run.Drive(session);
    PlayPackets(run, sdp);
  }
  return 0;
}
