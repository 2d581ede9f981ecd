/*
 * Tests the manager's processing loop with its waits and its clock replaced, so that order and
 * times can be checked exactly. A pass handles waiting host messages, fills the descriptor sets,
 * waits, services the devices and runs their timers. The manager calls back into the fixture,
 * where onFill lets a test act within a pass and Select notes the kind of wait, and the call log
 * then shows the sequence.
 */
#include "manager/manager_fixture.h"

namespace movra::test {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;

class Loop : public ManagerFixture {
 protected:
  // Runs the loop for so many passes, each of which starts with `work` and that pass's number.
  void RunPasses(int count, const std::function<void(int)>& work) {
    // Close comes before work, so the loop ends even if work throws in the last pass. Closing does
    // not cut that pass short.
    int pass = 0;
    // The callback refers to this call's locals, so a test that polls after RunPasses has to
    // replace it first.
    onFill = [&] {
      if (++pass == count) manager.Close();
      work(pass);
    };
    manager.Run();
    EXPECT_EQ(pass, count);
  }

  // The instance adds no descriptor of its own, so Select's number comes from the devices alone:
  // descriptor 4 gives 5.
  int FillFdSets(FdSets&) override {
    if (onFill) onFill();
    return -1;
  }

  // "Select 5" waits, "Gather 5" only sleeps, and "Look 5" only looks at what is ready.
  int Select(int nfds, FdSets& sets, SelectWait wait) override {
    log.Note(wait == SelectWait::Full     ? "Select"
             : wait == SelectWait::Gather ? "Gather"
                                          : "Look",
             nfds);
    if (instanceSelect) return TestInstance::Select(nfds, sets, wait);
    if (wait == SelectWait::Full) clock.Advance(selectTime);
    // Set right before the return, so that nothing in between changes it. The result 0 means a
    // time-out with no socket ready, and the devices are serviced all the same.
    errno = selectError;
    return selectError == 0 ? 0 : -1;
  }

