#pragma once

#include "camera/device.h"
#include "fuzz/support/run.h"
#include "tools/camera/settings.h"

namespace movra::fuzz {

// RFC 2326 10.12: `packet` behind the header of an interleaved frame.
std::string Interleave(int channel, std::string_view packet);

// The 200 reply to a CGI request.
std::string CgiReply(std::string_view body);

// Takes the family (five choices) and the codec (two) from the script.
sim::CameraOptions ChooseCamera(Script& script);

// Each answers what `peer` has received as a sound camera would, and is false if that is no request
// of its kind.
bool AnswerCgi(Peer& peer, sim::Settings& settings);
// The session is interleaved, with the video on channel 0 and the audio on 2.
bool AnswerRtsp(Peer& peer, std::string_view sdp);
// The JPEG stream or the RTSP session, up to and including one key frame.
bool AnswerVideo(Peer& peer, const sim::Settings& settings);

// Answers the newest connection until it plays. Null if it does not get there.
Peer* StartSession(Run& run, std::string_view sdp);

// The media sections that a camera offers with H.264.
inline constexpr std::string_view kH264Sdp =
    "v=0\r\n"
    "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
    "a=fmtp:96 sprop-parameter-sets=Z0LACtp7ARA=,aM4PyA==\r\n"
    "m=audio 0 RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\n"
    "m=application 0 RTP/AVP 98\r\na=rtpmap:98 octet-stream/90000\r\n";

// A device as it is after its start-up, for targets that would spend their time on that. Its input
// opens in the next pass.
class StartedDevice : public MovraDevice {
 public:
  StartedDevice(const sim::CameraOptions& camera, bool withAudio);

  // The CGI interface stays silent, so a request would keep the input from reopening.
  void Reconnect() override {}

  MovraInput& Input() const { return *GetMovraInput(0); }
};

}  // namespace movra::fuzz
