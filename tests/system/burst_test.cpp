/*
 * Runs 255 simulated cameras and one host in a single process and measures what a burst of small
 * documents does to the running streams. Once each device has delivered a video frame, the test
 * sends one renaming document per camera without a pause. Meanwhile the host's packet handler
 * notes arrival times in Arrivals and raises a flag when a document with the last new name comes
 * back. The longest silence of a device, and the camera counters summed before and after, decide
 * the result.
 */
#include <gmock/gmock.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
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
using std::chrono::steady_clock;

constexpr int kCameras = 255;
#ifdef MOVRA_SANITIZED
// The cameras and the host share the process, whose every step a sanitizer slows down.
constexpr auto kLongestGap = 3s;
#else
constexpr auto kLongestGap = 1s;
#endif

double Seconds(steady_clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

// When each device's frames arrived.
class Arrivals {
 public:
  void Add(int device) {
    // Taken before the lock, so that waiting for the mutex does not make a frame look late.
    const auto now = steady_clock::now();
    const std::lock_guard lock(mutex);
    times[device].push_back(now);
  }

  bool AllSeen() const {
    const std::lock_guard lock(mutex);
    // Skips index 0: no device has that number, so its list stays empty and would make this false
    // forever.
    return std::all_of(times.begin() + 1, times.end(),
                       [](const auto& list) { return !list.empty(); });
  }

  // The longest time without a frame that any device had within [from, to], with both ends.
  steady_clock::duration LongestGap(steady_clock::time_point from,
                                    steady_clock::time_point to) const {
    const std::lock_guard lock(mutex);
    steady_clock::duration longest{};
    for (int device = 1; device <= kCameras; ++device) {
      // Starting at `from` and closing with `to` makes silence at the ends count. In a window from
      // 0 to 2 s, frames at 0.2 s and 0.9 s give gaps of 0.2, 0.7 and 1.1 s. A device without a
      // frame in the window counts with its full length.
      steady_clock::time_point last = from;
      for (const auto time : times[device]) {
        if (time < from || time > to) continue;
        longest = std::max(longest, time - last);
        last = time;
      }
      longest = std::max(longest, to - last);
    }
    return longest;
  }

 private:
  mutable std::mutex mutex;
  // Indexed by device number, hence the extra element. Add does not check the number, so the
  // caller must.
  std::array<std::vector<steady_clock::time_point>, kCameras + 1> times;
};

sim::Counters Sum(const std::deque<Camera>& cameras) {
  sim::Counters sum;
  for (const Camera& camera : cameras) {
    const sim::Counters count = camera.Count();
    sum.framesSent += count.framesSent;
    sum.framesDropped += count.framesDropped;
    sum.streamsOpened += count.streamsOpened;
  }
  return sum;
}

std::string Document(const std::string& devices) {
  return "<nDVR Delta='1'><Devices ID='3211264'>" + devices + "</Devices></nDVR>";
}

// A host that applies an operator's change camera by camera sends one small document for each,
// all at once.
TEST(DocumentBurst, CostsNoStreamingCameraAGapOfASecond) {
  // Each camera takes five descriptors on both sides.
  rlimit descriptors{};
  // Even at five each, 255 cameras need 1275 descriptors, above the soft limit of 1024 that is
  // common on Linux. A process may raise its soft limit as far as the hard one without privileges.
  getrlimit(RLIMIT_NOFILE, &descriptors);
  descriptors.rlim_cur = descriptors.rlim_max;
  setrlimit(RLIMIT_NOFILE, &descriptors);
  const TempDirectory directory;
  // A deque does not move its elements when it grows at the end, so running cameras stay where
  // they are.
  std::deque<Camera> cameras;
  std::string additions;
  for (int number = 1; number <= kCameras; ++number) {
    const Camera& camera =
        cameras.emplace_back(sim::CameraOptions{.codec = sim::Codec::H264, .audio = false});
    additions += "<Device Number='" + std::to_string(number) +
                 "' Enabled='1' ipAddress='127.0.0.1' username='admin' password='secret' Port='" +
                 std::to_string(camera.HttpPort()) + "'/>";
  }
  Arrivals arrivals;
  std::atomic<bool> lastNamed = false;
  // The documents sent below quote with apostrophes, but this one is looked for in what the host
  // receives, with double quotes.
  const std::string lastName = "Name=\"Input of " + std::to_string(kCameras) + "\"";
  standin::Host host(
      MOVRA_LIBRARY,
      [&](const standin::Packet& packet) {
        if (packet.type == standin::kPacketVideo && packet.Device() >= 1 &&
            packet.Device() <= kCameras) {
          arrivals.Add(packet.Device());
        } else if (packet.type == standin::kPacketDocument &&
                   packet.Text().find(lastName) != std::string::npos) {
          lastNamed = true;
        }
      },
      standin::Frames::Borrow);
  host.Start();
  host.Configure(Document(additions));
  ASSERT_TRUE(WaitUntil([&] { return arrivals.AllSeen(); }));
  std::this_thread::sleep_for(1s);

  // Read before the clock starts, so that a frame dropped at the very start of the burst is in the
  // difference.
  const sim::Counters before = Sum(cameras);
  const auto start = steady_clock::now();
  for (int number = 1; number <= kCameras; ++number) {
    const std::string n = std::to_string(number);
    host.Configure(Document("<Device Number='" + n + "'><Video><Input Number='0' Name='Input of " +
                            n + "'/></Video></Device>"));
  }
  ASSERT_TRUE(WaitUntil([&] { return lastNamed.load(); }));
  const auto handled = steady_clock::now();
  // Keeps the window open after the last document, so that a stall which the burst leaves behind
  // still counts. `handled` is taken earlier to keep this sleep out of the time per document.
  std::this_thread::sleep_for(2s);
  const auto end = steady_clock::now();
  const sim::Counters after = Sum(cameras);
  const auto gap = arrivals.LongestGap(start, end);
  host.Close();

  const uint64_t sent = after.framesSent - before.framesSent;
  const uint64_t dropped = after.framesDropped - before.framesDropped;
  std::printf(
      "%d documents handled in %.3f s, %.2f ms each; longest gap %.3f s; frames sent %llu, "
      "dropped by the cameras %llu; streams reopened %llu\n",
      kCameras, Seconds(handled - start), Seconds(handled - start) * 1000 / kCameras, Seconds(gap),
      static_cast<unsigned long long>(sent), static_cast<unsigned long long>(dropped),
      static_cast<unsigned long long>(after.streamsOpened - before.streamsOpened));
  EXPECT_LT(gap, kLongestGap);
  EXPECT_EQ(dropped, 0U);
  EXPECT_EQ(after.streamsOpened, before.streamsOpened);
}

}  // namespace
}  // namespace movra::test
