#include <dlfcn.h>
#include <gmock/gmock.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <csignal>
#include <deque>
#include <random>

#include "support/descriptors.h"
#include "support/host_recorder.h"
#include "support/temp_directory.h"
#include "support/xml_query.h"
#include "tools/camera/camera.h"

// Null unless a sanitizer has replaced the allocator.
extern "C" [[gnu::weak, gnu::visibility("default")]] size_t
__sanitizer_get_current_allocated_bytes();

namespace movra::test {
namespace {

using sim::Camera;
using sim::Codec;
using sim::Fault;
using standin::Frames;
using standin::Host;
using standin::Packet;

constexpr char kRetryEverySecond[] =
    "<nDVR Delta='0'><Servers><Server><Globals SecondsPerConnect='1'/></Server></Servers></nDVR>";

std::string Configuration(const std::string& devices) {
  return "<nDVR Delta='1'><Devices ID='3211264'>" + devices + "</Devices></nDVR>";
}

std::string Device(int number, const std::string& attributes, const std::string& content = "") {
  return "<Device Number='" + std::to_string(number) + "' " + attributes + ">" + content +
         "</Device>";
}

std::string Addition(int number, const Camera& camera) {
  return Device(number,
                "Enabled='1' ipAddress='127.0.0.1' username='admin' password='secret' Port='" +
                    std::to_string(camera.HttpPort()) + "'");
}

std::string Removal(int number) { return Device(number, "ipAddress=''"); }

// Alternates between the codecs, in the families that report theirs and give each frame's time.
sim::CameraOptions CameraNumber(int number, bool record = false) {
  constexpr int kFamilies[] = {1, 3, 4};
  return {.family = kFamilies[number % 3],
          .codec = number % 2 == 0 ? Codec::Jpeg : Codec::H264,
          .record = record};
}

// The device and state of a Connected event.
std::optional<std::pair<int, bool>> ConnectionChange(const Packet& packet) {
  if (packet.type != standin::kPacketEvent) return {};
  const std::string state =
      XmlValue(packet.Text(), "Devices/Device/Codec/Encoder/Channel@Connected");
  if (state == kAbsent) return {};
  return std::pair(std::stoi(XmlValue(packet.Text(), "Devices/Device@Number")), state == "1");
}

// Counts what each device delivers, in constant memory.
struct Tally {
  struct Counts {
    std::atomic<uint64_t> frames, connections, losses;
  };

  void Add(const Packet& packet) {
    if (packet.type == standin::kPacketVideo) ++devices[packet.Device()].frames;
    if (const auto change = ConnectionChange(packet)) {
      ++(change->second ? devices[change->first].connections : devices[change->first].losses);
    }
  }

  Host::Handler Handler() {
    return [this](const Packet& packet) { Add(packet); };
  }

  // Waits for all that the camera has sent up to now.
  void ExpectUnbroken(int number, const Camera& camera) const {
    const sim::Counters sent = camera.Count();
    EXPECT_TRUE(WaitUntil([&] { return devices[number].frames >= sent.framesSent; }));
    EXPECT_EQ(sent.streamsOpened, 1);
    EXPECT_EQ(sent.framesDropped, 0);
    EXPECT_EQ(devices[number].losses, 0);
  }

