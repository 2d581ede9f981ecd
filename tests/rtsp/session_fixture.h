#pragma once

#include <deque>
#include <functional>
#include <map>

#include "rtsp/input_fixture.h"
#include "support/scripted_server.h"

namespace movra::test {

inline std::string Ok(const std::string& headers = "") {
  return "RTSP/1.0 200 OK\r\n" + headers + "\r\n";
}

inline std::string DescribeReply(const std::string& sdp,
                                 const std::string& type = "application/sdp") {
  return Ok("Content-Type: " + type + "\r\nContent-Length: " + std::to_string(sdp.size()) +
            "\r\n") +
         sdp;
}

inline std::string SetupReply(const std::string& transport,
                              const std::string& session = "S1;timeout=60") {
  return Ok("Session: " + session + "\r\nTransport: " + transport + "\r\n");
}

inline std::string HeaderOf(const std::string& request, const std::string& name) {
  const size_t line = request.find("\r\n" + name + ": ");
  if (line == kNotFound) return "";
  const size_t value = line + name.size() + 4;
  return request.substr(value, request.find('\r', value) - value);
}

// An input and a server that the test speaks for. `request` is the one that waits for its reply.
class Session : public InputFixture {
 protected:
  Session() { NewInput(); }
  ~Session() override { input.reset(); }

  void NewInput() { input = std::make_unique<KeepingInput>(device, server.port()); }

  // Empty if the input closes instead.
  const std::string& NextRequest() {
    EXPECT_TRUE(PumpUntil(
        *input, [&] { return server.Received().ends_with("\r\n\r\n") || server.PeerClosed(); }));
    return request = server.TakeReceived();
  }

  // Returns when the input has read from it.
  void Send(const std::string& bytes) {
    for (std::string_view rest = bytes; !rest.empty() && input->IsOpen();) {
      const int before = input->reads;
      const size_t sent = server.Send(rest);
      rest.remove_prefix(sent);
      ASSERT_TRUE(PumpUntil(*input, [&] { return input->reads > before || !input->IsOpen(); }));
    }
  }

  const std::string& Answer(const std::string& reply) {
    Send(reply);
    return NextRequest();
  }

  void Connect() {
    host.Clear();
    input->Open();
    ASSERT_TRUE(WaitUntil([&] { return server.Accept(); }));
    NextRequest();
  }

  void ReachDescribe() {
    Connect();
    Answer(Ok());
  }

  void ReachSetup(const std::string& mediaLines = kVideoLines) {
    ReachDescribe();
    Answer(DescribeReply(kSessionLines + mediaLines));
  }

  // Grants each SETUP as it was asked for.
  void ReachPlay(const std::string& mediaLines = kVideoLines) {
    ReachSetup(mediaLines);
    clientPorts.clear();
    while (request.starts_with("SETUP")) {
      std::string transport = HeaderOf(request, "Transport");
      if (!input->wanted.useTCP) {
        clientPorts.push_back(std::stoi(transport.substr(transport.find('=') + 1)));
        transport += ServerPorts();
      }
      Answer(SetupReply(transport));
    }
  }

  void Play(const std::string& mediaLines = kVideoLines) {
    ReachPlay(mediaLines);
    Send(Ok());
    ASSERT_EQ(input->GetState(), RTSPState::Playing);
  }

  std::string ServerPorts() const {
    return ";server_port=" + std::to_string(rtp.port()) + "-" + std::to_string(rtcp.port());
  }

  // What the server got over a span of the device's loop.
  struct Traffic {
    int connections = 0;
    std::map<std::string, int> requests;  // by method
  };

  // Passes of 10 ms of the test clock, each as the device makes one: it opens the input when that
  // is due, drives it, and then answers every whole request with `answer`'s text. Of what the
  // answer puts in `later`, one piece is sent in each of the following passes. The first pass is
  // at the start of a second, since the pacing counts whole seconds.
  Traffic RunFor(std::chrono::milliseconds span,
                 const std::function<std::string(const std::string& request)>& answer) {
    constexpr std::chrono::milliseconds kPass{10};
    clock.Advance(std::chrono::milliseconds((1000 - clock.UnixMilliseconds() % 1000) % 1000));
    Traffic traffic;
    std::string pending;
    for (; span > std::chrono::milliseconds::zero(); span -= kPass, clock.Advance(kPass)) {
      if (!input->IsConnected() && input->IsConnectDue()) input->Open();
      PumpOnce(*input);
      if (server.Accept()) {
        ++traffic.connections;
        pending.clear();
        later.clear();
      }
      // TakeReceived() would accept a connection by itself after a Reset(), one that went
      // uncounted, so connections are taken only above.
      if (!server.HasConnection()) continue;
      if (!later.empty()) {
        server.Send(later.front());
        later.pop_front();
      }
      pending += server.TakeReceived();
      for (size_t end; (end = pending.find("\r\n\r\n")) != kNotFound;) {
        const std::string whole = pending.substr(0, end + 4);
        pending.erase(0, end + 4);
        ++traffic.requests[whole.substr(0, whole.find(' '))];
        server.Send(answer(whole));
      }
    }
    return traffic;
  }

  // A camera that grants every request of the session, as asked for.
  static std::string Grant(const std::string& request) {
    if (request.starts_with("DESCRIBE")) return DescribeReply(kSessionLines + kVideoLines);
    if (request.starts_with("SETUP")) return SetupReply(HeaderOf(request, "Transport"));
    return request.starts_with("TEARDOWN") ? "" : Ok();
  }

  bool AwaitClose() {
    return PumpUntil(*input, [&] { return !input->IsOpen() && server.PeerClosed(); });
  }

  // The lines logged at that level, without the address that begins each.
  std::string Lines(LogLevel level) const {
    std::string lines;
    for (const std::string& line : host.Logs(level)) {
      EXPECT_THAT(line, testing::StartsWith("127.0.0.1 "));
      lines += (lines.empty() ? "" : "\n") + line.substr(line.find(' ') + 1);
    }
    return lines;
  }

  TestClock clock;
  ScriptedServer server;
  UdpPeer rtp, rtcp;
  std::string request;
  std::vector<uint16_t> clientPorts;  // for RTP, in the order of the tracks
  std::deque<std::string> later;      // for RunFor()
};

}  // namespace movra::test
