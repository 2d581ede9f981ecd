/*
 * Collects packets under one mutex and answers questions with copies, so that a caller may go
 * through a result while another thread adds more. Packets come in through Add(), either called
 * directly or by the callback from Listen(). The questions about text end in Texts(), which takes
 * the lock itself; the mutex is not recursive, so a method must not hold it when it calls Texts().
 */
#include "support/host_recorder.h"

#include <algorithm>
#include <atomic>

namespace movra::test {
namespace {

// The recorder that the callback feeds, null for none. The last Listen() decides.
std::atomic<HostRecorder*> listener;

}  // namespace

// Gives up `listener` only if it still points here, so that the end of an older recorder does not
// cut off a newer one.
HostRecorder::~HostRecorder() {
  HostRecorder* self = this;
  listener.compare_exchange_strong(self, nullptr);
}

void HostRecorder::Add(const standin::Packet& packet) {
  const std::lock_guard lock(mutex);
  packets.push_back(packet);
}

void HostRecorder::Clear() {
  const std::lock_guard lock(mutex);
  packets.clear();
}

std::vector<standin::Packet> HostRecorder::Packets(std::optional<uint64_t> type) const {
  const std::lock_guard lock(mutex);
  std::vector<standin::Packet> found;
  for (const standin::Packet& packet : packets) {
    if (!type || packet.type == *type) found.push_back(packet);
  }
  return found;
}

std::vector<std::string> HostRecorder::Logs(std::optional<uint64_t> level) const {
  return Texts(standin::kPacketLog, {}, level);
}

std::vector<std::string> HostRecorder::Events(std::string_view containing) const {
  return Texts(standin::kPacketEvent, containing);
}

std::vector<std::string> HostRecorder::DevicesDocuments() const {
  return Texts(standin::kPacketDocument, "<Devices ");
}

std::string HostRecorder::LastDevicesDocument() const {
  const std::vector<std::string> documents = DevicesDocuments();
  return documents.empty() ? "" : documents.back();
}

bool HostRecorder::Logged(std::string_view text) const {
  return !Texts(standin::kPacketLog, text).empty();
}

size_t HostRecorder::Count(uint64_t type) const {
  const std::lock_guard lock(mutex);
  return std::count_if(packets.begin(), packets.end(),
                       [&](const standin::Packet& packet) { return packet.type == type; });
}

HostCallback HostRecorder::Listen() {
  listener = this;
  return [](HostPacket* record, void*) {
    // Loads the pointer once, so that the test for null and the call use the same value.
    if (HostRecorder* recorder = listener) recorder->Add(standin::ReadPacket(record));
    return 0;
  };
}

std::vector<std::string> HostRecorder::Texts(uint64_t type, std::string_view containing,
                                             std::optional<uint64_t> level) const {
  const std::lock_guard lock(mutex);
  std::vector<std::string> found;
  for (const standin::Packet& packet : packets) {
    // An empty `containing` is found in any data, so by default it filters nothing.
    if (packet.type == type && (!level || packet.level == *level) &&
        packet.data.find(containing) != std::string::npos) {
      found.push_back(packet.Text());
    }
  }
  return found;
}

}  // namespace movra::test
