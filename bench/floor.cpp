/*
 * Measures what merely receiving a scenario's streams costs. Blocking loopback sockets are opened
 * with a bare HTTP or RTSP exchange, and one loop then polls them together, reads and throws the
 * bytes away. A first round of that loop clears the backlog and is not counted. The second runs
 * under CpuPercentDuring(), and its byte total gives the bit rate.
 */
#include <arpa/inet.h>
#include <poll.h>
#include <unistd.h>

#include <system_error>
#include <thread>
#include <vector>

#include "bench/bench.h"

namespace movra::bench {
namespace {

int Connect(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address{AF_INET, htons(port), {htonl(INADDR_LOOPBACK)}};
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw std::system_error(errno, std::generic_category(), "connect");
  }
  return fd;
}

// Returns the head of the reply.
std::string Ask(int fd, const std::string& request) {
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string head;
  // Reads byte by byte, so that media behind the blank line stays in the socket for Discard(). A
  // close or an error also ends the loop, and the check below then judges what has arrived.
  for (char c; !head.ends_with("\r\n\r\n") && recv(fd, &c, 1, 0) == 1;) head += c;
  if (head.find(" 200 ") == std::string::npos)
    throw std::runtime_error("a camera refused a stream");
  return head;
}

int OpenHttpStream(const CameraProcess::Access& camera, const std::string& target) {
  const int fd = Connect(camera.httpPort);
  Ask(fd, "GET " + target + " HTTP/1.1\r\nCookie: " + camera.cookie + "\r\n\r\n");
  return fd;
}

int OpenRtspStream(const CameraProcess::Access& camera) {
  const std::string url = "rtsp://127.0.0.1/VideoInput/1/h264/1";
  const int fd = Connect(camera.rtspPort);
  const std::string reply = Ask(fd, "SETUP " + url + "/video RTSP/1.0\r\nCSeq: 1\r\n" +
                                        "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n");
  const size_t start = reply.find("Session: ");
  // Keeps the header's name but drops its parameters: "Session: 7;timeout=60" becomes "Session:
  // 7", a line ready for PLAY. Without the header, substr() throws.
  const std::string session = reply.substr(start, reply.find_first_of(";\r", start) - start);
  Ask(fd, "PLAY " + url + " RTSP/1.0\r\nCSeq: 2\r\n" + session + "\r\n\r\n");
  return fd;
}

// Returns the bytes received.
size_t Discard(std::vector<pollfd>& streams, Seconds duration) {
  static char buffer[1024 * 1024];
  size_t bytes = 0;
  for (const auto end = steady_clock::now() + duration; steady_clock::now() < end;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    poll(streams.data(), streams.size(), 1000);
    for (const pollfd& stream : streams) {
      if (!stream.revents) continue;
      // One read per stream and pass. What exceeds the buffer waits for the next pass.
      const ssize_t count = recv(stream.fd, buffer, sizeof buffer, 0);
      if (count <= 0) throw std::runtime_error("a camera closed its stream");
      bytes += count;
    }
  }
  return bytes;
}

}  // namespace

FloorResult MeasureFloor(const Scenario& scenario, Seconds duration) {
  const CameraProcess cameras(scenario);
  std::vector<pollfd> streams;
  for (int i = 0; i < scenario.cameras; ++i) {
    if (scenario.IsJpeg()) {
      streams.push_back(
          {OpenHttpStream(cameras[i], "/liveimg.cgi?serverpush=1&stream=0&framerate=30"), POLLIN});
      streams.push_back({OpenHttpStream(cameras[i], "/cgi-bin/get_audio.cgi"), POLLIN});
    } else {
      streams.push_back({OpenRtspStream(cameras[i]), POLLIN});
    }
  }
  Discard(streams, Seconds(2));  // what has piled up meanwhile
  double bytes = 0;
  const double cpu =
      CpuPercentDuring([&] { bytes = static_cast<double>(Discard(streams, duration)); });
  // For example, 37.5 MB in 10 s from 10 cameras is 300 Mbit, so 3 Mbit/s for each.
  return {cpu, bytes * 8 / 1e6 / duration.count() / scenario.cameras};
}

}  // namespace movra::bench
