/*
 * Checks how device configuration travels between the host, an ipManager and TestPI.xml. Host
 * messages change the devices, and the result is published to the host and saved by way of
 * TestPI.xml.pending. Poll repeats a save, a copy or a read that failed, once the test clock says
 * it is due. A file with damaged content is kept under another name before a save replaces it,
 * while a file that could not be read is left alone until a read works. A second ipManager stands
 * for a restart, and one in an inner scope makes its last attempt in its destructor.
 */
#include <sys/resource.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <future>
#include <optional>

#include "manager/manager_fixture.h"
#include "platform/descriptor.h"
#include "support/file_faults.h"

namespace movra::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using Call = FailingFiles::Call;

constexpr char kFile[] = "TestPI.xml";
// What a copy of a damaged file is named at the test clock's start.
constexpr char kCopy[] = "TestPI.xml.damaged-20231114-221320";

// While it lives, no descriptor can be opened, as when the plug-in's own sockets have taken them
// all. A sanitizer needs descriptors to check a type that it has not met yet, so the calls made
// meanwhile must have been made once before.
class NoDescriptors {
 public:
  // Lowers just the soft limit. The hard limit stays as it was, so the destructor may raise the
  // soft one again without privileges, and descriptors that are already open go on working.
  NoDescriptors() {
    getrlimit(RLIMIT_NOFILE, &limit);
    const rlimit none{0, limit.rlim_max};
    setrlimit(RLIMIT_NOFILE, &none);
  }
  ~NoDescriptors() { setrlimit(RLIMIT_NOFILE, &limit); }
  // A copy would put the limit back when it goes, while the original still counts on none being
  // left.
  NoDescriptors(const NoDescriptors&) = delete;
  NoDescriptors& operator=(const NoDescriptors&) = delete;

 private:
  rlimit limit{};
};

// The copies of damaged files in the working directory.
Texts KeptCopies() {
  // Directory order is not defined, so the tests compare the number of names or a single name.
  // Names with a suffix such as -2 count too.
  Texts names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    if (entry.path().filename().string().starts_with("TestPI.xml.damaged-")) {
      names.push_back(entry.path().filename().string());
    }
  }
  return names;
}

class Manager : public ManagerFixture {
 protected:
  // The number of packets sent so far goes into the note: "OnOpen 1" proves that the module was
  // published before the hook ran.
  void OnOpen() override { log.Note("OnOpen", host.Packets().size()); }
  void OnDeviceRemoved(uint32_t number) override { log.Note("Removed", number); }

  // Device numbers in the latest document that the host got, in document order. They tell nothing
  // about the file, which the tests read separately.
  Texts Published() { return XmlValues(host.LastDevicesDocument(), "Devices/Device@Number"); }
};

TEST_F(Manager, OpenPublishesTheModuleAndThenRestoresTheFile) {
  // Device 7 stands twice under Devices and once under Analytics. While the file is being
  // restored, each of the three counts as a first configuration, though the device exists after
  // the first element.
  WriteFile("TestPI.xml",
            "<nDVR Delta='0'>" +
                Own("Devices", "<Device Number='7' Changed=''/><Device Number='7'/>") +
                Own("Analytics", "<Device Number='7'/>") + "</nDVR>");
  manager.Open();
  EXPECT_THAT(log.Take(),
              ElementsAre("OnOpen 1", "Config 7 first", "Config 7 first", "Analytics 7 first"));
  EXPECT_EQ(manager.GetDevice(7)->mode, 0);
  EXPECT_EQ(host.DevicesDocuments().size(), 2U);
  EXPECT_EQ(XmlElement(ReadFile("TestPI.xml"), ""), XmlElement(host.LastDevicesDocument(), ""));
}

TEST_F(Manager, EveryDeviceComesBackWhenEachReadOfTheFileFallsShort) {
  std::string devices;
  Texts numbers;
  for (int number = 1; number <= 40; ++number) {
    devices += "<Device Number='" + std::to_string(number) + "'/>";
    numbers.push_back(std::to_string(number));
  }
  WriteFile(kFile, Root(Own("Devices", devices)));
  // The 40 device elements alone take 831 bytes, so one read of 512 cannot hold the file. A loader
  // that took a short read for the end of the file would lose the last devices.
  const ShortReads shortReads(512);
  manager.Open();
  EXPECT_EQ(Published(), numbers);
  ipManager restarted;  // from the file that the first start saved
  restarted.Open();
  EXPECT_EQ(Published(), numbers);
  EXPECT_EQ(XmlValues(ReadFile(kFile), "Devices/Device@Number"), numbers);
  // Proves that reads were in fact cut short, without which the checks above would pass for
  // nothing.
  EXPECT_GE(shortReads.Shortened(), 2U);
}

TEST_F(Manager, KeepsADamagedFileAndSaysSoBeforeStartingWithoutDevices) {
  // The second element breaks off inside its tag. The first one is whole, but it is not taken over
  // either: the start goes on with an empty list.
  const std::string damaged = Root(Own("Devices", "<Device Number='1'/><Device Number='2'"));
  WriteFile(kFile, damaged);
  manager.Open();
  EXPECT_THAT(host.Logs(standin::kLogError),
              ElementsAre("The configuration file TestPI.xml could not be loaded (Error reading "
                          "Attributes.) and was kept as TestPI.xml.damaged-20231114-221320; "
                          "starting without devices"));
  EXPECT_EQ(ReadFile(kCopy), damaged);
  EXPECT_THAT(Published(), IsEmpty());
  EXPECT_EQ(XmlElement(ReadFile(kFile), ""), XmlElement(host.LastDevicesDocument(), ""));

  host.Clear();
  ipManager restarted;
  restarted.Open();
  EXPECT_THAT(host.Logs(), IsEmpty());
  EXPECT_EQ(ReadFile(kCopy), damaged);
}

TEST_F(Manager, StartsSilentlyWithoutAFileOrWithADamagedPendingOneAlone) {
  manager.Open();
  std::filesystem::remove(kFile);
  // Without the file itself, what a broken save left at the pending name is not read in its place.
  // The next save replaces it, so just TestPI.xml remains.
  WriteFile("TestPI.xml.pending", "<nDVR");
  ipManager restarted;
  restarted.Open();
  EXPECT_THAT(host.Logs(), IsEmpty());
  // One document from each of the two starts, as there were no devices to restore.
  EXPECT_EQ(host.DevicesDocuments().size(), 2U);
  EXPECT_EQ(XmlElement(ReadFile(kFile), ""), XmlElement(host.LastDevicesDocument(), ""));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1);
}