  std::function<void()> onFill;
  std::chrono::milliseconds selectTime{};
  int selectError = 0;
  bool instanceSelect = false;  // the instance's own wait, in place of the one above
};

// A clock on which nothing happens but what the loop does: a sleep or a time-out takes all of its
// time, as it does while no socket is ready, and the work takes what the test gives it.
struct PassingClock final : Clock {
  std::chrono::nanoseconds Steady() override { return elapsed; }
  // Books the wanted time at once and returns zero, so that the caller does not really block.
  std::chrono::milliseconds BlockingTime(std::chrono::milliseconds wanted) override {
    elapsed += wanted;
    return {};
  }
  std::chrono::nanoseconds elapsed{};
};

TEST_F(Loop, ServicesEveryDevicePublishesOnceAndThenTicks) {
  ProbeDevice& first = Add(1);
  first.descriptor = 9;
  Add(2).descriptor = 4;
  selectTime = 250ms;
  EXPECT_EQ(manager.Poll(), 250ms);
  EXPECT_THAT(host.DevicesDocuments(), IsEmpty());
  log.Take();

  first.publish = Add(2).publish = true;
  manager.Poll();
  // Select gets the highest descriptor plus one, 9 + 1 = 10. Both devices are serviced before the
  // first timer runs, and two waits of 250 ms make 500.
  EXPECT_THAT(log.Take(), ElementsAre("Select 10", "Service 1", "Service 2",
                                      "Timer 1 1700000000 500", "Timer 2 1700000000 500"));
  EXPECT_EQ(host.DevicesDocuments().size(), 1U);
}

TEST_F(Loop, FailedSelectServicesNothingButStillTicks) {
  Add(1).descriptor = 4;
  for (const int error : {EINTR, EBADF}) {
    selectError = error;
    manager.Poll();
    EXPECT_THAT(log.Take(), ElementsAre("Select 5", "Timer 1 1700000000 0"));
  }
  // An interrupted wait (EINTR) is not logged; the one entry is for EBADF, which is 9 on Linux.
  EXPECT_THAT(host.Logs(standin::kLogError), ElementsAre("select error 9"));
}

TEST_F(Loop, SleepsWhenThereIsNothingToWaitOn) {
  // WantedBlocking adds up the sleeps asked for: 1 ms without a device, then 1000 ms more with a
  // device that has no descriptor. Neither pass calls Select, and this clock does not move by
  // itself, so the timer sees 0.
  manager.Poll();
  EXPECT_EQ(clock.WantedBlocking(), 1ms);
  Add(1);
  manager.Poll();
  EXPECT_EQ(clock.WantedBlocking(), 1001ms);
  EXPECT_THAT(log.Take(), ElementsAre("Timer 1 1700000000 0"));
}

TEST_F(Loop, InstanceSleepsTenMillisecondsAndThenWaitsAtMostASecondAsTold) {
  FdSets sets;
  EXPECT_EQ(TestInstance::Select(0, sets, SelectWait::None), 0);
  EXPECT_EQ(clock.WantedBlocking(), 0ms);
  EXPECT_EQ(TestInstance::Select(0, sets, SelectWait::Gather), 0);
  EXPECT_EQ(clock.WantedBlocking(), 10ms);
  // The full wait includes the short sleep: 10 + 10 + 1000 = 1020.
  EXPECT_EQ(TestInstance::Select(0, sets, SelectWait::Full), 0);
  EXPECT_EQ(clock.WantedBlocking(), 1020ms);
}

TEST_F(Loop, LogsEachMinutesWorkWithoutItsWaits) {
  Add(1).descriptor = 4;
  selectTime = 10s;
  // Passes not listed work for 5 ms. Passes 2 and 9 lie on either side of the limit: 32 ms is
  // still normal, 33 ms is too long.
  const std::map<int, std::chrono::milliseconds> longPasses = {{2, 32ms}, {8, 40ms}, {9, 33ms}};
  RunPasses(
      19, [&](int pass) { clock.Advance(longPasses.contains(pass) ? longPasses.at(pass) : 5ms); });
  // The 19 passes fall into reports of 7, 6 and 6. The first adds up to 6 x 5 + 32 = 62 ms,
  // without the 10 s waits. In the second, passes 8 and 9 are too long, and the longer one is
  // named.
  EXPECT_THAT(
      host.Logs(standin::kLogInfo),
      ElementsAre("The processing loop performed 7 passes and took 62ms to process the data.",
                  "The processing loop has taken too long 2 times. The longest time was 40ms for "
                  "6 passes.",
                  "The processing loop performed 6 passes and took 30ms to process the data."));
}

TEST_F(Loop, SleepingIsNotWork) {
  PassingClock sleeping;
  Add(1);
  SetClock(&sleeping);
  // Without a descriptor a pass sleeps for a second, so 61 passes exceed a minute while no work is
  // counted.
  RunPasses(61, [](int) {});
  SetClock(&clock);
  EXPECT_THAT(
      host.Logs(),
      ElementsAre("The processing loop performed 61 passes and took 0ms to process the data."));
}

TEST_F(Loop, StatisticsBeginWithTheFirstDeviceAndOutliveIt) {
  // A minute of work per pass is enough for a report, but none comes before there is a device. The
  // first one then also counts the three passes before it, 4 + 1 + 1 = 6. Reports go on after pass
  // 5 has emptied the address.
  RunPasses(6, [&](int pass) {
    clock.Advance(60s);
    if (pass == 4) {
      EXPECT_THAT(host.Logs(), IsEmpty());
      Add(1);
    }
    if (pass == 5) Configure("<Device Number='1' ipAddress=''/>");
  });
  EXPECT_THAT(host.Logs(),
              ElementsAre(testing::EndsWith("for 4 passes."), testing::EndsWith("for 1 passes."),
                          testing::EndsWith("for 1 passes.")));
}

TEST_F(Loop, ExceptionCostsOnlyTheRestOfItsPass) {
  Add(1);
  RunPasses(2, [](int pass) {
    if (pass == 1) throw std::runtime_error("trouble");
  });
  EXPECT_THAT(
      host.Logs(standin::kLogError),
      ElementsAre("Error 'trouble' in the I/O service loop. Attempting to continue processing."));
  EXPECT_THAT(log.Take(), ElementsAre("Timer 1 1700000000 0"));
}

TEST_F(Loop, TakesHostMessagesForFiftyMillisecondsAndThenServesTheSockets) {
  ProbeDevice& device = Add(1);
  device.descriptor = 4;
  // Three commands take 60 ms. The limit is checked between messages, so the one that crosses 50
  // ms is still finished.
  device.onCommand = [&] { clock.Advance(20ms); };
  const std::string command = Root(Own("Devices", "<Device Number='1'/>"));
  for (int i = 0; i < 7; ++i) manager.post(std::make_unique<Msg>(MsgWrite, AsBytes(command), 0));
  RunPasses(3, [](int) {});
  // Seven messages split into 3, 3 and 1. While some are left, the loop just looks at the sockets,
  // which get their turn without holding up the backlog. The last pass has none left and waits in
  // full.
  EXPECT_THAT(log.Take(),
              ElementsAre("Command 1", "Command 1", "Command 1", "Look 5", "Service 1",
                          "Timer 1 1700000000 60", "Command 1", "Command 1", "Command 1", "Look 5",
                          "Service 1", "Timer 1 1700000000 120", "Command 1", "Select 5",
                          "Service 1", "Timer 1 1700000000 140"));
  EXPECT_EQ(manager.get_count(), 0U);
}

// No socket is ready, and the sockets' wait or the sleep of a pass without them would hold each
// slice of the backlog back by a second. Once it has drained, the loop waits as before. The
// parameter is the device's descriptor, or none.
class LoopBacklog : public Loop, public testing::WithParamInterface<int> {};

TEST_P(LoopBacklog, DrainsAtThePaceOfItsWork) {
  PassingClock passing;
  ProbeDevice& device = Add(1);
  device.descriptor = GetParam();
  std::chrono::nanoseconds handled{};
  device.onCommand = [&] {
    passing.elapsed += 20ms;
    handled = passing.elapsed;
  };
  instanceSelect = true;
  onFill = [&] {
    if (manager.get_count() == 0) manager.Close();
  };
  const std::string command = Root(Own("Devices", "<Device Number='1'/>"));
  for (int i = 0; i < 50; ++i) manager.post(std::make_unique<Msg>(MsgWrite, AsBytes(command), 0));
  SetClock(&passing);
  manager.Run();
  // 50 x 20 ms is 1000 ms, which leaves no room for a sleep between slices.
  EXPECT_EQ(handled, 1000ms);
  const std::chrono::nanoseconds drained = passing.elapsed;
  onFill = nullptr;
  manager.Poll();
  // An idle pass waits again: 1000 ms of sleep without a descriptor, or the 10 ms sleep plus 1000
  // ms for the sockets.
  EXPECT_EQ(passing.elapsed - drained, GetParam() < 0 ? 1000ms : 1010ms);
  SetClock(&clock);
  EXPECT_EQ(manager.get_count(), 0U);
}

// Messages that come while no backlog is left, during the last message of one or while the sockets
// are filled, wait for one sleep, which gathers them, but not for the sockets' wait.
TEST_P(LoopBacklog, MessagesThatComeMeanwhileWaitOneSleep) {
  PassingClock passing;
  ProbeDevice& device = Add(1);
  device.descriptor = GetParam();
  const std::string command = Root(Own("Devices", "<Device Number='1'/>"));
  const auto post = [&] { manager.post(std::make_unique<Msg>(MsgWrite, AsBytes(command), 0)); };
  std::vector<std::chrono::nanoseconds> handled;
  device.onCommand = [&] {
    passing.elapsed += 20ms;
    handled.push_back(passing.elapsed);
    if (handled.size() == 4) post();
  };
  instanceSelect = true;
  onFill = [&] {
    if (handled.size() == 5 && manager.get_count() == 0) post();
    if (handled.size() == 6) manager.Close();
  };
  for (int i = 0; i < 4; ++i) post();
  SetClock(&passing);
  manager.Run();
  SetClock(&clock);
  // The fourth message is backlog and follows without a sleep. The fifth, posted by the fourth,
  // and the sixth, posted during filling, each cost one sleep of 10 ms: 80 + 10 + 20 = 110, and
  // 110 + 10 + 20 = 140.
  EXPECT_THAT(handled, ElementsAre(20ms, 40ms, 60ms, 80ms, 110ms, 140ms));
}

// 4 takes the path through the sockets' wait, -1 the one that just sleeps.
INSTANTIATE_TEST_SUITE_P(WithAndWithoutSockets, LoopBacklog, testing::Values(4, -1));

TEST_F(Loop, PublishesAndSavesOnceForAllMessagesOfAPass) {
  const std::string nothing;
  std::vector<std::string> documents;
  Texts numbers;
  for (int number = 1; number <= 255; ++number) {
    numbers.push_back(std::to_string(number));
    documents.push_back(
        Root(Own("Devices", "<Device Number='" + numbers.back() + "' Changed=''/>")));
  }
  // The clock stands still here, so no time limit splits the 510 messages and a single call takes
  // them all.
  for (const std::string& document : documents) {
    manager.post(std::make_unique<Msg>(MsgIoctl, AsBytes(document), 0));
    manager.post(std::make_unique<Msg>(MsgPublish, AsBytes(nothing), 0));
  }
  manager.HandleMessages();
  EXPECT_EQ(host.DevicesDocuments().size(), 1U);
  EXPECT_EQ(XmlValues(host.LastDevicesDocument(), "Devices/Device@Number"), numbers);
  EXPECT_EQ(XmlValues(ReadFile(GetConfigFileName()), "Devices/Device@Number"), numbers);
  manager.HandleMessages();
  EXPECT_EQ(host.DevicesDocuments().size(), 1U);
}

TEST_F(Loop, AMessageThatThrowsCostsTheMessagesBeforeItNoPublish) {
  Add(1).onCommand = [] { throw std::runtime_error("trouble"); };
  const std::string change = Root(Own("Devices", "<Device Number='2' Changed=''/>"));
  const std::string command = Root(Own("Devices", "<Device Number='1'/>"));
  manager.post(std::make_unique<Msg>(MsgIoctl, AsBytes(change), 0));
  manager.post(std::make_unique<Msg>(MsgWrite, AsBytes(command), 0));
  manager.post(std::make_unique<Msg>(MsgIoctl, AsBytes(change), 0));
  // The loop may stop before another pass comes.
  EXPECT_THROW(manager.HandleMessages(), std::runtime_error);
  // Publishing and saving happen on the way out, before the exception reaches the caller.
  ASSERT_EQ(host.DevicesDocuments().size(), 1U);
  EXPECT_THAT(XmlValues(host.LastDevicesDocument(), "Devices/Device@Number"), (Texts{"1", "2"}));
  EXPECT_THAT(XmlValues(ReadFile(GetConfigFileName()), "Devices/Device@Number"), (Texts{"1", "2"}));
  EXPECT_EQ(manager.get_count(), 1U);
}

TEST_F(Loop, HandlesTheMessagesItTookBeforeItWasClosed) {
  ProbeDevice& device = Add(1);
  device.descriptor = 4;
  int commands = 0;
  device.onCommand = [&] {
    clock.Advance(20ms);
    if (++commands == 5) throw std::runtime_error("trouble");
  };
  const std::string command = Root(Own("Devices", "<Device Number='1'/>"));
  const std::string change = Root(Own("Devices", "<Device Number='2' Changed=''/>"));
  for (int i = 0; i < 5; ++i) manager.post(std::make_unique<Msg>(MsgWrite, AsBytes(command), 0));
  manager.post(std::make_unique<Msg>(MsgIoctl, AsBytes(change), 0));
  manager.post(std::make_unique<Msg>(MsgWrite, AsBytes(command), 0));
  // The first pass takes three, and the host closes the plug-in meanwhile.
  RunPasses(1, [](int) {});
  // Four messages are left when the loop closes. The fifth command throws and is logged, and the
  // change and the sixth command behind it are still handled.
  EXPECT_EQ(commands, 6);
  EXPECT_EQ(manager.get_count(), 0U);
  EXPECT_THAT(host.Logs(standin::kLogError),
              ElementsAre("Error 'trouble' in the I/O service loop. Attempting to continue "
                          "processing."));
  EXPECT_THAT(XmlValues(host.LastDevicesDocument(), "Devices/Device@Number"), (Texts{"1", "2"}));
  EXPECT_THAT(XmlValues(ReadFile(GetConfigFileName()), "Devices/Device@Number"), (Texts{"1", "2"}));
}

TEST_F(Loop, MessagesPostedMeanwhileWaitForTheNextPass) {
  const std::string command = Root(Own("Devices", "<Device Number='1'/>"));
  // Posts while the configuration is being handled. If the same pass took such messages too, a
  // handler that keeps posting could hold it forever.
  createDevice = [&](uint32_t number) {
    manager.post(std::make_unique<Msg>(MsgWrite, AsBytes(command), 0));
    return std::make_unique<ProbeDevice>(number, log);
  };
  EXPECT_THAT(Configure("<Device Number='1'/>"), ElementsAre("Config 1 first"));
  manager.HandleMessages();
  EXPECT_THAT(log.Take(), ElementsAre("Command 1"));
}

}  // namespace
}  // namespace movra::test
