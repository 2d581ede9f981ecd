#pragma once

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
};

}  // namespace movra::test
