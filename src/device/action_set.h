#pragma once

#include <map>
#include <utility>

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
  // Switching off sets the action's end time. Switching on an action whose end is set begins it
  // anew, with this start and parameter, until its next switch-off; switching on one that is on
  // and not ending changes nothing. True if the action began, now or anew.
  bool Set(int action, bool on, pt::datetime time, int param);

  // Whether an action began since the last call, also if it has ended and expired by now: a tick
  // that comes after both its begin and its end still owes it its effect.
  bool TakeBegun() { return std::exchange(begun, false); }

  // Removes the actions whose end time has come. Returns how long the longest of them lasted, in
  // milliseconds, or 0.
  pt::datetime Expire(pt::datetime now);

  // The parameter of the action that started last, the lowest id winning a tie; -1 if empty.
  int LatestParam() const;

  bool IsEmpty() const { return entries.empty(); }

 private:
  std::map<int, ActionEntry> entries;
  bool begun = false;
};

}  // namespace movra
