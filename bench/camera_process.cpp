/*
 * Runs a scenario's simulated cameras in a child process and steers that process through one
 * shared stage. The child stores ports and cookies before it sets Serving, and the summed counters
 * before it sets Silent. The parent polls the stage, so it reads data only once that data is
 * finished.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <deque>
#include <thread>

#include "bench/bench.h"

namespace movra::bench {

// `shared` is declared before `child`, so the mapping exists by the time Spawn() forks.
CameraProcess::CameraProcess(const Scenario& scenario) : child(Spawn([&] { Serve(scenario); })) {
  Await("the cameras to start", [this] { return shared.stage == Stage::Serving; });
}

CameraProcess::~CameraProcess() {
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

sim::Counters CameraProcess::Silence() {
  shared.stage = Stage::SilenceAsked;
  Await("the cameras to fall silent", [this] { return shared.stage == Stage::Silent; });
  return shared.totals;
}

void CameraProcess::Serve(const Scenario& scenario) {
  sim::CameraOptions options{.codec = scenario.codec, .audio = scenario.IsJpeg(), .password = ""};
  (scenario.IsJpeg() ? options.jpegClip : options.h264Clip) = scenario.clip;
  std::deque<sim::Camera> cameras;
  for (int i = 0; i < scenario.cameras; ++i) {
    const sim::Camera& camera = cameras.emplace_back(options);
    Access& access = shared.access[i] = {camera.HttpPort(), camera.RtspPort()};
    // The assignment above zeroes the cookie, and keeping the last byte back leaves the copy
    // terminated.
    camera.Cookie().copy(access.cookie, sizeof access.cookie - 1);
  }
  shared.stage = Stage::Serving;

  while (shared.stage == Stage::Serving) std::this_thread::sleep_for(Seconds(0.1));
  for (sim::Camera& camera : cameras) {
    camera.SetFault(sim::Fault::Stall);
    const sim::Counters count = camera.Count();
    shared.totals.streamsOpened += count.streamsOpened;
    shared.totals.framesSent += count.framesSent;
    shared.totals.framesDropped += count.framesDropped;
  }
  shared.stage = Stage::Silent;
  // Returning would end the process and close its streams.
  pause();
}

}  // namespace movra::bench
