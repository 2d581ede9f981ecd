#include "device/action_set.h"

#include <algorithm>

namespace movra {

bool ActionSet::Set(int action, bool on, pt::datetime time, int param) {
  if (on) {
    // A switch-on undoes a switch-off that has not taken effect yet, and begins the action anew,
    // as it would had a tick expired the action in between.
    const ActionEntry fresh{.start = time, .param = param};
    const auto [entry, added] = entries.try_emplace(action, fresh);
    const bool began = added || pt::isvalid(entry->second.end);
    if (!added && began) entry->second = fresh;
    begun |= began;
    return began;
  }
  if (const auto entry = entries.find(action); entry != entries.end()) entry->second.end = time;
  return false;
}

pt::datetime ActionSet::Expire(pt::datetime now) {
  pt::datetime longest = 0;
  std::erase_if(entries, [&](const auto& entry) {
    const ActionEntry& action = entry.second;
    if (!pt::isvalid(action.end) || action.end > now) return false;
    longest = std::max(longest, action.end - action.start);
    return true;
  });
  return longest;
}

int ActionSet::LatestParam() const {
  ActionEntry latest;
  for (const auto& [action, entry] : entries) {
    if (!pt::isvalid(latest.start) || entry.start > latest.start) latest = entry;
  }
  return latest.param;
}

}  // namespace movra
