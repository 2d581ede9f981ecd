#include "host/plugin_instance.h"

#include "platform/datetime.h"

namespace movra {

void ipPluginInstance::AddHttpConfigOptions(TiXmlElement& devices) const {
  const int preferred = GetHttpConfigOption();
  if (preferred < 1) return;
  std::string options = std::to_string(preferred);
  for (const int option : {1, 2, 3, 4}) {
    if (option != preferred) options += "," + std::to_string(option);
  }
  devices.SetAttribute("HttpConfigOptions", options);
}

int ipPluginInstance::Select(int nfds, FdSets& sets, SelectWait wait) {
  if (wait != SelectWait::None) pt::psleep(kGatherTime);
  return sets.Select(nfds,
                     wait == SelectWait::Full ? std::chrono::seconds(1) : std::chrono::seconds(0));
}

}  // namespace movra
