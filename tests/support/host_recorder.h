#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/packets.h"
#include "support/pump.h"
#include "tools/host/host.h"

namespace movra::test {

// Keeps a copy of every packet that the plug-in sends. Any thread may use it.
class HostRecorder {
 public:
  ~HostRecorder();

  // Becomes the linked-in plug-in's callback, for as long as it lives.
  void Install() { SetHostCallback(Listen()); }

  // The other way to feed it. The recorder must outlive the standin::Host.
  standin::Host::Handler Handler() {
    return [this](const standin::Packet& packet) { Add(packet); };
  }

  void Add(const standin::Packet& packet);
  void Clear();

  // All in the order of arrival.
  std::vector<standin::Packet> Packets(std::optional<uint64_t> type = {}) const;
  std::vector<standin::Packet> VideoFrames() const { return Packets(standin::kPacketVideo); }
  std::vector<standin::Packet> AudioFrames() const { return Packets(standin::kPacketAudio); }
  std::vector<std::string> Logs(std::optional<uint64_t> level = {}) const;
  std::vector<std::string> Events(std::string_view containing = {}) const;
  std::vector<std::string> DevicesDocuments() const;

  // Empty if none has come.
  std::string LastDevicesDocument() const;

  // Whether a log line of any level contains `text`.
  bool Logged(std::string_view text) const;

  size_t Count(uint64_t type) const;

  // For packets from another thread. False if the deadline passes first.
  template <typename Predicate>
  [[nodiscard]] bool WaitFor(Predicate done) const {
    return WaitUntil(done);
  }

 private:
  HostCallback Listen();
  std::vector<std::string> Texts(uint64_t type, std::string_view containing,
                                 std::optional<uint64_t> level = {}) const;

  mutable std::mutex mutex;
  std::vector<standin::Packet> packets;
};

}  // namespace movra::test
