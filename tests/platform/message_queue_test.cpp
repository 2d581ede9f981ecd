/*
 * Checks that messages come out in the order posted, that a full queue holds its posters back, and
 * that closing it lets them go. Messages are taken either by processmsgs, which passes them to
 * msghandler, or one at a time by getmessage.
 */
#include "platform/message_queue.h"

#include <gmock/gmock.h>

#include <future>
#include <thread>
#include <vector>

namespace movra {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;

bool Post(pt::jobqueue& queue, int id) { return queue.post(std::make_unique<pt::message>(id)); }

struct Echo : pt::msgqueue {
  using msgqueue::msgqueue;
  void msghandler(pt::message& msg) override {
    handled.push_back(msg.id);
    // If processmsgs took these as well, it would never end. The limit has to leave room for them,
    // since a post that waits here would block the very thread that empties the queue.
    Post(*this, msg.id + 10);
  }
  std::vector<int> handled;
};

TEST(MessageQueue, LeavesMessagesPostedMeanwhileForTheNextCall) {
  Echo queue(10);
  Post(queue, 1);
  Post(queue, 2);
  EXPECT_FALSE(queue.processmsgs());
  EXPECT_THAT(queue.handled, ElementsAre(1, 2));
  queue.processmsgs();
  EXPECT_THAT(queue.handled, ElementsAre(1, 2, 11, 12));
}

// Only those that waited at the call count as left; those posted meanwhile do not.
TEST(MessageQueue, TellsWhetherTheBudgetLeftMessagesThatWaited) {
  Echo two(10);
  Post(two, 1);
  Post(two, 2);
  // Even without any time one message is handled, so each call gets on.
  EXPECT_TRUE(two.processmsgs(0ns));
  EXPECT_THAT(two.handled, ElementsAre(1));

  Echo one(10);
  Post(one, 1);
  EXPECT_FALSE(one.processmsgs(0ns));
  // This is message 11, posted by the handler, and so it didn't make the result true.
  EXPECT_EQ(one.get_count(), 1U);
}

TEST(MessageQueue, HoldsPostersBackAtItsLimitAndLosesNothing) {
  constexpr int kPosters = 4;
  constexpr int kEach = 200;
  constexpr size_t kLimit = 8;
  pt::jobqueue queue(kLimit);
  std::vector<std::jthread> posters;
  for (int poster = 0; poster < kPosters; ++poster) {
    posters.emplace_back([&queue, poster] {
      // The id tells poster and position: 405 is message 5 of poster 2.
      for (int i = 0; i < kEach; ++i) Post(queue, poster * kEach + i);
    });
  }

  std::vector<int> received(kPosters);
  size_t mostWaiting = 0;
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  for (int left = kPosters * kEach; left > 0 && std::chrono::steady_clock::now() < deadline;) {
    mostWaiting = std::max(mostWaiting, queue.get_count());
    if (const auto msg = queue.getmessage()) {
      // Messages of different posters may mix, but those of one poster have to arrive in order.
      EXPECT_EQ(msg->id % kEach, received[msg->id / kEach]++);
      --left;
    } else {
      std::this_thread::yield();
    }
  }
  // After a missed deadline posters may still be waiting. Without the close the jthreads would be
  // joined forever.
  queue.close();
  EXPECT_THAT(received, testing::Each(kEach));
  EXPECT_LE(mostWaiting, kLimit);
}

TEST(MessageQueue, CloseReleasesAWaitingPosterAndKeepsWhatIsQueued) {
  pt::jobqueue queue(1);
  Post(queue, 1);
  auto posted = std::async(std::launch::async, [&] { return Post(queue, 2); });
  // The queue has room for one, so the second post is still waiting.
  EXPECT_EQ(posted.wait_for(20ms), std::future_status::timeout);
  queue.close();
  EXPECT_FALSE(posted.get());
  // Closing refuses new messages but keeps this one, and only then does getmessage give null.
  EXPECT_EQ(queue.getmessage()->id, 1);
  EXPECT_FALSE(Post(queue, 3));
  EXPECT_EQ(queue.getmessage(), nullptr);
}

}  // namespace
}  // namespace movra
