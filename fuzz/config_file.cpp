// The configuration file at start-up. A step of kind 'p' is the pending file, any other the file.

#include "fuzz/support/plugin.h"
#include "tests/support/temp_directory.h"

using namespace movra;
using namespace movra::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Run run(data, size);
  Plugin plugin(run);
  const std::string file = GetPluginInstance()->GetConfigFileName();
  for (const Step& step : run.script.steps) {
    test::WriteFile(step.kind == 'p' ? file + ".pending" : file, step.data);
  }
  plugin.manager.Open();
  if (run.script.Flag()) plugin.Settle();
  plugin.CheckSavedFile();
  return 0;
}