TEST_F(Manager, DoesNotSaveOverADamagedFileUntilACopyIsKept) {
  WriteFile(kFile, "<nDVR");
  // Every name that a copy may take within this second is taken.
  WriteFile(kCopy, "earlier");
  for (int number = 2; number <= 100; ++number) {
    WriteFile(kCopy + ("-" + std::to_string(number)), "earlier");
  }
  manager.Open();
  // The message gives the last name tried. The plain name and the suffixes -2 to -100 make 100
  // attempts, and then the manager gives up until the next attempt is due.
  EXPECT_THAT(host.Logs(standin::kLogError),
              ElementsAre("The configuration file TestPI.xml could not be loaded (Failed to read "
                          "Element name), and keeping it as TestPI.xml.damaged-20231114-221320-100 "
                          "failed (create error 17 - File exists); starting without devices, and "
                          "it is not saved over until a copy is kept"));
  Configure("<Device Number='1' Changed=''/>");
  EXPECT_THAT(Published(), ElementsAre("1"));
  // Publishing goes on, but the damaged bytes are still the sole copy, so no save is started, not
  // even at the pending name.
  EXPECT_EQ(ReadFile(kFile), "<nDVR");
  EXPECT_FALSE(std::filesystem::exists("TestPI.xml.pending"));

  // The names of the next second are free, but a copy blocks the loop, and the next one is due
  // only SecondsPerConnect after the last.
  host.Clear();
  SecondsPerConnect = 60;
  // The steps add up to 59 seconds after the failed copy, one short of the 60 after which the next
  // is due.
  for (const int seconds : {1, 58}) {
    clock.Advance(std::chrono::seconds(seconds));
    Handle(MsgPublish, "");
  }
  EXPECT_THAT(host.Logs(), IsEmpty());
  EXPECT_EQ(ReadFile(kFile), "<nDVR");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 101);

  // The 60th second: 22:13:20 becomes 22:14:20 in the copy's name. With the copy made, the same
  // pass saves device 1.
  clock.Advance(std::chrono::seconds(1));
  Handle(MsgPublish, "");
  EXPECT_THAT(host.Logs(standin::kLogError),
              ElementsAre("The damaged configuration file TestPI.xml was kept as "
                          "TestPI.xml.damaged-20231114-221420"));
  EXPECT_EQ(ReadFile("TestPI.xml.damaged-20231114-221420"), "<nDVR");
  EXPECT_EQ(ReadFile(kCopy), "earlier");
  EXPECT_EQ(XmlValues(ReadFile(kFile), "Devices/Device@Number"), Texts{"1"});
}

TEST_F(Manager, SavesADeviceAddedWhileTheDamagedFileWaitsOnceACopyCanBeKept) {
  SecondsPerConnect = 5;
  WriteFile(kFile, "<nDVR");
  WriteFile(kCopy, "earlier");
  for (int number = 2; number <= 100; ++number) {
    WriteFile(kCopy + ("-" + std::to_string(number)), "earlier");
  }
  manager.Open();
  Configure("<Device Number='1' Changed=''/>");
  EXPECT_EQ(ReadFile(kFile), "<nDVR");

  // Nothing publishes again, and yet the pass that is due keeps the copy and then saves.
  host.Clear();
  clock.Advance(std::chrono::seconds(4));
  manager.Poll();
  EXPECT_EQ(ReadFile(kFile), "<nDVR");
  clock.Advance(std::chrono::seconds(1));
  manager.Poll();
  EXPECT_THAT(host.Logs(standin::kLogError),
              ElementsAre("The damaged configuration file TestPI.xml was kept as "
                          "TestPI.xml.damaged-20231114-221325"));
  EXPECT_EQ(ReadFile("TestPI.xml.damaged-20231114-221325"), "<nDVR");
  // The late save does not publish again, since the host has had the list from the moment device 1
  // was configured.
  EXPECT_THAT(host.DevicesDocuments(), IsEmpty());

  ipManager restarted;
  restarted.Open();
  EXPECT_THAT(Published(), ElementsAre("1"));
}

TEST_F(Manager, LogsAFailedSaveOnceAndTriesAgainEverySecondsPerConnectUntilItWorks) {
  SecondsPerConnect = 60;
  Configure("<Device Number='1' Changed=''/>");
  // Device 1 is saved while descriptors are still to be had. This also runs Configure and Poll
  // once before the limit drops, as NoDescriptors requires.
  manager.Poll();
  {
    const NoDescriptors exhausted;
    Configure("<Device Number='2' Changed=''/>");
    // Each pass is 60 seconds after the last, so each makes a save attempt that fails, yet the log
    // below holds a single line.
    for (int pass = 0; pass < 3; ++pass) {
      clock.Advance(std::chrono::seconds(60));
      manager.Poll();
    }
  }
  EXPECT_THAT(Published(), ElementsAre("1", "2"));
  EXPECT_THAT(host.Logs(standin::kLogError),
              ElementsAre("The configuration file TestPI.xml could not be saved (create error 24 - "
                          "Too many open files); the save is tried again at most once in "
                          "SecondsPerConnect, or in a second if that is shorter"));
  EXPECT_EQ(XmlValues(ReadFile(kFile), "Devices/Device@Number"), Texts{"1"});

  // A change meanwhile is published at once, and saved with the next attempt.
  host.Clear();
  // The last failed attempt was at the end of the loop. 30 and 29 seconds leave the next one a
  // second away, so device 3 is published but not yet in the file.
  clock.Advance(std::chrono::seconds(30));
  Configure("<Device Number='3' Changed=''/>");
  EXPECT_THAT(Published(), ElementsAre("1", "2", "3"));
  clock.Advance(std::chrono::seconds(29));
  manager.Poll();
  EXPECT_EQ(XmlValues(ReadFile(kFile), "Devices/Device@Number"), Texts{"1"});
  clock.Advance(std::chrono::seconds(1));
  manager.Poll();
  EXPECT_THAT(host.Logs(), ElementsAre("The configuration file TestPI.xml was saved"));
  EXPECT_EQ(XmlValues(ReadFile(kFile), "Devices/Device@Number"), (Texts{"1", "2", "3"}));

  // Once saves work again, the next one is made at once.
  Configure("<Device Number='4' Changed=''/>");
  // No pass or clock step lies between the change and the restart, so the restart can find device
  // 4 only if the change itself saved it.
  ipManager restarted;
  restarted.Open();
  EXPECT_THAT(Published(), ElementsAre("1", "2", "3", "4"));
}

// The devices' own sockets can be what took the descriptors, and they are closed as it goes.
TEST_F(Manager, TriesAFailedSaveOnceMoreWhenItGoes) {
  SecondsPerConnect = 60;
  {
    ipManager leaving;
    leaving.Open();
    const std::string first = Root(Own("Devices", "<Device Number='1' Changed=''/>"));
    const std::string second = Root(Own("Devices", "<Device Number='2' Changed=''/>"));
    // Runs the whole path once with descriptors free, as NoDescriptors requires, and puts device 1
    // into the file.
    leaving.post(std::make_unique<Msg>(MsgIoctl, AsBytes(first), 0));
    leaving.HandleMessages();
    leaving.post(std::make_unique<Msg>(MsgIoctl, AsBytes(second), 0));
    // Held in an optional so that the limit can be lifted before the manager goes. The clock
    // stands still in this test, so the retry comes from the destructor and not from the pace.
    std::optional<NoDescriptors> exhausted(std::in_place);
    leaving.HandleMessages();
    // The descriptors come back first, as the devices' sockets close.
    exhausted.reset();
    EXPECT_THAT(Published(), ElementsAre("1", "2"));
    EXPECT_EQ(XmlValues(ReadFile(kFile), "Devices/Device@Number"), Texts{"1"});
    host.Clear();
  }
  EXPECT_EQ(XmlValues(ReadFile(kFile), "Devices/Device@Number"), (Texts{"1", "2"}));
  EXPECT_THAT(host.Logs(), ElementsAre("The configuration file TestPI.xml was saved"));
}