  std::array<Counts, 256> devices{};
};

// A frame's time, and the hash of its bytes if it is a picture.
using Fingerprint = std::pair<int64_t, size_t>;
using Sequence = std::vector<Fingerprint>;

size_t Hash(std::string_view bytes) { return std::hash<std::string_view>()(bytes); }

// What one device delivered.
struct Recording {
  std::vector<Sequence> video;  // one run for each time that it reported itself connected
  Sequence audio;
};

// Whether `run` is one of the streams from its first frame on, with nothing changed or left out.
bool BeginsAStream(const Sequence& run, const std::vector<sim::SentStream>& streams,
                   bool pictures) {
  return !run.empty() && std::ranges::any_of(streams, [&](const sim::SentStream& sent) {
    return run.size() <= sent.size() &&
           std::equal(run.begin(), run.end(), sent.begin(), [&](auto got, const auto& frame) {
             return got == Fingerprint(frame.time, pictures ? Hash(frame.data) : 0);
           });
  });
}

TEST(FaultyCameras, LeaveTheOthersAloneReportTheirLossOnceAndRecover) {
  struct Subject {
    Subject(int number, Fault fault, bool fromTheStart)
        : number(number), fault(fault), fromTheStart(fromTheStart) {}

    uint64_t Losses() const { return !fromTheStart && fault != Fault::None; }

    const int number;
    const Fault fault;
    const bool fromTheStart;  // hits the configuration exchange, not the stream
    Camera camera{CameraNumber(number, true)};
  };
  std::deque<Subject> subjects;
  std::string additions;
  for (const bool fromTheStart : {false, true}) {
    for (const Fault fault : {Fault::None, Fault::Reset, Fault::Stall, Fault::Trickle,
                              Fault::Garbage, Fault::RefusePassword, Fault::Reboot}) {
      for (int codec = 0; codec < 2; ++codec) {
        Subject& subject = subjects.emplace_back(subjects.size() + 1, fault, fromTheStart);
        if (fromTheStart) subject.camera.SetFault(fault);
        additions += Addition(subject.number, subject.camera);
      }
    }
  }

  const TempDirectory directory;
  Tally tally;
  std::map<int, Recording> recordings;  // the worker thread's until the host closes
  const auto record = [&](const Packet& packet) {
    const int64_t time = packet.seconds * 1000 + packet.milliseconds;
    if (const auto change = ConnectionChange(packet); change && change->second) {
      recordings[change->first].video.emplace_back();
    } else if (packet.type == standin::kPacketAudio) {
      recordings[packet.Device()].audio.emplace_back(time, 0);
    } else if (packet.type == standin::kPacketVideo) {
      std::vector<Sequence>& runs = recordings[packet.Device()].video;
      ASSERT_FALSE(runs.empty());
      runs.back().emplace_back(time, Hash(packet.View()));
    }
    tally.Add(packet);
  };
  const auto all = [&](auto holds) {
    return WaitUntil([&] {
      return std::ranges::all_of(
          subjects, [&](const Subject& each) { return holds(each, tally.devices[each.number]); });
    });
  };
  Host host(MOVRA_LIBRARY, record, Frames::Borrow);
  host.Start();
  host.Configure(kRetryEverySecond);
  host.Configure(Configuration(additions));
  ASSERT_TRUE(all([](auto& each, auto& got) { return each.fromTheStart || got.frames > 0; }));

  // The stalled ones take 10 s and the trickling ones 15 s, in which the others try again and
  // again.
  for (Subject& subject : subjects) subject.camera.SetFault(subject.fault);
  EXPECT_TRUE(all([](auto& each, auto& got) { return got.losses >= each.Losses(); }));

  std::map<int, uint64_t> framesAtRecovery;
  for (Subject& subject : subjects) {
    framesAtRecovery[subject.number] = tally.devices[subject.number].frames;
    // A configuration connection that is closed before its first byte would be given a minute.
    if (subject.fault == Fault::Garbage) subject.camera.SetFault(Fault::Reset);
    subject.camera.SetFault(Fault::None);
  }
  EXPECT_TRUE(
      all([&](auto& each, auto& got) { return got.frames >= framesAtRecovery[each.number] + 30; }));

  for (const Subject& subject : subjects) {
    SCOPED_TRACE(subject.number);
    if (subject.fault == Fault::None) tally.ExpectUnbroken(subject.number, subject.camera);
  }
  host.Close();
  for (const Subject& subject : subjects) {
    SCOPED_TRACE(testing::Message() << "device " << subject.number << " with fault "
                                    << static_cast<int>(subject.fault));
    const Recording& recording = recordings[subject.number];
    EXPECT_EQ(tally.devices[subject.number].losses, subject.Losses());
    EXPECT_EQ(recording.video.size(), subject.Losses() + 1);
    const auto sent = subject.camera.SentVideo();
    for (const Sequence& run : recording.video) EXPECT_TRUE(BeginsAStream(run, sent, true));
    if (subject.fault == Fault::None) {
      EXPECT_TRUE(BeginsAStream(recording.audio, subject.camera.SentAudio(), false));
    }
  }
}

// LeakSanitizer sees neither what is freed only when the library is unloaded nor a mapping.
struct MemoryUse {
  void ExpectNoGrowth() const {
    // The allowances cover the buffers of running streams, the allocator's spare room, and the exit
    // handlers that AddressSanitizer adds with each load of a library.
    EXPECT_LE(MemoryUse().heap, heap + (128 << 10));
    // A sanitizer maps more and more for the freed blocks that it holds back.
    if (!sanitized) {
      EXPECT_LE(MemoryUse().mapped, mapped + (2 << 20));
    }
  }

