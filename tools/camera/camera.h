#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace movra::sim {

enum class Codec { Jpeg, H264 };
enum class CameraType { ZoomOnly = 0, Ptz = 1, Fixed = 2 };

// Periodic reports motion in every odd second of the camera's clock.
enum class Motion { Periodic, Off, On };

enum class Fault {
  None,
  Reset,           // Resets every connection, open or new.
  Stall,           // Keeps and accepts connections, but answers nothing and sends nothing.
  Trickle,         // Sends the right bytes, too slowly to finish a frame (ten a second).
  Garbage,         // Sends noise on every connection, and closes those when the fault ends.
  RefusePassword,  // Drops its connections and answers every request with 401.
  Reboot,          // Drops its connections and its session, and refuses new connections.
  // Sends, in place of H.264 frames, 16383 fragments of one picture that never ends and then the
  // last of them again and again with the marker bit set, 0.65 MB a second. Other streams pause.
  RepeatMarker,
};

struct CameraOptions {
  int family = 1;  // 1 to 5
  bool pal = false;
  // The codec that families 1, 3 and 4 report. Families 2 and 5 leave the choice to the client.
  Codec codec = Codec::Jpeg;
  // By default that of the family's model: 1 and 2 are fixed, 3 is PTZ, 4 and 5 zoom only.
  std::optional<CameraType> type;
  bool audio = true;
  std::string user = "admin";
  std::string password = "secret";  // Empty lets everybody in.
  std::string address = "127.0.0.1";
  std::map<std::string, std::string> settings;  // Applied like SetSetting().
  Motion motion = Motion::Periodic;
  // How far the camera's clock is ahead, which tells a capture time from an arrival time.
  std::chrono::milliseconds clockOffset{0};
  // Keeps every frame for SentVideo() and SentAudio(), so memory grows while the camera streams.
  bool record = false;
  // Files played in a loop, whatever size and quality are set; empty for the built-in ones
  // (640x360). Annex B with one slice per picture and no B-frames; JPEG images back to back; raw
  // A-law at 8 kHz.
  std::string h264Clip;
  std::string jpegClip;
  std::string audioClip;
};

struct Request {
  std::string method;
  std::string target;
  std::string body;
  bool onRtspPort = false;

  // "METHOD target", and " body" when there is one.
  std::string ToString() const;
};

struct SentFrame {
  // A JPEG image without its footer; an H.264 access unit with four-byte start codes and the
  // parameter sets in front of an IDR picture; or A-law samples.
  std::string data;
  int64_t time = 0;  // Unix milliseconds, exactly as the camera data or sender report gives them.
  uint32_t rtpTimestamp = 0;
  bool key = false;
  bool motion = false;
};

// The frames of one connection, in order.
using SentStream = std::vector<SentFrame>;

struct Counters {
  uint64_t streamsOpened = 0;  // Video streams, like the two frame counts.
  uint64_t framesSent = 0;     // Counted when queued on the connection.
  uint64_t framesDropped = 0;  // Left out because the client did not read.
  // Of Fault::RepeatMarker's packets, counted when queued. None go while the client does not read.
  uint64_t floodBytes = 0;
  uint64_t receiverReports = 0;
  uint64_t openConnections = 0;
};

class Server;
class Worker;

// A simulated camera that serves on two ports of the system's choice for as long as it lives. One
// background thread serves all cameras of the process, with their key frames staggered. Every
// member may be called from any thread.
class Camera {
 public:
  // Throws std::exception for a bad option, an unusable clip or a failure to listen.
  explicit Camera(const CameraOptions& options = {});
  ~Camera();
  Camera(const Camera&) = delete;
  Camera& operator=(const Camera&) = delete;

  const CameraOptions& Options() const;
  uint16_t HttpPort() const;
  uint16_t RtspPort() const;

  // Settings go by the keys of the status replies, and a key that this camera does not have throws
  // std::invalid_argument. SetSetting() stores any text unchecked and changes no other key;
  // HideSetting() leaves the key out of the replies until it is set again.
  std::string Setting(const std::string& key) const;
  void SetSetting(const std::string& key, const std::string& value);
  void HideSetting(const std::string& key);

  bool Relay(int index) const;

  // The session's cookie as "name=value". A CGI request without a cookie is served and handed this
  // one; the HTTP streams need it.
  std::string Cookie() const;
  // From now on the old cookie gets an HTML page. Running streams go on.
  void ExpireSession();

  void SetMotion(Motion motion);
  void SetFault(Fault fault);

  // The latest 1000 requests, oldest first, refused ones included. TakeRequests() also forgets
  // them.
  std::vector<Request> Requests() const;
  std::vector<Request> TakeRequests();

  // One entry for each stream opened so far. Empty without CameraOptions::record.
  std::vector<SentStream> SentVideo() const;
  std::vector<SentStream> SentAudio() const;

  Counters Count() const;

 private:
  std::shared_ptr<Worker> worker;
  std::unique_ptr<Server> server;
};

}  // namespace movra::sim