// As it goes, a damaged file is still kept before the save goes over it, and stays as it is while
// no copy can be made.
TEST_F(Manager, GoingKeepsTheDamagedFileBeforeItSavesOrLeavesItAlone) {
  SecondsPerConnect = 60;
  // The order matters: the clock is not set back between the cases, and the first one needs the
  // second whose names are taken, 22:13:20.
  const struct {
    const char* name;
    int seconds;  // after the open, when the names of that second are free
  } cases[] = {{"no copy can be made", 0}, {"a copy can be made", 1}};
  for (const auto& [name, seconds] : cases) {
    SCOPED_TRACE(name);
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      std::filesystem::remove_all(entry.path());
    }
    WriteFile(kFile, "<nDVR");
    WriteFile(kCopy, "earlier");
    for (int number = 2; number <= 100; ++number) {
      WriteFile(kCopy + ("-" + std::to_string(number)), "earlier");
    }
    {
      ipManager leaving;
      leaving.Open();
      const std::string change = Root(Own("Devices", "<Device Number='3' Changed=''/>"));
      leaving.post(std::make_unique<Msg>(MsgIoctl, AsBytes(change), 0));
      leaving.HandleMessages();
      EXPECT_THAT(Published(), ElementsAre("3"));
      EXPECT_EQ(ReadFile(kFile), "<nDVR");
      host.Clear();
      // Without a Poll after it, this step is noticed by the destructor alone.
      clock.Advance(std::chrono::seconds(seconds));
    }
    EXPECT_FALSE(std::filesystem::exists("TestPI.xml.pending"));
    if (seconds == 0) {
      EXPECT_EQ(ReadFile(kFile), "<nDVR");
      // The 100 files written above and no more. The last attempt fails in silence, as the failure
      // was logged at the open.
      EXPECT_EQ(KeptCopies().size(), 100u);
      EXPECT_THAT(host.Logs(), IsEmpty());
      continue;
    }
    EXPECT_EQ(ReadFile("TestPI.xml.damaged-20231114-221321"), "<nDVR");
    EXPECT_EQ(XmlValues(ReadFile(kFile), "Devices/Device@Number"), Texts{"3"});
    EXPECT_THAT(host.Logs(standin::kLogError),
                ElementsAre("The damaged configuration file TestPI.xml was kept as "
                            "TestPI.xml.damaged-20231114-221321"));
  }
}

TEST_F(Manager, KeepsADamagedFileOnceHoweverOftenItStartsWithoutSaving) {
  WriteFile(kFile, "<nDVR");
  // A folder at the pending name makes each save fail, so the damaged file is still there at the
  // next start.
  std::filesystem::create_directory("TestPI.xml.pending");
  for (int start = 0; start < 4; ++start) {
    ipManager restarted;
    restarted.Open();
    // Moves to a second whose copy name is free. A start that did not look for an earlier copy
    // with the same bytes would then add another.
    clock.Advance(std::chrono::seconds(1));
  }
  EXPECT_THAT(KeptCopies(), ElementsAre(kCopy));
  const std::string loaded =
      "The configuration file TestPI.xml could not be loaded (Failed to read "
      "Element name) and ";
  const std::string unsaved =
      "The configuration file TestPI.xml could not be saved (create error 21 - Is a directory); "
      "the save is tried again at most once in SecondsPerConnect, or in a second if that is "
      "shorter";
  const std::string again = loaded + "is already kept as " + kCopy + "; starting without devices";
  EXPECT_THAT(host.Logs(standin::kLogError),
              ElementsAre(loaded + "was kept as " + kCopy + "; starting without devices", unsaved,
                          again, unsaved, again, unsaved, again, unsaved));
}

constexpr char kCouldNotBeRead[] =
    "The configuration file TestPI.xml could not be read (%s); starting without its devices, and "
    "it is read again at most once in SecondsPerConnect, or in a second if that is shorter, and "
    "not saved over until then";

std::string CouldNotBeRead(const std::string& reason) {
  // The %s is a plain marker: its two characters are swapped for the reason by hand.
  std::string line = kCouldNotBeRead;
  return line.replace(line.find("%s"), 2, reason);
}

// The configurations among the calls.
Texts Configurations(Texts calls) {
  std::erase_if(calls, [](const std::string& call) { return !call.starts_with("Config "); });
  return calls;
}

// Three saved cameras, which an error that passes must not lose.
const std::string kThreeDevices =
    Root(Own("Devices", "<Device Number='1'/><Device Number='2'/><Device Number='3'/>"));

struct PassingError {
  Call call;
  int error;
  const char* reason;
};

// Errors of the system at the moment, which say nothing about the content of the file. A damaged
// file is kept aside and replaced; after one of these the file must stay where it is.
const PassingError kPassingErrors[] = {
    {Call::kOpen, EMFILE, "open error 24 - Too many open files"},
    {Call::kOpen, ENOMEM, "open error 12 - Cannot allocate memory"},
    {Call::kOpen, EIO, "open error 5 - Input/output error"},
    {Call::kRead, EIO, "read error 5 - Input/output error"},
    {Call::kRead, ENOMEM, "read error 12 - Cannot allocate memory"},
};

