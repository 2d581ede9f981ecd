#include <gmock/gmock.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "camera/defaults.h"
#include "support/command.h"
#include "support/host_recorder.h"
#include "support/temp_directory.h"
#include "support/xml_query.h"

namespace movra::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr size_t kQueueLimit = 5000;

TEST(LibraryFile, ExportsExactlySevenFunctions) {
  EXPECT_EQ(OutputOf("LC_ALL=C '" MOVRA_NM "' -D --defined-only -P '" MOVRA_LIBRARY
                     "' | cut -d' ' -f1,2"),
            "Close T\nIOCTL T\nLoad T\nOpen T\nRead T\nUnload T\nWrite T\n");
}

TEST(LibraryFile, InstalledCopyLoads) {
  const TempDirectory directory;
  // Naming the default component spares the manifest of a real installation.
  OutputOf("DESTDIR=\"$PWD\" '" MOVRA_CMAKE "' --install '" MOVRA_BUILD_DIR
           "' --component Unspecified");
  standin::Host host("." MOVRA_INSTALLED_LIBRARY, nullptr);
  host.Load();
  EXPECT_EQ(host.PluginInfo().Get<uint64_t>(8), 0x310000U);
}

class Library : public testing::Test {
 protected:
  // Four threads that each post until they have posted `count` buffers or one is refused.
  std::vector<std::jthread> StartPosting(size_t count) {
    std::vector<std::jthread> threads;
    for (const bool configure : {true, false, true, false}) {
      ++running;
      threads.emplace_back([this, count, configure] {
        for (size_t i = 0; i < count; ++i) {
          if (!(configure ? host.Configure("<nDVR/>") : host.Write("<nDVR/>"))) break;
          ++taken;
        }
        --running;
      });
    }
    return threads;
  }

  // The queue is full, and each poster that has not finished holds one more buffer than was taken
  // from it. A poster can finish before the queue fills if the others are slow to start.
  bool AllPostersWait() {
    return WaitUntil(
        [&] { return taken == kQueueLimit && host.Outstanding() == kQueueLimit + running; });
  }

  void TearDown() override {
    EXPECT_EQ(host.Outstanding(), 0U);
    EXPECT_EQ(host.StrayReleases(), 0U);
  }

  TempDirectory directory;
  HostRecorder recorder;
  standin::Host host{MOVRA_LIBRARY, recorder.Handler()};
  std::atomic<size_t> taken = 0;
  std::atomic<size_t> running = 0;
};

TEST_F(Library, LoadWritesItsWordsAndNothingElse) {
  host.Load();
  standin::Host::LoadRecord expected;
  expected.bytes.fill(standin::Host::kUntouched);
  expected.Set<uint64_t>(8, 0x310000);
  expected.Set<uint64_t>(16, 0x1000048);
  expected.Set<uint64_t>(24, 0);
  expected.Set<uint64_t>(32, 0x2000010);
  expected.Set<uint64_t>(40, 0x2000010);
  expected.bytes[98] = expected.bytes[99] = 1;
  EXPECT_EQ(host.PluginInfo().bytes, expected.bytes);
}

TEST_F(Library, OpenPublishesModuleAndDevicesAndCreatesTheFile) {
  host.Start();
  host.Close();
  const auto documents = recorder.Packets(standin::kPacketDocument);
  ASSERT_EQ(documents.size(), 2U);
  EXPECT_EQ(documents[0].data,
            R"(<?xml ?><nDVR Delta="0"><Modules><Module Name="MovraPI" ID="3211264" )"
            R"(Version="26.0.6.0" /></Modules></nDVR>)");
  const std::string devices =
      std::string("<nDVR Delta='0'><Devices ID='3211264' Description='Movra' MaxDevices='255' ") +
      "DefaultUsername='" + kDefaultUsername + "' DefaultPassword='" + kDefaultPassword +
      "' SupportsInitialInfo='-1' SupportsSerialPTZ='-1' SupportsCertValidation='0' "
      "DefaultPort='80'/></nDVR>";
  EXPECT_EQ(XmlElement(documents[1].data, ""), devices);
  EXPECT_EQ(XmlElement(ReadFile("MovraPI.xml"), ""), devices);
  EXPECT_THAT(recorder.Logs(standin::kLogDebug), ElementsAre("Plug-in Read thread exiting."));
}