  const bool sanitized = __sanitizer_get_current_allocated_bytes != nullptr;
  const size_t heap = sanitized ? __sanitizer_get_current_allocated_bytes()
                                : mallinfo2().uordblks + mallinfo2().hblkhd;
  const size_t mapped = std::stoul(ReadFile("/proc/self/statm")) * getpagesize();
};

// Cameras for the devices from `first` to `last`.
struct Group {
  Group(int first, int last) {
    for (int number = first; number <= last; ++number) {
      cameras.try_emplace(number, CameraNumber(number));
    }
  }

  // A configuration with `element(number)` for each of them.
  template <typename Element>
  std::string Each(Element element) const {
    std::string devices;
    for (const auto& [number, camera] : cameras) devices += element(number);
    return Configuration(devices);
  }

  std::string Additions() const {
    return Each([this](int number) { return Addition(number, cameras.at(number)); });
  }

  [[nodiscard]] bool AwaitConnections(const Tally& tally, uint64_t count) const {
    return WaitUntil([&] {
      return std::ranges::all_of(cameras, [&](const auto& entry) {
        return tally.devices[entry.first].connections >= count;
      });
    });
  }

  std::map<int, Camera> cameras;
};

TEST(Leftovers, NoneAfterHundredsOfCamerasWereAddedReconfiguredAndRemoved) {
  constexpr int kRounds = 12, kCamerasPerRound = 17;
  const std::string lastChanges[] = {
      "<Video><Input Number='0' Brightness='10' Name='Gate'/></Video>",
      "<Video Inputs='0'/>",
      "<Audio Inputs='0'/>",
      "<Codec><Encoder><AudioChannel Number='0' Enabled='0'/></Encoder></Codec>",
      "<Codec><Encoder><Channel Number='0' Enabled='0'/></Encoder></Codec>",
      "<Codec><Encoder><Channel Number='0' Quality='1'/></Encoder></Codec>",
      "<Codec><Encoder><Channel Number='0' Standard='0'/></Encoder></Codec>",
  };
  const TempDirectory directory;
  const Group steady(1, 2);
  Tally tally;
  Host host(MOVRA_LIBRARY, tally.Handler(), Frames::Borrow);
  host.Start();
  host.Configure(steady.Additions());
  ASSERT_TRUE(steady.AwaitConnections(tally, 1));

  std::optional<MemoryUse> memory;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    if (round == 2) memory.emplace();
    const Group passing(3, 2 + kCamerasPerRound);
    const size_t descriptors = OpenDescriptorCount();
    host.Configure(passing.Additions());
    ASSERT_TRUE(passing.AwaitConnections(tally, 2 * round + 1));

    // Any connection setting restarts the conversation and the stream.
    host.Configure(passing.Each([](int number) { return Device(number, "password='secret'"); }));
    ASSERT_TRUE(passing.AwaitConnections(tally, 2 * round + 2));

    // The removal finds these changes at various stages of being carried out.
    host.Configure(passing.Each([&](int number) {
      return Device(number, "", lastChanges[(number + round) % std::size(lastChanges)]);
    }));
    const uint64_t frames = tally.devices[1].frames;
    ASSERT_TRUE(WaitUntil([&] { return tally.devices[1].frames >= frames + round % 4; }));
    host.Configure(passing.Each(Removal));

    // A document is handed back before it is applied, so it takes another to see the end of that.
    host.Configure(Configuration(""));
    ASSERT_TRUE(WaitUntil([&] { return host.Outstanding() == 0; }));
    ASSERT_TRUE(WaitUntil([&] { return OpenDescriptorCount() <= descriptors; }));
  }

