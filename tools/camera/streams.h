#pragma once

#include <deque>

#include "tools/camera/camera.h"
#include "tools/camera/clip.h"

namespace movra::sim {

inline constexpr int kAudioPayloadType = 8;
inline constexpr int kVideoPayloadType = 96;
inline constexpr int kDataPayloadType = 98;

// What the streams of one camera play, and where they account for it.
struct Source {
  int family = 0;
  unsigned number = 0;  // Sets this camera's frames and key frames apart from its neighbours'.
  Motion motion = Motion::Periodic;
  bool record = false;
  std::shared_ptr<const Clip> h264;
  std::shared_ptr<const Clip> jpeg;
  std::shared_ptr<const std::string> audio;
  Counters counters;
  std::deque<SentStream> sentVideo;
  std::deque<SentStream> sentAudio;
};

// The frames of one medium on one connection. Times are Unix milliseconds of the camera's clock.
class Stream {
 public:
  virtual ~Stream() = default;

  // Appends the frames that have become due.
  void Send(int64_t now, std::string& out);
  // Leaves them out instead and returns how many video frames that were. Video goes on with a key
  // frame.
  uint64_t Skip(int64_t now);
  // What Fault::RepeatMarker sends in place of the frames that are due. Without `out` nothing goes,
  // as while the client does not read.
  virtual void Misbehave(int64_t now, std::string* out);

 protected:
  enum class Medium { Video, Audio };
  struct Rate {
    int frames;
    int milliseconds;
  };

  Stream(Source& source, Medium medium, Rate rate, int64_t now);

  // Appends frame `index`. When the source records, the result holds the frame's data too.
  virtual SentFrame Write(std::string& out) = 0;

  int64_t Time() const { return index * rate.milliseconds / rate.frames; }
  bool IsDue(int64_t now) const;
  const Picture& NextPicture(const Clip& clip);
  std::string Samples(int count) const;

  Source& source;
  const Rate rate;
  int64_t index;  // Counts frames from 1970.

 private:
  const Medium medium;
  size_t position = 0;  // In the clip.
  SentStream* sent = nullptr;
};

// These two also append the start of their HTTP reply.
std::unique_ptr<Stream> OpenJpegStream(Source& source, int fps, int64_t now, std::string& out);
std::unique_ptr<Stream> OpenHttpAudioStream(Source& source, int64_t now, std::string& out);

// RTP on the interleaved `channel`, with sender reports on the next one.
std::unique_ptr<Stream> OpenH264Stream(Source& source, int fps, int channel, int64_t now);
std::unique_ptr<Stream> OpenRtpAudioStream(Source& source, int channel, int64_t now);

}  // namespace movra::sim
