/*
 * Passes messages from posting threads to a handling one through a bounded queue under one mutex.
 * getmessage() and close() wake the threads that wait in post(). processmsgs() runs the handler
 * with the mutex released, so others can post meanwhile.
 */
#include "platform/message_queue.h"

#include "platform/clock.h"

namespace pt {

bool jobqueue::post(std::unique_ptr<message> msg) {
  std::unique_lock lock(mutex);
  roomOrClosed.wait(lock, [this] { return closed || messages.size() < limit; });
  if (closed) return false;
  messages.push_back(std::move(msg));
  return true;
}

std::unique_ptr<message> jobqueue::getmessage() {
  std::lock_guard lock(mutex);
  if (messages.empty()) return nullptr;
  auto msg = std::move(messages.front());
  messages.pop_front();
  roomOrClosed.notify_one();
  return msg;
}

size_t jobqueue::get_count() const {
  std::lock_guard lock(mutex);
  return messages.size();
}

void jobqueue::close() {
  std::lock_guard lock(mutex);
  closed = true;
  roomOrClosed.notify_all();
}

bool msgqueue::processmsgs(std::chrono::nanoseconds budget) {
  const auto start = movra::GetClock().Steady();
  for (size_t waiting = get_count(); waiting > 0; --waiting) {
    if (const auto msg = getmessage()) msghandler(*msg);
    // `waiting` still counts the message just handled, so 1 means that none is left over.
    if (movra::GetClock().Steady() - start >= budget) return waiting > 1;
  }
  return false;
}

}  // namespace pt
