// The audio stream beside a JPEG stream. A step of kind 'x' closes both connections, 'r' is the
// host removing and adding the audio channel, and any other kind is bytes on the audio connection.

#include "camera/input.h"
#include "fuzz/support/camera.h"

using namespace movra;
using namespace movra::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The cameras' own, and short ones of which an input holds many.
  constexpr uint32_t kBlockSizes[] = {2950, 240, 8, 0};
  Run run(data, size);
  StartedDevice device({}, true);
  device.GetAudio(0)->bufSizeSamples = kBlockSizes[run.script.Choose(std::size(kBlockSizes))];

  run.Drive(device);
  Require(run.Await("GET /cgi-bin/get_audio.cgi"), "the stream was not requested");
  run.Play([&](const Step& step) {
    if (step.kind == 'x') {
      for (Peer& peer : Peers()) peer.fd.Close();
    } else if (step.kind == 'r') {
      device.SetAudioCount(0);
      device.SetAudioCount(1);
      device.GetAudio(0)->SetEnabled(true);
    } else {
      run.Feed(run.Await("GET /cgi-bin/get_audio.cgi"), step.data);
    }
  });
  return 0;
}
