#include "camera/rig.h"

#include "support/pump.h"
#include "support/scripted_server.h"

namespace movra::test {
namespace {

std::string Abridged(const std::string& line) {
  constexpr std::string_view kUsualStart = "GET /cgi-bin/";
  return line.starts_with(kUsualStart) ? line.substr(kUsualStart.size()) : line;
}

XmlDocument Parsed(const std::string& text) {
  XmlDocument document;
  if (!document.ParseText(text)) throw std::runtime_error("not XML: " + text);
  return document;
}

std::string DevicesXml(const std::string& content, const std::string& attributes) {
  return "<Devices ID='3211264'><Device Number='1' " + attributes + ">" + content +
         "</Device></Devices>";
}

}  // namespace

std::string InputXml(const std::string& attributes, const std::string& children) {
  return "<Video><Input Number='0' " + attributes + ">" + children + "</Input></Video>";
}

std::string ChannelXml(const std::string& attributes, const std::string& children) {
  return "<Codec><Encoder><Channel Number='0' " + attributes + ">" + children +
         "</Channel></Encoder></Codec>";
}

std::string AudioChannelXml(const std::string& attributes) {
  return "<Codec><Encoder><AudioChannel Number='0' " + attributes + "/></Encoder></Codec>";
}

Rig::Rig(const sim::CameraOptions& options) : camera(options) {
  recorder.Install();
  Restart();
  Configure("", "Enabled='1' ipAddress='" + options.address + "' Port='" +
                    std::to_string(camera.HttpPort()) + "' username='" + options.user +
                    "' password='" + options.password + "'");
  if (options.codec == sim::Codec::H264 && Input().IsJpeg()) {
    Configure(ChannelXml("Standard='5'"));
    clock.Advance(20s);
  }
}

Rig::~Rig() { GetPluginInstance()->IPCameraNTPAddress.clear(); }

void Rig::Restart() { manager.emplace().Open(); }

void Rig::PostConfiguration(const std::string& content, const std::string& attributes) {
  manager->ApplyConfiguration(
      Parsed("<nDVR Delta='1'>" + DevicesXml(content, attributes) + "</nDVR>"), false);
}

void Rig::PostCommand(const std::string& content) {
  manager->HandleCommands(Parsed("<nDVR>" + DevicesXml(content, "") + "</nDVR>"));
}

Lines Rig::Configure(const std::string& content, const std::string& attributes) {
  PostConfiguration(content, attributes);
  return Settle();
}

Lines Rig::Command(const std::string& content) {
  PostCommand(content);
  return Settle();
}

Lines Rig::SetNtpServer(const std::string& name) {
  manager->ApplyConfiguration(Parsed("<nDVR Delta='0'><Servers><Server><Globals "
                                     "IPCameraNTPAddress='" +
                                     name + "'/></Server></Servers></nDVR>"),
                              false);
  return Settle();
}

Lines Rig::Settle() {
  RunUntil([&] { return Device().IsConfigIdle(); });
  return TakeRequests();
}

void Rig::Run(int passes) {
  while (passes-- > 0) manager->Poll();
}

void Rig::RunUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  do {
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error(
          "waited in vain; the log: " + testing::PrintToString(recorder.Logs(LogWarning)) +
          testing::PrintToString(recorder.Logs(LogError)));
    }
    manager->Poll();
  } while (!done());
}

void Rig::AwaitVideo() {
  RunUntil([&] { return Input().receiving; });
}

Lines Rig::TakeRequests() {
  Lines lines;
  for (const sim::Request& request : camera.TakeRequests()) {
    const bool stream = request.onRtspPort || request.target.starts_with("/liveimg.cgi") ||
                        request.target == "/cgi-bin/get_audio.cgi";
    if (!stream) lines.push_back(Abridged(request.ToString()));
  }
  return lines;
}

std::string Rig::Status(const std::string& path) const {
  const std::string whole = (path.starts_with('@') ? "Devices/Device" : "Devices/Device/") + path;
  const std::string document = recorder.LastDevicesDocument();
  return path.find('@') == kNotFound ? XmlElement(document, whole) : XmlValue(document, whole);
}

