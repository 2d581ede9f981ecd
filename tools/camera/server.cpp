/*
 * Runs one camera's connections, driven by Service with the readable descriptors and a tick. For
 * each connection, Serve reads into `input`, answers the whole requests there, lets the streams
 * add to `output` on a tick, and sends what the socket takes. The current fault bends these steps:
 * it can hold back input or output, replace media with noise, or drop connections. Requests are
 * logged even when they get no answer.
 */
#include "tools/camera/server.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace movra::sim {
namespace {

constexpr size_t kMaxRequests = 1000;
constexpr size_t kMaxInput = 64 << 10;
// Counts unsent bytes. Beyond this, requests go unanswered and frames are dropped, so a client
// that does not read cannot grow the queue without bound.
constexpr size_t kMaxQueued = 1 << 20;
constexpr int64_t kTrickleMsPerByte = 100;
constexpr size_t kGarbageBytesPerTick = 4096;

bool IsBackedUp(const Connection& connection) {
  return connection.output.size() - connection.written > kMaxQueued;
}

// Removes the interleaved frame that `input` starts with, or returns false while it is not whole.
bool DropInterleavedFrame(std::string& input) {
  constexpr size_t kHeaderSize = 4;
  if (input.size() < kHeaderSize) return false;
  // The length is in bytes 2 and 3, high byte first, and leaves out the header: 0 and 28 make a
  // frame of 32 bytes.
  const size_t size =
      kHeaderSize + (static_cast<uint8_t>(input[2]) << 8 | static_cast<uint8_t>(input[3]));
  if (input.size() < size) return false;
  input.erase(0, size);
  return true;
}

}  // namespace

// Members are initialised in the order of their declaration, so `rtsp` must stay declared before
// `settings`, which needs its port.
Server::Server(const CameraOptions& options, unsigned number, Poller& poller)
    : options(options),
      http(options.address, poller),
      rtsp(options.address, poller),
      settings(options, rtsp.Port()),
      source{.family = options.family,
             .number = number,
             .motion = options.motion,
             .record = options.record,
             .h264 = LoadH264Clip(options.h264Clip),
             .jpeg = LoadJpegClip(options.jpegClip),
             .audio = LoadAudioClip(options.audioClip)} {}

void Server::Service(const std::set<int>& readable, int64_t unixMs, bool tick) {
  // Set before anything else, as the streams, the trickle delay and the replies below read it.
  now = unixMs + options.clockOffset.count();
  if (readable.contains(http.Fd())) Accept(http);
  if (readable.contains(rtsp.Fd())) Accept(rtsp);
  connections.remove_if([&](Connection& connection) {
    return !Serve(connection, readable.contains(connection.socket.Get()), tick);
  });
}

void Server::SetFault(Fault next) {
  // Setting the same fault again changes nothing, so a repeated Reboot does not raise `session`
  // twice.
  if (next == fault) return;
  if (fault == Fault::Reboot) {
    http.Listen();
    rtsp.Listen();
  }
  if (next == Fault::Reboot) {
    http.Refuse();
    rtsp.Refuse();
    ++session;
  }
  if (next == Fault::Reset || next == Fault::Reboot) {
    // The reset option has to be set before clear() lets go of the sockets.
    for (const Connection& connection : connections) ResetOnClose(connection.socket);
    connections.clear();
  }
  // The password is checked per request, so streams already open would otherwise play on. After
  // Garbage, the queued noise would spoil whatever followed it.
  if (next == Fault::RefusePassword || fault == Fault::Garbage) connections.clear();
  fault = next;
}

void Server::Accept(Listener& listener) {
  // The poller reports an arrival once, so the loop takes connections until none is waiting.
  while (true) {
    Descriptor socket = listener.Accept();
    if (socket.Get() < 0) return;
    if (fault == Fault::Reset) {
      ResetOnClose(socket);
    } else {
      connections.push_back({std::move(socket), &listener == &rtsp});
    }
  }
}