// Momentary: the first attempt fails and the next works. Lasting: it fails until the plug-in goes.
TEST_F(Manager, NeitherCopiesNorSavesOverAFileUntilItHasBeenRead) {
  SecondsPerConnect = 1;
  for (const auto& [call, error, reason] : kPassingErrors) {
    for (const bool lasting : {false, true}) {
      SCOPED_TRACE(std::string(reason) + (lasting ? ", lasting" : ", momentary"));
      for (const auto& entry : std::filesystem::directory_iterator(".")) {
        std::filesystem::remove_all(entry.path());
      }
      WriteFile(kFile, kThreeDevices);
      host.Clear();
      {
        // Declared before the manager and so destroyed after it, which lets a lasting error meet
        // the destructor too. A count of 1 fails the first attempt, and -1 goes on failing without
        // end.
        std::optional<FailingFiles> faults(std::in_place, kFile, call, error, lasting ? -1 : 1);
        ipManager running;
        running.Open();
        EXPECT_THAT(host.Logs(standin::kLogError), ElementsAre(CouldNotBeRead(reason)));
        EXPECT_THAT(Published(), IsEmpty());
        const std::string change = Root(Own("Devices", "<Device Number='4' Changed=''/>"));
        running.post(std::make_unique<Msg>(MsgIoctl, AsBytes(change), 0));
        running.HandleMessages();
        EXPECT_THAT(Published(), ElementsAre("4"));
        // Forgets the configuration of device 4, so that the calls checked below are those that
        // the late read causes.
        log.Take();
        for (int pass = 0; pass < 5; ++pass) {
          clock.Advance(std::chrono::seconds(1));
          running.Poll();
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1);
        if (lasting) {
          EXPECT_EQ(ReadFile(kFile), kThreeDevices);
          EXPECT_THAT(Published(), ElementsAre("4"));
          // One attempt at the open and one in each of the five passes.
          EXPECT_EQ(faults->Failed(), 6);
        } else {
          EXPECT_THAT(Configurations(log.Take()),
                      ElementsAre("Config 1 first", "Config 2 first", "Config 3 first"));
          ASSERT_NE(running.GetDevice(1), nullptr);
          EXPECT_EQ(running.GetDevice(1)->mode, ConfigMode::FromFile);
          EXPECT_THAT(Published(), ElementsAre("1", "2", "3", "4"));
          EXPECT_THAT(host.Logs(standin::kLogInfo),
                      ElementsAre("The configuration file TestPI.xml was read"));
        }
      }  // the plug-in goes, with the error still there if it lasts
      EXPECT_THAT(host.Logs(standin::kLogError), ElementsAre(CouldNotBeRead(reason)));
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1);
      // While the error lasts, device 4 lives in the manager alone: saving a list with just that
      // device would wipe out the three cameras in the file.
      const Texts saved = lasting ? Texts{"1", "2", "3"} : Texts{"1", "2", "3", "4"};
      EXPECT_EQ(XmlValues(ReadFile(kFile), "Devices/Device@Number"), saved);
      ipManager restarted;
      restarted.Open();
      EXPECT_EQ(Published(), saved);
      log.Take();
    }
  }
}

// The host was told of its own changes, which are newer than the file. They go over the file's
// devices as if the file had been read at the start: a device that both name takes the file's
// settings with the host's changes over them where it stands, one that the host removed stays
// removed, and one that only the host named stays as it is.
TEST_F(Manager, KeepsWhatTheHostChangedBeforeTheFileCouldBeRead) {
  secondsPerConnectSupported = true;
  WriteFile(kFile, Root("<Devices ID='3211264' SecondsPerConnect='7'><Device Number='1'/>"
                        "<Device Number='2'/><Device Number='3'/><Device Number='5'/></Devices>" +
                        Own("Analytics", "<Device Number='2'/>")));
  {
    // Fails the read at the open and then lets go; the next read is due in Poll.
    const FailingFiles faults(kFile, Call::kOpen, EMFILE, 1);
    manager.Open();
  }
  Handle(MsgIoctl,
         "<nDVR Delta='0'><Servers><Server><Globals SecondsPerConnect='2'/></Server>"
         "</Servers></nDVR>");
  // Devices 3 and 5 are not known yet, so removing them causes no call, but it is remembered for
  // the time when the file reads. Device 5 then comes back from the host as a new device, which is
  // why its mode stays FromHost and the file's settings for it are not used.
  EXPECT_THAT(Configure("<Device Number='2' Changed=''/><Device Number='3' ipAddress=''/>"
                        "<Device Number='4' Changed=''/><Device Number='5' ipAddress=''/>"),
              ElementsAre("Config 2 first", "Config 4 first"));
  EXPECT_THAT(Configure("<Device Number='5' Changed=''/>"), ElementsAre("Config 5 first"));
  // The pace is the 2 that the host set, not the 7 in the file, and the read is due after it.
  clock.Advance(std::chrono::seconds(2));
  manager.Poll();
  Texts calls = log.Take();
  std::erase_if(calls, [](const std::string& call) { return call.starts_with("Timer "); });
  // Device 2 gets the file's settings first and then the host's change over them. Devices 4 and 5
  // need no call, as they stand as the host gave them, and device 3 is not created.
  EXPECT_THAT(calls, ElementsAre("Config 1 first", "Config 2 first", "Config 2 later"));
  EXPECT_EQ(manager.GetDevice(2)->mode, ConfigMode::FromFile);
  EXPECT_EQ(manager.GetDevice(5)->mode, ConfigMode::FromHost);
  EXPECT_EQ(SecondsPerConnect, 2);
  EXPECT_THAT(Published(), ElementsAre("1", "2", "4", "5"));
  EXPECT_EQ(XmlValues(ReadFile(kFile), "Devices/Device@Number"), (Texts{"1", "2", "4", "5"}));

  // Once read, the file counts as at a start.
  ipManager restarted;
  restarted.Open();
  EXPECT_THAT(Configurations(log.Take()),
              ElementsAre("Config 1 first", "Config 2 first", "Config 4 first", "Config 5 first"));
}

// A camera that the host changes in part while the file cannot be read keeps what the change
// leaves out, its address, port and user among them, as it does when the file reads at the start.
TEST_F(Manager, LaysAChangeInPartOverTheFilesCameraOnceTheFileReads) {
  SecondsPerConnect = 1;
  createDevice = [](uint32_t number) { return std::make_unique<RecordingDevice>(number); };
  std::string devices;
  for (const std::string number : {"1", "2", "3"}) {
    devices += "<Device Number='" + number + "' ipAddress='10.0.0." + number + "' Port='800" +
               number + "' username='user" + number + "' password='pw" + number +
               "' Enabled='1'><Video Inputs='1'><Input Number='0' Name='cam" + number +
               "'/></Video></Device>";
  }
  // A second element of camera 2, as a hand edit may leave it, goes over the first at a start.
  devices += "<Device Number='2'><Video><Input Number='0' Name='porch'/></Video></Device>";
  const std::string saved = Root(Own("Devices", devices));
  const struct {
    const char* what;
    const char* change;
    const char* path;  // below camera 2's element, to what the change sets
    const char* value;
  } cases[] = {
      {"the password alone", "<Device Number='2' password='hostpw'/>", "@password", "hostpw"},
      {"Enabled alone", "<Device Number='2' Enabled='0'/>", "@Enabled", "0"},
      {"an input's name alone",
       "<Device Number='2'><Video><Input Number='0' Name='Gate'/></Video></Device>",
       "/Video/Input@Name", "Gate"},
  };
  // Runs the same start and change with the file readable at once, or with its first open failing
  // so that the file is read in the Poll a second later. Returns the last document published; the
  // manager goes with the call, so a restart can follow.
  const auto startWithChange = [&](bool unread, const char* change) {
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      std::filesystem::remove_all(entry.path());
    }
    WriteFile(kFile, saved);
    host.Clear();
    ipManager running;
    {
      std::optional<FailingFiles> faults;
      if (unread) faults.emplace(kFile, Call::kOpen, EMFILE, 1);
      running.Open();
    }
    const std::string document = Root(Own("Devices", change));
    running.post(std::make_unique<Msg>(MsgIoctl, AsBytes(document), 0));
    running.HandleMessages();
    clock.Advance(std::chrono::seconds(1));
    running.Poll();
    return host.LastDevicesDocument();
  };
  const auto camera2 = [](const std::string& document, const std::string& path = "") {
    return XmlElement(document, "Devices/Device[Number=2]" + path);
  };
  for (const auto& [what, change, path, value] : cases) {
    SCOPED_TRACE(what);
    const std::string readable = startWithChange(false, change);
    // Makes sure that the yardstick itself holds the change; two documents that both lack it would
    // compare equal.
    ASSERT_EQ(XmlValue(readable, std::string("Devices/Device[Number=2]") + path), value);

    const std::string read = startWithChange(true, change);
    EXPECT_THAT(host.Logs(standin::kLogInfo),
                ElementsAre("The configuration file TestPI.xml was read"));
    ipManager restarted;
    restarted.Open();
    // The first document was published after the late read, the second by a restart from the file
    // saved then. Both must match what a readable file gives.
    for (const std::string& document : {read, host.LastDevicesDocument()}) {
      EXPECT_EQ(XmlValue(document, "Devices/Device[Number=2]@ipAddress"), "10.0.0.2");
      EXPECT_EQ(XmlValue(document, "Devices/Device[Number=2]@Port"), "8002");
      EXPECT_EQ(XmlValue(document, "Devices/Device[Number=2]@username"), "user2");
      // The name comes from camera 2's second element, except where the case itself replaces it
      // with Gate.
      if (std::string_view(what) != "an input's name alone") {
        EXPECT_EQ(XmlValue(document, "Devices/Device[Number=2]/Video/Input@Name"), "porch");
      }
      EXPECT_EQ(camera2(document), camera2(readable));
      EXPECT_THAT(XmlValues(document, "Devices/Device@Number"), ElementsAre("1", "2", "3"));
    }
  }
}

