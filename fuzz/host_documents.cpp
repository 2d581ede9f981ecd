// The host's documents, against a camera that has been identified and is sending video. The steps
// are those of Plugin::PostStep().

#include "fuzz/support/plugin.h"

using namespace movra;
using namespace movra::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Run run(data, size);
  Plugin plugin(run);
  plugin.AddCamera();
  plugin.Settle();
  // Choosing the codec holds the stream back.
  run.Advance(std::chrono::minutes(1));
  plugin.Settle();
  Require(static_cast<MovraDevice*>(plugin.manager.GetDevice(1))->GetInput(0)->receiving,
          "the camera did not start");

  run.Play([&](const Step& step) {
    plugin.PostStep(step);
    plugin.Settle();
  });
  plugin.CheckSavedFile();
  return 0;
}