  memory->ExpectNoGrowth();
  EXPECT_EQ(host.StrayReleases(), 0);
  for (const auto& [number, camera] : steady.cameras) tally.ExpectUnbroken(number, camera);
}

TEST(Leftovers, NoneAfterTheLibraryWasLoadedAndUnloadedRepeatedly) {
  constexpr int kRounds = 16;
  const TempDirectory directory;
  const size_t descriptors = OpenDescriptorCount();
  std::optional<MemoryUse> memory;

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    if (round == 2) memory.emplace();
    {
      const Group group(1, 4);
      Tally tally;
      Host host(MOVRA_LIBRARY, tally.Handler(), Frames::Borrow);
      host.Start();
      host.Configure(group.Additions());
      ASSERT_TRUE(group.AwaitConnections(tally, 1));
      // Some of these are still queued at the end.
      for (int i = 0; i < round; ++i) host.Configure(Configuration(""));
      host.Close();
      host.Unload();
      EXPECT_EQ(host.Outstanding(), 0);
      EXPECT_EQ(host.StrayReleases(), 0);
    }
    ASSERT_EQ(dlopen(MOVRA_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr);
    ASSERT_THAT(ReadFile("/proc/self/maps"), testing::Not(testing::HasSubstr("MovraPI.so")));
    ASSERT_EQ(OpenDescriptorCount(), descriptors);
    std::filesystem::remove("MovraPI.xml");  // its cameras are gone
  }
  memory->ExpectNoGrowth();
}

// A host in a process of its own saves one device list after another. Each list has a number, which
// decides what devices it holds and is the user name of them all.
class InterruptedSave : public testing::Test {
 protected:
  static constexpr int kSlots = 6;
  static constexpr char kFile[] = "MovraPI.xml";
  static constexpr char kPendingFile[] = "MovraPI.xml.pending";

  InterruptedSave() {
    StartHost(0, 0);
    EXPECT_TRUE(WaitUntil([&] { return *published == 0; }));
    KillHost();
  }

  ~InterruptedSave() override {
    if (child > 0) KillHost();
    munmap(published, sizeof *published);
  }

  static bool Holds(int list, int number) { return (list + number) % 3 != 0; }

  // The number of the list in a devices document, or -1 unless it is exactly one of the lists.
  static int ListIn(const std::string& document) {
    const auto users = XmlValues(document, "Devices/Device@username");
    if (users.empty() || std::ranges::count(users, users[0]) != std::ssize(users)) return -1;
    const int list = std::atoi(users[0].c_str());
    std::vector<std::string> numbers;
    for (int number = 1; number <= kSlots; ++number) {
      if (Holds(list, number)) numbers.push_back(std::to_string(number));
    }
    return XmlValues(document, "Devices/Device@Number") == numbers ? list : -1;
  }

