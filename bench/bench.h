#pragma once

#include <sys/mman.h>
#include <sys/types.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <new>
#include <string>

#include "tools/camera/camera.h"

namespace movra::bench {

using Seconds = std::chrono::duration<double>;
using std::chrono::steady_clock;

inline constexpr int kMaxCameras = 255;

// H.264 cameras send no audio; JPEG cameras do.
struct Scenario {
  bool IsJpeg() const { return codec == sim::Codec::Jpeg; }

  int cameras;
  sim::Codec codec;
  std::string clip;
};

// An object that a child process shares with its parent. It is never freed.
template <typename T>
T& MakeShared() {
  void* pages = mmap(nullptr, sizeof(T), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) throw std::bad_alloc();
  return *new (pages) T{};
}

// Runs `body` in a child process that ends with its parent. An exception makes it exit with 1.
pid_t Spawn(const std::function<void()>& body);

// Polls `condition`, and throws with `what` if it does not come true within a minute.
void Await(const char* what, const std::function<bool()>& condition);

// The share of one core that this process uses while `work` runs, in percent.
double CpuPercentDuring(const std::function<void()>& work);

// The cameras of a scenario, in a process of their own so that their work is not counted.
class CameraProcess {
 public:
  struct Access {
    uint16_t httpPort;
    uint16_t rtspPort;
    char cookie[64];
  };

  explicit CameraProcess(const Scenario& scenario);
  ~CameraProcess();

  const Access& operator[](int camera) const { return shared.access[camera]; }

  // Makes the cameras fall silent, and returns the sum of their counters.
  sim::Counters Silence();

 private:
  enum class Stage { Starting, Serving, SilenceAsked, Silent };

  struct Shared {
    std::array<Access, kMaxCameras> access;
    sim::Counters totals;
    std::atomic<Stage> stage;
  };

  void Serve(const Scenario& scenario);

  Shared& shared = MakeShared<Shared>();
  pid_t child;
};

struct FloorResult {
  double cpuPercent;
  double megabitsPerCamera;  // per second
};

// The least that any receiver with the plug-in's pace must spend: sleep 10 ms, poll, read, discard.
FloorResult MeasureFloor(const Scenario& scenario, Seconds duration);

// All but `startSeconds` and the frame counts cover the time after every camera has delivered
// video.
struct PluginResult {
  double startSeconds;
  double cpuPercent;
  double longestPassMs;
  uint64_t passes;
  uint64_t slowPasses;
  double residentFirstMiB;  // after the first tenth of the run
  double residentLastMiB;
  double residentPeakMiB;  // since the process began
  uint64_t framesSent;
  uint64_t framesLost;
  uint64_t audioFrames;
  uint64_t reconnections;
};

PluginResult MeasurePlugin(const Scenario& scenario, const std::string& library, Seconds duration);

}  // namespace movra::bench
