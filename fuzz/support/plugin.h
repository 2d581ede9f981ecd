#pragma once

#include "fuzz/support/camera.h"
#include "manager/manager.h"

namespace movra::fuzz {

// The whole plug-in behind its exports, in a temporary directory without a configuration file.
// Every address leads to the same camera, whose kind the script chooses.
class Plugin {
 public:
  explicit Plugin(Run& run);

  // Hands the plug-in a buffer, which the host frees as soon as it is released.
  void Post(MsgId id, std::string_view data, ChannelID address = 0);

  // The steps that the host takes: 'c' is a configuration document, 'w' a command document and 'd'
  // data for a device. False for any other kind.
  bool PostStep(const Step& step);

  // Adds the camera as device 1.
  void AddCamera();

  // Makes passes for as long as the camera has something to answer.
  void Settle(bool answerCgi = true);

  // Requires that the file, as it is saved now, loads and gives back every device's connection.
  void CheckSavedFile();

  Run& run;
  const sim::CameraOptions options;
  sim::Settings settings;
  ipManager manager;
};

}  // namespace movra::fuzz