// Memory is bounded: past the bound, the changes of the device that has the most of them are given
// up, and that device stays as the host has it. The others still go over the file's devices.
TEST_F(Manager, GivesUpTheHostsChangesOfOneDeviceAtATimePastTheBound) {
  SecondsPerConnect = 1;
  WriteFile(kFile, kThreeDevices);
  {
    const FailingFiles faults(kFile, Call::kOpen, EMFILE, 1);
    manager.Open();
  }
  // Each a quarter of the bound, a little more with the rest of its element. Device 2's last is a
  // byte shorter, so device 1 has the most.
  const std::string quarter(HostChanges::kMaxBytes / 4, 'x');
  const auto change = [&](int number, const std::string& note) {
    return "<Device Number='" + std::to_string(number) + "' Changed='' Note='" + note + "'/>";
  };
  // The changes add up and do not replace each other: after these two calls device 1 holds two
  // quarters and device 2 one. Device 2's next one takes the sum past the bound, and device 1, a
  // byte ahead, is the one given up.
  Configure(change(1, quarter) + change(2, quarter));
  Configure(change(1, quarter));
  Configure(change(3, "small"));
  EXPECT_THAT(host.Logs(standin::kLogWarning), IsEmpty());
  Configure(change(2, quarter.substr(1)));
  EXPECT_THAT(
      host.Logs(standin::kLogWarning),
      ElementsAre("The host's changes since the configuration file TestPI.xml could not "
                  "be read take more than 4194304 bytes; device 1, which has the most of "
                  "them, stays as the host has it once the file reads, without the settings "
                  "that the file holds for it"));
  // A removal gives them up too, as nothing of the file's device is left, and says nothing.
  Configure("<Device Number='3' ipAddress=''/>");
  log.Take();
  clock.Advance(std::chrono::seconds(1));
  manager.Poll();
  Texts calls = log.Take();
  std::erase_if(calls, [](const std::string& call) { return call.starts_with("Timer "); });
  // Device 2's later change, which was sent as it came, holds all that its first one set.
  EXPECT_THAT(calls, ElementsAre("Config 2 first"));
  EXPECT_THAT(Published(), ElementsAre("1", "2"));
  EXPECT_EQ(host.Logs(standin::kLogWarning).size(), 1U);
}

TEST_F(Manager, ReadsTheFileAgainAtMostOnceInSecondsPerConnectAndOnceASecond) {
  SecondsPerConnect = 60;
  WriteFile(kFile, kThreeDevices);
  const FailingFiles faults(kFile, Call::kOpen, EMFILE);
  manager.Open();
  const auto passAfter = [&](std::chrono::milliseconds span) {
    clock.Advance(span);
    manager.Poll();
    return faults.Failed();
  };
  EXPECT_EQ(faults.Failed(), 1);
  EXPECT_EQ(passAfter(std::chrono::seconds(59)), 1);
  EXPECT_EQ(passAfter(std::chrono::seconds(1)), 2);
  // A pace of 0 is held to one attempt a second: 999 ms bring none, the next one does.
  SecondsPerConnect = 0;
  EXPECT_EQ(passAfter(std::chrono::milliseconds(999)), 2);
  EXPECT_EQ(passAfter(std::chrono::milliseconds(1)), 3);
  // Ten passes of 100 ms make up one second and so one attempt, the fourth.
  for (int pass = 0; pass < 10; ++pass) passAfter(std::chrono::milliseconds(100));
  EXPECT_EQ(faults.Failed(), 4);
  EXPECT_EQ(ReadFile(kFile), kThreeDevices);
}

// The file reads at last but does not parse: its bytes are kept aside before the host's list is
// saved over them, and not before.
TEST_F(Manager, KeepsAFileThatReadsDamagedLateBeforeSavingTheHostsDevicesOverIt) {
  SecondsPerConnect = 1;
  // The test clock goes on from one case to the next.
  const struct {
    bool copyFails;
    std::string lateCopy;  // the name a copy takes at the second of the read
  } cases[] = {{false, "TestPI.xml.damaged-20231114-221321"},
               {true, "TestPI.xml.damaged-20231114-221322"}};
  for (const auto& [copyFails, lateCopy] : cases) {
    SCOPED_TRACE(copyFails ? "the copy fails at first" : "the copy works");
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      std::filesystem::remove_all(entry.path());
    }
    WriteFile(kFile, kThreeDevices);
    host.Clear();
    ipManager running;
    {
      const FailingFiles faults(kFile, Call::kOpen, EMFILE, 1);
      running.Open();
    }
    const std::string change = Root(Own("Devices", "<Device Number='4' Changed=''/>"));
    running.post(std::make_unique<Msg>(MsgIoctl, AsBytes(change), 0));
    running.HandleMessages();
    EXPECT_THAT(Published(), ElementsAre("4"));
    // Replaces the bytes while no read is due, so that the read in the next Poll is the first to
    // meet the damage.
    WriteFile(kFile, "<nDVR");
    host.Clear();
    // Every name that a copy may take within the second of the read is taken.
    if (copyFails) {
      WriteFile(lateCopy, "earlier");
      for (int number = 2; number <= 100; ++number) {
        WriteFile(lateCopy + ("-" + std::to_string(number)), "earlier");
      }
    }
    clock.Advance(std::chrono::seconds(1));
    running.Poll();
    std::string copy = lateCopy;
    if (copyFails) {
      EXPECT_THAT(host.Logs(standin::kLogError),
                  ElementsAre("The configuration file TestPI.xml could not be loaded (Failed to "
                              "read Element name), and keeping it as " +
                              copy +
                              "-100 failed (create error 17 - File exists); going on with the "
                              "devices that the host gave meanwhile, and it is not saved over "
                              "until a copy is kept"));
      EXPECT_EQ(ReadFile(kFile), "<nDVR");
      host.Clear();
      clock.Advance(std::chrono::seconds(1));
      running.Poll();
      copy = "TestPI.xml.damaged-20231114-221323";
      EXPECT_THAT(host.Logs(standin::kLogError),
                  ElementsAre("The damaged configuration file TestPI.xml was kept as " + copy));
    } else {
      EXPECT_THAT(host.Logs(standin::kLogError),
                  ElementsAre("The configuration file TestPI.xml could not be loaded (Failed to "
                              "read Element name) and was kept as " +
                              copy + "; going on with the devices that the host gave meanwhile"));
    }
    EXPECT_EQ(ReadFile(copy), "<nDVR");
    EXPECT_EQ(XmlValues(ReadFile(kFile), "Devices/Device@Number"), Texts{"4"});
    log.Take();
  }
}

