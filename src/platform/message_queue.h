#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

// A message queue in the manner of the PTypes library: many threads post, one thread handles.
namespace pt {

struct message {
  explicit message(int id) : id(id) {}
  virtual ~message() = default;

  int id;
  intptr_t param = 0;
};

class jobqueue {
 public:
  explicit jobqueue(size_t limit) : limit(limit) {}
  virtual ~jobqueue() = default;

  // Waits while the queue is full. False, with the message not queued, once it has been closed.
  bool post(std::unique_ptr<message> msg);

  // The oldest message, or null. Never waits.
  std::unique_ptr<message> getmessage();

  size_t get_count() const;

  // Refuses all later posts and wakes the threads that wait in post(). Queued messages stay.
  void close();

 private:
  const size_t limit;
  mutable std::mutex mutex;
  std::condition_variable roomOrClosed;
  std::deque<std::unique_ptr<message>> messages;
  bool closed = false;
};

class msgqueue : public jobqueue {
 public:
  using jobqueue::jobqueue;

  // Handles the messages that wait at the time of the call, in order, and stops after the first
  // one that ends `budget` or more after the start, on the steady time of movra::GetClock(). The
  // rest, and later ones, stay for the next call, so that neither busy posters nor a long queue
  // keep the caller from its other work. Returns whether `budget` left some of those that waited.
  bool processmsgs(std::chrono::nanoseconds budget = std::chrono::nanoseconds::max());

 protected:
  virtual void msghandler(message& msg) = 0;

  // For messages that the handler does not know: ignores them.
  void defhandler(message&) {}
};

}  // namespace pt
