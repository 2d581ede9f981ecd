#include "device/action_set.h"

namespace movra {

void ActionSet::Set(int action, bool on, pt::datetime time, int param) {
  if (on) {
    // A switch-on undoes a switch-off that has not taken effect yet, and begins the action anew,
    // as it would had a tick expired the action in between.
    const ActionEntry begun{.start = time, .param = param};
    const auto [entry, added] = entries.try_emplace(action, begun);
    if (!added && pt::isvalid(entry->second.end)) entry->second = begun;
  } else if (const auto entry = entries.find(action); entry != entries.end()) {
    entry->second.end = time;
  }
}

void ActionSet::Expire(pt::datetime now) {
  std::erase_if(entries, [now](const auto& entry) {
    return pt::isvalid(entry.second.end) && entry.second.end <= now;
  });
}

int ActionSet::LatestParam() const {
  ActionEntry latest;
  for (const auto& [action, entry] : entries) {
    if (!pt::isvalid(latest.start) || entry.start > latest.start) latest = entry;
  }
  return latest.param;
}

}  // namespace movra
