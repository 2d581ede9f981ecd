#include <gmock/gmock.h>
#include <sys/select.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "support/pump.h"
#include "support/temp_directory.h"
#include "tools/camera/camera.h"
#include "tools/host/host.h"

namespace movra::test {
namespace {

using namespace std::chrono_literals;
using sim::Camera;
using sim::Codec;
using std::chrono::steady_clock;

// The plug-in's worker is the one thread that calls select(). A pass's work lies between the
// return of its select() and the sleep of the next pass. It is timed on the thread's own processor
// clock, so a worker that the system sets aside for a while, as under a parallel run of the
// tests, is not charged for the wait.
struct Worker {
  // Since Start(), on the worker's own clock: the passes timed, the longest of them, and the
  // processor time.
  void Start() {
    longestPass = 0;
    passes = 0;
    from = cpu.load();
  }
  std::chrono::nanoseconds CpuTime() const { return std::chrono::nanoseconds(cpu - from); }
  std::chrono::nanoseconds LongestPass() const { return std::chrono::nanoseconds(longestPass); }

  std::atomic<int64_t> cpu = 0;  // of the thread, at the latest return of select()
  std::atomic<int64_t> from = 0;
  std::atomic<int64_t> longestPass = 0;
  std::atomic<int64_t> passes = 0;
} worker;

// The calling thread's processor time at the return of its latest select().
thread_local std::optional<int64_t> selectReturned;

int64_t ThreadCpuNanoseconds() {
  timespec time{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
  return time.tv_sec * 1'000'000'000 + time.tv_nsec;
}

// The arrival of each frame from one device.
class Arrivals {
 public:
  void Add(steady_clock::time_point time) {
    const std::lock_guard lock(mutex);
    times.push_back(time);
  }

  size_t Count() const {
    const std::lock_guard lock(mutex);
    return times.size();
  }

  // Within [from, to], counting the gaps at both ends.
  steady_clock::duration LongestGap(steady_clock::time_point from,
                                    steady_clock::time_point to) const {
    const std::lock_guard lock(mutex);
    steady_clock::duration longest{};
    steady_clock::time_point last = from;
    for (const auto time : times) {
      if (time < from || time > to) continue;
      longest = std::max(longest, time - last);
      last = time;
    }
    return std::max(longest, to - last);
  }

  size_t CountBetween(steady_clock::time_point from, steady_clock::time_point to) const {
    const std::lock_guard lock(mutex);
    return std::ranges::count_if(times, [&](auto time) { return time >= from && time <= to; });
  }

 private:
  mutable std::mutex mutex;
  std::vector<steady_clock::time_point> times;
};

std::string Addition(int number, const Camera& camera) {
  return "<Device Number='" + std::to_string(number) +
         "' Enabled='1' ipAddress='127.0.0.1' username='admin' password='secret' Port='" +
         std::to_string(camera.HttpPort()) + "'/>";
}

double Seconds(steady_clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

// The flooding camera fills the packet list with one picture that never ends, and then repeats
// its newest packet with the marker bit set, 0.65 MB a second.
TEST(FloodingCamera, CostsItsNeighbourNoFramesAndTheWorkerNoLongPasses) {
  constexpr int kHealthy = 1, kFlooding = 2;
  constexpr auto kFlood = 4s;
  constexpr double kFloodBytesPerSecond = 650'000;  // what the camera sends while it is read
  const TempDirectory directory;
  Camera healthy({.family = 1, .codec = Codec::H264});
  Camera flooding({.family = 1, .codec = Codec::H264, .audio = false});
  std::array<Arrivals, 3> arrivals;
  standin::Host host(
      MOVRA_LIBRARY,
      [&](const standin::Packet& packet) {
        if (packet.type == standin::kPacketVideo && packet.Device() < std::ssize(arrivals)) {
          arrivals[packet.Device()].Add(steady_clock::now());
        }
      },
      standin::Frames::Borrow);
  host.Start();
  host.Configure("<nDVR Delta='1'><Devices ID='3211264'>" + Addition(kHealthy, healthy) +
                 Addition(kFlooding, flooding) + "</Devices></nDVR>");
  ASSERT_TRUE(
      WaitUntil([&] { return arrivals[kHealthy].Count() > 0 && arrivals[kFlooding].Count() > 0; }));

  const uint64_t openedBefore = flooding.Count().streamsOpened;
  flooding.SetFault(sim::Fault::RepeatMarker);
  const uint64_t sentBefore = healthy.Count().framesSent;
  const auto start = steady_clock::now();
  worker.Start();
  std::this_thread::sleep_for(kFlood);
  const auto end = steady_clock::now();
  const auto cpu = worker.CpuTime();
  const auto longestPass = worker.LongestPass();
  const int64_t passes = worker.passes;
  const sim::Counters flood = flooding.Count();
  const uint64_t sent = healthy.Count().framesSent - sentBefore;
  const size_t flooded = arrivals[kFlooding].CountBetween(start, end);
  const auto gap = arrivals[kHealthy].LongestGap(start, end);
  const size_t delivered = arrivals[kHealthy].CountBetween(start, end);
  host.Close();

  // Processor time is only shown: a sanitizer's build spends twenty times as much on the flood.
  std::printf(
      "Worker %.1f %% of a core, %lld passes, longest %.1f ms of processor time; flood %.2f MB/s; "
      "neighbour %.1f fps of %.1f, longest gap %.2f s\n",
      100 * Seconds(cpu) / Seconds(end - start), static_cast<long long>(passes),
      Seconds(longestPass) * 1000, flood.floodBytes / Seconds(end - start) / 1e6,
      delivered / Seconds(end - start), sent / Seconds(end - start), Seconds(gap));
  // The attack went on to the end: the camera sent while the plug-in read it, on the one session.
  EXPECT_GE(flood.floodBytes, kFloodBytesPerSecond * Seconds(end - start) / 2);
  EXPECT_EQ(flood.streamsOpened, openedBefore);
  EXPECT_GE(flood.openConnections, 1u);
  // The passes were timed, and none cost more than reading the bytes.
  EXPECT_GE(passes, kFlood / 200ms);
  EXPECT_LT(longestPass, 250ms);
  EXPECT_GE(delivered + 5, sent * 9 / 10);
  // Wall-clock time, which a busy machine stretches, so this is only a sanity check.
  EXPECT_LT(gap, 2s);
  // No frame can be made of what the flooding camera sends.
  EXPECT_LE(flooded, 1u);
}

}  // namespace
}  // namespace movra::test

#pragma GCC visibility push(default)

extern "C" int select(int nfds, fd_set* read, fd_set* write, fd_set* except, timeval* timeout) {
  std::optional<timespec> wait;
  if (timeout) wait = timespec{timeout->tv_sec, timeout->tv_usec * 1000};
  const int ready = pselect(nfds, read, write, except, wait ? &*wait : nullptr, nullptr);
  const int64_t cpu = movra::test::ThreadCpuNanoseconds();
  movra::test::selectReturned = cpu;
  movra::test::worker.cpu = cpu;
  return ready;
}

extern "C" int nanosleep(const timespec* wanted, timespec* remaining) {
  using namespace movra::test;
  if (const auto start = std::exchange(selectReturned, std::nullopt)) {
    const int64_t pass = ThreadCpuNanoseconds() - *start;
    ++worker.passes;
    for (int64_t longest = worker.longestPass; pass > longest;) {
      if (worker.longestPass.compare_exchange_weak(longest, pass)) break;
    }
  }
  return static_cast<int>(syscall(SYS_nanosleep, wanted, remaining));
}

#pragma GCC visibility pop
