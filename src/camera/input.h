#pragma once

#include "camera/audio_socket.h"
#include "camera/frame_events.h"
#include "camera/motion_codec.h"
#include "camera/response_map.h"
#include "camera/video_tables.h"
#include "rtsp/rtsp_input.h"

namespace movra {

enum class VideoSystem { NotReported = 0, NTSC = 1, PAL = 2 };

// The video input of a camera. With `standard` JPEG it reads a multipart HTTP stream on the
// session's own connection, with the audio on a second one; with H.264 it runs an RTSP session.
class MovraInput : public RTSPInput {
 public:
  MovraInput(uint32_t channel, BaseDevice& device);

  int FillFdSets(FdSets& sets) override;
  bool ServiceFdSets(const FdSets& sets) override;

  // Opens nothing during the delay below, nor a JPEG stream without a session cookie.
  void Open() override;
  bool BuildSendData(MutableByteSpan out, size_t& length) override;
  bool HandleReceivedData(MutableByteSpan data, pt::datetime now) override;

  void OnFrame(const FrameInfo& frame, bool moving) override;

  // Keeps the input closed for as long as the camera needs to take a new stream setting.
  void DelayReconnect();

  // Each reads a codec_stream reply into the settings and adds the sizes and rates on offer. False
  // after a log line; what was read up to then stays.
  bool ParseVideoConfigFamily134(const MovraResponseMap& reply);
  bool ParseVideoConfigFamily2(const MovraResponseMap& reply);
  bool ParseVideoConfigFamily5(const MovraResponseMap& reply);

  // Each replaces the motion model with that of a motion reply. False after a log line.
  bool ParseMotionMask(const MovraResponseMap& reply);
  bool ParseMotionWindows(const MovraResponseMap& reply);
  bool ParseMotionWindowsFamily5(const MovraResponseMap& reply);

  // The camera does not crop, so its current size is also that of the sensor.
  void TakeSize(PictureSize size);

  // The camera's settings take every other codec for H.264, and every other system for PAL.
  bool IsJpeg() const { return standard == CodecJPEG; }
  bool IsNtsc() const { return videoSystem == VideoSystem::NTSC; }

  int aspect = -1;  // the camera's aspect_ratio code
  VideoSystem videoSystem = VideoSystem::NotReported;
  int footerSize = 0;  // bytes of camera data behind each JPEG image
  HTTPCookieJar cookies;

 protected:
  void OnClosing() override;
  void OnVideoFrame(FrameInfo& frame) override;
  void OnAudioFrame(FrameInfo& frame) override;
  void OnVideoFrameWithheld() override;

 private:
  // The current settings of one codec.
  struct CodecSettings {
    PictureSize size;
    int rateCode = 0;
    int qualityCode = 0;
  };

  // The times of Family2's H.264 frames, which come from our clock at each key frame and from the
  // RTP clock in between. It lasts across connections, so that times never run backwards.
  struct Retiming {
    pt::datetime Next(const FrameInfo& frame, int framerate);

    uint32_t firstRtpTimestamp = 0;
    pt::datetime timeBase = 0;  // of the last key frame
    pt::datetime lastFrameTime = 0;
    int64_t catchUp = 0;  // milliseconds ahead of our clock that are still to be absorbed
    int64_t catchUpStep = 0;
  };

  MovraFamily Family() const { return GetMovraFamily(device.Name); }
  AudioBase* EnabledAudio() const;
  bool DrivesAudioSocket();
  void OpenJpegStream();
  void OpenAudio(const AudioBase& audio);
  void ReopenAudioWhenDue();
  void CloseIfFramesStopped();
  void DeliverWithEvents(const FrameInfo& frame, const MovraFrameEvents& events);

  bool BuildJpegRequest(MutableByteSpan out, size_t& length) const;
  bool HandleJpegData(MutableByteSpan data, pt::datetime now);

  // Returns the bytes consumed.
  size_t ParseMultipart(MutableByteSpan data, pt::datetime now);
  static size_t FindBytes(ByteSpan data, std::string_view pattern, size_t from = 0) {
    return movra::FindBytes(data, pattern, from);
  }
  bool HandleImage(MutableByteSpan part, pt::datetime now);

  void TakeAspect(int code, const MovraResponseMap& reply);
  bool ReadCodecSettings(const MovraResponseMap& reply, CodecSettings& settings) const;
  void Offer(SizeList sizes, const RateTable& rates);
  void TakeSettings(const CodecSettings& settings, SizeList sizes, const RateTable& rates);

  bool ReadMotionWindows(const MovraResponseMap& reply, WindowNumbering numbering);
  void AddCameraMotionWindow(int y1, int x1, int x2, int y2, int sensitivity, int on);

  // Logs the text as an error. Returns false.
  bool Refuse(const char* text) const;

  // Fixed when the connection opens: `standard` can change before it closes.
  bool jpegTransport = false;
  bool inStream = false;     // the first multipart boundary has passed
  bool pageNoticed = false;  // an HTML page came in place of the stream
  time_t reconnectStamp = 0;
  Silence sinceFrame;  // the last whole frame, or the open before one
  MovraHTTPAudioSocket audioSocket;
  Retiming retiming;
};

}  // namespace movra
