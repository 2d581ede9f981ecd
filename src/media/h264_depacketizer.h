#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "media/depacketizer.h"
#include "media/h264_units.h"

namespace movra {

// Turns the payloads of RFC 6184 into NAL units behind four-byte start codes. A frame's type comes
// from the slices it holds, in whichever packets they came. The parameter sets are held from
// whichever packet brings them, whole, aggregated or in fragments, and go once in front of a key
// frame, ahead of its first SEI or slice, where the frame lacks the camera's own of their kind.
// Sets that come behind a slice, or in front of one that does not begin its picture, are only held:
// between the slices of a picture they would begin another one. A set is held only from its own
// fragments, and only once all of them came. An SEI unit is also the frame's user data.
// A unit in which a camera can join others (see CanJoinH264Units), whole, aggregated or gathered
// from fragments, that holds start codes is taken as the units between them, each as if it had
// come alone, and a set among them only if it reads as one. In a unit of any other type, start
// codes are the unit's own bytes.
// `complete` says whether the frame can end with the last packet. Once it holds a slice it can,
// unless a fragmented unit is left unfinished; before that, access unit delimiters, SEI and
// parameter sets cannot end it, however they came.
// An IDR slice for which the frame would lack an SPS or a PPS, neither held nor carried, is
// refused, in whichever packets it comes, and the frame is then `damaged`.
class H264Depacketizer : public BaseDepacketizer {
 public:
  explicit H264Depacketizer(size_t frameBufferSize)
      : BaseDepacketizer(frameBufferSize, CodecH264), joinedFragments(frameBufferSize) {}

  void Reset() override;
  bool AddPacket(const RTPPacket& packet) override;
  bool StartsFrame(const RTPPacket& packet) const override;
  void SetupFromSDP(const SDPSession& sdp) override;
  std::string ToString() const override;

  // Two sets in Base64, an SPS and a PPS in either order. Any other number of sets is ignored, and
  // so is a part that is neither.
  void ParseSpropParameterSets(std::string_view value);

  // Each takes a NAL unit without a start code, and ignores one above 4 KiB. The SPS gives the
  // picture size. Neither changes the frame.
  void SetSPS(ByteSpan nal);
  void SetPPS(ByteSpan nal);

 private:
  // Each returns whether the packet can end a frame.
  bool AddPayload(ByteSpan payload);
  // One unit as it would come in a packet of its own.
  bool AddUnit(ByteSpan nal);
  bool AddAggregate(ByteSpan payload);
  bool AddAggregatedUnit(ByteSpan nal);
  bool AddFragment(ByteSpan payload);

  // Keeps a parameter set that the frame carries.
  void HoldUnit(ByteSpan nal);
  // Holds a whole set that came aggregated or in fragments, and writes it where it may stand.
  void TakeSet(ByteSpan nal);
  void AppendUnit(ByteSpan nal);
  // Writes the start code and the header of a unit whose body follows.
  void BeginUnit(uint8_t nalHeader, ByteSpan body);
  // The held sets that the frame lacks, where the key frame begins.
  void InsertParameterSets();
  // Of the frame so far.
  void RemoveCarriedSets();

  // Where in the frame the held sets would go: in front of all but an access unit delimiter.
  static constexpr size_t kNoUnitYet = SIZE_MAX;

  std::vector<uint8_t> sps;  // each with its start code; empty if not held
  std::vector<uint8_t> pps;
  uint8_t lastNalType = 0;
  // All that follows is about the frame, and Reset() forgets it.
  bool fragmentOpen = false;  // the frame ends in a unit whose last fragment is still to come
  bool sliceWritten = false;  // the frame holds a slice, in whichever packet it came
  bool carriesSps = false;    // the camera's own, written into the frame
  bool carriesPps = false;
  size_t setsOffset = kNoUnitYet;
  // Where the sets that the frame carries were written, each run of them from its first start code
  // to its end.
  struct WrittenSets {
    size_t begin;
    size_t end;
  };
  std::vector<WrittenSets> carriedSets;
  // Sets, and units in which a camera can join others, are taken once they came whole.
  H264JoinedUnitFragments joinedFragments;
};

}  // namespace movra
