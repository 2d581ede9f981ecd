#pragma once

#include <optional>
#include <utility>

#include "media/rtp_packet.h"
#include "net/base_socket.h"

namespace movra {

// The receiver's side of RTCP (RFC 3550) for one stream. Over UDP it is a bound socket. In an
// interleaved session it is never opened: the session feeds it and fetches its reports.
class RTCPSocket : public BaseSocket {
 public:
  // The instant that a sender report names, on both clocks.
  struct Reference {
    pt::datetime wallTime;
    uint32_t rtpTimestamp;
  };

  RTCPSocket(std::string host, uint16_t port, bool tcp);

  bool ServiceFdSets(const FdSets& sets) override;

  // Clears the statistics and draws a new SSRC.
  void Reset() override;

  // Starts in the read phase, so a failed open is not tried again by the socket itself.
  void Open() override;
  bool BuildSendData(MutableByteSpan out, size_t& length) override;
  bool HandleReceivedData(MutableByteSpan data, pt::datetime now) override;

  // For every packet of the stream, late ones and duplicates included.
  void UpdateReceptionStats(const RTPPacket& packet);

  // Every 2 s once packets flow.
  bool IsReportDue(time_t now) const;

  // A receiver report followed by a source description.
  bool BuildReport(MutableByteSpan out, size_t& length);
  bool BuildBye(MutableByteSpan out, size_t& length) const;

  // Gives the newest sender report once.
  std::optional<Reference> TakeReference() { return std::exchange(reference, std::nullopt); }

  int clockRate = 0;
  uint32_t remoteSsrc = 0;

 protected:
  void OnClosing() override;

 private:
  // RFC 3550 A.3 and A.8.
  struct Statistics {
    uint64_t received = 0;
    uint64_t baseSequence = UINT64_MAX;
    uint64_t highestSequence = 0;
    int64_t expectedPrior = 0;
    uint64_t receivedPrior = 0;
    uint32_t lastTransit = 0;
    uint32_t jitterScaled = 0;  // times 16
    time_t lastReportTime = 0;
    uint32_t lastSR = 0;  // the middle of its NTP timestamp
    std::optional<pt::datetime> srArrival;
  };

  Statistics statistics;
  std::optional<Reference> reference;
  std::string cname;
  uint32_t ownSsrc = 0;
};

}  // namespace movra