// Runs `action` and, should it still wait after 5 s, opens a FIFO at the pending name for reading
// and one at the file's name for writing, which lets a writer or a reader go on. Returns whether it
// was done in time.
bool DoneInBoundedTime(const std::function<void()>& action) {
  // Runs on its own thread, since a wait for the other end of a FIFO would hold up the test
  // itself. The future's destructor would wait as well, so a stuck action has to be freed before
  // the test can go on.
  auto done = std::async(std::launch::async, action);
  if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return true;
  const Descriptor reader(open("TestPI.xml.pending", O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  const Descriptor writer(open(kFile, O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  done.get();
  return false;
}

// Read and write for the owner, read for the rest. Set explicitly because the mode of a new file
// depends on the umask, and compared later to show that a save changed nothing elsewhere.
constexpr auto kReadableByAll =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
    std::filesystem::perms::group_read | std::filesystem::perms::others_read;

// Whatever stands at the file's name is kept aside as it is before the host's devices are saved,
// and no file elsewhere changes.
TEST_F(Manager, KeepsWhatStandsAtTheFilesNameAsideAndChangesNoOtherFile) {
  namespace fs = std::filesystem;
  // Static, like the text below, so that the lambdas in the table can use them without a capture.
  static constexpr char kElsewhere[] = "elsewhere/list.xml";
  static const std::string damaged = Root(Own("Devices", "<Device Number='1'"));
  const struct {
    const char* what;
    std::function<void()> put;
    std::function<void()> expectKept;  // checks kCopy
    const char* reason;
  } cases[] = {
      {"a symbolic link to a damaged file elsewhere", [] { fs::create_symlink(kElsewhere, kFile); },
       [] {
         // What the link leads to is copied. Moving the link would leave the copy dependent on the
         // file elsewhere.
         EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(kCopy)));
         EXPECT_EQ(ReadFile(kCopy), damaged);
       },
       "Error reading Attributes."},
      {"a second name of a damaged file elsewhere", [] { fs::create_hard_link(kElsewhere, kFile); },
       [] {
         // The copy has to be a file of its own: another hard link would change along with the
         // file elsewhere.
         EXPECT_FALSE(fs::equivalent(kCopy, kElsewhere));
         EXPECT_EQ(ReadFile(kCopy), damaged);
       },
       "Error reading Attributes."},
      {"a FIFO", [] { ASSERT_EQ(mkfifo(kFile, 0644), 0); },
       [] { EXPECT_TRUE(fs::is_fifo(fs::symlink_status(kCopy))); }, "not a regular file"},
      {"a folder",
       [] {
         fs::create_directory(kFile);
         WriteFile(fs::path(kFile) / "inside.txt", "inside");
       },
       [] { EXPECT_EQ(ReadFile(fs::path(kCopy) / "inside.txt"), "inside"); }, "not a regular file"},
      {"a symbolic link that loops", [] { fs::create_symlink(kFile, kFile); },
       [] {
         // With an error code, a missing link gives an empty path and so a failed check instead of
         // an exception.
         std::error_code error;
         EXPECT_EQ(fs::read_symlink(kCopy, error), kFile);
       },
       "open error 40 - Too many levels of symbolic links"},
  };
  for (const auto& [what, put, expectKept, reason] : cases) {
    SCOPED_TRACE(what);
    for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
    fs::create_directory("elsewhere");
    WriteFile(kElsewhere, damaged);
    fs::permissions(kElsewhere, kReadableByAll);
    put();
    host.Clear();
    {
      ipManager running;
      EXPECT_TRUE(DoneInBoundedTime([&] { running.Open(); }));
      EXPECT_THAT(
          host.Logs(standin::kLogError),
          ElementsAre(std::string("The configuration file TestPI.xml could not be loaded (") +
                      reason + ") and was kept as " + kCopy + "; starting without devices"));
      const std::string change = Root(Own("Devices", "<Device Number='1' Changed=''/>"));
      running.post(std::make_unique<Msg>(MsgIoctl, AsBytes(change), 0));
      running.HandleMessages();
    }
    expectKept();
    EXPECT_EQ(ReadFile(kElsewhere), damaged);
    EXPECT_EQ(fs::status(kElsewhere).permissions(), kReadableByAll);
    // Anything else there could hold up a read.
    const bool saved = fs::is_regular_file(fs::symlink_status(kFile));
    EXPECT_TRUE(saved);
    if (!saved) continue;
    EXPECT_EQ(XmlValues(ReadFile(kFile), "Devices/Device@Number"), Texts{"1"});
    // The save replaces the second name and does not write through it, so the file elsewhere is
    // left with one name.
    EXPECT_EQ(fs::hard_link_count(kElsewhere), 1U);
    ipManager restarted;
    restarted.Open();
    EXPECT_THAT(Published(), ElementsAre("1"));
    log.Take();
  }
}

// Where not even a rename keeps it, it stays as it is, and a restart finds it again, without the
// devices of the run before.
TEST_F(Manager, LeavesAFolderAtTheFilesNameAloneWhileItCannotBeKeptAside) {
  std::filesystem::create_directory(kFile);
  // With the 100 names of this second taken, the rename that keeps a folder aside fails as a copy
  // does: it does not replace what has the name already.
  WriteFile(kCopy, "earlier");
  for (int number = 2; number <= 100; ++number) {
    WriteFile(kCopy + ("-" + std::to_string(number)), "earlier");
  }
  {
    ipManager running;
    running.Open();
    const std::string change = Root(Own("Devices", "<Device Number='1' Changed=''/>"));
    running.post(std::make_unique<Msg>(MsgIoctl, AsBytes(change), 0));
    running.HandleMessages();
    EXPECT_THAT(Published(), ElementsAre("1"));
  }
  EXPECT_THAT(
      host.Logs(standin::kLogError),
      ElementsAre("The configuration file TestPI.xml could not be loaded (not a regular "
                  "file), and keeping it as TestPI.xml.damaged-20231114-221320-100 failed "
                  "(rename error 17 - File exists); starting without devices, and it is not "
                  "saved over until a copy is kept"));
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(kFile)));
  EXPECT_TRUE(std::filesystem::is_empty(kFile));
  EXPECT_FALSE(std::filesystem::exists("TestPI.xml.pending"));
  host.Clear();
  clock.Advance(std::chrono::seconds(1));
  ipManager restarted;
  restarted.Open();
  // Device 1 was published but did not reach the disk, so the restart does not know it.
  EXPECT_THAT(Published(), IsEmpty());
  EXPECT_TRUE(std::filesystem::is_directory("TestPI.xml.damaged-20231114-221321"));
  EXPECT_EQ(KeptCopies().size(), 101U);
}

