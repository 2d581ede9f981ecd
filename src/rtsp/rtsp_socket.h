#pragma once

#include <array>

#include "rtsp/connection_info.h"
#include "rtsp/media_channel.h"
#include "rtsp/message.h"

namespace movra {

enum class RTSPState { Options, Describe, SetupVideo, SetupAudio, Play, Playing, Teardown };

// The RTSP client (RFC 2326) of one video input: OPTIONS, DESCRIBE, SETUP for each track and PLAY,
// then media, interleaved or over UDP, until it closes with TEARDOWN. Every request carries Basic
// authorization. There is no keep-alive. Any failure, a 200 reply that cannot be used as well,
// closes the session after a log line, and the owner's pacing decides when to try again: asking
// again at once would only get the same answer.
class RTSPSocket : public BaseSocket {
 public:
  RTSPSocket(std::string host, uint16_t port, std::string user, std::string password);

  // Ends an open session in good order, without calling a derived class.
  ~RTSPSocket() override;

  // Opens the connection and starts a session.
  virtual void Connect(const RTSPConnectionInfo* info);

  // While playing over UDP, this closes the session if it finds a media channel closed.
  virtual bool IsConnected();

  int FillFdSets(FdSets& sets) override;
  bool ServiceFdSets(const FdSets& sets) override;
  void Reset() override;
  bool BuildSendData(MutableByteSpan out, size_t& length) override;
  bool HandleReceivedData(MutableByteSpan data, pt::datetime now) override;

  static RTSPMethod GetRequestForState(RTSPState state);
  static const char* GetMethodName(RTSPMethod method) { return movra::GetMethodName(method); }
  RTSPState GetState() const { return state; }

 protected:
  void OnClosing() override;

  // Each gets every finished frame, whose bytes are valid during the call.
  virtual void OnVideoFrame(FrameInfo&) {}
  virtual void OnAudioFrame(FrameInfo&) {}

  // For each whole video frame that is dropped while the stream waits for its key frame.
  virtual void OnVideoFrameWithheld() {}

  // Called after a usable DESCRIBE reply. False closes the session.
  virtual bool OnSDP(const SDPSession&) { return true; }

 private:
  struct Track {
    const char* name;   // for log lines
    const char* title;  // the same, capitalised
    uint16_t interleavedChannel;
    FrameSink sink;
    std::unique_ptr<MediaChannel> channel;  // null if the session has no such track
  };

  std::array<Track*, 2> Tracks() { return {&video, &audio}; }

  // The track that the current state sets up, or null.
  Track* TrackInSetup();

  // While playing over UDP the connection stays open, but is neither selected nor read.
  bool NeedsRTSPConnection() const { return options.useTCP || state != RTSPState::Playing; }

  // Empty, after a log line, if there is nothing to send.
  std::string BuildRequest();
  bool BuildRequestData(MutableByteSpan out, size_t& length);
  std::string BuildTransportHeader(const MediaChannel& channel) const;

  bool HandleRTSPResponse(ByteSpan data);
  bool Advance(const CRTSPResponse& reply);
  bool HandleDescribeResponse(const CRTSPResponse& reply);
  bool CreateChannel(Track& track, CodecId codec);
  bool HandleSetupResponse(const CRTSPResponse& reply, MediaChannel& channel);

  bool HandleInterleavedData(MutableByteSpan data, pt::datetime now);
  bool RouteInterleaved(uint8_t number, MutableByteSpan packet, pt::datetime now);

  // Puts the reports that are due behind those not yet sent. False if one cannot be built.
  bool QueueReports();
  bool BuildInterleavedRTCP(MediaChannel& channel, MutableByteSpan out, size_t& length);
  void SendReports();
  uint16_t InChannelOrder(uint16_t length) const;

  Track video{"video", "Video", 0, [this](FrameInfo& frame) { OnVideoFrame(frame); }};
  Track audio{"audio", "Audio", 2, [this](FrameInfo& frame) { OnAudioFrame(frame); }};
  RTSPState state = RTSPState::Options;
  RTSPConnectionInfo options;
  SDPSession sdp;
  uint32_t cseq = 1;
  std::string session;  // empty while none is held

  // Not the same as !options.useTCP, which the server's answer can change.
  bool holdsPorts = false;

  // Interleaved receiver reports, which have a buffer of their own: the stream is read on while
  // they wait to be sent.
  std::vector<uint8_t> unsentReports;
};

}  // namespace movra
