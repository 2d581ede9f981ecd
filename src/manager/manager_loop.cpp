#include <algorithm>
#include <cerrno>
#include <exception>

#include "host/packets.h"
#include "manager/manager.h"
#include "platform/clock.h"

namespace movra {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

constexpr auto kSlowPass = 32ms;
constexpr auto kStatisticsInterval = 60s;

// The sleeps of a pass that has no descriptor to wait on.
constexpr unsigned kSleepWithDevices = 1000;
constexpr unsigned kSleepWithoutDevices = 1;

// How long the passes since `start` have worked, not counting their waits.
struct LoopStatistics {
  void AddBusyTime(nanoseconds busy) {
    total += busy;
    if (busy > kSlowPass) {
      ++slowPasses;
      longest = std::max(longest, busy);
    }
  }

  void Log() const {
    if (slowPasses > 0) {
      HostLog(LogInfo,
              "The processing loop has taken too long %u times. The longest time was %ums for %u "
              "passes.",
              slowPasses, static_cast<unsigned>(longest / 1ms), passes);
    } else {
      HostLog(LogInfo, "The processing loop performed %u passes and took %ums to process the data.",
              passes, static_cast<unsigned>(total / 1ms));
    }
  }

  nanoseconds start;
  unsigned passes = 0;
  unsigned slowPasses = 0;
  nanoseconds total{};
  nanoseconds longest{};
};

void LogLoopError(const std::exception& error) {
  HostLog(LogError, "Error '%s' in the I/O service loop. Attempting to continue processing.",
          error.what());
}

}  // namespace

void ipManager::Run() {
  if (stopping) return;
  LoopStatistics statistics{.start = GetClock().Steady()};
  while (!stopping) {
    const nanoseconds passStart = GetClock().Steady();
    ++statistics.passes;
    try {
      HandleMessages();
      const nanoseconds waited = Poll();
      if (!deviceSeen) continue;
      statistics.AddBusyTime(GetClock().Steady() - passStart - waited);
      if (passStart - statistics.start >= kStatisticsInterval) {
        statistics.Log();
        statistics = {.start = passStart};
      }
    } catch (const std::exception& error) {
      LogLoopError(error);
    }
  }
  // The host was told that these were taken, and a pass may have left them for the next one. No
  // socket waits any more, and the closed queue takes no others.
  while (get_count() > 0) {
    try {
      HandleMessages();
    } catch (const std::exception& error) {
      LogLoopError(error);
    }
  }
}

void ipManager::HandleMessages() {
  // The loop may stop before the next pass, and the changes made so far must reach the file.
  try {
    backlogLeft = processmsgs(kMessageTime);
  } catch (const std::exception&) {
    if (publishDue) PublishDevices();
    throw;
  }
  if (publishDue) PublishDevices();
}

nanoseconds ipManager::Poll() {
  sets.Clear();
  int highest = std::max(-1, instance.FillFdSets(sets));
  bool anyDevice = false;
  ForEachDevice([&](ipDevice& device) {
    anyDevice = deviceSeen = true;
    highest = std::max(highest, device.FillFdSets(sets));
  });

  // While the time limit has left host messages waiting, the sockets are only looked at, so that a
  // backlog drains at the pace of its work and not of the wait. Messages that merely came during
  // the pass wait for the sleep, which gathers them into fewer passes and publishes, but not for
  // the sockets' wait.
  const SelectWait wait = get_count() == 0 ? SelectWait::Full
                          : backlogLeft    ? SelectWait::None
                                           : SelectWait::Gather;
  const nanoseconds waitStart = GetClock().Steady();
  int ready = 0;
  if (highest >= 0) {
    ready = instance.Select(highest + 1, sets, wait);
  } else if (wait != SelectWait::None) {
    pt::psleep(!anyDevice                   ? kSleepWithoutDevices
               : wait == SelectWait::Gather ? ipPluginInstance::kGatherTime
                                            : kSleepWithDevices);
  }
  const int error = errno;
  const nanoseconds waited = GetClock().Steady() - waitStart;

  if (ready < 0) {
    if (error != EINTR) HostLog(LogError, "select error %d", error);
  } else if (highest >= 0) {
    bool changed = instance.ServiceFdSets(sets);
    ForEachDevice([&](ipDevice& device) { changed |= device.ServiceFdSets(sets); });
    if (changed) PublishDevices();
  }

  const UnixStamp now = ToUnixStamp(pt::now());
  ForEachDevice([&](ipDevice& device) { device.OnTimer(now); });
  SaveIfDue();
  return waited;
}

}  // namespace movra
