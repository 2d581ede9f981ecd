/*
 * Runs the servers of all cameras in the process on one background thread and lets other threads
 * reach them. The first camera starts the thread, and the last one to go stops it, since the
 * cameras share ownership of the worker. Each round waits for readable descriptors, then services
 * the listed servers under one mutex. Camera's members take that mutex for state that can change,
 * so a call may wait for a round to end.
 */
#include "tools/camera/camera.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "tools/camera/server.h"

namespace movra::sim {

// The thread that runs every camera's server. It lives while there is a camera.
class Worker {
 public:
  static std::shared_ptr<Worker> Get() {
    static std::mutex creation;
    // Weak, so that only cameras keep the worker alive. After the last is gone, the next call
    // starts a fresh thread, with created back at 0.
    static std::weak_ptr<Worker> current;
    const std::lock_guard lock(creation);
    std::shared_ptr<Worker> worker = current.lock();
    if (!worker) current = worker = std::make_shared<Worker>();
    return worker;
  }

  ~Worker() {
    stop = true;
    thread.join();
  }

  std::mutex mutex;  // Guards the list and everything in the servers.
  std::vector<Server*> servers;
  unsigned created = 0;
  Poller poller;

 private:
  static constexpr std::chrono::milliseconds kTick{4};

  void Run() {
    using namespace std::chrono;
    // Streams are paced by the steady clock, so that setting the system's clock cannot stop them.
    const auto epoch = system_clock::now().time_since_epoch();
    const auto start = steady_clock::now();
    auto nextTick = start;
    while (!stop) {
      const std::set<int> readable = poller.Wait(kTick);
      const auto now = steady_clock::now();
      const bool tick = now >= nextTick;
      // Counted from now, not from the missed time, so a late round causes no burst: after a tick
      // at 0 ms, a round at 11 ms ticks once and sets 15.
      if (tick) nextTick = now + kTick;
      const int64_t unixMs = duration_cast<milliseconds>(epoch + (now - start)).count();
      const std::lock_guard lock(mutex);
      for (Server* server : servers) server->Service(readable, unixMs, tick);
    }
  }

  std::atomic<bool> stop = false;
  // Has to stay the last member: the thread starts during construction and uses the members above
  // at once.
  std::thread thread{[this] { Run(); }};
};

Camera::Camera(const CameraOptions& options) : worker(Worker::Get()) {
  const std::lock_guard lock(worker->mutex);
  server = std::make_unique<Server>(options, worker->created++, worker->poller);
  worker->servers.push_back(server.get());
}

Camera::~Camera() {
  const std::lock_guard lock(worker->mutex);
  // Unlisted before it is destroyed, so that Run() never meets a dead server. The lock ends with
  // this body, before the worker is released; joining the thread with the mutex held could hang.
  std::erase(worker->servers, server.get());
  server.reset();
}

// These three read without the mutex, so the options and ports must not change once the camera is
// constructed.
const CameraOptions& Camera::Options() const { return server->options; }
uint16_t Camera::HttpPort() const { return server->http.Port(); }
uint16_t Camera::RtspPort() const { return server->rtsp.Port(); }

std::string Camera::Setting(const std::string& key) const {
  const std::lock_guard lock(worker->mutex);
  return server->settings.Get(key);
}

void Camera::SetSetting(const std::string& key, const std::string& value) {
  const std::lock_guard lock(worker->mutex);
  server->settings.Set(key, value);
}

void Camera::HideSetting(const std::string& key) {
  const std::lock_guard lock(worker->mutex);
  server->settings.Hide(key);
}

bool Camera::Relay(int index) const {
  const std::lock_guard lock(worker->mutex);
  return server->relays.at(index);
}

std::string Camera::Cookie() const {
  const std::lock_guard lock(worker->mutex);
  return server->Cookie();
}

void Camera::ExpireSession() {
  const std::lock_guard lock(worker->mutex);
  // Cookie() ends in this number, so session=8080-4 becomes session=8080-5 and the old one no
  // longer matches.
  ++server->session;
}

void Camera::SetMotion(Motion motion) {
  const std::lock_guard lock(worker->mutex);
  server->source.motion = motion;
}

void Camera::SetFault(Fault fault) {
  const std::lock_guard lock(worker->mutex);
  server->SetFault(fault);
}

std::vector<Request> Camera::Requests() const {
  const std::lock_guard lock(worker->mutex);
  return {server->requests.begin(), server->requests.end()};
}

std::vector<Request> Camera::TakeRequests() {
  const std::lock_guard lock(worker->mutex);
  // Copied and cleared under one lock, so that no request slips in between and gets lost.
  std::vector<Request> taken(server->requests.begin(), server->requests.end());
  server->requests.clear();
  return taken;
}

std::vector<SentStream> Camera::SentVideo() const {
  const std::lock_guard lock(worker->mutex);
  return {server->source.sentVideo.begin(), server->source.sentVideo.end()};
}

std::vector<SentStream> Camera::SentAudio() const {
  const std::lock_guard lock(worker->mutex);
  return {server->source.sentAudio.begin(), server->source.sentAudio.end()};
}

Counters Camera::Count() const {
  const std::lock_guard lock(worker->mutex);
  Counters counters = server->source.counters;
  counters.openConnections = server->connections.size();
  return counters;
}

}  // namespace movra::sim
