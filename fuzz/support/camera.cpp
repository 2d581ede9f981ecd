/*
 * Plays the camera's side of a fuzz run and prepares devices that can stream at once. The Answer
 * functions check whether peer.received holds a complete request of their kind. If so they reply
 * and return true, and if not they return false with nothing sent, so that a caller can try one
 * after another. StartSession() uses AnswerRtsp() to bring a client as far as PLAY, after which
 * the caller feeds the media.
 */
#include "fuzz/support/camera.h"

#include <utility>

#include "camera/input.h"
#include "host/plugin_instance.h"
#include "tools/camera/request.h"

namespace movra::fuzz {
namespace {

using namespace std::string_view_literals;

constexpr int kFamilies = 5;

// The sv suffix keeps the full length, where a plain literal would end at its first zero byte.
constexpr auto kSenderReport =
    "\x80\xC8\0\6"
    "ssrc\xE8\xFE\x6F\x80\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"sv;
constexpr auto kKeyFrame = "\x80\xE0\0\1\0\0\0\0ssrc\x65\x88"sv;

// The added header also brings the blank line, so `head` must end with a complete line and hold no
// blank one.
std::string Reply(std::string_view head, std::string_view body = {}) {
  return std::string(head) + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
         std::string(body);
}

}  // namespace

std::string Interleave(int channel, std::string_view packet) {
  // The length field has 16 bits, so a packet of 70000 bytes is cut to 65535 to match its header.
  packet = packet.substr(0, UINT16_MAX);
  uint8_t header[4];
  ByteWriter(header).U8('$').U8(channel).U16(packet.size());
  return std::string(AsText(header)).append(packet);
}

std::string CgiReply(std::string_view body) {
  return Reply("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nSet-Cookie: session=1\r\n", body);
}

sim::CameraOptions ChooseCamera(Script& script) {
  // Families count from 1, so a choice of 0 gives family 1.
  sim::CameraOptions options{.family = 1 + script.Choose(kFamilies)};
  options.codec = script.Flag() ? sim::Codec::H264 : sim::Codec::Jpeg;
  return options;
}

bool AnswerCgi(Peer& peer, sim::Settings& settings) {
  if (peer.received.find(" HTTP/1.0\r\n") == kNotFound) return false;
  const auto request = sim::TakeMessage(peer.received);
  if (!request) return false;
  const URL url("http://camera" + request->target);
  const std::string name = url.path.substr(url.path.rfind('/') + 1);
  // A path such as "/cgi-bin/video.cgi" gives "video". A name without a dot is kept whole.
  const std::string file = name.substr(0, name.find('.'));
  const bool known = settings.HasFile(file);
  if (known) {
    for (const auto& [key, value] : sim::ParseParameters(url.params.ToString() + request->body)) {
      settings.Write(file, key, value);
    }
  }
  // Composed after the writes, so the reply shows the new values. An unknown file still gets a
  // 200, with an empty body.
  peer.Send(CgiReply(known ? settings.Status(file) : ""));
  return true;
}

bool AnswerRtsp(Peer& peer, std::string_view sdp) {
  if (peer.received.find(" RTSP/1.0\r\n") == kNotFound) return false;
  const auto request = sim::TakeMessage(peer.received);
  if (!request) return false;
  peer.Send(Reply("RTSP/1.0 200 OK\r\nContent-Type: application/sdp\r\nSession: 1\r\nTransport: " +
                      request->Header("transport") + "\r\n",
                  request->method == "DESCRIBE" ? sdp : ""));
  return true;
}

bool AnswerVideo(Peer& peer, const sim::Settings& settings) {
  if (StartsWith(peer.received, "GET /liveimg.cgi")) {
    peer.received.clear();
    peer.Send("HTTP/1.0 200 OK\r\n\r\n" +
              Reply("--myboundary\r\nContent-Type: image/jpeg\r\n",
                    "\xFF\xD8\xFF\xD9" + std::string(settings.Number("jpeg_footer_size"), '\0')));
    return true;
  }
  // What arrives together with the reply to PLAY waits for the next read, so the frame comes later.
  constexpr std::string_view kFrameDue = "frame due";
  // No request but the mark that the reply to PLAY leaves below. Clearing it makes the frame go
  // out once.
  if (peer.received == kFrameDue) {
    peer.received.clear();
    peer.Send(Interleave(1, kSenderReport) + Interleave(0, kKeyFrame));
    return true;
  }
  // Looked at first, because AnswerRtsp() takes the message out of `received`.
  const bool play = StartsWith(peer.received, "PLAY ");
  if (!AnswerRtsp(peer, kH264Sdp)) return false;
  if (play) peer.received = kFrameDue;
  return true;
}

Peer* StartSession(Run& run, std::string_view sdp) {
  // Bounds the exchange for a client that does not get to PLAY. The caller then receives null.
  constexpr int kMaxRequests = 5;
  for (int request = 0; request < kMaxRequests; ++request) {
    Peer* peer = run.Await(" RTSP/1.0\r\n");
    if (!peer) break;
    const bool play = StartsWith(peer->received, "PLAY ");
    AnswerRtsp(*peer, sdp);
    run.Pass();
    if (play) return peer;
  }
  return nullptr;
}

// Sets by hand what the exchange with a camera would have established. The family must lie between
// 1 and 5, as it picks the model by index.
StartedDevice::StartedDevice(const sim::CameraOptions& camera, bool withAudio) : MovraDevice(1) {
  constexpr const char* kModels[kFamilies] = {"KTB-RQ1150", "KTB-RQ1130", "KTB-RQ1760",
                                              "KTB-RQ1560", "KTB-RQ1500"};
  Name = kModels[camera.family - 1];
  // The same cookie that CgiReply() hands out.
  queue.cookies.Set("session", "1");
  SetInputCount(1);
  SetTriggerInputCount(2);
  SetAudioCount(1);
  GetAudio(0)->SetEnabled(withAudio);
  Input().standard = camera.codec == sim::Codec::H264 ? CodecH264 : CodecJPEG;
  Input().framerate = 30;
  Input().footerSize = camera.family == 5 ? 32 : 48;
  GetPluginInstance()->SecondsPerConnect = 0;
}

}  // namespace movra::fuzz
