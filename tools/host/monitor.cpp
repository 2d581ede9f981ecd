/*
 * Turns the plug-in's packets into printed lines and recording files. Frames are appended to a
 * file named after their camera and input, opened when the first one arrives; logs are printed by
 * level, and XML documents are searched for events and camera details. Status documents also
 * supply the sample rates that audio files need in their headers, so their order relative to the
 * first audio frame matters. Finish() closes every file and tells whether all were written.
 */
#include "tools/host/monitor.h"

#include <arpa/inet.h>
#include <tinyxml.h>

#include <filesystem>
#include <initializer_list>
#include <iostream>
#include <utility>
#include <vector>

namespace movra::standin {
namespace {

constexpr int kFirstAudioChannel = 16;
constexpr uint32_t kDefaultSampleRate = 8000;

using Elements = std::vector<const TiXmlElement*>;

// Every element that `path` leads to from `parent`.
Elements Find(const TiXmlNode& parent, std::initializer_list<const char*> path) {
  Elements found;
  std::vector<const TiXmlNode*> nodes{&parent};
  for (const char* name : path) {
    // Each name goes one level deeper from everything found so far. The result therefore holds
    // elements of the last level alone, and a level without a match leaves it empty.
    found.clear();
    for (const TiXmlNode* node : nodes) {
      for (auto* e = node->FirstChildElement(name); e; e = e->NextSiblingElement(name)) {
        found.push_back(e);
      }
    }
    nodes.assign(found.begin(), found.end());
  }
  return found;
}

std::string Attribute(const TiXmlElement& element, const char* name) {
  const char* value = element.Attribute(name);
  return value ? value : "";
}

void Say(const TiXmlElement& device, const std::string& text) {
  std::cout << "camera " << Attribute(device, "Number") << ": " << text << std::endl;
}

void OnEvent(const TiXmlElement& device) {
  for (auto* channel : Find(device, {"Codec", "Encoder", "Channel"})) {
    // Only "0" means off, here and below. A missing attribute comes back empty and so counts as
    // on.
    Say(device, Attribute(*channel, "Connected") == "0" ? "video loss" : "video connected");
  }
  for (auto* input : Find(device, {"Video", "Input"})) {
    Say(device, Attribute(*input, "Motion") == "0" ? "motion ended" : "motion started");
  }
  for (auto* relay : Find(device, {"Trigger", "Output"})) {
    const bool off = Attribute(*relay, "Alarm") == "0";
    Say(device, "relay " + Attribute(*relay, "Number") + (off ? " off" : " on"));
  }
}

std::string FileName(const Packet& frame) {
  const bool audio = frame.type == kPacketAudio;
  std::string name = "camera" + std::to_string(frame.Device());
  // Audio channel 17 is input 1 and gives camera3-1.au for device 3. Input 0 gets no suffix.
  const int input = frame.Channel() - (audio ? kFirstAudioChannel : 0);
  if (input != 0) name += "-" + std::to_string(input);
  if (audio) return name + ".au";
  if (frame.format == kFormatH264) return name + ".h264";
  return name + (frame.format == kFormatMpeg4 ? ".m4v" : ".mjpeg");
}

// An AU header may leave the length open, so the file plays however the recording ends.
void WriteAuHeader(std::ostream& file, uint32_t sampleRate) {
  constexpr uint32_t kMagic = 0x2E736E64;
  constexpr uint32_t kDataOffset = 32;
  constexpr uint32_t kUnknownLength = 0xFFFFFFFF;
  constexpr uint32_t kMuLaw = 1;
  constexpr uint32_t kMono = 1;
  // The two words not listed stay zero and fill the header up to 32 bytes. All are converted below
  // because the format is big-endian.
  uint32_t header[kDataOffset / 4] = {kMagic, kDataOffset, kUnknownLength,
                                      kMuLaw, sampleRate,  kMono};
  for (uint32_t& word : header) word = htonl(word);
  file.write(reinterpret_cast<const char*>(header), sizeof header);
}

}  // namespace

void Monitor::OnPacket(const Packet& packet) {
  // Packets may come on different threads. The lock guards the maps and files and keeps printed
  // lines whole.
  const std::lock_guard lock(mutex);
  if (packet.IsFrame()) OnFrame(packet);
  if (packet.type == kPacketLog) OnLog(packet);
  if (packet.type == kPacketDocument || packet.type == kPacketEvent) OnDocument(packet);
}

bool Monitor::Finish() {
  const std::lock_guard lock(mutex);
  bool complete = true;
  for (auto& [name, recording] : recordings) {
    const std::string path = std::filesystem::absolute(name);
    recording.file.close();
    // One check covers a failed open, earlier failed writes and the final flush, as the stream
    // keeps its error state.
    if (recording.file) {
      std::cout << "recorded " << path << " (" << recording.frames << " frames)" << std::endl;
    } else {
      std::cerr << "movra-host: cannot write " << path << std::endl;
      complete = false;
    }
  }
  if (recordings.empty()) std::cout << "nothing was recorded" << std::endl;
  return complete;
}

void Monitor::OnLog(const Packet& packet) const {
  if (packet.level < kLogInfo && !verbose) return;
  const char* level = packet.level >= kLogCritical  ? "critical"
                      : packet.level >= kLogError   ? "error"
                      : packet.level >= kLogWarning ? "warning"
                      : packet.level >= kLogInfo    ? "info"
                                                    : "debug";
  std::cout << level << ": " << packet.Text() << std::endl;
}

void Monitor::OnDocument(const Packet& packet) {
  TiXmlDocument document;
  // Names and passwords are any bytes, not always UTF-8.
  document.Parse(packet.data.c_str(), nullptr, TIXML_ENCODING_LEGACY);
  for (auto* device : Find(document, {"nDVR", "Devices", "Device"})) {
    if (packet.type == kPacketEvent) {
      OnEvent(*device);
    } else {
      OnStatus(*device);
    }
  }
}

void Monitor::OnStatus(const TiXmlElement& device) {
  for (auto* channel : Find(device, {"Codec", "Encoder", "AudioChannel"})) {
    unsigned address = 0;
    unsigned rate = 0;
    channel->QueryUnsignedAttribute("ID", &address);
    channel->QueryUnsignedAttribute("SampleRate", &rate);
    // Zero stands for a missing rate and leaves an earlier one in place. A rate has to arrive
    // before the channel's first audio frame, because the file's header is written only then.
    if (rate != 0) sampleRates[address] = rate;
  }

  const std::string model = Attribute(device, "Name");
  const std::string identity = model + ", serial " + Attribute(device, "Serial") + ", firmware " +
                               Attribute(device, "Firmware");
  // Stored even when the name is empty, so a camera that loses its identity and regains it is
  // announced again, while a repeated status is not.
  const std::string before = std::exchange(identities[Attribute(device, "Number")], identity);
  if (!model.empty() && identity != before) Say(device, "identified as " + identity);
}

void Monitor::OnFrame(const Packet& packet) {
  const std::string name = FileName(packet);
  Recording& recording = recordings[name];
  // The first frame opens the file, which also empties one left by an earlier run. If that fails,
  // frames are still counted and Finish() reports the file.
  if (recording.frames++ == 0) {
    recording.file.open(name, std::ios::binary);
    if (packet.type == kPacketAudio) {
      const auto rate = sampleRates.find(packet.address);
      WriteAuHeader(recording.file, rate == sampleRates.end() ? kDefaultSampleRate : rate->second);
    }
  }
  recording.file << packet.View();
}

}  // namespace movra::standin