Lines Rig::StatusValues(const std::string& path) const {
  return XmlValues(recorder.LastDevicesDocument(), "Devices/Device/" + path);
}

const std::string OfflineDevice::kModelKeys =
    "model=2&model_audio=1&model_codec=1&model_zoom=3&audio_hz=0&audio_codec=6&tv_format=0"
    "&mac1=00&mac2=80&mac3=45&mac4=1a&mac5=2b&mac6=3c";

OfflineDevice::OfflineDevice(const std::string& model) : MovraDevice(1) {
  if (model.empty()) return;
  EXPECT_EQ(Reply(MovraRequestKind::QueryModel, "model_name=" + model + "&" + kModelKeys),
            Handled::Remove);
  TakeQueued();
}

Handled OfflineDevice::Reply(MovraRequestKind kind, const std::string& keys) {
  std::string body = "200 OK\n";
  for (std::string line : Tokenize(keys, "&")) {
    body += line.replace(line.find('='), 1, ":\"") + "\"\n";
  }
  return RawReply(kind, "text/plain", body + "end\n");
}

Handled OfflineDevice::RawReply(MovraRequestKind kind, const std::string& type,
                                const std::string& body) {
  const std::string text = "HTTP/1.0 200 OK\r\nContent-Type: " + type +
                           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  HTTPResponse response;
  EXPECT_TRUE(response.Parse(AsBytes(text)));
  return HandleResponse(response, static_cast<uint32_t>(kind), 0);
}

Lines OfflineDevice::TakeQueued() {
  Lines lines;
  for (const HTTPConfigRequest& request : std::exchange(queue.requests, {})) {
    lines.push_back(
        Abridged(HTTPRequest::GetMethodName(request.method) + " " + request.url.GetPathAndQuery()));
  }
  return lines;
}

std::string Word(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string Interleaved(char channel, const std::string& packet) {
  return std::string{'$', channel, static_cast<char>(packet.size() >> 8),
                     static_cast<char>(packet.size())} +
         packet;
}

std::string FirstSenderReport() {
  constexpr uint32_t kNtpSeconds = TestClock::kStart + 2'208'988'800;
  return Interleaved(
      1, Word(0x80C80006) + "SSRC" + Word(kNtpSeconds) + Word(0) + Word(0) + Word(0) + Word(0));
}

bool PlayAsH264Camera(MovraInput& input, ScriptedServer& server) {
  const auto answer = [](const std::string& request) {
    const std::string sdp =
        "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=x\r\nm=video 0 RTP/AVP 96\r\n"
        "a=rtpmap:96 H264/90000\r\n"
        "a=fmtp:96 packetization-mode=1;sprop-parameter-sets=Z0IAHpWoKA9k,aM48gA==\r\n"
        "a=control:track1\r\n";
    const std::string ok = "RTSP/1.0 200 OK\r\n";
    if (request.starts_with("DESCRIBE")) {
      return ok + "Content-Type: application/sdp\r\nContent-Length: " + std::to_string(sdp.size()) +
             "\r\n\r\n" + sdp;
    }
    if (request.starts_with("SETUP")) {
      return ok + "Session: S1\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n";
    }
    return ok + "\r\n";
  };
  std::string pending;
  return PumpUntil(input, [&] {
    pending += server.TakeReceived();
    for (size_t end; (end = pending.find("\r\n\r\n")) != kNotFound; pending.erase(0, end + 4)) {
      server.Send(answer(pending.substr(0, end + 4)));
    }
    return input.GetState() == RTSPState::Playing;
  });
}

std::string Block(size_t size, const std::map<size_t, std::vector<int>>& runs) {
  std::string block(size, '\0');
  for (const auto& [offset, bytes] : runs) {
    for (size_t i = 0; i < bytes.size(); ++i) block.at(offset + i) = static_cast<char>(bytes[i]);
  }
  return block;
}

}  // namespace movra::test