TEST_F(Library, DoesNothingBeforeLoad) {
  host.Open();
  host.StartReading();
  EXPECT_FALSE(host.Configure("<nDVR/>"));
  EXPECT_FALSE(host.Write("<nDVR/>"));
  host.Close();
  host.Unload();
  EXPECT_THAT(recorder.Packets(), IsEmpty());
  EXPECT_TRUE(std::filesystem::is_empty("."));
}

TEST_F(Library, TakesOnlyTheBuffersThatAreMeantForIt) {
  host.Start();
  EXPECT_FALSE(host.Configure(""));
  EXPECT_FALSE(host.Configure("<nDVR/>", 1));
  EXPECT_FALSE(host.Write(""));
  EXPECT_FALSE(host.Write("<nDVR/>", 0x310000));
  EXPECT_FALSE(host.Write("raw", 0x320500));
  EXPECT_TRUE(host.Write("raw", 0x310500));
  EXPECT_TRUE(host.Write("<nDVR/>", 0x320000));
  EXPECT_TRUE(recorder.WaitFor([&] { return host.Outstanding() == 0; }));
  host.Close();
  EXPECT_THAT(recorder.Logs(standin::kLogError), IsEmpty());
}

TEST_F(Library, LogsUnparsableDocumentsAndHandsThemBack) {
  std::string deep;
  for (int i = 0; i < 200'000; ++i) deep += "<a>";
  host.Start();
  EXPECT_TRUE(host.Configure("<nDVR Delta='1'><Device password='secret'"));
  EXPECT_TRUE(host.Write(deep));
  EXPECT_TRUE(recorder.WaitFor([&] { return host.Outstanding() == 0; }));
  host.Close();
  EXPECT_THAT(recorder.Logs(standin::kLogError),
              ElementsAre("config xml document error Error parsing Element.",
                          "write xml document error Elements nested too deeply (exceeds the "
                          "configured maximum parse depth)."));
}

TEST_F(Library, WarnsOnceWhenMoreThan4000MessagesWait) {
  host.Load();
  for (int i = 0; i < 4000; ++i) host.Write("<nDVR/>");
  EXPECT_THAT(recorder.Logs(), IsEmpty());
  for (int i = 0; i < 2; ++i) {
    host.Configure("<nDVR/>");
    EXPECT_THAT(recorder.Logs(standin::kLogCritical),
                ElementsAre("The plug-in appears to have stalled."));
  }
  host.Unload();
}

TEST_F(Library, PostersWaitAtTheLimitAndLoseNothing) {
  host.Load();
  host.Open();
  auto posters = StartPosting(3000);
  EXPECT_TRUE(AllPostersWait());
  host.StartReading();
  posters.clear();
  EXPECT_EQ(taken, 12'000U);
  EXPECT_TRUE(recorder.WaitFor([&] { return recorder.Count(standin::kPacketRelease) == 12'000; }));
}

TEST_F(Library, CloseFreesThePostersThatWait) {
  host.Load();
  host.Open();
  auto posters = StartPosting(SIZE_MAX);
  EXPECT_TRUE(AllPostersWait());
  host.Close();
  host.Unload();
  posters.clear();
  EXPECT_EQ(taken, kQueueLimit);
  EXPECT_EQ(recorder.Count(standin::kPacketRelease), kQueueLimit);
}

TEST_F(Library, ClosingInTheMidstOfPostsHandsBackEveryBufferTaken) {
  host.Start();
  auto posters = StartPosting(SIZE_MAX);
  EXPECT_TRUE(WaitUntil([&] { return taken > kQueueLimit; }));
  host.Close();
  host.Unload();
  posters.clear();
  EXPECT_EQ(recorder.Count(standin::kPacketRelease), taken);
}

}  // namespace
}  // namespace movra::test