bool Server::Serve(Connection& connection, bool readable, bool tick) {
  if (!readable && !tick) return true;
  // When the client has closed, the input it left is still handled and the output flushed before
  // the connection is removed.
  const bool open = !readable || Receive(connection);
  HandleInput(connection);
  if (tick) Produce(connection);
  // A held connection sends nothing now. In Trickle, a byte sent at 1000 ms holds the next until
  // 1100 ms.
  const bool held = fault == Fault::Stall ||
                    (fault == Fault::Trickle && now < connection.lastWrite + kTrickleMsPerByte);
  if (held || Flush(connection)) return open;
  // A client that has gone may have sent a TEARDOWN first.
  Receive(connection);
  HandleInput(connection);
  return false;
}

bool Server::Receive(Connection& connection) {
  while (connection.input.size() <= kMaxInput) {
    char buffer[4096];
    const ssize_t count = recv(connection.socket.Get(), buffer, sizeof buffer, 0);
    // Running out of data for now keeps the connection; an end of stream or another error ends it,
    // as does input above kMaxInput.
    if (count <= 0) return count < 0 && errno == EAGAIN;
    connection.input.append(buffer, count);
  }
  return false;
}

void Server::HandleInput(Connection& connection) {
  // In Stall the input stays buffered and is handled once the fault is lifted.
  while (fault != Fault::Stall && !connection.input.empty()) {
    if (connection.onRtspPort && connection.input[0] == '$') {
      if (!DropInterleavedFrame(connection.input)) return;
      ++source.counters.receiverReports;
      continue;
    }
    std::optional<Message> request = TakeMessage(connection.input);
    if (!request) return;
    request->onRtspPort = connection.onRtspPort;
    if (requests.size() == kMaxRequests) requests.pop_front();
    // The cast keeps the Request part, so the log holds no headers or protocol.
    requests.push_back(static_cast<const Request&>(*request));

    if (fault == Fault::Garbage || connection.closing || IsBackedUp(connection)) continue;
    if (connection.onRtspPort) {
      connection.output += AnswerRtsp(connection, *request);
    } else if (connection.streams.empty()) {
      HandleHttp(connection, *request);
    }
  }
}

void Server::Produce(Connection& connection) {
  // Taken once, so the streams of a tick are treated alike, and the queue can pass the limit by
  // what one tick adds.
  const bool backedUp = IsBackedUp(connection);
  for (const auto& stream : connection.streams) {
    if (fault == Fault::Stall || fault == Fault::Garbage) {
      stream->Skip(now);
    } else if (fault == Fault::RepeatMarker) {
      stream->Misbehave(now, backedUp ? nullptr : &connection.output);
    } else if (backedUp) {
      source.counters.framesDropped += stream->Skip(now);
    } else {
      stream->Send(now, connection.output);
    }
  }
  if (fault == Fault::Garbage && !backedUp) {
    std::generate_n(std::back_inserter(connection.output), kGarbageBytesPerTick,
                    [this] { return static_cast<char>(noise()); });
  }
}

bool Server::Flush(Connection& connection) {
  std::string& output = connection.output;
  size_t size = output.size() - connection.written;
  if (fault == Fault::Trickle) size = std::min<size_t>(size, 1);
  if (size > 0) {
    const ssize_t count =
        send(connection.socket.Get(), output.data() + connection.written, size, MSG_NOSIGNAL);
    // A full socket buffer is no failure: the bytes stay queued for the next tick or the next
    // readable event.
    if (count < 0) return errno == EAGAIN;
    connection.written += count;
    connection.lastWrite = now;
  }
  // Waiting until half is sent keeps a slow client from costing a copy of the queue on every tick.
  if (connection.written > output.size() / 2) output.erase(0, std::exchange(connection.written, 0));
  // Output that has been sent in full was just erased, so a closing connection ends in the same
  // call that sends its last byte.
  return !(connection.closing && output.empty());
}

bool Server::IsAuthorized(const Message& request) const {
  if (fault == Fault::RefusePassword) return false;
  // An empty password lets a request in without the header.
  return options.password.empty() || request.Header("authorization") ==
                                         "Basic " + Base64(options.user + ":" + options.password);
}

}  // namespace movra::sim
