#pragma once

#include <array>
#include <list>
#include <random>

#include "tools/camera/settings.h"
#include "tools/camera/sockets.h"
#include "tools/camera/streams.h"

namespace movra::sim {

struct Connection {
  Descriptor socket;
  bool onRtspPort = false;
  std::string input;
  std::string output;
  size_t written = 0;  // Of `output`.
  int64_t lastWrite = 0;
  bool closing = false;  // Closes once the output is sent.
  std::vector<std::unique_ptr<Stream>> streams;
  std::map<std::string, int> channels;  // The interleaved channel of each RTSP track set up.
};

// The state and the protocols of one camera. It has no lock: Camera holds one around every use.
class Server {
 public:
  Server(const CameraOptions& options, unsigned number, Poller& poller);

  // Serves the descriptors that are readable and, on a tick, every stream.
  void Service(const std::set<int>& readable, int64_t unixMs, bool tick);
  void SetFault(Fault next);
  std::string Cookie() const;

  const CameraOptions options;
  Listener http;
  Listener rtsp;
  Settings settings;
  Source source;
  std::list<Connection> connections;
  std::deque<Request> requests;
  std::array<bool, 2> relays{};
  unsigned session = 1;

 private:
  void Accept(Listener& listener);
  // These three return false when the connection has ended.
  bool Serve(Connection& connection, bool readable, bool tick);
  bool Receive(Connection& connection);
  bool Flush(Connection& connection);
  void HandleInput(Connection& connection);
  void Produce(Connection& connection);
  bool IsAuthorized(const Message& request) const;

  // cgi.cpp
  void HandleHttp(Connection& connection, const Message& request);
  std::string AnswerCgi(const std::string& path, const Parameters& parameters);

  // rtsp.cpp
  std::string AnswerRtsp(Connection& connection, const Message& request);
  std::string Describe() const;

  Fault fault = Fault::None;
  int64_t now = 0;  // On the camera's clock.
  std::minstd_rand noise;
};

}  // namespace movra::sim
