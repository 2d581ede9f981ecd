// The host's documents, against a camera that has been identified and is sending video. The steps
// are those of Plugin::PostStep().

#include <algorithm>

#include "fuzz/support/plugin.h"

using namespace movra;
using namespace movra::fuzz;

namespace {

bool IsBrokenDocument(const Step& step) {
  return (step.kind == 'c' || step.kind == 'w') && !XmlDocument().ParseText(step.data);
}

void StartCamera(Run& run, Plugin& plugin) {
  plugin.AddCamera();
  plugin.Settle();
  // Choosing the codec holds the stream back.
  run.Advance(std::chrono::minutes(1));
  plugin.Settle();
  Require(static_cast<MovraDevice*>(plugin.manager.GetDevice(1))->GetInput(0)->receiving,
          "the camera did not start");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Run run(data, size);
  Plugin plugin(run);
  // Most mutations break a document, and the start-up costs far more than its refusal.
  if (std::ranges::none_of(run.script.steps, IsBrokenDocument)) StartCamera(run, plugin);
  run.Play([&](const Step& step) {
    plugin.PostStep(step);
    plugin.Settle();
  });
  plugin.CheckSavedFile();
  return 0;
}