TEST_F(Manager, OpensWithoutWritingThroughAFIFOOrALinkAtThePendingName) {
  WriteFile(kFile, Root(Own("Devices", "<Device Number='1'/>")));
  // Opening a FIFO for writing waits for a reader, so a save that opened what stands at the
  // pending name would hang here.
  ASSERT_EQ(mkfifo("TestPI.xml.pending", 0600), 0);
  EXPECT_TRUE(DoneInBoundedTime([&] { manager.Open(); }));
  EXPECT_THAT(Published(), ElementsAre("1"));
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(kFile)));
  EXPECT_EQ(XmlValues(ReadFile(kFile), "Devices/Device@Number"), Texts{"1"});

  // A link to the copy of a damaged file, which the start finds kept already.
  std::filesystem::remove(kFile);
  WriteFile(kFile, "<nDVR");
  WriteFile(kCopy, "<nDVR");
  // A save that followed the link would write the empty list over the one copy of the damaged
  // file.
  std::filesystem::create_symlink(kCopy, "TestPI.xml.pending");
  host.Clear();
  ipManager restarted;
  EXPECT_TRUE(DoneInBoundedTime([&] { restarted.Open(); }));
  EXPECT_THAT(
      host.Logs(standin::kLogError),
      ElementsAre("The configuration file TestPI.xml could not be loaded (Failed to read "
                  "Element name) and is already kept as TestPI.xml.damaged-20231114-221320; "
                  "starting without devices"));
  EXPECT_EQ(ReadFile(kCopy), "<nDVR");
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(kFile)));
  EXPECT_THAT(XmlValues(ReadFile(kFile), "Devices/Device@Number"), IsEmpty());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 2);
}

// The pace in force is the host's, which comes after the first save; on a full disk each attempt
// costs a write, and with SecondsPerConnect at 0 it would come with every pass.
TEST_F(Manager, TriesAFailedSaveAtMostOnceASecondWhateverThePace) {
  const FailingFiles faults("TestPI.xml.pending", Call::kCreate, ENOSPC);
  manager.Open();
  EXPECT_THAT(host.Logs(standin::kLogError),
              ElementsAre("The configuration file TestPI.xml could not be saved (create error 28 - "
                          "No space left on device); the save is tried again at most once in "
                          "SecondsPerConnect, or in a second if that is shorter"));
  Handle(MsgIoctl,
         "<nDVR Delta='0'><Servers><Server><Globals SecondsPerConnect='0'/></Server>"
         "</Servers></nDVR>");
  // The new pace alone starts no attempt; the one counted is from the open.
  EXPECT_EQ(faults.Failed(), 1);
  // 50 steps of 100 ms are 5 seconds, which allow 5 more attempts on top of the first.
  for (int pass = 0; pass < 50; ++pass) {
    clock.Advance(std::chrono::milliseconds(100));
    manager.Poll();
  }
  EXPECT_EQ(faults.Failed(), 6);
  EXPECT_EQ(host.Logs(standin::kLogError).size(), 1U);
}

TEST_F(Manager, OnlyTheDeviceJustCreatedGetsAFirstConfiguration) {
  Add(1);
  // The highest number comes first, to show that the calls follow the order in the document and
  // not the numbers. 256 is the last number accepted, as 257 is skipped.
  const std::string devices = "<Device Number='256'/><Device Number='1'/><Device Number='2'/>";
  // Devices is handled before Analytics although it stands second. A device made by this message
  // counts as new in both sections.
  EXPECT_THAT(Handle(MsgIoctl, Root(Own("Analytics", devices) + Own("Devices", devices))),
              ElementsAre("Config 256 first", "Config 1 later", "Config 2 first",
                          "Analytics 256 first", "Analytics 1 later", "Analytics 2 first"));
  EXPECT_EQ(manager.GetDevice(256)->mode, 2);
  EXPECT_EQ(manager.GetDevice(2)->mode, 2);
}

TEST_F(Manager, PublishesAndSavesOnceIfAnythingChanged) {
  // The test device reports a change when its element has Changed, so this creates device 9
  // without anything being published.
  Configure("<Device Number='9'/>");
  EXPECT_THAT(host.DevicesDocuments(), IsEmpty());

  Configure("<Device Number='9' Changed=''/><Device Number='4' Changed=''/><Device Number='5'/>");
  EXPECT_EQ(host.DevicesDocuments().size(), 1U);
  // The list is in the order of the numbers, not of arrival, and it includes device 9 from the
  // first message and device 5, which reported no change.
  EXPECT_THAT(Published(), ElementsAre("4", "5", "9"));
  EXPECT_EQ(XmlValues(ReadFile("TestPI.xml"), "Devices/Device@Number"), Published());

  Handle(MsgIoctl, Root(Own("Analytics", "<Device Number='4' Changed=''/>")));
  Handle(MsgPublish, "");
  // The Analytics change adds the second document, and MsgPublish the third, although nothing
  // changed.
  EXPECT_EQ(host.DevicesDocuments().size(), 3U);
}

TEST_F(Manager, PublishesEvenIfTheFileCannotBeSaved) {
  std::filesystem::create_directory("TestPI.xml.pending");
  Configure("<Device Number='1' Changed=''/>");
  EXPECT_THAT(Published(), ElementsAre("1"));
}

TEST_F(Manager, EmptyAddressRemovesTheDevice) {
  Add(3);
  Add(4);
  // Both devices share the address, so the removal of 3 must take out its entry and leave that of
  // 4.
  manager.AddAddressEntry("shared", 3);
  manager.AddAddressEntry("shared", 4);
  EXPECT_THAT(Configure("<Device Number='3' ipAddress=''/>"), ElementsAre("Removed 3", "Delete 3"));
  EXPECT_THAT(Published(), ElementsAre("4"));
  EXPECT_THAT(manager.GetAddressDevices("shared"), ElementsAre(4));

  // Removing a device that is not there does nothing: the count stays at the one document from the
  // first removal.
  EXPECT_THAT(Configure("<Device Number='3' ipAddress=''/>"), IsEmpty());
  EXPECT_EQ(host.DevicesDocuments().size(), 1U);
}

