#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "tools/host/packet.h"

class TiXmlElement;

namespace movra::standin {

// Tells on standard output what the plug-in reports, and records each channel's frames in a file
// in the working directory.
class Monitor {
 public:
  explicit Monitor(bool verbose) : verbose(verbose) {}

  // May be called from any thread. Frames need not be copied.
  void OnPacket(const Packet& packet);

  // Closes and names the recordings. False if one of them could not be written in full.
  bool Finish();

 private:
  struct Recording {
    std::ofstream file;
    uint64_t frames = 0;
  };

  void OnLog(const Packet& packet) const;
  void OnDocument(const Packet& packet);
  void OnStatus(const TiXmlElement& device);
  void OnFrame(const Packet& packet);

  const bool verbose;
  std::mutex mutex;
  std::map<std::string, std::string> identities;  // By device number.
  std::map<uint64_t, uint32_t> sampleRates;       // By channel address.
  std::map<std::string, Recording> recordings;    // By file name.
};

}  // namespace movra::standin
