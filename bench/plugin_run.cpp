#include <sys/select.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>
#include <utility>

#include "bench/bench.h"
#include "tools/host/host.h"

namespace movra::bench {
namespace {

// The work of a pass lies between the return of its select() and the sleep of the next pass.
struct PassTimer {
  void Add(steady_clock::duration busy) {
    if (!running) return;
    ++passes;
    // Adds 0 or 1: a pass of exactly 32 ms is not slow.
    slowPasses += busy > std::chrono::milliseconds(32);
    // The load and the store are separate steps, which suffices while a single thread reports
    // passes.
    longest = std::max(longest.load(), busy);
  }

  std::atomic<bool> running;
  std::atomic<uint64_t> passes;
  std::atomic<uint64_t> slowPasses;
  std::atomic<steady_clock::duration> longest;
} passTimer;

// Set only on the plug-in's worker thread.
thread_local std::optional<steady_clock::time_point> selectReturned;

// `field` is VmRSS for the present size or VmHWM for the highest.
double ResidentMiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  double kibibytes = 0;
  // In "VmRSS: 2048 kB" the word after the name is the size, here 2 MiB. A field that is not found
  // gives 0.
  for (std::string word; status >> word;) {
    if (word == field + ":") status >> kibibytes;
  }
  return kibibytes / 1024;
}

std::string Configuration(const Scenario& scenario, const CameraProcess& cameras) {
  std::string xml = "<nDVR Delta='1'><Devices ID='3211264'>";
  for (int i = 0; i < scenario.cameras; ++i) {
    xml += "<Device Number='" + std::to_string(i + 1) +
           "' Enabled='1' ipAddress='127.0.0.1' Port='" + std::to_string(cameras[i].httpPort) +
           "'/>";
  }
  return xml + "</Devices></nDVR>";
}

// What the host receives.
struct Tally {
  void Count(const standin::Packet& packet) {
    if (packet.type == standin::kPacketVideo) {
      ++videoFrames;
      // exchange() returns the old mark, so a device raises camerasSeen only with its first frame.
      if (!std::exchange(seen[packet.Device()], true)) ++camerasSeen;
    } else if (packet.type == standin::kPacketAudio) {
      ++audioFrames;
    } else if (packet.type == standin::kPacketLog && passTimer.running &&
               packet.level >= standin::kLogWarning) {
      std::cerr << "  log: " << packet.Text() << '\n';
    }
  }

  // Device numbers start at 1, so camera 255 needs index 255.
  std::array<bool, kMaxCameras + 1> seen{};
  std::atomic<int> camerasSeen = 0;
  std::atomic<uint64_t> videoFrames = 0;
  std::atomic<uint64_t> audioFrames = 0;
};

}  // namespace

PluginResult MeasurePlugin(const Scenario& scenario, const std::string& library, Seconds duration) {
  // Declared before the host and so destroyed after it, as is the tally that the host's callback
  // uses.
  CameraProcess cameras(scenario);
  Tally tally;
  std::filesystem::remove("MovraPI.xml");
  standin::Host host(
      library, [&](const standin::Packet& packet) { tally.Count(packet); },
      standin::Frames::Borrow);
  host.Start();

  PluginResult result{};
  const auto configured = steady_clock::now();
  host.Configure(Configuration(scenario, cameras));
  Await("video from every camera", [&] { return tally.camerasSeen == scenario.cameras; });
  result.startSeconds = Seconds(steady_clock::now() - configured).count();

  passTimer.running = true;
  result.cpuPercent = CpuPercentDuring([&] {
    std::this_thread::sleep_for(duration * 0.1);
    result.residentFirstMiB = ResidentMiB("VmRSS");
    std::this_thread::sleep_for(duration * 0.9);
  });
  passTimer.running = false;
  result.residentLastMiB = ResidentMiB("VmRSS");
  result.residentPeakMiB = ResidentMiB("VmHWM");
  result.passes = passTimer.passes;
  result.slowPasses = passTimer.slowPasses;
  result.longestPassMs = Seconds(passTimer.longest.load()).count() * 1000;

  const sim::Counters sent = cameras.Silence();
  std::this_thread::sleep_for(Seconds(1));  // for the frames that are still on their way
  result.framesSent = sent.framesSent + sent.framesDropped;
  // Frames that a camera dropped count as sent: 995 sent and 5 dropped against 995 received make 5
  // lost.
  result.framesLost = result.framesSent - tally.videoFrames;
  result.audioFrames = tally.audioFrames;
  // A camera's first stream is no reconnection: 257 streams from 255 cameras make 2.
  result.reconnections = sent.streamsOpened - scenario.cameras;
  return result;
}

}  // namespace movra::bench

#pragma GCC visibility push(default)

extern "C" int select(int nfds, fd_set* read, fd_set* write, fd_set* except, timeval* timeout) {
  const timespec wait{timeout->tv_sec, timeout->tv_usec * 1000};
  // Calling select() here would only enter this function again.
  const int ready = pselect(nfds, read, write, except, &wait, nullptr);
  movra::bench::selectReturned = movra::bench::steady_clock::now();
  return ready;
}

extern "C" int nanosleep(const timespec* wanted, timespec* remaining) {
  using namespace movra::bench;
  // Taking the mark away means that a second sleep without a select() in between adds no pass. A
  // thread that has not called select() has no mark and just sleeps.
  if (const auto start = std::exchange(selectReturned, std::nullopt)) {
    passTimer.Add(steady_clock::now() - *start);
  }
  return static_cast<int>(syscall(SYS_nanosleep, wanted, remaining));
}

#pragma GCC visibility pop
