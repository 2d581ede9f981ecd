#pragma once

#include <map>

#include "platform/datetime.h"

namespace movra {

struct ActionEntry {
  pt::datetime start = pt::invdatetime;
  pt::datetime end = pt::invdatetime;  // invalid until the host switches the action off
  int param = -1;
};

// The host's timed actions on one input or relay, by action id.
class ActionSet {
 public:
  // Switching on an action that is there changes nothing. Switching off sets its end time.
  void Set(int action, bool on, pt::datetime time, int param);

  // Removes the actions whose end time has come.
  void Expire(pt::datetime now);

  // The parameter of the action that started last, the lowest id winning a tie; -1 if empty.
  int LatestParam() const;

  bool IsEmpty() const { return entries.empty(); }

 private:
  std::map<int, ActionEntry> entries;
};

}  // namespace movra