TEST_F(Manager, SkipsWhatIsNotMeantForItWithoutAWord) {
  const std::string device = "<Device Number='1' Changed=''/>";
  const std::string devices = Own("Devices", device);
  // Skipped in turn are a missing Delta, one that is no number, one of 0, another root, Devices
  // elements with another ID or none, and numbers out of range. 4294967297 is 2 to the 32nd plus
  // 1, so a number cut to 32 bits would pass as device 1. Analytics creates no device, so device 1
  // stays unknown in the last text.
  for (const std::string& text : Texts{
           "<nDVR>" + devices + "</nDVR>",
           "<nDVR Delta='yes'>" + devices + "</nDVR>",
           "<nDVR Delta='0'>" + devices + "</nDVR>",
           "<Other Delta='1'>" + devices + "</Other>",
           Root("<Devices ID='3276800'>" + device + "</Devices><Devices>" + device + "</Devices>"),
           Root(Own("Devices",
                    "<Device Number='0'/><Device Number='257'/><Device Number='-1'/>"
                    "<Device Number='4294967297'/><Device/>")),
           Root(Own("Analytics", device)),
       }) {
    EXPECT_THAT(Handle(MsgIoctl, text), IsEmpty()) << text;
  }
  createDevice = nullptr;
  EXPECT_THAT(Configure(device), IsEmpty());
  EXPECT_EQ(host.Packets().size(), host.Count(PacketRelease));
}

TEST_F(Manager, GlobalsSetThePaceAndSyncTheClocksWhenTheServerChanges) {
  const auto globals = [&](const char* delta, const std::string& attributes) {
    return Handle(MsgIoctl, std::string("<nDVR Delta='") + delta + "'><Servers><Server><Globals " +
                                attributes + "/></Server></Servers></nDVR>");
  };
  Add(2);
  Add(1);
  // With Delta 1 the globals are ignored, the reverse of the Devices sections, which a Delta of 0
  // from the host rules out.
  EXPECT_THAT(globals("1", "IPCameraNTPAddress='ntp' SecondsPerConnect='5'"), IsEmpty());
  EXPECT_THAT(globals("0", "IPCameraNTPAddress='ntp' SecondsPerConnect='x'"),
              ElementsAre("SyncClock 1", "SyncClock 2"));
  // The text x is no number and leaves 300 in force, while the 0 sent below is accepted as a pace.
  EXPECT_EQ(SecondsPerConnect, 300);
  // The same server again, so the clocks are not synced a second time. Missing attributes, as in
  // the call after it, leave both values as they were.
  EXPECT_THAT(globals("0", "IPCameraNTPAddress='ntp' SecondsPerConnect='0'"), IsEmpty());
  EXPECT_THAT(globals("0", ""), IsEmpty());
  EXPECT_EQ(IPCameraNTPAddress, "ntp");
  EXPECT_EQ(SecondsPerConnect, 0);
  EXPECT_THAT(host.DevicesDocuments(), IsEmpty());
}

TEST_F(Manager, PaceInADevicesElementCountsOnlyFromTheFileAndIfSupported) {
  XmlDocument document;
  document.ParseText(Root("<Devices ID='3211264' SecondsPerConnect='7'/>"));
  // The pace lives on from one round to the next, so the round that changes it has to be the last.
  for (const auto& [supported, fromFile, pace] :
       {std::tuple(false, true, 300), {true, false, 300}, {true, true, 7}}) {
    secondsPerConnectSupported = supported;
    manager.ApplyConfiguration(document, fromFile);
    EXPECT_EQ(SecondsPerConnect, pace);
  }
}

TEST_F(Manager, RoutesCommandsBySection) {
  for (const uint32_t number : {1, 2, 3}) Add(number);
  // Device 3 stands below several elements with ID 1, but the one call it gets comes from
  // WebServices, where that ID does not matter. The PTZ section is handled before Devices, and
  // WebServices last, although the document begins with it. Device 9 is unknown and skipped.
  const std::string commands = "<nDVR><WebServices ID='1'><Device Number='3'/></WebServices>" +
                               Own("Devices", "<Device Number='2'/><Device Number='9'/>") +
                               Own("PTZ", Own("Devices", "<Device Number='1'/>") +
                                              "<Devices ID='1'><Device Number='3'/></Devices>") +
                               "<PTZ ID='1'>" + Own("Devices", "<Device Number='3'/>") + "</PTZ>" +
                               "<Devices ID='1'><Device Number='3'/></Devices></nDVR>";
  EXPECT_THAT(Handle(MsgWrite, commands), ElementsAre("Command 1", "Command 2", "WebServices 3"));
  ptzFormat = 0;
  EXPECT_THAT(Handle(MsgCommand, commands), ElementsAre("Command 2", "WebServices 3"));
}

TEST_F(Manager, DataForADeviceIsNotParsed) {
  Add(7);
  // 0x310000 is 3211264, the ID in the devices document. The next byte is the device and the
  // lowest one is handed on: 0x310702 gives device 7 and 2.
  EXPECT_THAT(Handle(MsgWrite, "<raw", 0x310702), ElementsAre("Data 7 2 <raw"));
  EXPECT_THAT(Handle(MsgWrite, "<raw", 0x310802), IsEmpty());
  // The buffer for the unknown device 8 is given back too, and since the text is not parsed, its
  // broken XML causes no log line.
  EXPECT_EQ(host.Count(PacketRelease), 2U);
  EXPECT_THAT(host.Logs(), IsEmpty());
}

TEST_F(Manager, HandsTheBufferBackBeforeActingOnIt) {
  Configure("<Device Number='1' Changed=''/>");
  ASSERT_EQ(host.Packets().size(), 2U);
  EXPECT_EQ(host.Packets()[0].type, PacketRelease);
}

TEST_F(Manager, DevicesDocumentShowsEveryCapabilityOfTheInstance) {
  struct Capable : TestInstance {
    int GetHttpConfigOption() const override { return 3; }
    bool SupportsMetadata() const override { return true; }
    bool SupportsCertValidation() const override { return true; }
    uint32_t GetOEMCount() const override { return 1; }
  } capable;
  capable.analytics = capable.secondsPerConnectSupported = true;
  // With a default port of 0 the document has no attribute for it.
  capable.defaultPort = 0;
  // Takes over the fixture's factory; without one, device 1 would be missing from the document.
  capable.createDevice = createDevice;

  XmlDocument document;
  document.ParseText(Root(Own("Devices", "<Device Number='1' Changed=''/>")));
  ipManager().ApplyConfiguration(document, false);
  // The list of HTTP options starts with the 3 that the instance gives, and the one OEM counted
  // above gets an element though its texts are empty.
  EXPECT_EQ(XmlElement(host.LastDevicesDocument(), ""),
            "<nDVR Delta='0'><Devices ID='3211264' Description='Test cameras' MaxDevices='255' "
            "DefaultUsername='user' DefaultPassword='pass' SupportsInitialInfo='-1' "
            "SupportsSerialPTZ='-1' SupportsCertValidation='1' HttpConfigOptions='3,1,2,4' "
            "SupportsMetadata='1' SecondsPerConnect='300'>"
            "<OEM Description='' DefaultUsername='' DefaultPassword='' SupportsInitialInfo='-1'/>"
            "<Device Number='1'/></Devices>"
            "<Analytics ID='3211264'><Device Number='1'/></Analytics></nDVR>");
}

}  // namespace
}  // namespace movra::test
