#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "media/frame.h"
#include "media/rtp_packet.h"
#include "media/sdp.h"
#include "platform/bytes.h"
#include "platform/pooled_buffer.h"

namespace movra {

// Rebuilds one coded frame from the packets that carry it, given in sequence order. The caller
// calls Reset() after each frame, and also when `damaged` is set or `frameLength` passes what it
// will accept: the frame grows for as long as packets are added.
class BaseDepacketizer {
 public:
  virtual ~BaseDepacketizer() = default;

  // Forgets the frame and its user data. What was learnt about the stream stays.
  virtual void Reset();

  // Returns `complete`, or false for a packet that it rejects.
  virtual bool AddPacket(const RTPPacket& packet) = 0;

  // Whether the packet can be the first of a frame. For use where the one before it is unknown.
  virtual bool StartsFrame(const RTPPacket&) const { return true; }

  // Takes the codec's parameters from the session description.
  virtual void SetupFromSDP(const SDPSession&) {}

  // For diagnostics.
  virtual std::string ToString() const;

  // Both stay valid until the next call that is not const.
  MutableByteSpan Frame() {
    return frameLength == 0 ? MutableByteSpan() : frameBuffer.Bytes().first(frameLength);
  }
  ByteSpan UserData() const { return userData; }

  // Replaces the frame's side data with a copy of `data`.
  void SetUserData(ByteSpan data) { Store(userData, data); }

  bool complete = false;  // the last packet finished a frame

  // The frame cannot become complete: a fragment came whose start was not seen, a unit was refused,
  // or memory ran out.
  bool damaged = false;
  bool parametersMissing = false;  // a unit was refused because the stream's parameters are unknown
  // False for a frame that starts in the middle of its picture, as one can where a camera ends a
  // frame with every slice. Typed as its slices are, it still cannot begin a stream.
  bool beginsPicture = true;

  FrameType frameType = FrameUnknown;
  size_t frameLength = 0;
  const CodecId codec;
  uint32_t width = 0;  // 0 until the stream gives it
  uint32_t height = 0;

 protected:
  BaseDepacketizer(size_t frameBufferSize, CodecId codec)
      : codec(codec), frameBuffer(frameBufferSize) {}

  // Makes room for a frame of `size` bytes, which may move the frame. False if it is damaged.
  bool Reserve(size_t size);

  // Does nothing to a damaged frame. `data` must not be a part of the frame.
  void AppendData(ByteSpan data);
  // Puts `data` at `offset`, which must not be past the end, and moves what was there behind it.
  void InsertData(size_t offset, ByteSpan data);

  // Sets and returns `complete`.
  bool SetComplete(bool ended) { return complete = ended && !damaged; }

  // Replaces `kept` with `prefix` and `data`, reusing its memory. Empties it if memory runs out.
  static void Store(std::vector<uint8_t>& kept, ByteSpan data, ByteSpan prefix = {});

  static size_t FindPattern(ByteSpan data, std::string_view pattern, size_t from = 0) {
    return FindBytes(data, pattern, from);
  }

 private:
  PooledBuffer frameBuffer;
  std::vector<uint8_t> userData;
};

// Every packet with a payload is one frame.
class AudioDepacketizer : public BaseDepacketizer {
 public:
  AudioDepacketizer(size_t frameBufferSize, CodecId codec)
      : BaseDepacketizer(frameBufferSize, codec) {}

  bool AddPacket(const RTPPacket& packet) override;
};

// Null for a codec without a depacketizer.
std::unique_ptr<BaseDepacketizer> CreateDepacketizer(CodecId codec, size_t maxFrameSize);

}  // namespace movra
