#pragma once

#include <functional>

#include "media/depacketizer.h"
#include "rtsp/packet_list.h"
#include "rtsp/rtcp_socket.h"
#include "rtsp/rtp_stream_state.h"

namespace movra {

// How long a stream may go without a frame.
inline constexpr int kFrameTimeoutSeconds = 15;

// Gets each finished frame, whose bytes are valid during the call. It must not close the stream.
using FrameSink = std::function<void(FrameInfo&)>;

// Receives one RTP stream, puts its packets in order and assembles its frames. Over UDP it is a
// bound socket. In an interleaved session it is never opened, and is fed through PushData().
//
// Video starts at a key frame, and starts again at one after any loss. With RTCP, no frame is given
// out before the first sender report has tied the stream to the wall clock.
class RTPSocket : public BaseSocket {
 public:
  RTPSocket(std::string host, uint16_t port, bool tcp, CodecId codec, size_t maxFrameSize);

  // Forgets the stream so far. The depacketizer's parameters and the link to `rtcp` stay.
  void Reset() override;

  // Starts in the read phase, so a failed open is not tried again by the socket itself.
  void Open() override;
  bool BuildSendData(MutableByteSpan out, size_t& length) override;

  // Takes one packet. False if it does not parse.
  bool HandleReceivedData(MutableByteSpan data, pt::datetime now) override;

  // Reads the datagrams that wait, and closes the socket if frames have stopped coming.
  bool ServiceFdSets(const FdSets& sets, const FrameSink& sink);
  using BaseSocket::ServiceFdSets;

  // HandleReceivedData(), and then every frame that the packet completes.
  bool PushData(MutableByteSpan data, pt::datetime now, const FrameSink& sink);

  void SetupFromSDP(const SDPSession& sdp);

  // The next complete frame, or a cleared one. Its bytes stay valid until ReleaseFrame().
  FrameInfo GetFrame();
  void ReleaseFrame();

  // `seconds` gets the time without a whole frame, counted as Silence counts.
  bool IsFrameTimedOut(int& seconds) const;

  const PacketList& Packets() const { return packets; }
  void DumpPackets() const;

  int clockRate = 0;
  uint32_t ssrc = 0;  // as announced; packets are not filtered by it
  // The camera's RTSP port, which the lines of an interleaved stream name, as it has no port of its
  // own. 0 over UDP, whose lines name `port`, the local RTP port.
  uint16_t sessionPort = 0;
  RTCPSocket* rtcp = nullptr;  // not owned; closed and unlinked when this socket closes

  // Told of each whole video frame that is dropped while the stream waits for its key frame. It
  // shows as well as a frame handed on that the camera is sending.
  std::function<void()> onFrameWithheld;

 protected:
  void OnClosing() override;

 private:
  // The packets at the front of the list that make up a frame, and how many are missing.
  struct FrameExtent {
    size_t count = 0;
    uint64_t holes = 0;
  };

  // All that Reset() forgets.
  struct Stream {
    SequenceExtender sequence;
    WallClockMapping wallClock;
    uint64_t nextSequence = 0;  // follows the last packet taken or dropped
    bool contiguous = false;    // the next frame must begin at nextSequence
    bool atFrameStart = false;  // nothing of the frame that comes next has been missed
    bool keyFrameSeen = false;
    uint8_t keyFramesWithoutSets = 0;  // refused for want of parameter sets, counted up to 2
    bool lastMarker = false;           // the newest packet to join the list ended a frame
    pt::datetime lastArrival = pt::now();
    uint32_t lastInterarrival = 0;
  };

  void Stamp(RTPPacket& packet);
  void DeliverFrames(const FrameSink& sink);
  std::optional<FrameExtent> FindFrame() const;
  void DropFrameWithGap(uint64_t holes);
  FrameInfo TakeVideoFrame(size_t count);
  FrameInfo TakeAudioFrame();
  FrameInfo FinishFrame(pt::datetime captureTime);
  void RemoveFirstPacket();
  void AwaitKeyFrame();
  void NoteWithheldFrame();
  int LoggedPort() const { return sessionPort != 0 ? sessionPort : port; }

  const CodecId codec;
  const size_t maxFrameSize;
  std::unique_ptr<BaseDepacketizer> depacketizer;  // null for a codec without one
  int payloadType = -1;
  int dataPayloadType = -1;  // of the metadata that travels inside a video stream
  PacketList packets;
  Stream stream;
  Silence sinceWholeFrame;
};

}  // namespace movra
