#pragma once

#include <gmock/gmock.h>

#include <functional>

#include "camera/device.h"
#include "manager/manager.h"
#include "support/host_recorder.h"
#include "support/temp_directory.h"
#include "support/test_clock.h"
#include "support/xml_query.h"
#include "tools/camera/camera.h"

namespace movra::test {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// Request lines are written without their usual start, "GET /cgi-bin/".
inline const std::string kAskModel = "cam_set.cgi?status=1";
inline const std::string kAskPicture = "camera_quality.cgi?status=1";
inline const std::string kAskStream = "codec_stream.cgi?status=1";
inline const std::string kAskNet = "net.cgi?status=1";
inline const std::string kAskMask = "p_mask.cgi?status=1";
inline const std::string kAskMotion = "motion.cgi?status=1";
inline const std::string kSetClock =
    "clock_set.cgi?status=1&html_set=1&timezone=26&clock_adjust=1&sync_hour=0&sync_min=0"
    "&summer_time=0&ntp_svr_name=";

inline const std::string kChannel = "Codec/Encoder/Channel";

// Parts of a Device element.
std::string InputXml(const std::string& attributes, const std::string& children = "");
std::string ChannelXml(const std::string& attributes, const std::string& children = "");
std::string AudioChannelXml(const std::string& attributes);

// The plug-in, on a clock that stands still, with a simulated camera as its device 1. A wait that
// does not end throws std::runtime_error.
class Rig {
 public:
  // Goes through the start-up, and chooses the options' codec where that is left to the host.
  explicit Rig(const sim::CameraOptions& options = {});
  ~Rig();

  // These two take the content of the Device element. They and the next two run until the device
  // has nothing left to send, and return the CGI requests that the camera has got meanwhile.
  Lines Configure(const std::string& content, const std::string& attributes = "");
  Lines Command(const std::string& content);
  Lines SetNtpServer(const std::string& name);
  Lines Settle();

  // The same documents, without a pass.
  void PostConfiguration(const std::string& content, const std::string& attributes = "");
  void PostCommand(const std::string& content);

  // A new manager, which knows only the configuration file.
  void Restart();

  void Run(int passes);
  void RunUntil(const std::function<bool()>& done);
  void AwaitVideo();

  // Since the last call; stream requests are left out.
  Lines TakeRequests();

  // An attribute or an element of the device in the latest devices document.
  std::string Status(const std::string& path) const;
  Lines StatusValues(const std::string& path) const;

  MovraDevice& Device() const { return static_cast<MovraDevice&>(*manager->GetDevice(1)); }
  MovraInput& Input() const { return *Device().GetMovraInput(0); }

  TempDirectory directory;
  TestClock clock;
  HostRecorder recorder;
  sim::Camera camera;
  std::optional<ipManager> manager;
};

// A device without a camera: the test gives it replies and reads its queue.
class OfflineDevice : public MovraDevice {
 public:
  // With a model name, it starts as if that camera, NTSC and with audio, had identified itself.
  explicit OfflineDevice(const std::string& model = "");

  // All that a model reply needs, apart from the name.
  static const std::string kModelKeys;

  // `keys` is as in "a=1&b=2". Of two values for one key, the first counts.
  Handled Reply(MovraRequestKind kind, const std::string& keys);
  Handled RawReply(MovraRequestKind kind, const std::string& type, const std::string& body);

  Lines TakeQueued();
  MovraInput& Input() const { return *GetMovraInput(0); }

  using MovraDevice::queue;
};

// Bytes that are zero but for the given runs.
std::string Block(size_t size, const std::map<size_t, std::vector<int>>& runs = {});

class ScriptedServer;

// Four bytes in network order.
std::string Word(uint32_t value);

// An RTP or RTCP packet as it comes in the RTSP connection, on the given channel.
std::string Interleaved(char channel, const std::string& packet);

// The camera's sender report on channel 1 that puts RTP timestamp 0 at the test clock's start.
std::string FirstSenderReport();

// Answers the input's H.264 session on `server` as a camera that plays interleaved, video on
// channels 0 and 1, with the parameter sets in its SDP, until it plays.
bool PlayAsH264Camera(MovraInput& input, ScriptedServer& server);

inline int64_t UnixMilliseconds(const standin::Packet& frame) {
  return frame.seconds * 1000 + frame.milliseconds;
}

inline constexpr int64_t kNow = TestClock::kStart * 1000;
inline constexpr int64_t kCameraSecond = 1'735'787'045'000;  // 2025-01-02 03:04:05 UTC

}  // namespace movra::test
