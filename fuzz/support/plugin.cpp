/*
 * Runs the whole plug-in for one input, with the test playing both the host and the camera. The
 * constructor takes the camera from the script, removes the files that an earlier run left and
 * sets a pass to handle the manager's messages and then poll it. Post and PostStep hand over host
 * messages, Settle lets the camera answer until nothing is asked any more, and CheckSavedFile
 * compares the saved configuration with the devices in memory.
 */
#include "fuzz/support/plugin.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "tests/support/temp_directory.h"
#include "xml/safe_file.h"

// Waiting for the disk would take most of a run.
extern "C" int __wrap_fsync(int) { return 0; }

namespace movra::fuzz {
namespace {

sim::CameraOptions ChooseOptions(Script& script) {
  sim::CameraOptions options = ChooseCamera(script);
  options.pal = script.Flag();
  if (script.Flag()) options.settings["motion_sw"] = "2";
  return options;
}

}  // namespace

// The options are built from the script before the settings, which are made from them, so the
// order of these members in the class matters.
Plugin::Plugin(Run& run) : run(run), options(ChooseOptions(run.script)), settings(options, 554) {
  const std::string file = GetPluginInstance()->GetConfigFileName();
  // One directory serves all runs of the process, so what one run saved has to be removed before
  // the next.
  static const test::TempDirectory directory;
  std::remove(file.c_str());
  std::remove((file + ".pending").c_str());
  // A damaged file is copied aside at every start, and would fill the directory.
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    if (entry.path().filename().string().starts_with(file + ".damaged-")) {
      std::filesystem::remove(entry.path());
    }
  }
  run.onPass = [this] {
    manager.processmsgs();
    manager.Poll();
  };
}

void Plugin::Post(MsgId id, std::string_view data, ChannelID address) {
  if (data.empty()) return;
  // OnPacket in run.cpp frees a released buffer with delete[], so it must come from new[]. It is
  // exactly as long as the data, and empty data is dropped without a pass.
  auto* buffer = new uint8_t[data.size()];
  std::ranges::copy(data, buffer);
  manager.post(std::make_unique<Msg>(id, ByteSpan(buffer, data.size()), address));
  run.Pass();
}

bool Plugin::PostStep(const Step& step) {
  if (step.kind != 'c' && step.kind != 'w' && step.kind != 'd') return false;
  Post(step.kind == 'c' ? MsgIoctl : MsgWrite, step.data,
       step.kind == 'd' ? MakeChannelID(GetPluginInstance()->GetPluginID(), 1, 0) : 0);
  return true;
}

void Plugin::AddCamera() {
  const CodecId codec = options.codec == sim::Codec::H264 ? CodecH264 : CodecJPEG;
  Post(MsgIoctl,
       "<nDVR Delta='1'><Devices ID='3211264'><Device Number='1' ipAddress='camera' Enabled='1'>"
       "<Video Inputs='1'/><Codec><Encoder><Channel Number='0' Standard='" +
           std::to_string(codec) + "'/></Encoder></Codec></Device></Devices></nDVR>");
}

void Plugin::Settle(bool answerCgi) {
  // An alarm that holds a preset keeps a camera busy for ever.
  constexpr int kMaxPasses = 64;
  constexpr int kQuietPasses = 2;
  // The count rises with each pass and an answer sets it back to 0, so the loop ends after two
  // passes in a row without one. If nothing is ever asked, that is two passes in all.
  for (int pass = 0, quiet = 0; pass < kMaxPasses && quiet++ < kQuietPasses; ++pass) {
    run.Pass();
    for (Peer& peer : Peers()) {
      if (!peer.fd.IsOpen()) continue;
      if ((answerCgi && AnswerCgi(peer, settings)) || AnswerVideo(peer, settings)) quiet = 0;
    }
  }
}

void Plugin::CheckSavedFile() {
  manager.PublishDevices();
  XmlDocument saved;
  Require(LoadXmlFileSafe(saved, GetPluginInstance()->GetConfigFileName()),
          "the saved file does not load");
  const auto elements = Children(Child(Child(&saved, "nDVR"), "Devices"), "Device");
  auto next = elements.begin();
  // Slots and saved elements are walked side by side, so the file must list its devices in rising
  // order of number. With devices 1 and 3 it needs exactly two elements, numbered 1 and 3.
  for (uint32_t number = 1; number <= ipManager::kSlots; ++number) {
    const auto* device = static_cast<const MovraDevice*>(manager.GetDevice(number));
    if (!device) continue;
    Require(next != elements.end(), "the saved file lacks a device");
    const TiXmlElement* element = *next++;
    Require(IntAttribute<uint32_t>(element, "Number") == number &&
                IntAttribute(element, "Port") == device->GetPort() &&
                TextAttribute(element, "ipAddress") == device->GetIpAddress() &&
                TextAttribute(element, "username") == device->GetUsername() &&
                TextAttribute(element, "password") == device->GetPassword(),
            "the saved file changes a device");
  }
  Require(next == elements.end(), "the saved file has a device too many");
}

}  // namespace movra::fuzz
