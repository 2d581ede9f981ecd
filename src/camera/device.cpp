/*
 * Learns what a camera is and how it is set by queueing CGI requests and reading their replies.
 * Reconnect asks for the model first, and ParseModel creates the input and queues the queries that
 * depend on it. HandleResponse sorts out session renewals and unusable replies before ReadReply
 * passes the rest to the parser for their kind. Its result tells the queue whether a request is
 * done, failed or to be kept for another try. The session cookies are shared through the queue.
 */
#include "camera/device.h"

#include "host/packets.h"

namespace movra {
namespace {

constexpr int kDefaultFooterSize = 32;
constexpr int kMaxPresets = 256;

// "1.10 (A)" gives "1.10".
std::string VersionNumber(std::string_view text) {
  const size_t bracket = text.find('(');
  return std::string(
      Trim(bracket == kNotFound || bracket == 0 ? text : text.substr(0, bracket - 1)));
}

std::string FirmwareText(const MovraResponseMap& reply) {
  static constexpr struct {
    const char *firstKey, *firstLabel, *secondKey, *secondLabel;
  } kPairs[] = {{"CAM MAIN Ver", "CM ", "CAM SUB  Ver", " CS "},
                {"MEC MAIN Ver", "MM ", "I/O MAIN Ver", " IM "},
                {"NET MAIN Ver", "NM ", "NET SUB  Ver", " NS "}};
  std::string text;
  for (const auto& pair : kPairs) {
    // A pair counts only if the reply has both versions. Main 1.10 and sub 1.02 of the first pair
    // give "CM 1.10 CS 1.02".
    std::string first, second;
    if (!GetMapValue(first, reply, pair.firstKey) || !GetMapValue(second, reply, pair.secondKey)) {
      continue;
    }
    // If the second version was empty, the text already ends with the space of its label.
    if (!text.empty() && text.back() != ' ') text += ' ';
    text += pair.firstLabel + VersionNumber(first) + pair.secondLabel + VersionNumber(second);
  }
  return text;
}

}  // namespace

void MovraDevice::Reconnect() {
  // This reply creates the input, without which the replies to the other two are refused.
  QueryModel();
  QueryGamma();
  QueryIris();
}

void MovraDevice::Reset() {
  // A renewal before the reset must not count against the first reply after it.
  renewedSession = false;
  NoteDroppedOutputs();
  HTTPConfigDevice::Reset();
}

std::unique_ptr<BaseInput> MovraDevice::CreateInput(uint32_t index) {
  return std::make_unique<MovraInput>(index, *this);
}

void MovraDevice::PrepareInput(BaseInput& input) { AsMovra(input).cookies = queue.cookies; }

URL MovraDevice::MakeUrl(std::string_view path, Params params) const {
  URL url("http", host, port, path, user, password);
  for (const auto& [name, value] : params) url.AddParam(name, value);
  return url;
}

URL MovraDevice::MakeCgiUrl(std::string_view file, Params params) const {
  // The path already holds a first parameter, so those in params are added behind it.
  return MakeUrl("/cgi-bin/" + std::string(file) + ".cgi?status=1", params);
}

void MovraDevice::Queue(Kind kind, URL url, HTTPMethod method) {
  QueueRequest({.url = std::move(url), .kind = static_cast<uint32_t>(kind), .method = method});
}

void MovraDevice::QueueSetting(std::string_view file, Params params) {
  Queue(Kind::SetParameters, MakeCgiUrl(file, params));
}

void MovraDevice::QueryCodecStream() {
  Queue(Kind::QueryCodecStream, MakeCgiUrl("codec_stream"));
  if (Traits().hasNetworkFile) QueryNetwork();
}

void MovraDevice::RenewSession() {
  // The renewal goes ahead of the request that needs it, so that its reply comes directly before
  // the reply to the second try.
  QueueRequestFirst({.url = MakeUrl("/", {}),
                     .kind = static_cast<uint32_t>(Kind::RenewSession),
                     .background = true});
}

Handled MovraDevice::HandleResponse(const HTTPResponse& response, uint32_t kindNumber,
                                    uint32_t param) {
  const auto kind = static_cast<Kind>(kindNumber);
  // Only the reply right behind a renewal, to the request that the renewal was for, tells whether
  // it helped.
  const bool afterRenewal = std::exchange(renewedSession, kind == Kind::RenewSession);
  if (kind == Kind::RenewSession) Log(LogDebug, "renewed session");
  // These are done whatever the camera sent back. The test must stand before the one for HTML, or
  // a page in reply to a renewal would ask for yet another renewal.
  if (kind == Kind::RenewSession || kind == Kind::SetPrivacyMask ||
      kind == Kind::OperationCommand) {
    return Handled::Remove;
  }

  const std::string type = response.GetHeader("Content-Type");
  if (type.find("text/html") != kNotFound) {
    // A camera that gives every request a page would otherwise be asked without end.
    if (afterRenewal) {
      Log(LogWarning, "camera still answers with an HTML page after a session renewal");
      return Handled::Failed;
    }
    Log(LogDebug, "need to renew cookie");
    RenewSession();
    // The old cookies are dropped so that the renewal does not present the session that was just
    // turned down.
    queue.cookies.Clear();
    return Handled::Keep;
  }
  if (type != "text/plain") {
    Log(LogDebug, "expected content-type text/plain; received " + type);
    return Handled::Failed;
  }
  // For a setting, a plain-text reply is enough; its body is not read.
  if (kind == Kind::SetParameters) return Handled::Remove;

  MovraResponseMap reply;
  if (!GetMovraResponseMap(response.body, reply)) {
    Log(LogWarning, "GetMovraResponseMap failed");
    return Handled::Failed;
  }
  // The input may be null here. ReadReply refuses that for the kinds that fill in an input, while
  // the model and alarm kinds do without one.
  const bool read = ReadReply(kind, GetMovraInput(static_cast<int>(param)), reply);
  return read ? Handled::Remove : Handled::Failed;
}

bool MovraDevice::ReadReply(Kind kind, MovraInput* input, const MovraResponseMap& reply) {
  switch (kind) {
    case Kind::QueryModel:
      return ParseModel(reply);
    case Kind::QueryAlarmIn:
      return ParseAlarmIn(reply);
    case Kind::QueryAlarmOut:
      return ParseAlarmOut(reply);
    case Kind::QueryAlarm:
      return ParseAlarm(reply);
    case Kind::QueryCodecStream:
      return input && ParseCodecStream(*input, reply);
    case Kind::QueryNetwork:
      return input && ParseNetwork(*input, reply);
    case Kind::QueryMotion:
      return input && ParseMotion(*input, reply);
    case Kind::QueryPrivacyMask:
      return input && ParsePrivacyMask(*input, reply);
    case Kind::QueryGamma:
      return input && ParseGamma(*input, reply);
    case Kind::QueryIris:
      return input && ParseIris(*input, reply);
    default:
      return false;
  }
}

bool MovraDevice::ParseModel(const MovraResponseMap& reply) {
  int type = 0, audio = 0, codec = 0, zoom = 0;
  if (!GetMapValuesInt(reply, {{"model", &type},
                               {"model_audio", &audio},
                               {"model_codec", &codec},
                               {"model_zoom", &zoom}})) {
    return Refuse(LogWarning, "model information missing");
  }
  if (!GetMapValue(Name, reply, "model_name")) {
    // The one model that does not give its name.
    if (type != CameraZoomOnly || audio != 0 || codec != 1 || zoom != 3) {
      return Refuse(LogWarning, "could not determine model information");
    }
    Name = "KTB-RQ1500";
  }
  if (Family() == Unknown) {
    return Refuse(LogError, "unknown Movra device type " + Name + " model number");
  }

  // A camera refused before this point has changed at most the name; from here on, a refusal can
  // leave the device partly filled in.
  SetInputCount(1);
  MovraInput* input = GetMovraInput(0);
  if (!input) return Refuse(LogError, "could not create video input");
  if (!ReadAudioModel(reply, audio == 1)) return false;
  SetAlarmOutputCount(Traits().relayOutputs);
  SetTriggerInputCount(0);
  if (!ReadSerial(reply)) return false;
  Firmware = FirmwareText(reply);
  TakeCameraType(*input, type);

  // The field may be missing, which leaves the video system as it was, but a value other than 0 or
  // 1 refuses the whole reply.
  if (reply.contains("tv_format")) {
    int format = -1;
    if (!GetMapValueInt(format, reply, "tv_format") || (format != 0 && format != 1)) {
      return Refuse(LogWarning, "invalid tv_format value");
    }
    input->videoSystem = format == 0 ? VideoSystem::NTSC : VideoSystem::PAL;
  }
  if (!GetMapValueInt(input->footerSize, reply, "jpeg_footer_size")) {
    input->footerSize = kDefaultFooterSize;
  }

  // These follow the creation of the input because their replies are stored in it, and the privacy
  // window is made before its mask is asked for.
  SyncClock();
  QueryCodecStream();
  QueryAlarms();
  input->CreatePrivacyWindow();
  QueryPrivacyMask();
  if (Traits().hasMotion) QueryMotion();
  ResendOutputs();
  return true;
}

bool MovraDevice::ReadAudioModel(const MovraResponseMap& reply, bool hasAudio) {
  constexpr int kRate8kHz = 0;
  constexpr int kCodecALaw = 6;
  SetAudioCount(hasAudio ? 1 : 0);
  if (!hasAudio) return true;
  AudioBase* audio = GetAudio(0);
  if (!audio) return Refuse(LogError, "could not create audio input");

  int rate = 0, codec = 0;
  if (!GetMapValuesInt(reply, {{"audio_hz", &rate}, {"audio_codec", &codec}})) {
    return Refuse(LogError, "could not find audio information");
  }
  if (rate == kRate8kHz && codec == kCodecALaw) {
    audio->sampleRate = 8000;
  } else {
    // Audio in another format is no error: the channel is taken away again and the camera goes on
    // without sound. Only missing fields make the model reply fail.
    SetAudioCount(0);
  }
  return true;
}

bool MovraDevice::ReadSerial(const MovraResponseMap& reply) {
  std::string address, byte;
  // The keys run from mac1 to mac6 and their values are joined with dashes, as in
  // 00-11-22-33-44-55. Serial is set only when all six are there, so a failure leaves the old one.
  for (int i = 1; i <= 6; ++i) {
    if (!GetMapValue(byte, reply, "mac" + std::to_string(i))) {
      return Refuse(LogWarning, "mac address missing");
    }
    address += (i == 1 ? "" : "-") + byte;
  }
  Serial = address;
  return true;
}

void MovraDevice::TakeCameraType(MovraInput& input, int type) {
  cameraType = static_cast<MovraCameraType>(type);
  // A camera with zoom alone counts as PTZ here too, and so gets the presets. Any type other than
  // these two is taken as a fixed camera.
  input.ptzSupported = cameraType == CameraZoomOnly || cameraType == CameraPTZ;
  if (input.ptzSupported) input.maxPresets = kMaxPresets;
  Log(LogInfo, cameraType == CameraZoomOnly ? "Camera Type: Optical Zoom Only (RQ1500 or RQ1560)"
               : cameraType == CameraPTZ    ? "Camera Type: PTZ Camera (RQ1760 or RQ1740)"
                                            : "Camera Type: No PTZ/No Optical Zoom");
}

void MovraDevice::Log(LogLevel level, const std::string& text) const {
  // The text can hold words from the camera, so it is passed as an argument, where a percent sign
  // has no meaning, and not as the format.
  HostLog(level, "%s %s", host.c_str(), text.c_str());
}

// Returns false so that a parser can log its reason and fail in one statement.
bool MovraDevice::Refuse(LogLevel level, const std::string& text) const {
  Log(level, text);
  return false;
}

}  // namespace movra