  // Once it has opened, a write beyond `fileLimit` bytes raises SIGXFSZ, and falls short.
  void StartHost(int firstList, int lastList, rlim_t fileLimit = RLIM_INFINITY,
                 void (*onLimit)(int) = SIG_IGN) {
    *published = firstList - 1;
    child = fork();
    if (child < 0) throw std::system_error(errno, std::generic_category(), "fork");
    if (child > 0) return;

    prctl(PR_SET_PDEATHSIG, SIGKILL);
    [&]() noexcept {
      Host host(MOVRA_LIBRARY, [&](const Packet& packet) {
        if (packet.type != standin::kPacketDocument) return;
        if (const int list = ListIn(packet.Text()); list >= 0) *published = list;
      });
      host.Load();
      host.Open();
      for (int list = firstList; list <= lastList; ++list) {
        const std::string attributes =
            "Enabled='0' ipAddress='127.0.0.1' username='" + std::to_string(list) + "'";
        std::string devices;
        for (int number = 1; number <= kSlots; ++number) {
          devices += Holds(list, number) ? Device(number, attributes) : Removal(number);
        }
        host.Configure(Configuration(devices));
      }
      std::signal(SIGXFSZ, onLimit);
      const rlimit limit{fileLimit, fileLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
      host.StartReading();
      while (true) pause();
    }();
  }

  void KillHost() {
    kill(child, SIGKILL);
    int status = 0;
    waitpid(std::exchange(child, 0), &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  }

  bool HostDied() const {
    siginfo_t info{};
    return waitid(P_PID, child, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
  }

  static int ListAtNextStart() {
    HostRecorder recorder;
    Host host(MOVRA_LIBRARY, recorder.Handler());
    host.Load();
    host.Open();
    return ListIn(recorder.LastDevicesDocument());
  }

  // Mostly anywhere in the file, but first at its ends. Lists of one digit all have one size.
  rlim_t CutPosition(int round) {
    const size_t size = std::filesystem::file_size(kFile);
    const size_t ends[] = {0, 1, ReadFile(kFile).find("<nDVR"), size - std::strlen("</nDVR>\n")};
    return round < std::ssize(ends) ? ends[round] : random() % ends[3];
  }

  const TempDirectory directory;
  std::mt19937 random{1};
  pid_t child = 0;

  // The last list that the host was told of, which happens after the save.
  std::atomic<int>* const published =
      new (mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE,
                MAP_SHARED | MAP_ANONYMOUS, -1, 0)) std::atomic<int>;
};

TEST_F(InterruptedSave, KillAtARandomMomentLeavesTheOldListOrTheNew) {
  int list = 0;
  for (int round = 0; round < 40; ++round) {
    StartHost(list + 1, list + 200);
    ASSERT_TRUE(WaitUntil([&] { return *published > list; }));
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 10'000));
    KillHost();
    list = ListAtNextStart();
    ASSERT_THAT(list, testing::AnyOf(published->load(), *published + 1)) << round;
  }
}

TEST_F(InterruptedSave, KillInTheMiddleOfTheWriteLeavesTheOldList) {
  for (int round = 0; round < 20; ++round) {
    const rlim_t cut = CutPosition(round);
    StartHost(1, 1, cut, [](int) { raise(SIGKILL); });
    ASSERT_TRUE(WaitUntil([&] { return HostDied(); }));
    KillHost();
    ASSERT_EQ(std::filesystem::file_size(kPendingFile), cut);
    ASSERT_EQ(ListAtNextStart(), 0) << cut;
  }
}

TEST_F(InterruptedSave, ShortWriteLeavesTheOldListAndTheHostRunning) {
  for (int round = 0; round < 10; ++round) {
    const rlim_t cut = CutPosition(round);
    StartHost(1, 2, cut);
    ASSERT_TRUE(WaitUntil([&] { return *published == 2; }));
    KillHost();
    EXPECT_FALSE(std::filesystem::exists(kPendingFile));
    ASSERT_EQ(ListAtNextStart(), 0) << cut;
  }
}

}  // namespace
}  // namespace movra::test
