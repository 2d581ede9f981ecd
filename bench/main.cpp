/*
 * Runs three scenarios in turn, measures each for its floor and then with the plug-in, and prints
 * a report. It also defines the process and timing helpers that the measurements share. Processes
 * nest: Run() has a measurement forked, which forks its cameras, and results come back through
 * shared memory. An exception in a measurement becomes exit status 1, which InOwnProcess() turns
 * into an exception again.
 */
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <thread>

#include "bench/bench.h"

namespace movra::bench {

pid_t Spawn(const std::function<void()>& body) {
  // Text still buffered at the fork would be copied into the child and could come out twice.
  std::fflush(stdout);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("cannot start a process");
  if (child > 0) return child;
  // Without this, the cameras would outlive a measurement that is killed before its destructors
  // run.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  try {
    body();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "movra-bench: %s\n", error.what());
    _exit(1);
  }
  // Unlike exit(), this skips the exit handlers and static destructors inherited from the parent.
  _exit(0);
}

void Await(const char* what, const std::function<bool()>& condition) {
  const auto deadline = steady_clock::now() + std::chrono::minutes(1);
  while (!condition()) {
    if (steady_clock::now() > deadline) throw std::runtime_error(std::string("gave up on ") + what);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

double CpuPercentDuring(const std::function<void()>& work) {
  const auto start = steady_clock::now();
  // clock() adds up the threads of this process but leaves out its children. 0.3 s of CPU time in
  // 10 s gives 3, and several busy threads can exceed 100.
  const std::clock_t cpuBefore = std::clock();
  work();
  const Seconds cpu(static_cast<double>(std::clock() - cpuBefore) / CLOCKS_PER_SEC);
  return 100 * (cpu / (steady_clock::now() - start));
}

namespace {

// Each measurement gets a fresh process, so that one's memory does not count against the next.
template <typename Result>
Result InOwnProcess(const std::function<Result()>& measure) {
  Result& result = MakeShared<Result>();
  int status = 0;
  // The result is read only after the child has ended with 0, so a half-written one is not used.
  waitpid(Spawn([&] { result = measure(); }), &status, 0);
  if (status != 0) throw std::runtime_error("a measurement failed");
  return result;
}

// False if a frame was lost.
bool Report(const Scenario& scenario, const std::string& library, Seconds floorTime, Seconds time) {
  std::printf("\n%d cameras, %s, %.0f s\n", scenario.cameras,
              scenario.IsJpeg() ? "720p JPEG at 30 fps with audio" : "1080p H.264 at 30 fps",
              time.count());
  const auto floor = InOwnProcess<FloorResult>([&] { return MeasureFloor(scenario, floorTime); });
  std::printf("  floor       %.2f %% of a core, at %.2f Mbit/s a camera\n", floor.cpuPercent,
              floor.megabitsPerCamera);

  const auto run =
      InOwnProcess<PluginResult>([&] { return MeasurePlugin(scenario, library, time); });
  std::printf("  CPU         %.2f %% of a core: %.2f times the floor, %.4f %% a camera\n",
              run.cpuPercent, run.cpuPercent / floor.cpuPercent, run.cpuPercent / scenario.cameras);
  std::printf("  frames      %" PRIu64 " of %" PRIu64 " lost, %" PRIu64 " reconnections, %" PRIu64
              " audio frames\n",
              run.framesLost, run.framesSent, run.reconnections, run.audioFrames);
  std::printf("  passes      %" PRIu64 " of %" PRIu64 " over 32 ms, the longest %.1f ms\n",
              run.slowPasses, run.passes, run.longestPassMs);
  std::printf("  resident    %.1f MiB after %.0f s, %.1f MiB at the end, %.1f MiB at most\n",
              run.residentFirstMiB, time.count() / 10, run.residentLastMiB, run.residentPeakMiB);
  std::printf("  start       video from every camera after %.2f s\n", run.startSeconds);
  return run.framesLost == 0;
}

int Run(int argc, char** argv) {
  // A wrong argument count and a text without a number both become 0, which is refused below.
  const Seconds time(argc == 4 ? std::atoi(argv[3]) : 0);
  if (time.count() <= 0) throw std::runtime_error("expected LIBRARY CLIP_FOLDER SECONDS");
  // Must come before the change of directory, after which a relative path would point elsewhere.
  const std::string library = std::filesystem::absolute(argv[1]);
  std::filesystem::current_path(argv[2]);

  rlimit descriptors{};
  getrlimit(RLIMIT_NOFILE, &descriptors);
  // Streams take a descriptor each, and the forked processes inherit the raised limit.
  descriptors.rlim_cur = descriptors.rlim_max;
  setrlimit(RLIMIT_NOFILE, &descriptors);

  // With 60 s, the first scenario runs for 60 s and the others, like the floors, for 6 s.
  const Seconds brief = time / 10;
  bool whole = Report({kMaxCameras, sim::Codec::H264, "load.h264"}, library, brief, time);
  // Unlike &&, this still runs the scenario after an earlier one has lost frames.
  whole &= Report({32, sim::Codec::H264, "load.h264"}, library, brief, brief);
  whole &= Report({64, sim::Codec::Jpeg, "load.mjpeg"}, library, brief, brief);
  return whole ? 0 : 1;
}

}  // namespace
}  // namespace movra::bench

int main(int argc, char** argv) {
  try {
    return movra::bench::Run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "movra-bench: %s\n", error.what());
    return 1;
  }
}
